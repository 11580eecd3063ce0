/*
 * Calibrates the VIS range on a white tile: has the instrument find its integration times,
 * averages repeated white readings, and turns each sensor pixel's average into a factor that is
 * written to the EEPROM. A check measurement with the new factors then gives the remaining
 * deviation and the temperature stored with the table. The pure calculations come first, the step
 * functions use them, and the entry points at the end wrap the steps in a procedure, alone or as
 * one sequence. The steps share the run's CalWProtocol record and the link's flags, so the order
 * of resets, waits and writes matters.
 */
#include "calibration/white.h"

#include "acquisition/mainchart.h"
#include "acquisition/measurement.h"
#include "analysis/numeric.h"
#include "calibration/eeaccess.h"
#include "calibration/polynomials.h"
#include "calibration/protocolfiles.h"
#include "calibration/runsteps.h"
#include "link/commands.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbane::calibration {

const char *const kProcessStopped = "Prozess wurde abgebrochen.";
// The three lines match the measuring steps of CalibOnWhite in their order: LED current,
// integration times, VIS factors.
const char *const kWhiteTileFinished =
    " Kalibration auf Weißkachel fertig:\r\n - Maximale F365 Stromstärke wurde ermittelt\r\n"
    " - Integrationszeiten für Spektralbereiche bei VIS Messung wurden ermittelt\r\n"
    " - VIS Messung wurde kalibriert.";

namespace {

// Fixed places in the result chart, which must stay clear of each other; the reference curve takes
// the place UVDSERIES returns instead.
constexpr int kChkValSeries = 15;
constexpr int kAvgSeries = 16;
constexpr int kFaktorSeries = 17;
constexpr int kCalValSeries = 18;

// "EH0" (the sensor maker's wavelength calibration), then "D": before the instrument measures for a
// calibration, its wavelength scale must be its own.
Result sensorWavelengths(link::TRSFrm &link, const QString &step) {
    // Starts as TimedOut and is then set by the wait. Only an abort or a lost port ends the step
    // here; a missing confirmation does not.
    link::WaitEnd end = link::WaitEnd::TimedOut;
    link.RSSendWaitStr(link::cmd::frame("EH0"), QStringLiteral("Wavelength calibration Hamamatsu"), 5000, &end);
    if (end == link::WaitEnd::Aborted)
        return Result::stop();
    if (end == link::WaitEnd::PortLost)
        return steps::portLost(step);
    Result r;
    // The shorter text is enough, whichever calibration the reply names. Without it the instrument
    // gets one more second, and the step goes on even if no reply came at all.
    if (!link.WaitString.contains(QLatin1String("Wavelength calibration")))
        r = steps::pause(link, 1000, step);
    if (!r)
        return r;
    link.RSSendString(link::cmd::display());
    return steps::pause(link, 500, step);
}

// EE_TEMP0: the instrument's temperature (hundredths of a degree) the VIS table was made at, as a 16-bit
// word (two's complement below 0 °C).
Result writeTemperature(link::TRSFrm &link, double hundredths, const QString &step) {
    // The cast through qint16 keeps the sign bits: -5.25 °C arrives as -525 and is written as
    // 65011. The word holds about -327.68 to 327.67 °C.
    const auto word = static_cast<quint16>(static_cast<qint16>(std::lround(hundredths)));
    Result r = writeValue(link, Access::Word, kTemp0Address, word, QStringLiteral("EE_TEMP0"));
    if (r)
        r = steps::pause(link, 100, step);
    // A failed write is reported as a lost port when the link dropped during the procedure; a stop
    // by the user stays a stop, and other failures keep their own message.
    return r.ok || r.stopped || !link.lostInProcedure() ? r : steps::portLost(step);
}

} // namespace

// Works per pixel over all readings, then condenses the spread into one noise figure. With
// readings of 990, 1000 and 1010 a pixel has average 1000 and spread 20, so it adds 0.02; the
// noise is the mean of these shares.
WhiteStatistics whiteStatistics(const std::vector<std::vector<double>> &readings, const std::vector<double> &nm) {
    WhiteStatistics s;
    const size_t pixels = nm.size();
    s.average.assign(pixels, 0.0);
    s.maximum.assign(pixels, 0.0);
    s.minimum.assign(pixels, 100000.0);
    // Returns before the division by the number of readings; the averages are then 0, from which
    // visFactorValue makes no factor.
    if (readings.empty())
        return s;
    const double n = static_cast<double>(readings.size());
    for (size_t k = 0; k < pixels; ++k) {
        double sum = 0;
        for (const auto &r : readings) {
            // A reading shorter than the wavelength list counts as 0 at the pixels it lacks, which
            // lowers both the average and the minimum there.
            const double v = k < r.size() ? r[k] : 0.0;
            sum += v;
            s.maximum[k] = std::max(s.maximum[k], v);
            s.minimum[k] = std::min(s.minimum[k], v);
        }
        s.average[k] = sum / n;
    }
    double noiseSum = 0;
    // Only pixels from 400 up to but not including 700 nm with an average above 100 count; a weak
    // signal would make the relative spread meaningless. With no such pixel the noise is 0, and
    // noisePixels tells that apart from a quiet curve.
    for (size_t k = 0; k < pixels; ++k)
        if (s.average[k] > 100 && nm[k] >= 400 && nm[k] < 700) {
            noiseSum += (s.maximum[k] - s.minimum[k]) / s.average[k];
            ++s.noisePixels;
        }
    s.noise = s.noisePixels > 0 ? noiseSum / s.noisePixels : 0.0;
    return s;
}

// Gives the factor that brings the average to the tile's reflectance, as an integer in units of
// 1e-8. At a reflectance of 99, an average of 1000 gives 0.099, stored as 9900000. No value means
// that the pixel is not to be written.
std::optional<std::uint32_t> visFactorValue(double average, double nm) {
    // Written as a negated comparison so that NaN is refused too; it also keeps zero and negative
    // averages out of the division.
    if (!(average > 0.0001) || nm < 390 || nm > 710)
        return std::nullopt;
    const double factor = kWhiteReflectance / average;
    // The limit is tested on the double, before the cast, because converting a value too large for
    // 32 bits is undefined. An average of 2 gives 49.5, which does not fit, so the pixel gets
    // 100000000, a factor of exactly 1.
    const double value = std::round(factor * 1e8);
    // A long holds factors up to 42.9; a larger one means no usable signal, as one of 1000 or more does.
    if (factor >= 1000 || value > 4294967295.0)
        return 100000000u;
    return static_cast<std::uint32_t>(value);
}

// Resamples the factors from the pixels' uneven wavelengths to whole nanometres; entry i belongs
// to 400 + i nm. Entries outside the written pixels stay 0, which checkDeviation takes as "no
// factor".
std::array<int, 301> calfFromPixels(const std::vector<double> &nm,
                                    const std::vector<std::optional<std::uint32_t>> &values) {
    std::array<int, 301> calf{};
    std::vector<std::pair<double, double>> written; // (nm, value), in the pixels' order (rising nm)
    for (size_t k = 0; k < nm.size() && k < values.size(); ++k)
        if (values[k])
            written.emplace_back(nm[k], static_cast<double>(*values[k]));
    // The single forward pass below relies on rising wavelengths.
    std::sort(written.begin(), written.end());
    size_t j = 0;
    for (int i = 0; i < static_cast<int>(calf.size()); ++i) {
        const double x = 400 + i;
        // Moves j to the last pixel below x and never back, as x only rises. If the first pixel
        // already lies at or above x, j stays at 0.
        while (j + 1 < written.size() && written[j + 1].first < x)
            ++j;
        if (written.empty() || x < written.front().first || x > written.back().first)
            continue;
        // Linear interpolation between the neighbours: with pixels at 399 and 401 nm, x = 400
        // gives f = 0.5, the mean of both values. Exactly on the first pixel, its own value is
        // taken.
        double v = written[j].second;
        if (j + 1 < written.size() && written[j].first < x) {
            const double span = written[j + 1].first - written[j].first;
            const double f = span > 0 ? (x - written[j].first) / span : 0.0;
            v = written[j].second * (1 - f) + written[j + 1].second * f;
        }
        // The unsigned factors can be twice as large as an int holds, so they are capped before
        // the cast.
        calf[static_cast<size_t>(i)] = static_cast<int>(std::min(std::round(v), 2147483647.0));
    }
    return calf;
}

// Applies the factors to a fresh measurement and averages the relative distance from the tile's
// reflectance. With a factor of 9900000 and a reflectance of 99, a reading of 1010 becomes 99.99,
// a deviation of 0.01.
CheckResult checkDeviation(const std::function<double(int)> &measured, const std::array<int, 301> &calf) {
    CheckResult r;
    double sum = 0;
    for (int nm = kCheckFirstNm; nm <= kCheckLastNm; ++nm) {
        const double v = measured(nm);
        // The table starts at 400 nm and has 301 entries, so the check range must stay within 400
        // to 700 nm.
        const int f = calf[static_cast<size_t>(nm - 400)];
        if (!(v > 0.0001) || f <= 0)
            continue;
        const double c = v * f / 1e8;
        r.values.emplace_back(nm, c);
        sum += std::fabs(c - kWhiteReflectance) / kWhiteReflectance;
        ++r.counted;
    }
    // The deviation stays unset when no wavelength counted, so that "nothing measured" is not
    // mistaken for a perfect 0.
    if (r.counted > 0)
        r.deviation = sum / r.counted;
    return r;
}

// Takes a fraction, not a percentage: 0.02 is shown as 2.00 with the given decimal separator.
QString noiseText(double noise, QChar point) {
    return QStringLiteral("Noise: ±") + analysis::formatFixed(noise * 100, 2, point) + QStringLiteral("%");
}

// Starts with the arrow because it is appended to the text of noiseText, giving both figures in
// one label.
QString deviationText(double deviation, QChar point) {
    return QStringLiteral(" -> ±") + analysis::formatFixed(deviation * 100, 2, point) + QStringLiteral("%");
}

QString temperatureText(double celsius, QChar point) {
    return analysis::formatFixed(celsius, 1, point);
}

// Whole seconds, rounded down: 125400 ms gives "2min 5sek". A negative time counts as 0.
QString finishedText(qint64 elapsedMs) {
    const qint64 s = std::max<qint64>(0, elapsedMs) / 1000;
    return QStringLiteral("Calibration finished: %1min %2sek").arg(s / 60).arg(s % 60);
}

Result itCalibrationSteps(CalibrationRun &run, session::Procedure &p) {
    link::TRSFrm &link = run.link();
    const QString step = QStringLiteral("Find White Integration Time per pixel");
    link.RxMemo().clear();
    session::ScopedValue<int> memo(MaxMemoLines, kServiceMaxMemoLines);
    steps::fullRangeAutomatic(run);
    if (!steps::portOpen(link))
        return steps::noPort(link, step);
    p.setStatus(QStringLiteral("Find White Integration Time per pixel..."));
    Result r = sensorWavelengths(link, step);
    if (!r)
        return r;
    p.setProgress(0, 10000);
    int rounds = 0;
    // The flag and the list are cleared before the command goes out; otherwise the result of an
    // earlier run would pass for this one's.
    link.ITCALDone = false;
    run.session().reader().spit.clear();
    // "IT Calibration done" counts as a running transfer while it is awaited (the port stays open).
    struct Awaiting {
        // Tied to the scope so that each return below, including stop and failure, ends the
        // waiting state.
        link::TRSFrm &l;
        explicit Awaiting(link::TRSFrm &x) : l(x) { l.setAwaitingITCalibration(true); }
        ~Awaiting() { l.setAwaitingITCalibration(false); }
    } awaiting(link);
    link::WaitEnd end = link::WaitEnd::TimedOut;
    link.RSSendWaitStr(link::cmd::frame("CE2"), QStringLiteral("IT Calibration done"), 30000, &end);
    // The first wait running out is no failure yet: the flag gets up to 50 s more. Even after a
    // matching text the flag is awaited, as it alone decides success.
    if (end == link::WaitEnd::Done || end == link::WaitEnd::TimedOut) {
        link::Wait w(
            link.waits(), [&] { return link.ITCALDone; }, 50000);
        // Progress is capped one short of the end, so the bar fills only once the instrument has
        // reported.
        w.withTick([&] { p.setProgress(std::min(++rounds, 9999), 10000); }, 10);
        end = w.run();
    }
    if (end == link::WaitEnd::Aborted)
        return Result::stop();
    if (end == link::WaitEnd::PortLost || link.lostInProcedure())
        return steps::portLost(step);
    // A timeout of the second wait is caught here through the flag, not through `end`.
    if (!link.ITCALDone)
        return Result::failure(QStringLiteral("the instrument did not report \"IT Calibration done\""), {step});
    p.setProgress(10000, 10000);
    const QVector<int> &spit = run.session().reader().spit;
    // The protocol keeps one byte per pixel, so 300 becomes 255 and -1 becomes 0. A shorter list
    // leaves the remaining entries as they were.
    for (int k = 0; k < spit.size() && k < kSensorPixels; ++k)
        run.CalWProtocol.SPIT[static_cast<size_t>(k)] = static_cast<std::uint8_t>(std::clamp(spit[k], 0, 255));
    r = SaveMemo(run, 1);
    run.checkLists().tick(CheckList::White, WhiteIntegrationTime);
    return r;
}

Result whiteCalibrationSteps(CalibrationRun &run, session::Procedure &p, WhiteOutputs &out) {
    link::TRSFrm &link = run.link();
    session::InstrumentSession &session = run.session();
    ChartModel &chart = session.ResChart;
    const int n = run.averaging();
    // Nothing of an earlier run stays on show as if this one had measured it.
    out.NoiseLabel = QStringLiteral("noise:");
    out.TempVISEdit.clear();
    out.noise.reset();
    out.check.reset();
    out.temperature.reset();
    out.touch();
    link.RxMemo().clear();
    session::ScopedValue<int> memo(MaxMemoLines, kServiceMaxMemoLines);
    acquisition::ClearChart(chart, &session.FreqChart, 0);
    steps::fullRangeAutomatic(run);
    QString step = QStringLiteral("White calibration");
    if (!steps::portOpen(link))
        return steps::noPort(link, step);
    // Both settings hold until the function returns; the check measurement overrides the cyclic
    // one for itself further down.
    session::ScopedValue<bool> peaks(link.ShowPeaks, false);
    session::ScopedValue<bool> cyclic(session.reader().zyklisch, true);
    p.setProgress(0, 1000);

    // The reference: the tile's 99 % from 390 to 710 nm, drawn x 50 as the chart's scale has it.
    p.setStatus(QStringLiteral("Read spectral reference curve from ORBANE_WREF.txt..."));
    const int ref = acquisition::SpectralReader::UVDSERIES(chart);
    steps::showSeries(chart, ref, QStringLiteral("REF"), true);
    for (int nm = 390; nm <= 710; ++nm)
        chart.addPoint(ref, nm, kWhiteReflectance * 50);
    // Fixed so that the tile, at 99 x 50 = 4950, lies well inside the scale.
    chart.left.setFixed(0, 7500);
    chart.flush();
    p.setProgress(1, 1000);
    Result r = sensorWavelengths(link, step);
    if (!r)
        return r;
    p.setProgress(0, 1000);

    // n point-by-point readings.
    step = QStringLiteral("Read spectral curve");
    p.setStatus(QStringLiteral("Read spectral curve (%1x)...").arg(n));
    link.GCurve = 0;
    std::vector<std::vector<double>> readings;
    // Each reading overwrites the wavelengths, so the average is paired with those of the last
    // one.
    std::vector<double> nm(kWhitePixels, 0.0);
    for (int m = 0; m < n; ++m) {
        p.setStatus(QStringLiteral("Read spectral curve (%1x)...").arg(n - m));
        r = steps::readPointCurve(run, "FC2", QStringLiteral("white"), step);
        if (!r)
            return r;
        // Checked before the reading joins the average: one damaged reading ends the run while the
        // factor table is still untouched.
        if (const QString damage = steps::readingDamage(session.reader()); !damage.isEmpty())
            return Result::failure(QStringLiteral("reading %1 of %2 is damaged: %3; nothing was written")
                                       .arg(m + 1)
                                       .arg(n)
                                       .arg(damage),
                                   {step});
        p.setStatus(QStringLiteral("Read spectral curve (%1x)...calculate average").arg(n - m));
        std::vector<double> v(kWhitePixels, 0.0);
        for (int s = 0; s < kWhitePixels; ++s) {
            const TCVIPoint pt = ORBANE.CVI.get(s);
            v[static_cast<size_t>(s)] = pt.value;
            nm[static_cast<size_t>(s)] = pt.nm;
        }
        readings.push_back(std::move(v));
    }

    // Average and noise.
    p.setStatus(QStringLiteral("Calc Average..."));
    const WhiteStatistics stats = whiteStatistics(readings, nm);
    steps::showSeries(chart, kAvgSeries, QStringLiteral("AVG"), true);
    for (int s = 0; s < kWhitePixels; ++s)
        if (nm[static_cast<size_t>(s)] > 0)
            chart.addPoint(kAvgSeries, nm[static_cast<size_t>(s)], stats.average[static_cast<size_t>(s)]);
    const QChar point = session.reader().decimalPoint;
    out.NoiseLabel = noiseText(stats.noise, point);
    run.CalWProtocol.noise[0] = stats.noise;
    out.noise = stats.noise;
    out.touch();
    steps::showSeries(chart, kFaktorSeries, QStringLiteral("Faktor"), true);
    steps::showSeries(chart, kCalValSeries, QStringLiteral("CalVal"), true);
    chart.flush();

    // A spectral transfer still running would mix its lines with the writes.
    r = link::Wait(
            link.waits(), [&] { return !link.SPCON; }, 100000)
                    .run() == link::WaitEnd::Aborted
            ? Result::stop()
            : Result();
    // Only an abort leaves here. If the transfer is still running after the wait, the write block
    // below is skipped and the test for an empty `written` reports it.
    if (!r)
        return r;
    // An empty entry means that no factor reached the EEPROM for that pixel; the table for the
    // check is built from this list alone.
    std::vector<std::optional<std::uint32_t>> written(kWhitePixels);
    if (!link.SPCON) {
        step = QStringLiteral("Write Calibration to EEPROM");
        p.setProgress(0, kSensorPixels + 1);
        p.setStatus(QStringLiteral("Write Calibration to EEPROM..."));
        for (int k = 0; k < kSensorPixels; ++k) {
            const double pixelNm = nm[static_cast<size_t>(k)];
            p.setStatus(QStringLiteral("Write %1 %2nm Calibration to EEPROM...").arg(k).arg(pixelNm, 0, 'f', 2));
            const std::optional<std::uint32_t> value = visFactorValue(stats.average[static_cast<size_t>(k)], pixelNm);
            if (value) {
                // Taken back from the rounded integer, so the chart shows the factor as stored.
                // For an average of 1000 and the factor 0.099, both the factor point and the
                // calibrated point lie at 4950.
                const double factor = *value / 1e8;
                chart.addPoint(kFaktorSeries, pixelNm, factor * 50 * 1000);
                chart.addPoint(kCalValSeries, pixelNm, stats.average[static_cast<size_t>(k)] * 50 * factor);
                // Each factor takes four bytes, so pixel 10 lies 40 bytes after the table's start.
                // Pixels without a value are not written and keep their old EEPROM content.
                r = writeValue(link, Access::Long, kVisTable + 4u * static_cast<std::uint32_t>(k), *value,
                               QStringLiteral("VIS %1").arg(k));
                if (r)
                    written[static_cast<size_t>(k)] = value;
                if (r)
                    r = steps::pause(link, 200, step);
                // Ends at the first write that fails or is stopped: the pixels before it already
                // hold new factors, those after it the old ones, and CALF is not filled.
                if (!r)
                    return r.stopped || !link.lostInProcedure() ? r : steps::portLost(step);
            }
            p.setProgress(k + 1, kSensorPixels + 1);
        }
        p.setProgress(kSensorPixels + 1, kSensorPixels + 1);
        chart.flush();
    }
    run.CalWProtocol.CALF = calfFromPixels(nm, written);
    // With every entry empty there is nothing to check. The transfer flag tells the two causes
    // apart: still set means the writes were skipped, otherwise no pixel gave a factor.
    if (written == std::vector<std::optional<std::uint32_t>>(kWhitePixels))
        return Result::failure(link.SPCON ? QStringLiteral("no calibration factor was written: the spectral transfer "
                                                           "did not end within 100 s")
                                          : QStringLiteral("no calibration factor was written: the white curve "
                                                           "has no usable signal"),
                               {step});

    // The check measurement, with the factors just written.
    step = QStringLiteral("Check Calibration");
    p.setProgress(0, kCheckLastNm - kCheckFirstNm + 1);
    link.SPCON = link.CVIOn = false;
    acquisition::MeasureRequest check;
    check.command = "FS21000";
    check.target = &chart;
    check.showPeaks = false;
    check.acceptRecord = false;
    check.remember = false;
    session::ScopedValue<bool> single(session.reader().zyklisch, false);
    // Point-by-point blocks carry no temperature: the table's is the one the check's end line brings,
    // never one left from before this run.
    const double earlierTemp = ORBANE.Temp;
    ORBANE.Temp = std::numeric_limits<double>::quiet_NaN();
    const acquisition::MeasureResult measured = acquisition::measureSpectrum(link, session.reader(), check);
    const double checkTemp = ORBANE.Temp;
    // Put back before the returns below, so that no path leaves NaN behind as the current
    // temperature.
    if (!std::isfinite(checkTemp))
        ORBANE.Temp = earlierTemp;
    if (measured.stopped)
        return Result::stop();
    if (!measured.ok)
        return link.lostInProcedure() ? steps::portLost(step)
                                      : Result::failure(QStringLiteral("the check measurement did not come"), {step});
    const int curve = measured.curve;
    if (!std::isfinite(checkTemp))
        return Result::failure(QStringLiteral("the check measurement brought no temperature; EE_TEMP0 was not written"),
                               {step});
    // The instrument's value is in hundredths: 2534 becomes 25.34 °C here and in the protocol,
    // while the EEPROM word gets the unscaled 2534.
    run.CalWProtocol.TempVis = checkTemp / 100.0;
    out.TempVISEdit = temperatureText(run.CalWProtocol.TempVis, point);
    out.temperature = run.CalWProtocol.TempVis;
    out.touch();
    r = writeTemperature(link, checkTemp, step);
    if (!r)
        return r;
    steps::showSeries(chart, kChkValSeries, QStringLiteral("ChkVal"), true);
    // The check curve is multiplied by the factors in CALF here, so the result should lie near the
    // tile's reflectance at each wavelength.
    const CheckResult checked = checkDeviation(
        [curve](int x) { return static_cast<double>(ORBANE.spectrumPoint(curve, x)); }, run.CalWProtocol.CALF);
    for (const auto &[x, c] : checked.values)
        chart.addPoint(kChkValSeries, x, c * 50);
    p.setStatus(QStringLiteral("Check %1nm Calibration...").arg(kCheckLastNm));
    p.setProgress(kCheckLastNm - kCheckFirstNm + 1, kCheckLastNm - kCheckFirstNm + 1);
    // The check curve rescaled the left axis; the white tile's lines (about 4950) need the fixed scale.
    chart.left.setFixed(0, 7500);
    chart.flush();
    // The temperature has already been written and shown at this point; only the deviation is
    // missing, and the label keeps the noise alone.
    if (!checked.deviation) {
        out.touch();
        return Result::failure(QStringLiteral("the check measurement gave no value between %1 and %2 nm")
                                   .arg(kCheckFirstNm)
                                   .arg(kCheckLastNm),
                               {step});
    }
    out.NoiseLabel += deviationText(*checked.deviation, point);
    run.CalWProtocol.noise[1] = *checked.deviation;
    out.check = checked.deviation;
    out.touch();
    run.addProtocolLine(QStringLiteral("VIS noise %1 check %2 temperature %3")
                            .arg(run.CalWProtocol.noise[0])
                            .arg(run.CalWProtocol.noise[1])
                            .arg(run.CalWProtocol.TempVis));
    SaveCalImg(run, 2);
    r = SaveMemo(run, 2);
    p.setStatus(QStringLiteral("White calibration finished."));
    run.checkLists().tick(CheckList::White, WhiteCalibrated);
    return r;
}

Result ITCalibration(CalibrationRun &run) {
    return run.run(QStringLiteral("Weiße LED Integrationszeit"),
                   [&](session::Procedure &p) {
                       // The protocol folder is tested before anything is sent, so a run whose
                       // results could not be filed does not start.
                       Result r = checkProtocolFolder(run);
                       if (r)
                           r = itCalibrationSteps(run, p);
                       if (r)
                           p.setStatus(QStringLiteral("IT Calibration done."));
                       steps::endStatus(run.link(), p, r);
                       return r;
                   });
}

Result PerformWhiteCalibration(CalibrationRun &run, WhiteOutputs &out) {
    return run.run(QStringLiteral("Weiße LED Kalibration"),
                   [&](session::Procedure &p) {
                       Result r = checkProtocolFolder(run);
                       if (r)
                           r = whiteCalibrationSteps(run, p, out);
                       steps::endStatus(run.link(), p, r);
                       return r;
                   });
}

// Runs the whole sequence as one procedure. Each step starts only if the one before succeeded, and
// the first failure or stop is carried through to the end status.
SequenceResult CalibOnWhite(CalibrationRun &run, WhiteOutputs &out) {
    QElapsedTimer clock;
    SequenceResult result = run.run(QStringLiteral("Kalibration auf der Weißkachel"), [&](session::Procedure &p) {
        // Starts from an empty record, so the protocol holds values of this sequence only. The two
        // single procedures above do not clear it and replace just their own fields.
        run.CalWProtocol = TCalWProtocol{};
        Result r = checkProtocolFolder(run);
        if (r)
            r = resetPeakPolynomial(run, p);
        // Started after the polynomial reset, so the time shown leaves that out but includes the
        // pause. It is started even after a failure, though elapsed() is read only on success.
        clock.start();
        if (r)
            r = steps::pause(run.link(), 2000, QStringLiteral("Kalibration auf der Weißkachel"));
        // The LED current and the integration times are settled first, because the factors are
        // computed from readings taken afterwards.
        if (r)
            r = ledMaximumPowerSteps(run, p, out.grid, out.f365ItOffset);
        if (r)
            r = itCalibrationSteps(run, p);
        if (r)
            r = whiteCalibrationSteps(run, p, out);
        if (r)
            p.setStatus(finishedText(clock.elapsed()));
        else
            steps::endStatus(run.link(), p, r);
        return r;
    });
    // The caller gets its own text from a second look at the clock, so it can differ from the
    // status line by a second.
    if (result)
        result.finished = finishedText(clock.elapsed());
    return result;
}

} // namespace orbane::calibration
