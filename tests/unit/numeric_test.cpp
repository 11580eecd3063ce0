/*
 * Checks the number helpers of the analysis code: tolerant reading of decimals, integer and hex
 * parsing, character removal, max/min, Gauss elimination and a parabola fit. The tolerant readers
 * are driven by tables of input and expected value, so a new case is one more entry. The matrix
 * tests fill an augmented matrix, let DoGauss overwrite it in place and read the solution from the
 * column after the coefficients. Extended results are cast to double before the comparison.
 */
#include "analysis/numeric.h"

#include <gtest/gtest.h>

using namespace orbane::analysis;

namespace {

struct ValCase {
    const char16_t *text;
    double expected;
};

class GetValCases : public ::testing::TestWithParam<ValCase> {};

TEST_P(GetValCases, ReadsTolerantly) {
    EXPECT_DOUBLE_EQ(GetVal(QString::fromUtf16(GetParam().text)), GetParam().expected);
}

// Text before the number and units after it are skipped, and text without digits gives 0. Comma
// and point differ when repeated: in "1,234,5" the first comma is the decimal point and the second
// is passed over, giving 1.2345, while "1.2.3" ends at the second point, giving 1.2. An exponent
// without digits, as in "1e", is dropped.
INSTANTIATE_TEST_SUITE_P(Numeric, GetValCases,
                         ::testing::Values(ValCase{u"", 0}, ValCase{u"12,5 \u00B0C", 12.5}, ValCase{u"98%", 98},
                                           ValCase{u"3.2E-1 nm", 0.32}, ValCase{u"1,234,5", 1.2345},
                                           ValCase{u"-0,5", -0.5}, ValCase{u"abc", 0}, ValCase{u"  42  ", 42},
                                           ValCase{u"1.2.3", 1.2}, ValCase{u"-", 0}, ValCase{u"+7", 7},
                                           ValCase{u"1e", 1}, ValCase{u"31,5400", 31.54},
                                           ValCase{u"0,30279673", 0.30279673}, ValCase{u"5e3", 5000},
                                           ValCase{u"\u00B0%", 0}, ValCase{u"T=-12,75\u00B0", -12.75}));

TEST(Numeric, GetNextValWalksTabSeparatedFields) {
    // GetNextVal shortens the string it is given, so s has to be a variable: "1\t2\t3" becomes
    // "2\t3" and then "3".
    QString s = QStringLiteral("1\t2\t3");
    EXPECT_EQ(GetNextVal(s, QStringLiteral("\t")), 1);
    EXPECT_EQ(GetNextVal(s, QStringLiteral("\t")), 2);
    EXPECT_EQ(GetNextVal(s, QStringLiteral("\t")), 3);
    EXPECT_EQ(s, QStringLiteral("3"));
    // No separator left: the text stays and the same value comes again.
    EXPECT_EQ(GetNextVal(s, QStringLiteral("\t")), 3);
    EXPECT_EQ(s, QStringLiteral("3"));
}

TEST(Numeric, GetNextValDropsOnlyTheSeparatorsFirstCharacter) {
    QString s = QStringLiteral("4,5  6");
    // The two-blank separator is found after "4,5", but only one of its blanks is removed, so the
    // rest still starts with a blank.
    EXPECT_DOUBLE_EQ(GetNextVal(s, QStringLiteral("  ")), 4.5);
    EXPECT_EQ(s, QStringLiteral(" 6"));
}

TEST(Numeric, CharacterHelpers) {
    EXPECT_EQ(DelThisChar(u'.', QStringLiteral("1.2.3.")), QStringLiteral("123"));
    // QString compares null and empty strings as equal, so this accepts either as the result.
    EXPECT_EQ(DelThisChar(u'x', QString()), QString());
    EXPECT_EQ(ReplaceThisChar(u',', QStringLiteral("1,2,3"), u'.'), QStringLiteral("1.2.3"));
}

struct IntCase {
    const char *text;
    std::int32_t expected;
};

class StrToIntEmptyCases : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntEmptyCases, BlanksAreZeros) {
    EXPECT_EQ(StrToIntEmpty(QString::fromLatin1(GetParam().text)), GetParam().expected);
}

// A blank counts as the digit 0, so "1 2" is 102 and "$ 1" is hex 01. Reading stops at the first
// character that is no digit: "$12G4" gives 0x12. Decimal digits that no longer fit are left off,
// so eleven nines give the nine that fit into 32 bits. Hex fills the whole 32-bit pattern, which
// makes "$FFFFFFFF" -1.
INSTANTIATE_TEST_SUITE_P(Numeric, StrToIntEmptyCases,
                         ::testing::Values(IntCase{"  7", 7}, IntCase{"1 2", 102}, IntCase{"", 0}, IntCase{" 0 1", 1},
                                           IntCase{"$FF", 255}, IntCase{"$ff", 255}, IntCase{"$FFFFFFFF", -1},
                                           IntCase{"$0012", 18}, IntCase{"-12", -12}, IntCase{"12ab", 12},
                                           IntCase{"$12G4", 0x12}, IntCase{"x", 0}, IntCase{"2147483647", 2147483647},
                                           IntCase{"99999999999", 999999999}, IntCase{"-2147483648", INT32_MIN},
                                           IntCase{"$ 1", 1}));

TEST(Numeric, HexHelpers) {
    EXPECT_EQ(HexStrToInt(QStringLiteral("FF")), 255);
    EXPECT_EQ(HexStrToInt(QString()), 0);
    // 8000 must stay positive; it is not read as a signed 16-bit number.
    EXPECT_EQ(HexStrToInt(QStringLiteral("8000")), 0x8000);
    EXPECT_EQ(HexStrToWord(QStringLiteral("FFFF")), 65535u);
    EXPECT_EQ(HexStrToWord(QString()), 0u);
    EXPECT_EQ(HexStrToWord(QStringLiteral("ffffffff")), 0xFFFFFFFFu);
    // Nine digits are accepted because leading zeros do not count towards an overflow; "1FFFFFFFF"
    // in the next test needs 33 bits and is refused.
    EXPECT_EQ(HexStrToWord(QStringLiteral("000000001")), 1u);
}

TEST(Numeric, HexStrToWordReportsBadTextAsAnError) {
    for (const char *bad : {"G1", "12 ", " 12", "-1", "$FF", "1FFFFFFFF", "0x10"})
        EXPECT_FALSE(HexStrToWord(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(Numeric, MaxMinFollowTheirComparison) {
    EXPECT_EQ(orbane::analysis::max(1, 2), 2);
    EXPECT_EQ(orbane::analysis::max(3, 2), 3);
    EXPECT_EQ(orbane::analysis::min(1, 2), 1);
    EXPECT_EQ(orbane::analysis::min(3, 2), 2);
    // Equal values: max takes the second, min the first; visible with signed zeros.
    EXPECT_TRUE(std::signbit(orbane::analysis::max(0.0, -0.0)));
    // 0.0 and -0.0 compare equal, so EXPECT_EQ could not tell which argument came back; the sign
    // bit can.
    EXPECT_FALSE(std::signbit(orbane::analysis::min(0.0, -0.0)));
}

// Builds the augmented matrix row by row from the top left, the right-hand side following directly
// after the coefficients. Cells not listed stay 0. The lists must fit into GaussMatrix, as r and c
// are not checked.
GaussMatrix system(std::initializer_list<std::initializer_list<double>> rows) {
    GaussMatrix m{};
    int r = 0;
    for (const auto &row : rows) {
        int c = 0;
        for (double v : row)
            m[r][c++] = v;
        ++r;
    }
    return m;
}

TEST(Numeric, DoGaussSolvesAndReportsSingularSystems) {
    GaussMatrix m = system({{1, 1, 3}, {1, -1, 1}});
    // The second argument is the index of the last row, not the number of equations: 1 for two
    // unknowns. x + y = 3 and x - y = 1 give x = 2, y = 1, found in column 2.
    ASSERT_TRUE(DoGauss(m, 1));
    EXPECT_DOUBLE_EQ(static_cast<double>(m[0][2]), 2);
    EXPECT_DOUBLE_EQ(static_cast<double>(m[1][2]), 1);

    // The second row is twice the first, so elimination leaves no pivot for the second unknown.
    GaussMatrix singular = system({{1, 1, 1}, {2, 2, 2}});
    EXPECT_FALSE(DoGauss(singular, 1));

    GaussMatrix tooBig{};
    EXPECT_FALSE(DoGauss(tooBig, 9));
    EXPECT_FALSE(DoGauss(tooBig, -1));
}

TEST(Numeric, DoGaussSwapsInTheFirstNonZeroRow) {
    // 0x + 2y = 4, 3x + y = 5  ->  x = 1, y = 2; the first row must be swapped out.
    GaussMatrix m = system({{0, 2, 4}, {3, 1, 5}});
    ASSERT_TRUE(DoGauss(m, 1));
    // Row 1 gives y = 4 / 2 = 2, then x = 5/3 - 2 * 1/3 = 1. The coefficient above the diagonal is
    // not cleared on the way, which the last check relies on.
    EXPECT_DOUBLE_EQ(static_cast<double>(m[0][2]), 1);
    EXPECT_DOUBLE_EQ(static_cast<double>(m[1][2]), 2);
    // After the swap, row 0 is the normalised former row 1.
    EXPECT_DOUBLE_EQ(static_cast<double>(m[0][1]), 1.0 / 3.0);
}

TEST(Numeric, DoGaussSolvesALargerSystemInExtendedPrecision) {
    // Hilbert-like 4x4 system with the known solution (1, 2, 3, 4).
    GaussMatrix m{};
    const double x[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        // The right-hand side is summed in Extended from the coefficients as stored, so their
        // rounding does not move the known solution.
        Extended rhs = 0;
        for (int j = 0; j < 4; ++j) {
            m[i][j] = 1.0L / (i + j + 1);
            rhs += m[i][j] * x[j];
        }
        m[i][4] = rhs;
    }
    ASSERT_TRUE(DoGauss(m, 3));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(static_cast<double>(m[i][4]), x[i], 1e-9);
}

TEST(Numeric, GL2GradesFitsAParabolaThroughYXPairs) {
    // The start values differ from the expected 1, 0 and 1, so a result that was not written would
    // show.
    double A = 9, B = 9, C = 9;
    EXPECT_TRUE(GL2Grades(1, 0, 2, 1, 5, 2, A, B, C));
    EXPECT_NEAR(A, 1, 1e-12);
    EXPECT_NEAR(B, 0, 1e-12);
    EXPECT_NEAR(C, 1, 1e-12);

    // A real peak top: y = -2(x - 500)^2 + 1000 sampled at 499, 500, 502.
    auto y = [](double x) { return -2 * (x - 500) * (x - 500) + 1000; };
    EXPECT_TRUE(GL2Grades(y(499), 499, y(500), 500, y(502), 502, A, B, C));
    // The vertex of the fitted parabola is the peak position. Here B is 2000 and C about -499000,
    // so large terms cancel and the tolerance is wider than above.
    EXPECT_NEAR(-B / (2 * A), 500, 1e-6);

    // Two equal x values: still true, whatever the elimination left.
    EXPECT_TRUE(GL2Grades(1, 1, 2, 1, 3, 2, A, B, C));
}

} // namespace
