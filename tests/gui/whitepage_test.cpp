// The "White" page on the offscreen platform over the demo instrument at speed 0: the white-tile
// sequence from its button (buttons disabled while it runs, the noise, check and temperature shown, the
// LED grid filled, the finish message), the stop with its message, a failed LED power with the reply
// line and the stop message, and "CheckIT" handed to the window.

#include "guifixture.h"

#include "calibration/whitepage.h"
#include "sim/demoinstrument.h"
#include "sim/siminstrument.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace orbane;
using namespace orbane::gui;

class WhitePageTest : public QObject, protected GuiFixture {
    Q_OBJECT

    struct Message {
        QString text;
        bool critical;
    };

    // The program on the demo instrument at speed 0 with the program's pauses at a twentieth, and the
    // page in a window of its own as the calibration window would hold it.
    struct Bench {
        RunningApplication app;
        std::unique_ptr<calibration::CalibrationRun> run;
        std::unique_ptr<QWidget> window;
        WhitePage *page = nullptr;
        QList<Message> messages;
    };
    std::unique_ptr<Bench> bench() {
        auto b = std::make_unique<Bench>();
        b->app = startApplication("[ORBANE]\r\nFULLFUNC=1\r\n", QStringLiteral("white"));
        if (!b->app)
            return nullptr;
        b->app->demoInstrument()->instrument().setSpeed(0);
        b->app->link().setTimeScale(0.05);
        b->run = std::make_unique<calibration::CalibrationRun>(b->app->session());
        b->window = std::make_unique<QWidget>();
        b->page = new WhitePage(*b->app, *b->run, b->window.get());
        auto *l = new QVBoxLayout(b->window.get());
        l->addWidget(b->page);
        b->window->resize(1024, 700);
        b->window->show();
        Bench *raw = b.get();
        b->page->showMessage = [raw](const QString &text, bool critical) { raw->messages << Message{text, critical}; };
        if (!b->run->connect())
            return nullptr;
        return b;
    }

private slots:
    void sequenceFromItsButtonShowsResultsAndTheFinishMessage() {
        auto b = bench();
        QVERIFY(b);
        WhitePage *p = b->page;
        QCOMPARE(p->objectName(), QStringLiteral("WhitePage"));
        QCOMPARE(p->NoiseLabel->text(), QStringLiteral("noise:"));
        bool disabledWhileRunning = true, sawRun = false;
        connect(b->run.get(), &calibration::CalibrationRun::statusChanged, p, [&] {
            sawRun = true;
            disabledWhileRunning = disabledWhileRunning && !p->CalibOnWhite->isEnabled() && !p->ITCalbtn->isEnabled() &&
                                   !p->LEDPWRCalbtn->isEnabled();
        });
        QVERIFY(click(p, "CalibOnWhite"));
        QVERIFY(sawRun);
        QVERIFY(disabledWhileRunning);
        QVERIFY(p->CalibOnWhite->isEnabled());
        QCOMPARE(b->messages.size(), 1);
        QCOMPARE(b->messages[0].text, QString::fromUtf8(calibration::kWhiteTileFinished));
        QVERIFY(b->messages[0].text.startsWith(QStringLiteral(" Kalibration auf Weißkachel fertig:\r\n - Maximale")));
        const QString noise = p->NoiseLabel->text();
        QVERIFY2(noise.startsWith(QStringLiteral("Noise: ±")) && noise.contains(QStringLiteral(" -> ±")),
                 qPrintable(noise));
        const double check = noise.section(QStringLiteral(" -> ±"), 1).chopped(1).toDouble();
        QVERIFY2(check > 0 && check < 1, qPrintable(noise));
        QCOMPARE(p->LEDPwrGrid->item(0, 1)->text(), QStringLiteral("PWR"));
        QCOMPARE(p->LEDPwrGrid->item(2, 0)->text(), QStringLiteral("White"));
        QVERIFY(p->LEDPwrGrid->item(1, 1)->text().toInt() > 0);
        QVERIFY(p->LEDPwrGrid->item(2, 2)->text().toDouble() > 0);
        QVERIFY(b->run->checkLists().checked(calibration::CheckList::White, calibration::WhiteCalibrated));
        // ORBANE_SHOW_MS keeps the page on the screen after the run, for a look at it on a display.
        if (const int ms = qEnvironmentVariableIntValue("ORBANE_SHOW_MS"); ms > 0)
            QTest::qWait(ms);
        // The chart picture through the window's saver, under the instrument's serial number.
        QVERIFY(QFile::exists(home() + QStringLiteral("FACTORYCALIBRATION/") + ORBANE.sn.rightJustified(5, '0') +
                              QStringLiteral("_ORBANE_VIS.bmp")));
    }

    void stopAndFailedLedPowerEndWithTheStopMessage() {
        auto b = bench();
        QVERIFY(b);
        WhitePage *p = b->page;
        auto stopAt = connect(b->run.get(), &calibration::CalibrationRun::statusChanged, p, [&](const QString &t) {
            if (t.startsWith(QLatin1String("Find White Integration Time")))
                QTimer::singleShot(0, b->run.get(), [&] { b->run->stop(); });
        });
        QVERIFY(click(p, "CalibOnWhite"));
        disconnect(stopAt);
        QCOMPARE(b->messages.size(), 1);
        QCOMPARE(b->messages[0].text, QStringLiteral("Prozess wurde abgebrochen."));
        QVERIFY(!b->run->checkLists().checked(calibration::CheckList::White, calibration::WhiteIntegrationTime));

        b->messages.clear();
        b->app->demoInstrument()->instrument().control("fault ledpower");
        QVERIFY(click(p, "CalibOnWhite"));
        QCOMPARE(b->messages.size(), 2);
        QVERIFY2(b->messages[0].critical && b->messages[0].text.startsWith(QLatin1String("CALLEDPOWER FAILED!")),
                 qPrintable(b->messages[0].text));
        QCOMPARE(b->messages[1].text, QStringLiteral("Prozess wurde abgebrochen."));
    }

    // Regression: a stopped single step left its last step text in the status; a lost connection brought
    // the page's critical box on top of the application's own and left "Write 100 ..." as the status;
    // "Temp" showed 0.0 before any temperature of the run was known.
    void stoppedStepsAndALostConnectionEndWithAStatusAndNoSecondBox() {
        auto b = bench();
        QVERIFY(b);
        WhitePage *p = b->page;
        QString last;
        QStringList tempsBeforeCheck;
        connect(b->run.get(), &calibration::CalibrationRun::statusChanged, p, [&](const QString &t) {
            last = t;
            if (t.startsWith(QLatin1String("Read spectral curve")) || t.startsWith(QLatin1String("Write ")))
                tempsBeforeCheck << p->TempVISEdit->text();
        });
        p->TempVISEdit->setText(QStringLiteral("0.0"));
        struct Step {
            const char *button, *stopAt;
        };
        for (const Step &s : {Step{"Weisskalibratonbtn", "Read spectral curve (2x)"},
                              Step{"ITCalbtn", "Find White Integration Time"}, Step{"UVPowerCalbtn", "Calibrate F365"},
                              Step{"LEDPWRCalbtn", "Calibrate F365"}}) {
            auto stopAt = connect(b->run.get(), &calibration::CalibrationRun::statusChanged, p, [&](const QString &t) {
                if (t.startsWith(QLatin1String(s.stopAt)))
                    QTimer::singleShot(0, b->run.get(), [&] { b->run->stop(); });
            });
            QVERIFY(click(p, s.button));
            disconnect(stopAt);
            QCOMPARE(last, QStringLiteral("Process interrupted."));
        }
        QVERIFY(!tempsBeforeCheck.isEmpty());
        for (const QString &t : tempsBeforeCheck)
            QVERIFY2(t.isEmpty(), qPrintable(t));

        QVERIFY(click(p, "ITCalbtn"));
        QCOMPARE(last, QStringLiteral("IT Calibration done."));

        b->messages.clear();
        auto unplug = connect(b->run.get(), &calibration::CalibrationRun::statusChanged, p, [&](const QString &t) {
            if (t.startsWith(QLatin1String("Write 100 ")))
                b->app->demoInstrument()->instrument().control("fault disconnect 1");
        });
        QVERIFY(click(p, "Weisskalibratonbtn"));
        disconnect(unplug);
        QVERIFY2(b->messages.isEmpty(), qPrintable(b->messages.value(0).text));
        QCOMPARE(last, QStringLiteral("Connection lost: the run ended."));
    }

    void checkItIsHandedToTheWindow() {
        auto b = bench();
        QVERIFY(b);
        QSignalSpy spy(b->page, &WhitePage::checkITRequested);
        QVERIFY(click(b->page, "CheckIT"));
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_MAIN(WhitePageTest)
#include "whitepage_test.moc"
