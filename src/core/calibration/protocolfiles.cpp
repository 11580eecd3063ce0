/*
 * Names and writes the step logs and chart pictures of a calibration run, and prepares the chart
 * for the white reference. File names are built from protocolSerial and a suffix table, and an
 * empty result from either yields an empty path, which SaveMemo and SaveCalImg turn into a
 * reported failure. checkProtocolFolder tests the same serial and folder ahead of a procedure, so
 * that these failures show before commands are sent.
 */
#include "calibration/protocolfiles.h"

#include "acquisition/spectralreader.h"
#include "analysis/cietables.h"
#include "files/atomicfile.h"
#include "records/devicerecords.h"

#include "settings/safepath.h"

#include <QDir>
#include <QFile>

namespace orbane::calibration {

namespace {

// The position in the table is the index callers pass, so reordering entries would rename files:
// index 3 with serial "123" gives "00123_ORBANE_256.bmp".
const char *const kImgSuffixes[] = {"_ORBANE_F365H.bmp",     "_ORBANE_F365L.bmp",      "_ORBANE_VIS.bmp",
                                    "_ORBANE_256.bmp",       "_ORBANE_XYZ365.bmp",     "_ORBANE_XYZ256.bmp",
                                    "_ORBANE_LumilassB.bmp", "_ORBANE_LumilassG9.bmp", "_ORBANE_LumilassR7.bmp",
                                    "_ORBANE_D65G10.bmp",    "_ORBANE_LBH.bmp",        "_ORBANE_LBL.bmp"};
const char *const kMemoSuffixes[] = {"_ORBANE_LEDPWR.txt", "_ORBANE_WIT.txt",    "_ORBANE_VISCAL.txt",
                                     "_ORBANE_UVPEAK.txt", "_ORBANE_UV365H.txt", "_ORBANE_UV365L.txt",
                                     "_ORBANE_UV256.txt",  "_ORBANE_XYZ365.txt", "_ORBANE_XYZ256.txt"};

// N is deduced from the table, so the range check follows when entries are added.
template <std::size_t N> QString suffix(const char *const (&table)[N], int index) {
    return index >= 0 && index < static_cast<int>(N) ? QLatin1String(table[index]) : QString();
}

} // namespace

QString calImgSuffix(int index) {
    return suffix(kImgSuffixes, index);
}

QString memoSuffix(int index) {
    return suffix(kMemoSuffixes, index);
}

// "123" becomes "00123"; a serial of five or more characters is not shortened.
QString padSerial(const QString &sn) {
    return sn.trimmed().rightJustified(5, QLatin1Char('0'));
}

// A field of blanks counts as not set. The serial is tested before it is padded, so the zeros
// cannot turn an empty one into a valid name.
QString protocolSerial(const CalibrationRun &run) {
    const QString sn = (run.snEdit.trimmed().isEmpty() ? ORBANE.sn : run.snEdit).trimmed();
    return settings::isPlainSerial(sn) ? padSerial(sn) : QString();
}

Result checkProtocolFolder(const CalibrationRun &run) {
    const QString sn = (run.snEdit.trimmed().isEmpty() ? ORBANE.sn : run.snEdit).trimmed();
    if (protocolSerial(run).isEmpty())
        return Result::failure(
            QStringLiteral("the serial number \"%1\" cannot name a protocol file (letters and digits only); "
                           "nothing was sent")
                .arg(sn));
    const QString folder = QDir::toNativeSeparators(run.protocolFolder());
    if (!run.makeProtocolFolder())
        return Result::failure(QStringLiteral("cannot create the folder %1; nothing was sent").arg(folder));
    const QString probe = run.protocolFolder() + QStringLiteral("/write-probe.tmp");
    // Really writing 4096 bytes shows what an existing folder does not: missing write permission
    // or a full disk.
    const files::WriteResult w = files::writeFile(probe, QByteArray(4096, ' '));
    // Removed before the result is looked at, so a probe that failed half way is not left behind
    // either.
    QFile::remove(probe);
    if (!w)
        return Result::failure(QStringLiteral("cannot write into %1: %2; nothing was sent").arg(folder, w.error));
    return Result::success();
}

QString calImgPath(const CalibrationRun &run, int index) {
    const QString s = calImgSuffix(index), sn = protocolSerial(run);
    return s.isEmpty() || sn.isEmpty() ? QString() : run.protocolFolder() + QLatin1Char('/') + sn + s;
}

QString memoPath(const CalibrationRun &run, int index) {
    const QString s = memoSuffix(index), sn = protocolSerial(run);
    return s.isEmpty() || sn.isEmpty() ? QString() : run.protocolFolder() + QLatin1Char('/') + sn + s;
}

// The last line gets its CR LF too; an empty list gives an empty file.
QByteArray memoBytes(const QStringList &lines) {
    QByteArray out;
    for (const QString &l : lines)
        out += l.toLocal8Bit() + "\r\n";
    return out;
}

namespace {

// The operator's serial shows padded once a file was named after it.
void padSnEdit(CalibrationRun &run) {
    // The instrument's own serial is not copied into an empty field, which would turn it into an
    // operator's entry.
    if (!run.snEdit.trimmed().isEmpty() && !protocolSerial(run).isEmpty())
        run.snEdit = protocolSerial(run);
}

// Passes the result through unchanged, so callers can report and return in one expression.
Result reported(CalibrationRun &run, const Result &r) {
    if (!r)
        emit run.statusChanged(r.text());
    return r;
}

} // namespace

Result SaveMemo(CalibrationRun &run, int index) {
    const QString path = memoPath(run, index);
    // An empty path has two possible causes; the serial is asked first, so the index is blamed
    // only when the serial is good.
    if (path.isEmpty())
        return reported(run, Result::failure(protocolSerial(run).isEmpty()
                                                 ? QStringLiteral("the serial number cannot name a protocol file")
                                                 : QStringLiteral("no step log %1").arg(index)));
    // The path was built before this call and stays valid, since padding an already padded serial
    // changes nothing.
    padSnEdit(run);
    if (!run.makeProtocolFolder())
        return reported(run, Result::failure(QStringLiteral("cannot create the folder %1")
                                                 .arg(QDir::toNativeSeparators(run.protocolFolder()))));
    const files::WriteResult w = files::writeFile(path, memoBytes(run.link().RxMemo().lines()));
    if (!w)
        return reported(run, Result::failure(
                                 QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), w.error)));
    return Result::success();
}

QString SaveCalImg(CalibrationRun &run, int index) {
    const QString path = calImgPath(run, index);
    if (path.isEmpty()) {
        reported(run, Result::failure(protocolSerial(run).isEmpty()
                                          ? QStringLiteral("the serial number cannot name a picture file")
                                          : QStringLiteral("no chart picture %1").arg(index)));
        return QString();
    }
    // Without a hook from the front end no picture can be drawn; this returns an empty name and
    // reports no failure.
    if (!run.saveCalImg)
        return QString();
    padSnEdit(run);
    if (!run.makeProtocolFolder()) {
        reported(run, Result::failure(
                          QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(run.protocolFolder()))));
        return QString();
    }
    // The hook receives only the index; the path worked out above serves the checks and the error
    // message.
    const QString saved = run.saveCalImg(index);
    if (saved.isEmpty())
        reported(run, Result::failure(QStringLiteral("cannot write the picture %1").arg(QDir::toNativeSeparators(path))));
    return saved;
}

void CalibCurves(ChartModel &chart) {
    const int ref = acquisition::SpectralReader::UVDSERIES(chart);
    for (const auto &[i, title] : {std::pair{ref, QStringLiteral("REF")}, std::pair{14, QStringLiteral("F")}}) {
        // A chart without one of the two series is accepted; the other is still prepared.
        if (!chart.isSeries(i))
            continue;
        chart.series(i).inLegend = true;
        chart.setTitle(i, title);
        chart.clearSeries(i);
        chart.series(i).active = true;
    }
    // Adds 301 points, one per nanometre. The table starts at kD65FirstNm, so the wavelength is
    // shifted by that to get the index.
    if (chart.isSeries(ref))
        for (int nm = 400; nm <= 700; ++nm)
            chart.addPoint(ref, nm, 99 * analysis::CIED65Spektrum[static_cast<size_t>(nm - analysis::kD65FirstNm)]);
    chart.flush();
}

} // namespace orbane::calibration
