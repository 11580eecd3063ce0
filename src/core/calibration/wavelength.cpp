/*
 * Derives a wavelength correction from the spectra of three coloured glasses and keeps the table
 * and chart that go with it. measureGlass puts the curves into series 0 to 2; fitLocalPoly takes
 * them together with the targets in PeakGrid, stores the polynomial in the link and draws the
 * corrected curves into series 3 to 5. writeLocalPoly then has to run before checkGlass can show
 * the new correction, since checkGlass measures into series 3 to 5 with the instrument's own
 * Lumilass calibration switched on. The sensor functions at the end stand apart: they turn six
 * coefficients into a curve of wavelength over pixel.
 */
#include "calibration/wavelength.h"

#include "acquisition/measurement.h"
#include "analysis/numeric.h"
#include "calibration/eeaccess.h"
#include "calibration/polynomials.h"
#include "calibration/sensorpoly.h"
#include "link/commands.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace orbane::calibration {

namespace {

// The glass index 0, 1, 2 means blue, green, red in these arrays, in the chart series and in the
// fit's results, so their order must change together.
const char *const kCaptions[kGlassCount] = {"Blau", "Grün", "Rot"};
const char *const kNames[kGlassCount] = {"blue", "green", "red"};
const char *const kLetters[kGlassCount] = {"B", "G", "R"};
const char *const kTargets[kGlassCount] = {"405", "540", "610"};
// Series k holds the measured curve of glass k, series k + 3 its corrected or checked one: green
// uses 1 and 4.
const char *const kSeriesTitles[6] = {"B(H)", "G(H)", "R(H)", "B(L)", "G(L)", "R(L)"};
// Blue, lime, red; the corrected curves in darker shades, so they show where they cover the measured.
const std::uint32_t kSeriesColours[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0x000080, 0x008000, 0x800000};

// Targets outside the range the correction acts on cannot be meant.
constexpr double kLowestTarget = 380, kHighestTarget = 720;

// Gives the fewest digits that read back as exactly the same double, so turning a coefficient into
// text loses nothing. The decimal sign is a point whatever the system's locale.
QString shortest(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// One wavelength-calibration switch: the command and the text of its confirmation.
Result switchCalibration(CalibrationRun &run, const QString &name, int digit, const QString &confirm) {
    return run.run(name, [&](session::Procedure &p) {
        p.setStatus(QString::fromLatin1(link::cmd::wavelengthCalibration(digit)));
        return sendConfirmed(run.link(), link::cmd::wavelengthCalibration(digit), confirm, 1000,
                             QString::fromLatin1(link::cmd::wavelengthCalibration(digit)));
    });
}

} // namespace

// An index outside 0..2 gives an empty text instead of a read past the array. The captions need
// fromUtf8 because of the "ü"; the English names are plain ASCII.
QString glassCaption(int glass) {
    return glass >= 0 && glass < kGlassCount ? QString::fromUtf8(kCaptions[glass]) : QString();
}

QString glassName(int glass) {
    return glass >= 0 && glass < kGlassCount ? QString::fromLatin1(kNames[glass]) : QString();
}

// ---------------------------------------------------------------------------------------------
// PeakGrid

PeakTable::PeakTable(QObject *parent) : QAbstractTableModel(parent) {
    // The header is an ordinary row 0 of the cells, which is why glass k sits in row k + 1
    // throughout this class. These cells are set directly, without signals, as no view can be
    // connected during construction.
    const char *const header[kColumns] = {"nm", "Target", "Hamamatsu", "Lumilass"};
    for (int c = 0; c < kColumns; ++c)
        m_cells[0][c] = QLatin1String(header[c]);
    for (int k = 0; k < kGlassCount; ++k)
        m_cells[k + 1][ColumnLetter] = QLatin1String(kLetters[k]);
    resetTargets();
}

// A valid parent is a cell, and cells of a flat table have no children; Qt's views expect 0 for
// it.
int PeakTable::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kRows;
}

int PeakTable::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// The edit role returns the same text as the display role, so an editor opens with the current
// value instead of an empty field.
QVariant PeakTable::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= kRows || index.column() >= kColumns)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_cells[index.row()][index.column()];
    return {};
}

// Editing rights come from flags(), so a view can change just the targets of the three glasses.
// The text is taken as typed, even if it is no number; targets() judges it when the polynomial is
// computed.
bool PeakTable::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    setCell(index.row(), index.column(), value.toString());
    return true;
}

Qt::ItemFlags PeakTable::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Row 0 is excluded because its cell in this column is the heading "Target".
    if (index.row() > 0 && index.column() == ColumnTarget)
        f |= Qt::ItemIsEditable;
    return f;
}

QString PeakTable::cell(int row, int column) const {
    return row >= 0 && row < kRows && column >= 0 && column < kColumns ? m_cells[row][column] : QString();
}

// The program's own way in, which also reaches the cells flags() locks. Positions outside the
// table are ignored, and an unchanged text sends no dataChanged, so views are not redrawn for
// nothing.
void PeakTable::setCell(int row, int column, const QString &text) {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns || m_cells[row][column] == text)
        return;
    m_cells[row][column] = text;
    emit dataChanged(index(row, column), index(row, column));
}

// The found and corrected peaks are blanked along with the targets, since they belong to a fit
// made with the earlier values.
void PeakTable::resetTargets() {
    for (int k = 0; k < kGlassCount; ++k) {
        setCell(k + 1, ColumnTarget, QLatin1String(kTargets[k]));
        setCell(k + 1, ColumnFound, QString());
        setCell(k + 1, ColumnCorrected, QString());
    }
}

// Fills *out glass by glass and stops at the first bad target, so after false it may hold a
// mixture of new and old values and must not be used.
bool PeakTable::targets(std::array<double, 3> *out, QString *error) const {
    for (int k = 0; k < kGlassCount; ++k) {
        const QString &text = m_cells[k + 1][ColumnTarget];
        const double v = analysis::GetVal(text);
        // Both limits are allowed: 380 and 720 pass, 379.9 does not. The text is tested as well as
        // the value, because the range alone would judge only what GetVal made of it.
        if (!isPolynomialNumber(text) || v < kLowestTarget || v > kHighestTarget) {
            if (error)
                *error = QStringLiteral("the target of the %1 glass (\"%2\") is not a wavelength from %3 to %4 nm")
                             .arg(glassName(k), text)
                             .arg(kLowestTarget)
                             .arg(kHighestTarget);
            return false;
        }
        (*out)[static_cast<size_t>(k)] = v;
    }
    return true;
}

// Rounds for display: a peak at 540.04 nm appears as 540.0. The polynomial itself is stored
// elsewhere with all its digits.
void PeakTable::showFit(const LumilassFit &fit, QChar decimalPoint) {
    for (int k = 0; k < kGlassCount; ++k) {
        setCell(k + 1, ColumnFound, analysis::formatFixed(fit.peaks[static_cast<size_t>(k)], 1, decimalPoint));
        setCell(k + 1, ColumnCorrected, analysis::formatFixed(fit.corrected[static_cast<size_t>(k)], 1, decimalPoint));
    }
}

// ---------------------------------------------------------------------------------------------
// LumiChart

Lumilass::Lumilass(QObject *parent) : QObject(parent) {
    // The loop follows the chart's series count while the title and colour arrays hold six
    // entries, so the chart must not have more than six series.
    for (int s = 0; s < LumiChart.seriesCount(); ++s)
        LumiChart.series(s).title = QLatin1String(kSeriesTitles[s]);
    styleSeries();
    LumiChart.bottom.setFixed(380, 700);
    // The intensity axis starts at a fixed 0; its upper end is set to follow the curves after a
    // measurement.
    LumiChart.left.minimum = 0;
    LumiChart.left.automaticMinimum = false;
}

// Called again after a measurement has drawn into the chart, so that kind, colour and width of the
// series stay the same whatever the measurement set. The measured curves are 2 wide, the corrected
// ones 1.
void Lumilass::styleSeries() {
    for (int s = 0; s < LumiChart.seriesCount(); ++s) {
        ChartSeries &series = LumiChart.series(s);
        series.kind = ChartSeries::Line;
        series.colour = kSeriesColours[s];
        series.penWidth = s < kGlassCount ? 2 : 1;
    }
    LumiChart.touch();
}

void Lumilass::ClearChart() {
    for (int s = 0; s < LumiChart.seriesCount(); ++s)
        LumiChart.clearSeries(s);
    LumiChart.flush();
}

// Copies series 0 to 2, indexed by glass. A glass whose series is empty gives an empty curve,
// which is passed on to the fit as it is.
std::array<QVector<QPointF>, 3> Lumilass::measuredCurves() const {
    std::array<QVector<QPointF>, 3> curves;
    for (int k = 0; k < kGlassCount; ++k)
        curves[static_cast<size_t>(k)] = LumiChart.series(k).points;
    return curves;
}

// ---------------------------------------------------------------------------------------------
// Procedures of the Lumilass page

Result selectHamamatsu(CalibrationRun &run) {
    return switchCalibration(run, QStringLiteral("H"), 0, QStringLiteral("Wavelength calibration Hamamatsu"));
}

Result selectLumilass(CalibrationRun &run) {
    return switchCalibration(run, QStringLiteral("L"), 1, QStringLiteral("Wavelength calibration Lumilass"));
}

Result askWavelengthCalibration(CalibrationRun &run, QString *reply) {
    return run.run(QStringLiteral("?"), [&](session::Procedure &p) {
        p.setStatus(QStringLiteral("EH9"));
        // The expected text is the part that the Hamamatsu and Lumilass confirmations have in
        // common, so the question does not presume which calibration is active.
        const Result r = sendConfirmed(run.link(), link::cmd::wavelengthCalibration(9),
                                       QStringLiteral("Wavelength calibration"), 1000, QStringLiteral("EH9"));
        if (!r)
            return r;
        // The line as the log keeps it, without its line-end marks; shown as the step's status too.
        const QString line = run.link().WaitString.section(QLatin1Char('['), 0, 0).trimmed();
        p.setStatus(line);
        // Written after a confirmed answer only; on failure the caller's text is left as it was.
        if (reply)
            *reply = line;
        return r;
    });
}

namespace {

// One glass into one series of LumiChart: the wavelength calibration switched ("EH0" or "EH1"), the
// series emptied, "FS11000" and the wait for its curve. Runs inside the caller's procedure.
Result measureInto(CalibrationRun &run, Lumilass &lumi, int glass, int series, int calibration,
                   session::Procedure &p) {
    link::TRSFrm &link = run.link();
    session::InstrumentSession &s = run.session();
    const QString caption = glassCaption(glass);
    const QByteArray eh = link::cmd::wavelengthCalibration(calibration);
    p.setProgress(0, 2);
    p.setStatus(QStringLiteral("LUMILASS %1 messen: %2...").arg(caption, QString::fromLatin1(eh)));
    const Result switched =
        sendConfirmed(link, eh,
                      calibration == 0 ? QStringLiteral("Wavelength calibration Hamamatsu")
                                       : QStringLiteral("Wavelength calibration Lumilass"),
                      1000, QString::fromLatin1(eh));
    // Returning before the series is emptied keeps the earlier curve when the instrument does not
    // confirm the switch.
    if (!switched)
        return switched;
    lumi.LumiChart.clearSeries(series);
    // Measuring green into series 1 empties series 4 too. A check of green into series 4 leaves
    // series 1 alone, so the fit can still be repeated from the measured curves.
    if (series < kGlassCount)
        lumi.LumiChart.clearSeries(series + kGlassCount); // the corrected curve of an earlier one
    // The chart sets its series itself (whatever curve number the block names); the link's target
    // goes back to the window that had it once the curve is in.
    session::ScopedValue<ChartModel *> ownSeries(s.reader().targets.calibRefChart, &lumi.LumiChart);
    session::ScopedValue<ChartModel *> target(link.CChart, &lumi.LumiChart);
    // Selects the series that receives the points, which is why the request below must accumulate.
    // Unlike the two chart targets above it is not put back at the end; clearGraph sets it to 0.
    link.GCurve = series;
    acquisition::MeasureRequest request;
    request.command = kGlassCommand;
    request.target = &lumi.LumiChart;
    request.showPeaks = false;
    request.accumulate = true; // keeps GCurve
    request.acceptRecord = false;
    request.remember = true;
    request.timeoutMs = lumi.glassWaitMs;
    p.setProgress(1, 2);
    p.setStatus(QStringLiteral("LUMILASS %1 messen: %2...").arg(caption, QLatin1String(kGlassCommand)));
    const acquisition::MeasureResult m = acquisition::measureSpectrum(link, s.reader(), request);
    lumi.styleSeries();
    lumi.LumiChart.left.automaticMaximum = true;
    // Only a measurement that reports success is tested for damage here; one that failed goes back
    // with its own reason at the end.
    if (m.ok && s.reader().damagedPoints > 0) {
        // A peak taken from a curve with holes or misread values would put a wrong polynomial into the
        // instrument: the curve is not kept.
        lumi.LumiChart.clearSeries(series);
        lumi.LumiChart.flush();
        return Result::failure(QStringLiteral("the curve arrived damaged (%1 point values not read)")
                                   .arg(s.reader().damagedPoints));
    }
    lumi.LumiChart.flush();
    if (m.ok)
        p.setProgress(2, 2);
    return m;
}

// A failed glass measurement names its glass; a stop stays a stop.
Result notMeasured(Result r, int glass) {
    // Applied outside run.run, so a failure of the procedure as a whole is named as well as one of
    // the measurement. text() is read before failedItems is emptied, so the message is built from
    // the complete result.
    if (!r.ok && !r.stopped) {
        r.error = QStringLiteral("%1 glass not measured: %2").arg(glassName(glass), r.text());
        r.failedItems.clear();
    }
    return r;
}

} // namespace

// Measures with calibration 0, the Hamamatsu scale, because the polynomial is fitted from that
// scale to the targets. The instrument is left on this calibration afterwards.
Result measureGlass(CalibrationRun &run, Lumilass &lumi, int glass) {
    if (glass < 0 || glass >= kGlassCount)
        return Result::failure(QStringLiteral("no such glass"));
    const QString caption = glassCaption(glass);
    return notMeasured(run.run(caption,
                               [&](session::Procedure &p) -> Result {
                                   const Result r = measureInto(run, lumi, glass, glass, 0, p);
                                   if (!r)
                                       return r;
                                   // Relies on the three glass items of the check list following
                                   // each other in the order blue, green, red. A failed or stopped
                                   // measurement returns above and leaves the tick as it was.
                                   run.checkLists().tick(CheckList::Lumilass, LumilassBlue + glass);
                                   p.setStatus(QStringLiteral("LUMILASS %1 gemessen.").arg(caption));
                                   return r;
                               }),
                       glass);
}

// Measures with calibration 1 into the corrected series, so a curve that fitLocalPoly had
// calculated there is replaced by one the instrument really delivered. *peak is set only when a
// peak was found.
Result checkGlass(CalibrationRun &run, Lumilass &lumi, int glass, double *peak) {
    if (glass < 0 || glass >= kGlassCount)
        return Result::failure(QStringLiteral("no such glass"));
    const QString caption = glassCaption(glass);
    return notMeasured(
        run.run(caption + QStringLiteral(" (L)"),
                [&](session::Procedure &p) -> Result {
                    const Result r = measureInto(run, lumi, glass, glass + kGlassCount, 1, p);
                    if (!r)
                        return r;
                    // The search is centred on the glass's nominal wavelength, not on the target
                    // typed into PeakGrid, so an edited target does not shift it.
                    const std::optional<double> found = lumilassPeak(
                        lumi.LumiChart.series(glass + kGlassCount).points, kLumilassNominalNm[static_cast<size_t>(glass)]);
                    if (!found)
                        return Result::failure(QStringLiteral("no point of the curve between %1 and %2 nm")
                                                   .arg(kLumilassNominalNm[static_cast<size_t>(glass)] -
                                                        kLumilassSearchHalfWidth)
                                                   .arg(kLumilassNominalNm[static_cast<size_t>(glass)] +
                                                        kLumilassSearchHalfWidth));
                    if (peak)
                        *peak = *found;
                    p.setStatus(QStringLiteral("LUMILASS %1 (L): Peak %2 nm").arg(caption).arg(*found));
                    return r;
                }),
        glass);
}

// Everything that can fail comes first: targets, fit and plausibility. Until all have passed, the
// stored polynomial, the table, the chart and the check list keep their state, so a failed attempt
// can simply be repeated.
Result fitLocalPoly(CalibrationRun &run, Lumilass &lumi, LumilassFit *out) {
    return run.run(QStringLiteral("Berechnen"), [&](session::Procedure &p) -> Result {
        std::array<double, 3> targets{};
        QString why;
        if (!lumi.PeakGrid.targets(&targets, &why))
            return Result::failure(why, {QStringLiteral("Target")});
        LumilassFit fit;
        const Result r = fitLocalPolynomial(lumi.measuredCurves(), targets, &fit);
        if (!r)
            return r;
        // All three glasses are tested before returning, so the message names every doubtful one
        // at once. The distance is taken from the operator's target, and a peak exactly
        // kPlausiblePeakNm away still passes.
        QStringList implausible;
        for (int k = 0; k < kGlassCount; ++k) {
            const auto i = static_cast<size_t>(k);
            if (std::abs(fit.peaks[i] - targets[i]) > kPlausiblePeakNm)
                implausible << QStringLiteral("%1 glass (%2 nm)")
                                   .arg(glassName(k), analysis::formatFixed(fit.peaks[i], 1));
        }
        if (!implausible.isEmpty())
            return Result::failure(QStringLiteral("peak found more than %1 nm from its target, is the glass under the "
                                                  "instrument? %2")
                                       .arg(kPlausiblePeakNm)
                                       .arg(implausible.join(QStringLiteral(", "))),
                                   {QStringLiteral("PeakGrid")});
        link::TRSFrm &link = run.link();
        link.polynomials().local = {shortest(fit.poly.A), shortest(fit.poly.B), shortest(fit.poly.C)};
        // Sent after the three coefficients are in place, so whoever listens reads the complete
        // new set.
        emit link.polynomialsChanged();
        lumi.PeakGrid.showFit(fit, run.session().reader().decimalPoint);
        // The measured curves stay as they are and the result goes three series higher, blue from
        // 0 to 3. Earlier corrected or checked curves are removed first, otherwise the new points
        // would be added to them.
        for (int k = 0; k < kGlassCount; ++k) {
            lumi.LumiChart.clearSeries(k + kGlassCount);
            for (const QPointF &pt : fit.poly.apply(lumi.LumiChart.series(k).points))
                lumi.LumiChart.addPoint(k + kGlassCount, pt.x(), pt.y());
        }
        lumi.LumiChart.flush();
        run.checkLists().tick(CheckList::Lumilass, LumilassComputed);
        // The new polynomial is not in the instrument until it is written.
        run.checkLists().untick(CheckList::Lumilass, LumilassWritten);
        p.setStatus(QStringLiteral("Polynom berechnet: A=%1 B=%2 C=%3")
                        .arg(link.polynomials().local[0], link.polynomials().local[1], link.polynomials().local[2]));
        if (out)
            *out = fit;
        return Result::success();
    });
}

// The signal goes out whatever the result, so displays of the polynomial are refreshed after a
// failure too. The curves are cleared on success alone: a failed reset does not cost the operator
// the measurements.
Result resetLocalPoly(CalibrationRun &run, Lumilass &lumi) {
    return run.run(QStringLiteral("RESET"), [&](session::Procedure &p) {
        const Result r = resetLocalPolynomial(run, p);
        emit run.link().polynomialsChanged();
        if (r)
            lumi.ClearChart();
        return r;
    });
}

Result writeLocalPoly(CalibrationRun &run) {
    return run.run(QStringLiteral("EEPORM beschreiben"),
                   [&](session::Procedure &p) { return writeLocalPolynomial(run, p); });
}

// Here too polynomialsChanged is sent whether or not the reset succeeded. The chart is left alone,
// because its curves belong to the wavelength polynomial and not to this one.
Result resetPeakPoly(CalibrationRun &run) {
    return run.run(QStringLiteral("Peak Polynom reset"), [&](session::Procedure &p) {
        const Result r = resetPeakPolynomial(run, p);
        emit run.link().polynomialsChanged();
        return r;
    });
}

// Works without a procedure and sends no command. The stored polynomial, the table and the check
// list are kept; just the curves go, so the glasses must be measured again before the next fit.
void clearGraph(CalibrationRun &run, Lumilass &lumi) {
    run.link().GCurve = 0;
    lumi.ClearChart();
}

// ---------------------------------------------------------------------------------------------
// Sensor page

QVector<QPointF> sensorWavelengthCurve(const std::array<double, 6> &c) {
    // One point per pixel, both 0 and kWLCalLastPixel included, hence the + 1 in the reserve.
    QVector<QPointF> points;
    points.reserve(kWLCalLastPixel + 1);
    for (int i = 0; i <= kWLCalLastPixel; ++i) {
        // Sums the coefficients from the constant term upwards, with power running through 1, i,
        // i² and so on to i⁵. With 300, 2, 0.01 and three zeros, pixel 10 gives 300 + 20 + 1 =
        // 321.
        double v = 0, power = 1;
        for (double coefficient : c) {
            v += coefficient * power;
            power *= i;
        }
        points.append(QPointF(i, v));
    }
    return points;
}

Result redrawWLCalChart(ChartModel &chart, const QStringList &cells) {
    // This and the coefficient test come before the chart is touched, so a cell that cannot be
    // read leaves the former curve and title standing.
    if (chart.seriesCount() < 1)
        return Result::failure(QStringLiteral("the wavelength chart has no series"));
    QString why;
    const auto coefficients = sensorCoefficients(cells, &why);
    if (!coefficients)
        return Result::failure(why);
    const std::array<double, 6> &c = *coefficients;
    chart.title = QStringLiteral("wavelength calibration");
    chart.series(0).inLegend = false;
    chart.clearSeries(0);
    for (const QPointF &pt : sensorWavelengthCurve(c))
        chart.addPoint(0, pt.x(), pt.y());
    chart.flush();
    return Result::success();
}

// The folder is joined without a separator, so homedir must end with one. An empty result means
// that no such file exists; a directory of that name does not count.
QString sensorSheetPath(const QString &homedir) {
    const QString path = homedir + QStringLiteral("Eichdaten-Sensoren/Sensorkalibration.xls");
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace orbane::calibration
