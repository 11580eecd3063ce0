#pragma once

// The fluorescence measurements under the 365 nm LED (F365) and the 256 nm LED (F256), calibrated on
// the fluorescent UV glass reference, and the F365 emission on the white tile.
//
// UV365H: the instrument restores its UV365H table ("ED 02"), measures the glass n times point by point
// ("FC1", the sensor's raw response), and the program writes one factor per pixel into the table
// (0x71000 + 4 x pixel, factor x 10^6) that turns the averaged response into the glass's known emission
// (referenceemission.h), plus the integration-time code of the readings into EE_UV365IT. Pixels from
// 440 to 698 nm take reference / average; below, the factor runs from the first of those towards the
// ratio of the reference's UV peak to the measured UV peak; above, it keeps the last one. An F365 test
// measurement ("FS10000") of the glass ends it.
//
// UV256: with EE256F365 at 10000 the glass is measured once under F365 and n times under F256; the
// ratio that brings the F256 intensity between 480 and 630 nm to two thirds of the F365 intensity is
// written to EE256F365 (x 10^4), the visible integrals (400..700 nm) of both to EEF256INTUV and
// EEF365INTUV (x 100).
//
// UV365 peak: the F365 emission of the white tile, kept by the instrument as its reference ("Ce").
//
// A reference file that cannot serve, a reading that is not whole (not 288 points, a value that is not
// a finite number) and a factor the table cannot hold end the run before the first factor is written.
// A stop or a lost instrument ends it at once; after a loss nothing more is sent.

#include "calibration/calibrationrun.h"
#include "calibration/referenceemission.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orbane::calibration {

constexpr std::uint32_t kUV365ITAddress = 0x70070;   // EE_UV365IT (word)
constexpr std::uint32_t k256F365Address = 0x730C0;   // EE256F365 (long)
constexpr std::uint32_t kF365IntUvAddress = 0x730C4; // EEF365INTUV (long)
constexpr std::uint32_t kF256IntUvAddress = 0x730C8; // EEF256INTUV (long)
constexpr int kRatioUnity = 10000;                   // EE256F365 of equal intensities

enum SpectralItem {
    SpectralWavelengths = 0,
    SpectralDefaults = 1,
    SpectralF365Read = 2,
    SpectralFactorsWritten = 3,
    SpectralTestMeasured = 4,
    SpectralUV256 = 5
};

// --- arithmetic ---

// The packed integration-time code: ITIR x 256 + ITUV x 16 + IT.
int uvItCode(int itir, int ituv, int it);

// One factor write of the UV365H table: the pixel and Round(factor x 10^6).
struct UvFactorWrite {
    int pixel = 0;
    double value = 0; // factor x 10^6, before rounding
    enum Pass { Middle, Low, High } pass = Middle;
};

// The writes of the three passes in the order they are sent, from the pixels' wavelengths and
// averages (index = pixel 0..287) and the reference:
//  - middle: pixels whose whole nm T lies in 440..698 and whose average is above 0.0001, in pixel
//    order: reference at nm (linear between T and T + 1) / average;
//  - low: from the first pixel whose whole nm is at least 439 down to pixel 0. Above (UV peak nm - 3)
//    the value is p = 10^6 x reference UV peak / measured UV peak (the largest average below 400 nm),
//    blended towards the first middle value above the peak's nm (g = (nm - peak) / (440 - peak));
//    at or below (peak nm - 3) a pixel keeps the value of the pixel above it; without a UV signal every
//    low pixel takes the first middle value;
//  - high: from the last pixel whose whole nm is at most 699 up to pixel 287, the last middle value.
// Empty when no pixel takes a middle value.
std::vector<UvFactorWrite> uv365hFactorWrites(const std::vector<double> &nm, const std::vector<double> &average,
                                              const ReferenceEmission &ref);

// The measured UV peak: the pixel with the largest average below 400 nm (first of equals); none when
// every average there is 0.
struct UvPeak {
    int pixel = -1;
    double average = 0;
};
UvPeak measuredUvPeak(const std::vector<double> &nm, const std::vector<double> &average);

// Sums of a 1-nm curve (index nm - 310) over first..last nm inclusive.
double curveSum(const std::vector<double> &curve, int firstNm, int lastNm);
// EE256F365: Round(2 x R365 x 10^4 / (3 x R256)) with both sums positive, else 10000.
std::int64_t uv256Ratio(double r365, double r256);
// The "2/3" curve: the averaged F256 x ratio / 10^4.
std::vector<double> twoThirdsCurve(const std::vector<double> &f256Average, std::int64_t ratio);

// --- outputs ---

// What the "Spektralkalibration UV LED" group and the White page's UV365 peak show of a run.
// changed() runs whenever a text changes.
struct UvOutputs {
    QString Temp365Edit, Temp256Edit;      // mean instrument temperature, °C, 1 decimal
    QString IntVisF365Edit, IntVis256Edit; // visible integrals, 2 decimals
    QString IntGlasEdit;                   // integral of the F365 test measurement
    QString F256zuF365Edit;                // the ratio x 10^4
    QString IntWEdit;                      // the UV365 peak integral on white
    std::function<void()> changed;
    void touch() const {
        if (changed)
            changed();
    }
};

// --- steps inside the caller's procedure (the UV sequence is built from them) ---

// The UV365H calibration on the UV glass: ticks Spectral items 0..4 as its steps end.
Result UV365HCalibration(CalibrationRun &run, session::Procedure &p, UvOutputs *out = nullptr);
// The UV256 intensity calibration on the UV glass: ticks Spectral item 5.
Result UV256CalibrationInt(CalibrationRun &run, session::Procedure &p, UvOutputs *out = nullptr);
// The UV365 peak on the white tile; askPositioned asks the operator to put the instrument on the white
// tile (false: nothing is measured, the step is stopped). Ticks White item 5.
Result UV365PeakOnWhite(CalibrationRun &run, session::Procedure &p, std::function<bool()> askPositioned,
                        UvOutputs *out = nullptr);

// --- the buttons as calibration procedures of their own ---

Result UV365HSpectralCalibration(CalibrationRun &run, UvOutputs &out); // "UV365H  Spektral Kalibration"
Result UV256IntensityCalibration(CalibrationRun &run, UvOutputs &out); // "UV256  Intensität Kalibration"
Result UV365Peak(CalibrationRun &run, std::function<bool()> askPositioned, UvOutputs &out); // "UV365 Peak"
// "I": the instrument keeps the last F365 integral (measured on absolute white) as its emission reference.
Result SaveF365Emission(CalibrationRun &run);
// "R": the instrument reports its calibrated LED power; the line shows in the device-link log.
Result GetCALLEDPWR(CalibrationRun &run);

// The operator's question of the UV365 peak.
extern const char *const kUvPeakQuestion; // "ORBANE auf Weiß Probe positionieren und YES klicken."
extern const char *const kUvPeakTitle;    // "ORBANE UV Max Emission Kalibration"

} // namespace orbane::calibration
