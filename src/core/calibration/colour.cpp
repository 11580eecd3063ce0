/*
 * Calibrates the instrument's colour output: it writes the RGB to XYZ matrix and finds the three
 * channel slopes for each of the two lights. Target XYZ values come from the ini file, are
 * converted to RGB and are kept as text in the slope grids, where they can be edited. A slope run
 * reads its targets back from the grid, sets the slopes to 1.0, measures the glass, and writes
 * target divided by signal to the instrument and into the grid. Matrix elements and slopes both
 * travel as 16-bit words scaled by 10000, the former signed, the latter unsigned. Text is checked
 * for being a plain number before it is converted.
 */
#include "calibration/colour.h"

#include "acquisition/mainchart.h"
#include "acquisition/measurement.h"
#include "analysis/numeric.h"
#include "calibration/eeaccess.h"
#include "calibration/protocolfiles.h"
#include "calibration/runsteps.h"
#include "records/devicerecords.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace orbane::calibration {

namespace {

// Labels for messages and value names; grid row r belongs to entry r - 1, because row 0 holds the
// headers.
const char *const kChannels[3] = {"R", "G", "B"};

// Ini keys of one light's target in the order X, Y, Z, with the text used for a key that is
// absent. The defaults pass through the same number check as the file's values, which accepts
// their decimal comma.
struct TargetKeys {
    const char *keys[3];
    const char *defaults[3];
};
const TargetKeys kF365Keys{{"F365_X", "F365_Y", "F365_Z"}, {"31,5400", "32,9700", "59,0000"}};
const TargetKeys kF256Keys{{"F256_X", "F256_Y", "F256_Z"}, {"23,00", "22,54", "14,84"}};

const TargetKeys &keysOf(SlopeLight light) {
    return light == SlopeLight::F365 ? kF365Keys : kF256Keys;
}

// A number typed into a grid cell: plain decimal with comma or point.
std::optional<double> cellNumber(const QString &text) {
    if (!isPlainNumber(text))
        return std::nullopt;
    return analysis::GetVal(text.trimmed());
}

// Applies the matrix to a copy, so the input triple stays as it was.
std::array<double, 3> convert(const std::array<double, 3> &v, const analysis::T3x3Matrix &m) {
    std::array<double, 3> out{};
    analysis::ConvertCSpace(v[0], v[1], v[2], out[0], out[1], out[2], m);
    return out;
}

} // namespace

// Guards the table lookups below: an index outside the known colour spaces, such as -1, selects
// the default one instead of reading past the table.
int colourSpaceOrdinal(int index) {
    return index >= 0 && index < analysis::kColourSpaceCount ? index : kDefaultColourSpace;
}

analysis::T3x3Matrix xyzToRgbMatrix(int index) {
    return analysis::XYZ2RGB[static_cast<size_t>(colourSpaceOrdinal(index))];
}

analysis::T3x3Matrix rgbToXyzMatrix(int index) {
    return analysis::RGB2XYZ[static_cast<size_t>(colourSpaceOrdinal(index))];
}

QString matrixCellText(double v, QChar point) {
    return analysis::formatFixed(v, 7, point).rightJustified(8, QLatin1Char(' '));
}

// Takes nine cells row by row, so j = 5 is row 1, column 2, both counted from 0. Either the whole
// matrix is returned or none of it; the first bad cell ends the parse and is named in `why`, which
// may be null.
std::optional<analysis::T3x3Matrix> parseMatrixCells(const QStringList &cells, QString *why) {
    analysis::T3x3Matrix m{};
    for (int j = 0; j < 9; ++j) {
        // value() gives an empty text for an absent cell, so a list that is too short is refused
        // as "not a number" instead of being read out of range.
        const std::optional<double> v = cellNumber(cells.value(j));
        if (!v) {
            if (why)
                *why = QStringLiteral("XYZMatrix row %1 column %2: \"%3\" is not a number")
                           .arg(j / 3)
                           .arg(j % 3)
                           .arg(cells.value(j).trimmed());
            return std::nullopt;
        }
        m[static_cast<size_t>(j)] = *v;
    }
    return m;
}

// Refuses an element that does not fit instead of letting it wrap round: 3.5 scales to about
// 35000, beyond 32767, and would otherwise come back negative.
std::optional<quint16> matrixWord(double element, QString *why) {
    // The instrument keeps each element as a signed word; Round rounds halves to the even neighbour.
    const double scaled = std::nearbyint(element * 10000.0 + 0.5);
    // The range is tested while the value is still a double, since converting an out-of-range
    // double to an integer is undefined. NaN needs the separate test because it passes both
    // comparisons.
    if (!std::isfinite(scaled) || scaled < -32768.0 || scaled > 32767.0) {
        if (why)
            *why = QStringLiteral("the matrix element %1 does not fit the instrument's signed word "
                                  "(-3.2768 .. 3.2767)")
                       .arg(element);
        return std::nullopt;
    }
    // Going through the signed type keeps the two's complement pattern: -1.0 becomes -10000 and is
    // sent as 55536.
    return static_cast<quint16>(static_cast<qint16>(scaled));
}

// The inverse of matrixWord: the word is read as signed before scaling, so 55536 gives -1.0 and
// not 5.5536.
double matrixElement(quint16 word) {
    return static_cast<qint16>(word) / 10000.0;
}

// Accepts an optional sign, digits and at most one comma or point, with blanks around them:
// "31,5400", ",5" and "5." pass. Exponents, grouped thousands such as "1.234,5" and empty text do
// not.
bool isPlainNumber(const QString &text) {
    static const QRegularExpression plain(QStringLiteral("^\\s*[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)\\s*$"));
    return plain.match(text).hasMatch();
}

// Fills `xyz` only after all three keys have been read, so a failure leaves the caller's values
// untouched. The failure names the offending key.
Result readColourTarget(const settings::CalIniFile &ini, SlopeLight light, std::array<double, 3> *xyz) {
    const TargetKeys &k = keysOf(light);
    std::array<double, 3> v{};
    for (size_t c = 0; c < 3; ++c) {
        const QString key = QLatin1String(k.keys[c]);
        const QString text = ini.file().readString(QStringLiteral("ORBANE"), key, QLatin1String(k.defaults[c]));
        if (!isPlainNumber(text))
            return Result::failure(QStringLiteral("%1, section [ORBANE]: %2=\"%3\" is not a number")
                                       .arg(QLatin1String(settings::kCalIniName), key, text),
                                   {key});
        v[c] = analysis::GetVal(text.trimmed());
    }
    *xyz = v;
    return Result::success();
}

// --- SlopeGrids ---

SlopeGrids::SlopeGrids(QObject *parent) : QObject(parent) {
    for (SlopeLight light : {SlopeLight::F365, SlopeLight::F256}) {
        // The F365 grid has an extra PWR column, so RGB-A and XYZ-A sit at columns 5 and 6 there
        // but at 4 and 5 in the F256 grid. Columns 0 to 3 agree, which lets the shared code
        // address them by number.
        const QStringList headers = light == SlopeLight::F365
                                        ? QStringList{"RGB", "XYZ", "SIG", "SLP", "PWR", "RGB-A", "XYZ-A"}
                                        : QStringList{"RGB", "XYZ", "SIG", "SLP", "RGB-A", "XYZ-A"};
        for (int c = 0; c < headers.size(); ++c)
            grid(light)[0][static_cast<size_t>(c)] = headers[c];
    }
    for (int r = 1; r < kRows; ++r)
        m_f365[static_cast<size_t>(r)][3] = QString::number(kSlopeOne);
}

QString SlopeGrids::cell(SlopeLight light, int row, int column) const {
    if (row < 0 || row >= kRows || column < 0 || column >= columns(light))
        return QString();
    return grid(light)[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

// Reports a change even if the text is the same as before; a position outside the grid is ignored
// without a signal.
void SlopeGrids::setCell(SlopeLight light, int row, int column, const QString &text) {
    if (row < 0 || row >= kRows || column < 0 || column >= columns(light))
        return;
    grid(light)[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
    emit changed();
}

void SlopeGrids::setTemperature(SlopeLight light, const QString &text) {
    (light == SlopeLight::F365 ? EETEMP0Edit : EETemp1Edit) = text;
    emit changed();
}

// Puts the target into rows 1 to 3: RGB in column 0, XYZ in column 1. The XYZ shown is converted
// back from the RGB, so it can differ slightly from the value passed in, by as much as the two
// matrices fail to be exact inverses.
void SlopeGrids::setTarget(SlopeLight light, const std::array<double, 3> &xyz, int space, QChar point) {
    const std::array<double, 3> rgb = convert(xyz, xyzToRgbMatrix(space));
    const std::array<double, 3> back = convert(rgb, rgbToXyzMatrix(space));
    auto &g = grid(light);
    for (size_t c = 0; c < 3; ++c) {
        g[c + 1][0] = analysis::formatFixed(rgb[c], 4, point);
        g[c + 1][1] = analysis::formatFixed(back[c], 4, point);
    }
    emit changed();
}

// Resets both grids to the ini targets. Clearing comes first, so a light whose target cannot be
// read ends with empty target cells, which targetRgb refuses, and not with old values. The SLP
// column of the F256 grid is not among those cleared.
Result SlopeGrids::SetSlopeGridValues(const settings::CalIniFile &ini, int space, QChar point) {
    for (int r = 1; r < kRows; ++r) {
        auto &f365 = m_f365[static_cast<size_t>(r)];
        for (int c : {0, 1, 2, 4, 5, 6})
            f365[static_cast<size_t>(c)].clear();
        f365[3] = QString::number(kSlopeOne);
        auto &f256 = m_f256[static_cast<size_t>(r)];
        for (int c : {0, 1, 2, 4, 5})
            f256[static_cast<size_t>(c)].clear();
    }
    Result all = Result::success();
    // Both lights are tried even if the first fails; the result then carries the first failure
    // only.
    for (SlopeLight light : {SlopeLight::F365, SlopeLight::F256}) {
        std::array<double, 3> xyz{};
        const Result r = readColourTarget(ini, light, &xyz);
        if (r)
            setTarget(light, xyz, space, point);
        else if (all)
            all = r;
    }
    emit changed();
    return all;
}

// Recomputes the F365 target RGB from the XYZ cells after an edit. All three cells are parsed
// before any is written, so one bad entry leaves the RGB column as it was.
Result SlopeGrids::UpdateSignals(int space, QChar point) {
    std::array<double, 3> xyz{};
    for (int r = 1; r < kRows; ++r) {
        const QString text = cell(SlopeLight::F365, r, 1);
        const std::optional<double> v = cellNumber(text);
        if (!v)
            return Result::failure(QStringLiteral("SlopeGrid %1: the XYZ value \"%2\" is not a number")
                                       .arg(QLatin1String(kChannels[r - 1]), text.trimmed()));
        xyz[static_cast<size_t>(r - 1)] = *v;
    }
    const std::array<double, 3> rgb = convert(xyz, xyzToRgbMatrix(space));
    for (size_t c = 0; c < 3; ++c)
        m_f365[c + 1][0] = analysis::formatFixed(rgb[c], 4, point);
    emit changed();
    return Result::success();
}

// The slope run takes its targets from here, so it uses the RGB text as shown, rounded to four
// decimals or edited by hand. An empty cell counts as not a number.
std::optional<std::array<double, 3>> SlopeGrids::targetRgb(SlopeLight light, QString *why) const {
    std::array<double, 3> rgb{};
    for (int r = 1; r < kRows; ++r) {
        const QString text = cell(light, r, 0);
        const std::optional<double> v = cellNumber(text);
        if (!v) {
            if (why)
                *why = QStringLiteral("%1 %2: the target RGB \"%3\" is not a number")
                           .arg(light == SlopeLight::F365 ? QStringLiteral("SlopeGrid") : QStringLiteral("Slope255Grid"),
                                QLatin1String(kChannels[r - 1]), text.trimmed());
            return std::nullopt;
        }
        rgb[static_cast<size_t>(r - 1)] = *v;
    }
    return rgb;
}

// Gives the factor that brings the signal to the target, scaled by 10000: target 30 and signal 20
// give 15000, a slope of 1.5. There are two kinds of empty result: without a usable signal `why`
// stays untouched, while a slope outside the word's range fills it. measureSlopes tells them apart
// by that text.
std::optional<quint16> slopeWord(double target, double signal, QString *why) {
    // Written as a negated comparison so that NaN is caught together with zero and negative
    // signals.
    if (!(signal > 0) || !std::isfinite(signal))
        return std::nullopt;
    const double v = std::nearbyint(target / signal * kSlopeOne);
    // A slope that rounds to 0 is refused too, as is one that is too large: target 70 with signal
    // 10 would need 70000.
    if (!std::isfinite(v) || v < 1 || v > 65535) {
        if (why)
            *why = QStringLiteral("the slope %1 / %2 does not fit the instrument's word (0.0001 .. 6.5535)")
                       .arg(target)
                       .arg(signal);
        return std::nullopt;
    }
    return static_cast<quint16>(v);
}

// --- procedures ---

Result writeColourMatrix(CalibrationRun &run, session::Procedure &p, const analysis::T3x3Matrix &m) {
    link::TRSFrm &link = run.link();
    const QString step = QStringLiteral("RGB -> XYZ");
    std::array<quint16, 9> words{};
    // All nine elements are converted before the port is used, so an element that does not fit is
    // refused with nothing written.
    for (size_t j = 0; j < 9; ++j) {
        QString why;
        const std::optional<quint16> w = matrixWord(m[j], &why);
        if (!w)
            return Result::failure(QStringLiteral("EE_RGB%1%2: %3").arg(j / 3).arg(j % 3).arg(why), {step});
        words[j] = *w;
    }
    if (!steps::portOpen(link))
        return steps::noPort(link, step);
    p.setProgress(0, 9);
    for (size_t j = 0; j < 9; ++j) {
        p.setStatus(QStringLiteral("Write RGB -> XYZ matrix %1/9...").arg(j + 1));
        // The elements lie row by row, two bytes apart: j = 5 goes to the base address plus 10 as
        // EE_RGB12. A stop or failure midway leaves the earlier elements already written.
        Result r = writeValue(link, Access::Word, kRgbMatrixAddress + 2 * static_cast<std::uint32_t>(j), words[j],
                              QStringLiteral("EE_RGB%1%2").arg(j / 3).arg(j % 3));
        if (r)
            r = steps::pause(link, 100, step);
        // A stop is passed on as it is. Another failure is replaced by the lost-port message if
        // the port went away meanwhile, as that is the real cause.
        if (!r)
            return r.stopped || !link.lostInProcedure() ? r : steps::portLost(step);
        p.setProgress(static_cast<int>(j) + 1, 9);
    }
    p.setStatus(QStringLiteral("RGB -> XYZ matrix written."));
    return Result::success();
}

Result SetCSpace(CalibrationRun &run, const analysis::T3x3Matrix &m) {
    return run.run(QStringLiteral("SetCSpace"), [&](session::Procedure &p) {
        const Result r = writeColourMatrix(run, p, m);
        steps::endStatus(run.link(), p, r);
        return r;
    });
}

namespace {

// Shared by both lights, which differ in addresses, measuring command, chart range and handling of
// the temperature. From the moment the slopes are set to 1.0 the previous ones are gone; an early
// return does not bring them back.
Result measureSlopes(CalibrationRun &run, session::Procedure &p, SlopeGrids &grids, SlopeLight light) {
    link::TRSFrm &link = run.link();
    session::InstrumentSession &session = run.session();
    const bool f365 = light == SlopeLight::F365;
    const std::uint32_t base = f365 ? kUv365SlopeAddress : kUv256SlopeAddress;
    const QString prefix = f365 ? QStringLiteral("EE_UV365SLOPE") : QStringLiteral("EE_UV256SLOPE");
    QString step = f365 ? QStringLiteral("ORBANE RGB F365 Kalibration") : QStringLiteral("ORBANE RGB F256 Kalibration");

    // The targets are checked before the slopes are touched: a grid without them writes nothing.
    QString why;
    const std::optional<std::array<double, 3>> target = grids.targetRgb(light, &why);
    if (!target)
        return Result::failure(why + QStringLiteral("; nothing was written"), {step});

    link.RxMemo().clear();
    session::ScopedValue<int> memo(MaxMemoLines, kServiceMaxMemoLines);
    acquisition::ClearChart(session.ResChart, &session.FreqChart, 0);
    if (f365) {
        steps::fullRangeAutomatic(run);
    } else {
        acquisition::DisplayGraphRange(session.ResChart, 0);
        session.ResChart.flush();
    }
    if (!steps::portOpen(link))
        return steps::noPort(link, step);
    p.setProgress(0, 5);

    // Slopes of 1.0: the instrument reports the unscaled signals.
    for (std::uint32_t c = 0; c < 3; ++c) {
        // The slopes of R, G and B are consecutive words, hence the step of 2. With an old slope
        // still active the signal would already be scaled, and target divided by signal would not
        // be the full slope.
        Result r = writeValue(link, Access::Word, base + 2 * c, kSlopeOne, prefix + QLatin1String(kChannels[c]));
        if (r)
            r = steps::pause(link, 100, step);
        if (!r)
            return r.stopped || !link.lostInProcedure() ? r : steps::portLost(step);
    }
    if (!f365)
        if (const Result r = steps::pause(link, 1000, step); !r)
            return r;
    p.setProgress(1, 5);

    // The step name changes for the measurement, so that a failure is reported against the reading
    // and not against the slopes; it is set back afterwards.
    step = QStringLiteral("Read spectral curve");
    p.setStatus(QStringLiteral("Read spectral curve..."));
    link.SPCON = link.CVIOn = false;
    acquisition::MeasureRequest request;
    request.command = f365 ? "FS10000" : "FS00000";
    request.target = &session.ResChart;
    request.acceptRecord = false;
    request.remember = false;
    // Only what this measurement reports counts: a block without its colour line leaves NaN here.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // ORBANE is shared state, so its values are kept aside and put back if the measurement
    // delivers none. Without the NaN markers, values from an earlier measurement could pass as new
    // and yield wrong slopes.
    const auto earlierRgb = ORBANE.RGB;
    const double earlierTemp = ORBANE.Temp;
    for (int c = 0; c < 3; ++c)
        ORBANE.RGB.set(c, nan);
    ORBANE.Temp = nan;
    const acquisition::MeasureResult m = acquisition::measureSpectrum(link, session.reader(), request);
    // Kept before the old temperature may be restored, because only this copy still tells whether
    // the measurement itself brought one.
    const double measuredTemp = ORBANE.Temp;
    if (!std::isfinite(ORBANE.Temp))
        ORBANE.Temp = earlierTemp;
    bool colourCame = true;
    for (int c = 0; c < 3; ++c)
        colourCame = colourCame && std::isfinite(ORBANE.RGB[c]);
    // The triple is restored as a whole even if just one channel is absent, so old and new
    // channels never mix. This happens before the returns below, so a stopped or failed run leaves
    // no NaN behind either.
    if (!colourCame)
        ORBANE.RGB = earlierRgb;
    // The stop is tested first, since a measurement that was broken off would otherwise be
    // reported as a failure.
    if (m.stopped)
        return Result::stop();
    if (!m.ok)
        return link.lostInProcedure() ? steps::portLost(step)
                                      : Result::failure(QStringLiteral("the measurement of the glass did not come; "
                                                                       "the slopes stay at 10000"),
                                                        {step});
    if (!colourCame)
        return Result::failure(QStringLiteral("the measurement brought no colour line (rgb) that could be read; the slopes stay "
                                              "at 10000"),
                               {step});
    p.setProgress(2, 5);

    step = f365 ? QStringLiteral("ORBANE RGB F365 Kalibration") : QStringLiteral("ORBANE RGB F256 Kalibration");
    const QChar point = session.reader().decimalPoint;
    QStringList slopes;
    // Each channel is finished before the next begins. If green is refused, red already has its
    // new slope while green and blue remain at 1.0.
    for (std::uint32_t c = 0; c < 3; ++c) {
        const double s = ORBANE.RGB[static_cast<int>(c)];
        grids.setCell(light, static_cast<int>(c) + 1, 2, analysis::formatFixed(s, 3, point));
        QString bad;
        const std::optional<quint16> w = slopeWord((*target)[c], s, &bad);
        if (!w) {
            // A text in `bad` means the slope does not fit the word, which ends the run. An empty
            // one means the channel gave no signal; nothing need be written then, as 1.0 was set
            // before the measurement.
            if (!bad.isEmpty())
                return Result::failure(QStringLiteral("%1%2: %3").arg(prefix, QLatin1String(kChannels[c]), bad), {step});
            // No signal: the channel keeps 1.0.
            grids.setCell(light, static_cast<int>(c) + 1, 3, QString::number(kSlopeOne));
            slopes << QString::number(kSlopeOne);
            continue;
        }
        grids.setCell(light, static_cast<int>(c) + 1, 3, QString::number(*w));
        slopes << QString::number(*w);
        Result r = writeValue(link, Access::Word, base + 2 * c, *w, prefix + QLatin1String(kChannels[c]));
        if (r)
            r = steps::pause(link, 100, step);
        if (!r)
            return r.stopped || !link.lostInProcedure() ? r : steps::portLost(step);
    }
    p.setProgress(3, 5);

    // The temperature of the measurement, in hundredths of a degree.
    if (std::isfinite(measuredTemp)) {
        // Rounded to a whole number: 2534.6 becomes 2535, that is 25.35 degrees. Both lights show
        // it in the grid, but only the F256 run writes it to the instrument here.
        const long t = std::lround(measuredTemp);
        grids.setTemperature(light, QString::number(t));
        if (!f365) {
            if (const Result r = writeValue(link, Access::Word, kTempQm256Address, static_cast<quint16>(t),
                                            QStringLiteral("EE_TEMPQM256"));
                !r)
                return r.stopped || !link.lostInProcedure() ? r : steps::portLost(step);
        }
    } else {
        // Empties the field so that a temperature from an earlier run does not appear to belong to
        // these slopes.
        grids.setTemperature(light, QString());
    }
    if (const Result r = steps::pause(link, 100, step); !r)
        return r;
    run.addProtocolLine(QStringLiteral("%1 SIG %2 %3 %4 SLP %5")
                            .arg(f365 ? QStringLiteral("RGB F365") : QStringLiteral("RGB F256"))
                            .arg(ORBANE.RGB[0])
                            .arg(ORBANE.RGB[1])
                            .arg(ORBANE.RGB[2])
                            .arg(slopes.join(QLatin1Char(' '))));
    SaveCalImg(run, f365 ? 4 : 5);
    // The outcome of saving is held back until the end: the slopes are already in the instrument,
    // so the step is ticked even if the memo could not be saved, and the caller still gets that
    // failure.
    const Result saved = SaveMemo(run, f365 ? 7 : 8);
    p.setProgress(5, 5);
    run.checkLists().tick(CheckList::Spectral, f365 ? kSpectralItemF365Slopes : kSpectralItemF256Slopes);
    p.setStatus(f365 ? QStringLiteral("RGB F365 calibration finished.") : QStringLiteral("RGB F256 calibration finished."));
    return saved;
}

// Wraps the measurement in a procedure of its own. The protocol folder is checked first, so a
// folder problem ends the run before any slope has been overwritten.
Result slopeButton(CalibrationRun &run, SlopeGrids &grids, SlopeLight light) {
    const QString name = light == SlopeLight::F365 ? QStringLiteral("Messen 365") : QStringLiteral("Messen 256");
    return run.run(name, [&](session::Procedure &p) {
        Result r = checkProtocolFolder(run);
        if (r)
            r = measureSlopes(run, p, grids, light);
        steps::endStatus(run.link(), p, r);
        return r;
    });
}

} // namespace

// For callers that already run a procedure: unlike Mess365cal, it neither checks the protocol
// folder nor sets the closing status.
Result measureF365Slopes(CalibrationRun &run, session::Procedure &p, SlopeGrids &grids) {
    return measureSlopes(run, p, grids, SlopeLight::F365);
}

Result measureF256Slopes(CalibrationRun &run, session::Procedure &p, SlopeGrids &grids) {
    return measureSlopes(run, p, grids, SlopeLight::F256);
}

Result Mess365cal(CalibrationRun &run, SlopeGrids &grids) {
    return slopeButton(run, grids, SlopeLight::F365);
}

Result Mess256cal(CalibrationRun &run, SlopeGrids &grids) {
    return slopeButton(run, grids, SlopeLight::F256);
}

} // namespace orbane::calibration
