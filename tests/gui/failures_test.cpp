// Failures the operator must see, on the offscreen platform: a spectrum that never comes, a port that
// does not open, the connection indicator, the connect's and the port search's Cancel, status texts
// too long for their panel, the message log, the manual that is not there, the shipped reference.

#include "guifixture.h"

#include "acquisition/measurement.h"
#include "acquisition/spectralreader.h"
#include "app/messageswindow.h"
#include "app/statuspanel.h"
#include "sim/demoinstrument.h"
#include "link/porttable.h"
#include "session/messagelog.h"
#include "settings/language.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

using namespace orbane;
using namespace orbane::gui;

// Provokes failures in the running program and checks what the operator gets to see of them. Each
// test starts its own program through start() in a new folder, then causes the fault with a
// control string for the demo instrument, a path that does not exist or a missing file. It works
// the real buttons and compares the status panels, the notice and the message log. The checks
// follow a click directly, so they need handlers that return only when the procedure has ended.
// Signals are recorded through connections bound to a local guard object.
class FailuresTest : public QObject, protected GuiFixture {
    Q_OBJECT

    // The program on the demo instrument, answering at once; waits scaled by `scale`.
    RunningApplication start(double scale, const QByteArray &ini = "[ORBANE]\r\n") {
        // A failed start is passed on as null, because QVERIFY cannot be used in a function that
        // returns a value. Each caller therefore checks app before it touches a window.
        auto app = startApplication(ini);
        if (app) {
            app->demoInstrument()->control(QStringLiteral("speed 0"));
            app->link().setTimeScale(scale);
        }
        return app;
    }

    // Every text of a panel of the main window from now on, while `guard` lives.
    static void recordPanel(TFrmMain *w, int panel, QStringList &texts, QObject *guard) {
        // With guard as the context object the connection ends when guard is destroyed. The lambda
        // holds a reference to the caller's list, and app, declared earlier in the tests, is
        // destroyed later, so texts set during its shutdown no longer reach that list.
        QObject::connect(w, &TFrmMain::statusChanged, guard, [panel, &texts](int p, const QString &text) {
            if (p == panel)
                texts << text;
        });
    }

private slots:
    // Runs three measurements in one program: a good one, one without a reply and another good
    // one. The first leaves a finished text in panel 2 that the second must replace.
    void silentInstrumentShowsMeasuringThenTheTimeOutAndANotice() {
        auto app = start(0.01);
        QVERIFY(app);
        TFrmMain *w = app->FrmMain;
        QVERIFY(click(w, "MessF365btn"));
        QVERIFY2(w->status(2).startsWith(QLatin1String("Spectral Measurement finished")), qPrintable(w->status(2)));
        // Regression: a measurement that opened the port on its own left the indicator at "NC".
        QCOMPARE(w->status(0), QStringLiteral("ORBANE Demo instrument"));

        // Recording starts only after the first run, so panel2.first() is the first text the
        // second run sets.
        QObject guard;
        QStringList panel2;
        recordPanel(w, 2, panel2, &guard);
        // The fault is spent by a single measurement: the last click of this test expects a good
        // result although nothing clears the fault.
        app->demoInstrument()->control(QStringLiteral("fault noreply 1 FS"));
        QVERIFY(click(w, "MessF365btn"));
        QVERIFY(!panel2.isEmpty());
        // Regression: the text of the run before stood while this one waited, and after it.
        QCOMPARE(panel2.first(), QStringLiteral("Measuring F365 \u2026"));
        // The command is looked up in the program's own INI settings instead of being written out
        // here. The dereference relies on F365 having a command there.
        const QString command = QString::fromLatin1(*acquisition::measureCommand(acquisition::MeasureMode::F365, app->ini()));
        const QString shown = w->status(2);
        // The message names the unscaled wait. At a scale of 0.01 the 160 s pass in about 1.6 s,
        // but the operator's text must still say 160 s.
        QVERIFY2(shown.startsWith(QLatin1String("F365")) && shown.contains(command) &&
                     shown.contains(QLatin1String("no spectrum within 160 s")),
                 qPrintable(shown));
        QCOMPARE(w->notice(), shown);
        // The failure must be reported without a dialog, which would hold up the program until
        // somebody closed it.
        QVERIFY(!QApplication::activeModalWidget());
        const auto &log = app->session().messages().entries();
        QVERIFY(!log.isEmpty());
        // The panel, the notice and the newest log entry must carry the same text, so all three
        // are compared with the one string read above.
        QCOMPARE(log.last().text, shown);
        QVERIFY(log.last().kind == session::MessageLog::Kind::Error);

        // The next good measurement says so; the notice stays until the operator closes it.
        QVERIFY(click(w, "MessF365btn"));
        QVERIFY2(w->status(2).startsWith(QLatin1String("Spectral Measurement finished")), qPrintable(w->status(2)));
        QVERIFY(click(w, "NoticeClosebtn"));
        QVERIFY(w->notice().isEmpty());
    }

    void portThatCannotBeOpenedIsNamedAndLandsInViewMessages() {
        auto app = start(0.01);
        QVERIFY(app);
        TFrmMain *w = app->FrmMain;
        // A name inside the new temporary folder, where nothing has created it, so opening it
        // fails on any machine.
        const QString port = home() + QStringLiteral("no-such-port");
        app->usePath(port);
        // The message view shows whole seconds, so a stamp can lie up to a second before the real
        // moment. A message logged at 12:00:05.7 reads 12:00:05, which is earlier than a start
        // taken at 12:00:05.6; going back one second to 12:00:04.6 keeps the comparison true.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(click(w, "MessF365btn"));
        QVERIFY2(w->status(2).contains(port), qPrintable(w->status(2)));
        QCOMPARE(w->notice(), w->status(2));

        // The window is opened only after the failure, so the message must come from what was
        // logged before and not from a view that happened to be listening.
        w->Messages1->trigger();
        MessagesWindow *messages = w->messagesWindow();
        QVERIFY(messages->isVisible());
        QAbstractItemModel *m = messages->MessageView->model();
        QVERIFY(m->rowCount() > 0);
        const int last = m->rowCount() - 1;
        // The newest message is expected in the last row; column 0 holds the time, 1 the kind and
        // 2 the text.
        QCOMPARE(m->index(last, 2).data().toString(), w->status(2));
        QCOMPARE(m->index(last, 1).data().toString(), QStringLiteral("Error"));
        const QDateTime stamp =
            QDateTime::fromString(m->index(last, 0).data().toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(stamp.isValid());
        QVERIFY(stamp >= before && stamp <= QDateTime::currentDateTime());
    }

    void connectionIndicatorFollowsConnectDisconnectAndFailure() {
        auto app = start(0.01);
        QVERIFY(app);
        TFrmMain *w = app->FrmMain;
        QObject guard;
        QStringList panel0;
        recordPanel(w, 0, panel0, &guard);
        bool progressWhileConnecting = false;
        // The progress bar and the Cancel button are visible only while the connect runs. They are
        // sampled inside the signal, since both are hidden again by the time click() returns.
        connect(&app->session(), &session::InstrumentSession::connectionStateChanged, &guard,
                [w, &progressWhileConnecting](session::ConnectionState s) {
                    if (s == session::ConnectionState::Connecting)
                        progressWhileConnecting = w->ConnectProgress->isVisible() && w->ConnectCancelbtn->isVisible();
                });

        QVERIFY(click(w, "ORBANEConnectbtn"));
        QCOMPARE(w->status(0), QStringLiteral("ORBANE Demo instrument"));
        QVERIFY2(w->status(1).startsWith(QLatin1String("ORBA NE")), qPrintable(w->status(1)));
        QVERIFY(progressWhileConnecting);
        // Comparing the whole list also rules out extra texts in between: one with the ellipsis
        // while connecting, then the plain one, and no passing "NC".
        QCOMPARE(panel0, (QStringList{QStringLiteral("ORBANE Demo instrument \u2026"),
                                      QStringLiteral("ORBANE Demo instrument")}));
        QVERIFY(!w->ConnectProgress->isVisible());

        // Regression: the identification of the port stayed after Disconnect.
        QVERIFY(click(w, "Disconnectbtn"));
        QCOMPARE(w->status(0), QStringLiteral("ORBANE NC"));
        QCOMPARE(w->status(1), QString());

        // Regression: "Connecting … (4)" stayed after a connect that failed.
        app->demoInstrument()->control(QStringLiteral("fault noreply 1000"));
        // Drops the texts of the connect and of the Disconnect, so that the next comparison sees
        // the failed attempt alone.
        panel0.clear();
        QVERIFY(click(w, "ORBANEConnectbtn"));
        QCOMPARE(panel0, (QStringList{QStringLiteral("ORBANE Demo instrument \u2026"), QStringLiteral("ORBANE NC")}));
        QCOMPARE(w->status(1), QString());
        QVERIFY(!w->ConnectProgress->isVisible() && !w->ConnectCancelbtn->isVisible());
        QCOMPARE(app->session().connectionState(), session::ConnectionState::Closed);
    }

    void cancelEndsTheConnectToASilentInstrumentAtOnce() {
        auto app = start(1.0); // the waits as long as the instrument's: only the Cancel ends them early
        QVERIFY(app);
        TFrmMain *w = app->FrmMain;
        app->demoInstrument()->control(QStringLiteral("fault noreply 1000"));
        QObject guard;
        QStringList panel1;
        recordPanel(w, 1, panel1, &guard);
        connect(&app->session(), &session::InstrumentSession::connectionStateChanged, &guard,
                [w](session::ConnectionState s) {
                    // The click is queued, not made inside the signal. It arrives once the connect
                    // is waiting and events are processed again, as an operator's click would.
                    if (s == session::ConnectionState::Connecting)
                        QTimer::singleShot(0, w->ConnectCancelbtn, [w]() { w->ConnectCancelbtn->click(); });
                });
        QVERIFY(click(w, "ORBANEConnectbtn"));
        // No second attempt was made, and no message of a failed connection.
        for (const QString &t : std::as_const(panel1))
            QVERIFY2(!t.contains(QLatin1String("(1)")), qPrintable(t));
        QCOMPARE(w->status(0), QStringLiteral("ORBANE NC"));
        QVERIFY2(w->status(2).contains(QLatin1String("stopped")), qPrintable(w->status(2)));
        QVERIFY(w->notice().isEmpty());
        // A cancelled connect is the operator's own choice, so neither the notice nor the log may
        // report it as a failed connection. The log is searched for the message text itself,
        // whichever entry might hold it.
        for (const auto &e : app->session().messages().entries())
            QVERIFY2(e.text != settings::GetMessageString(1), qPrintable(e.text));
    }

    void portSearch_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<double>("scale");
        // The expected item text of the second port after the search. Lower case marks a port that
        // was tried and stayed silent; "COM2" stays in capitals when it answered or when the
        // Cancel cut its probe short.
        QTest::addColumn<QString>("demoItem");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("demo answers") << false << false << 0.01 << "COM2" << "Instrument found on COM2";
        QTest::newRow("silent demo") << true << false << 0.01 << "com2" << "No instrument answered";
        // At the instrument's own waits the silent port would take ~10 s: the Cancel ends it at once
        // and the port whose probe it cut is not marked silent.
        QTest::newRow("cancel while the silent demo is tried") << true << true << 1.0 << "COM2" << "Search cancelled";
    }

    void portSearch() {
        QFETCH(bool, silent);
        QFETCH(bool, cancel);
        QFETCH(double, scale);
        QFETCH(QString, demoItem);
        QFETCH(QString, outcome);
        // The first port has a path that cannot be opened, the second is the demo and the other
        // five are empty. The demo thus sits at index 1 and is tried as "2 of 7".
        auto app = start(scale, "[ORBANE]\r\nCOM=0\r\n[PORTS]\r\nCOM1=/nonexistent/orbane-a\r\nCOM2=demo\r\nCOM3=\r\n"
                                "COM4=\r\nCOM5=\r\nCOM6=\r\nCOM7=\r\n");
        QVERIFY(app);
        if (silent)
            app->demoInstrument()->control(QStringLiteral("fault noreply 1000"));
        TSelectComPort *sel = app->SelectComPort;
        // isVisible() is true for a control only while its window is shown, so without this the
        // progress check below would fail.
        sel->show();
        QStringList steps;
        QObject guard;
        bool progressShown = false;
        // The status names the port being tried; the Cancel is pressed once it names the demo.
        connect(&app->session(), &session::InstrumentSession::procedureStarted, &guard,
                [&, sel](session::Procedure *p) {
                    // The procedure object is first known when the session announces it.
                    // Connecting to it right there catches the first status text too, which
                    // steps.value(0) relies on.
                    connect(p, &session::Procedure::statusChanged, &guard, [&, sel](const QString &text) {
                        steps << text;
                        progressShown = sel->ScanProgress->isVisible() && sel->ScanCancelbtn->isVisible();
                        // Queued, so that the status signal has been handled before the Cancel is
                        // pressed.
                        if (cancel && text.contains(QLatin1String("Demo instrument")))
                            QTimer::singleShot(0, sel->ScanCancelbtn, [sel]() { sel->ScanCancelbtn->click(); });
                    });
                });
        sel->FindCOMbtnClick();
        QVERIFY(progressShown);
        QCOMPARE(steps.value(0), QStringLiteral("Trying /nonexistent/orbane-a (1 of 7)"));
        QCOMPARE(steps.value(1), QStringLiteral("Trying Demo instrument (2 of 7)"));
        QCOMPARE(sel->itemText(1), demoItem);
        QVERIFY2(sel->ScanStatus->text().startsWith(outcome), qPrintable(sel->ScanStatus->text()));
        // The demo must be chosen exactly when it answered: with silent false index 1 is required,
        // with silent true any other index will do.
        QCOMPARE(sel->selectedIndex() == 1, !silent);
        QVERIFY(!sel->ScanProgress->isVisible() && !sel->ScanCancelbtn->isVisible());
        QVERIFY(sel->FindCOMbtn->isEnabled() && sel->Connectbtn->isEnabled());
        // The search does not stop at the first find: even when the demo answers at the second
        // port, all seven texts appear. After a Cancel there are only the two for the first and
        // the second port.
        QCOMPARE(steps.size(), cancel ? 2 : 7);
        sel->hide();
    }

    // Regression: on the port table a first start makes (the machine's serial ports, then the demo),
    // the search marked the demo silent and left the first serial port chosen.
    void portSearchOnTheFirstStartTableFindsTheDemo() {
        auto app = start(0.01, "[ORBANE]\r\n");
        QVERIFY(app);
        // The demo's place depends on how many serial ports the machine has, so it is looked up in
        // the table kept in the INI instead of being fixed.
        const int demo = link::PortTable(&app->iniFile()).indexOf(QStringLiteral("demo"));
        QVERIFY(demo >= 0);
        TSelectComPort *sel = app->SelectComPort;
        sel->show();
        sel->FindCOMbtnClick();
        // The item must still be the unmarked name, since a silent port would be shown in lower
        // case.
        QCOMPARE(sel->itemText(demo), link::PortTable::comName(demo));
        QCOMPARE(sel->selectedIndex(), demo);
        sel->hide();
    }

    void statusTextTooLongForItsPanelIsElided_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("elided");
        QTest::newRow("fits") << "Ready" << false;
        QTest::newRow("too long") << "Curve files are written as .txt, one value per line with the wavelength" << true;
    }

    void statusTextTooLongForItsPanelIsElided() {
        QFETCH(QString, text);
        QFETCH(bool, elided);
        auto app = start(0.01);
        QVERIFY(app);
        TFrmMain *w = app->FrmMain;
        auto *panel = qobject_cast<StatusPanel *>(w->StatusBar1[2]);
        QVERIFY(panel);
        // Lets the pending layout run first; otherwise widthBefore could be the width of a panel
        // not yet laid out, and the comparison below would mean nothing.
        QCoreApplication::processEvents();
        const int widthBefore = panel->width();
        w->setStatus(2, text);
        QCoreApplication::processEvents(); // the status bar's layout runs
        // Only the painted text may be shortened: status() and the tooltip keep the full one.
        QCOMPARE(w->status(2), text);
        QCOMPARE(panel->toolTip(), text);
        const QString shown = panel->displayedText();
        QCOMPARE(shown != text, elided);
        QVERIFY(panel->fontMetrics().horizontalAdvance(shown) <= panel->contentsRect().width());
        if (elided) {
            // chopped(1) takes off the single ellipsis character, and the rest must be the
            // beginning of the text. "Curve files…" for example leaves "Curve files", which the
            // full text starts with.
            QVERIFY2(shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1)), qPrintable(shown));
            // The panel kept its width: a long text does not push its neighbours.
            QCOMPARE(panel->width(), widthBefore);
        }
    }

    void manual_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("present"); // manuals in the program folder's MANUAL folder
        QTest::addColumn<bool>("programFolderOnly");
        QTest::addColumn<QString>("opened"); // relative to the program folder; "<exe>/…" beside the program
        QTest::newRow("own language") << "Deutsch" << QStringList{"ORBANE SPECTRO Deutsch.pdf", "ORBANE SPECTRO English.pdf"}
                                      << true << "MANUAL/ORBANE SPECTRO Deutsch.pdf";
        QTest::newRow("English for another language") << "Deutsch" << QStringList{"ORBANE SPECTRO English.pdf"} << true
                                                      << "MANUAL/ORBANE SPECTRO English.pdf";
        QTest::newRow("the built manual beside the program") << "English" << QStringList{} << false
                                                             << "<exe>/MANUAL/ORBANE SPECTRO English.pdf";
        QTest::newRow("none") << "English" << QStringList{} << true << "";
    }

    void manual() {
        QFETCH(QString, language);
        QFETCH(QStringList, present);
        QFETCH(bool, programFolderOnly);
        QFETCH(QString, opened);
        auto app = start(0.01);
        QVERIFY(app);
        TFrmMain *w = app->FrmMain;
        w->ActSprache = language;
        QVERIFY(QDir().mkpath(home() + QStringLiteral("MANUAL")));
        for (const QString &name : std::as_const(present)) {
            QFile f(home() + QStringLiteral("MANUAL/") + name);
            // The file needs some content, because the size of the opened manual is checked to be
            // above zero further down.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("%PDF-1.4\n") > 0);
        }
        // Replaces the folders to search, so that a manual beside the test program is not found.
        // Without this the "none" row could open that one; the row for the built manual leaves the
        // list as it is.
        if (programFolderOnly)
            w->ManualFolders = QStringList{home() + QStringLiteral("MANUAL/")};
        QStringList openedFiles, messages;
        // Stands in for the viewer: it notes the file and reports success, so no outside program
        // starts. showMessage is replaced likewise, which keeps a message box from stopping the
        // test.
        w->openDocument = [&openedFiles](const QString &file) {
            openedFiles << file;
            return true;
        };
        w->showMessage = [&messages](const QString &text) { messages << text; };
        w->Manual1->trigger();
        if (opened.isEmpty()) {
            QVERIFY(openedFiles.isEmpty());
            QCOMPARE(messages.size(), 1);
            // The message names where it looked.
            QVERIFY2(messages[0].contains(QDir::toNativeSeparators(home() + QStringLiteral("MANUAL/ORBANE SPECTRO English.pdf"))),
                     qPrintable(messages[0]));
        } else {
            // mid(5) cuts off the five characters of "<exe>" and leaves "/MANUAL/…".
            // applicationDirPath() ends without a slash, while home() already ends with one, so
            // both branches give a path with single slashes.
            const QString expected = opened.startsWith(QLatin1String("<exe>"))
                                         ? QCoreApplication::applicationDirPath() + opened.mid(5)
                                         : home() + opened;
            QCOMPARE(openedFiles, QStringList{expected});
            QVERIFY(QFileInfo(expected).size() > 0);
            QCOMPARE(messages, QStringList());
        }
    }

    void refButtonFindsTheShippedReferenceInAFreshProgramFolder() {
        auto app = start(0.01);
        QVERIFY(app);
        const QString file = home() + QStringLiteral("ORBANEF365F256.txt");
        // The file must be absent beforehand, or its existence after the click would prove
        // nothing.
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(click(app->FrmMain, "ShowCalREfbtn"));
        QVERIFY(QFileInfo::exists(file));
        // The series index is worked out from the chart by UVDSERIES, so the test does not depend
        // on a fixed position.
        const ChartSeries &ref = app->ResChart.series(acquisition::SpectralReader::UVDSERIES(app->ResChart));
        QCOMPARE(ref.title, QStringLiteral("REF"));
        QVERIFY(!ref.points.isEmpty());
        QVERIFY(app->FrmMain->notice().isEmpty());
    }
};

QTEST_MAIN(FailuresTest)
#include "failures_test.moc"
