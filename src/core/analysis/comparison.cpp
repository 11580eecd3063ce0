/*
 * Sets a measured curve against a reference and derives colour values from XYZ or from a
 * reflectance curve. Both curve functions sort a copy by x and read it through valueAt, which
 * interpolates and gives no value outside the span. compareCurve skips such points, while
 * colourOfCurve gives up at the first one. colourValues checks the XYZ values before it fills in
 * the L*a*b* that deltaE compares.
 */
#include "analysis/comparison.h"

#include "analysis/cietables.h"
#include "analysis/colorimetry.h"

#include <algorithm>
#include <cmath>

namespace orbane::analysis {

std::optional<double> valueAt(const QVector<QPointF> &reference, double x) {
    if (reference.isEmpty() || !std::isfinite(x))
        return std::nullopt;
    // Finds the first point at or beyond x, which requires sorted input; among points with equal x
    // the first one counts.
    auto after = std::lower_bound(reference.begin(), reference.end(), x,
                                  [](const QPointF &p, double v) { return p.x() < v; });
    if (after == reference.end())
        return std::nullopt;
    // Has to precede the test for begin(), or an x exactly on the first point would be reported as
    // outside.
    if (after->x() == x)
        return after->y();
    if (after == reference.begin())
        return std::nullopt;
    // Here a.x() < x < b.x() strictly, so the divisor is positive. Between (400, 10) and (410,
    // 20), x = 404 gives t = 0.4 and the value 14.
    const QPointF &a = *(after - 1), &b = *after;
    const double t = (x - a.x()) / (b.x() - a.x());
    return a.y() + t * (b.y() - a.y());
}

QVector<QPointF> compareCurve(const QVector<QPointF> &measured, const QVector<QPointF> &reference, CompareMode mode) {
    if (mode == CompareMode::Curves)
        return measured;
    QVector<QPointF> sorted = reference;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    QVector<QPointF> out;
    out.reserve(measured.size());
    // Results keep the order of the measured points; a ratio is a plain quotient, 30 against 60
    // giving 0.5.
    for (const QPointF &p : measured) {
        const std::optional<double> r = valueAt(sorted, p.x());
        if (!r)
            continue;
        if (mode == CompareMode::Difference)
            out << QPointF(p.x(), p.y() - *r);
        else if (*r != 0)
            out << QPointF(p.x(), p.y() / *r);
    }
    return out;
}

std::optional<ColourValues> colourValues(double X, double Y, double Z) {
    const double sum = X + Y + Z;
    // Written as !(sum > 0) so that zero and negative sums are both refused before the divisions.
    // A single negative value passes if the sum stays positive.
    if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z) || !(sum > 0))
        return std::nullopt;
    ColourValues c;
    c.X = X;
    c.Y = Y;
    c.Z = Z;
    c.x = X / sum;
    c.y = Y / sum;
    GetLabD65(X, Y, Z, c.L, c.a, c.b);
    return c;
}

std::optional<ColourValues> colourOfCurve(const QVector<QPointF> &curve) {
    QVector<QPointF> sorted = curve;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    double X = 0, Y = 0, Z = 0, norm = 0;
    for (int nm = kCIEFirstNm; nm <= kCIELastNm; ++nm) {
        const std::optional<double> r = valueAt(sorted, nm);
        if (!r)
            return std::nullopt;
        // The two tables start at different wavelengths: 400 nm is row 0 here but index 100 in the
        // illuminant table.
        const auto &row = CIESpectrum[static_cast<size_t>(nm - kCIEFirstNm)];
        const double s = CIED65Spektrum[static_cast<size_t>(nm - kD65FirstNm)];
        X += *r * s * row[4];
        Y += *r * s * row[5];
        Z += *r * s * row[6];
        norm += s * row[5];
    }
    if (!(norm > 0))
        return std::nullopt;
    // Dividing by the illuminant-weighted sum of column 5 cancels the illuminant's scale, so a
    // flat curve of 100 gives Y = 100.
    return colourValues(X / norm, Y / norm, Z / norm);
}

double deltaE(const ColourValues &a, const ColourValues &b) {
    return GetDe(a.L, a.a, a.b, b.L, b.a, b.b);
}

std::uint32_t displayColour(const ColourValues &c) {
    // GetRGBXYZM takes values on the 0..255 scale and packs red in the low byte.
    const std::uint32_t bgr = GetRGBXYZM(2.55 * c.X, 2.55 * c.Y, 2.55 * c.Z, sRGB);
    // Swaps the red and blue bytes: red 200, green 100, blue 50 arrive as 0x3264C8 and leave as
    // 0xC86432.
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

} // namespace orbane::analysis
