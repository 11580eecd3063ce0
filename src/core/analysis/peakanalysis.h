#pragma once

// The program's own peak search on a received spectrum with the instrument's peak settings, so that
// service staff can compare it with the peaks the instrument reports. Indices are spectrum indices
// (wavelength = 310 + index nm); values are relative signals (a full-scale peak is about 1).

#include <array>
#include <cstdint>

namespace orbane::analysis {

using Extended = long double;
using PeakSpectrum = std::array<Extended, 571>;

namespace peaks {

struct TPeak {
    double value = 0;       // peak height
    std::uint16_t Proc = 0; // per mille of the highest peak
    std::int16_t Pos = 0;   // index of the maximum
    std::int16_t Left = 0;  // left valley
    std::int16_t Right = 0; // right valley
    std::int16_t HBLeft = 0;
    std::int16_t HBRight = 0;
};

// The instrument's peak settings (user EEPROM words, as stored).
struct PeakSettings {
    int firstPeak = 380;     // EE_FIRSTPEAK, nm
    int lastPeak = 750;      // EE_LASTPEAK, nm
    int maxPeakNum = 0;      // EE_MAXPEAKNUM: number of fixed positions
    int peak[3] = {0, 0, 0}; // EE_PEAK1..3, nm
    int minDistance = 15;    // D, EE_PEAKMINDISTANCE
    int minWidth = 8;        // W, EE_PEAKMINWIDTH
    int minHeight = 10;      // H, EE_PEAKMINHEIGHT, percent of full scale
    int minHeightDiff = 5;   // HD, EE_PEAKMINHDIFF, percent
    int noise = 20;          // N, EE_PEAKNOISE, thousandths of full scale
    int search = 10;         // R, EE_PEAKSEARCH, half width of the centroid window
};

// The settings held in a user-EEPROM image (words indexed like the instrument's user items 9..20).
template <typename Image> PeakSettings peakSettingsFrom(const Image &userWords) {
    PeakSettings s;
    s.firstPeak = userWords[9];
    s.lastPeak = userWords[10];
    s.maxPeakNum = userWords[11];
    for (int k = 0; k < 3; ++k)
        s.peak[k] = userWords[12 + k];
    s.minDistance = userWords[15];
    s.minWidth = userWords[16];
    s.minHeight = userWords[17];
    s.minHeightDiff = userWords[18];
    s.noise = userWords[19];
    s.search = userWords[20];
    return s;
}

// Reason codes of FindPeak / FindPeakDetails.
enum Reason {
    Found = 0,
    NoRise = 1,
    NoFall = 2,
    AtEdge = 3,
    TooLow = 4,
    TooNarrow = 5,
    TooCloseToValley = 6,
    NotHighEnough = 7
};

constexpr int kMaxPeaks = 30;

// The analysis with its peak table (the module's 30 entries).
class PeakAnalysis {
public:
    explicit PeakAnalysis(const PeakSettings &settings) : m_s(settings) {}

    std::array<TPeak, kMaxPeaks> Peaks{};

    void InitPeak(int j);
    void InitPeaks();
    // Number of peaks found; Peaks[0..n-1] hold them, largest first.
    int AnalyzePeaks(const PeakSpectrum &S, int von, int bis, int Maxpeaks);
    int GetPeaks(const PeakSpectrum &S, int i, int von, int bis);
    int FindPeak(const PeakSpectrum &S, TPeak &peak, int von, int bis) const;
    int FindPeakDetails(const PeakSpectrum &S, TPeak &peak, int atPos, int bis, int von) const;
    void UpdatePeakValley(const PeakSpectrum &S, int n, int von, int bis);
    void SortPeaks(int count);
    void SortPeaksSize(int count);
    bool FixedPeakPos() const;

private:
    PeakSettings m_s;
};

} // namespace peaks
} // namespace orbane::analysis
