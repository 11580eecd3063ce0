#pragma once

// The white tile: integration time per pixel and the white (VIS) calibration.
//
// The instrument finds the integration-time step of each pixel itself ("CE2"; it reports the steps in a
// "SPIT" line and ends with "IT Calibration done"). The white calibration then measures the tile n times
// point by point ("FC2", each pixel at its own step), averages, estimates the noise from the spread of
// the readings, writes one factor per pixel (99 / average, x 10^8) into the VIS table and the temperature
// into EE_TEMP0, and checks the result: the check measurement ("FS21000", the white signal as the
// sensor gives it) times the factors just written, taken per nm from 400 to 699 nm, should read 99; the
// mean relative deviation is reported. The white-tile sequence runs peak-polynomial reset, LED maximum
// power, integration time and white calibration as one procedure.
//
// The VIS table changes only while the factors are written: a stop or a lost instrument before that
// leaves the instrument as it was, one during the writes leaves the pixels written so far.
//
// A reading that is not whole (not 288 points, a value that is not a finite number) fails the run before
// anything is written; so do a run that wrote no factor and a check without a counted nm. The temperature
// is the check measurement's (point-by-point blocks carry none), never one left from before the run.
// Every procedure checks the serial and the protocol folder before its first command.

#include "calibration/calibrationrun.h"
#include "calibration/ledpower.h"
#include "records/devicerecords.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace orbane::calibration {

constexpr std::uint32_t kTemp0Address = 0x7001C; // EE_TEMP0
constexpr double kWhiteReflectance = 99.0;       // the tile's reflectance in percent
constexpr int kWhitePixels = kSensorPixels + 1;  // the measurement arrays run over pixel index 0..288
constexpr int kCheckFirstNm = 400;
constexpr int kCheckLastNm = 699;

// --- arithmetic ---

// Per-pixel average, maximum and minimum over n readings and the noise: the mean of (max - min) / average
// over the pixels averaging above 100 counts between 400 (inclusive) and 700 nm (exclusive); 0 when none.
struct WhiteStatistics {
    std::vector<double> average, maximum, minimum;
    double noise = 0;
    int noisePixels = 0;
};
// readings[m][s]: value of pixel s in reading m; nm[s]: the pixel's wavelength.
WhiteStatistics whiteStatistics(const std::vector<std::vector<double>> &readings, const std::vector<double> &nm);

// The VIS table value of a pixel: Round(99 / average x 10^8); none when the average is at most 0.0001
// or the wavelength lies outside 390..710 nm. A factor too large for the table (1000 or more, or beyond
// what a long holds) is replaced by 1.
std::optional<std::uint32_t> visFactorValue(double average, double nm);

// CALF: the written values per whole nm from 400 nm (index nm - 400, up to 700 nm), linear between the
// pixels that were written; 0 where no written pixel lies on both sides.
std::array<int, 301> calfFromPixels(const std::vector<double> &nm,
                                    const std::vector<std::optional<std::uint32_t>> &values);

// The check: for nm = 400..699 with a measured value above 0.0001 and a factor, c = v x CALF / 10^8;
// the deviation is the mean of |c - 99| / 99 (none when nothing was counted).
struct CheckResult {
    std::optional<double> deviation;
    int counted = 0;
    std::vector<std::pair<int, double>> values; // (nm, c)
};
CheckResult checkDeviation(const std::function<double(int nm)> &measured, const std::array<int, 301> &calf);

// Texts of the White page and the status bar.
QString noiseText(double noise, QChar point = QLatin1Char('.'));         // "Noise: ±0.04%"
QString deviationText(double deviation, QChar point = QLatin1Char('.')); // " -> ±0.31%"
QString temperatureText(double celsius, QChar point = QLatin1Char('.'));
QString finishedText(qint64 elapsedMs); // "Calibration finished: 3min 25sek"

// The messages of the sequence.
extern const char *const kProcessStopped;    // "Prozess wurde abgebrochen."
extern const char *const kWhiteTileFinished; // the finish message, one literal with CR LF

// --- procedures ---

// What the White page shows of a run: the noise label, the temperature field, the LED grid, and the
// F365 offset that the LED steps write. changed() runs whenever a text changes.
struct WhiteOutputs {
    QString NoiseLabel = QStringLiteral("noise:");
    QString TempVISEdit;
    LEDPwrGrid grid;
    int f365ItOffset = 0;
    // What this run measured (none until it was): the noise of the readings, the check's deviation and
    // the temperature (°C) of the check measurement.
    std::optional<double> noise, check, temperature;
    std::function<void()> changed;
    void touch() const {
        if (changed)
            changed();
    }
};

// Steps inside the caller's procedure.
Result itCalibrationSteps(CalibrationRun &run, session::Procedure &p);
Result whiteCalibrationSteps(CalibrationRun &run, session::Procedure &p, WhiteOutputs &out);

// The buttons as calibration procedures: "Weiße LED Integrationszeit" (ticks White item 3), "Weiße LED
// Kalibration" (ticks White item 4) and the white-tile sequence "Kalibration auf der Weißkachel (ca
// 3min)". The sequence zero-fills CalWProtocol first; a failed or stopped step ends it with its result.
Result ITCalibration(CalibrationRun &run);
Result PerformWhiteCalibration(CalibrationRun &run, WhiteOutputs &out);
struct SequenceResult : Result {
    QString finished; // "Calibration finished: ..." on success
    SequenceResult() = default;
    SequenceResult(const Result &r) : Result(r) {}
};
SequenceResult CalibOnWhite(CalibrationRun &run, WhiteOutputs &out);

} // namespace orbane::calibration
