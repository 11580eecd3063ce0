// orbane-cli verify: a whole verification against a target without a window, for production lines:
// connect, target, F256/F365/VIS, verdict, certificate and history row. Exit 0 pass, 1 fail.

#include "command.h"
#include "report/chartpicture.h"
#include "report/pdfreports.h"
#include "report/verifyreport.h"
#include "verify/historystore.h"
#include "verify/verification.h"
#include "verify/verifyprocedures.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace orbane::cli {

constexpr int kVerificationFailed = 1;

int verify(Context &c) {
    const QString serial = verify::targetSerial(c.opt.target);
    if (serial.isEmpty())
        return Context::fail(kUsageError, QStringLiteral("--target: a serial number of letters and digits is needed\n") +
                                              usage(*findCommand(QStringLiteral("verify"))));
    const QString targetFile = verify::targetFilePath(c.homedir, serial);
    if (!c.opt.create && !QFileInfo::exists(targetFile))
        return Context::fail(kDeviceError, QStringLiteral("no target file %1").arg(targetFile));
    if (const int e = c.connect())
        return e;

    verify::Verification v;
    v.decimalPoint = QLocale().decimalPoint().at(0);
    session::InstrumentSession &s = c.session();
    Result r = verify::connectForVerification(s, v);
    if (!r.ok) {
        verify::restorePeakConfig(s, v);
        verify::restoreSpectralSettings(s, v);
        return c.fail(r);
    }
    v.sn = serial;
    v.clearTarget();
    r = c.opt.create ? Result::success() : v.ReadVerifyXML(targetFile);
    if (!r.ok) {
        verify::restorePeakConfig(s, v);
        verify::restoreSpectralSettings(s, v);
        return c.fail(r);
    }
    v.TARGETLabel = QStringLiteral("ORBANETARGET sn") + serial;

    session::Procedure p(QStringLiteral("verification"));
    const Result measured = verify::measureAllVerification(s, v, p);
    // The instrument is left as it was found: peak search and spectral settings go back.
    const Result restored = Result(verify::restorePeakConfig(s, v)).add(verify::restoreSpectralSettings(s, v));
    if (!measured.ok)
        return c.fail(measured);
    if (!restored.ok)
        Context::out(QStringLiteral("warning: %1").arg(restored.text()));

    if (c.opt.create) {
        // The factory's target: what this instrument measured becomes the reference.
        if (const Result w = v.WriteVerifyXML(targetFile, v.CurrentDeviceLabel); !w.ok)
            return c.fail(w);
        Context::out(QStringLiteral("target=%1 dE256 L*a*b* %2 %3 %4").arg(targetFile, v.PeakGrid256.cell(2, 5),
                                                                          v.PeakGrid256.cell(2, 6), v.PeakGrid256.cell(2, 7)));
        return 0;
    }
    const verify::Verdict verdict = v.verdict();
    const QDateTime at = QDateTime::currentDateTime();
    const QString device = verify::certificateDevice(ORBANE.sn);
    QString reportPath = c.opt.report;
    if (reportPath.isEmpty()) {
        reportPath = verify::certificatePath(c.homedir, ORBANE.sn, at);
        if (reportPath.isEmpty())
            return Context::fail(kDeviceError, QStringLiteral("the instrument's serial number cannot name a file"));
        QDir().mkpath(QFileInfo(reportPath).absolutePath());
    }
    reportPath = QFileInfo(reportPath).absoluteFilePath();
    report::ChartPictureOptions o;
    o.yMax = v.ResChart.left.automaticMaximum ? 0 : v.ResChart.left.maximum;
    o.title = v.ResChart.title;
    const QImage chart = report::chartPicture(v.ResChart, o);
    const Result pdf = report::createVerifyReport(
        reportPath, report::reportInfo(c.ini.file(), c.ini.brand(), c.homedir, device, at),
        report::verifyReportContent(v, chart, verdict.pass));

    // The row is kept even when the certificate could not be written, and the other way round.
    verify::HistoryStore store(verify::historyConfig(c.ini, c.homedir));
    Result stored = store.open();
    if (stored.ok)
        stored = store.append(v.historyEntry(device, pdf.ok ? reportPath : QString()));

    Context::out(QStringLiteral("%1 dE256=%2 dE365=%3 dEVIS=%4")
                     .arg(verdict.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"), v.dE256, v.dE365, v.dEVIS));
    for (const QString &f : verdict.failures)
        Context::out(QStringLiteral("  ") + f);
    if (pdf.ok)
        Context::out(QStringLiteral("certificate=") + reportPath);
    if (!pdf.ok || !stored.ok)
        return c.fail(Result(pdf).add(stored));
    return verdict.pass ? 0 : kVerificationFailed;
}

} // namespace orbane::cli
