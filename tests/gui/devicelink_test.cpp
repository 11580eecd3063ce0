// The device-link window on the offscreen platform: the console's commands with arguments, the
// repeated test commands, the phosphorescence series that waits for its spectrum, and what an
// "IT Calibration done" leaves behind for the main window's Disconnect.

#include "guifixture.h"
#include "sim/demoinstrument.h"
#include "transportspy.h"

#include "acquisition/spectralreader.h"
#include "device/devicewindow.h"
#include "views/spectralpage.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace orbane;
using namespace orbane::gui;

class DeviceLinkTest : public QObject, protected GuiFixture {
    Q_OBJECT

    // A button and the command it sends.
    struct ButtonCase {
        const char *button;
        QByteArray command;
    };

    // The program on the demo instrument, waits shortened, with m_spy between link and instrument.
    RunningApplication startWithSpy() {
        auto app = startApplication("[ORBANE]\r\n");
        if (!app)
            return nullptr;
        app->FrmMain->FormActivate();
        app->link().setTimeScale(0.01);
        auto t = std::make_unique<TransportSpy>(app->makeTransport(QStringLiteral("demo")));
        m_spy = t.get();
        app->link().setTransport(std::move(t));
        return app;
    }

    // Clicks the button and gives the commands it sent; the click returns when its waits are over.
    QByteArrayList sentBy(QWidget *root, const char *button) {
        m_spy->clear();
        if (!click(root, button))
            return {QByteArray("no enabled button ") + button};
        return m_spy->commands();
    }

    TransportSpy *m_spy = nullptr;

private slots:
    void commandsWithArgumentsSendTheirString() {
        auto app = startWithSpy();
        QVERIFY(app);
        RSFormWindow *rs = app->RSFrmWindow;
        rs->ColorModeEdit->setValue(10);
        rs->FunctionSetEdit->setText(QStringLiteral("1ffff"));
        rs->CurveNum->setValue(3);
        rs->KanalEdit->setCurrentText(QStringLiteral("2 Z"));
        rs->DiffZero->setChecked(true);
        rs->PowerEdit->setText(QStringLiteral("20"));
        const ButtonCase cases[] = {
            {"KRbtn", "KRA"},        {"KFbtn", "KF 0001FFFF"}, {"IUbtn", "FI10321014"},
            {"IWbtn", "FI20321014"}, {"IFbtn", "FI00321014"},  {"IKbtn", "FI40321014"},
        };
        QCOMPARE(app->FrmMain->status(0), QStringLiteral("NC"));
        for (const ButtonCase &c : cases) {
            QCOMPARE(sentBy(rs, c.button), QByteArrayList{c.command});
            // The first command opened the port, and the status bar says so.
            QCOMPARE(app->FrmMain->status(0), QStringLiteral("ORBANE Demo instrument"));
        }
        // The CVI command is the one the device test repeats.
        QCOMPARE(LASTMESSSTRING, QStringLiteral("FI40321014"));
        // An empty edit sends the function set checked in the configuration window.
        rs->FunctionSetEdit->setText(QString());
        QListWidget *functions = app->DeviceFrm->Konfigbx;
        for (int i = 0; i < functions->count(); ++i)
            functions->item(i)->setCheckState(i == 1 || i == 15 ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(sentBy(rs, "KFbtn"), QByteArrayList{"KF 00008002"});
        // A function set that is not hexadecimal sends nothing.
        rs->FunctionSetEdit->setText(QStringLiteral("12G"));
        QCOMPARE(sentBy(rs, "KFbtn"), QByteArrayList());
    }

    void repeatedButtonsSendAsOftenAsAvgSaysFiveSecondsApart() {
        auto app = startWithSpy();
        QVERIFY(app);
        RSFormWindow *rs = app->RSFrmWindow;
        rs->AVGEdit->setValue(3);
        const ButtonCase cases[] = {
            {"IUbtn", "FI10000014"}, {"IWbtn", "FI20000014"}, {"IFbtn", "FI00000014"},
            {"IKbtn", "FI40100014"}, {"KR101btn", "KR 101"},  {"FF1000btn", "FF1000"},
        };
        for (const ButtonCase &c : cases) {
            MaxMemoLines = kServiceMaxMemoLines;
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(sentBy(rs, c.button), QByteArrayList(3, c.command));
            QVERIFY2(clock.elapsed() >= 3 * 45, c.button); // 5000 ms each, scaled by 0.01
            QCOMPARE(MaxMemoLines, kDefaultMaxMemoLines);
        }
        rs->AVGEdit->setValue(0);
        QCOMPARE(sentBy(rs, "FF1000btn"), QByteArrayList());
    }

    void phosphorescenceSeriesWaitsForItsSpectrumWithOtherActionsDisabled() {
        auto app = startWithSpy();
        QVERIFY(app);
        RSFormWindow *rs = app->RSFrmWindow;
        QObject context;
        int started = 0;
        bool othersEnabled = true;
        connect(&app->session(), &session::InstrumentSession::busyChanged, &context, [&](bool busy) {
            if (!busy)
                return;
            ++started;
            othersEnabled = child(rs, "Ibtn")->isEnabled() || child(rs, "IUbtn")->isEnabled() ||
                            app->FrmMain->SpectralCurvePage->MessF256btn->isEnabled();
        });
        QSignalSpy ended(&app->reader(), &acquisition::SpectralReader::blockEnded);
        // The click returns once the spectrum has arrived.
        QCOMPARE(sentBy(rs, "FP1050A20btn"), QByteArrayList{"FP1050A20"});
        QCOMPARE(ended.count(), 1);
        QCOMPARE(started, 1);
        QVERIFY(!othersEnabled);
        QVERIFY(child(rs, "Ibtn")->isEnabled());
    }

    // The console's main path: LED current, the power sweep from the controls, the averaged F365
    // measurement into the main chart, a point-by-point curve with its statistics and Lab row, the
    // test-mode series, the chart's clear and the Lab table on the clipboard.
    void consoleSeriesRunFromTheirControlsAndFillChartsAndLabTable() {
        auto app = startWithSpy();
        QVERIFY(app);
        RSFormWindow *rs = app->RSFrmWindow;
        QVERIFY(click(rs, "ClearChartbtn"));
        QCOMPARE(app->session().LabGrid.rowCount(), 2);

        QVERIFY(click(rs, "QMLEDGrp5")); // F365
        rs->PowerEdit->setText(QStringLiteral("1024"));
        QCOMPARE(rs->pwrlabel->text(), QStringLiteral("0.3191A 0.6383A"));

        // Power sweep up to 1 with channel "9 PWR_IN", second channel "TEMP", 4 samples. The waits at
        // their real length: an ADC series takes the demo instrument longer than 100 ms.
        app->link().setTimeScale(1);
        rs->PowerEdit->setText(QStringLiteral("1"));
        rs->KanalEdit->setCurrentIndex(10);
        rs->CHn->setCurrentIndex(11);
        rs->CountEdit->setText(QStringLiteral("4"));
        QCOMPARE(sentBy(rs, "TestLEDPwrInbtn"), (QByteArrayList{"FA 5 A B 000 000 0004", "FA 5 A B 001 000 0004"}));
        QCOMPARE(app->RSChart.series(app->link().GCurve).points.size(), 4);

        // AVG365: two measurements into curve 3 of the main chart, titled from the label box.
        rs->AVGCEdit->setText(QStringLiteral("2"));
        rs->SeriesEdit->setValue(3);
        rs->LabelEdit->setText(QStringLiteral("mean"));
        bool avgEnabledWhileRunning = true;
        QObject context;
        connect(&app->session(), &session::InstrumentSession::busyChanged, &context,
                [&](bool busy) { avgEnabledWhileRunning = avgEnabledWhileRunning && !(busy && child(rs, "AVG365")->isEnabled()); });
        QCOMPARE(sentBy(rs, "AVG365"), (QByteArrayList{"FS10000", "FS10000"}));
        QVERIFY(avgEnabledWhileRunning);
        QCOMPARE(app->FrmMain->status(2), QStringLiteral("AVG365: average of 2 measurements"));
        // The result is shown under the window itself too: the main window's status bar may be hidden.
        QCOMPARE(rs->findChild<QLabel *>(QStringLiteral("StatusLine"))->text(),
                 QStringLiteral("AVG365: average of 2 measurements"));
        QCOMPARE(app->ResChart.series(3).title, QStringLiteral("mean"));
        QCOMPARE(app->ResChart.series(3).points.size(), kSpectrumPoints);

        // A point-by-point curve: statistics over one curve and a row of colour values.
        QVERIFY(rs->Statbx->isChecked());
        QCOMPARE(rs->Rauschen->text(), QStringLiteral("Rauschen..."));
        QSignalSpy cvi(&app->reader(), &acquisition::SpectralReader::cviEnded);
        rs->AVGEdit->setValue(1);
        QVERIFY(click(rs, "IUbtn"));
        QVERIFY(cvi.count() == 1 || cvi.wait(kDemoTimeoutMs));
        QVERIFY2(rs->Rauschen->text().startsWith(QStringLiteral("Rauschen: 1 Kurven sqrt(dV\u00B2) 0.0000V Integral: ")),
                 qPrintable(rs->Rauschen->text()));
        QVERIFY(!app->RSChart.series(acquisition::SpectralReader::AVGSERIES(app->RSChart)).points.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(app->session().LabGrid.rowCount(), 3, kDemoTimeoutMs);
        QCOMPARE(app->session().LabGrid.row(1)[0], QStringLiteral("1"));

        QVERIFY(click(rs, "CopyLabTablebtn"));
        QCOMPARE(QApplication::clipboard()->text().toUtf8(), app->session().LabGrid.text());

        // Test-mode series: one round, confirmed; the flag stays set after it.
        app->link().setTimeScale(0.01);
        rs->confirmTestSeries = [] { return true; };
        rs->CountEdit->setText(QStringLiteral("1"));
        rs->DelayEdit->setText(QStringLiteral("0"));
        QCOMPARE(sentBy(rs, "TMTDbtn"), (QByteArrayList{"KM M", "KM D"}));
        QVERIFY(app->link().TMTDon);
        app->link().TMTDon = false;

        QVERIFY(click(rs, "ClearChartbtn"));
        QCOMPARE(app->session().LabGrid.rowCount(), 2);
        QVERIFY(!app->RSChart.hasPoints());
    }

    // Regression: after any "IT Calibration done" the Disconnect button was refused until the
    // program ended.
    void disconnectClosesThePortAfterAnITCalibrationNobodyWaitsFor() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        app->link().setTimeScale(0.01);
        app->demoInstrument()->control(QStringLiteral("speed 0"));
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
