#pragma once

// Firmware tables as C declarations: the sensor's RGB filter curves ("ORBANEHamamatsuRGB.txt": a header
// line, then wavelength, R, G, B separated by TAB) and chosen columns of the CIE table ("CIE Kurven.txt":
// a header line, then 11 TAB-separated columns). Each generator returns the lines of the declaration, the
// window shows them in its memo. Values are written with 8 decimals and a point whatever the locale.
//
// A file that cannot be read gives no lines; a data line with too few fields or a field that is not a
// number is refused with a message naming the file and the line, and no lines are given.

#include "result.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

namespace orbane::calibration {

inline constexpr const char *kSensorRgbFile = "ORBANEHamamatsuRGB.txt";
inline constexpr const char *kCieCurvesFile = "CIE Kurven.txt";

// The columns of the CIE table in file order (the items of CreatChbx).
constexpr int kCieColumns = 11;
const std::array<const char *, kCieColumns> &cieColumnNames();

// One row of the sensor's filter curves.
struct SensorRgbRow {
    double nm = 0;
    double r = 0, g = 0, b = 0;
};
struct SensorRgbTable {
    QString header; // the file's first line
    QVector<SensorRgbRow> rows;
};
// Reads the filter curves from text; blank lines are skipped. `name` names the source in messages.
Result readSensorRgb(const QString &text, SensorRgbTable *table, const QString &name = QLatin1String(kSensorRgbFile));

// "RGB .h": the declaration of QMRGB and RGBSUM.
QStringList rgbHeaderLines(const SensorRgbTable &table);
// "xyz .h" from the text of the CIE table with the checked columns.
Result cieHeaderLines(const QString &text, const std::array<bool, kCieColumns> &checked, QStringList *lines,
                      const QString &name = QLatin1String(kCieCurvesFile));

// The generators on the files of the program folder; a missing or unreadable file is a failure naming it.
Result CreateRGB(const QString &homedir, QStringList *lines);
Result CreateXYZ(const QString &homedir, const std::array<bool, kCieColumns> &checked, QStringList *lines);

} // namespace orbane::calibration
