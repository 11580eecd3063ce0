/*
 * Turns loosely written text into numbers and solves small linear systems, keeping no state
 * between calls. The text readers first clean their input and then convert the longest part that
 * fits, so odd input ends in a shorter number or 0; HexStrToWord rejects it instead. The solver
 * works in place: sortStep brings the matrix to upper triangular form, DoGauss substitutes
 * backwards, and GL2Grades uses both for a parabola.
 */
#include "analysis/numeric.h"

#include <limits>

namespace orbane::analysis {

namespace {

// Forward elimination, one pivot per call; recursion depth is bounded by count + 1 <= 9.
void sortStep(GaussMatrix &GL, int count, int si, int sj) {
    if (si > count || sj > count + 1)
        return;
    // A zero pivot is replaced by the first lower row with a non-zero entry in this column. The
    // search stops at row count at the latest, so the test after the loop decides whether that
    // last row is usable.
    if (si < count && GL[si][sj] == 0) {
        int r = si + 1;
        while (r < count && GL[r][sj] == 0)
            ++r;
        if (GL[r][sj] != 0) {
            for (int c = 0; c <= count + 1; ++c) {
                // The swap goes through a double, so swapped entries are rounded to double precision.
                const double tmp = static_cast<double>(GL[si][c]);
                GL[si][c] = GL[r][c];
                GL[r][c] = tmp;
            }
        }
    }
    // The pivot is copied before the row is divided, because the first division overwrites
    // GL[si][sj] itself. A pivot of 0 means that nothing below it is non-zero either, so the
    // elimination loop then changes nothing.
    const double p = static_cast<double>(GL[si][sj]);
    if (p != 1 && p != 0) {
        for (int c = sj; c <= count + 1; ++c)
            GL[si][c] = GL[si][c] / p;
    }
    for (int r = si + 1; r <= count; ++r) {
        const double q = static_cast<double>(GL[r][sj]);
        if (q != 0) {
            for (int c = sj; c <= count + 1; ++c)
                GL[r][c] = GL[r][c] - GL[si][c] * q;
        }
    }
    sortStep(GL, count, si + 1, sj + 1);
}

bool isNumberChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.' || u == u'E' || u == u'e';
}

// Longest leading part of s (already filtered to ASCII number characters) that forms a decimal
// floating-point number: [sign] digits [. digits] [(E|e) [sign] digits].
double convertLeadingNumber(const QString &s) {
    const int n = s.size();
    int i = 0;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    int digits = 0;
    while (i < n && s[i].isDigit()) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && s[i].isDigit()) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    int end = i;
    if (i < n && (s[i] == u'E' || s[i] == u'e')) {
        int j = i + 1;
        if (j < n && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        int expDigits = 0;
        while (j < n && s[j].isDigit()) {
            ++j;
            ++expDigits;
        }
        // The exponent counts only when it has digits. "3 sec" reaches this point as "3e" and
        // still gives 3.
        if (expDigits > 0)
            end = j;
    }
    // Qt's conversion always uses '.' as the decimal point, whatever the C locale says. Out-of-range
    // exponents give +-infinity (or 0 for underflow), as the standard conversion does.
    bool ok = false;
    const double v = s.left(end).toDouble(&ok);
    return v == v ? v : 0.0;
}


} // namespace

int hexDigit(char16_t u) {
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

bool DoGauss(GaussMatrix &GL, int count) {
    // Column count + 1 must exist for the right-hand side, so 8 is the largest count that fits ten
    // columns.
    if (count < 0 || count + 1 >= static_cast<int>(GL.size()))
        return false;
    sortStep(GL, count, 0, 0);
    if (GL[count][count] == 0)
        return false;
    // Solving runs from the last row up, since row i needs the finished values of the rows below
    // it. With rows (1, 2 | 5) and (0, 1 | 2), the second variable is 2 and the first becomes 5 -
    // 2 * 2 = 1.
    for (int i = count; i >= 0; --i) {
        for (int k = i + 1; k <= count; ++k)
            GL[i][count + 1] = GL[i][count + 1] - GL[i][k] * GL[k][count + 1];
    }
    return true;
}

bool GL2Grades(double y1, double x1, double y2, double x2, double y3, double x3, double &A, double &B, double &C) {
    GaussMatrix GL{};
    const double xs[3] = {x1, x2, x3};
    const double ys[3] = {y1, y2, y3};
    for (int r = 0; r < 3; ++r) {
        // The square is formed in Extended, so it is not rounded to double before the elimination.
        // The points (1, 1), (2, 4) and (3, 9) give the rows (1, 1, 1 | 1), (4, 2, 1 | 4) and (9,
        // 3, 1 | 9), which solve to A = 1, B = 0, C = 0.
        GL[r][0] = static_cast<Extended>(xs[r]) * xs[r];
        GL[r][1] = xs[r];
        GL[r][2] = 1;
        GL[r][3] = ys[r];
    }
    DoGauss(GL, 2); // not checked, by design: see the header
    A = static_cast<double>(GL[0][3]);
    B = static_cast<double>(GL[1][3]);
    C = static_cast<double>(GL[2][3]);
    return true;
}

double max(double a, double b) {
    return a > b ? a : b;
}

double min(double a, double b) {
    return a > b ? b : a;
}

double GetVal(const QString &s) {
    QString t = s;
    const int comma = t.indexOf(u',');
    // Only the first comma becomes a point; later ones fall to the filter, so "1,234,5" is read as
    // 1.2345.
    if (comma >= 0)
        t[comma] = u'.';
    const int degree = t.indexOf(QChar(0x00B0));
    if (degree >= 0)
        t.remove(degree, 1);
    const int percent = t.indexOf(u'%');
    if (percent >= 0)
        t.remove(percent, 1);
    QString filtered;
    filtered.reserve(t.size());
    for (const QChar c : std::as_const(t)) {
        if (isNumberChar(c))
            filtered.append(c);
    }
    if (filtered.isEmpty())
        return 0.0;
    return convertLeadingNumber(filtered);
}

double GetNextVal(QString &s, const QString &substr) {
    // An empty separator would be found at position 0 and cost s one character per call, so it is
    // treated as not found. With ";" the text "12;34" gives 12 and leaves "34".
    const int p = substr.isEmpty() ? -1 : s.indexOf(substr);
    const double v = GetVal(p >= 0 ? s.left(p) : s);
    if (p >= 0)
        s.remove(0, p + 1);
    return v;
}

QString DelThisChar(QChar sn, const QString &s) {
    QString r = s;
    r.remove(sn);
    return r;
}

QString ReplaceThisChar(QChar sn, const QString &s, QChar n) {
    QString r = s;
    r.replace(sn, n);
    return r;
}

std::int32_t StrToIntEmpty(const QString &s) {
    QString t = s;
    // Blanks count by position: " 12" gives 12, but "12 " gives 120. A blank before a sign becomes
    // a digit, so " -5" stops at the sign and gives 0.
    t.replace(u' ', u'0');
    const int n = t.size();
    int i = 0;
    bool negative = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    if (i < n && t[i] == u'$') {
        ++i;
        std::uint32_t v = 0;
        int digits = 0;
        while (i < n && digits < 8) {
            const int d = hexDigit(t[i].unicode());
            if (d < 0)
                break;
            v = (v << 4) | static_cast<std::uint32_t>(d);
            ++i;
            ++digits;
        }
        const auto signedValue = static_cast<std::int32_t>(v);
        // Negating in unsigned arithmetic wraps instead of overflowing a signed value; "-$10"
        // gives -16.
        return negative ? static_cast<std::int32_t>(0u - v) : signedValue;
    }
    std::int64_t v = 0;
    // The negative limit is one larger, so "-2147483648" is read in full, while "2147483648" stops
    // before its last digit and gives 214748364.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    while (i < n && t[i].unicode() >= u'0' && t[i].unicode() <= u'9') {
        const std::int64_t next = v * 10 + (t[i].unicode() - u'0');
        if (next > limit)
            break;
        v = next;
        ++i;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

std::int32_t HexStrToInt(const QString &s) {
    if (s.isEmpty())
        return 0;
    return StrToIntEmpty(QStringLiteral("$") + s);
}

std::optional<std::uint32_t> HexStrToWord(const QString &s) {
    if (s.isEmpty())
        return 0u;
    std::uint64_t v = 0;
    for (const QChar c : s) {
        const int d = hexDigit(c.unicode());
        if (d < 0)
            return std::nullopt;
        v = (v << 4) | static_cast<std::uint64_t>(d);
        // Testing after each digit keeps v below 36 bits, so the shift cannot overflow. Leading
        // zeros are free: "00000000FF" is 255 although it has ten digits.
        if (v > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

QString formatFixed(double v, int decimals, QChar decimalPoint) {
    QString s = QString::number(v, 'f', decimals);
    if (decimalPoint != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), decimalPoint);
    return s;
}

} // namespace orbane::analysis
