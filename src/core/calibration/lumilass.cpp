/*
 * Finds the peak of each of three measured glass curves and lays a parabola through them that
 * moves the peaks onto their targets. fitLocalPolynomial calls lumilassPeak once per curve, solves
 * for the coefficients and returns them with the peaks before and after; LocalPolynomial applies
 * them to one wavelength or a whole curve.
 */
#include "calibration/lumilass.h"

#include "analysis/numeric.h"

#include <cmath>

namespace orbane::calibration {

namespace {

const char *const kGlassNames[3] = {"blue", "green", "red"};

} // namespace

// For the nominal 540 the window runs from 520 up to, but not including, 560. Both scans stop at
// the first point past their limit, so they rely on rising x.
std::optional<double> lumilassPeak(const QVector<QPointF> &curve, double nominal) {
    const double from = nominal - kLumilassSearchHalfWidth, to = nominal + kLumilassSearchHalfWidth;
    qsizetype i = 0;
    while (i < curve.size() && curve[i].x() < from)
        ++i;
    if (i == curve.size() || curve[i].x() >= to)
        return std::nullopt;
    QPointF best = curve[i];
    for (++i; i < curve.size() && curve[i].x() < to; ++i)
        if (curve[i].y() > best.y())
            best = curve[i];
    return best.x();
}

double LocalPolynomial::apply(double nm) const {
    if (nm < 400 || nm > 700)
        return nm;
    const double u = nm - 400;
    // With the neutral coefficients 540 gives u = 140 and 0 + 140 + 0 + 400 = 540.
    return A * u * u + B * u + C + 400;
}

QVector<QPointF> LocalPolynomial::apply(const QVector<QPointF> &curve) const {
    QVector<QPointF> out;
    out.reserve(curve.size());
    for (const QPointF &p : curve)
        out.append(QPointF(apply(p.x()), p.y()));
    return out;
}

Result fitLocalPolynomial(const std::array<QVector<QPointF>, 3> &curves, const std::array<double, 3> &targets,
                          LumilassFit *fit) {
    // Filled locally and copied out only after all three peaks were found, which keeps *fit
    // unchanged on failure.
    LumilassFit f;
    for (size_t k = 0; k < 3; ++k) {
        const std::optional<double> peak = lumilassPeak(curves[k], kLumilassNominalNm[k]);
        if (!peak)
            return Result::failure(QStringLiteral("glass not measured: no point of the %1 curve between %2 and %3 nm")
                                       .arg(QLatin1String(kGlassNames[k]))
                                       .arg(kLumilassNominalNm[k] - kLumilassSearchHalfWidth)
                                       .arg(kLumilassNominalNm[k] + kLumilassSearchHalfWidth),
                                   {QLatin1String(kGlassNames[k])});
        f.peaks[k] = *peak;
    }
    // The search windows do not overlap, so the three peaks are distinct and the parabola determined.
    analysis::GL2Grades(targets[0] - 400, f.peaks[0] - 400, targets[1] - 400, f.peaks[1] - 400, targets[2] - 400,
                        f.peaks[2] - 400, f.poly.A, f.poly.B, f.poly.C);
    for (size_t k = 0; k < 3; ++k) {
        // The fitted parabola itself at each peak, as the table shows it (the peaks lie inside 400..700).
        const double u = f.peaks[k] - 400;
        f.corrected[k] = f.poly.A * u * u + f.poly.B * u + f.poly.C + 400;
    }
    *fit = f;
    return Result::success();
}

} // namespace orbane::calibration
