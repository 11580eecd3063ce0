/*
 * Defines the program-wide device state and the few operations on its records. Spectrum access
 * turns a wavelength into an array index and leaves the range check to IndexedArray. The start
 * values below are repeated in resetDeviceState(), so both places must change together.
 */
#include "records/devicerecords.h"

#include <cstring>

namespace orbane {

bool FULLFUNC = true;
TOrbane ORBANE;
TCurveStat CurveStat;
IndexedArray<double, 0, kSensorPixels - 1> RawSpektrum;
TMessung Messung;
std::uint32_t GMarke = 0;
Extended UVINTEGRAL = 0;
Extended UVINTREAL = 0;
Extended PHOTONINT = 0;
double UINTSTART = 0;
double UINTEND = 0;
bool UVINT = false;
QString LASTMESSSTRING;
int MaxMemoLines = kDefaultMaxMemoLines;

// The index is nm - 310, so 400 nm is element 90 and 880 nm is 570; widening to long long keeps
// the subtraction from overflowing for an extreme nm.
bool TOrbane::setSpectrumPoint(int curve, int nm, Extended value) {
    TSpektrumRow *row = Spektrum.at(curve);
    return row != nullptr && row->set(static_cast<long long>(nm) - kSpectrumFirstNm, value);
}

Extended TOrbane::spectrumPoint(int curve, int nm) const {
    const TSpektrumRow *row = Spektrum.at(curve);
    return row != nullptr ? row->get(static_cast<long long>(nm) - kSpectrumFirstNm) : 0;
}

// count is both the number held and the next free slot; it is a public field, hence the check for
// negative values.
bool TCurveStat::addCurve(const IndexedArray<double, 0, kSensorPixels - 1> &values) {
    if (count < 0 || count >= kMaxCurves)
        return false;
    sum[count] = values;
    ++count;
    return true;
}

double TMyreal::asReal() const {
    double v;
    std::memcpy(&v, &asBytes[0], sizeof v);
    return v;
}

void TMyreal::setReal(double v) {
    std::memcpy(&asBytes[0], &v, sizeof v);
}

std::uint64_t TMyreal::asLong() const {
    std::uint64_t v;
    std::memcpy(&v, &asBytes[0], sizeof v);
    return v;
}

void TMyreal::setLong(std::uint64_t v) {
    std::memcpy(&asBytes[0], &v, sizeof v);
}

void resetDeviceState() {
    FULLFUNC = true;
    ORBANE = TOrbane{};
    CurveStat = TCurveStat{};
    RawSpektrum.fill(0);
    Messung = TMessung{};
    GMarke = 0;
    UVINTEGRAL = 0;
    UVINTREAL = 0;
    PHOTONINT = 0;
    UINTSTART = 0;
    UINTEND = 0;
    UVINT = false;
    LASTMESSSTRING.clear();
    MaxMemoLines = kDefaultMaxMemoLines;
}

} // namespace orbane
