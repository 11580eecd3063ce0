// orbane-cli measure, record, upload: spectra, stored measurements and the measurement memory.

#include "command.h"

#include "acquisition/curvefiles.h"
#include "acquisition/measurement.h"
#include "acquisition/measurementtable.h"
#include "records/devicerecords.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace orbane::cli {

namespace {
QChar decimalPoint() {
    return QLocale().decimalPoint().at(0);
}

// A file names the instrument (the XML's device line, the spreadsheet's sheet): with --out the
// instrument is identified first. 0, or the exit code when it does not answer.
int identifyForFile(Context &c) {
    if (c.opt.out.isEmpty() || c.link().identifyOnce())
        return 0;
    return c.fail(kDeviceError, QStringLiteral("no identification from %1 within 5000 ms").arg(c.portPath()));
}

// The table as text on stdout, or as the file chosen by --out (an existing .xlsx is kept as a backup).
int writeTable(Context &c, bool printCount) {
    session::InstrumentSession &s = c.session();
    if (c.opt.out.isEmpty()) {
        c.outBytes(acquisition::tableText(s.MessGrid, decimalPoint()));
        return 0;
    }
    const auto r = acquisition::SaveTableToFile(s.MessGrid, c.opt.out, decimalPoint());
    if (!r.ok)
        return c.fail(kDeviceError, r.error);
    if (!r.backup.isEmpty())
        c.out(QStringLiteral("backup=%1").arg(QDir::toNativeSeparators(r.backup)));
    if (printCount)
        c.out(QStringLiteral("records=%1").arg(s.MessGrid.resultCount()));
    return 0;
}
} // namespace

int measure(Context &c) {
    const auto mode = acquisition::modeByName(c.args[0]);
    if (!mode)
        return c.fail(kUsageError, QStringLiteral("measure takes ") + acquisition::modeNames());
    if (const int code = identifyForFile(c))
        return code;
    session::InstrumentSession &s = c.session();
    const acquisition::MeasureResult r = s.measure(*mode, &s.ResChart);
    if (!r.ok)
        return c.fail(r);
    if (!c.opt.out.isEmpty()) {
        const auto saved = acquisition::SaveChartToFile(s.ResChart, 14, c.opt.out, decimalPoint());
        return saved.ok ? 0 : c.fail(kDeviceError, saved.error);
    }
    for (int nm = kSpectrumFirstNm; nm <= kSpectrumLastNm; ++nm)
        c.out(QStringLiteral("%1\t%2").arg(nm).arg(static_cast<double>(ORBANE.spectrumPoint(r.curve, nm)), 0, 'f', 5));
    return 0;
}

int record(Context &c) {
    const QString k = c.args[0].toUpper();
    const QByteArray digits = k == QLatin1String("F256")   ? QByteArray("000")
                              : k == QLatin1String("F365") ? QByteArray("100")
                              : k == QLatin1String("VIS")  ? QByteArray("200")
                                                           : QByteArray();
    if (digits.isEmpty())
        return c.fail(kUsageError, QStringLiteral("record takes F256, F365 or VIS"));
    if (const int code = identifyForFile(c))
        return code;
    if (const Result r = c.session().requestRecord(digits); !r)
        return c.fail(r);
    return writeTable(c, false);
}

int upload(Context &c) {
    const QString suffix = QFileInfo(c.opt.out).suffix().toLower();
    if (!c.opt.out.isEmpty() && suffix != QLatin1String("txt") && suffix != QLatin1String("xml") &&
        suffix != QLatin1String("xls") && suffix != QLatin1String("xlsx"))
        return c.fail(kUsageError, QStringLiteral("upload --out takes a .txt, .xls, .xlsx or .xml file"));
    session::UploadLimits limits;
    if (!c.opt.timeout.isEmpty()) {
        bool ok = false;
        limits.idleMs = c.opt.timeout.toInt(&ok);
        if (!ok || limits.idleMs <= 0)
            return c.fail(kUsageError, QStringLiteral("--timeout takes a positive number of milliseconds"));
    }
    if (const int code = identifyForFile(c))
        return code;
    session::Procedure p(QStringLiteral("upload"));
    const session::UploadResult r = c.session().uploadMemory(p, limits);
    if (!r.ok && r.records == 0)
        return c.fail(r);
    // What arrived is written even when records are missing: nothing received is thrown away. The
    // status still tells the caller that the upload was not complete.
    const int written = writeTable(c, true);
    if (written)
        return written;
    return c.fail(r);
}

} // namespace orbane::cli
