// orbane-cli verify: a whole verification against a target without a window, for production lines:
// connect, target, F256/F365/VIS, verdict, certificate and history row. Exit 0 pass, 1 fail.

#include "command.h"
#include "interrupt.h"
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

namespace {

constexpr int kVerificationFailed = 1;

// Puts back what the verification changed in the instrument; the text names what could not be put
// back (empty when everything went back or nothing was changed).
QString restore(session::InstrumentSession &s, verify::Verification &v) {
    QStringList left;
    if (v.peaksSaved) {
        const Result r = verify::restorePeakConfig(s, v);
        if (!r.ok)
            left << QStringLiteral("the peak search (%1)").arg(r.text());
    }
    if (v.spectralSaved) {
        const Result r = verify::restoreSpectralSettings(s, v);
        if (!r.ok || v.spectralSaved)
            left << QStringLiteral("the spectral settings (%1)")
                        .arg(r.ok ? QStringLiteral("the port is closed") : r.text());
    }
    return left.isEmpty() ? QString()
                          : QStringLiteral("the instrument keeps the verification's settings: ") +
                                left.join(QStringLiteral("; ")) +
                                QStringLiteral(". Put them back with the configuration window.");
}

// Both messages of two failed steps (a failed Result keeps only its first).
QString both(const Result &a, const Result &b) {
    QStringList l;
    for (const Result *r : {&a, &b})
        if (!r->ok)
            l << r->text();
    return l.join(QStringLiteral("; "));
}

} // namespace

int verify(Context &c) {
    const Command &self = *findCommand(QStringLiteral("verify"));
    const QString serial = verify::targetSerial(c.opt.target);
    if (serial.isEmpty())
        return Context::fail(kUsageError,
                             QStringLiteral("--target: a serial number of letters and digits is needed\n") + usage(self));
    if (!c.opt.report.isEmpty() && !c.opt.report.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return Context::fail(kUsageError, QStringLiteral("--report: the certificate is a .pdf file\n") + usage(self));
    const QString targetFile = verify::targetFilePath(c.homedir, serial);

    verify::Verification v;
    v.decimalPoint = QLocale().decimalPoint().at(0);
    v.sn = serial;
    // The target is read and checked before the instrument is touched.
    if (!c.opt.create) {
        if (!QFileInfo::exists(targetFile))
            return Context::fail(kDeviceError, QStringLiteral("no target file %1").arg(targetFile));
        if (const Result r = v.ReadVerifyXML(targetFile); !r.ok)
            return Context::fail(kDeviceError, r.text());
    }
    if (const int e = c.connect())
        return e;

    session::InstrumentSession &s = c.session();
    Interrupt interrupt([&s]() { s.stop(); });
    auto failRestoring = [&](const Result &r) {
        const QString left = restore(s, v);
        if (!left.isEmpty())
            Context::out(QStringLiteral("warning: ") + left);
        return c.fail(r);
    };

    // Connecting empties the grids: the target is entered again afterwards.
    const Result connected = verify::connectForVerification(s, v);
    if (!connected.ok)
        return failRestoring(connected);
    const QDateTime at = QDateTime::currentDateTime();
    QString reportPath = c.opt.report;
    if (reportPath.isEmpty() && !c.opt.create) {
        reportPath = verify::certificatePath(c.homedir, ORBANE.sn, at);
        if (reportPath.isEmpty())
            return failRestoring(Result::failure(
                QStringLiteral("the instrument's serial number \"%1\" cannot name a certificate file").arg(ORBANE.sn)));
    }
    if (!c.opt.create) {
        if (const Result r = v.ReadVerifyXML(targetFile); !r.ok)
            return failRestoring(r);
        v.TARGETLabel = QStringLiteral("ORBANETARGET sn") + serial;
    }

    session::Procedure p(QStringLiteral("verification"));
    const Result measured = verify::measureAllVerification(s, v, p);
    // The instrument is left as it was found: peak search and spectral settings go back.
    const QString left = restore(s, v);
    if (!left.isEmpty())
        Context::out(QStringLiteral("warning: ") + left);
    if (!measured.ok)
        return c.fail(interrupt.interrupted() ? Result::stop(QStringLiteral("interrupted")) : measured);

    if (c.opt.create) {
        // The factory's target: what this instrument measured becomes the reference.
        if (const Result w = v.WriteVerifyXML(targetFile, v.CurrentDeviceLabel); !w.ok)
            return c.fail(w);
        Context::out(QStringLiteral("target=") + targetFile);
        return left.isEmpty() ? 0 : kDeviceError;
    }

    const verify::Verdict verdict = v.verdict();
    const QString device = verify::certificateDevice(ORBANE.sn);
    reportPath = QFileInfo(reportPath).absoluteFilePath();
    Result pdf;
    if (!QDir().mkpath(QFileInfo(reportPath).absolutePath())) {
        pdf = Result::failure(QStringLiteral("cannot create the folder %1").arg(QFileInfo(reportPath).absolutePath()));
    } else {
        report::ChartPictureOptions o;
        o.yMax = v.ResChart.left.automaticMaximum ? 0 : v.ResChart.left.maximum;
        o.title = v.ResChart.title;
        pdf = report::createVerifyReport(
            reportPath, report::reportInfo(c.ini.file(), c.ini.brand(), c.homedir, device, at, c.ini.sprache()),
            report::verifyReportContent(v, report::chartPicture(v.ResChart, o), verdict.pass));
    }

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
        return Context::fail(kDeviceError, both(pdf, stored));
    if (!left.isEmpty())
        return kDeviceError;
    return verdict.pass ? 0 : kVerificationFailed;
}

} // namespace orbane::cli
