#pragma once

// The known emission of the fluorescent UV glass reference ("UV Glas Referenz"), read from
// "ORBANEF365F256.txt" in the program folder. The first line is a header; every further line holds
// tab-separated fields: the wavelength in nm (rounded to a whole nm), two fields the program does not
// use, and the emission e. The stored reference is e x 400 / 0.35 (the instrument's F365 scale). At
// most 391 data lines are read (310..700 nm at 1 nm). A line whose wavelength lies outside the
// 310..880 nm grid is passed over. Without the file the reference is 3.0 from 400 to 700 nm and 0
// elsewhere.
//
// A file that is there but cannot serve the UV365H calibration is refused with a message naming the
// fault: bytes that are not text, a line without its four fields, an emission that is not a finite
// number, negative or beyond kMaxReference, or a file that does not give every whole nm the
// calibration interpolates in (440..699 nm).

#include "result.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace orbane::calibration {

inline constexpr const char *kReferenceEmissionFile = "ORBANEF365F256.txt";

constexpr int kReferenceFirstNm = 310;
constexpr int kReferenceLastNm = 880;
constexpr int kReferenceMaxLines = 391;
constexpr double kReferenceScale = 400.0 / 0.35;
// The largest stored reference accepted: the instrument's F365 scale ends far below.
constexpr double kMaxReference = 100000.0;
// Every whole nm of this range must be in the file: the factors interpolate between them.
constexpr int kReferenceNeededFirstNm = 440;
constexpr int kReferenceNeededLastNm = 699;

struct ReferenceEmission {
    // Index nm - 310; 0 where the file gives nothing.
    std::array<double, kReferenceLastNm - kReferenceFirstNm + 1> value{};
    std::array<bool, kReferenceLastNm - kReferenceFirstNm + 1> given{};
    bool fallback = false; // the file was missing: the constant 3.0 from 400 to 700 nm
    int lines = 0;         // data lines taken (0 for the fallback)
    int ignored = 0;       // data lines passed over: wavelength outside 310..880 nm

    double at(int nm) const; // 0 outside 310..880
    // The reference at a pixel's wavelength: linear between the whole nm T and T + 1 (T = whole part).
    double interpolated(double nm) const;
    // The largest value below 400 nm (the UV reference peak); 0 when there is none.
    double uvPeak() const;
    // (nm, value) of every nm the file gave, or 400..700 for the fallback, in rising nm: the "REF" curve.
    std::vector<std::pair<int, double>> points() const;
};

struct ReferenceResult : Result {
    ReferenceEmission reference;
    ReferenceResult() = default;
    ReferenceResult(const Result &r) : Result(r) {}
};

// The reference from the file's bytes.
ReferenceResult parseReferenceEmission(const QByteArray &bytes);
// The reference from homedir + kReferenceEmissionFile; the fallback when the file cannot be opened.
ReferenceResult readReferenceEmission(const QString &homedir);
// The constant fallback.
ReferenceEmission fallbackReferenceEmission();

} // namespace orbane::calibration
