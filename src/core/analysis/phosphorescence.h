#pragma once

// Phosphorescence: an exponential decay per wavelength fitted to the emission during excitation (F)
// and after it (D), and the modelled spectrum at any time after the excitation ends.

#include <array>

namespace orbane::analysis {

using Extended = long double;
using PHSpectrum = std::array<Extended, 571>;

class PHSAnalysis {
public:
    // Amplitude per wavelength, decay rate per wavelength (10000 marks "no model", 1000000 a zero
    // decay spectrum) and the integration time in ms. All zero at start.
    PHSpectrum PHSA{};
    PHSpectrum PHSB{};
    double PHiT = 0;

    // Fits PHSA and PHSB from F (during) and D (after) with integration time iT and factor iTC.
    void PHSpektrumAnalysis(const PHSpectrum &F, const PHSpectrum &D, double iT, double iTC);
    // The model at time t: aSpektrum[j] = PHSA[j] * exp(-PHSB[j] * t) for j = 0..569 (PHSB != 10000).
    void ReadPHSpektrum(PHSpectrum &aSpektrum, double t) const;
    // Integration time of a phosphorescence measurement for the device's IT step.
    static double integrationTimeMs(int itStep);
};

} // namespace orbane::analysis
