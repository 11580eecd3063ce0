#pragma once

// UV dullness on white security paper: the F365 point-by-point response of the paper ("FC4", the
// sensor's raw signal) is read n times, the operator moving the instrument to another spot of the
// paper before each reading, and one factor per pixel turns the averaged response into the paper's
// known reference spectrum. The factors (x 10^6, one long per pixel) go into the UV365L table at
// 0x71900, which the instrument resets first ("ED 04"); pixels outside 391..700 nm or without signal
// keep their default. The instrument applies the table to its dullness readings, so afterwards the
// paper reads its reference.
//
// The reference is the text file "ORBANEUVDullnessCAL.txt" of the program folder: a header line, then
// up to 301 lines of TAB-separated fields, the wavelength in the first (rounded to whole nm) and the
// value in the fourth. Lines whose wavelength lies outside 310..880 nm, or whose value is not a finite
// number below 10^9, are passed over. 400..402 nm are then extrapolated from the straight line through
// 403 and 404 nm, as the paper's reference is not trusted below 403 nm.

#include "calibration/calibrationrun.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace orbane::calibration {

constexpr const char *kUVDullnessFile = "ORBANEUVDullnessCAL.txt";
constexpr std::uint32_t kUVDullnessTable = 0x71900;
constexpr int kUVDullnessFirstNm = 391; // the whole nm a written pixel may have
constexpr int kUVDullnessLastNm = 700;
constexpr int kDullnessGridFirstNm = 310;
constexpr int kDullnessGridLastNm = 880;
constexpr int kDullnessMaxLines = 301;

struct UVDullnessReference {
    std::array<double, kDullnessGridLastNm - kDullnessGridFirstNm + 1> value{}; // index nm - 310
    std::vector<std::pair<int, double>> points; // (nm, value) in file order, for the chart
    int ignored = 0;                            // data lines passed over

    double at(int nm) const {
        return nm >= kDullnessGridFirstNm && nm <= kDullnessGridLastNm ? value[static_cast<size_t>(nm - kDullnessGridFirstNm)]
                                                                  : 0.0;
    }
    // r = (1 - f) x ref(T) + f x ref(T + 1), T the whole part of nm, f the rest.
    double interpolated(double nm) const;
};

// Parses the file's text; empty with *why set when no data line could be used (empty, binary, only
// garbage). The 400..402 nm extrapolation is applied.
std::optional<UVDullnessReference> parseUVDullnessReference(const QByteArray &text, QString *why = nullptr);

// The table value of a pixel: Round(reference / average x 10^6); none when the average is at most
// 0.0001, the pixel's whole nm lies outside 391..700, or the value does not fit a long.
std::optional<std::uint32_t> uvDullnessValue(double average, double nm, double reference);

// What the procedure shows besides the main chart: the per-pixel average, factor (x 10) and calibrated
// value of the last run, and the number of pixels written.
struct UVDullnessOutputs {
    std::vector<std::pair<double, double>> average, factor, calibrated;
    int written = 0;
};

// Asked before each reading: the operator has moved the instrument to another spot of the paper
// (true) or cancelled (false, which stops the procedure). `reading` counts from 1 to `of`.
using AskPositioned = std::function<bool(int reading, int of)>;

// The steps inside the caller's procedure; n readings (the run's averaging count). Ticks UVD item 0
// once the table is reset.
Result uvDullnessSteps(CalibrationRun &run, session::Procedure &p, const AskPositioned &askPositioned,
                       UVDullnessOutputs *out = nullptr);
// The button (UVDullnessKalibrationbtnClick) as a calibration procedure of its own.
Result UVDullnessCalibration(CalibrationRun &run, const AskPositioned &askPositioned,
                             UVDullnessOutputs *out = nullptr);

} // namespace orbane::calibration
