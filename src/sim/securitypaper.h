#pragma once

// The UV-dull security paper as the UV dullness calibration sees it: its light under the 365 nm LED
// before the sensor's response (the faint fluorescence near 450 nm and the reflected LED), which is the
// reference the program's reference file "ORBANEUVDullnessCAL.txt" holds for this paper. After the
// program has written reference / raw signal per pixel into the UV365L table, a dullness reading of the
// paper gives this light back.

#include <QByteArray>

namespace orbane::sim {

double securityPaperLight(double nm);
// The reference file for the paper: a header line and one line per nm from 400 to 700 (the 301 lines
// the program reads): wavelength, emission, reflected LED and their sum, TAB-separated, 6 decimals.
QByteArray securityPaperReferenceFile();

} // namespace orbane::sim
