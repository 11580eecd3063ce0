/*
 * Turns the collected calibration results into the text protocol and writes it to a file.
 * imageGrid converts an area of the EEPROM image into rows of text, protocolLines puts such grids
 * and the single values in a fixed order under their headings, and SaveChart names the file and
 * stores the lines through memoBytes. The text functions only format what they are given;
 * SaveChart alone touches the run and the disk.
 */
#include "calibration/protocoltext.h"

#include "calibration/protocolfiles.h"
#include "files/atomicfile.h"

#include <QDir>

namespace orbane::calibration {

namespace {

// Pads to five digits: 0x1A gives "0001A", 0x7FF30 gives "7FF30". A longer address is not cut.
QString hex5(std::uint32_t a) {
    return QStringLiteral("%1").arg(a, 5, 16, QLatin1Char('0')).toUpper();
}

// Each cell is followed by a tab, the last one included, so a row of three cells ends in a tab. An
// empty row still gives an empty line.
void addGrid(QStringList &out, const GridRows &rows) {
    for (const QStringList &row : rows) {
        QString line;
        for (const QString &cell : row)
            line += cell + QLatin1Char('\t');
        out << line;
    }
}

} // namespace

QString protocolSeparator() {
    return QString(86, QLatin1Char('-'));
}

QString protocolDateText(const QDateTime &t) {
    return t.toString(QStringLiteral("yyyy.MM.dd:hh-mm-ss"));
}

// Uses its own time format without the colon of protocolDateText, which Windows does not allow in
// file names. It goes down to the minute, so calls within the same minute give the same name.
QString protocolFileName(const QString &folder, const QString &sn, const QDateTime &now) {
    return folder + QStringLiteral("/ORBANE_") + sn + QLatin1Char('_') + now.toString(QStringLiteral("yyyyMMddhhmm")) +
           QStringLiteral(".txt");
}

// The order of the lines is the file format. Grids may have any number of rows, so the line number
// of a later heading is not fixed; the headings mark where a section starts.
QStringList protocolLines(const ProtocolContent &c, const QString &sn, const QString &fileName) {
    const QString sep = protocolSeparator();
    QStringList out;
    out << sep << QStringLiteral("ORBANE CALIBRATION ") + sn
        << QStringLiteral("FILENAME:  ") + QDir::toNativeSeparators(fileName)
        << QStringLiteral("FERTIGUNG: ") + protocolDateText(c.fertigung)
        << QStringLiteral("EICHUNG:   ") + protocolDateText(c.eichung) << sep;
    // The sensor polynomial stands behind its label on one line, unlike the grids, which start
    // below their heading.
    QString poly = QStringLiteral("SensorPolynom: ");
    for (const QString &cell : c.sensorPolynomial)
        poly += cell + QLatin1Char('\t');
    out << poly << QStringLiteral("Sensor Local Polynom:");
    out << sep << QStringLiteral("User EEPROM Defaults");
    addGrid(out, c.user);
    out << sep << QStringLiteral("FACTORY EEPROM");
    addGrid(out, c.factory);
    out << sep << QStringLiteral("FACTORY CALDATA EEPROM");
    addGrid(out, c.calData);
    out << sep << QStringLiteral("VIS LED Max Power Calibration");
    addGrid(out, c.ledPwr);
    out << QStringLiteral("TEMPVIS: ") + c.tempVis << QStringLiteral("VIS-TI:");
    addGrid(out, c.wit);
    out << QStringLiteral("VIS-CALIBRATIONSFAKTOREN:");
    addGrid(out, c.wcal);
    out << QStringLiteral("UV365 Peak auf Weiß:") + c.intW;
    out << sep << QStringLiteral("Spektralkalibration UV LED") << QStringLiteral("Temp 365:") + c.temp365
        << QStringLiteral("Int VIS365:") + c.intVisF365 << QStringLiteral("Int Glas365:") + c.intGlas
        << QStringLiteral("Temp 256:") + c.temp256 << QStringLiteral("Int VIS256:") + c.intVis256
        << QStringLiteral("Int 256/365:") + c.f256zuF365;
    out << QStringLiteral("F365 Hamamatsu -CALIBRATIONSFAKTOREN:");
    addGrid(out, c.uv365h);
    out << QStringLiteral("F365 Lumilass-CALIBRATIONSFAKTOREN:");
    addGrid(out, c.uv365l);
    out << sep << QStringLiteral("ORBANE-F365 Approximation");
    addGrid(out, c.slope);
    out << QStringLiteral("ORBANE-F256 Approximation");
    addGrid(out, c.slope255);
    out << QStringLiteral("TEMP0:") + c.eeTemp0 << QStringLiteral("TEMP1:") + c.eeTemp1;
    out << sep << QStringLiteral("CALIBRATION END");
    return out;
}

GridRows imageGrid(const EepromImage &image, ImageArea area, bool readTried) {
    GridRows rows;
    for (const ImageRow &row : image.rows(area)) {
        // A row without a value stays blank until a read was tried; after that valueText and
        // hexText supply what is shown, so "not read yet" and "read without result" can be told
        // apart.
        const QString value = row.value || readTried ? row.valueText() : QString();
        const QString hex = row.value || readTried ? row.hexText() : QString();
        // The column layout depends on the area: User and Factory show the value and its hex form,
        // CalData puts the address before the value, WhiteIT has no address, and the remaining
        // areas put the address last.
        switch (area) {
        case ImageArea::User:
        case ImageArea::Factory:
            rows << QStringList{row.name, value, hex};
            break;
        case ImageArea::CalData:
            rows << QStringList{row.name, hex5(row.address), value};
            break;
        case ImageArea::WhiteIT:
            rows << QStringList{row.name, value};
            break;
        default:
            rows << QStringList{row.name, value, hex5(row.address)};
            break;
        }
    }
    return rows;
}

Result SaveChart(CalibrationRun &run, const ProtocolContent &c, const QDateTime &now, QString *fileName) {
    const QString sn = protocolSerial(run);
    if (sn.isEmpty())
        return Result::failure(QStringLiteral("the serial number cannot name a protocol file; no protocol written"));
    // The padded serial goes back only into a field the operator had filled. This happens before
    // the folder and the file are tried, so it stays even if they fail.
    if (!run.snEdit.trimmed().isEmpty())
        run.snEdit = sn;
    if (!run.makeProtocolFolder())
        return Result::failure(QStringLiteral("cannot create the folder %1; no protocol written")
                                   .arg(QDir::toNativeSeparators(run.protocolFolder())));
    const QString path = protocolFileName(run.protocolFolder(), sn, now);
    // The path is passed into the text as well, so the FILENAME line names the very file it stands
    // in.
    const files::WriteResult w = files::writeFile(path, memoBytes(protocolLines(c, sn, path)));
    if (!w)
        return Result::failure(QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), w.error));
    // The caller may pass null; on failure the string is left as it was.
    if (fileName)
        *fileName = path;
    return Result::success();
}

} // namespace orbane::calibration
