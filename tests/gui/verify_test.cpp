// The verification window on the offscreen platform over the demo instrument: connect, choose a
// target, measure all three modes, a shifted instrument highlighted and failing, the certificate and
// the history row with "Open PDF".

#include "guifixture.h"

#include "sim/demoinstrument.h"
#include "sim/siminstrument.h"
#include "verify/verifywindow.h"
#include "views/chartview.h"

#include <QChart>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

using namespace orbane;
using namespace orbane::gui;

class VerifyWindowTest : public QObject, protected GuiFixture {
    Q_OBJECT

    static QString cell(QTableWidget *g, int row, int col) {
        const QTableWidgetItem *i = g->item(row, col);
        return i ? i->text() : QString();
    }
    static bool red(QTableWidget *g, int row, int col) {
        const QTableWidgetItem *i = g->item(row, col);
        return i && i->background().color() == QColor(255, 128, 128);
    }

private slots:
    void connectTargetMeasureReportAndHistory() {
        auto app = startApplication("[ORBANE]\r\nFULLFUNC=0\r\n", QStringLiteral("target"));
        QVERIFY(app);
        app->FrmMain->FormActivate();
        app->FrmMain->Verify2->trigger();
        TVerifyFrm *w = app->VerifyFrm;
        QVERIFY(w->isVisible());
        QCOMPARE(w->objectName(), QStringLiteral("VerifyFrm"));
        QVERIFY(!child<QFrame>(w, "FactoryPanel")->isVisible());
        w->pauses = verify::VerifyPauses{2000, 50, 300};
        QString serial = QStringLiteral("123");
        w->askSerial = [&](const QString &) { return serial; };
        QStringList opened;
        w->openDocument = [&](const QString &fn) {
            opened << fn;
            return true;
        };

        // The instrument's own wavelength calibration (Hamamatsu, fitting PH) differs from the
        // verification's (Lumilass, WL).
        sim::SimState &simState = app->demoInstrument()->instrument().state();
        simState.wlCal = 2;

        // Steps open in order; a certificate needs a measurement.
        QVERIFY(!w->ClearGraphbtn->isEnabled() && !w->Measurebtn->isEnabled() && !w->VerifyPDFbtn->isEnabled());
        QVERIFY(click(w, "ORBANEConnectbtn"));
        QCOMPARE(w->CurrentDeviceLabel->text(), QStringLiteral("ORBANE ") + ORBANE.ID + ORBANE.sn);
        QVERIFY(w->BatStatus->text().contains(QLatin1Char('%')));
        QVERIFY(w->ClearGraphbtn->isEnabled() && w->KonfigPeakbtn->isEnabled() && !w->Measurebtn->isEnabled());
        QVERIFY(!w->VerifyPDFbtn->isEnabled());
        QCOMPARE(simState.wlCal, 1);
        QVERIFY(click(w, "ClearGraphbtn")); // no target file yet: passed over
        QCOMPARE(w->TARGETLabel->text(), QStringLiteral("..."));
        QVERIFY(click(w, "Measurebtn"));
        QVERIFY2(qAbs(cell(w->PeakGrid365, 1, 2).toInt() - 470) <= 3, qPrintable(cell(w->PeakGrid365, 1, 2)));
        QVERIFY(!cell(w->VISGrid, 1, 2).isEmpty());
        QVERIFY(!w->ResChart->model()->series(2).points.isEmpty());

        // The legend's check boxes: a curve switched off is hidden and left out of a target file.
        QLegendMarker *uv256 = nullptr;
        for (QLegendMarker *m : w->ResChart->chart()->legend()->markers())
            if (m->label().endsWith(QLatin1String("UV256")))
                uv256 = m;
        QVERIFY(uv256);
        QVERIFY(uv256->label().startsWith(QChar(0x2611)));
        emit uv256->clicked();
        QVERIFY(!w->data().ResChart.series(0).active);
        QVERIFY(!w->data().targetText(QStringLiteral("X")).contains("<CURVEF256>"));
        QVERIFY(uv256->label().startsWith(QChar(0x2610)));
        emit uv256->clicked();
        QVERIFY(w->data().ResChart.series(0).active);

        // The measured values become the target of serial 123, read back by "Clear".
        QVERIFY(w->WriteVerifyXML(verify::targetFilePath(home(), QStringLiteral("000123"))).ok);
        const QString measured365 = cell(w->PeakGrid365, 1, 2);
        QVERIFY(click(w, "ClearGraphbtn"));
        QCOMPARE(w->TARGETLabel->text(), QStringLiteral("ORBANETARGET sn000123"));
        QCOMPARE(cell(w->PeakGrid365, 1, 1), measured365);
        QVERIFY(cell(w->PeakGrid365, 1, 2).isEmpty());
        QVERIFY(!w->ResChart->model()->series(4).points.isEmpty());

        // An instrument whose scale is 3 nm off: the positions are highlighted and the verdict fails.
        app->demoInstrument()->control(QStringLiteral("shift 3"));
        QVERIFY(click(w, "Measurebtn"));
        QVERIFY(red(w->PeakGrid365, 1, 2));
        QVERIFY(red(w->PeakGrid256, 3, 2));
        QVERIFY(!red(w->PeakGrid365, 5, 2));
        QVERIFY(click(w, "VerifyPDFbtn"));
        QCOMPARE(child<QLabel>(w, "VerdictLabel")->text(), QStringLiteral("FAIL"));
        QVERIFY(QFile::exists(home() + QStringLiteral("VERIFYIMG.bmp")));

        // One history row, with the certificate when it was written; "Open PDF" opens it.
        QCOMPARE(w->VerifyGrid->rowCount(), 1);
        QCOMPARE(cell(w->VerifyGrid, 0, 2), QStringLiteral("ORBANETARGET sn000123"));
        const QString report = cell(w->VerifyGrid, 0, w->VerifyGrid->columnCount() - 1);
        QCOMPARE(report, w->lastReport);
        QVERIFY(QFile::exists(report));
        QCOMPARE(opened, QStringList{report});
        opened.clear();
        w->VerifyGrid->selectRow(0);
        QVERIFY(click(w, "OpenPDF"));
        QCOMPARE(opened, QStringList{report});
        QFile::remove(report);
        opened.clear();
        QVERIFY(click(w, "OpenPDF"));
        QVERIFY(opened.isEmpty()); // deleted: nothing happens

        // A serial with path characters never reaches a file name.
        serial = QStringLiteral("../../etc/x");
        QVERIFY(click(w, "ClearGraphbtn"));
        QCOMPARE(w->TARGETLabel->text(), QStringLiteral("..."));
        QVERIFY(w->VerifyStatus->text().contains(QStringLiteral("letters and digits")));
        // Closing while "ALL" runs stops it, then gives the instrument its own settings back.
        app->demoInstrument()->control(QStringLiteral("shift 0"));
        QTimer::singleShot(300, w, [w] { w->close(); });
        QVERIFY(click(w, "Measurebtn"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 10000);
        QCOMPARE(simState.wlCal, 2);
        QVERIFY2(!w->data().spectralSaved, qPrintable(w->VerifyStatus->text()));
    }
};

QTEST_MAIN(VerifyWindowTest)
#include "verify_test.moc"
