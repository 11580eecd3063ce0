/*
 * Translates between the 16-bit words of ORBANE.USEREE and the texts an operator reads and types.
 * One table gives each grid word its unit, scale, decimals and limits, and the display and parsing
 * helpers take their rules from the row passed to them. The function word and the device name are
 * packed and unpacked by pairs of small functions that go through unsigned values, so a negative
 * word survives the round trip. The settings file is built from these same helpers and handed to
 * the atomic writer. Nothing here talks to the instrument.
 */
#include "config/useritems.h"

#include "analysis/numeric.h"
#include "files/atomicfile.h"
#include "link/eeprommap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbane::config {

using namespace link;

namespace {
// Held as int, like the row limits, so that std::clamp sees one type for all its arguments.
constexpr int kLow = std::numeric_limits<std::int16_t>::min();
constexpr int kHigh = std::numeric_limits<std::int16_t>::max();
} // namespace

// The limits are in stored units: the 5 of EE_PEAKMINHEIGHT at scale 100 is the 0.05 the operator
// sees. gridRows copies rows in this order without sorting, so the rows of a grid must stay listed
// by row number.
const QList<GridItem> &gridItems() {
    // The instrument's own limits: the sensor covers 310..880 nm, the display lists at most five
    // peaks, narrower peaks than 5 nm are noise, a minimum height below 0.05 finds noise peaks.
    static const QList<GridItem> items = {
        {EE_FIRSTPEAK, Grid::Peak, 0, true, 1, 0, 310, kHigh},
        {EE_LASTPEAK, Grid::Peak, 1, true, 1, 0, kLow, 880},
        {EE_MAXPEAKNUM, Grid::Peak, 2, false, 1, 0, kLow, 5},
        {EE_PEAK1, Grid::Peak, 3, true, 1, 0, kLow, kHigh},
        {EE_PEAK2, Grid::Peak, 4, true, 1, 0, kLow, kHigh},
        {EE_PEAK3, Grid::Peak, 5, true, 1, 0, kLow, kHigh},
        {EE_PEAKMINDISTANCE, Grid::Peak, 6, true, 1, 0, 5, kHigh},
        {EE_PEAKMINWIDTH, Grid::Peak, 7, true, 1, 0, 5, kHigh},
        {EE_PEAKMINHEIGHT, Grid::Peak, 8, false, 100, 2, 5, kHigh},
        {EE_PEAKMINHDIFF, Grid::Peak, 9, false, 10, 2, kLow, kHigh},
        {EE_PEAKNOISE, Grid::Peak, 10, false, 1000, 2, kLow, kHigh},
        {EE_PEAKSEARCH, Grid::Peak, 11, true, 1, 0, kLow, kHigh},
        {EE_UVDSTART, Grid::Dullness, 0, true, 1, 0, kLow, kHigh},
        {EE_UVDEND, Grid::Dullness, 1, true, 1, 0, kLow, kHigh},
        {EE_UVDLEVEL, Grid::Dullness, 2, false, 10, 2, kLow, kHigh},
        {EE_UVDDECAY, Grid::Dullness, 3, true, 1, 0, kLow, kHigh},
        {EE_UVDREST, Grid::Dullness, 4, false, 10, 2, kLow, kHigh},
        {EE_TOLdE, Grid::Tolerance, 0, false, 10, 1, kLow, kHigh},
        {EE_TOLPPos, Grid::Tolerance, 1, true, 1, 0, kLow, kHigh},
        {EE_TOLPval, Grid::Tolerance, 2, false, 100, 2, kLow, kHigh},
    };
    return items;
}

// The pointer leads into the static table: it stays valid for the life of the program and is not
// the caller's to delete.
const GridItem *gridItem(int item) {
    for (const GridItem &g : gridItems())
        if (g.item == item)
            return &g;
    return nullptr;
}

QList<GridItem> gridRows(Grid grid) {
    QList<GridItem> rows;
    for (const GridItem &g : gridItems())
        if (g.grid == grid)
            rows << g;
    return rows;
}

QString shownText(const GridItem &g, std::int16_t stored, const QLocale &locale) {
    // Whole numbers bypass the locale, so they get no group separators or local digits. The unit
    // follows without a space, and only on this path: a scaled row would not show one.
    if (g.scale == 1)
        return QString::number(stored) + (g.nm ? QStringLiteral("nm") : QString());
    QLocale l = locale;
    // The option is set on a copy, which leaves the caller's locale as it was.
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    return l.toString(double(stored) / g.scale, 'f', g.decimals);
}

// For a row with scale 100, "2.345" becomes 234.5 and is stored as 234, the even neighbour, while
// "0.015" becomes 1.5 and is stored as 2. In the EE_PEAKMINHEIGHT row that 2 is below the minimum,
// so 5 is stored instead.
std::int16_t storedValue(const GridItem &g, const QString &text) {
    double v = analysis::GetVal(text) * g.scale;
    // std::clamp passes NaN through, and converting NaN to an integer is undefined, so this test
    // has to come first. The 0 still meets the row limits: EE_FIRSTPEAK stores 310 for it.
    if (!std::isfinite(v))
        v = 0;
    // "0.015" x 100 is 1.4999999999999998 in binary; the operator typed a half, so the product is
    // first rounded to the decimals a cell can hold before halves go to the even neighbour.
    v = std::round(v * 1e6) / 1e6;
    // The limits are whole numbers, so the rounding that follows cannot push the value out of them
    // again.
    v = std::clamp(v, double(g.min), double(g.max));
    v = std::nearbyint(v); // the default rounding mode: halves to even
    return static_cast<std::int16_t>(std::clamp(v, double(kLow), double(kHigh)));
}

// Shares the limits of storedValue but takes an int, so a value beyond 16 bits is pulled in rather
// than wrapped by the cast. A stored 900 for EE_LASTPEAK becomes 880.
std::int16_t clampedStored(const GridItem &g, int stored) {
    return static_cast<std::int16_t>(std::clamp(std::clamp(stored, kLow, kHigh), g.min, g.max));
}

bool cellHasNumber(const QString &text) {
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isDigit(); });
}

QString gridName(Grid grid) {
    switch (grid) {
    case Grid::Peak:
        return QStringLiteral("Peak");
    case Grid::Dullness:
        return QStringLiteral("Dullness");
    // Leaves the switch so that the return below also serves as the function's final return. With
    // no default label, a compiler can warn about a new Grid value that has no case.
    case Grid::Tolerance:
        break;
    }
    return QStringLiteral("Tolerance");
}

QString noNumberNote(const GridItem &g, const QString &rowCaption, std::int16_t stored, const QLocale &locale) {
    return QStringLiteral("%1 row '%2': no number, %3 stored")
        .arg(gridName(g.grid), rowCaption, shownText(g, stored, locale));
}

// Cells 400, 450, 0.5, 500 and 0.2 give the points (400, 0.5), (450, 0.5), (500, 0.2) and (880,
// 0.2). The points are not sorted, so the curve runs backwards when the wavelengths do. value()
// returns an empty text for a missing row, where indexing would be out of range.
QList<QPointF> dullnessThreshold(const QStringList &cells) {
    auto v = [&](int row) { return analysis::GetVal(cells.value(row)); };
    return {{v(0), v(2)}, {v(1), v(2)}, {v(3), v(4)}, {double(kSpectrumLastNm), v(4)}};
}

const QStringList &functionNames() {
    // The instrument's own spelling, "Phosporecence" included.
    static const QStringList names = {
        QStringLiteral("F256 enabled"),
        QStringLiteral("F365 enabled"),
        QStringLiteral("VIS enabled"),
        QStringLiteral("F365Phosporecence enabled"),
        QStringLiteral("BiFl enabled"),
        QStringLiteral("Set References enabled"),
        QStringLiteral("Delta Reference enabled"),
        QStringLiteral("XYZ enabled"),
        QStringLiteral("xy enabled"),
        QStringLiteral("Lab enabled"),
        QStringLiteral("LCh enabled"),
        QStringLiteral("RGB AU enabled"),
        QStringLiteral("Spectral Curve enabled"),
        QStringLiteral("PEAK enabled"),
        QStringLiteral("Fluorescence enabled"),
        QStringLiteral("UV Dullness enabled"),
    };
    return names;
}

// The cast to quint16 stops sign extension: a low word of -32768 must add 0x8000, not set all the
// upper bits. With EE_FUNCH at 1 the result is 0x00018000.
quint32 functionWord(const TOrbane &o) {
    return (quint32(quint16(o.USEREE[EE_FUNCH])) << 16) | quint16(o.USEREE[EE_FUNCL]);
}

// The inverse of functionWord: 0x00018000 becomes EE_FUNCL -32768 and EE_FUNCH 1.
void setFunctionWord(TOrbane &o, quint32 word) {
    o.USEREE.set(EE_FUNCL, static_cast<std::int16_t>(quint16(word & 0xFFFF)));
    o.USEREE.set(EE_FUNCH, static_cast<std::int16_t>(quint16(word >> 16)));
}

// The test i < 32 comes before the shift because shifting a 32-bit value by 32 or more is
// undefined. Word 5 with count 4 gives true, false, true, false.
QList<bool> functionChecks(quint32 word, int count) {
    QList<bool> checks;
    for (int i = 0; i < count; ++i)
        checks << (i < 32 && (word >> i) & 1u);
    return checks;
}

// Bits beyond the end of the list come out as 0, so a list of 16 entries clears the whole high
// word.
quint32 functionWordFromChecks(const QList<bool> &checks) {
    quint32 word = 0;
    for (int i = 0; i < checks.size() && i < 32; ++i)
        if (checks[i])
            word |= 1u << i;
    return word;
}

QString deviceName(std::int16_t word) {
    const auto w = quint16(word);
    return QString(QChar(w >> 8)) + QChar(w & 0xFF);
}

// "B" is padded to "BA" and gives 0x4241. The text is not checked here, so callers that want
// printable names ask deviceNameAccepted first.
std::int16_t deviceNameWord(const QString &text) {
    QString t = text.left(2);
    while (t.size() < 2)
        t += QLatin1Char('A');
    // Each code must fit in one byte, or the second character would carry into the byte of the
    // first.
    auto code = [](QChar c) { return c.unicode() <= 0xFF ? c.unicode() : ushort('?'); };
    return static_cast<std::int16_t>(quint16(code(t[0]) * 256 + code(t[1])));
}

namespace {
bool printableAscii(uint c) {
    return c >= 0x20 && c <= 0x7E;
}
} // namespace

// An empty text passes, since no character fails the test; deviceNameWord then turns it into "AA".
bool deviceNameAccepted(const QString &text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return printableAscii(c.unicode()); });
}

QString deviceNameRefusal() {
    return QStringLiteral("The device name takes printable ASCII characters only (letters, digits, space and "
                          "punctuation)");
}

QString emptyDeviceNameNote() {
    return QStringLiteral("Device name empty: \"AA\" stored");
}

QString deviceNameShown(std::int16_t word) {
    // Both bytes have to be printable: 0x4101 is shown as "0x4101", not as "A" and a control
    // character.
    const auto w = quint16(word);
    if (printableAscii(w >> 8) && printableAscii(w & 0xFF))
        return deviceName(word);
    return QStringLiteral("0x") + QString::number(w, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// The match is case-sensitive, and "Lumilass" wins if both names occur. A reply without "fitting
// PH" counts as fitting 0, so a missing fitting text is not reported.
std::optional<WavelengthCalibration> parseWavelengthCalibration(const QString &reply) {
    WavelengthCalibration c;
    if (reply.contains(QLatin1String("Lumilass")))
        c.reference = 1;
    else if (!reply.contains(QLatin1String("Hamamatsu")))
        return std::nullopt;
    c.fitting = reply.contains(QLatin1String("fitting PH")) ? 1 : 0;
    return c;
}

const QStringList &resolutionNames() {
    static const QStringList n = {QStringLiteral("No Filter"), QStringLiteral("Cos² Spectral Enhancment 14.5nm")};
    return n;
}

const QStringList &substrateNames() {
    static const QStringList n = {QStringLiteral("Diffuse (Paper)"), QStringLiteral("Glossy (Glas)")};
    return n;
}

// The position in the list is the reference number that parseWavelengthCalibration returns and
// spectralCode takes, so the order must not change.
const QStringList &referenceNames() {
    static const QStringList n = {QStringLiteral("Hamamatsu"), QStringLiteral("Lumilass")};
    return n;
}

const QStringList &fittingNames() {
    static const QStringList n = {QStringLiteral("by wave length nm"), QStringLiteral("by photon density THz")};
    return n;
}

namespace {
// Works character by character, so the "&" of an inserted entity is not escaped a second time.
QString xmlText(const QString &text) {
    QString escaped;
    for (QChar c : text)
        escaped += c == QLatin1Char('&')   ? QStringLiteral("&amp;")
                   : c == QLatin1Char('<') ? QStringLiteral("&lt;")
                   : c == QLatin1Char('>') ? QStringLiteral("&gt;")
                                           : QString(c);
    return escaped;
}
} // namespace

// The function word is padded to eight upper-case hexadecimal digits, 0x18000 becoming 00018000.
QByteArray settingsXml(const TOrbane &o) {
    const QStringList lines = {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"),
        QStringLiteral("<CONFIGURATION>"),
        QStringLiteral("<DEVICE>ORBANE ") + o.ID + o.sn + QStringLiteral("</DEVICE>"),
        QStringLiteral("<CONFIG>") +
            QString::number(functionWord(o), 16).toUpper().rightJustified(8, QLatin1Char('0')) +
            QStringLiteral("</CONFIG>"),
        QStringLiteral("<DEVNAME>") + xmlText(deviceName(o.USEREE[EE_DEVNAME])) + QStringLiteral("</DEVNAME>"),
        QStringLiteral("</CONFIGURATION>"),
    };
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += l.toLatin1() + "\r\n";
    return bytes;
}

Result writeSettingsXml(const QString &path, const TOrbane &o) {
    const files::WriteResult w = files::writeFile(path, settingsXml(o));
    if (!w)
        return Result::failure(QStringLiteral("cannot write %1: %2").arg(path, w.error));
    return Result::success();
}

} // namespace orbane::config
