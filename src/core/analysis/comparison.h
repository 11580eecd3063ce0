#pragma once

// Comparing a measured curve with a reference: the curve as difference or ratio to the reference,
// and the colour values (XYZ, x y, L*a*b*) with the colour difference between two colours.

#include <QPointF>
#include <QVector>

#include <cstdint>
#include <optional>

namespace orbane::analysis {

enum class CompareMode { Curves, Difference, Ratio };

// The reference's value at x, linear between its neighbouring points (sorted by x); none outside
// the reference's span or when it holds no points.
std::optional<double> valueAt(const QVector<QPointF> &reference, double x);

// The measured curve point by point against the reference at the same wavelength: measured minus
// reference, or measured divided by reference. Points outside the reference's span, and for a ratio
// points where the reference is 0, are left out. `Curves` returns the measured curve unchanged.
QVector<QPointF> compareCurve(const QVector<QPointF> &measured, const QVector<QPointF> &reference, CompareMode mode);

// The colour values of one measurement. X, Y, Z on the scale the instrument reports (a perfect
// white near 100); L*a*b* against the program's white point (GetLabD65).
struct ColourValues {
    double X = 0, Y = 0, Z = 0;
    double x = 0, y = 0;
    double L = 0, a = 0, b = 0;
};

// Colour values of X, Y, Z; none when a value is not finite or X + Y + Z is not positive.
std::optional<ColourValues> colourValues(double X, double Y, double Z);

// The colour of a reflectance curve in percent (1 nm or coarser steps, sorted by x) under the D65
// illuminant with the 10 deg observer, on the instrument's scale (a flat 100 % curve gives Y = 100);
// none when the curve does not span 400..700 nm.
std::optional<ColourValues> colourOfCurve(const QVector<QPointF> &curve);

// CIE 1976 colour difference of two colours.
double deltaE(const ColourValues &a, const ColourValues &b);

// A displayable colour 0xRRGGBB of the colour values in sRGB (the patch beside the chart).
std::uint32_t displayColour(const ColourValues &c);

} // namespace orbane::analysis
