#pragma once

// Curve files: the curves of a chart as tab-separated text, XML or spreadsheet, and an XML curve read
// back into a chart series. The same code serves the windows and the command line.

#include "records/chartmodel.h"
#include "acquisition/xlswriter.h"

#include <QChar>
#include <QDateTime>
#include <QString>

namespace orbane::acquisition {

struct CurveFileResult {
    CurveFileResult(bool ok_ = false, QString error_ = QString()) : ok(ok_), error(std::move(error_)) {}
    bool ok = false;
    QString error;  // for the status bar when !ok
    QString backup; // where an existing file was kept before it was replaced (only .xlsx)
};

// Writes bytes with files::writeFile, so a failed write leaves an older file intact; the error names
// the file and the operating system's reason.
CurveFileResult writeWholeFile(const QString &path, const QByteArray &bytes);

// Instrument or operator text made fit for a part of a file name: every character other than a
// letter, a digit or '-' becomes '_', so the name can neither leave its folder nor hide an extension.
QString fileNamePart(const QString &text);

// "ORBANE_" + id + "_" + serial + "_" + yyyyMMdd-hh-mm + ".xls" in homedir + "ORBANECURVE/" (created);
// id and serial go through fileNamePart.
QString defaultCurveFilePath(const QString &homedir, const QString &id, const QString &serial, const QDateTime &when);

// The spreadsheet of a chart: header row (bottom-axis title, series titles; grey), then one row per
// point: the main series' X (1 decimal) and each active series' Y (white). *mainSeries gets the
// first active series with points.
XlsWriter curveWorkbook(const ChartModel &chart, int *mainSeries);

// Writes series 0..maxSeries of chart by the extension of path (.txt, .xml, .xls; compared in lower case;
// the spreadsheet holds every active series).
// Numbers use decimalPoint. The file is written to a temporary file and renamed into place.
CurveFileResult SaveChartToFile(const ChartModel &chart, int maxSeries, const QString &path,
                                QChar decimalPoint = QLatin1Char('.'));

// The text and XML bodies (without writing).
QByteArray curveText(const ChartModel &chart, int maxSeries, QChar decimalPoint);
QByteArray curveXml(const ChartModel &chart, int maxSeries, QChar decimalPoint);

// Reads curve number `curve` of an XML curve file into series `series` of chart (title "REF:" + file
// name) and the file's peaks into ORBANE.Peaks. False when the file cannot be read.
bool ReadXMLCurve(const QString &fn, ChartModel &chart, int series, int curve);

} // namespace orbane::acquisition
