#pragma once

// The local (Lumilass) wavelength correction: the emission peaks of the blue, green and red reference
// glasses, measured with the sensor polynomial alone, are placed on their target wavelengths by a
// quadratic lambda' = A (lambda - 400)^2 + B (lambda - 400) + C + 400, applied between 400 and 700 nm.
// Pure arithmetic: the glass measurements and the slot writes live elsewhere.

#include "result.h"

#include <QPointF>
#include <QVector>

#include <array>
#include <optional>

namespace orbane::calibration {

// The nominal peaks that place the search windows (blue, green, red), whatever the targets say.
constexpr std::array<double, 3> kLumilassNominalNm{405, 540, 610};
constexpr double kLumilassSearchHalfWidth = 20;

// The peak of a curve (points in rising wavelength) in [nominal - 20, nominal + 20): the first point of
// the highest value there. No value when the curve has no point in that window.
std::optional<double> lumilassPeak(const QVector<QPointF> &curve, double nominal);

struct LocalPolynomial {
    double A = 0, B = 1, C = 0; // neutral: every wavelength maps onto itself

    // The corrected wavelength; outside 400..700 nm the wavelength is kept.
    double apply(double nm) const;
    // The curve with corrected wavelengths, values unchanged.
    QVector<QPointF> apply(const QVector<QPointF> &curve) const;
};

struct LumilassFit {
    LocalPolynomial poly;
    std::array<double, 3> peaks{};     // found in the measured curves
    std::array<double, 3> corrected{}; // the same after the correction
};

// Fits the local polynomial through the three glass peaks onto their targets (blue, green, red). A glass
// whose curve has no point in its search window is reported as not measured: the fit fails and *fit is
// left as it was.
Result fitLocalPolynomial(const std::array<QVector<QPointF>, 3> &curves, const std::array<double, 3> &targets,
                          LumilassFit *fit);

} // namespace orbane::calibration
