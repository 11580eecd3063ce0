// The reference-glass window on the offscreen platform, opened from the main window's factory menu:
// a glass measured on the demo instrument fills its labels and its picture, and the certificate
// button hands the window's contents and the certificate's file name to the report writer.

#include "guifixture.h"

#include "verify/verifyspwindow.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QRegularExpression>

using namespace orbane;
using namespace orbane::gui;

// One long test follows a single path, and each stage needs the one before it: the menu opens the
// window, connecting sets the global ORBANE.sn, measuring one glass fills labels and saves a
// picture named after that serial, and the certificate button gathers these into the report
// content. The window's createReport and openDocument hooks are replaced, so the test sees exactly
// what is handed over. Only one glass is measured, which leaves the others to show how empty
// results are passed on.
class VerifySPTest : public QObject, protected GuiFixture {
    Q_OBJECT

private slots:
    void glassMeasuredFillsLabelsAndPictureAndTheCertificateGetsThem() {
        auto app = startApplication("[ORBANE]\r\nFULLFUNC=6629\r\n", QStringLiteral("glass-b"));
        QVERIFY(app);
        app->FrmMain->FormActivate();
        QVERIFY(app->FrmMain->FactoryCertificate1->isVisible());
        app->FrmMain->FactoryCertificate1->trigger();
        TVerifySPFrm *w = app->VerifySPFrm;
        QVERIFY(w->isVisible());
        QCOMPARE(w->objectName(), QStringLiteral("VerifySPFrm"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Verify ORBANE Spectro"));
        QCOMPARE(child<QLabel>(w, "LumiBRef")->text(), QStringLiteral("1335 \u00B115AU"));
        QCOMPARE(child<QLabel>(w, "LumiRRef")->text(), QStringLiteral("360 \u00B115AU"));

        QVERIFY(click(w, "CANDOVIRbtn"));
        // The serial read on connecting becomes the prefix of the picture and certificate names
        // checked below.
        QCOMPARE(ORBANE.sn, QStringLiteral("12345"));
        QVERIFY(click(w, "LumilassBbtn"));
        const QString nm = child<QLabel>(w, "nmBLabel")->text();
        // The anchors demand a whole number directly followed by "nm" and nothing else. The
        // captured digits may then lie from 402 to 408.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+)nm$")).match(nm);
        QVERIFY2(m.hasMatch(), qPrintable(nm));
        QVERIFY2(qAbs(m.captured(1).toInt() - 405) <= 3, qPrintable(nm));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\dAU$")).match(child<QLabel>(w, "AUBLabel")->text()).hasMatch());
        QVERIFY(child<QLabel>(w, "nmG9Label")->text().isEmpty()); // not measured
        const QString picture = home() + QStringLiteral("FACTORYCALIBRATION/12345_ORBANE_LumilassB.bmp");
        const QImage saved(picture);
        QVERIFY2(!saved.isNull(), qPrintable(picture));
        // The picture held by the window is compared with the one read back from disk, so display
        // and file cannot drift apart. The same image is expected in the report content later.
        QCOMPARE(w->picture(0), saved);
        QVERIFY(!child<QLabel>(w, "LumiLassBImg")->pixmap().isNull());
        QCOMPARE(app->FrmMain->size(), QSize(1024, 699));

        QString passedName;
        report::ReportInfo passedInfo;
        report::CalibrationReportContent passed;
        Result written;
        int calls = 0;
        // The hook records its arguments and still calls the real writer, so the test covers both
        // the hand-over and the window's reaction to a true result. That result is kept in written
        // because either outcome is accepted below.
        w->createReport = [&](const QString &fn, const report::ReportInfo &info,
                              const report::CalibrationReportContent &content) {
            ++calls;
            passedName = fn;
            passedInfo = info;
            passed = content;
            written = report::createCalibrationReport(fn, info, content);
            return written;
        };
        QStringList opened;
        w->openDocument = [&](const QString &fn) { opened << fn; };
        QVERIFY(click(w, "Certificatebtn"));
        // The count is checked before the recorded values, which would otherwise still be empty
        // defaults.
        QCOMPARE(calls, 1);
        QCOMPARE(passedName, home() + QStringLiteral("FACTORYCALIBRATION/12345_ORBANE Factory Certificate.pdf"));
        QCOMPARE(passedInfo.device, QStringLiteral("ORBANE Spectro sn12345"));
        // Only the date is compared; the time of day in adt is left open.
        QCOMPARE(passedInfo.adt.date(), w->Fertigungsdatum->date());
        QCOMPARE(passed.glasses[0].picture, saved);
        // Position and height are passed on as the label texts, units included, not as numbers.
        QCOMPARE(passed.glasses[0].position, nm);
        QCOMPARE(passed.glasses[0].height, child<QLabel>(w, "AUBLabel")->text());
        QCOMPARE(passed.glasses[0].target, QStringLiteral("405nm \u00B11nm"));
        // The target is filled in even for a glass that was not measured.
        QCOMPARE(passed.glasses[2].target, QStringLiteral("610nm \u00B11nm"));
        // Whatever was not measured arrives as a null image, so the writer has to cope with that.
        QVERIFY(passed.glasses[1].picture.isNull() && passed.vis.isNull());
        // A written certificate is opened; a failed one is shown and not opened.
        if (written.ok)
            QCOMPARE(opened, QStringList{passedName});
        else {
            // In the failure case the writer's own text must reach the status line unchanged.
            QVERIFY(opened.isEmpty());
            QCOMPARE(child<QLabel>(w, "StatusLine")->text(), written.text());
        }

        // A serial with path characters never reaches the writer.
        ORBANE.sn = QStringLiteral("../12");
        QVERIFY(click(w, "Certificatebtn"));
        // Still 1 from the first certificate: the serial was refused before the hook was called,
        // and the status line names the refused value.
        QCOMPARE(calls, 1);
        QVERIFY(child<QLabel>(w, "StatusLine")->text().contains(QLatin1String("../12")));
    }
};

QTEST_MAIN(VerifySPTest)
#include "verifysp_test.moc"
