#include "analysis/colorimetry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orbane::analysis;

namespace {

TEST(Colorimetry, CompandingSwitchesBranchAtTheThreshold) {
    EXPECT_NEAR(f(0.008856), 7.7867 * 0.008856 + 16.0 / 116.0, 1e-15);
    EXPECT_NEAR(f(0.008856), 0.2068900, 1e-7);
    EXPECT_NEAR(f(0.008857), std::cbrt(0.008857), 1e-12);
    EXPECT_NEAR(f(0.008857), 0.2069008, 1e-7);
    EXPECT_NEAR(f(1.0), 1.0, 1e-15);
    EXPECT_NEAR(f(0.0), 16.0 / 116.0, 1e-15);
}

TEST(Colorimetry, LabUsesTheProgramsWhitePoint) {
    double L, a, b;
    GetLabD65(104.79, 106.41, 98.6, L, a, b);
    EXPECT_NEAR(L, 100, 1e-9);
    EXPECT_NEAR(a, 0, 1e-9);
    EXPECT_NEAR(b, 0, 1e-9);
    GetLabD65(0, 0, 0, L, a, b);
    EXPECT_NEAR(L, 0, 1e-9);
    EXPECT_NEAR(a, 0, 1e-9);
    EXPECT_NEAR(b, 0, 1e-9);
    // A mid grey with a slight blue cast: Y at 18.42 % of the white gives L = 50.
    GetLabD65(104.79 * 0.1842, 106.41 * 0.1842, 98.6 * 0.2, L, a, b);
    EXPECT_NEAR(L, 116 * std::cbrt(0.1842) - 16, 1e-9);
    EXPECT_NEAR(a, 0, 1e-9);
    EXPECT_LT(b, 0);
}

TEST(Colorimetry, DeltaE) {
    EXPECT_EQ(GetDe(50, 1, 2, 50, 1, 2), 0);
    EXPECT_DOUBLE_EQ(GetDe(50, 0, 0, 53, 4, 0), 5);
    EXPECT_DOUBLE_EQ(GetDe(53, 4, 0, 50, 0, 0), 5);
}

TEST(Colorimetry, ConvertAndTrim) {
    double R, G, B;
    ConvertCSpace(1, 2, 3, R, G, B, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(R, 14);
    EXPECT_EQ(G, 32);
    EXPECT_EQ(B, 50);
    R = -0.1, G = 255, B = 255.5;
    TrimCSpace(R, G, B);
    EXPECT_EQ(R, 0);
    EXPECT_EQ(G, 255);
    EXPECT_EQ(B, 255);
}

TEST(Colorimetry, DisplayColourIsClampedAndRoundedHalfToEven) {
    EXPECT_EQ(GetRGBXYZM(300, -5, 127.5, One2One), 255u + 256u * 0 + 65536u * 128);
    EXPECT_EQ(GetRGBXYZM(0.5, 1.5, 2.5, One2One), 0u + 256u * 2 + 65536u * 2);
    // sRGB of the sRGB white (D65, Y = 100 scaled to 255) is white.
    const std::uint32_t white = GetRGBXYZM(0.95047 * 255, 255, 1.08883 * 255, sRGB);
    EXPECT_EQ(white, 0xFFFFFFu);
    // An ordinal outside the catalogue falls back to 1:1 instead of reading past the table.
    EXPECT_EQ(GetRGBXYZM(1, 2, 3, 99), 1u + 256u * 2 + 65536u * 3);
    // Non-finite input (0 * NaN is NaN in every row) shows as black rather than an undefined cast.
    EXPECT_EQ(GetRGBXYZM(NAN, 2, 3, One2One), 0u);
}

TEST(Colorimetry, EveryRgbToXyzMatrixInvertsItsXyzToRgbMatrix) {
    for (int m = 0; m < kColourSpaceCount; ++m) {
        const T3x3Matrix p = multiply(RGB2XYZ[m], XYZ2RGB[m]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(p[i * 3 + j], i == j ? 1.0 : 0.0, 1e-5) << CSpacenames[m] << " " << i << "," << j;
    }
}

TEST(Colorimetry, CatalogueNamesAndIdentity) {
    EXPECT_STREQ(CSpacenames[One2One], "1:1");
    EXPECT_STREQ(CSpacenames[BruceRGB], "BruceRGB");
    EXPECT_STREQ(CSpacenames[AdobeRGB], "AdobeRGB");
    EXPECT_EQ(colourSpaceNames().size(), 17);
    const T3x3Matrix identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(XYZ2RGB[One2One], identity);
    EXPECT_EQ(RGB2XYZ[One2One], identity);
    // Spot values of the published tables.
    EXPECT_EQ(XYZ2RGB[sRGB][0], 3.2404542);
    EXPECT_EQ(RGB2XYZ[AdobeRGB][8], 0.757371);
}

} // namespace
