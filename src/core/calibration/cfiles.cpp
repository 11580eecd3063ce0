/*
 * Converts TAB-separated tables of sensor and CIE curves into the lines of C array definitions,
 * followed by column sums. CreateRGB and CreateXYZ read a file and hand its text to the parsing
 * and formatting functions, which can also be used without a file. Each data line goes through
 * lineNumbers, and the first bad one ends the conversion with a message naming its line. Results
 * are handed over only after all lines were accepted.
 */
#include "calibration/cfiles.h"

#include "settings/textdecoding.h"

#include <QFile>

#include <cmath>
#include <optional>

namespace orbane::calibration {

namespace {

// A field of the tables: decimal comma or point, an exponent allowed.
std::optional<double> fieldNumber(const QString &field) {
    bool ok = false;
    const double v = QString(field).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // The conversion also accepts texts such as "inf" and "nan", which have no place in a table,
    // so they are refused here. A field with both separators, such as "1,234.5", ends up with two
    // points and fails.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString fixed8(double v) {
    return QString::number(v, 'f', 8);
}

// The lines of a table file without line ends; trailing blank lines dropped.
QStringList textLines(const QString &text) {
    // A final line end leaves an empty last entry, and an empty text gives one empty entry. The
    // callers therefore skip blank lines themselves.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

// The numbers of one data line, at least `count` TAB-separated fields; further fields are ignored.
Result lineNumbers(const QString &line, int count, int lineNo, const QString &name, const QString &expected,
                   QVector<double> *values) {
    const QStringList f = line.split(QLatin1Char('\t'));
    int filled = 0;
    for (const QString &s : f)
        if (!s.trimmed().isEmpty())
            ++filled;
    // The filled fields are counted over the whole line, so a gap followed by surplus fields
    // passes this test. With four fields expected, "1", "", "3", "4", "5" is stopped below, where
    // field 2 is not a number.
    if (f.size() < count || filled < count)
        return Result::failure(QStringLiteral("%1, line %2: expected %3 separated by TAB, found %4 field(s): \"%5\"")
                                   .arg(name)
                                   .arg(lineNo)
                                   .arg(expected)
                                   .arg(filled)
                                   .arg(line.left(80)));
    values->clear();
    for (int k = 0; k < count; ++k) {
        const std::optional<double> v = fieldNumber(f[k]);
        if (!v)
            return Result::failure(QStringLiteral("%1, line %2, field %3: \"%4\" is not a number")
                                       .arg(name)
                                       .arg(lineNo)
                                       .arg(k + 1)
                                       .arg(f[k].trimmed().left(40)));
        values->append(*v);
    }
    return Result::success();
}

Result readFile(const QString &path, QString *text) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Result::failure(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()));
    *text = settings::decodeText(f.readAll());
    return Result::success();
}

} // namespace

const std::array<const char *, kCieColumns> &cieColumnNames() {
    // The order is that of the file's columns: cieHeaderLines uses the same index for the name,
    // the check mark and the value.
    static const std::array<const char *, kCieColumns> names{"nm", "CIE A", "CIE D65", "VM(l)", "V'(l)", "x2",
                                                             "y2", "z2",   "x10",   "y10",     "z10"};
    return names;
}

Result readSensorRgb(const QString &text, SensorRgbTable *table, const QString &name) {
    SensorRgbTable t;
    const QStringList lines = textLines(text);
    if (lines.isEmpty() || (lines.size() == 1 && lines[0].isEmpty())) {
        *table = t;
        return Result::success();
    }
    // The first line is kept as text and never parsed, so a file without a heading would lose its
    // first data row.
    t.header = lines[0];
    QVector<double> v;
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const Result r = lineNumbers(lines[i], 4, i + 1, name, QStringLiteral("wavelength, R, G and B"), &v);
        if (!r)
            return r;
        t.rows.append({v[0], v[1], v[2], v[3]});
    }
    *table = t;
    return Result::success();
}

QStringList rgbHeaderLines(const SensorRgbTable &table) {
    QStringList out;
    out << QStringLiteral("// Hamamatsu Filter Kurven RGB") + table.header << QString();
    // The sums are built from the values as read, not from the eight decimals printed.
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < table.rows.size(); ++i) {
        const SensorRgbRow &r = table.rows[i];
        // A row of 0.1, 0.2, 0.3 at 400 nm becomes "{0.10000000, 0.20000000, 0.30000000},
        // //400.0". The comma has to come before the trailing comment, or it would become part of
        // it.
        QString line = QStringLiteral("{") + fixed8(r.r) + QStringLiteral(", ") + fixed8(r.g) + QStringLiteral(", ") +
                       fixed8(r.b) + QStringLiteral("}");
        if (i + 1 < table.rows.size())
            line += QLatin1Char(',');
        line += QStringLiteral("  //") + QString::number(r.nm, 'f', 1);
        out << line;
        sum[0] += r.r;
        sum[1] += r.g;
        sum[2] += r.b;
    }
    out << QStringLiteral("};");
    // Fills the empty line put in as second entry at the start, so the declaration stands above
    // its rows.
    out[1] = QStringLiteral("const double QMRGB[%1][3] = {").arg(table.rows.size());
    out << QString()
        << QStringLiteral("const double RGBSUM[3]={") + fixed8(sum[0]) + QLatin1Char(',') + fixed8(sum[1]) +
               QLatin1Char(',') + fixed8(sum[2]) + QStringLiteral("};");
    return out;
}

Result cieHeaderLines(const QString &text, const std::array<bool, kCieColumns> &checked, QStringList *lines,
                      const QString &name) {
    QStringList out;
    const QStringList in = textLines(text);
    QString head = QStringLiteral("// ");
    int columns = 0;
    for (int k = 0; k < kCieColumns; ++k)
        if (checked[static_cast<size_t>(k)]) {
            head += QLatin1String(cieColumnNames()[static_cast<size_t>(k)]) + QStringLiteral("  ");
            ++columns;
        }
    // The empty string holds the place of the array declaration, which is written to out[1] after
    // the rows.
    out << head << QString();
    // Data lines: everything after the header line that is not blank.
    QVector<int> data;
    // The data lines are collected first because the last one gets no comma, and blank lines after
    // it must not count as rows.
    for (int i = 1; i < in.size(); ++i)
        if (!in[i].trimmed().isEmpty())
            data.append(i);
    double sum2[3] = {0, 0, 0}, sum10[3] = {0, 0, 0};
    QVector<double> v;
    for (int n = 0; n < data.size(); ++n) {
        const int i = data[n];
        // All columns must be present and numeric even when few are checked, because the sums
        // below need columns 2 and 5 to 10.
        const Result r = lineNumbers(in[i], kCieColumns, i + 1, name,
                                     QStringLiteral("%1 columns (nm, CIE A, CIE D65, VM(l), V'(l), x2, y2, z2, x10, "
                                                    "y10, z10)")
                                         .arg(kCieColumns),
                                     &v);
        if (!r)
            return r;
        QStringList fields;
        for (int k = 0; k < kCieColumns; ++k)
            if (checked[static_cast<size_t>(k)])
                fields << fixed8(v[k]);
        QString line = QStringLiteral("{") + fields.join(QStringLiteral(", ")) + QStringLiteral("}");
        if (n + 1 < data.size())
            line += QLatin1Char(',');
        out << line;
        // Each curve value is weighted with the CIE D65 value of the same row: 100 with an x2 of
        // 0.5 adds 50 to the first sum. The check marks have no influence on this.
        const double d = v[2];
        for (int c = 0; c < 3; ++c) {
            sum2[c] += d * v[5 + c];
            sum10[c] += d * v[8 + c];
        }
    }
    out << QStringLiteral("};");
    out[1] = QStringLiteral("const double CIESpectrum[%1][%2] = {").arg(data.size()).arg(columns);
    auto sums = [](const double *s) {
        return fixed8(s[0]) + QLatin1Char(',') + fixed8(s[1]) + QLatin1Char(',') + fixed8(s[2]);
    };
    out << QString() << QStringLiteral("const double XYZ2SUM[3]={") + sums(sum2) + QStringLiteral("};")
        << QStringLiteral("const double XYZ10SUM[3]={") + sums(sum10) + QStringLiteral("};");
    *lines = out;
    return Result::success();
}

Result CreateRGB(const QString &homedir, QStringList *lines) {
    // Cleared first, so that after a failure the caller is not left with the lines of an earlier
    // call.
    lines->clear();
    QString text;
    // The two parts are joined as they are; no separator is added between them.
    const QString path = homedir + QLatin1String(kSensorRgbFile);
    if (const Result r = readFile(path, &text); !r)
        return r;
    // Without this exit an empty file would still produce the frame of an array with 0 rows and
    // sums of zero.
    if (text.isEmpty())
        return Result::success(); // an empty file gives nothing
    SensorRgbTable table;
    if (const Result r = readSensorRgb(text, &table); !r)
        return r;
    *lines = rgbHeaderLines(table);
    return Result::success();
}

Result CreateXYZ(const QString &homedir, const std::array<bool, kCieColumns> &checked, QStringList *lines) {
    lines->clear();
    QString text;
    const QString path = homedir + QLatin1String(kCieCurvesFile);
    if (const Result r = readFile(path, &text); !r)
        return r;
    // An empty file counts as success with no lines, as in CreateRGB; cieHeaderLines would
    // otherwise write an empty array.
    if (text.isEmpty())
        return Result::success();
    return cieHeaderLines(text, checked, lines);
}

} // namespace orbane::calibration
