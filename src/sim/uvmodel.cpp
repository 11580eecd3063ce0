/*
 * One Gaussian curve feeds both the sensor counts and the reference table, so the two always agree
 * in shape.
 */
#include "uvmodel.h"

#include <cmath>
#include <cstdio>

namespace orbane::sim::uv {

double certifiedEmission(double nm) {
    // The width is the 1/e half-width, not a sigma: at 493 nm u is 1, giving about 367.9.
    const double u = (nm - kPeakNm) / kWidthNm;
    return kCertifiedPeak * std::exp(-u * u);
}

double glassEmission(double nm) {
    return kDefaultReads * certifiedEmission(nm);
}

QByteArray referenceFileText() {
    constexpr double kFileUnit = 0.35 / 400.0;
    QByteArray text = "nm\tRelative\tF256\tF365\r\n";
    char line[96];
    for (int nm = 310; nm <= 700; ++nm) {
        const double e = certifiedEmission(nm);
        // At 445 nm e is 1000, so the row holds 1.000000, 0.58333333 and 0.87500000.
        std::snprintf(line, sizeof line, "%d\t%.6f\t%.8f\t%.8f\r\n", nm, e / kCertifiedPeak, e * kFileUnit * 2.0 / 3.0,
                      e * kFileUnit);
        text += line;
    }
    return text;
}

} // namespace orbane::sim::uv
