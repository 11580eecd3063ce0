/*
 * Converts XYZ colour values to L*a*b* and to packed display colours, and holds the matrices for
 * both directions between XYZ and RGB. GetLabD65 scales by the white point and sends each ratio
 * through f; GetRGBXYZM picks a matrix by ordinal, then runs ConvertCSpace, TrimCSpace and
 * rounding in that order. The name list and both matrix tables are parallel arrays indexed by
 * TCSpace. The tables are constant once built, and the functions keep no state between calls.
 */
#include "analysis/colorimetry.h"

#include <cmath>

namespace orbane::analysis {

const std::array<const char *, kColourSpaceCount> CSpacenames = {
    "1:1",    "sRGB",       "WideGamutRGB", "SMPTEc",   "NTSC",    "PalSecam", "EktaSpace", "ProPhoto", "ECiRGB",
    "DonRGB", "ColorMatch", "CIERGB",       "BruceRGB", "BetaRGB", "BestRGB",  "AppleRGB",  "AdobeRGB",
};

QStringList colourSpaceNames() {
    QStringList names;
    for (const char *n : CSpacenames)
        names << QString::fromLatin1(n);
    return names;
}

// Row order must follow TCSpace, here as in CSpacenames and RGB2XYZ. A new space needs the same
// place in each of them: std::array accepts too few rows and fills the rest with zeros, so the
// compiler does not report a missing one.
const std::array<T3x3Matrix, kColourSpaceCount> XYZ2RGB = {{
    {1, 0, 0, 0, 1, 0, 0, 0, 1},
    {3.2404542, -1.5371385, -0.4985314, -0.969266, 1.8760108, 0.041556, 0.0556434, -0.2040259, 1.0572252},
    {1.4628067, -0.1840623, -0.2743606, -0.5217933, 1.4472381, 0.0677227, 0.0349342, -0.096893, 1.2884099},
    {3.505396, -1.7394894, -0.543964, -1.0690722, 1.9778245, 0.0351722, 0.05632, -0.1970226, 1.0502026},
    {1.3459433, -0.2556075, -0.0511118, -0.5445989, 1.5081673, 0.0205351, 0, 0, 1.2118128},
    {2.3706743, -0.9000405, -0.4706338, -0.513885, 1.4253036, 0.0885814, 0.0052982, -0.0146949, 1.0093968},
    {2.041369, -0.5649464, -0.3446944, -0.969266, 1.8760108, 0.041556, 0.0134474, -0.1183897, 1.0154096},
    {2.9515373, -1.2894116, -0.4738445, -1.0851093, 1.9908566, 0.0372026, 0.0854934, -0.2694964, 1.0912975},
    {3.0628971, -1.3931791, -0.4757517, -0.969266, 1.8760108, 0.041556, 0.0678775, -0.2288548, 1.069349},
    {1.9099961, -0.5324542, -0.2882091, -0.9846663, 1.999171, -0.0283082, 0.0583056, -0.1183781, 0.8975535},
    {2.0043819, -0.7304844, -0.2450052, -0.7110285, 1.6202126, 0.0792227, 0.0381263, -0.086878, 1.2725438},
    {1.7552599, -0.4836786, -0.253, -0.5441336, 1.5068789, 0.0215528, 0.0063467, -0.0175761, 1.2256959},
    {1.683227, -0.4282363, -0.2360185, -0.7710229, 1.7065571, 0.04469, 0.0400013, -0.0885376, 1.272364},
    {2.7454669, -1.1358136, -0.4350269, -0.969266, 1.8760108, 0.041556, 0.0112723, -0.1139754, 1.0132541},
    {2.6422874, -1.223427, -0.3930143, -1.1119763, 2.0590183, 0.0159614, 0.0821699, -0.2807254, 1.4559877},
    {1.7603902, -0.4881198, -0.2536126, -0.7126288, 1.6527432, 0.0416715, 0.0078207, -0.0347411, 1.2447743},
    {1.7827618, -0.4969847, -0.2690101, -0.9593623, 1.9477962, -0.0275807, 0.0859317, -0.1744674, 1.3228273},
}};

namespace {

// A function rather than a plain initialiser because one row is computed. The empty row holds the
// place of BruceRGB so that the rows after it keep their ordinals.
std::array<T3x3Matrix, kColourSpaceCount> makeRGB2XYZ() {
    std::array<T3x3Matrix, kColourSpaceCount> t = {{
        {1, 0, 0, 0, 1, 0, 0, 0, 1},
        {0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522, 0.072175, 0.0193339, 0.119192, 0.9503041},
        {0.7161046, 0.1009296, 0.1471858, 0.2581874, 0.7249378, 0.0168748, 0, 0.0517813, 0.7734287},
        {0.3935891, 0.3652497, 0.1916313, 0.2124132, 0.7010437, 0.0865432, 0.0187423, 0.1119313, 0.9581563},
        {0.7976749, 0.1351917, 0.0313534, 0.2880402, 0.7118741, 0.0000857, 0, 0, 0.82521},
        {0.488718, 0.3106803, 0.2006017, 0.1762044, 0.8129847, 0.0108109, 0, 0.0102048, 0.9897952},
        {0.5767309, 0.185554, 0.1881852, 0.2973769, 0.6273491, 0.0752741, 0.0270343, 0.0706872, 0.9911085},
        {0.4497288, 0.3162486, 0.1844926, 0.2446525, 0.6720283, 0.0833192, 0.0251848, 0.1411824, 0.9224628},
        {0.430619, 0.3415419, 0.1783091, 0.2220379, 0.7066384, 0.0713236, 0.0201853, 0.1295504, 0.9390944},
        {0.6068909, 0.1735011, 0.200348, 0.2989164, 0.586599, 0.1144845, 0, 0.0660957, 1.1162243},
        {0.5938914, 0.2729801, 0.0973485, 0.2606286, 0.7349465, 0.0044249, 0, 0.0419969, 0.7832131},
        {0.6326696, 0.2045558, 0.1269946, 0.2284569, 0.7373523, 0.0341908, 0, 0.0095142, 0.8156958},
        {}, // BruceRGB: computed below
        {0.4674162, 0.2944512, 0.1886026, 0.2410115, 0.6835475, 0.075441, 0.0219101, 0.0736128, 0.9933071},
        {0.5093439, 0.3209071, 0.1339691, 0.274884, 0.6581315, 0.0669845, 0.0242545, 0.1087821, 0.6921735},
        {0.6457711, 0.1933511, 0.1250978, 0.2783496, 0.6879702, 0.0336802, 0.0037113, 0.0179861, 0.8035125},
        {0.6502043, 0.1780774, 0.1359384, 0.3202499, 0.6020711, 0.0776791, 0, 0.067839, 0.757371},
    }};
    // The published table for BruceRGB repeats the CIERGB row, which does not invert the BruceRGB
    // XYZ2RGB matrix; the calibration converts back and forth, so use the true inverse.
    t[BruceRGB] = inverse(XYZ2RGB[BruceRGB]);
    return t;
}

} // namespace

// Filled at program start by running code, while XYZ2RGB consists of constants and is ready before
// it. Static initialisers in other source files must not rely on this table being filled yet.
const std::array<T3x3Matrix, kColourSpaceCount> RGB2XYZ = makeRGB2XYZ();

// r starts at zero because the loop adds into it. The order matters: applying the product to a
// vector applies b first, then a.
T3x3Matrix multiply(const T3x3Matrix &a, const T3x3Matrix &b) {
    T3x3Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return r;
}

T3x3Matrix inverse(const T3x3Matrix &m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], g = m[5], h = m[6], i = m[7], k = m[8];
    const double A = e * k - g * i, B = -(d * k - g * h), C = d * i - e * h;
    const double det = a * A + b * B + c * C;
    // Catches an exact zero, where the divisions below would fail; a nearly singular matrix still
    // gets a result, with very large elements.
    if (det == 0)
        return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double D = -(b * k - c * i), E = a * k - c * h, F = -(a * i - b * h);
    const double G = b * g - c * e, H = -(a * g - c * d), I = a * e - b * d;
    return {A / det, D / det, G / det, B / det, E / det, H / det, C / det, F / det, I / det};
}

double f(double v) {
    // The logarithm needs a positive argument; zero, negative values and NaN fail this test and
    // take the straight line. Both branches give about 0.2069 at the threshold, so the curve has
    // no visible step there.
    if (v > 0.008856)
        return static_cast<double>(std::exp(std::log(static_cast<long double>(v)) * EinDrittel));
    return 7.7867 * v + 0.13793103448275862;
}

// At the white point the three ratios are 1 and f gives 1, so L = 116 - 16 = 100 and a = b = 0.
// For Y = 0, f gives 16/116 and L comes to 0.
void GetLabD65(double X, double Y, double Z, double &L, double &a, double &b) {
    const double fx = f(X / 104.79);
    const double fy = f(Y / 106.41);
    const double fz = f(Z / 98.6);
    L = 116 * fy - 16;
    a = 500 * (fx - fy);
    b = 200 * (fy - fz);
}

double GetDe(double L1, double a1, double b1, double L2, double a2, double b2) {
    return std::sqrt((L1 - L2) * (L1 - L2) + (a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2));
}

// X, Y and Z arrive by value, so a caller may pass the same variables as input and output.
void ConvertCSpace(double X, double Y, double Z, double &R, double &G, double &B, const T3x3Matrix &M) {
    R = M[0] * X + M[1] * Y + M[2] * Z;
    G = M[3] * X + M[4] * Y + M[5] * Z;
    B = M[6] * X + M[7] * Y + M[8] * Z;
}

// Changes the caller's variables in place. NaN fails both comparisons and passes through
// unchanged, which is why GetRGBXYZM tests for it again.
void TrimCSpace(double &R, double &G, double &B) {
    for (double *v : {&R, &G, &B}) {
        if (*v < 0)
            *v = 0;
        if (*v > 255)
            *v = 255;
    }
}

// With One2One, XYZ of 10, 20, 30 is packed as 10 + 256 * 20 + 65536 * 30 = 1971210. Trimming has
// to come before packing: a component above 255 would spill into the next colour's byte.
std::uint32_t GetRGBXYZM(double X, double Y, double Z, int M) {
    if (M < 0 || M >= kColourSpaceCount)
        M = One2One;
    double R, G, B;
    ConvertCSpace(X, Y, Z, R, G, B, XYZ2RGB[M]);
    TrimCSpace(R, G, B);
    auto component = [](double v) -> std::uint32_t {
        if (!(v >= 0)) // NaN from non-finite input shows as black rather than an undefined cast
            return 0;
        // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
        return static_cast<std::uint32_t>(std::nearbyint(v)); // current rounding mode: halves to even
    };
    return component(R) + 256u * component(G) + 65536u * component(B);
}

} // namespace orbane::analysis
