/*
 * Searches a spectrum for peaks and ranks them in the shared table Peaks. AnalyzePeaks either
 * evaluates the configured fixed positions or lets GetPeaks split the range around each peak that
 * FindPeak accepts; both ways end in FindPeakDetails, which sets position, height and valleys. In
 * the automatic search the table must be sorted by position before UpdatePeakValley, which takes
 * neighbouring entries as neighbouring peaks. The sort by height comes last, because the per mille
 * values refer to entry 0.
 */
#include "analysis/peakanalysis.h"

#include <algorithm>
#include <cmath>

namespace orbane::analysis::peaks {

namespace {

// Reads outside the spectrum count as 0: the search never reads past its array.
Extended at(const PeakSpectrum &S, int i) {
    return i >= 0 && i < static_cast<int>(S.size()) ? S[static_cast<size_t>(i)] : 0;
}

// Only the outer ends are limited. A reversed range passes through, and GetPeaks ends on it
// because bis - von is then below any positive minimum distance.
void clamp(int &von, int &bis) {
    von = std::max(von, 0);
    if (bis >= 570)
        bis = 569;
}

} // namespace

void PeakAnalysis::InitPeak(int j) {
    if (j >= 0 && j < kMaxPeaks)
        Peaks[static_cast<size_t>(j)] = TPeak{};
}

void PeakAnalysis::InitPeaks() {
    Peaks.fill(TPeak{});
}

bool PeakAnalysis::FixedPeakPos() const {
    if (m_s.maxPeakNum > 3 || m_s.maxPeakNum < 0)
        return false;
    // With no fixed position configured (0) the automatic search runs.
    if (m_s.maxPeakNum == 0)
        return false;
    // One position below firstPeak turns off the whole fixed set: with 450 and 0 configured and
    // firstPeak 380, the automatic search runs.
    for (int k = 0; k < m_s.maxPeakNum; ++k)
        if (m_s.peak[k] < m_s.firstPeak)
            return false;
    return true;
}

int PeakAnalysis::AnalyzePeaks(const PeakSpectrum &S, int von, int bis, int Maxpeaks) {
    InitPeaks();
    clamp(von, bis);
    Maxpeaks = std::clamp(Maxpeaks, 0, kMaxPeaks);
    int n = 0;
    if (FixedPeakPos()) {
        // Positions are stored in nm and converted to an index, so 450 becomes 140. The reason
        // code is not used, so an entry is filled whatever the shape of the signal there.
        for (int k = 1; k <= m_s.maxPeakNum; ++k)
            FindPeakDetails(S, Peaks[static_cast<size_t>(k - 1)], m_s.peak[k - 1] - 310, bis, von);
        n = m_s.maxPeakNum;
    } else {
        n = std::min(GetPeaks(S, 0, von, bis), Maxpeaks);
        SortPeaks(n);
        UpdatePeakValley(S, n, von, bis);
    }
    SortPeaksSize(n);
    // Entry 0 is now the highest, so no share exceeds 1000 and the divisor is positive. A peak of
    // 0.5 beside one of 2.0 gets 250.
    if (Peaks[0].value > 0) {
        Peaks[0].Proc = 1000;
        for (int j = 1; j < Maxpeaks; ++j)
            if (Peaks[static_cast<size_t>(j)].value > 0)
                Peaks[static_cast<size_t>(j)].Proc = static_cast<std::uint16_t>(
                    std::lround(Peaks[static_cast<size_t>(j)].value * 1000.0 / Peaks[0].value));
    }
    return n;
}

int PeakAnalysis::GetPeaks(const PeakSpectrum &S, int i, int von, int bis) {
    clamp(von, bis);
    const int D = m_s.minDistance;
    // The table bound has to be tested first, because FindPeak writes into entry i. It writes
    // there even when it rejects the peak; such an entry is not counted and is reused or cleared
    // later by SortPeaks.
    if (i >= kMaxPeaks || bis - von < D || FindPeak(S, Peaks[static_cast<size_t>(i)], von, bis) != Found)
        return i;
    const int L = Peaks[static_cast<size_t>(i)].Left, R = Peaks[static_cast<size_t>(i)].Right;
    ++i;
    // A side is searched only when it has room for another peak: with D = 15 and von = 0, the left
    // valley must lie above 16. The returned i is the next free entry, which the right side
    // continues from.
    if (von + D + 1 < L)
        i = GetPeaks(S, i, von, L - 1);
    if (R + D + 1 < bis)
        return GetPeaks(S, i, R + 1, bis);
    return i;
}

int PeakAnalysis::FindPeak(const PeakSpectrum &S, TPeak &peak, int von, int bis) const {
    const int W = m_s.minWidth;
    peak.Pos = 0;
    peak.value = 0;
    peak.Left = 0;
    peak.Right = 0;
    ++von;
    // Skips a signal that falls from the start of the range, such as the flank of a neighbouring
    // peak. Comparing with two following values carries it over a single upward spike: 5, 6, 4
    // still counts as falling.
    while (von < bis - W && (at(S, von) > at(S, von + 1) || at(S, von) > at(S, von + 2)))
        ++von;
    if (von >= bis - W)
        return NoRise;
    while (von + W < bis && (at(S, bis) > at(S, bis - 1) || at(S, bis) > at(S, bis - 2)))
        --bis;
    if (von + W >= bis)
        return NoFall;
    Extended value = 0;
    // The strict comparison keeps the first of several equal maxima. Without a positive value Pos
    // stays 0 and the edge test below rejects the range.
    for (int i = von + 5; i <= bis - 4; ++i) {
        if (at(S, i) > value) {
            value = at(S, i);
            peak.Pos = static_cast<std::int16_t>(i);
        }
    }
    peak.value = static_cast<double>(value);
    if (peak.Pos < von + 4 || peak.Pos > bis - 4)
        return AtEdge;
    if (m_s.minHeight > value * 100)
        return TooLow;
    return FindPeakDetails(S, peak, peak.Pos, bis, von);
}

int PeakAnalysis::FindPeakDetails(const PeakSpectrum &S, TPeak &peak, int atPos, int bis, int von) const {
    const int D = m_s.minDistance, W = m_s.minWidth, HD = m_s.minHeightDiff, R = m_s.search;
    peak.value = static_cast<double>(at(S, atPos));
    int pos = atPos;
    // Each pass moves pos to the centroid of the window around it, weighted with the squared
    // signal so that strong values dominate. Adding 0.5 before floor rounds to the nearest index,
    // 139.6 to 140; an all-zero window leaves pos where it is.
    for (int pass = 0; pass < 30; ++pass) {
        Extended num = 0, den = 0;
        for (int k = pos - R; k <= pos + R - 1; ++k) {
            const Extended v = at(S, k);
            num += k * v * v;
            den += v * v;
        }
        if (den > 0)
            pos = static_cast<int>(std::floor(static_cast<double>(num / den + 0.5L)));
    }
    pos = std::clamp(pos, 0, 570);
    peak.Pos = static_cast<std::int16_t>(pos);
    // The height is smoothed over three values, so 0.8, 1.0, 0.8 gives 0.9 and not the raw
    // maximum.
    const Extended value = 0.5L * at(S, pos) + 0.25L * at(S, pos - 1) + 0.25L * at(S, pos + 1);
    peak.value = static_cast<double>(value);

    // Walks outward until all four following values exceed the current one by more than e. The
    // tolerance starts at the noise setting (20 gives 0.02) and shrinks by 1.2 per step, so small
    // bumps are crossed near the peak but less easily further out.
    auto walk = [&](int start, int step, auto inside) {
        int i = start;
        Extended e = 0.001L * m_s.noise;
        while (inside(i)) {
            bool lower = false;
            for (int m = 1; m <= 4; ++m)
                lower |= at(S, i) >= at(S, i + step * m) - e;
            if (!lower)
                break;
            i += step;
            e /= 1.2L;
        }
        return i;
    };
    const int left = walk(pos - D, -1, [&](int i) { return von + 4 < i; });
    peak.Left = static_cast<std::int16_t>(left > von ? left : von);
    const int right = walk(pos + D, +1, [&](int i) { return i < bis - 4; });
    peak.Right = static_cast<std::int16_t>(right < bis ? right : bis);

    int hb = peak.Left;
    while (at(S, hb) < value / 2 && hb < pos - 1)
        ++hb;
    peak.HBLeft = static_cast<std::int16_t>(hb);
    hb = peak.Right;
    while (at(S, hb) < value / 2 && hb > pos + 1)
        --hb;
    peak.HBRight = static_cast<std::int16_t>(hb);

    if (peak.Right - peak.Left < W)
        return TooNarrow;
    // With D = 15 each valley must be at least 8 indices away from the peak.
    if (peak.Right - pos < D / 2.0 || pos - peak.Left < D / 2.0)
        return TooCloseToValley;
    // One sufficiently deep side is enough. A height of 0.50 over a valley of 0.44 gives 6 percent
    // and passes a limit of 5.
    if (HD <= (value - at(S, peak.Left)) * 100 || HD <= (value - at(S, peak.Right)) * 100)
        return Found;
    return NotHighEnough;
}

void PeakAnalysis::UpdatePeakValley(const PeakSpectrum &S, int n, int von, int bis) {
    n = std::min(n, kMaxPeaks);
    if (n <= 0)
        return;
    TPeak &first = Peaks[0];
    int m = von;
    for (int i = von + 1; i <= first.Pos - 1; ++i)
        if (at(S, i) < at(S, m))
            m = i;
    first.Left = static_cast<std::int16_t>(m);
    first.HBLeft = static_cast<std::int16_t>(m);
    while (at(S, first.HBLeft) < first.value / 2 && first.HBLeft < first.Pos - 1)
        ++first.HBLeft;
    TPeak &last = Peaks[static_cast<size_t>(n - 1)];
    m = last.Pos + 1;
    for (int i = last.Pos + 2; i <= bis - 1; ++i)
        if (at(S, i) < at(S, m))
            m = i;
    last.Right = static_cast<std::int16_t>(m);
    last.HBRight = static_cast<std::int16_t>(m);
    while (at(S, last.HBRight) < last.value / 2 && last.HBRight > last.Pos + 1)
        --last.HBRight;
    // Neighbours share one valley, the lowest point between them. Their half-height points are
    // searched outward from the peak and stop short of that valley, while the outer flanks above
    // are searched inward from theirs.
    for (int j = 0; j + 1 < n; ++j) {
        TPeak &a = Peaks[static_cast<size_t>(j)];
        TPeak &b = Peaks[static_cast<size_t>(j + 1)];
        m = a.Pos + 1;
        for (int i = a.Pos + 2; i <= b.Pos - 2; ++i)
            if (at(S, i) < at(S, m))
                m = i;
        a.Right = static_cast<std::int16_t>(m);
        b.Left = static_cast<std::int16_t>(m);
        a.HBRight = static_cast<std::int16_t>(a.Pos + 1);
        while (at(S, a.HBRight) > a.value / 2 && a.HBRight < m - 1)
            ++a.HBRight;
        b.HBLeft = static_cast<std::int16_t>(b.Pos - 1);
        while (at(S, b.HBLeft) > b.value / 2 && b.HBLeft > m + 1)
            --b.HBLeft;
    }
}

void PeakAnalysis::SortPeaks(int count) {
    count = std::clamp(count, 0, kMaxPeaks);
    for (int j = 0; j + 1 < count; ++j)
        for (int k = j + 1; k < count; ++k)
            if (Peaks[static_cast<size_t>(k)].Pos < Peaks[static_cast<size_t>(j)].Pos)
                std::swap(Peaks[static_cast<size_t>(j)], Peaks[static_cast<size_t>(k)]);
    // Clears what rejected search attempts left behind the counted entries.
    for (int j = count; j < kMaxPeaks; ++j)
        InitPeak(j);
}

void PeakAnalysis::SortPeaksSize(int count) {
    count = std::clamp(count, 0, kMaxPeaks);
    for (int j = 0; j + 1 < count; ++j)
        for (int k = j + 1; k < count; ++k)
            if (Peaks[static_cast<size_t>(k)].value > Peaks[static_cast<size_t>(j)].value)
                std::swap(Peaks[static_cast<size_t>(j)], Peaks[static_cast<size_t>(k)]);
    for (int j = count; j < kMaxPeaks; ++j)
        InitPeak(j);
}

} // namespace orbane::analysis::peaks
