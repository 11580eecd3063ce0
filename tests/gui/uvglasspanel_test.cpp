// The UV glass panel of the "Spectral Calibration" page and the White page's UV365 peak, on the
// offscreen platform over the demo instrument at speed 0: UV365H and UV256 from their buttons on the UV
// glass (buttons disabled while running, fields filled, check list ticked, the ratio the instrument now
// holds), a stop ends a run without a message box, a reference file that is not text gets a message
// naming it, the speed buttons "I" and "R" send their commands, and the UV365 peak measures only after
// the operator's yes.

#include "guifixture.h"

#include "calibration/uvglasspanel.h"
#include "sim/demoinstrument.h"
#include "sim/siminstrument.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace orbane;
using namespace orbane::gui;

// Each test builds its own Bench: a started application, a calibration run on its session, and a
// plain window holding the panel and the peak box. A test clicks a button through the fixture and
// then reads the fields, the check list and the collected messages straight away, so it counts on
// click() returning after the run has ended. What the instrument saw or holds is asked for
// separately through Bench::control(), which bypasses the panels. The run has to be connected
// before any button is used, and bench() does that last, once the message handlers are in place.
class UvGlassPanelTest : public QObject, protected GuiFixture {
    Q_OBJECT

    struct Bench {
        // The order of these members matters: they are destroyed from the last to the first, so
        // the window goes with its child panels while the run and the application they were built
        // on still exist.
        RunningApplication app;
        std::unique_ptr<calibration::CalibrationRun> run;
        std::unique_ptr<QWidget> window;
        UvGlassPanel *panel = nullptr;
        Uv365PeakBox *peak = nullptr;
        QStringList messages;
        QString control(const char *line) { return app->demoInstrument()->instrument().control(QLatin1String(line)); }
    };
    // Returns null when the application does not start or the run cannot connect, so callers check
    // the result before touching any member.
    std::unique_ptr<Bench> bench(const QString &sample = QStringLiteral("uv-glass")) {
        auto b = std::make_unique<Bench>();
        b->app = startApplication("[ORBANE]\r\nFULLFUNC=1\r\n", sample);
        if (!b->app)
            return nullptr;
        // UV365H reads its reference from the session's home directory. Working on a copy lets a
        // test overwrite it without touching the source tree.
        QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/ORBANEF365F256.txt"),
                    b->app->session().homedir() + QStringLiteral("ORBANEF365F256.txt"));
        b->app->demoInstrument()->instrument().setSpeed(0);
        // The link's pauses shrink to a twentieth: a pause of 1000 ms would take 50 ms.
        b->app->link().setTimeScale(0.05);
        b->run = std::make_unique<calibration::CalibrationRun>(b->app->session());
        b->window = std::make_unique<QWidget>();
        // The parent window owns the panel and the box, so Bench keeps plain pointers and must not
        // delete them.
        b->panel = new UvGlassPanel(*b->app, *b->run, b->window.get());
        b->peak = new Uv365PeakBox(*b->app, *b->run, b->window.get());
        auto *l = new QVBoxLayout(b->window.get());
        l->addWidget(b->panel);
        l->addWidget(b->peak);
        b->window->resize(1024, 700);
        b->window->show();
        // The handlers capture the Bench's address and not b, which is moved out on return. The
        // object stays where it is on the heap, so the pointer holds.
        Bench *raw = b.get();
        b->panel->showMessage = [raw](const QString &text) { raw->messages << text; };
        b->peak->showMessage = [raw](const QString &text) { raw->messages << text; };
        if (!b->run->connect())
            return nullptr;
        return b;
    }

private slots:
    void glassCalibrationsFromTheirButtonsFillTheFields() {
        auto b = bench();
        QVERIFY(b);
        UvGlassPanel *p = b->panel;
        bool disabledWhileRunning = true, sawRun = false;
        // The buttons are looked at on each status change, the moments when the run is known to be
        // active. sawRun is needed because disabledWhileRunning starts as true and would pass if
        // no status ever arrived.
        connect(b->run.get(), &calibration::CalibrationRun::statusChanged, p, [&] {
            sawRun = true;
            disabledWhileRunning = disabledWhileRunning && !p->UV365HCalibrationbtn->isEnabled() &&
                                   !p->UV256Spektralkalibrationbtn->isEnabled() && !p->GetCALLEDPWRbtn->isEnabled();
        });
        QVERIFY(click(p, "UV365HCalibrationbtn"));
        QVERIFY(sawRun);
        QVERIFY(disabledWhileRunning);
        QVERIFY(b->messages.isEmpty());
        QVERIFY2(p->IntGlasEdit->text().toDouble() > 0, qPrintable(p->IntGlasEdit->text()));
        QCOMPARE(p->Temp365Edit->text(), QStringLiteral("24.5")); // the simulator's temperature
        // The loop relies on the items of this range having consecutive values in the enum.
        for (int item = calibration::SpectralWavelengths; item <= calibration::SpectralTestMeasured; ++item)
            QVERIFY(b->run->checkLists().checked(calibration::CheckList::Spectral, item));

        QVERIFY(click(p, "UV256Spektralkalibrationbtn"));
        QVERIFY(b->messages.isEmpty());
        // F256 counts 0.55 of F365 on the glass: the ratio to two thirds is about 12121.
        const int ratio = p->F256zuF365Edit->text().toInt();
        // (2/3) / 0.55 = 1.2121, held as an integer times 10000. Anything from 12022 to 12220
        // passes, which leaves room for measuring noise.
        QVERIFY2(std::abs(ratio - 12121) < 100, qPrintable(p->F256zuF365Edit->text()));
        const QString held = b->control("peek 730C0 4"); // "ok peek 730C0 00002F5A"
        // Field 3 between spaces is the hex value: 00002F5A is 12122. It must equal the displayed
        // ratio exactly, with no tolerance, since both stand for the same stored number.
        QCOMPARE(held.section(QLatin1Char(' '), 3).trimmed().toUInt(nullptr, 16), static_cast<uint>(ratio));
        QVERIFY(p->IntVisF365Edit->text().toDouble() > p->IntVis256Edit->text().toDouble());
        QCOMPARE(p->Temp256Edit->text(), QStringLiteral("24.5"));
        QVERIFY(b->run->checkLists().checked(calibration::CheckList::Spectral, calibration::SpectralUV256));
    }

    void stopEndsTheRunWithoutAMessageAndBadReferenceGetsOne() {
        auto b = bench();
        QVERIFY(b);
        // The connection is kept so that it can be removed before the second click, which must run
        // to its own error and not be stopped from here.
        const QMetaObject::Connection c =
            connect(b->run.get(), &calibration::CalibrationRun::statusChanged, b->panel, [&](const QString &t) {
                if (t.startsWith(QLatin1String("Read spectral curve F365 FC1")))
                    b->run->stop();
            });
        QVERIFY(click(b->panel, "UV365HCalibrationbtn"));
        disconnect(c);
        QVERIFY(b->messages.isEmpty());
        // The stop came while this step was being announced, so its item must stay unticked.
        QVERIFY(!b->run->checkLists().checked(calibration::CheckList::Spectral, calibration::SpectralF365Read));

        QFile f(b->app->session().homedir() + QStringLiteral("ORBANEF365F256.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The length is given because the data starts with a zero byte; without it the QByteArray
        // would end there and the file would be empty.
        f.write(QByteArray("\0\1\2\3", 4));
        f.close();
        // The same run object is started again after the stop, so this also shows that an earlier
        // stop does not carry over.
        QVERIFY(click(b->panel, "UV365HCalibrationbtn"));
        QCOMPARE(b->messages.size(), 1);
        QVERIFY2(b->messages[0].contains(QLatin1String("ORBANEF365F256.txt is not a text file")),
                 qPrintable(b->messages[0]));
    }

    void speedButtonsSendTheirCommands() {
        auto b = bench();
        QVERIFY(b);
        // This reply is dropped; only the one read after both clicks is checked.
        b->control("received");
        QVERIFY(click(b->panel, "SaveF365Emissionbtn"));
        QVERIFY(click(b->panel, "GetCALLEDPWRbtn"));
        const QString sent = b->control("received");
        // The pair is matched as one piece, so the order of the clicks counts and no other command
        // may be listed between the two.
        QVERIFY2(sent.contains(QLatin1String("Ce; EU1")), qPrintable(sent));
        QVERIFY(b->messages.isEmpty());
        QCOMPARE(b->panel->SaveF365Emissionbtn->toolTip(),
                 QStringLiteral("letzten spInt abspeichern - auf absolut weiss gemessen"));
    }

    void peakMeasuresOnlyAfterYes() {
        auto b = bench(QStringLiteral("white"));
        QVERIFY(b);
        int asked = 0;
        // The first answer is no: the question must be put once, and neither the command nor a
        // value in the field may follow.
        b->peak->askPositioned = [&] {
            ++asked;
            return false;
        };
        b->control("received");
        QVERIFY(click(b->peak, "UV365Peakbtn"));
        QCOMPARE(asked, 1);
        QVERIFY(!b->control("received").contains(QLatin1String("FS10000")));
        QVERIFY(b->peak->IntWEdit->text().isEmpty());
        // The replacement handler no longer counts; from here only the measurement's results
        // matter.
        b->peak->askPositioned = [] { return true; };
        QVERIFY(click(b->peak, "UV365Peakbtn"));
        QVERIFY(b->messages.isEmpty());
        QVERIFY2(b->peak->IntWEdit->text().toDouble() > 0, qPrintable(b->peak->IntWEdit->text()));
        QVERIFY(b->run->checkLists().checked(calibration::CheckList::White, calibration::WhiteUv365Peak));
    }
};

QTEST_MAIN(UvGlassPanelTest)
#include "uvglasspanel_test.moc"
