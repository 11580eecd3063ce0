#pragma once

// Small stateless helpers shared by every parser: tolerant text-to-number reading and the
// little linear solvers of the peak and calibration code.
//
// The text helpers are deliberately forgiving in the same way the instrument's replies and the
// program's data files need: decimal commas are accepted, units and stray characters are dropped,
// blanks count as zeros. They never throw; HexStrToWord is the one helper that can fail and says so
// through its optional result.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace orbane::analysis {

// Extended precision as used by the elimination and the spectra (80-bit on x86 with GCC/Clang).
using Extended = long double;

// Equation matrix of DoGauss: row i holds the coefficients of equation i in columns 0..count and
// its right-hand side in column count + 1 (so count <= 8).
using GaussMatrix = std::array<std::array<Extended, 10>, 10>;

// Gaussian elimination with back substitution, in place. Pivoting takes the first non-zero entry
// below a zero pivot (not the largest); a zero pivot that cannot be replaced is skipped, and only a
// zero last diagonal element is reported (false). On success row i, column count + 1 holds
// variable i. A count outside 0..8 is rejected with false and leaves the matrix untouched.
bool DoGauss(GaussMatrix &GL, int count);

// Parabola y = A*x^2 + B*x + C through three points passed as (y, x) pairs. Always returns true,
// as callers expect; with two equal x values A, B, C are whatever the elimination left.
bool GL2Grades(double y1, double x1, double y2, double x2, double y3, double x3, double &A, double &B, double &C);

// The first value when it is greater than the second, else the second.
double max(double a, double b);
// The second value when the first is greater than the second, else the first.
double min(double a, double b);

// Tolerant number reading: the first "," becomes ".", one "°" and one "%" are dropped, then every
// character other than + - . 0-9 E e is deleted. Empty text gives 0. The longest leading part that
// forms a number is converted ("1.2.3" gives 1.2, a lone sign gives 0).
double GetVal(const QString &s);

// Reads the field before the first occurrence of substr (or the whole text when there is none) with
// GetVal, then deletes that field and the separator's first character from s. Without a separator the
// text stays as it is, so a further call returns the same value again.
double GetNextVal(QString &s, const QString &substr);

// s without any occurrence of sn.
QString DelThisChar(QChar sn, const QString &s);
// s with every occurrence of sn replaced by n.
QString ReplaceThisChar(QChar sn, const QString &s, QChar n);

// Every blank becomes "0", then the text is read as a decimal integer (a leading "$" makes it
// hexadecimal). Reading stops at the first character that does not fit; what was read so far is the
// result (an empty text gives 0). Hexadecimal wraps to 32 bits ("$FFFFFFFF" is -1); decimal reading
// stops before a digit that would leave the 32-bit range.
std::int32_t StrToIntEmpty(const QString &s);

// The value of a hexadecimal digit (either case), -1 for any other character.
int hexDigit(char16_t u);

// 0 for empty text, otherwise StrToIntEmpty("$" + s).
std::int32_t HexStrToInt(const QString &s);

// 0 for empty text; otherwise the text must consist of hexadecimal digits only and fit 32 bits.
// Anything else is an error the caller must handle: the result is then empty.
std::optional<std::uint32_t> HexStrToWord(const QString &s);

// v in fixed notation with `decimals` decimals and the given decimal separator (the user's locale
// separator for screens and files). Never depends on the C locale.
QString formatFixed(double v, int decimals, QChar decimalPoint = QLatin1Char('.'));

} // namespace orbane::analysis
