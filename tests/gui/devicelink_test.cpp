// The device-link window on the offscreen platform: what an "IT Calibration done" leaves behind for
// the main window's Disconnect.

#include "guifixture.h"

#include <QPushButton>
#include <QTest>

using namespace orbane;
using namespace orbane::gui;

class DeviceLinkTest : public QObject, protected GuiFixture {
    Q_OBJECT

private slots:
    // Regression: after any "IT Calibration done" the Disconnect button was refused until the
    // program ended.
    void disconnectClosesThePortAfterAnITCalibrationNobodyWaitsFor() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        app->link().setTimeScale(0.01);
        QVERIFY(click(app->RSFrmWindow, "CE2btn"));
        QTRY_VERIFY_WITH_TIMEOUT(app->link().ITCALDone, kDemoTimeoutMs);
        QVERIFY(app->link().isOpen());
        app->FrmMain->setStatus(1, QStringLiteral("ORBA NE"));
        // Message 12 of the English file: the port was closed.
        QTest::ignoreMessage(QtWarningMsg, "The instrument is disconnected.");
        QVERIFY(click(app->FrmMain, "Disconnectbtn"));
        QVERIFY(!app->link().isOpen());
        QCOMPARE(app->FrmMain->status(0), QStringLiteral("ORBANE NC"));
        QCOMPARE(app->FrmMain->status(1), QString());
    }
};

QTEST_MAIN(DeviceLinkTest)
#include "devicelink_test.moc"
