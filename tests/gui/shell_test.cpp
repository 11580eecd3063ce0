// The application shell on the offscreen platform: start-up with and without factory mode, the
// service shortcuts, the connect button on the demo instrument and a missing language file.

#include "guifixture.h"

#include "acquisition/measurement.h"
#include "app/windowtexts.h"
#include "demoinstrument.h"
#include "settings/language.h"
#include "settings/languagekeys.h"
#include "siminstrument.h"
#include "views/datapage.h"
#include "views/spectralpage.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <initializer_list>

using namespace orbane;
using namespace orbane::gui;

// Starts the program from ini text handed to startApplication, drives the main window by
// activation, clicks, key presses and menu signals, and checks what the operator would then see.
// The last test instead runs the built executable as a process of its own and looks at its exit.
// orbane::FULLFUNC is a namespace-wide flag that several tests read or set by hand, so its value
// matters across steps within a test. Tests that talk to the demo instrument set the link's time
// scale to 0.01 before the first exchange, which shortens the waits.
class ShellTest : public QObject, protected GuiFixture {
    Q_OBJECT

private slots:
    void startUpWithoutFactoryMode() {
        auto app = startApplication("[ORBANE]\r\nCOM=2\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        QVERIFY(app->FrmMain->windowTitle().startsWith(QStringLiteral("ORBANEConnect v")));
        // Compares the length alone, 23 characters, so that any version of the form vNN.NN.NN
        // passes and a new release needs no change here.
        QCOMPARE(app->FrmMain->windowTitle().size(), QStringLiteral("ORBANEConnect v01.00.00").size());
        QVERIFY(!orbane::FULLFUNC);
        QVERIFY(!app->FrmMain->Calibration1->isVisible());
        QVERIFY(!app->FrmMain->FactoryCertificate1->isVisible());
        QVERIFY(!app->RSFrmWindow->isVisible());
        // The stored number counts from 0, so COM=2 stands for COM3. Reading it opens nothing,
        // which is why the status panel still shows NC.
        QCOMPARE(app->FrmMain->Com, 2);
        QCOMPARE(app->FrmMain->status(0), QStringLiteral("NC"));
        QCOMPARE(app->FrmMain->SPPages->tabText(0), QStringLiteral("Spectral Curve"));
        // A menu title carries an ampersand for its keyboard letter. title() returns a copy, so
        // removing the ampersand leaves the menu itself unchanged.
        QCOMPARE(app->FrmMain->InterfaceMenu->title().remove(QLatin1Char('&')), QStringLiteral("Interface"));
        // A second activation changes nothing.
        orbane::FULLFUNC = true;
        // The flag is true by now, so an activation that repeated the start-up work would reveal
        // Calibration1. Its staying hidden shows that just the first activation decides.
        app->FrmMain->FormActivate();
        QVERIFY(!app->FrmMain->Calibration1->isVisible());
    }

    void startUpInFactoryMode() {
        // Factory mode and the language both come from the ini text here, so the test covers the
        // two start-up settings together, without any click or shortcut.
        auto app = startApplication("[ORBANE]\r\nFULLFUNC=6629\r\nSPRACHE=Deutsch\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        QVERIFY(orbane::FULLFUNC);
        QVERIFY(app->FrmMain->Calibration1->isVisible());
        QVERIFY(app->FrmMain->FactoryCertificate1->isVisible());
        QVERIFY(app->RSFrmWindow->isVisible());
        QCOMPARE(app->FrmMain->InterfaceMenu->title().remove(QLatin1Char('&')), QStringLiteral("Schnittstelle"));
    }

    void serviceShortcutsWorkWhileTheMenuIsHidden() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        // Qt does not fire the shortcut of an invisible action. Checking first that HALVO1 is
        // hidden makes the key presses below prove that the shortcuts work independently of it.
        QVERIFY(!app->FrmMain->HALVO1->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(app->FrmMain));
        // Qt delivers shortcuts according to the active window, so the main window has to be
        // exposed and activated before a key is sent.
        app->FrmMain->activateWindow();
        QTest::keyClick(app->FrmMain, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(orbane::FULLFUNC);
        QVERIFY(app->RSFrmWindow->isVisible());
        QVERIFY(app->FrmMain->Calibration1->isVisible());
        // isHidden() reads the control's own flag. isVisible() would also be false whenever the
        // surrounding window is not shown, whatever the state of the control.
        QVERIFY(!app->SoftwareFrm->RawDatabx->isHidden());
        app->RSFrmWindow->hide();
        // Undoes the flag and the window that Ctrl+P switched on; otherwise the checks after
        // Ctrl+K would pass even if that shortcut did nothing.
        orbane::FULLFUNC = false;
        app->FrmMain->activateWindow();
        QTest::keyClick(app->FrmMain, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(orbane::FULLFUNC);
        QVERIFY(app->RSFrmWindow->isVisible());
        QVERIFY(app->FrmMain->FactoryCertificate1->isVisible());
        QVERIFY(!app->FrmMain->SpectralCurvePage->ShowCalREfbtn->isHidden());
        QCOMPARE(app->FrmMain->pos(), QPoint(1, 1));
        // The main window starts at x = 1, so a frame 800 pixels wide covers 1 to 800 and the
        // second window must start at 801, touching it without overlap.
        QCOMPARE(app->RSFrmWindow->x(), app->FrmMain->frameGeometry().width() + 1);
    }

    void connectButtonIdentifiesTheDemoInstrument() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        app->link().setTimeScale(0.01);
        QVERIFY(click(app->FrmMain, "ORBANEConnectbtn"));
        // The reply arrives through the event loop after the click has returned, so the test polls
        // for up to 10 seconds. The checks below rely on the identification having reached the
        // status bar.
        QTRY_VERIFY_WITH_TIMEOUT(app->FrmMain->status(1).startsWith(QStringLiteral("ORBA NE")), 10000);
        QCOMPARE(app->FrmMain->status(0), QStringLiteral("ORBANE Demo instrument"));
        QCOMPARE(app->ini().lastOrbane(), QStringLiteral("12345"));
        QVERIFY(app->link().RxMemo().lineCount() >= 1);
    }

    // Regression: the German window showed English captions on the page buttons and no hints on the
    // measurement buttons; most texts of the language file were never applied.
    void germanLanguageReachesEveryMainWindowTextNotOnlyTheMenus() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        TFrmMain *w = app->FrmMain;
        QCOMPARE(w->SpectralCurvePage->MessF256btn->toolTip(), QStringLiteral("LED 256nm: start a measurement"));
        // The operator's way: the language choice of the settings window.
        const QList<QAbstractButton *> languages = app->SoftwareFrm->LanguageButtons->buttons();
        // Finds the button by its caption, so the order of the languages may change. The end()
        // check that follows protects the dereference.
        const auto deutsch = std::find_if(languages.begin(), languages.end(),
                                          [](QAbstractButton *b) { return b->text() == QLatin1String("Deutsch"); });
        QVERIFY(deutsch != languages.end());
        (*deutsch)->click();
        QCOMPARE(w->DataPage->SaveTableToFile->text(), QStringLiteral("Tabelle speichern"));
        QCOMPARE(w->DataPage->ClearMessGrid->text(), QStringLiteral("L\u00F6schen"));
        QCOMPARE(w->SpectralCurvePage->ClearGraphbtn->text(), QStringLiteral("L\u00F6schen"));
        QCOMPARE(w->SpectralCurvePage->Cyclebx->text(), QStringLiteral("Sammeln"));
        QCOMPARE(w->SpectralCurvePage->XMLRefbtn->text(), QStringLiteral("Referenz"));
        QCOMPARE(w->Disconnectbtn->text(), QStringLiteral("Trennen"));
        QCOMPARE(w->SpectralCurvePage->MessF256btn->toolTip(), QStringLiteral("LED 256nm: Messung starten"));
        QCOMPARE(w->SpectralCurvePage->MessWhitebtn->toolTip(), QStringLiteral("LED wei\u00DF: Messung starten"));
        QCOMPARE(w->SpectralCurvePage->MessF365PHbtn->toolTip(),
                 QStringLiteral("LED 365nm (Phosphoreszenz): Messung starten"));
        QCOMPARE(w->DataPage->MKRVIS->toolTip(), QStringLiteral("LED wei\u00DF: letzte gespeicherte Messung lesen"));
        QCOMPARE(w->SpectralCurvePage->Cyclebx->toolTip(),
                 QStringLiteral("Fr\u00FChere Kurven beim Messen behalten\n(Kurven sammeln)"));
        QCOMPARE(w->SPPages->tabText(w->SPPages->indexOf(w->DataPage)), QStringLiteral("Daten"));
        // Every row of the table reached exactly one control, which shows the German text.
        for (const settings::WindowText &t : settings::kMainWindowTexts) {
            // A table row whose control cannot be found fails here with the control's name, before
            // the pointer is used.
            QObject *o = textControl(w, t);
            QVERIFY2(o, t.control);
            const QString expected = settings::windowText(t);
            QString shown;
            switch (t.target) {
            case settings::TextTarget::Caption:
                // Reading the property by name works for actions and widgets alike without a cast.
                // An object lacking the property gives an empty string, which then fails the
                // comparison with the expected text.
                shown = o->property("text").toString();
                break;
            case settings::TextTarget::Hint:
                shown = o->property("toolTip").toString();
                break;
            case settings::TextTarget::PageCaption:
                // A page's caption belongs to the tab widget and not to the page. If the object is
                // no page of it, indexOf() gives -1 and the text stays empty.
                shown = w->SPPages->tabText(w->SPPages->indexOf(qobject_cast<QWidget *>(o)));
                break;
            case settings::TextTarget::Title:
                shown = o->property("windowTitle").toString();
                break;
            }
            // The expected text comes from the program's own lookup, so a message about a missing
            // entry could match on both sides. It is therefore refused before the comparison.
            QVERIFY2(!expected.contains(QLatin1String("not found")), t.control);
            shown.remove(QLatin1Char('&')); // a menu's keyboard mnemonic
            QVERIFY2(shown == expected, qPrintable(QString::fromLatin1(t.control) + QLatin1String(": ") + shown));
        }
    }

    // Regression: closing the main window with the title-bar button left the program running behind
    // its other windows. While a transfer runs the operator is asked first; "No" keeps everything.
    void closingTheMainWindowEndsTheProgramAskingWhileATransferRuns() {
        for (const bool busy : {false, true}) {
            auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-b"));
            QVERIFY(app);
            app->FrmMain->FormActivate();
            TFrmMain *w = app->FrmMain;
            // With two more windows open, closing the main window alone would not leave the
            // program without windows, so it has to end the others too.
            app->SoftwareFrm->show();
            app->RSFrmWindow->show();
            QStringList asked;
            bool answer = false;
            // Takes the place of the question to the operator: it records each text and gives the
            // current answer, which starts as "No".
            w->confirmEndWhileBusy = [&](const QString &q) {
                asked << q;
                return answer;
            };
            bool keptAfterNo = false;
            if (busy) {
                // A long upload; the window is closed when its first record has arrived.
                app->demoInstrument()->instrument().control(QStringLiteral("memory fill 200"));
                // Connected before the upload is clicked, because the procedure object first
                // becomes known through this signal.
                connect(&app->session(), &session::InstrumentSession::procedureStarted, w, [&](session::Procedure *p) {
                    connect(p, &session::Procedure::progressChanged, w, [&](int n) {
                        // Acts on the first record alone; later progress signals would close the
                        // window again and add to the count of questions.
                        if (n != 1)
                            return;
                        w->close();
                        // Noted between the two closes: after "No" the window must still be
                        // visible and the transfer still running. The second close is then
                        // answered "Yes".
                        keptAfterNo = w->isVisible() && app->session().busy();
                        answer = true;
                        w->close();
                    });
                });
                // Queued with a zero timer, so the click happens once exec() below is running and
                // the program can end that loop.
                QTimer::singleShot(0, w, [w]() { w->DataPage->MUpload->click(); });
            } else {
                QTimer::singleShot(0, w, [w]() { w->close(); });
            }
            // The program's own event loop, as main() runs it; it must end with status 0, not by the
            // guard below.
            QTimer guard;
            guard.setSingleShot(true);
            // Status 99 tells a program that failed to end from one that ended normally with 0,
            // and keeps the test from hanging.
            connect(&guard, &QTimer::timeout, qApp, []() { QApplication::exit(99); });
            guard.start(kDemoTimeoutMs);
            const int status = QApplication::exec();
            guard.stop();
            QCOMPARE(status, 0);
            // The idle round must ask nothing. The busy round asks twice, once for the refused
            // close and once for the accepted one.
            QCOMPARE(asked.size(), busy ? 2 : 0);
            QCOMPARE(keptAfterNo, busy);
            QVERIFY(!w->isVisible());
            QVERIFY(!app->SoftwareFrm->isVisible());
            QVERIFY(!app->RSFrmWindow->isVisible());
            QVERIFY(!app->session().busy());
        }
    }

    // The demo instrument's sample from the Interface menu: each entry puts its sample under the
    // instrument, the next measurement shows it; the entries are there only while the demo is the port.
    void demoSampleMenuChoosesTheDemoInstrumentsSample() {
        auto app = startApplication("[ORBANE]\r\n[PORTS]\r\nCOM1=demo\r\nCOM2=/nonexistent/ttyORBANE\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        app->link().setTimeScale(0.01);
        TFrmMain *w = app->FrmMain;
        // Emitting the signal runs what the program does just before the menu opens, without a
        // popup that would wait for input.
        emit w->InterfaceMenu->aboutToShow();
        QVERIFY(w->DemoSampleMenu->menuAction()->isVisible());
        const QList<QAction *> entries = w->DemoSamples->actions();
        QStringList names;
        // The sample name is kept in the action's data, so the test does not depend on the caption
        // or its language.
        for (const QAction *a : entries)
            names << a->data().toString();
        QCOMPARE(names, QStringList({"white", "glass-b", "glass-g9", "glass-r7", "uv-glass", "security-paper",
                                     "phosphor", "filter", "dark"}));
        sim::SimInstrument &demo = app->demoInstrument()->instrument();
        auto choose = [&](const QString &name) {
            for (QAction *a : entries)
                if (a->data().toString() == name)
                    a->trigger();
            // Announces the menu again so that the check mark is read as the operator would find
            // it on the next opening.
            emit w->InterfaceMenu->aboutToShow();
        };
        for (const QString &name : names) {
            choose(name);
            QCOMPARE(sim::sampleName(demo.environment().sample), name);
            QCOMPARE(w->DemoSamples->checkedAction()->data().toString(), name);
        }
        // The light under 365 nm of a glass against nothing at all.
        auto measuredLight = [&](const QString &name) {
            choose(name);
            // measure() returns when the measurement has ended; its result names the curve in
            // ResChart whose points are added up below.
            const acquisition::MeasureResult r =
                app->session().measure(acquisition::MeasureMode::F365, &app->ResChart);
            // QVERIFY cannot be used in a lambda that returns a value. A failed measurement gives
            // 0, which the glass > 0 check rejects for the glass.
            double sum = 0;
            if (r.ok)
                for (const QPointF &p : app->ResChart.series(r.curve).points)
                    sum += p.y();
            return sum;
        };
        const double glass = measuredLight(QStringLiteral("glass-g9"));
        const double dark = measuredLight(QStringLiteral("dark"));
        // Dark need not be exactly zero: with a glass sum of 500, anything below 50 passes.
        QVERIFY2(glass > 0 && dark < glass / 10, qPrintable(QStringLiteral("%1 %2").arg(glass).arg(dark)));
        // Another port: no demo samples.
        app->usePort(1);
        emit w->InterfaceMenu->aboutToShow();
        QVERIFY(!w->DemoSampleMenu->menuAction()->isVisible());
    }

    // Windows open centred over the main window and Escape closes the small ones; each menu opens
    // with a letter of its own while the captions keep their text; the status-bar panels fit in the
    // smallest main window.
    void windowsOpenCentredEscapeClosesMenusHaveMnemonicsPanelsFit() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        TFrmMain *w = app->FrmMain;
        // Moved away from its starting place so that a window centred on a fixed spot is less
        // likely to pass by chance.
        w->move(40, 30);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        for (QWidget *window : std::initializer_list<QWidget *>{app->SoftwareFrm, app->FrmAbout, app->SelectComPort}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const QPoint off = window->frameGeometry().center() - w->frameGeometry().center();
            // Allows for rounding when sizes are odd: one pixel off in both directions gives a
            // length of 2 and passes.
            QVERIFY2(off.manhattanLength() <= 2, qPrintable(window->objectName()));
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY2(!window->isVisible(), qPrintable(window->objectName()));
        }

        QSet<QChar> letters;
        int entries = 0;
        const QList<QAction *> menus = w->menuBar()->actions();
        for (const settings::WindowText &t : settings::kMainWindowTexts) {
            auto *a = qobject_cast<QAction *>(textControl(w, t));
            // The table also holds texts of buttons and pages; just the entries of the menu bar
            // itself are examined.
            if (!a || !menus.contains(a))
                continue;
            const QString text = a->text();
            QCOMPARE(text.count(QLatin1Char('&')), 1);
            QCOMPARE(QString(text).remove(QLatin1Char('&')), settings::windowText(t));
            // Takes the character after the ampersand, so "Inter&face" would give "f". Lower case
            // makes "F" and "f" count as the same key.
            letters.insert(text[text.indexOf(QLatin1Char('&')) + 1].toLower());
            ++entries;
        }
        // Guards against an empty pass: if no row matched a menu, the comparison of 0 with 0 below
        // would succeed.
        QVERIFY(entries > 1);
        QCOMPARE(letters.size(), entries); // no two menus share a letter

        w->resize(w->minimumSizeHint());
        // The window cannot become smaller than its set minimum, so the larger value counts in
        // each direction: a hint of 600 x 400 with a minimum of 640 x 300 gives 640 x 400.
        QVERIFY(QTest::qWaitFor([&]() { return w->size() == w->minimumSizeHint().expandedTo(w->minimumSize()); }));
        QStatusBar *bar = w->statusBar();
        QVERIFY(bar->geometry().right() <= w->rect().right());
        int left = 0;
        for (QLabel *panel : w->StatusBar1) {
            QVERIFY(panel->isVisible());
            // A panel's geometry is relative to its parent, so it is compared with the bar's own
            // rectangle and not with the bar's place in the window.
            QVERIFY2(bar->rect().contains(panel->geometry()), qPrintable(panel->objectName()));
            QVERIFY(panel->geometry().left() >= left); // side by side, none on top of another
            left = panel->geometry().right();
        }
    }

    void missingLanguageFileEndsWithExitCodeOne() {
        // A program folder whose language folder lacks the configured language (English by default).
        QTemporaryDir other;
        QDir().mkpath(other.path() + QStringLiteral("/Language"));
        QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/Language/Deutsch.txt"),
                    other.path() + QStringLiteral("/Language/Deutsch.txt"));
        // A separate process is needed because the test looks at the exit code and error output of
        // the whole program, including its main().
        QProcess p;
        p.setProgram(QStringLiteral(ORBANECONNECT_EXE));
        p.setArguments(
            {QStringLiteral("--home"), other.path(), QStringLiteral("-platform"), QStringLiteral("offscreen")});
        p.start();
        // Returns false after 20 seconds, or if the program could not be started, so the exit code
        // is read just for a process that has ended.
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("missing!"));
    }
};

// Creates the application object that exec() and the guard timer use, then runs the private slots
// in the order they are declared.
QTEST_MAIN(ShellTest)
#include "shell_test.moc"
