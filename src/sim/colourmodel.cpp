#include "colourmodel.h"

#include "analysis/colorimetry.h"

#include <algorithm>

namespace orbane::sim::colour {

std::array<double, 3> sensorSignals(const std::array<double, 3> &xyz, Light light) {
    // The filters overlap: each channel sees a positive mix of X, Y and Z, scaled to the sensor's counts.
    static const double filters[9] = {0.60, 0.30, 0.05, 0.20, 0.70, 0.10, 0.00, 0.10, 0.90};
    constexpr double kCounts = 1.0 / 20.0;
    // Channel gains under each LED: what the slopes correct.
    static const double f365[3] = {0.93, 1.08, 0.96};
    static const double f256[3] = {1.12, 0.91, 0.84};
    const double *gain = light == Light::Uv256 ? f256 : f365;
    std::array<double, 3> s{};
    for (size_t c = 0; c < 3; ++c) {
        const double v = filters[3 * c] * xyz[0] + filters[3 * c + 1] * xyz[1] + filters[3 * c + 2] * xyz[2];
        s[c] = std::max(0.0, v * kCounts * gain[c]);
    }
    return s;
}

Report firmwareColour(const SimState &s, const std::array<double, 3> &xyz, Light light) {
    const int slopeBase = light == Light::Uv256 ? ee::UV256SLOPER : ee::UV365SLOPER;
    const std::array<double, 3> raw = sensorSignals(xyz, light);
    Report r;
    for (int c = 0; c < 3; ++c)
        r.rgb[static_cast<size_t>(c)] = raw[static_cast<size_t>(c)] * s.factoryWord(slopeBase + c) / 10000.0;
    analysis::T3x3Matrix m{};
    for (int j = 0; j < 9; ++j)
        m[static_cast<size_t>(j)] = static_cast<int16_t>(s.factoryWord(ee::RGB00 + j)) / 10000.0;
    analysis::ConvertCSpace(r.rgb[0], r.rgb[1], r.rgb[2], r.xyz[0], r.xyz[1], r.xyz[2], m);
    return r;
}

} // namespace orbane::sim::colour
