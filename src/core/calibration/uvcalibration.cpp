/*
 * Runs the UV calibrations: a table of F365 factors per sensor pixel, the ratio that scales F256
 * to F365, and the saving of the F365 emission on white. Buttons start a procedure; it sends
 * commands over the link, takes readings from the global ORBANE object and puts results into the
 * EEPROM, the chart, the protocol and UvOutputs. The arithmetic stands apart as functions on plain
 * vectors. Factors, ratio and integrals are worked out and checked against the width of their
 * EEPROM field before the first of them is written. Each step returns a Result, and the first
 * stop, port loss or failure of a required step ends the run.
 */
#include "calibration/uvcalibration.h"

#include "acquisition/mainchart.h"
#include "acquisition/measurement.h"
#include "analysis/numeric.h"
#include "calibration/eeaccess.h"
#include "calibration/eepromimage.h"
#include "calibration/protocolfiles.h"
#include "calibration/runsteps.h"
#include "link/commands.h"
#include "link/eeprommap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbane::calibration {

const char *const kUvPeakQuestion = "ORBANE auf Weiß Probe positionieren und YES klicken.";
const char *const kUvPeakTitle = "ORBANE UV Max Emission Kalibration";

namespace {

constexpr int kSensSeries = 14;
constexpr int kAvgSeries = 16;
// Shared by two procedures: UV365H draws its factors here and UV256 its scaled F256 curve, each
// clearing the series and setting its own title first.
constexpr int kFaktorSeries = 17;
constexpr int kCalValSeries = 18;
constexpr int kFactorPauseMs = 220; // the instrument's EEPROM needs the time after each long
constexpr int kRecordWaitMs = 3000; // the colour record and "FSFINISH" after a spectral block
// An average has to be above this to get a factor of its own. At this level a reference of 3 would
// already give 3 / 0.0001 x 1e6 = 3e10.
constexpr double kMinAverage = 0.0001;

// A failure of a step that ended because the port went: the loss, named, whatever the wait said.
Result named(link::TRSFrm &link, const Result &r, const QString &step) {
    return r.ok || r.stopped || !link.lostInProcedure() ? r : steps::portLost(step);
}

// "EH0": the instrument measures on the sensor maker's wavelength scale. A reply that does not confirm
// it is followed by a pause, as the instrument may still be switching.
Result sensorScale(link::TRSFrm &link, int timeoutMs, bool pauseIfUnconfirmed, const QString &step) {
    link::WaitEnd end = link::WaitEnd::TimedOut;
    link.RSSendWaitStr(link::cmd::frame("EH0"), QStringLiteral("Wavelength calibration Hamamatsu"), timeoutMs, &end);
    if (end == link::WaitEnd::Aborted)
        return Result::stop();
    if (end == link::WaitEnd::PortLost || link.lostInProcedure())
        return steps::portLost(step);
    // A time-out is no failure here. The check accepts a shorter text than the one waited for, so
    // a reply that names the scale in other words also saves the pause.
    if (pauseIfUnconfirmed && !link.WaitString.contains(QLatin1String("Wavelength calibration")))
        return steps::pause(link, 1000, step);
    return Result::success();
}

// A one-second flash of an LED ("L code 1FF", then "L 0 000") before the measurements.
Result flash(link::TRSFrm &link, int code, const QString &step) {
    // The result of the pause is kept until the LED is switched off, so a stop or a lost port
    // cannot leave it lit by returning early.
    link.RSSendString(link::cmd::led(code, 0x1FF));
    Result r = steps::pause(link, 1000, step);
    link.RSSendString(link::cmd::led(0, 0)); // the LED goes off however the flash ended
    return r;
}

// A command and its confirmation; a time-out is a failure naming what did not come.
Result confirmed(link::TRSFrm &link, const QByteArray &command, const QString &text, int timeoutMs,
                 const QString &step) {
    return named(link, sendConfirmed(link, command, text, timeoutMs, step), step);
}

// A spectral measurement into the main chart, waited for up to the instrument's colour record and
// "FSFINISH" (they follow the block). The curve the spectrum went to.
acquisition::MeasureResult measureCurve(CalibrationRun &run, const QByteArray &command, bool acceptRecord,
                                        const QString &step) {
    link::TRSFrm &link = run.link();
    if (link.lostInProcedure())
        return steps::portLost(step);
    int finished = 0;
    // Connected before the measurement starts, because "FSFINISH" can arrive while measureSpectrum
    // is still running; the counter then already stands above 0 and the wait below ends at once.
    const QMetaObject::Connection c = QObject::connect(&link, &link::TRSFrm::fsFinished, [&] { ++finished; });
    link.SPCON = link.CVIOn = false;
    acquisition::MeasureRequest request;
    request.command = command;
    request.target = &run.session().ResChart;
    request.showPeaks = false;
    request.accumulate = true;
    request.acceptRecord = acceptRecord;
    request.remember = false;
    acquisition::MeasureResult m = acquisition::measureSpectrum(link, run.session().reader(), request);
    if (m.ok) {
        // Only a stop changes the result here. If "FSFINISH" does not come within 3000 ms the
        // spectrum still counts, and a lost port is caught by the check further down.
        const link::WaitEnd e = link::Wait(
                                    link.waits(), [&] { return finished > 0; }, kRecordWaitMs)
                                    .run();
        if (e == link::WaitEnd::Aborted)
            m = Result::stop();
    }
    QObject::disconnect(c);
    // A stop is tested before the failure, as it must reach the caller as a stop and not as an
    // error with a message.
    if (m.stopped)
        return Result::stop();
    if (!m.ok)
        return link.lostInProcedure() ? steps::portLost(step) : Result::failure(m.error, {step});
    if (link.lostInProcedure())
        return steps::portLost(step);
    return m;
}

// The 571 points of a received curve; false when one is not a finite number.
bool curvePoints(int curve, std::vector<double> *out) {
    // The vector has its full length from the start. After a false return it holds the points up
    // to the bad one and zeros beyond, so the caller must not use it.
    out->assign(kSpectrumPoints, 0.0);
    for (int i = 0; i < kSpectrumPoints; ++i) {
        const double v = static_cast<double>(ORBANE.spectrumPoint(curve, kSpectrumFirstNm + i));
        if (!std::isfinite(v))
            return false;
        (*out)[static_cast<size_t>(i)] = v;
    }
    return true;
}

QString fixed2(CalibrationRun &run, double v) {
    return analysis::formatFixed(v, 2, run.session().reader().decimalPoint);
}

} // namespace

// --- arithmetic ---

int uvItCode(int itir, int ituv, int it) {
    // Packs three values into one word, one hex digit each: 1, 2 and 3 give 256 + 32 + 3 = 291,
    // which is 0x123. The digits stay apart only while ituv and it are within 0 to 15.
    return itir * 256 + ituv * 16 + it;
}

// Finds the strongest averaged pixel below 400 nm. The comparison is strict, so of two equal
// pixels the lower one is kept, and NaN never wins. uv365hFactorWrites takes a negative pixel
// number to mean that no peak was found.
UvPeak measuredUvPeak(const std::vector<double> &nm, const std::vector<double> &average) {
    UvPeak peak;
    for (size_t k = 0; k < nm.size() && k < average.size(); ++k)
        if (nm[k] < 400 && average[k] > peak.average) {
            peak.average = average[k];
            peak.pixel = static_cast<int>(k);
        }
    return peak;
}

std::vector<UvFactorWrite> uv365hFactorWrites(const std::vector<double> &nm, const std::vector<double> &average,
                                              const ReferenceEmission &ref) {
    // Built in three passes: Middle has measured factors, Low fills downwards from about 439 nm
    // and High fills upwards from about 699 nm. The wavelengths are expected to rise with the
    // pixel number. The caller writes in list order, so if a pixel is listed twice the later entry
    // is the one that stays in the table.
    std::vector<UvFactorWrite> writes;
    const int pixels = static_cast<int>(std::min(nm.size(), average.size()));
    auto whole = [&](int k) { return static_cast<int>(std::floor(nm[static_cast<size_t>(k)])); };
    std::optional<double> firstMiddle;
    double lastMiddle = 0;
    for (int k = 0; k < pixels; ++k) {
        const int t = whole(k);
        const double avg = average[static_cast<size_t>(k)];
        // Written as a negated comparison so that a NaN average is skipped too. The upper limit is
        // 698 because interpolation also takes the next whole nm, and 699 is the last one the
        // reference file must give.
        if (!(avg > kMinAverage) || t < 440 || t > 698)
            continue;
        // The factor is reference over measurement in millionths: a reference of 400 and an
        // average of 200 give 2, stored as 2000000.
        const double value = ref.interpolated(nm[static_cast<size_t>(k)]) / avg * 1e6;
        writes.push_back({k, value, UvFactorWrite::Middle});
        // Zero factors are passed over here, so the Low pass starts from the first factor that
        // carries a value; lastMiddle takes whatever came last, zero included.
        if (!firstMiddle && value != 0)
            firstMiddle = value;
        lastMiddle = value;
    }
    // Without a single measured factor there is nothing to extend to either side. The caller takes
    // the empty list as "no signal" and writes nothing.
    if (writes.empty())
        return writes;
    const double first = firstMiddle.value_or(0.0);

    const UvPeak peak = measuredUvPeak(nm, average);
    // The lowest pixel at 439 nm or above, from which the Low pass runs down to pixel 0.
    int start = -1;
    for (int k = 0; k < pixels && start < 0; ++k)
        if (whole(k) >= 439)
            start = k;
    if (start < 0)
        start = pixels - 1;
    // Kept across the loop on purpose: pixels more than 3 nm below the peak set no value of their
    // own and repeat the last one, which is the factor of the peak.
    double running = first;
    for (int k = start; k >= 0; --k) {
        const double x = nm[static_cast<size_t>(k)];
        if (peak.pixel < 0) {
            running = first;
        } else {
            const double peakNm = nm[static_cast<size_t>(peak.pixel)];
            if (x > peakNm - 3) {
                // The factor that lifts the measured UV peak to the reference's peak. The two
                // maxima are compared as such, even if they lie at different wavelengths. With the
                // fallback reference uvPeak() is 0, so this is 0 as well.
                const double p = 1e6 * ref.uvPeak() / peak.average;
                if (x > peakNm) {
                    // A straight blend from the peak's factor to the first Middle factor at 440
                    // nm. With the peak at 370 nm, a pixel at 405 nm has g = 35 / 70 = 0.5, so
                    // factors of 1000000 and 2000000 give 1500000. The divisor stays above 40
                    // because the peak lies below 400 nm.
                    const double g = (x - peakNm) / (440 - peakNm);
                    running = g * first + (1 - g) * p;
                } else {
                    running = p;
                }
            }
        }
        writes.push_back({k, running, UvFactorWrite::Low});
    }

    // Searched from the top down, so this is the highest pixel whose whole nm is at most 699. It
    // and all pixels above it get the last Middle factor.
    int high = -1;
    for (int k = pixels - 1; k >= 0 && high < 0; --k)
        if (whole(k) <= 699)
            high = k;
    for (int k = std::max(high, 0); k < pixels; ++k)
        writes.push_back({k, lastMiddle, UvFactorWrite::High});
    return writes;
}

// Both ends count, so 400 to 700 sums 301 points. A wavelength outside the curve adds nothing.
double curveSum(const std::vector<double> &curve, int firstNm, int lastNm) {
    double s = 0;
    for (int nm = firstNm; nm <= lastNm; ++nm) {
        const int i = nm - kSpectrumFirstNm;
        if (i >= 0 && i < static_cast<int>(curve.size()))
            s += curve[static_cast<size_t>(i)];
    }
    return s;
}

std::int64_t uv256Ratio(double r365, double r256) {
    // A dark or NaN sum on either side gives the neutral ratio, which also keeps the division
    // below away from zero.
    if (!(r365 > 0) || !(r256 > 0))
        return kRatioUnity;
    // Chosen so that the scaled F256 sum becomes two thirds of the F365 sum. With r365 = 300 and
    // r256 = 100 the ratio is 2 x kRatioUnity, and 100 x 2 = 200 is two thirds of 300.
    return std::llround(2.0 * r365 * kRatioUnity / (3.0 * r256));
}

std::vector<double> twoThirdsCurve(const std::vector<double> &f256Average, std::int64_t ratio) {
    std::vector<double> out(f256Average.size());
    for (size_t i = 0; i < f256Average.size(); ++i)
        out[i] = f256Average[i] * static_cast<double>(ratio) / kRatioUnity;
    return out;
}

// --- UV365H ---

Result UV365HCalibration(CalibrationRun &run, session::Procedure &p, UvOutputs *outputs) {
    // Stands in when the caller passes no outputs, so the code below can fill the fields without
    // testing the pointer each time.
    UvOutputs local;
    UvOutputs &out = outputs ? *outputs : local;
    link::TRSFrm &link = run.link();
    session::InstrumentSession &session = run.session();
    ChartModel &chart = session.ResChart;
    const int n = run.averaging();
    QString step = QStringLiteral("UV365H  Spektral Kalibration");

    link.RxMemo().clear();
    session::ScopedValue<int> memo(MaxMemoLines, kServiceMaxMemoLines);
    acquisition::ClearChart(chart, &session.FreqChart, 0);
    steps::fullRangeAutomatic(run);
    // The reference first: a file that cannot serve ends the run before anything is sent.
    p.setStatus(QStringLiteral("Read spectral reference curve from file..."));
    const ReferenceResult reference = readReferenceEmission(session.homedir());
    if (!reference)
        return Result::failure(reference.error, {step});
    const ReferenceEmission &ref = reference.reference;
    if (!steps::portOpen(link))
        return steps::noPort(link, step);

    // An unconfirmed reply is let pass here, because the scale is asked for again after the two
    // user items are written, then with a longer wait and a pause.
    Result r = sensorScale(link, 1000, false, step);
    session::ScopedValue<bool> peaks(link.ShowPeaks, false);
    session::ScopedValue<bool> cyclic(session.reader().zyklisch, true);
    link.GCurve = 0;
    if (r)
        r = flash(link, 5, step);
    if (!r)
        return named(link, r, step);
    p.setProgress(0, 1000);

    const int refSeries = acquisition::SpectralReader::UVDSERIES(chart);
    steps::showSeries(chart, refSeries, QStringLiteral("REF"), true);
    // Only the nm that were given are drawn, so the unfilled zeros of the grid do not pull the
    // curve down.
    for (const auto &[x, v] : ref.points())
        chart.addPoint(refSeries, x, v);
    chart.flush();
    p.setProgress(1, 1000);

    // The user items the factors are made for: sensor resolution and substrate 0.
    ORBANE.USEREE[link::EE_WLRES] = 0;
    ORBANE.USEREE[link::EE_SUBSTRATE] = 0;
    r = link.WriteWLResValue();
    if (r)
        r = link.WriteSubstrateValue();
    if (r)
        r = sensorScale(link, 5000, true, step);
    if (!r)
        return named(link, r, step);
    run.checkLists().tick(CheckList::Spectral, SpectralWavelengths);
    session.clearLinkChart();
    link.RSSendString(link::cmd::display());
    r = steps::pause(link, 1000, step);
    if (!r)
        return r;

    // The table back to the instrument's defaults before any factor is written.
    step = QStringLiteral("Reset device Hamamatsu internal calibration");
    p.setStatus(QStringLiteral("Reset device Hamamatsu internal calibration..."));
    // Nothing later in the procedure puts the earlier table back: a run that ends after this reply
    // leaves the defaults plus whatever factors were written by then.
    r = confirmed(link, "ED 02", QStringLiteral("UV 365H Calib Data Default Saved to EEPROM"), 60000,
                  step);
    if (!r)
        return r;
    run.checkLists().tick(CheckList::Spectral, SpectralDefaults);

    // One reading to settle the sensor; its values are not used.
    step = QStringLiteral("Read spectral curve F365");
    p.setStatus(QStringLiteral("Empty reading...."));
    link.GCurve = 0;
    r = steps::readPointCurve(run, "FC1", QStringLiteral("F365"), step);
    if (r)
        r = steps::pause(link, 1000, step);
    if (!r)
        return r;
    session.clearLinkChart();

    p.setStatus(QStringLiteral("Read spectral curve..."));
    p.setProgress(0, n);
    std::vector<double> sum(kSensorPixels, 0.0), nm(kSensorPixels, 0.0);
    double tempSum = 0;
    int tempCount = 0, itCode = 0;
    for (int m = 0; m < n; ++m) {
        p.setStatus(QStringLiteral("Read spectral curve F365 FC1(%1x)...").arg(n - m));
        // Marks the temperature as not received. Without this, a value left from an earlier
        // measurement would be averaged in as if this reading had brought it.
        ORBANE.Temp = std::numeric_limits<double>::quiet_NaN();
        r = steps::readPointCurve(run, "FC1", QStringLiteral("F365"), step);
        if (!r)
            return r;
        // Checked before anything is added, as one NaN or lost point would spoil the sum of that
        // pixel for all readings.
        if (const QString damage = steps::readingDamage(session.reader()); !damage.isEmpty())
            return Result::failure(
                QStringLiteral("reading %1 of %2 is damaged: %3; no factor was written").arg(m + 1).arg(n).arg(damage),
                {step});
        for (int k = 0; k < kSensorPixels; ++k) {
            const TCVIPoint pt = ORBANE.CVI.get(k);
            sum[static_cast<size_t>(k)] += pt.value;
            // Replaced each time and not averaged, so the wavelengths, like the integration code
            // below, are those of the last reading.
            nm[static_cast<size_t>(k)] = pt.nm;
        }
        // Point-by-point blocks carry no temperature; only a reading that brought one counts.
        if (std::isfinite(ORBANE.Temp)) {
            tempSum += ORBANE.Temp;
            ++tempCount;
        }
        itCode = uvItCode(ORBANE.ITIR, ORBANE.ITUV, ORBANE.IT);
        p.setProgress(m + 1, n);
    }
    run.checkLists().tick(CheckList::Spectral, SpectralF365Read);

    p.setStatus(QStringLiteral("Calc Average..."));
    std::vector<double> average(kSensorPixels, 0.0);
    steps::showSeries(chart, kAvgSeries, QStringLiteral("AVG"), true);
    for (int k = 0; k < kSensorPixels; ++k) {
        average[static_cast<size_t>(k)] = sum[static_cast<size_t>(k)] / n;
        chart.addPoint(kAvgSeries, nm[static_cast<size_t>(k)], average[static_cast<size_t>(k)]);
    }
    chart.flush();

    // Every factor is known before the first is written: one the table cannot hold ends the run here.
    const std::vector<UvFactorWrite> writes = uv365hFactorWrites(nm, average, ref);
    step = QStringLiteral("Write Hamamatsu Calibration to EEPROM");
    if (writes.empty())
        return Result::failure(QStringLiteral("the glass gave no F365 signal between 440 and 698 nm; no factor was "
                                              "written"),
                               {step});
    // The finite test must come first: llround has no defined result for infinity or NaN.
    for (const UvFactorWrite &w : writes)
        if (!std::isfinite(w.value) || !fitsWidth(Access::Long, std::llround(w.value)))
            return Result::failure(QStringLiteral("the factor of pixel %1 (%2 nm) does not fit the table: is the UV "
                                                  "glass under the instrument? No factor was written")
                                       .arg(w.pixel)
                                       .arg(nm[static_cast<size_t>(w.pixel)], 0, 'f', 2),
                                   {step});

    // Stored together with the factors, since they hold for the integration steps used while
    // reading F365.
    r = writeValue(link, Access::Word, kUV365ITAddress, itCode, QStringLiteral("EE_UV365IT"));
    if (!r)
        return named(link, r, step);
    // The temperature arrives in hundredths of a degree: a mean of 2340 is shown as 23.4. Without
    // any temperature the field is left alone here and may be filled after the test measurement.
    if (tempCount > 0)
        out.Temp365Edit = analysis::formatFixed(tempSum / tempCount / 100.0, 1, session.reader().decimalPoint);
    out.touch();
    steps::showSeries(chart, kFaktorSeries, QStringLiteral("Faktor"), true);
    steps::showSeries(chart, kCalValSeries, QStringLiteral("CalVal"), true);
    steps::showSeries(chart, kSensSeries, QStringLiteral("Sens"), true);

    r = confirmed(link, "EU1", QStringLiteral("GETCALEDPWR"), 3000, step);
    // The reply is only shown in the log; a missing one does not end the calibration.
    if (!r && (r.stopped || link.lostInProcedure()))
        return r;
    r = steps::pause(link, 1000, step);
    if (!r)
        return r;

    p.setStatus(QStringLiteral("Write Hamamatsu Calibration to EEPROM..."));
    p.setProgress(0, static_cast<int>(writes.size()));
    int done = 0;
    // List order has to be kept, because a later entry for the same pixel is meant to win. A
    // failure ends the loop at once; the pixels done before keep their new factors.
    for (const UvFactorWrite &w : writes) {
        const double x = nm[static_cast<size_t>(w.pixel)];
        // Rounded once, so that the chart shows exactly the whole number that is stored.
        const double value = std::round(w.value);
        p.setStatus(QStringLiteral("Write %1nm H Calibration to EEPROM...").arg(x, 0, 'f', 2));
        // Adds the interpolated reference at the pixel's own wavelength to the REF curve; Low and
        // High factors are not made from it, so they get no point.
        if (w.pass == UvFactorWrite::Middle)
            chart.addPoint(refSeries, x, ref.interpolated(x));
        // Each factor takes four bytes: pixel 10 lies 40 bytes after the start of the table.
        r = writeValue(link, Access::Long, kUV365HTable + 4u * static_cast<std::uint32_t>(w.pixel),
                       static_cast<std::int64_t>(value), QStringLiteral("UV365H %1").arg(w.pixel));
        if (r)
            r = steps::pause(link, kFactorPauseMs, step);
        if (!r)
            return named(link, r, step);
        // For a stored 2000000 and an average of 200, Faktor is drawn at 20, CalVal at 400 (the
        // reference value the factor was made for) and Sens at 50.
        chart.addPoint(kFaktorSeries, x, value * 10 / 1e6);
        chart.addPoint(kCalValSeries, x, average[static_cast<size_t>(w.pixel)] * value / 1e6);
        // A factor can be 0, for instance below the UV peak with the fallback reference, and then
        // has no reciprocal to draw.
        if (value > 0)
            chart.addPoint(kSensSeries, x, 1e6 * 100 / value);
        p.setProgress(++done, static_cast<int>(writes.size()));
    }
    chart.flush();
    run.checkLists().tick(CheckList::Spectral, SpectralFactorsWritten);

    step = QStringLiteral("Process F365 Hamamatsu Test measurement");
    p.setStatus(QStringLiteral("Process F365 Hamamatsu Test measurement..."));
    r = steps::pause(link, 1000, step);
    if (!r)
        return r;
    // Measured after the last factor is in place. ORBANE.INT is read only once this has returned,
    // since it waits for the records that follow the spectral block.
    const acquisition::MeasureResult test = measureCurve(run, "FS10000", true, step);
    if (!test)
        return test;
    out.IntGlasEdit = fixed2(run, ORBANE.INT);
    // If no F365 reading brought a temperature, ORBANE.Temp was NaN after the last of them, so a
    // finite value now can only have come since then.
    if (tempCount == 0 && std::isfinite(ORBANE.Temp))
        out.Temp365Edit = analysis::formatFixed(ORBANE.Temp / 100.0, 1, session.reader().decimalPoint);
    out.touch();
    run.addProtocolLine(QStringLiteral("UV365H IT %1 glass integral %2").arg(itCode).arg(ORBANE.INT));
    SaveCalImg(run, 0);
    // The memo's result becomes that of the run, but the step is ticked either way: the factors
    // are already in the instrument, whether or not the log could be saved.
    r = SaveMemo(run, 4);
    p.setStatus(QStringLiteral("Process F365 Hamamatsu Calibration finished."));
    run.checkLists().tick(CheckList::Spectral, SpectralTestMeasured);
    return r;
}

// --- UV256 ---

Result UV256CalibrationInt(CalibrationRun &run, session::Procedure &p, UvOutputs *outputs) {
    // Same arrangement as in UV365HCalibration: without outputs from the caller the values go into
    // a local object and are dropped at the end.
    UvOutputs local;
    UvOutputs &out = outputs ? *outputs : local;
    link::TRSFrm &link = run.link();
    session::InstrumentSession &session = run.session();
    ChartModel &chart = session.ResChart;
    const int n = run.averaging();
    const QChar point = session.reader().decimalPoint;
    QString step = QStringLiteral("UV256 Intensität Kalibration");

    link.RxMemo().clear();
    session::ScopedValue<int> memo(MaxMemoLines, kServiceMaxMemoLines);
    acquisition::ClearChart(chart, &session.FreqChart, 0);
    steps::fullRangeAutomatic(run);
    if (!steps::portOpen(link))
        return steps::noPort(link, step);
    // The bar has one step for the wavelength scale, one for F365 and one for each F256 reading:
    // with n = 3 it runs to 5, and the last reading sets m + 3 = 5.
    p.setProgress(0, n + 2);
    Result r = sensorScale(link, 1000, false, step);
    if (!r)
        return r;
    p.setProgress(1, n + 2);
    session::ScopedValue<bool> peaks(link.ShowPeaks, false);
    session::ScopedValue<bool> cyclic(session.reader().zyklisch, true);
    r = flash(link, 5, step);
    if (!r)
        return named(link, r, step);
    link.GCurve = 0;

    // F365 with the ratio at unity: the intensity F256 is to be scaled to.
    p.setStatus(QStringLiteral("Read spectral curve F365 reference..."));
    // Must come before the F365 measurement. The real ratio replaces it near the end, at the same
    // address.
    r = writeValue(link, Access::Long, k256F365Address, kRatioUnity, QStringLiteral("EE256F365"));
    if (r)
        r = steps::pause(link, 300, step);
    if (!r)
        return named(link, r, step);
    p.setStatus(QStringLiteral("Read spectral curve F365..."));
    step = QStringLiteral("Read spectral curve F365");
    link.GCurve = 0;
    const acquisition::MeasureResult f365 = measureCurve(run, "FS10000", false, step);
    if (!f365)
        return f365;
    std::vector<double> f365Curve;
    if (!curvePoints(f365.curve, &f365Curve))
        return Result::failure(QStringLiteral("the F365 curve holds a value that is not a number; nothing was "
                                              "written"),
                               {step});
    // Two sums with different uses: 400 to 700 nm is displayed and stored as the integral, 480 to
    // 630 nm enters only the ratio.
    const double i365 = curveSum(f365Curve, 400, 700);
    const double r365 = curveSum(f365Curve, 480, 630);
    out.IntVisF365Edit = analysis::formatFixed(i365, 2, point);
    out.touch();

    step = QStringLiteral("Read spectral curve F256");
    // LED code 3 comes before the F256 readings, where code 5 came before F365.
    r = flash(link, 3, step);
    if (!r)
        return named(link, r, step);
    p.setProgress(2, n + 2);
    std::vector<double> sum(kSpectrumPoints, 0.0);
    double tempSum = 0;
    int tempCount = 0;
    for (int m = 0; m < n; ++m) {
        p.setStatus(QStringLiteral("Read spectral curve F256 (%1x)...").arg(n - m));
        ORBANE.Temp = std::numeric_limits<double>::quiet_NaN();
        const acquisition::MeasureResult f256 = measureCurve(run, "FS00000", false, step);
        if (!f256)
            return f256;
        // Fetched by the curve number the measurement returned, as accumulated spectra need not go
        // to the same curve each time.
        std::vector<double> curve;
        if (!curvePoints(f256.curve, &curve))
            return Result::failure(QStringLiteral("F256 reading %1 holds a value that is not a number; the ratio was "
                                                  "not written")
                                       .arg(m + 1),
                                   {step});
        for (size_t i = 0; i < curve.size(); ++i)
            sum[i] += curve[i];
        // As with F365, the NaN set before the reading shows whether this one brought a
        // temperature.
        if (std::isfinite(ORBANE.Temp)) {
            tempSum += ORBANE.Temp;
            ++tempCount;
        }
        p.setProgress(m + 3, n + 2);
    }

    p.setStatus(QStringLiteral("Calc Average..."));
    std::vector<double> average(kSpectrumPoints, 0.0);
    steps::showSeries(chart, kAvgSeries, QStringLiteral("AVG"), true);
    for (int i = 0; i < kSpectrumPoints; ++i) {
        average[static_cast<size_t>(i)] = sum[static_cast<size_t>(i)] / n;
        // Puts the average into curve 0 of the global spectra. This has to wait until all readings
        // are summed, as it overwrites what that curve held.
        ORBANE.setSpectrumPoint(0, kSpectrumFirstNm + i, average[static_cast<size_t>(i)]);
        chart.addPoint(kAvgSeries, kSpectrumFirstNm + i, average[static_cast<size_t>(i)]);
    }
    chart.flush();
    const double i256 = curveSum(average, 400, 700);
    const double r256 = curveSum(average, 480, 630);
    if (tempCount > 0)
        out.Temp256Edit = analysis::formatFixed(tempSum / tempCount / 100.0, 1, point);
    out.IntVis256Edit = analysis::formatFixed(i256, 2, point);
    out.touch();

    step = QStringLiteral("Write UV256 Calibration to EEPROM");
    const std::int64_t ratio = uv256Ratio(r365, r256);
    // All three values are checked before the first is written, so none is left half done.
    const std::pair<const char *, std::int64_t> values[] = {
        {"EEF256INTUV", std::llround(i256 * 100)}, {"EE256F365", ratio}, {"EEF365INTUV", std::llround(i365 * 100)}};
    // The integrals are stored in hundredths, so 1234.56 becomes 123456, while the ratio is
    // already a whole number. The expressions here must match those written below, or the check
    // would cover other values.
    for (const auto &[item, value] : values)
        if (!fitsWidth(Access::Long, value))
            return Result::failure(QStringLiteral("%1 = %2 cannot be stored (a dark or noisy curve?); nothing was written")
                                       .arg(QLatin1String(item))
                                       .arg(value),
                                   {step});
    // From here each step runs only while r is still good, so the first failure skips the
    // remaining writes and is returned by the single check at the end of the chain.
    r = writeValue(link, Access::Long, kF256IntUvAddress, std::llround(i256 * 100), QStringLiteral("EEF256INTUV"));
    if (r)
        r = steps::pause(link, kFactorPauseMs, step);
    out.F256zuF365Edit = QString::number(ratio);
    out.touch();
    if (r)
        r = writeValue(link, Access::Long, k256F365Address, ratio, QStringLiteral("EE256F365"));
    if (r)
        r = steps::pause(link, 500, step);
    if (r)
        r = writeValue(link, Access::Long, kF365IntUvAddress, std::llround(i365 * 100), QStringLiteral("EEF365INTUV"));
    if (r)
        r = steps::pause(link, 500, step);
    if (!r)
        return named(link, r, step);

    // The F256 curve as the ratio makes it: to be compared with the F365 curve.
    steps::showSeries(chart, kFaktorSeries, QStringLiteral("2/3"), true);
    // Applies the stored whole-number ratio and not the exact quotient, so the curve shows the
    // effect of the value that was written.
    const std::vector<double> scaled = twoThirdsCurve(average, ratio);
    for (int i = 0; i < kSpectrumPoints; ++i)
        chart.addPoint(kFaktorSeries, kSpectrumFirstNm + i, scaled[static_cast<size_t>(i)]);
    chart.flush();
    run.addProtocolLine(
        QStringLiteral("UV256 ratio %1 F365 integral %2 F256 integral %3").arg(ratio).arg(i365).arg(i256));
    SaveCalImg(run, 3);
    // As in the F365 run, a memo that cannot be saved makes the result a failure but does not take
    // back the tick for the values written.
    r = SaveMemo(run, 6);
    run.checkLists().tick(CheckList::Spectral, SpectralUV256);
    return r;
}

// --- UV365 peak on white ---

Result UV365PeakOnWhite(CalibrationRun &run, session::Procedure &p, std::function<bool()> askPositioned,
                        UvOutputs *outputs) {
    // The shortest of the three procedures: it measures once on the white tile and lets the
    // instrument save the emission itself.
    UvOutputs local;
    UvOutputs &out = outputs ? *outputs : local;
    link::TRSFrm &link = run.link();
    const QString step = QStringLiteral("UV365 Peak");
    link.RxMemo().clear();
    session::ScopedValue<int> memo(MaxMemoLines, kServiceMaxMemoLines);
    if (!steps::portOpen(link))
        return steps::noPort(link, step);
    // The only scale request of this procedure, so it uses the long wait and the pause after an
    // unconfirmed reply.
    Result r = sensorScale(link, 5000, true, step);
    if (!r)
        return r;
    link.RSSendString(link::cmd::display());
    r = steps::pause(link, 500, step);
    if (!r)
        return r;
    // An empty function means that there is nobody to ask, and the measurement goes ahead. A "no"
    // ends the run as a stop, before anything is measured or saved.
    if (askPositioned && !askPositioned())
        return Result::stop(QStringLiteral("the instrument was not put on the white tile"));
    const acquisition::MeasureResult m = measureCurve(run, "FS10000", true, step);
    if (!m)
        return m;
    out.IntWEdit = fixed2(run, ORBANE.INT);
    out.touch();
    // The command carries no value, so the instrument saves what it holds itself. It therefore has
    // to follow the white measurement with no other measurement in between.
    r = confirmed(link, "Ce", QStringLiteral("Save F365 Emission"), 1000, step);
    if (!r)
        return r;
    p.setProgress(1, 1);
    p.setStatus(QStringLiteral("UV365 Peak Calibration finished."));
    r = SaveMemo(run, 3);
    run.checkLists().tick(CheckList::White, WhiteUv365Peak);
    return r;
}

// --- buttons ---

namespace {

// Shared frame of the three measuring buttons. The protocol folder is checked first, so a run that
// could not save its files ends before the body sends anything. endStatus comes last and changes
// the status only after a stop or a lost port.
Result button(CalibrationRun &run, const QString &name, const std::function<Result(session::Procedure &)> &body) {
    return run.run(name, [&](session::Procedure &p) {
        Result r = checkProtocolFolder(run);
        if (r)
            r = body(p);
        steps::endStatus(run.link(), p, r);
        return r;
    });
}

} // namespace

Result UV365HSpectralCalibration(CalibrationRun &run, UvOutputs &out) {
    return button(run, QStringLiteral("UV365H  Spektral Kalibration"),
                  [&](session::Procedure &p) { return UV365HCalibration(run, p, &out); });
}

Result UV256IntensityCalibration(CalibrationRun &run, UvOutputs &out) {
    return button(run, QStringLiteral("UV256  Intensität Kalibration"), [&](session::Procedure &p) {
        const Result r = UV256CalibrationInt(run, p, &out);
        // endStatus runs after this in button(), so a stop or a lost port replaces the text.
        p.setStatus(QStringLiteral("F256 Calibration finished."));
        return r;
    });
}

Result UV365Peak(CalibrationRun &run, std::function<bool()> askPositioned, UvOutputs &out) {
    // askPositioned is captured by reference and copied for the procedure, so it must stay valid
    // until run.run has returned.
    return button(run, QStringLiteral("UV365 Peak"),
                  [&](session::Procedure &p) { return UV365PeakOnWhite(run, p, askPositioned, &out); });
}

// Sends the same "Ce" as the peak procedure but measures nothing first. It calls run.run directly,
// without the folder check, because it saves no protocol files.
Result SaveF365Emission(CalibrationRun &run) {
    return run.run(QStringLiteral("letzten spInt abspeichern"), [&](session::Procedure &) {
        if (!steps::portOpen(run.link()))
            return steps::noPort(run.link(), QStringLiteral("Save F365 Emission"));
        return confirmed(run.link(), "Ce", QStringLiteral("Save F365 Emission"), 1000,
                         QStringLiteral("Save F365 Emission"));
    });
}

// Unlike in the UV365H run, where a reply that does not come is ignored, here the reply is the
// whole purpose, so a time-out is the result.
Result GetCALLEDPWR(CalibrationRun &run) {
    return run.run(QStringLiteral("GETCALEDPWR"), [&](session::Procedure &) {
        if (!steps::portOpen(run.link()))
            return steps::noPort(run.link(), QStringLiteral("GETCALEDPWR"));
        return confirmed(run.link(), "EU1", QStringLiteral("GETCALEDPWR"), 2000,
                         QStringLiteral("GETCALEDPWR"));
    });
}

} // namespace orbane::calibration
