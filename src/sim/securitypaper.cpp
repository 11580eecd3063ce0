/*
 * Computes the paper's light per wavelength as fluorescence plus reflected LED light, both taken
 * from SimModel, and prints the parts beside their sum.
 */
#include "securitypaper.h"

#include "simmodel.h"

namespace orbane::sim {

namespace {
double reflected(double nm) {
    // The reflected LED light as rawSignalIdeal counts it for the F365 LED.
    return SimModel::reflectance(Sample::SecurityPaper, nm) * SimModel::led365(nm) * 400.0;
}
} // namespace

double securityPaperLight(double nm) {
    return SimModel::emission(Sample::SecurityPaper, Light::Uv365, nm) + reflected(nm);
}

QByteArray securityPaperReferenceFile() {
    QByteArray out = "nm\tEmission\tReflected\tREF\r\n";
    // 700 is included. The sum is formed before rounding, so its last decimal can differ from the
    // sum of the two printed parts.
    for (int nm = 400; nm <= 700; ++nm)
        out += QByteArray::number(nm) + '\t' +
               QByteArray::number(SimModel::emission(Sample::SecurityPaper, Light::Uv365, nm), 'f', 6) + '\t' +
               QByteArray::number(reflected(nm), 'f', 6) + '\t' + QByteArray::number(securityPaperLight(nm), 'f', 6) +
               "\r\n";
    return out;
}

} // namespace orbane::sim
