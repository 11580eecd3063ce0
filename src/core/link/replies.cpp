/*
 * Reply lines are taken apart by fixed columns: columns() cuts the text and GetVal turns it into a
 * number, so a short line yields shorter or empty pieces. The words of an FCON line take a
 * stricter path through hexWordAt(), which accepts a whole field or nothing. decodeRecord() picks
 * a column layout by the line's first three characters and fills the table cells by position,
 * formatting numbers with the caller's decimal point.
 */
#include "link/replies.h"

#include "analysis/colorimetry.h"
#include "analysis/numeric.h"
#include "link/eeprommap.h"

#include <algorithm>
#include <cmath>

namespace orbane::link {

using analysis::GetVal;

QString columns(const QString &s, int from, int to) {
    if (from < 1 || to < from || from > s.size())
        return QString();
    // Columns 9 to 14 become mid(8, 6); an end beyond the string is shortened by mid().
    return s.mid(from - 1, to - from + 1);
}

BannerFields decodeBanner(const QString &line) {
    BannerFields b;
    b.response = columns(line, 1, 25);
    b.label = columns(line, 1, 23);
    b.version = columns(line, 9, 14);
    b.serial = columns(line, 18, 22);
    b.id = columns(line, 24, 25);
    b.uid = static_cast<int>(std::lround(GetVal(columns(line, 27, 31))));
    return b;
}

namespace {
bool isHexDigit(QChar c) {
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

// Columns from..from+len-1 hold only characters that pass `accept`, all of them present.
template <typename Accept> bool fieldOf(const QString &s, int from, int len, Accept accept) {
    // This test keeps s.at() inside the string: a field of four from column 9 needs at least 12
    // characters.
    if (from < 1 || from + len - 1 > s.size())
        return false;
    for (int i = from - 1; i < from - 1 + len; ++i)
        if (!accept(s.at(i)))
            return false;
    return true;
}

// A field ends at a blank, at the line end or at the receive log's line-end mark.
bool endsField(const QString &s, int col) {
    // col is the column just after the field. The size test has to come first, because at() needs
    // an existing character.
    return col > s.size() || s.at(col - 1) == QLatin1Char(' ') || QStringView(s).mid(col - 1).startsWith(u"[13]");
}
} // namespace

std::optional<std::uint16_t> hexWordAt(const QString &line, int col) {
    if (!fieldOf(line, col, 4, isHexDigit) || !endsField(line, col + 4))
        return std::nullopt;
    return static_cast<std::uint16_t>(columns(line, col, col + 3).toUInt(nullptr, 16));
}

QList<QPair<int, std::int16_t>> decodeFcon(const QString &line) {
    QList<QPair<int, std::int16_t>> out;
    // A line whose index is not a number of two places (a one-digit index is padded with a blank) says
    // nothing about where its words belong.
    const auto digit = [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; };
    // A digit in column 7 also proves that the line has at least seven characters, which at(5)
    // relies on.
    if (!fieldOf(line, 7, 1, digit) || !(digit(line.at(5)) || line.at(5) == QLatin1Char(' ')) || !endsField(line, 8))
        return out;
    const int first = columns(line, 6, 7).trimmed().toInt();
    for (int k = 0; k < 8; ++k) {
        // The words start at columns 9, 14, 19 and so on up to 44: four digits and a separator
        // each.
        const int col = 9 + 5 * k;
        // Only a whole word of four hexadecimal digits counts; after a cut or garbled one the rest of
        // the line is not trusted either, and the items stay unread.
        const auto word = hexWordAt(line, col);
        if (!word)
            break;
        const int item = (first + k) % 128;
        if (item >= kUserEepromCount)
            continue; // the image has 35 places; a word beyond them is dropped
        // The 16 bits are read as a signed number, so FFFF becomes -1 and 8000 becomes -32768.
        out << qMakePair(item, static_cast<std::int16_t>(*word));
    }
    return out;
}

PolyLine decodePolyLine(const QString &line) {
    PolyLine p;
    if (line.startsWith(QLatin1String("LUMILASS")) || line.startsWith(QLatin1String("PEAKPOLY"))) {
        p.kind = line.startsWith(QLatin1String("LUMILASS")) ? PolyLine::Local : PolyLine::Peak;
        const QString digit = columns(line, 10, 10);
        // The kind is set even when the row is not a digit, so a caller has to check the row as
        // well.
        p.row = digit.size() == 1 && digit[0].isDigit() ? digit.toInt() : -1;
        p.value = columns(line, 29, 48).trimmed();
    } else if (line.startsWith(QLatin1String("SENSOR"))) {
        p.kind = PolyLine::Sensor;
        // The keyword is two letters shorter than the other two, so its fields lie two columns
        // further left.
        const QString digit = columns(line, 8, 8);
        p.row = digit.size() == 1 && digit[0].isDigit() ? digit.toInt() : -1;
        p.value = columns(line, 27, 46).trimmed();
    }
    return p;
}

BatteryFields decodeBattery(const QString &line) {
    BatteryFields f;
    f.battery = static_cast<int>(std::lround(GetVal(columns(line, 9, 13))));
    f.temperature = GetVal(columns(line, 32, 37));
    return f;
}

namespace {

QString fixed(double v, int decimals, QChar point) {
    return analysis::formatFixed(v, decimals, point);
}

QString ledName(QChar c) {
    if (c == QLatin1Char('0'))
        return QStringLiteral("F256");
    if (c == QLatin1Char('1'))
        return QStringLiteral("F365");
    // Any other character counts as VIS, also the null character passed for a line that is too
    // short.
    return QStringLiteral("VIS");
}

} // namespace

bool isWellFormedSerial(const QString &serial) {
    if (serial.size() != 5)
        return false;
    for (const QChar c : serial)
        if (!(c.isDigit() || (c.isLetter() && c.unicode() < 128)))
            return false;
    return true;
}

RecordRow decodeRecord(const QString &line, QChar point) {
    RecordRow r;
    // The cells exist from the start, so they can be set by index in any order, and those a record
    // kind does not have stay empty.
    r.cells = QStringList(QList<QString>(kTableColumns));
    const QString marker = line.left(3);
    // A marker other than MKB or MKD is decoded as a colour record; it is not rejected.
    r.kind = marker == QLatin1String("MKB")   ? RecordRow::BiFl
             : marker == QLatin1String("MKD") ? RecordRow::DRef
                                              : RecordRow::Colour;
    const QChar led = line.size() >= 6 ? line[5] : QChar();
    r.ledDigit = led.unicode() - 48;
    r.cells[1] = ledName(led);
    // Takes a start column and a width: num(36, 7) reads columns 36 to 42.
    auto num = [&](int col, int width) { return GetVal(columns(line, col, col + width - 1)); };
    r.L = num(36, 7);
    r.a = num(45, 7);
    r.b = num(54, 7);

    // The column numbers are parameters because colour and dRef records hold the peaks at
    // different places. The first peak fills its two cells even when its height is 0, while the
    // cells of an absent second or third peak stay empty.
    auto peaks = [&](int posCol1, int hCol1, int posCol2, int hCol2, int posCol3, int hCol3) {
        const double h1 = num(hCol1, 6);
        r.cells[13] = QString::number(std::lround(num(posCol1, 3)));
        r.cells[14] = fixed(h1, 1, point);
        // A peak is shown only when it and the peak before it have a height.
        const double h2 = num(hCol2, 6), h3 = num(hCol3, 6);
        if (h1 > 0 && h2 > 0) {
            r.cells[15] = QString::number(std::lround(num(posCol2, 3)));
            r.cells[16] = fixed(h2, 1, point) + QLatin1Char('%');
            if (h3 > 0) {
                r.cells[17] = QString::number(std::lround(num(posCol3, 3)));
                r.cells[18] = fixed(h3, 1, point) + QLatin1Char('%');
            }
        }
    };

    if (r.kind == RecordRow::Colour) {
        // The six values start at columns 9, 18, 27, 36, 45 and 54. The last three share their
        // start with L, a and b above but are read six characters wide, not seven.
        for (int m = 0; m < 6; ++m)
            r.cells[2 + m] = fixed(num(9 + 9 * m, 6), 1, point);
        double rgb[3];
        for (int m = 0; m < 3; ++m) {
            rgb[m] = num(63 + 9 * m, 7);
            r.cells[8 + m] = fixed(rgb[m], 2, point);
        }
        const double colourValue = num(36, 6);
        r.integralVisible = num(90, 8);
        r.integralUv = num(100, 8);
        r.cells[11] = fixed(num(90, 8), 1, point);
        r.cells[12] = fixed(num(100, 8), 1, point);
        peaks(110, 114, 121, 125, 132, 136);
        // The field counts hundredths of a degree: 1234 is shown as 12.34 with the degree sign.
        r.cells[31] = fixed(num(144, 5) / 100.0, 2, point) + QChar(0x00B0);
        r.cells[32] = QString::number(std::lround(num(158, 6)));
        r.cells[29] = QStringLiteral("Color");
        // Colour patch: VIS records show their RGB (x 2.55, at most 255; a grey tone when the three are
        // close), UV records a grey level from the colour value.
        r.hasPatch = true;
        if (r.cells[1] == QLatin1String("VIS")) {
            int c[3];
            for (int m = 0; m < 3; ++m)
                c[m] = std::clamp(static_cast<int>(std::lround(rgb[m] * 2.55)), 0, 255);
            const double lo = std::min({rgb[0], rgb[1], rgb[2]}), hi = std::max({rgb[0], rgb[1], rgb[2]});
            // Closeness is judged on the values before scaling. For 60, 58 and 56 the limit is 54,
            // so the tone is grey: the scaled 153, 148 and 143 average to 148.
            if (rgb[0] > 0 && rgb[1] > 0 && rgb[2] > 0 && lo > 0.9 * hi) {
                const int g = (c[0] + c[1] + c[2]) / 3;
                c[0] = c[1] = c[2] = g;
            }
            // Each part was limited to 0..255 above, so the shifted parts cannot run into each
            // other.
            r.patch = static_cast<std::uint32_t>((c[0] << 16) | (c[1] << 8) | c[2]);
        } else {
            // A colour value of 0 gives grey level 155, 100 or more gives white, and -155 or less
            // gives black.
            const int g = std::clamp(static_cast<int>(std::lround(colourValue + 155)), 0, 255);
            r.patch = static_cast<std::uint32_t>((g << 16) | (g << 8) | g);
        }
        return r;
    }

    const bool dref = r.kind == RecordRow::DRef;
    double xyz[3], ref[3];
    for (int m = 0; m < 6; ++m)
        r.cells[2 + m] = fixed(num(12 + 8 * m, 6), 1, point);
    for (int m = 0; m < 3; ++m) {
        xyz[m] = num(12 + 8 * m, 6);
        // From here on a dRef record has the same fields 35 columns further right: 171 against
        // 136, and 219 against 184.
        ref[m] = num((dref ? 171 : 136) + 8 * m, 8);
        r.cells[19 + m] = fixed(ref[m], 1, point);
        r.cells[8 + m] = fixed(num(57 + 9 * m, 7), 2, point);
        r.cells[26 + m] = fixed(num((dref ? 219 : 184) + 9 * m, 7), 2, point);
    }
    double L1, a1, b1, L2, a2, b2;
    // The first triple is converted just for the colour difference in cell 25; the second one's L,
    // a and b are shown as well.
    analysis::GetLabD65(xyz[0], xyz[1], xyz[2], L1, a1, b1);
    analysis::GetLabD65(ref[0], ref[1], ref[2], L2, a2, b2);
    r.cells[22] = fixed(L2, 1, point);
    r.cells[23] = fixed(a2, 1, point);
    r.cells[24] = fixed(b2, 1, point);
    r.cells[25] = fixed(analysis::GetDe(L1, a1, b1, L2, a2, b2), 2, point);
    r.cells[11] = fixed(num(87, 8), 1, point);
    r.cells[12] = fixed(num(97, 8), 1, point);
    if (dref) {
        // The character in column 9 counts from '0' as 1: '0' gives [R01], '8' gives [R09] and '9'
        // gives [R10]. A line without that column gives [R00].
        const int n = line.size() >= 9 ? line[8].unicode() - 47 : 0;
        r.cells[30] = n <= 9 ? QStringLiteral("[R0%1]").arg(n) : QStringLiteral("[R%1]").arg(n);
        peaks(107, 111, 118, 122, 129, 133);
        // One field feeds two cells: 250 is shown as 2.50 degrees in cell 31 and as 250000 in cell
        // 32.
        const double t = num(141, 5);
        r.cells[31] = fixed(t / 100.0, 2, point) + QChar(0x00B0);
        r.cells[32] = fixed(t * 1000.0, 0, point);
        r.cells[29] = QStringLiteral("dRef");
    } else {
        r.cells[31] = fixed(num(107, 5) / 100.0, 2, point) + QChar(0x00B0);
        r.cells[32] = fixed(num(121, 6) * 1000.0, 1, point);
        r.cells[29] = QStringLiteral("BiFl");
    }
    return r;
}

} // namespace orbane::link
