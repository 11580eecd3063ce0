// The device-link window's "SLP" page on the offscreen platform: its controls and defaults, the
// refusal of the spectrometer's own port, and on the demo instrument with the demo stage the stage's
// commands, the measurement cycle with its table, counter and stop, and saving the table.

#include "guifixture.h"
#include "transportspy.h"

#include "link/porttable.h"
#include "link/stagepage.h"
#include "sim/demoinstrument.h"
#include "sim/simstage.h"
#include "stage/stagecontrol.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

using namespace orbane;
using namespace orbane::gui;

class StagePageTest : public QObject, protected GuiFixture {
    Q_OBJECT

    // The program on the demo instrument with the SLP page shown, every wait and the demo devices
    // quick, m_spy between the spectrometer link and the instrument.
    RunningApplication startOnDemo() {
        auto app = startApplication("[ORBANE]\r\n");
        if (!app)
            return nullptr;
        app->FrmMain->FormActivate();
        app->link().setTimeScale(0.01);
        app->stage().link.setTimeScale(0.01);
        app->demoInstrument()->control(QStringLiteral("speed 0"));
        app->demoInstrument()->stage().setSpeed(0);
        auto t = std::make_unique<TransportSpy>(app->makeTransport(QStringLiteral("demo")));
        m_spy = t.get();
        app->link().setTransport(std::move(t));
        showPage(app.get());
        return app;
    }

    static StagePage *showPage(Application *app) {
        RSFormWindow *rs = app->RSFrmWindow;
        rs->show();
        rs->Pages->setCurrentWidget(rs->SLPpage);
        return rs->SLPpage;
    }

    static QString statusLine(Application *app) {
        return app->RSFrmWindow->findChild<QLabel *>(QStringLiteral("StatusLine"))->text();
    }

    // The stage's commands since the last call, without ESC and line end.
    static QByteArrayList stageCommands(Application *app) { return app->demoInstrument()->stage().takeReceived(); }

    // Connects the demo stage (the default item on the demo instrument) and identifies it.
    static bool connectDemoStage(Application *app) {
        StagePage *page = app->RSFrmWindow->SLPpage;
        if (page->Comgrp->checkedId() != StagePage::kDemoItem || !click(page, "ConnectRSBtn"))
            return false;
        return app->stage().SLP.SLVERSION == 4 && app->stage().SLP.SLVERSIONL == 16;
    }

    TransportSpy *m_spy = nullptr;

private slots:
    void pageControlsCarryTheirCaptionsAndDefaults() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        RSFormWindow *rs = app->RSFrmWindow;
        StagePage *page = rs->SLPpage;
        QCOMPARE(rs->Pages->tabText(rs->Pages->indexOf(page)), QStringLiteral("SLP"));
        QCOMPARE(page->objectName(), QStringLiteral("SLPpage"));

        QCOMPARE(child<QGroupBox>(page, "Comgrp")->title(), QStringLiteral("Serial Interface "));
        const QStringList items{"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "Demo stage"};
        QStringList captions;
        for (QAbstractButton *b : page->Comgrp->buttons())
            captions << b->text();
        QCOMPARE(captions, items);
        // Built before the spectrometer's port is known: "com2".
        QCOMPARE(page->Comgrp->checkedId(), 1);

        struct Caption {
            const char *name, *text;
        };
        const Caption buttons[] = {
            {"ConnectRSBtn", "Connect"},
            {"GetSLPIDbtn", "Get ID"},
            {"POSbtn", "POS"},
            {"GetEncoderbtn", "Encoder"},
            {"MoveHomebtn", "|<"},
            {"Leftbtn", "<"},
            {"Stopbtn", "||"},
            {"Rightbtn", ">"},
            {"Gotoposbtn", ">|"},
            {"GoToEncoderbtn", "E>|"},
            {"Messzyklus", "Messzyklus"},
            {"Stopmesszyklus", "Stop"},
            {"SaveCyclebtn", "Save cycle\u2026"},
        };
        for (const Caption &c : buttons) {
            QAbstractButton *b = child(page, c.name);
            QVERIFY2(b, c.name);
            QCOMPARE(b->text(), QString::fromUtf8(c.text));
        }
        QVERIFY(child<QPushButton>(page, "GetSLPIDbtn")->isDefault());
        QVERIFY(!child(page, "Stopmesszyklus")->isEnabled());
        QCOMPARE(child<QGroupBox>(page, "SLPCommands")->title(), QStringLiteral("S-LIDOR-PRO Commands"));

        const Caption edits[] = {
            {"SPEEDEdit", "600"}, {"POSEdit", "5000"}, {"EncoderEdit", "22"}, {"AnzahlMess", "200"}};
        for (const Caption &e : edits)
            QCOMPARE(child<QLineEdit>(page, e.name)->text(), QString::fromLatin1(e.text));
        for (const char *unit : {"0.01mm /sec", "0.01mm", "encoder", "Anzahl Schritte: "}) {
            bool found = false;
            for (const QLabel *l : page->findChildren<QLabel *>())
                found = found || l->text() == QLatin1String(unit);
            QVERIFY2(found, unit);
        }
        QSlider *bar = child<QSlider>(page, "Speedbar");
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 1000);
        QCOMPARE(bar->tickInterval(), 50);
        QCOMPARE(bar->value(), 400);
        QCOMPARE(page->IUIWIFbx->checkedButton()->text(), QStringLiteral("IW"));
        QStringList tests;
        for (QAbstractButton *b : page->IUIWIFbx->buttons())
            tests << b->text();
        QCOMPARE(tests, (QStringList{"IU", "IW", "IF"}));
        // A fixed-pitch log: columns of the stage's replies line up.
        const QFontMetrics memoFont(child<QListView>(page, "SLPMemo")->font());
        QCOMPARE(memoFont.horizontalAdvance(QLatin1Char('i')), memoFont.horizontalAdvance(QLatin1Char('M')));
        QCOMPARE(rs->CounterLabel->objectName(), QStringLiteral("CounterLabel"));
        QVERIFY(child<QWidget>(rs, "LabPage")->isAncestorOf(rs->CounterLabel));

        // The movement power: the track bar's position scaled to 0..1023.
        const int powers[][2] = {{400, 409}, {1000, 1023}, {0, 0}, {1, 1}};
        for (const auto &p : powers) {
            bar->setValue(p[0]);
            QCOMPARE(page->movePower(), p[1]);
        }

        // On a 1024 x 700 screen the window is 1000 x 660: every caption of the page fits its control.
        rs->resize(1000, 660);
        showPage(app.get());
        QVERIFY(QTest::qWaitForWindowExposed(rs));
        QCOMPARE(rs->size(), QSize(1000, 660)); // the page asks for no more room than that
        // Shown with the spectrometer on the demo instrument: the demo stage is the default.
        QCOMPARE(page->Comgrp->checkedId(), static_cast<int>(StagePage::kDemoItem));
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (!w->isVisible() || !(qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)))
                continue;
            QVERIFY2(w->width() >= w->minimumSizeHint().width() && w->height() >= w->minimumSizeHint().height(),
                     qPrintable(w->objectName() + QLatin1Char(' ') + w->property("text").toString()));
        }
    }

    void connectRefusesTheSpectrometersPortsAndAPortWithoutPath() {
        auto app = startApplication("[ORBANE]\r\n[PORTS]\r\nCOM1=/dev/ttyS0\r\nCOM2=/dev/ttyUSB0\r\n"
                                    "COM3=/dev/ttyUSB1\r\nCOM4=\r\nCOM5=\r\nCOM6=\r\nCOM7=demo\r\n"
                                    "COM8=/tmp/no-such-stage-port\r\n");
        QVERIFY(app);
        app->usePath(QStringLiteral("/dev/ttyUSB1")); // the spectrometer on "com3"
        StagePage *page = showPage(app.get());
        QCOMPARE(page->Comgrp->checkedId(), 1);
        QCOMPARE(page->portPath(1), QStringLiteral("/dev/ttyUSB0"));
        // "com8" has a key of its own, which the instrument's port list does not show.
        QCOMPARE(page->portPath(7), QStringLiteral("/tmp/no-such-stage-port"));
        QVERIFY(!link::PortTable(&app->iniFile()).paths().contains(QStringLiteral("/tmp/no-such-stage-port")));
        struct Refusal {
            int item;
            const char *message;
        };
        const Refusal cases[] = {
            {2, "Com3 bereits f\u00FCr ORBANE verwendet."}, // the spectrometer's port
            {6, "Com7 bereits f\u00FCr ORBANE verwendet."}, // the demo instrument
            {5, "com6: no serial port is assigned to COM6 (PORTS section of ORBANEConnect.INI)"},
        };
        stage::StageLink &link = app->stage().link;
        for (const Refusal &c : cases) {
            link.log().appendLine(QStringLiteral("earlier line"));
            page->Comgrp->button(c.item)->click();
            QTest::ignoreMessage(QtWarningMsg, c.message);
            QVERIFY(click(page, "ConnectRSBtn"));
            QVERIFY2(!link.hasTransport(), c.message);
            QCOMPARE(link.log().lineCount(), 0);
        }
        // A port that cannot be opened says why in the status line.
        page->Comgrp->button(7)->click();
        QVERIFY(click(page, "ConnectRSBtn"));
        QVERIFY(!link.isOpen());
        QVERIFY2(statusLine(app.get()).startsWith(
                     QStringLiteral("Stage: the stage port /tmp/no-such-stage-port cannot be opened")),
                 qPrintable(statusLine(app.get())));
        // The operator's choice stays when the page is shown again.
        page->hide();
        page->show();
        QCOMPARE(page->Comgrp->checkedId(), 7);
    }

    void demoStageAnswersTheCommandButtons() {
        auto app = startOnDemo();
        QVERIFY(app);
        StagePage *page = app->RSFrmWindow->SLPpage;
        QVERIFY(connectDemoStage(app.get()));
        QCOMPARE(stageCommands(app.get()), QByteArrayList{"GV"});
        QCOMPARE(statusLine(app.get()), QStringLiteral("Stage SLIDOR firmware 4.16 on Demo stage"));
        // The identification line in the stage's log, with its marks.
        const QStringList log = app->stage().link.log().lines();
        QVERIFY2(!log.isEmpty() && log.last().startsWith(QStringLiteral("S-LIDOR  v04.16")) &&
                     log.last().endsWith(QStringLiteral("[13][10]")),
                 qPrintable(log.join(QLatin1Char('|'))));
        // The line being received shows as the log's last line until its line end comes.
        const QAbstractItemModel *memo = page->SLPMemo->model();
        app->demoInstrument()->stage().control(QStringLiteral("raw 504F53"));
        QTRY_COMPARE_WITH_TIMEOUT(memo->index(memo->rowCount() - 1, 0).data().toString(), QStringLiteral("POS"),
                                  kDemoTimeoutMs);
        app->demoInstrument()->stage().control(QStringLiteral("raw 0D0A"));
        QTRY_COMPARE_WITH_TIMEOUT(app->stage().link.log().lines().last(), QStringLiteral("POS[13][10]"),
                                  kDemoTimeoutMs);
        QCOMPARE(memo->rowCount(), log.size() + 1);

        QVERIFY(click(page, "POSbtn"));
        QCOMPARE(page->PosLabel->text(), QStringLiteral("150.00"));
        QCOMPARE(stageCommands(app.get()), QByteArrayList{"mP"});

        struct Command {
            const char *button;
            QByteArray sent;
        };
        page->POSEdit->setText(QStringLiteral("5000"));
        const Command cases[] = {
            {"Rightbtn", "mM4199"}, // power 409 of the track bar's 400
            {"Leftbtn", "mM8199"},  {"Gotoposbtn", "mG1388 0258"}, {"GoToEncoderbtn", "me0016 0258"},
            {"MoveHomebtn", "mH"},  {"GetEncoderbtn", "mE"},       {"Stopbtn", "mX"},
        };
        for (const Command &c : cases) {
            QVERIFY2(click(page, c.button), c.button);
            QCOMPARE(stageCommands(app.get()), QByteArrayList{c.sent});
        }
        // Home at full speed took the stage to its left end switch.
        QTRY_VERIFY_WITH_TIMEOUT(app->stage().SLP.MSTOP, kDemoTimeoutMs);
        QVERIFY(click(page, "POSbtn"));
        QCOMPARE(page->PosLabel->text(), QStringLiteral("0.00L"));
        // Non-numeric edits read as 0; the track bar at its end gives the full power.
        page->POSEdit->setText(QStringLiteral("x1"));
        page->Speedbar->setValue(1000);
        QVERIFY(click(page, "Gotoposbtn"));
        QVERIFY(click(page, "Rightbtn"));
        QCOMPARE(stageCommands(app.get()), (QByteArrayList{"mP", "mG0000 0258", "mM43FF"}));
        QTRY_VERIFY_WITH_TIMEOUT(app->stage().SLP.MSTOP, kDemoTimeoutMs); // the stop line of that move came

        // A silent stage: Stop gives up after its 10 s (scaled) and says so.
        app->demoInstrument()->stage().control(QStringLiteral("noreply 1"));
        QVERIFY(click(page, "Stopbtn"));
        QCOMPARE(statusLine(app.get()), QStringLiteral("Stop: the stage did not report a stop within 10 s"));
        // So does a position that does not come.
        app->demoInstrument()->stage().control(QStringLiteral("noreply 1"));
        page->PosLabel->setText(QStringLiteral("POS"));
        QVERIFY(click(page, "POSbtn"));
        QCOMPARE(page->PosLabel->text(), QStringLiteral("POS"));
        QVERIFY2(statusLine(app.get()).startsWith(QStringLiteral("POS: the stage did not answer \"mP\"")),
                 qPrintable(statusLine(app.get())));
    }

    // Three steps (2.6 rounded) of IU: three test measurements as the console's IU button sends them,
    // three encoder steps of 22 counts, a table row per step at positions 0.22 mm apart, the counter
    // at 0; the table then saved as text and as workbook.
    void cycleMeasuresEachStepThenMovesTheStageAndSavesItsTable() {
        auto app = startOnDemo();
        QVERIFY(app);
        RSFormWindow *rs = app->RSFrmWindow;
        StagePage *page = rs->SLPpage;
        QVERIFY(connectDemoStage(app.get()));
        stageCommands(app.get());

        // An empty table is not written.
        const QString txt = home() + QStringLiteral("cycle.txt");
        page->chooseCycleFile = [&txt]() { return txt; };
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("empty")));
        QVERIFY(click(page, "SaveCyclebtn"));
        QVERIFY(!QFile::exists(txt));
        QVERIFY(statusLine(app.get()).startsWith(QStringLiteral("Save cycle: ")));

        rs->CurveNum->setValue(3);
        const QByteArray iu = rs->testCommand(1);
        QCOMPARE(iu, QByteArray("FI10300014"));
        page->AnzahlMess->setText(QStringLiteral("2.6"));
        QVERIFY(click(page, "IUIWIFbx0"));
        bool startEnabled = true, stopEnabled = false;
        QObject context;
        connect(&app->stage().cycle, &stage::MeasurementCycle::stepMeasured, &context, [&](int) {
            startEnabled = startEnabled && page->Messzyklus->isEnabled();
            stopEnabled = page->Stopmesszyklus->isEnabled() || stopEnabled;
        });
        m_spy->clear();
        QVERIFY(click(page, "Messzyklus")); // returns when the cycle has ended
        QVERIFY(!startEnabled);
        QVERIFY(stopEnabled);
        QVERIFY(page->Messzyklus->isEnabled());
        QVERIFY(!page->Stopmesszyklus->isEnabled());
        QCOMPARE(statusLine(app.get()), QStringLiteral("Measurement cycle done: 3 steps"));
        QCOMPARE(rs->CounterLabel->text(), QStringLiteral("0"));
        QCOMPARE(page->CycleProgress->value(), 3);
        QCOMPARE(page->CycleProgress->maximum(), 3);

        QByteArrayList tests;
        for (const QByteArray &c : m_spy->commands())
            if (c.startsWith("FI"))
                tests << c;
        QCOMPARE(tests, QByteArrayList(3, iu));
        QCOMPARE(stageCommands(app.get()),
                 (QByteArrayList{"mP", "me0016 0258", "mP", "me0016 0258", "mP", "me0016 0258"}));

        const stage::CycleTable &table = app->stage().table;
        QCOMPARE(table.size(), 3);
        QCOMPARE(page->CycleGrid->model()->rowCount(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(table.at(i).test, QStringLiteral("IU"));
            QVERIFY(!table.at(i).spectrum.isEmpty());
            QVERIFY(table.at(i).position.has_value());
            QVERIFY2(std::abs(*table.at(i).position - (150.0 + 0.22 * i)) < 0.005,
                     qPrintable(QString::number(*table.at(i).position)));
        }

        QVERIFY(click(page, "SaveCyclebtn"));
        QCOMPARE(statusLine(app.get()), QStringLiteral("Saved ") + QDir::toNativeSeparators(txt));
        QCOMPARE(readAll(txt), table.text());
        const QString xlsx = home() + QStringLiteral("cycle.xlsx");
        page->chooseCycleFile = [&xlsx]() { return xlsx; };
        QVERIFY(click(page, "SaveCyclebtn"));
        QVERIFY(readAll(xlsx).startsWith("PK")); // a zip container: the workbook
        QVERIFY(!page->unsavedSpectra());
    }

    // A new cycle empties the table: unsaved spectra are kept unless the operator agrees.
    void aNewCycleAsksBeforeUnsavedSpectraAreDiscarded() {
        auto app = startOnDemo();
        QVERIFY(app);
        StagePage *page = app->RSFrmWindow->SLPpage;
        QVERIFY(connectDemoStage(app.get()));
        page->AnzahlMess->setText(QStringLiteral("1"));
        QStringList asked;
        bool answer = false;
        page->confirmDiscard = [&](const QString &q) {
            asked << q;
            return answer;
        };
        QVERIFY(click(page, "Messzyklus"));
        QVERIFY(asked.isEmpty()); // nothing to lose yet
        const QDateTime first = app->stage().table.at(0).time;
        QVERIFY(page->unsavedSpectra());
        QVERIFY(click(page, "Messzyklus"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(app->stage().table.at(0).time, first); // refused: the table is as it was
        answer = true;
        QVERIFY(click(page, "Messzyklus"));
        QCOMPARE(asked.size(), 2);
        QCOMPARE(app->stage().table.size(), 1);
        QVERIFY(app->stage().table.at(0).time > first);
    }

    // Regression: every row of the cycle table held the points of all earlier steps as well (the
    // console chart's curve gathers every block until it is cleared).
    void cycleRowHoldsOnlyTheSpectrumOfItsOwnStepNotTheEarlierStepsPoints() {
        auto app = startOnDemo();
        QVERIFY(app);
        StagePage *page = app->RSFrmWindow->SLPpage;
        QVERIFY(connectDemoStage(app.get()));
        page->AnzahlMess->setText(QStringLiteral("2"));
        QVERIFY(click(page, "Messzyklus"));
        const stage::CycleTable &table = app->stage().table;
        QCOMPARE(table.size(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(table.at(i).spectrum.size(), kSensorPixels);
        // The last row is the block that arrived last.
        QCOMPARE(table.at(1).spectrum.last(),
                 QPointF(ORBANE.CVI.get(kSensorPixels - 1).nm, ORBANE.CVI.get(kSensorPixels - 1).value));
    }

    void stopDuringTheCycleEndsItAfterTheCurrentStep() {
        auto app = startOnDemo();
        QVERIFY(app);
        StagePage *page = app->RSFrmWindow->SLPpage;
        QVERIFY(connectDemoStage(app.get()));
        stageCommands(app.get());
        page->AnzahlMess->setText(QStringLiteral("5"));
        QObject context;
        connect(&app->stage().cycle, &stage::MeasurementCycle::stepMeasured, &context, [&](int step) {
            if (step == 2)
                QVERIFY(click(page, "Stopmesszyklus"));
        });
        QVERIFY(click(page, "Messzyklus"));
        QCOMPARE(statusLine(app.get()), QStringLiteral("Measurement cycle ended after step 2 of 5"));
        QCOMPARE(app->stage().table.size(), 2);
        QCOMPARE(app->RSFrmWindow->CounterLabel->text(), QStringLiteral("3"));
        // The step being measured still moved the stage; nothing moved it back.
        QCOMPARE(stageCommands(app.get()), (QByteArrayList{"mP", "me0016 0258", "mP", "me0016 0258"}));
    }

    void aStepCountThatIsNoNumberStartsNoCycle() {
        auto app = startOnDemo();
        QVERIFY(app);
        StagePage *page = app->RSFrmWindow->SLPpage;
        QVERIFY(connectDemoStage(app.get()));
        QSignalSpy started(&app->session(), &session::InstrumentSession::procedureStarted);
        for (const char *text : {"abc", "0", "-3", ""}) {
            page->AnzahlMess->setText(QString::fromLatin1(text));
            const QString message = QStringLiteral("Anzahl Schritte: \"%1\" is not a number of steps from 1 to "
                                                   "1000000; no cycle started")
                                        .arg(QLatin1String(text));
            QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
            QVERIFY(click(page, "Messzyklus"));
            QCOMPARE(statusLine(app.get()), message);
        }
        QCOMPARE(started.count(), 0);
    }
};

QTEST_MAIN(StagePageTest)
#include "stagepage_test.moc"
