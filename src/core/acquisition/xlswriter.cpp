/*
 * Collects text and number cells in a map keyed by row and column and turns them into an Excel
 * 97-2003 file in memory. The setters just store; workbook() then builds two runs of records, the
 * workbook-wide part (fonts, formats, palette, sheet entry) and the sheet's cells, and
 * compoundFile() wraps the joined bytes in sectors with a directory and a sector table. Cells name
 * their format by its position and the sheet entry holds a byte offset, so the order in which
 * records are appended is part of the result. save() builds the bytes afresh and hands them to
 * files::writeFile.
 */
#include "acquisition/xlswriter.h"

#include "files/atomicfile.h"

#include <QList>

#include <algorithm>
#include <cstring>

namespace orbane::acquisition {

namespace {

// Appends the low 16 bits, low byte first: 0x0809 becomes the bytes 09 08. Higher bits of v are
// dropped without notice.
void put16(QByteArray &b, int v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}
void put32(QByteArray &b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Overwrites four existing bytes, low byte first; b must already reach at + 4.
void set32(QByteArray &b, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The stored length leaves out the four bytes of type and length, so a field inside a record lies
// 4 bytes further on than its place in data.
void record(QByteArray &out, int type, const QByteArray &data) {
    put16(out, type);
    put16(out, static_cast<int>(data.size()));
    out += data;
}
QByteArray utf16(const QString &s) {
    QByteArray b;
    for (const QChar c : s)
        put16(b, c.unicode());
    return b;
}

// The default BIFF8 palette, indices 8..63.
constexpr std::uint32_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Builds a 20-byte cell format. A negative fillColourIndex means no fill; otherwise it is a
// palette index as the file counts them, from 8, not a position in the palette array.
QByteArray xf(int parentFlags, int fillColourIndex) {
    QByteArray x;
    put16(x, 0);                                      // font
    put16(x, 0);                                      // number format: General
    put16(x, parentFlags);                            // locked, style or cell, parent
    x.append(char(0x20));                             // bottom aligned
    x.append(char(0));                                // rotation
    x.append(char(0));                                // indent
    x.append(char(fillColourIndex >= 0 ? 0x40 : 0));  // this XF sets the fill
    put32(x, 0);                                      // borders
    put32(x, fillColourIndex >= 0 ? (1u << 26) : 0u); // solid fill pattern
    // Two 7-bit colour indices share this word, the pattern colour in the low bits: index 16 gives
    // 16 | 8192 = 0x2010. A solid fill shows the pattern colour, so the cell's colour goes there.
    put16(x, fillColourIndex >= 0 ? (fillColourIndex | (64 << 7)) : (64 | (65 << 7)));
    return x;
}

// Compound document (version 3, 512-byte sectors) holding one stream named "Workbook".
QByteArray compoundFile(QByteArray stream) {
    constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
    if (stream.size() < 4096) // smaller streams would belong in the mini stream
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    // Taken after the fill to 4096 bytes but before the padding to a whole sector, so the
    // directory states a size that keeps readers out of the mini stream.
    const std::uint32_t streamSize = static_cast<std::uint32_t>(stream.size());
    // The outer % 512 adds nothing to a size that already fits: 5000 bytes get 120 more and make
    // 10 sectors, 5120 bytes get none.
    stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
    const int n = static_cast<int>(stream.size() / 512);
    // The sector table has 128 entries per sector and must also cover the directory and itself, so
    // its size is found by trial. For n = 127 one sector is too few (127 + 1 + 1 = 129 entries);
    // two hold the 130 then needed.
    int fatSectors = 1;
    while ((n + 1 + fatSectors + 127) / 128 > fatSectors)
        ++fatSectors;
    const int dirSector = n;
    QByteArray fat;
    // The entry of a sector names the next one of its chain; the stream lies in sectors 0 to n - 1
    // in order, and the last entry ends the chain.
    for (int i = 0; i < n; ++i)
        put32(fat, i + 1 < n ? static_cast<std::uint32_t>(i + 1) : kEnd);
    put32(fat, kEnd); // directory
    for (int i = 0; i < fatSectors; ++i)
        put32(fat, kFatSector);
    while (fat.size() < fatSectors * 512)
        put32(fat, kFree);

    // The header must come to exactly 512 bytes, because sector 0 starts right after it: 76 bytes
    // of fields and 109 table slots of 4 bytes.
    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 0x0009);
    put16(header, 0x0006);
    header.append(QByteArray(6, '\0'));
    put32(header, 0);
    put32(header, static_cast<std::uint32_t>(fatSectors));
    put32(header, static_cast<std::uint32_t>(dirSector));
    put32(header, 0);
    put32(header, 0x1000);
    put32(header, kEnd);
    put32(header, 0);
    put32(header, kEnd);
    put32(header, 0);
    for (int i = 0; i < 109; ++i)
        put32(header, i < fatSectors ? static_cast<std::uint32_t>(n + 1 + i) : kFree);

    // Builds a 128-byte directory entry without siblings. The name copy stops at 62 bytes so that
    // a terminating zero remains in the 64-byte field.
    auto entry = [](const QString &name, int type, std::uint32_t child, std::uint32_t start, std::uint32_t size) {
        QByteArray e(128, '\0');
        const QByteArray n16 = utf16(name);
        std::memcpy(e.data(), n16.constData(), static_cast<size_t>(std::min<qsizetype>(n16.size(), 62)));
        // The length counts bytes including the terminator: "Workbook" gives 8 * 2 + 2 = 18. An
        // unused entry has length 0.
        e[64] = static_cast<char>(name.isEmpty() ? 0 : n16.size() + 2);
        e[66] = static_cast<char>(type);
        e[67] = static_cast<char>(1); // black
        set32(e, 68, 0xFFFFFFFF);
        set32(e, 72, 0xFFFFFFFF);
        set32(e, 76, child);
        set32(e, 116, start);
        set32(e, 120, size);
        return e;
    };
    // Four entries of 128 bytes fill the one directory sector. The root's child is 1, the position
    // of "Workbook" in this list.
    QByteArray dir;
    dir += entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    dir += entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 0, streamSize);
    dir += entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    dir += entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    // This order has to match the sector numbers used above: stream from 0, directory at n, table
    // from n + 1.
    return header + stream + dir + fat;
}

} // namespace

// The cut to 31 characters also keeps the length within the single byte workbook() writes for it.
XlsWriter::XlsWriter(const QString &sheetName) : m_sheet(sheetName.left(31)) {}

// A position outside the sheet is ignored without a report, and text is cut to 8000 characters. A
// second write to a cell replaces both its value and its background.
void XlsWriter::setText(int row, int col, const QString &text, std::uint32_t background) {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
        return;
    m_cells[qMakePair(row, col)] = Cell{QVariant(text.left(8000)), background};
}

// The value stays a double inside the QVariant; workbook() chooses the number record by that type.
void XlsWriter::setNumber(int row, int col, double value, std::uint32_t background) {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
        return;
    m_cells[qMakePair(row, col)] = Cell{QVariant(value), background};
}

QByteArray XlsWriter::workbook() const {
    // Background colours get palette places from index 8 on (replacing default entries).
    QList<std::uint32_t> colours;
    for (const Cell &c : m_cells)
        if (c.background != kNoColour && !colours.contains(c.background) && colours.size() < 48)
            colours << c.background;
    std::uint32_t palette[56];
    std::copy(std::begin(kPalette), std::end(kPalette), palette);
    for (int i = 0; i < colours.size(); ++i)
        palette[8 + i] = colours[i] & 0xFFFFFF; // indices 16.. keep black and white at 8 and 9
    QByteArray g;
    QByteArray bof;
    put16(bof, 0x0600);
    put16(bof, 0x0005);
    put16(bof, 0x0DBB);
    put16(bof, 0x07CC);
    put32(bof, 0);
    put32(bof, 6);
    record(g, 0x0809, bof);
    QByteArray cp;
    put16(cp, 1200);
    record(g, 0x0042, cp);
    QByteArray w1;
    for (int v : {0, 0, 0x2000, 0x1000, 0x0038, 0, 0, 1, 0x0258})
        put16(w1, v);
    record(g, 0x003D, w1);
    for (int i = 0; i < 5; ++i) {
        QByteArray f;
        for (int v : {200, 0, 0x7FFF, 400, 0})
            put16(f, v);
        f.append(char(0)); // underline
        f.append(char(0)); // family
        f.append(char(0)); // charset
        f.append(char(0));
        f.append(char(5));
        f.append(char(0));
        f.append("Arial");
        record(g, 0x0031, f);
    }
    // Formats are numbered by their order in the file. These 15 style entries take 0 to 14, which
    // is what puts the default cell format at 15 and the fills from 16 on.
    for (int i = 0; i < 15; ++i)
        record(g, 0x00E0, xf(0xFFF5, -1));
    record(g, 0x00E0, xf(0x0001, -1)); // 15: default cell format
    for (int i = 0; i < colours.size(); ++i)
        record(g, 0x00E0, xf(0x0001, 16 + i)); // 16 + i: filled with colour i (palette index 16 + i)
    QByteArray style;
    put16(style, 0x8000);
    style.append(char(0));
    style.append(char(0xFF));
    record(g, 0x0293, style);
    QByteArray pal;
    put16(pal, 56);
    for (std::uint32_t c : palette) {
        pal.append(static_cast<char>((c >> 16) & 0xFF));
        pal.append(static_cast<char>((c >> 8) & 0xFF));
        pal.append(static_cast<char>(c & 0xFF));
        pal.append(char(0));
    }
    record(g, 0x0092, pal);
    QByteArray sheetRec;
    put32(sheetRec, 0); // stream position of the sheet, filled in below
    put16(sheetRec, 0);
    sheetRec.append(static_cast<char>(m_sheet.size()));
    sheetRec.append(char(1));
    sheetRec += utf16(m_sheet);
    // Must be read before the record is appended: the position field is the first of the payload,
    // 4 bytes after the record's start.
    const int boundsheetAt = static_cast<int>(g.size()) + 4;
    record(g, 0x0085, sheetRec);
    record(g, 0x000A, QByteArray());

    const std::uint32_t sheetPos = static_cast<std::uint32_t>(g.size());
    set32(g, boundsheetAt, sheetPos);
    QByteArray s;
    // The sheet opens with the same record as the workbook part, except that the type at bytes 2
    // and 3 becomes 0x0010.
    QByteArray sbof = bof;
    sbof[2] = 0x10;
    sbof[3] = 0;
    record(s, 0x0809, sbof);
    int rows = 0, cols = 0;
    // The extent is stored as last index plus one, so a single cell at row 4, column 2 gives 5 and
    // 3; without cells both stay 0.
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        rows = std::max(rows, it.key().first + 1);
        cols = std::max(cols, it.key().second + 1);
    }
    QByteArray dim;
    put32(dim, 0);
    put32(dim, static_cast<std::uint32_t>(rows));
    put16(dim, 0);
    put16(dim, cols);
    put16(dim, 0);
    record(s, 0x0200, dim);
    QByteArray w2;
    for (int v : {0x06B6, 0, 0, 64, 0, 0, 0, 0, 0})
        put16(w2, v);
    record(s, 0x023E, w2);
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        // The palette has room for 48 cell colours. A further one is not in the list, indexOf
        // gives -1, and 16 - 1 = 15 selects the default format without a fill.
        const int ixfe = it->background == kNoColour ? 15 : 16 + static_cast<int>(colours.indexOf(it->background));
        QByteArray c;
        put16(c, it.key().first);
        put16(c, it.key().second);
        put16(c, ixfe);
        if (it->value.typeId() == QMetaType::Double) {
            const double v = it->value.toDouble();
            char bytes[8];
            std::memcpy(bytes, &v, 8); // little-endian IEEE 754 on every supported platform
            c.append(bytes, 8);
            record(s, 0x0203, c);
        } else {
            const QString text = it->value.toString();
            put16(c, static_cast<int>(text.size()));
            c.append(char(1));
            c += utf16(text);
            record(s, 0x0204, c);
        }
    }
    record(s, 0x000A, QByteArray());
    return compoundFile(g + s);
}

// *error is set on failure and left untouched on success; error may be null.
bool XlsWriter::save(const QString &path, QString *error) const {
    const files::WriteResult r = files::writeFile(path, workbook());
    if (!r && error)
        *error = r.error;
    return r.ok;
}

} // namespace orbane::acquisition
