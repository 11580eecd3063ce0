#pragma once

// The UV glass reference of the simulated instrument ("uv-glass"): a fluorescent white glass whose
// emission is certified, and the instrument's F256 response relative to F365.
//
// The glass emits a broad band around 445 nm. Its certificate gives the emission in the instrument's
// calibrated F365 scale; the sensor's factory-default UV365H table reads it at 82 % of that (with the
// table's own ripple), so an uncalibrated F365 of the glass is far from the certificate and a correct
// UV365H calibration brings it there. Under the 256 nm LED every sample fluoresces at 0.55 of its F365
// emission as the sensor counts it; the UV256 calibration's ratio brings F256 to two thirds of F365.
// "ORBANEF365F256.txt", shipped with the program, is the certificate as the program reads it.

#include <QByteArray>

namespace orbane::sim::uv {

constexpr double kCertifiedPeak = 1000.0; // certified emission at 445 nm, calibrated F365 scale
constexpr double kPeakNm = 445.0;
constexpr double kWidthNm = 48.0;
constexpr double kDefaultReads = 0.82; // what the default UV365H table makes of the certificate
constexpr double kF256Response = 0.55; // F256 / F365 emission as the sensor counts it

// The certified emission at nm (calibrated F365 scale).
double certifiedEmission(double nm);
// The glass's F365 emission in the sensor's counts at full power.
double glassEmission(double nm);
// The reference file: a header, then per nm from 310 to 700 the tab-separated fields nm, relative
// emission, F256 emission, F365 emission; the emission fields in the file's unit (x 400 / 0.35 gives the
// calibrated F365 scale).
QByteArray referenceFileText();

} // namespace orbane::sim::uv
