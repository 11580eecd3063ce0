#pragma once

// Colour science: L*a*b* with the program's own white point, dE, the catalogue of RGB colour spaces
// and the conversion of XYZ to a displayable colour. Plain data and pure functions.

#include <QStringList>

#include <array>
#include <cstdint>

namespace orbane::analysis {

// The 17 colour spaces; the ordinal selects the matrices of XYZ2RGB and RGB2XYZ and the list entry
// of the colour-space boxes.
enum TCSpace {
    One2One,
    sRGB,
    WideGamutRGB,
    SMPTEc,
    NTSC,
    PalSecam,
    EktaSpace,
    ProPhoto,
    ECiRGB,
    DonRGB,
    ColorMatch,
    CIERGB,
    BruceRGB,
    BetaRGB,
    BestRGB,
    AppleRGB,
    AdobeRGB,
};
constexpr int kColourSpaceCount = 17;

// Nine values row by row: m0 m1 m2 / m3 m4 m5 / m6 m7 m8.
using T3x3Matrix = std::array<double, 9>;

// Display names indexed by TCSpace ("1:1", "sRGB", ...).
extern const std::array<const char *, kColourSpaceCount> CSpacenames;
// The same names as a list, for combo boxes.
QStringList colourSpaceNames();

// XYZ to linear RGB, one matrix per colour space.
extern const std::array<T3x3Matrix, kColourSpaceCount> XYZ2RGB;
// Linear RGB back to XYZ: the inverse of XYZ2RGB of the same ordinal, for every ordinal.
extern const std::array<T3x3Matrix, kColourSpaceCount> RGB2XYZ;

// 1/3 in extended precision, the exponent of the cube root of f.
constexpr long double EinDrittel = 1.0L / 3.0L;

// L*a*b* companding: cube root above 0.008856, else 7.7867 * v + 16/116 (the factor is 7.7867).
double f(double v);

// L*a*b* of X, Y, Z against the program's white point Xn = 104.79, Yn = 106.41, Zn = 98.6.
// Callers pass the XYZ values as the measurement table shows them.
void GetLabD65(double X, double Y, double Z, double &L, double &a, double &b);

// CIE 1976 colour difference (Euclidean distance in L*a*b*).
double GetDe(double L1, double a1, double b1, double L2, double a2, double b2);

// R, G, B = M * (X, Y, Z); no gamma, no clamping.
void ConvertCSpace(double X, double Y, double Z, double &R, double &G, double &B, const T3x3Matrix &M);

// Clamps each component to 0..255.
void TrimCSpace(double &R, double &G, double &B);

// Displayable colour of X, Y, Z in colour space M: converted, clamped, rounded (halves to even),
// packed as red + 256 * green + 65536 * blue. An ordinal outside the catalogue uses One2One.
std::uint32_t GetRGBXYZM(double X, double Y, double Z, int M);

// Product of two matrices (row by row), used to check that a pair of matrices are inverse.
T3x3Matrix multiply(const T3x3Matrix &a, const T3x3Matrix &b);
// Inverse of a 3x3 matrix; the identity when the matrix is singular.
T3x3Matrix inverse(const T3x3Matrix &m);

} // namespace orbane::analysis
