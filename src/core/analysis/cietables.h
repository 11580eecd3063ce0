#pragma once

// Spectral tables of the colour science, 1 nm steps (generated from data/cie by tools/gen_cie_tables.py).

#include <array>

namespace orbane::analysis {

// Row k = 400 + k nm. Column 0: illuminant weight W (0.70..1.0) of the phosphorescence colour;
// columns 1..3: CIE 1931 2 deg observer x, y, z; columns 4..6: CIE 1964 10 deg observer x10, y10, z10.
extern const std::array<std::array<double, 7>, 301> CIESpectrum;

// Index i = 300 + i nm (300..780 nm): relative spectral power of the program's D65 illuminant.
extern const std::array<double, 481> CIED65Spektrum;

// Row k = 400 + k nm. Column 0 equals CIED65Spektrum; columns 1..3 are the colour-matching values
// drawn by the CIE overlay of the spectral chart.
extern const std::array<std::array<double, 4>, 301> CIESpectrum10;

constexpr int kCIEFirstNm = 400;
constexpr int kCIELastNm = 700;
constexpr int kD65FirstNm = 300;
constexpr int kD65LastNm = 780;

} // namespace orbane::analysis
