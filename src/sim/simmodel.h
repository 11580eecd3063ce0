#pragma once

// The physics behind the simulated instrument: a 288-pixel sensor whose pixels see light of a fixed
// true wavelength, three LEDs, a set of samples and the firmware's calibration arithmetic. Replies
// are built from these numbers, and the calibration tables the program writes into the EEPROM change
// what the firmware reports, so the program's factory procedures close the loop.

#include "simstate.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace orbane::sim {

enum class Sample { WhiteTile, GlassB, GlassG9, GlassR7, UvGlass, SecurityPaper, Phosphor, TransFilter, Dark, Target };
QStringList sampleNames();
bool sampleFromName(const QString &name, Sample *out);
QString sampleName(Sample s);

enum class Light { None, Uv256, Uv365, White, External };

constexpr int kPixels = 288;
constexpr int kFirstNm = 310;
constexpr int kPoints = 571; // 310..880 nm

struct Environment {
    Sample sample = Sample::WhiteTile;
    double temperatureC = 24.5;
    int battery = 3420; // millivolt-like reading; 3600 shows as 100 %
    double noise = 1.0; // scale of the signal noise (0 = none)
};

class SimModel {
public:
    explicit SimModel(quint32 seed = 20261214) : m_rng(seed) {}

    // Wavelength of pixel i by the stored sensor polynomial (the "Hamamatsu" calibration).
    static double sensorNm(const SimState &s, int pixel);
    // Wavelength the firmware reports for pixel i under the active calibration (local correction with EH1/EH3).
    static double reportedNm(const SimState &s, int pixel);
    // Wavelength of the light that really reaches pixel i.
    static double trueNm(int pixel);

    // Sensor response and light sources (relative).
    static double sensorResponse(double nm);
    static double whiteLed(double nm);
    static double led365(double nm);
    // Sample optics.
    static double reflectance(Sample s, double nm);
    static double emission(Sample s, Light light, double nm); // AU at full power
    static double transmission(Sample s, double nm);
    static double phosphorDecay(double nm); // fraction left after the excitation ends

    // Normalised raw signal of pixel i (counts per unit integration time) with noise.
    double rawSignal(const Environment &env, Light light, int pixel, double power = 1.0, double gain = 16.0);
    // Sensor gain of pixel i: 2^step of the white integration-time table under the white LED.
    static double pixelGain(const SimState &s, Light light, int pixel);
    // Noise-free raw signal, for default tables.
    static double rawSignalIdeal(Sample s, Light light, int pixel, double power = 1.0);

    // Calibrated per-pixel values as the firmware computes them for a spectral mode.
    std::vector<double> pixelValues(const SimState &s, const Environment &env, Light light, int mode);
    // Resamples pixel values onto the 1-nm grid 310..880 using the reported wavelengths.
    static std::vector<double> toNmGrid(const SimState &s, const std::vector<double> &pixels);

    // Firmware peak search on a 1-nm spectrum with the user-EEPROM settings.
    struct Peak {
        int number = 0;
        double height = 0;
        int pos = 0, hbLeft = 0, hbRight = 0, left = 0, right = 0, percent = 0;
    };
    static QList<Peak> findPeaks(const SimState &s, const std::vector<double> &spectrum);

    // Colour values of a 1-nm spectrum: reflectance in % for VIS, emission otherwise.
    static std::array<double, 3> xyz(const std::vector<double> &spectrum, bool reflection);
    // Device RGB from XYZ with the stored matrix and slopes.
    static std::array<double, 3> deviceRgb(const SimState &s, const std::array<double, 3> &xyz, Light light);
    // The firmware's own L*a*b* of XYZ, against its white point.
    static std::array<double, 3> lab(const std::array<double, 3> &xyz);

    double gaussian();
    QRandomGenerator &rng() { return m_rng; }

private:
    QRandomGenerator m_rng;
};

// Spectral modes of the firmware.
enum Mode {
    ModeF256 = 0,
    ModeF365 = 1,
    ModeVis = 2,
    ModeTrans = 3,
    ModeOther = 4,
    ModeVisCalibrated = 5,
    ModeDullness = 6,
    // The white calibration's check ("FS21000"): the white signal as the sensor gives it at each pixel's
    // integration-time step, without the VIS table; the program applies the factors it wrote itself.
    ModeVisCheck = 7
};

} // namespace orbane::sim
