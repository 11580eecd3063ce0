#pragma once

// Decoding of the status and configuration replies by their fixed 1-based columns. Pure functions:
// a table of captured lines tests them. Lines arrive as assembled by the link, i.e. ending in
// "[13][10]"; malformed numbers read as 0, except in the words and index of an FCON line.

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace orbane::link {

// Characters from..to (1-based, inclusive) of s; shorter lines give what is there.
QString columns(const QString &s, int from, int to);

struct BannerFields {
    QString response; // characters 1-25
    QString label;    // characters 1-23
    QString version;  // 9-14
    QString serial;   // 18-22
    QString id;       // 24-25
    int uid = 0;      // 27-31
};
BannerFields decodeBanner(const QString &line);

// The word of exactly four hexadecimal digits at column col, ended by a blank, the line end or the
// receive log's "[13]" mark; empty for anything else (a cut or garbled reply).
std::optional<std::uint16_t> hexWordAt(const QString &line, int col);
// FCON line: (item, word) pairs for the user image; items beyond the image's 35 places are dropped.
// The index must be a two-place decimal number (blank-padded) and each word a hexWordAt; after the first word that is not,
// the rest of the line is left unread.
QList<QPair<int, std::int16_t>> decodeFcon(const QString &line);

// Polynomial listing lines: row and value text. Row -1 when the line is not of that kind.
struct PolyLine {
    enum Kind { None, Sensor, Local, Peak } kind = None;
    int row = -1;
    QString value;
};
PolyLine decodePolyLine(const QString &line);

struct BatteryFields {
    int battery = 0;
    double temperature = 0;
};
BatteryFields decodeBattery(const QString &line);

// One stored-measurement record (MKR, MKB or MKD) as a row of the measurement table: 33 cells
// (column 0, the row number, is left for the table), plus what the colour patch and the
// verification window need.
struct RecordRow {
    enum Kind { Colour, BiFl, DRef } kind = Colour;
    QStringList cells;          // 33 cells
    int ledDigit = 0;           // character code at column 6 minus 48
    double L = 0, a = 0, b = 0; // columns 36, 45, 54 (7 characters each), for the verification window
    double integralVisible = 0;  // MKR columns 90-97 (ORBANE.INT)
    double integralUv = 0;       // MKR columns 100-107 (ORBANE.UINT)
    std::uint32_t patch = 0;    // colour patch as 0xRRGGBB
    bool hasPatch = false;
};
// kind from the marker; `decimals` formats numbers ('.' or the user's separator).
RecordRow decodeRecord(const QString &line, QChar decimalPoint = QLatin1Char('.'));
// A serial number as the banner carries it: five letters or digits.
bool isWellFormedSerial(const QString &serial);

constexpr int kTableColumns = 33;

} // namespace orbane::link

Q_DECLARE_METATYPE(orbane::link::RecordRow)
Q_DECLARE_METATYPE(orbane::link::BannerFields)
