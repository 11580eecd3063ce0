/*
 * Fits an amplitude and a decay rate to each index of two spectra and computes the decayed
 * spectrum from them. PHSpektrumAnalysis stores the fit in PHSA and PHSB, which ReadPHSpektrum
 * only reads, so the analysis has to run first.
 */
#include "analysis/phosphorescence.h"

#include <algorithm>
#include <cmath>

namespace orbane::analysis {

void PHSAnalysis::PHSpektrumAnalysis(const PHSpectrum &F, const PHSpectrum &D, double iT, double iTC) {
    if (iT > 0) {
        for (size_t j = 0; j < 570; ++j) {
            PHSA[j] = iTC != 0 ? F[j] / (iT * iTC) : 0;
            PHSB[j] = D[j] != 0 ? F[j] / D[j] : 1000000.0L;
        }
    }
    // Newton-type refinement of the decay rate, at most 11 passes.
    for (int pass = 0; pass < 11; ++pass) {
        Extended m = 0;
        for (size_t j = 0; j < 570; ++j) {
            if (D[j] == 0 || F[j] == 0 || iTC == 0)
                continue;
            const Extended b = PHSB[j];
            const Extended E = std::exp(-b);
            const Extended denominator = E * (b + 1) - 1;
            // At b = 0 the denominator is exactly 0, so that index keeps its rate instead of being
            // divided by zero.
            if (denominator == 0 || !std::isfinite(static_cast<double>(denominator)))
                continue;
            const Extended step = (D[j] * b * b / (F[j] * iTC) - b * (1 - E)) / denominator;
            if (!std::isfinite(static_cast<double>(step)))
                continue;
            m = std::max(m, step);
            PHSB[j] = b + step;
        }
        if (m < 0.001L)
            break;
    }
    // A negative rate would make the modelled signal grow with time.
    for (auto &b : PHSB)
        if (b < 0)
            b = 0;
}

void PHSAnalysis::ReadPHSpektrum(PHSpectrum &aSpektrum, double t) const {
    aSpektrum.fill(0);
    for (size_t j = 0; j < 570; ++j)
        if (PHSB[j] != 10000)
            aSpektrum[j] = PHSA[j] * std::exp(-PHSB[j] * t);
}

double PHSAnalysis::integrationTimeMs(int itStep) {
    // The second remainder brings negative steps into 0..31, so -1 becomes 31. Step 0 gives about
    // 0.109 ms.
    const int shift = ((itStep % 32) + 32) % 32;
    return ((256.0 * std::ldexp(1.0, shift)) * 354.17 + 18812.49) / 1000000.0;
}

} // namespace orbane::analysis
