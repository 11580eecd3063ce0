/*
 * Simulates the light path from a sample to the values that replies are built from. A pixel's true
 * wavelength, the light source, the sample optics and the sensor response give an ideal signal;
 * rawSignal() adds temperature drift and noise, pixelValues() applies the stored factor tables,
 * and toNmGrid() moves the result onto the 1-nm grid that findPeaks() and xyz() read. The colour
 * of xyz() then goes on to deviceRgb() or lab(). Light always lands by the built-in polynomial,
 * while reports use the stored one, so calibration data changes what is reported and not what is
 * seen. The random generator is the only state the model keeps between calls.
 */
#include "simmodel.h"

#include "colourmodel.h"

#include "analysis/cietables.h"
#include "analysis/colorimetry.h"
#include "uvmodel.h"

#include <algorithm>
#include <cmath>

namespace orbane::sim {

namespace {

// There is no factor 2 under the exponent, so the value falls to 1/e (about 0.37) at one sigma
// from mu, and the half-height width is about 1.67 sigma. Keep this in mind when taking widths
// from other Gaussian formulas.
double gauss(double x, double mu, double sigma) {
    return std::exp(-((x - mu) / sigma) * ((x - mu) / sigma));
}

// Indexed by the numeric value of Sample, so the order here must be the order of the enum. A name
// inserted in only one of the two places shifts all later samples.
const char *const kSampleNames[] = {"white",          "glass-b",  "glass-g9", "glass-r7", "uv-glass",
                                    "security-paper", "phosphor", "filter",   "dark", "target"};

// Deviation of the true wavelength from the sensor maker's polynomial: the reason the instrument has
// a local (Lumilass) correction. +1.2 nm at 400 nm falling to -0.8 nm at 700 nm.
double trueOffset(double nm) {
    return 1.2 - 2.0 * (nm - 400.0) / 300.0;
}

} // namespace

QStringList sampleNames() {
    QStringList l;
    for (const char *n : kSampleNames)
        l << QString::fromLatin1(n);
    return l;
}

// Ignores case and surrounding blanks. An unknown name returns false and leaves *out untouched.
bool sampleFromName(const QString &name, Sample *out) {
    const int i = sampleNames().indexOf(name.trimmed().toLower());
    if (i < 0)
        return false;
    *out = static_cast<Sample>(i);
    return true;
}

QString sampleName(Sample s) {
    return QString::fromLatin1(kSampleNames[static_cast<int>(s)]);
}

// Evaluates c0 + c1*pixel + ... + c5*pixel^5, with p carrying the running power and the six
// doubles stored 8 bytes apart. Coefficients that lead to NaN or infinity give 0, so callers can
// compare and interpolate without a check.
double SimModel::sensorNm(const SimState &s, int pixel) {
    double v = 0, p = 1;
    for (int k = 0; k < 6; ++k) {
        v += s.readDouble(ee::kSensorPoly + 8u * static_cast<uint32_t>(k)) * p;
        p *= pixel;
    }
    return std::isfinite(v) ? v : 0.0;
}

// The shift is added before the range test, so it also decides whether a pixel near 400 or 700 nm
// gets the local correction. That correction needs bit 0 of wlCal and leaves wavelengths outside
// 400 to 700 nm as they are.
double SimModel::reportedNm(const SimState &s, int pixel) {
    const double nm = sensorNm(s, pixel) + s.wavelengthShift;
    if ((s.wlCal & 1) == 0 || nm < 400 || nm > 700)
        return nm;
    const double A = s.readDouble(ee::kLocalPoly), B = s.readDouble(ee::kLocalPoly + 8),
                 C = s.readDouble(ee::kLocalPoly + 16);
    // The quadratic works on the distance from 400 nm, so A = 0, B = 1, C = 0 changes nothing.
    // With C = 0.5 instead, 500 nm gives u = 100 and a result of 500.5. A result that is not
    // finite falls back to the uncorrected wavelength.
    const double u = nm - 400;
    const double r = A * u * u + B * u + C + 400;
    return std::isfinite(r) ? r : nm;
}

// Uses the built-in coefficients and never the stored ones: writing a new polynomial must not move
// the light on the sensor. Where the polynomial gives 550 nm, the offset is 1.2 - 1.0 = 0.2 and
// the pixel really sees 550.2 nm.
double SimModel::trueNm(int pixel) {
    double v = 0, p = 1;
    for (int k = 0; k < 6; ++k) {
        v += kDefaultSensorPoly[static_cast<size_t>(k)] * p;
        p *= pixel;
    }
    return v + trueOffset(v);
}

double SimModel::sensorResponse(double nm) {
    return 0.35 + 0.65 * gauss(nm, 560, 210);
}
double SimModel::whiteLed(double nm) {
    if (nm < 380)
        return 0.02 * gauss(nm, 380, 15);
    return 0.06 * gauss(nm, 405, 30) + 0.85 * gauss(nm, 452, 11) + 0.65 * gauss(nm, 565, 62) +
           0.05 * gauss(nm, 700, 150);
}
double SimModel::led365(double nm) {
    return gauss(nm, 365, 6);
}

// Returns a fraction from 0 to 1, not percent. The glasses share a low flat value because their
// signal comes from emission().
double SimModel::reflectance(Sample s, double nm) {
    switch (s) {
    case Sample::WhiteTile:
        return 0.99 - 0.02 * gauss(nm, 380, 25);
    case Sample::SecurityPaper:
        return 0.86 - 0.10 * gauss(nm, 400, 30);
    case Sample::Phosphor:
        return 0.70;
    case Sample::TransFilter:
        return 0.08;
    case Sample::GlassB:
    case Sample::GlassG9:
    case Sample::GlassR7:
    case Sample::UvGlass:
        return 0.05;
    case Sample::Dark:
        return 0.0;
    case Sample::Target:
        // A green-blue verification target.
        return 0.18 + 0.42 * gauss(nm, 520, 45) + 0.08 * gauss(nm, 650, 40);
    }
    return 0.0;
}

// Only the two UV sources excite a sample; under other light the result is 0. The 256-nm source
// gives the same band shapes as the 365-nm one, scaled by one factor. Samples without a case, such
// as the filter, do not emit.
double SimModel::emission(Sample s, Light light, double nm) {
    if (light != Light::Uv365 && light != Light::Uv256)
        return 0;
    const double k = light == Light::Uv256 ? uv::kF256Response : 1.0;
    switch (s) {
    case Sample::GlassB:
        return k * 1335 * gauss(nm, 405, 14);
    case Sample::GlassG9:
        return k * 1145 * gauss(nm, 540, 18);
    case Sample::GlassR7:
        return k * (360 * gauss(nm, 610, 5) + 60 * gauss(nm, 592, 4) + 90 * gauss(nm, 700, 6));
    case Sample::UvGlass:
        return k * uv::glassEmission(nm);
    case Sample::SecurityPaper:
        return k * 14 * gauss(nm, 450, 40);
    case Sample::Phosphor:
        return k * 900 * gauss(nm, 520, 28);
    case Sample::WhiteTile:
        return k * 3 * gauss(nm, 430, 40);
    case Sample::Target:
        // Two emission bands, the longer one the higher.
        return k * (520 * gauss(nm, 470, 12) + 760 * gauss(nm, 560, 16));
    default:
        return 0;
    }
}

double SimModel::transmission(Sample s, double nm) {
    if (s == Sample::Dark)
        return 0;
    if (s != Sample::TransFilter)
        return 0.92;
    // Two opposed logistic edges form a pass band, each at half height at its own wavelength. At
    // 485 nm rise is 0.5 and fall is almost 1, which gives about 0.02 + 0.415 = 0.435.
    const double rise = 1.0 / (1.0 + std::exp(-(nm - 485) / 6.0));
    const double fall = 1.0 / (1.0 + std::exp((nm - 605) / 8.0));
    return 0.02 + 0.83 * rise * fall;
}

// Rises linearly with wavelength: 0.30 is left at 520 nm and 0.36 at 620 nm.
double SimModel::phosphorDecay(double nm) {
    return 0.30 + 0.06 * (nm - 520) / 100.0;
}

// Multiplies source, sample and sensor response at the pixel's true wavelength; the constants set
// the signal level of each source. Under Uv365 the LED light reflected by the sample is added to
// the emission, so even a sample that hardly emits shows a signal near 365 nm. Power scales the
// whole result linearly.
double SimModel::rawSignalIdeal(Sample s, Light light, int pixel, double power) {
    const double nm = trueNm(pixel);
    const double S = sensorResponse(nm);
    switch (light) {
    case Light::White:
        return reflectance(s, nm) * whiteLed(nm) * S * 3000.0 * power;
    case Light::Uv365:
        return (emission(s, light, nm) + reflectance(s, nm) * led365(nm) * 400.0) * S * power;
    case Light::Uv256:
        return emission(s, light, nm) * S * power;
    case Light::External:
        return transmission(s, nm) * (0.3 + whiteLed(nm)) * S * 2500.0 * power;
    case Light::None:
        return 0;
    }
    return 0;
}

// Each call uses up two random numbers and returns one normal value. The lower limit on u1 keeps
// log(0) out. An added or removed call changes all later noise of a run with the same seed.
double SimModel::gaussian() {
    // Box-Muller from the seeded generator, so runs are reproducible.
    const double u1 = std::max(1e-12, m_rng.generateDouble());
    const double u2 = m_rng.generateDouble();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * M_PI * u2);
}

double SimModel::rawSignal(const Environment &env, Light light, int pixel, double power, double gain) {
    // The sensor counts ideal * gain; its read noise is fixed in counts, so a longer integration time
    // (a larger gain) lowers the noise of the normalised value.
    const double ideal = rawSignalIdeal(env.sample, light, pixel, power);
    // The signal loses 0.2 % per degree above 25 °C: at 35 °C the factor is 0.98, and below 25 °C
    // it exceeds 1.
    const double drift = 1.0 - 0.002 * (env.temperatureC - 25.0);
    // One noise part grows with the signal (0.15 %), the other is 6 divided by the gain: 0.375 at
    // gain 16, but 6 at gain 1. With env.noise at 0 the random numbers are still drawn, so the
    // sequence advances equally.
    const double n = env.noise * (0.0015 * ideal * gaussian() + 6.0 / std::max(1.0, gain) * gaussian());
    return std::max(0.0, ideal * drift + n);
}

// The table holds one byte per pixel in groups of four with the order reversed inside each group:
// pixel 0 is at offset 3, pixel 3 at offset 0 and pixel 4 at offset 7. The low four bits are the
// step, so the gain runs from 1 to 32768. Sources other than White use a fixed 16.
double SimModel::pixelGain(const SimState &s, Light light, int pixel) {
    if (light != Light::White)
        return 16.0;
    const auto p = static_cast<uint32_t>(pixel);
    return static_cast<double>(1u << (s.byteAt(ee::kWhiteIt + 4 * (p / 4) + 3 - (p % 4)) & 0xF));
}

// Returns kPixels values in pixel order. The gain passed to rawSignal() affects only the noise,
// since the signal is already normalised. The stored factors are integers, scaled by 1e8 for the
// VIS table and 1e6 for the UV tables. ModeVisCheck takes the default branch and returns the raw
// signal.
std::vector<double> SimModel::pixelValues(const SimState &s, const Environment &env, Light light, int mode) {
    std::vector<double> v(kPixels, 0.0);
    for (int i = 0; i < kPixels; ++i) {
        const double raw = rawSignal(env, light, i, 1.0, pixelGain(s, light, i));
        const auto ui = static_cast<uint32_t>(i);
        switch (mode) {
        case ModeVis:
        case ModeVisCalibrated:
            v[static_cast<size_t>(i)] = raw * s.read(ee::kVis + 4 * ui, 4) / 1e8;
            break;
        case ModeF365:
        case ModeOther:
            v[static_cast<size_t>(i)] = raw * s.read(ee::kUv365H + 4 * ui, 4) / 1e6;
            break;
        case ModeF256: {
            // The ratio is stored in ten-thousandths, so 12500 means 1.25. A stored 0 counts as
            // 1.0, which keeps the spectrum from vanishing.
            const double ratio = s.read(ee::k256F365, 4) / 10000.0;
            v[static_cast<size_t>(i)] = raw * s.read(ee::kUv365H + 4 * ui, 4) / 1e6 * (ratio > 0 ? ratio : 1.0);
            break;
        }
        case ModeDullness:
            v[static_cast<size_t>(i)] = raw * s.read(ee::kUv365L + 4 * ui, 4) / 1e6;
            break;
        case ModeTrans: {
            // Dividing by the white tile's transmission of 0.92 gives the signal of an open light
            // path, the 100 % reference. Without noise or drift, a sample that passes 0.92
            // therefore reads 92.
            const double ref = rawSignalIdeal(Sample::WhiteTile, Light::External, i) / 0.92;
            v[static_cast<size_t>(i)] = ref > 0 ? 100.0 * raw / ref : 0.0;
            break;
        }
        default:
            v[static_cast<size_t>(i)] = raw;
        }
    }
    return v;
}

// Interpolates linearly between the two pixels around each grid wavelength. Grid points outside
// the reported range stay 0. The vector must hold kPixels values, and the reported wavelengths
// must rise with the pixel number.
std::vector<double> SimModel::toNmGrid(const SimState &s, const std::vector<double> &pixels) {
    std::vector<double> out(kPoints, 0.0);
    std::vector<double> nm(kPixels);
    for (int i = 0; i < kPixels; ++i)
        nm[static_cast<size_t>(i)] = reportedNm(s, i);
    size_t j = 0;
    for (int k = 0; k < kPoints; ++k) {
        const double x = kFirstNm + k;
        // x only grows, so j never has to go back and one pass over the pixels serves the whole
        // grid.
        while (j + 1 < nm.size() && nm[j + 1] < x)
            ++j;
        if (j + 1 >= nm.size() || x < nm[0] || x > nm.back())
            continue;
        // For pixels at 499 and 501 nm and x = 500, f is 0.5 and both count equally. Two pixels
        // with the same wavelength give f = 0 instead of a division by zero.
        const double span = nm[j + 1] - nm[j];
        const double f = span > 0 ? (x - nm[j]) / span : 0.0;
        out[static_cast<size_t>(k)] = pixels[j] * (1 - f) + pixels[j + 1] * f;
    }
    return out;
}

// Finds local maxima that are high and wide enough, then keeps the highest ones that lie far
// enough apart. The limits keep first and last between 311 and 879, so both neighbours of a
// candidate lie on the grid whatever the EEPROM holds.
QList<SimModel::Peak> SimModel::findPeaks(const SimState &s, const std::vector<double> &sp) {
    const int first = std::clamp(s.userWord(ee::FIRSTPEAK), kFirstNm + 1, 879);
    const int last = std::clamp(s.userWord(ee::LASTPEAK), first, 879);
    const int maxNum = std::clamp(s.userWord(ee::MAXPEAKNUM), 0, 5);
    const int minDist = std::max(1, static_cast<int>(s.userWord(ee::PEAKMINDISTANCE)));
    const int minWidth = std::max(0, static_cast<int>(s.userWord(ee::PEAKMINWIDTH)));
    const double minHeightFrac = std::max(0.0, s.userWord(ee::PEAKMINHEIGHT) / 100.0);
    auto at = [&](int nm) { return sp[static_cast<size_t>(std::clamp(nm - kFirstNm, 0, kPoints - 1))]; };
    double top = 0;
    for (int nm = first; nm <= last; ++nm)
        top = std::max(top, at(nm));
    QList<Peak> found;
    if (top <= 0 || maxNum == 0)
        return found;
    for (int nm = first; nm <= last; ++nm) {
        const double v = at(nm);
        // The left side needs a strict rise and the right side allows equality, so a flat top
        // counts once, at its first point. The height limit is relative to the highest value in
        // the search range, not an absolute level.
        if (v < minHeightFrac * top || v <= at(nm - 1) || v < at(nm + 1))
            continue;
        Peak p;
        p.height = v;
        p.pos = nm;
        int l = nm, r = nm;
        // The half-height limits are the last points still above v / 2 on each side. They may run
        // beyond the search range, and a neighbouring peak joined above half height is included in
        // the width.
        while (l > kFirstNm && at(l - 1) > v / 2)
            --l;
        while (r < kFirstNm + kPoints - 1 && at(r + 1) > v / 2)
            ++r;
        p.hbLeft = l;
        p.hbRight = r;
        if (r - l < minWidth)
            continue;
        // The feet continue outward from the half-height points while the values strictly fall, so
        // they end at a valley, a flat stretch or the grid edge.
        int bl = l, br = r;
        while (bl > kFirstNm && at(bl - 1) < at(bl))
            --bl;
        while (br < kFirstNm + kPoints - 1 && at(br + 1) < at(br))
            ++br;
        p.left = bl;
        p.right = br;
        found << p;
    }
    // The highest must come first: the distance check below then drops the lower of two close
    // peaks, and the numbering and percentages refer to the highest one.
    std::sort(found.begin(), found.end(), [](const Peak &a, const Peak &b) { return a.height > b.height; });
    QList<Peak> kept;
    for (const Peak &p : std::as_const(found)) {
        bool close = false;
        for (const Peak &k : std::as_const(kept))
            close |= std::abs(k.pos - p.pos) < minDist;
        if (!close)
            kept << p;
        if (kept.size() >= maxNum)
            break;
    }
    for (int i = 0; i < kept.size(); ++i) {
        kept[i].number = i + 1;
        // Heights 760 and 520 give 100 % and 68 %.
        kept[i].percent = static_cast<int>(std::lround(100.0 * kept[i].height / kept[0].height));
    }
    return kept;
}

// Sums over 400 to 700 nm, so light outside that range has no effect on colour. The spectrum must
// be on the full grid from 310 nm. The observer table starts at 400 nm and the D65 table at 300
// nm, hence the different index offsets. Emission is its own light source and gets weight 1.
std::array<double, 3> SimModel::xyz(const std::vector<double> &sp, bool reflection) {
    using namespace orbane::analysis;
    double X = 0, Y = 0, Z = 0, norm = 0;
    for (int nm = 400; nm <= 700; ++nm) {
        const auto &row = CIESpectrum[static_cast<size_t>(nm - 400)];
        const double v = sp[static_cast<size_t>(nm - kFirstNm)];
        const double w = reflection ? CIED65Spektrum[static_cast<size_t>(nm - 300)] : 1.0;
        X += v * w * row[1];
        Y += v * w * row[2];
        Z += v * w * row[3];
        norm += w * row[2];
    }
    if (reflection) {
        // Reflectance in %: the firmware scales each channel so that a perfect white gives the
        // instrument's white point (104.79, 106.41, 98.6).
        double Xw = 0, Yw = 0, Zw = 0;
        for (int nm = 400; nm <= 700; ++nm) {
            const auto &row = CIESpectrum[static_cast<size_t>(nm - 400)];
            const double w = CIED65Spektrum[static_cast<size_t>(nm - 300)];
            Xw += 100 * w * row[1];
            Yw += 100 * w * row[2];
            Zw += 100 * w * row[3];
        }
        (void)norm;
        // Each channel is a fraction of what a flat 100 % spectrum gives, so a flat 50 % yields
        // half the white point: 52.395, 53.205, 49.3.
        return {X / Xw * 104.79, Y / Yw * 106.41, Z / Zw * 98.6};
    }
    const double k = 0.25; // emission in AU to the instrument's colour scale
    return {X * k / 10.0, Y * k / 10.0, Z * k / 10.0};
}

std::array<double, 3> SimModel::deviceRgb(const SimState &s, const std::array<double, 3> &xyz, Light light) {
    using namespace orbane::analysis;
    // Under the UV LEDs the colour channels and the stored slopes decide (colourmodel.h).
    if (light == Light::Uv365 || light == Light::Uv256)
        return colour::firmwareColour(s, xyz, light).rgb;
    // Otherwise the channels see XYZ through the stored matrix's inverse with small gain errors.
    T3x3Matrix m{};
    // The stored words are read as signed ten-thousandths: 0xD8F0 becomes -10000 and so -1.0.
    // Without the cast, negative matrix elements would turn into large positive ones.
    for (int j = 0; j < 9; ++j)
        m[static_cast<size_t>(j)] = static_cast<int16_t>(s.factoryWord(ee::RGB00 + j)) / 10000.0;
    const T3x3Matrix inv = inverse(m);
    const double gains[3] = {0.93, 1.08, 0.96};
    const int slopeBase = light == Light::Uv256 ? ee::UV256SLOPER : ee::UV365SLOPER;
    std::array<double, 3> rgb{};
    for (int c = 0; c < 3; ++c) {
        double v = inv[static_cast<size_t>(3 * c)] * xyz[0] + inv[static_cast<size_t>(3 * c + 1)] * xyz[1] +
                   inv[static_cast<size_t>(3 * c + 2)] * xyz[2];
        // White light uses a slope of exactly 1, so only the fixed channel gains separate its
        // result from the inverse matrix.
        const double slope = (light == Light::White) ? 10000.0 : s.factoryWord(slopeBase + c);
        rgb[static_cast<size_t>(c)] = v * gains[c] * slope / 10000.0;
    }
    return rgb;
}

// The linear branch near black joins the cube root at 0.008856. The white point gives f = 1 on all
// three axes and so L = 100, a = b = 0; zero input gives f = 16/116 and L = 0.
std::array<double, 3> SimModel::lab(const std::array<double, 3> &v) {
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.7867 * t + 16.0 / 116.0; };
    const double fx = f(v[0] / 104.79), fy = f(v[1] / 106.41), fz = f(v[2] / 98.6);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

} // namespace orbane::sim
