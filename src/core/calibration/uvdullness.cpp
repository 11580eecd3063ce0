/*
 * Calibrates the F365 response on a paper standard by writing one factor per pixel, reference /
 * average x 10^6, into the UV365L table. The reference file is parsed and judged first; then the
 * instrument's wavelength settings are written, the table is reset to its defaults, a discarded
 * reading and n averaged readings follow, and the factors are sent one long at a time. Readings
 * reach the calculation through the global ORBANE.CVI, while the link carries the lost-port state
 * that decides how a failed step is reported. Because the reset comes before the readings, a run
 * that ends between the two leaves the default table in the instrument.
 */
#include "calibration/uvdullness.h"

#include "acquisition/mainchart.h"
#include "analysis/numeric.h"
#include "calibration/eeaccess.h"
#include "calibration/protocolfiles.h"
#include "calibration/runsteps.h"
#include "link/commands.h"
#include "link/eeprommap.h"
#include "records/devicerecords.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace orbane::calibration {

namespace {

// Chart slots for the averaged reading, the factor curve and the calibrated curve; the reference
// takes its slot from UVDSERIES.
constexpr int kAvgSeries = 16;
constexpr int kFactorSeries = 17;
constexpr int kCalibratedSeries = 18;
// Exclusive upper bound for a value of the reference file; a line at or above it refuses the whole
// file.
constexpr double kLargestReference = 1e9;
constexpr int kTableWriteTimeoutMs = 4000; // the UV365L table confirms a long within 4 s

// Turns the end of a wait into a Result. A stop is tested before a lost port, so it is reported as
// a stop even if the link is gone too. A timeout counts as success: a caller that needs the
// confirmation has to look for it itself.
Result ended(link::TRSFrm &link, link::WaitEnd e, const QString &step) {
    if (e == link::WaitEnd::Aborted)
        return Result::stop();
    if (e == link::WaitEnd::PortLost || link.lostInProcedure())
        return steps::portLost(step);
    return Result::success();
}

// "EH0" (the sensor maker's wavelengths) with up to `ms` for its confirmation.
Result sensorWavelengths(link::TRSFrm &link, int ms, const QString &step) {
    link::WaitEnd end = link::WaitEnd::TimedOut;
    link.RSSendWaitStr(link::cmd::frame(link::cmd::wavelengthCalibration(0)),
                       QStringLiteral("Wavelength calibration Hamamatsu"), ms, &end);
    return ended(link, end, step);
}

// One point-by-point F365 reading ("FC4"); the block's end is counted, so a block over before the wait
// starts is still seen.
Result readCurve(CalibrationRun &run, const QString &step) {
    // The transfer result is tested first, then damaged values, then the count, so the message
    // names the most specific cause. On success the points are in ORBANE.CVI, where
    // uvDullnessSteps picks them up.
    if (Result r = steps::readPointCurve(run, "FC4", QStringLiteral("F365"), step); !r)
        return r;
    const acquisition::SpectralReader &reader = run.session().reader();
    if (reader.damagedPoints > 0)
        return Result::failure(QStringLiteral("%1 point value(s) could not be read; nothing was written")
                                   .arg(reader.damagedPoints),
                               {step});
    if (reader.CVICount != kSensorPixels)
        return Result::failure(QStringLiteral("%1 points instead of %2; nothing was written")
                                   .arg(reader.CVICount)
                                   .arg(kSensorPixels),
                               {step});
    return Result::success();
}

// A field as a number with a decimal point or comma; anything else (garbage, NaN, infinity) is none.
double number(const QString &field, bool *ok) {
    QString s = field.trimmed();
    // Every comma becomes a point, so "0,85" reads as 0.85, while a number with a thousands
    // separator such as "1.234,5" turns into "1.234.5" and is refused.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = s.toDouble(ok);
    *ok = *ok && std::isfinite(v);
    return v;
}

} // namespace

// Linear between the two neighbouring whole nm: at 450.25 the result is 0.75 x the value at 450
// plus 0.25 x the value at 451.
double UVDullnessReference::interpolated(double nm) const {
    const double T = std::floor(nm);
    const double f = nm - T;
    return (1 - f) * at(static_cast<int>(T)) + f * at(static_cast<int>(T) + 1);
}

// Gives the reference on a grid of whole nm, or none with the reason in *why, which may be null.
// The first unusable line inside the grid ends the parsing, so a partly read reference is never
// returned.
std::optional<UVDullnessReference> parseUVDullnessReference(const QByteArray &text, QString *why) {
    UVDullnessReference ref;
    // Plain text holds no zero byte; a binary file or one saved as UTF-16 is turned away here,
    // before its fields are misread.
    if (text.contains('\0')) {
        if (why)
            *why = QStringLiteral("the file is not text");
        return std::nullopt;
    }
    const QList<QByteArray> lines = text.split('\n');
    // Kept apart from the values because 0 is a valid reference value: a zero in the grid cannot
    // tell a given nm from a missing one.
    std::array<bool, kDullnessGridLastNm - kDullnessGridFirstNm + 1> given{};
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return std::nullopt;
    };
    // Line 0 is the header. A line outside the grid is passed over; one inside it must carry a usable
    // value, or the file is refused: a damaged reference would be written into the instrument.
    for (int i = 1; i < lines.size() && i <= kDullnessMaxLines; ++i) {
        const QString line = QString::fromLocal8Bit(lines[i]).remove(QLatin1Char('\r'));
        if (line.trimmed().isEmpty())
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        bool nmOk = false, valueOk = false;
        const double nm = !f.isEmpty() ? number(f[0], &nmOk) : 0.0;
        if (!nmOk)
            return refuse(QStringLiteral("line %1 has no wavelength").arg(i + 1));
        // Rounds to the nearest whole nm, halves upwards: 450.4 goes to 450 and 450.5 to 451. When
        // two lines land on the same nm the later value stays in the grid, while ref.points keeps
        // both for the chart.
        const long whole = std::lround(nm);
        if (whole < kDullnessGridFirstNm || whole > kDullnessGridLastNm) {
            ++ref.ignored;
            continue;
        }
        // With fewer than four fields valueOk stays false, so a short line inside the grid is
        // refused like a garbled number.
        const double v = f.size() >= 4 ? number(f[3], &valueOk) : 0.0;
        if (!valueOk || !std::isfinite(v) || v < 0 || v >= kLargestReference)
            return refuse(QStringLiteral("line %1 (%2 nm) has no usable value in its fourth field").arg(i + 1).arg(whole));
        ref.value[static_cast<size_t>(whole - kDullnessGridFirstNm)] = v;
        given[static_cast<size_t>(whole - kDullnessGridFirstNm)] = true;
        ref.points.emplace_back(static_cast<int>(whole), v);
    }
    // Every nm the written pixels use must be there (400..402 are extrapolated from 403 and 404).
    for (int nm = 403; nm <= kUVDullnessLastNm; ++nm)
        if (!given[static_cast<size_t>(nm - kDullnessGridFirstNm)])
            return refuse(QStringLiteral("no value for %1 nm (the file must cover 403..%2 nm)").arg(nm).arg(kUVDullnessLastNm));
    auto r = [&ref](int nm) -> double & { return ref.value[static_cast<size_t>(nm - kDullnessGridFirstNm)]; };
    // The order matters, as each line needs the result of the one before. With 10 at 403 and 12 at
    // 404 this gives 8, 6 and 4 for 402, 401 and 400. Values the file had for these three nm are
    // replaced.
    r(402) = 2 * r(403) - r(404);
    r(401) = 2 * r(402) - r(403);
    r(400) = 2 * r(401) - r(402);
    return ref;
}

std::optional<std::uint32_t> uvDullnessValue(double average, double nm, double reference) {
    // Written as a negated comparison so that a NaN average is refused too; the threshold also
    // keeps the division away from zero.
    if (!(average > 0.0001) || !std::isfinite(nm))
        return std::nullopt;
    const double T = std::floor(nm);
    // The whole nm decides, so a pixel a fraction above the last nm still belongs to the range.
    if (T < kUVDullnessFirstNm || T > kUVDullnessLastNm)
        return std::nullopt;
    const double value = std::round(reference / average * 1e6);
    // The entry is an unsigned 32-bit long, which limits the factor to about 4294.97. The test
    // must precede the cast, since converting a double outside that range is undefined. A negative
    // value can come from the extrapolated end of the reference.
    if (!std::isfinite(value) || value < 0 || value > 4294967295.0)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Runs the calibration inside a procedure the caller has already opened. Results gathered before
// an early return stay in *out, so its curves may be filled although the run failed; without out
// they go to a local that is dropped.
Result uvDullnessSteps(CalibrationRun &run, session::Procedure &p, const AskPositioned &askPositioned,
                       UVDullnessOutputs *out) {
    link::TRSFrm &link = run.link();
    session::InstrumentSession &session = run.session();
    ChartModel &chart = session.ResChart;
    const int n = run.averaging();
    UVDullnessOutputs local;
    UVDullnessOutputs &o = out ? *out : local;
    o = UVDullnessOutputs();

    link.RxMemo().clear();
    session::ScopedValue<int> memo(MaxMemoLines, kServiceMaxMemoLines);
    acquisition::ClearChart(chart, &session.FreqChart, 0);
    steps::fullRangeAutomatic(run);
    // Names the current phase in failure results, so it has to be set anew before each phase
    // begins.
    QString step = QStringLiteral("UVDullness Calibration");
    // The paper's reference, read before anything is sent: a file that cannot serve sends nothing.
    p.setStatus(QStringLiteral("Read spectral reference curve from file..."));
    const int refSeries = acquisition::SpectralReader::UVDSERIES(chart);
    steps::showSeries(chart, refSeries, QStringLiteral("REF"), true);
    const QString refPath = session.homedir() + QLatin1String(kUVDullnessFile);
    QFile file(refPath);
    if (!file.open(QIODevice::ReadOnly))
        return Result::failure(QStringLiteral("the reference file %1 cannot be opened; nothing was written").arg(refPath),
                               {step});
    QString why;
    // At most 1 MiB is read; anything beyond that is not seen by the parser.
    const std::optional<UVDullnessReference> ref = parseUVDullnessReference(file.read(1 << 20), &why);
    if (!ref)
        return Result::failure(QStringLiteral("the reference file %1 is unusable: %2; nothing was written")
                                   .arg(refPath, why),
                               {step});
    if (!steps::portOpen(link))
        return steps::noPort(link, step);
    if (p.stopRequested())
        return Result::stop();

    Result r = sensorWavelengths(link, 1000, step);
    if (!r)
        return r;
    session::ScopedValue<bool> peaks(link.ShowPeaks, false);
    session::ScopedValue<bool> cyclic(session.reader().zyklisch, true);
    link.GCurve = 0;
    p.setProgress(0, 1000);
    link.RSSendString(link::cmd::led(5, 0x1FF));
    r = steps::pause(link, 1000, step);
    link.RSSendString(link::cmd::led(0, 0)); // the LED goes off however the flash ended
    if (!r)
        return r;

    // The file's own points, before extrapolation; the write loop later adds the interpolated
    // reference at each written pixel to the same series.
    for (const auto &[nm, v] : ref->points)
        chart.addPoint(refSeries, nm, v);
    chart.flush();

    if (p.stopRequested())
        return Result::stop();
    p.setProgress(1, 1000);
    // The instrument's own wavelengths and resolution, on the paper as substrate 0.
    ORBANE.USEREE.set(link::EE_WLRES, 0);
    ORBANE.USEREE.set(link::EE_SUBSTRATE, 0);
    r = link.WriteWLResValue();
    if (r)
        r = link.WriteSubstrateValue();
    // The two writes share this exit, the second being sent only if the first succeeded. A lost
    // link outranks a stop here, and any other failure is passed on unchanged.
    if (!r)
        return link.lostInProcedure() ? steps::portLost(step) : (p.stopRequested() ? Result::stop() : r);
    // Asked again after the new resolution setting was written, now with up to 5 s for the answer.
    if (r = sensorWavelengths(link, 5000, step); !r)
        return r;
    // A timeout passed as success above, so a missing confirmation only costs one more second of
    // waiting and does not end the run.
    if (!link.WaitString.contains(QLatin1String("Wavelength calibration")) &&
        !(r = steps::pause(link, 1000, step)))
        return r;
    link.RSSendString(link::cmd::display());
    if (r = steps::pause(link, 1000, step); !r)
        return r;

    step = QStringLiteral("Reset device UVDullness internal calibration");
    p.setStatus(QStringLiteral("Reset device UVDullness internal calibration..."));
    r = sendConfirmed(link, link::cmd::eeDefaults(0x04), QStringLiteral("UV 365L Calib Data Default Saved to EEPROM"),
                      60000, QStringLiteral("ED 04"));
    // A stop is returned as it is; otherwise a lost link replaces the plain failure of the
    // command.
    if (!r)
        return r.stopped ? r : (link.lostInProcedure() ? steps::portLost(step) : r);
    run.checkLists().tick(CheckList::UVD, 0);

    // The first reading after the reset is discarded.
    step = QStringLiteral("Empty reading");
    p.setStatus(QStringLiteral("Empty reading...."));
    if (r = readCurve(run, step); !r)
        return r;
    if (r = steps::pause(link, 1000, step); !r)
        return r;

    step = QStringLiteral("Read spectral curve");
    p.setStatus(QStringLiteral("Read spectral curve..."));
    p.setProgress(0, n);
    std::vector<double> sum(kSensorPixels, 0.0), nm(kSensorPixels, 0.0);
    for (int m = 0; m < n; ++m) {
        // Without a callback the readings follow each other unasked. A refusal ends the run as a
        // stop, and the sums collected so far are dropped.
        if (askPositioned && !askPositioned(m + 1, n))
            return Result::stop();
        if (p.stopRequested())
            return Result::stop();
        p.setStatus(QStringLiteral("Read spectral curve F365 FC3(%1x)...").arg(n - m));
        if (r = readCurve(run, step); !r)
            return r;
        // The points are added up by pixel index before the next reading. The wavelengths are not
        // averaged: those of the last reading remain.
        for (int k = 0; k < kSensorPixels; ++k) {
            const TCVIPoint pt = ORBANE.CVI.get(k);
            if (!std::isfinite(pt.value) || !std::isfinite(pt.nm))
                return Result::failure(
                    QStringLiteral("reading %1: point %2 is not a finite number; nothing was written").arg(m + 1).arg(k),
                    {step});
            sum[static_cast<size_t>(k)] += pt.value;
            nm[static_cast<size_t>(k)] = pt.nm;
        }
        p.setProgress(m + 1, n);
    }

    if (r = steps::pause(link, 2000, step); !r)
        return r;
    p.setStatus(QStringLiteral("Calc Average..."));
    steps::showSeries(chart, kAvgSeries, QStringLiteral("AVG"), true);
    steps::showSeries(chart, kFactorSeries, QStringLiteral("Calfaktor"), true);
    steps::showSeries(chart, kCalibratedSeries, QStringLiteral("Calibrated"), true);
    std::vector<double> average(kSensorPixels, 0.0);
    for (int k = 0; k < kSensorPixels; ++k) {
        average[static_cast<size_t>(k)] = sum[static_cast<size_t>(k)] / n;
        chart.addPoint(kAvgSeries, nm[static_cast<size_t>(k)], average[static_cast<size_t>(k)]);
        o.average.emplace_back(nm[static_cast<size_t>(k)], average[static_cast<size_t>(k)]);
    }
    chart.flush();

    step = QStringLiteral("Write UVD Calibration to EEPROM");
    p.setProgress(0, kSensorPixels);
    for (int k = 0; k < kSensorPixels; ++k) {
        const double x = nm[static_cast<size_t>(k)], avg = average[static_cast<size_t>(k)];
        // Computed for every pixel, also those outside the written range; uvDullnessValue then
        // decides whether it is used.
        const double reference = ref->interpolated(x);
        const std::optional<std::uint32_t> value = uvDullnessValue(avg, x, reference);
        if (value) {
            p.setStatus(QStringLiteral("Write %1nm UVD Calibration to EEPROM...").arg(analysis::formatFixed(x, 2)));
            chart.addPoint(refSeries, x, reference);
            // Taken back from the rounded entry, so the chart shows what the table receives. With
            // average 0.4 and entry 1250000 the factor is 1.25, drawn as 12.5, and the calibrated
            // point is 0.5, equal to the reference.
            const double factor = *value / 1e6;
            chart.addPoint(kFactorSeries, x, factor * 10);
            chart.addPoint(kCalibratedSeries, x, avg * factor);
            o.factor.emplace_back(x, factor * 10);
            o.calibrated.emplace_back(x, avg * factor);
            // Each entry is a 4-byte long at its pixel's index, so pixel 10 lies 40 bytes into the
            // table. Skipped pixels do not shift the others and keep what the reset left.
            r = writeValue(link, Access::Long, kUVDullnessTable + 4u * static_cast<std::uint32_t>(k), *value,
                           QStringLiteral("UV365L %1").arg(k), kTableWriteTimeoutMs);
            if (r) {
                // Counted before the pause, so an entry already confirmed is included even if the
                // run is stopped during the wait.
                ++o.written;
                r = steps::pause(link, 500, step);
            }
            // The first failed write ends the loop; entries sent before it stay in the table.
            if (!r)
                return r.stopped || !link.lostInProcedure() ? r : steps::portLost(step);
        }
        p.setProgress(k + 1, kSensorPixels);
    }
    chart.flush();
    run.addProtocolLine(QStringLiteral("UVDullness pixels written %1 of %2 readings").arg(o.written).arg(n));
    // Reached when uvDullnessValue refused every pixel. The protocol line above is already
    // recorded by then, with 0 pixels.
    if (o.written == 0)
        return Result::failure(QStringLiteral("no UV dullness factor was written: the paper gave no usable signal "
                                              "between %1 and %2 nm")
                                   .arg(kUVDullnessFirstNm)
                                   .arg(kUVDullnessLastNm),
                               {step});
    p.setStatus(QStringLiteral("UVDullness Calibration finished."));
    return Result::success();
}

// Opens a procedure of its own around the steps and sets the closing status for success, stop and
// failure alike before handing the result on.
Result UVDullnessCalibration(CalibrationRun &run, const AskPositioned &askPositioned, UVDullnessOutputs *out) {
    return run.run(QStringLiteral("UVDullness Calibration"), [&](session::Procedure &p) {
        Result r = uvDullnessSteps(run, p, askPositioned, out);
        steps::endStatus(run.link(), p, r);
        return r;
    });
}

} // namespace orbane::calibration
