/*
 * Turns a chart's curves into tab-separated text, XML or a spreadsheet, and reads one XML curve
 * back as a reference series. SaveChartToFile picks a builder by extension, receives the complete
 * bytes in memory and passes them to writeWholeFile, so an unsupported extension never reaches the
 * disk. The builders share takesPart as the test for which series to export. Device identity and
 * peaks come from the shared ORBANE record, not from the chart: curveXml writes the peaks from
 * there and ReadXMLCurve stores them back there.
 */
#include "acquisition/curvefiles.h"

#include "records/devicerecords.h"
#include "acquisition/xlswriter.h"
#include "analysis/numeric.h"
#include "files/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cmath>

namespace orbane::acquisition {

namespace {

QString num(double v, int decimals, QChar point) {
    return analysis::formatFixed(v, decimals, point);
}

// An active series without points is left out as well, so no exported title or curve number stands
// without data.
bool takesPart(const ChartSeries &s) {
    return s.active && !s.points.isEmpty();
}

} // namespace

QString fileNamePart(const QString &text) {
    QString out;
    // Each QChar is mapped on its own, so the length is kept: "A/12.b" becomes "A_12_b".
    for (const QChar c : text)
        out += (c.isLetterOrNumber() || c == QLatin1Char('-')) ? c : QLatin1Char('_');
    return out;
}

QString defaultCurveFilePath(const QString &homedir, const QString &id, const QString &serial, const QDateTime &when) {
    // homedir must end with a separator, because the folder name is appended directly.
    const QString folder = homedir + QStringLiteral("ORBANECURVE/");
    QDir().mkpath(folder);
    // The time stamp ends at the minute, so two calls with the same id and serial within one
    // minute give the same path. Id " A/1 " and serial "12.3" start the name with
    // ORBANE_A_1_12_3_.
    return folder + QStringLiteral("ORBANE_") + fileNamePart(id.trimmed()) + QLatin1Char('_') +
           fileNamePart(serial.trimmed()) + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd-hh-mm")) +
           QStringLiteral(".xls");
}

QByteArray curveText(const ChartModel &chart, int maxSeries, QChar point) {
    // A chart without series gives last = -1: the loop does not run and only the header line is
    // written.
    const int last = std::min(maxSeries, chart.seriesCount() - 1);
    QList<int> parts;
    int reference = -1;
    for (int i = 0; i <= last; ++i) {
        if (takesPart(chart.series(i)))
            parts << i;
        // The series with the most points supplies the X column, and on a tie the earlier one
        // stays. Inactive series up to last can be the reference too.
        if (reference < 0 || chart.series(i).points.size() > chart.series(reference).points.size())
            reference = i;
    }
    // The two tabs match the two leading cells of a data row, an empty one and X, so the first
    // title stands above the first Y column.
    QString text = QStringLiteral("ORBANE \t\t");
    for (int i : parts)
        text += chart.series(i).title + QLatin1Char('\t');
    text += QStringLiteral("\r\n");
    if (reference >= 0) {
        const auto &ref = chart.series(reference).points;
        // Rows pair points by index, not by X: row j holds the reference's X and the j-th Y of
        // each curve. The table is therefore only meaningful for curves on a common X grid.
        for (int j = 0; j < ref.size(); ++j) {
            text += QLatin1Char('\t') + num(ref[j].x(), 3, point) + QLatin1Char('\t');
            for (int i : parts) {
                const auto &pts = chart.series(i).points;
                if (j < pts.size())
                    text += num(pts[j].y(), 5, point);
                // Written even without a value, so a shorter curve leaves empty cells and later
                // columns stay in place.
                text += QLatin1Char('\t');
            }
            text += QStringLiteral("\r\n");
        }
    }
    return text.toLocal8Bit();
}

QByteArray curveXml(const ChartModel &chart, int maxSeries, QChar point) {
    const int last = std::min(maxSeries, chart.seriesCount() - 1);
    // Titles and the device id are free text; a raw "<" or "&" in them would make the XML
    // unreadable.
    auto escape = [](const QString &s) { return s.toHtmlEscaped(); };
    QStringList l;
    l << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>") << QStringLiteral("<CHART>");
    l << QStringLiteral("<DEVICE>ORBANE ") + escape(ORBANE.ID + ORBANE.sn) + QStringLiteral("</DEVICE>");
    int n = 0;
    for (int i = 0; i <= last; ++i) {
        const ChartSeries &s = chart.series(i);
        if (!takesPart(s))
            continue;
        // Numbers count exported series only: if series 0 and 3 take part, they become CURVE1 and
        // CURVE2. ReadXMLCurve expects this number, not the series index.
        ++n;
        l << QStringLiteral("<CURVE%1>").arg(n)
          << QStringLiteral("<TITLE>") + escape(s.title) + QStringLiteral("</TITLE>");
        for (int p = 0; p < s.points.size(); ++p) {
            l << QStringLiteral("<SAMPLE%1>").arg(p);
            l << QStringLiteral("<XVALUE>") + num(s.points[p].x(), 3, point) + QStringLiteral("</XVALUE>");
            l << QStringLiteral("<YVALUE>") + num(s.points[p].y(), 5, point) + QStringLiteral("</YVALUE>");
            l << QStringLiteral("</SAMPLE%1>").arg(p);
        }
        l << QStringLiteral("</CURVE%1>").arg(n);
    }
    for (int k = 1; k <= 5; ++k) {
        const TPeak &p = ORBANE.Peaks[k];
        // A peak with Value 0 gets no element. The others keep their index, so PEAK4 may directly
        // follow PEAK1.
        if (p.Value == 0)
            continue;
        l << QStringLiteral("<PEAK%1>").arg(k);
        const std::pair<const char *, double> fields[] = {
            {"POS", p.Pos},     {"VALUE", p.Value},   {"PROC", p.Proc},       {"LED", p.LED},    {"LEFT", p.left},
            {"RIGHT", p.right}, {"HBLEFT", p.HBLeft}, {"HBRIGHT", p.HBright}, {"WIDTH", p.width}};
        for (const auto &[name, value] : fields)
            l << QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), num(value, 3, point));
        l << QStringLiteral("</PEAK%1>").arg(k);
    }
    l << QStringLiteral("</CHART>");
    // The bytes must be UTF-8 to agree with the declaration in the first line; curveText uses the
    // local 8-bit encoding instead.
    return (l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

XlsWriter curveWorkbook(const ChartModel &chart, int *mainSeries) {
    XlsWriter w(QStringLiteral("ORBANE_") + ORBANE.ID + QLatin1Char('_') + ORBANE.sn);
    constexpr std::uint32_t grey = 0xC8C8C8, white = 0xFFFFFF;
    int main = -1, rows = 0;
    for (int i = 0; i < chart.seriesCount(); ++i) {
        if (!takesPart(chart.series(i)))
            continue;
        if (main < 0)
            main = i;
        rows = std::max(rows, static_cast<int>(chart.series(i).points.size()));
    }
    if (mainSeries)
        *mainSeries = main;
    w.setText(0, 0, chart.bottom.title, grey);
    for (int i = 0; i < chart.seriesCount(); ++i) {
        const ChartSeries &s = chart.series(i);
        if (!takesPart(s))
            continue;
        // The column follows the series index: with series 0 and 3 taking part, columns 1 and 4
        // are filled and 2 and 3 stay empty.
        w.setText(0, i + 1, s.title, grey);
        for (int r = 0; r < s.points.size(); ++r)
            w.setNumber(r + 1, i + 1, s.points[r].y(), white);
    }
    // X comes from the main series alone, so rows of a longer curve beyond its end have a Y but no
    // X. Rounding takes 400.26 to 4002.6, 4003 and then 400.3.
    if (main >= 0)
        for (int r = 0; r < rows && r < chart.series(main).points.size(); ++r)
            w.setNumber(r + 1, 0, std::round(chart.series(main).points[r].x() * 10) / 10, white);
    return w;
}

CurveFileResult SaveChartToFile(const ChartModel &chart, int maxSeries, const QString &path, QChar point) {
    // Only the part after the last dot counts, so "run.2.XLS" is saved as xls.
    const QString ext = QFileInfo(path).suffix().toLower();
    QByteArray bytes;
    if (ext == QLatin1String("xls"))
        bytes = curveWorkbook(chart, nullptr).workbook();
    else if (ext == QLatin1String("txt"))
        bytes = curveText(chart, maxSeries, point);
    else if (ext == QLatin1String("xml"))
        bytes = curveXml(chart, maxSeries, point);
    else
        return {false, QStringLiteral("Curve files are written as .txt, .xls or .xml; %1 was not written")
                           .arg(QFileInfo(path).fileName())};
    return writeWholeFile(path, bytes);
}

CurveFileResult writeWholeFile(const QString &path, const QByteArray &bytes) {
    const files::WriteResult r = files::writeFile(path, bytes);
    if (!r)
        return {false, QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(path), r.error)};
    return {true, QString()};
}

bool ReadXMLCurve(const QString &fn, ChartModel &chart, int series, int curve) {
    // Cleared and titled before the file is opened, so a failed open leaves an empty series under
    // the new name instead of the previous curve.
    chart.clearSeries(series);
    if (chart.isSeries(series)) {
        chart.series(series).active = true;
        chart.series(series).inLegend = true;
        chart.setTitle(series, QStringLiteral("REF:") + QFileInfo(fn).fileName());
    }
    QFile f(fn);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&f);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("CHART"))
        return true; // without CHART the cleared series stays empty
    // The full element name is compared later, so asking for curve 1 does not pick up CURVE10.
    const QString curveName = QStringLiteral("CURVE%1").arg(curve);
    // readNextStartElement walks the children of the current element and returns false at its end
    // tag. Each branch must consume its element completely, or the loop would continue at the
    // wrong depth.
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        if (name == curveName) {
            while (xml.readNextStartElement()) {
                if (!xml.name().startsWith(QLatin1String("SAMPLE"))) {
                    xml.skipCurrentElement();
                    continue;
                }
                double x = 0, y = 0;
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("XVALUE"))
                        x = analysis::GetVal(xml.readElementText());
                    else if (xml.name() == QLatin1String("YVALUE"))
                        y = analysis::GetVal(xml.readElementText());
                    else
                        xml.skipCurrentElement();
                }
                // A number beyond a double (a damaged "1e999") is no point: it would break the scale.
                if (std::isfinite(x) && std::isfinite(y))
                    chart.addPoint(series, x, y);
            }
        } else if (name.startsWith(QLatin1String("PEAK")) && name.size() == 5 && name[4] >= QLatin1Char('1') &&
                   name[4] <= QLatin1Char('5')) {
            // Peaks are stored whichever curve was asked for, since they stand beside the curves
            // in the file.
            TPeak *p = ORBANE.Peaks.at(name[4].digitValue());
            while (xml.readNextStartElement()) {
                const QString field = xml.name().toString();
                const double v = analysis::GetVal(xml.readElementText());
                // Only Value keeps its fraction; the other fields are stored rounded, so a POS of
                // 523.500 becomes 524.
                const int r = static_cast<int>(std::lround(v));
                // The field's text has already been consumed, so the reader moves on correctly
                // even without a peak record.
                if (!p)
                    continue;
                if (field == QLatin1String("POS"))
                    p->Pos = r;
                else if (field == QLatin1String("VALUE"))
                    p->Value = v;
                else if (field == QLatin1String("PROC"))
                    p->Proc = r;
                else if (field == QLatin1String("LED"))
                    p->LED = r;
                else if (field == QLatin1String("LEFT"))
                    p->left = r;
                else if (field == QLatin1String("RIGHT"))
                    p->right = r;
                else if (field == QLatin1String("HBLEFT"))
                    p->HBLeft = r;
                else if (field == QLatin1String("HBRIGHT"))
                    p->HBright = r;
                else if (field == QLatin1String("WIDTH"))
                    p->width = r;
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    chart.flush();
    return true;
}

} // namespace orbane::acquisition
