/*
 * Turns file bytes into text by going from the surest sign of an encoding to the weakest: a
 * byte-order mark, then well-formed UTF-8, then Windows-1252, which has a character for every byte
 * and so serves as the last resort.
 */
#include "settings/textdecoding.h"

#include <QStringDecoder>

namespace orbane::settings {

namespace {

// Unicode of the bytes 0x80..0x9F in Windows-1252; the rest of the code page equals Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString fromWindows1252(const QByteArray &bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (int i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Byte 0x80 takes table entry 0, the euro sign U+20AC; byte 0xE4 lies outside the table
        // and becomes U+00E4 directly.
        d[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

bool isValidUtf8(const QByteArray &bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs only when the result is turned into a QString, so this must come before
    // hasError.
    const QString s = dec(bytes);
    Q_UNUSED(s);
    return !dec.hasError();
}

QString decodeText(const QByteArray &bytes) {
    // A mark is final: it is cut off, and the rest is decoded that way without falling back.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringDecoder::Utf8)(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    // The bytes E4 62 fail here, since 0xE4 needs continuation bytes after it, and are then read
    // as "äb". Plain ASCII passes.
    if (!utf8.hasError())
        return s;
    return fromWindows1252(bytes);
}

} // namespace orbane::settings
