/*
 * Formats one measurement as one text line for a growing log file and chooses where the spectrum
 * log lies. The values are read from the shared ORBANE record and RawSpektrum at the moment of the
 * call, so a line must be built before the next measurement replaces them.
 */
#include "acquisition/devicetest.h"

#include "records/devicerecords.h"
#include "analysis/numeric.h"

#include <QDir>

namespace orbane::acquisition {

using analysis::formatFixed;

namespace {

QString stamp(const QDateTime &when) {
    return when.toString(QStringLiteral("yyyy.MM.dd-hh:mm:ss")) + QLatin1Char('\t');
}

} // namespace

QByteArray spectrumTestLine(const QDateTime &when, int curve, QChar point) {
    QString l = stamp(when);
    l.reserve(571 * 12 + 64);
    // A curve index outside 0 to kChartCurves - 1 gives zeros, so the line keeps its number of
    // columns.
    const bool known = curve >= 0 && curve < kChartCurves;
    for (int i = 0; i < kSpectrumPoints; ++i)
        l += formatFixed(known ? static_cast<double>(ORBANE.Spektrum[curve][i]) : 0.0, 5, point) + QLatin1Char('\t');
    l += QStringLiteral("TP\t");
    // Temp counts hundredths: 2534 is written as 25.34.
    l += formatFixed(ORBANE.Temp / 100.0, 2, point) + QLatin1Char('\t');
    l += formatFixed(ORBANE.Power, 3, point) + QLatin1Char('\t');
    l += QString::number(ORBANE.IT) + QLatin1Char('\t');
    l += QString::number(ORBANE.ITUV) + QLatin1Char('\t');
    return (l + QStringLiteral("\r\n")).toLocal8Bit();
}

QByteArray rawTestLine(const QDateTime &when, QChar point) {
    QString l = stamp(when);
    for (int i = 0; i < kSensorPixels; ++i)
        l += formatFixed(RawSpektrum[i], 5, point) + QLatin1Char('\t');
    return (l + QStringLiteral("\r\n")).toLocal8Bit();
}

QString spectrumTestPath(const QString &destination, const QString &homedir) {
    const QString folder = destination.trimmed().isEmpty() ? homedir : destination.trimmed();
    return QDir(folder).filePath(QStringLiteral("SpektrumTest.txt"));
}

} // namespace orbane::acquisition
