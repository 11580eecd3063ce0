// The screen capture window on the offscreen platform, opened from the main window's Display menu:
// capturing the demo instrument's display, zoom, the automatic refresh that never starts a capture
// while one waits, saving, copying and the background colour.

#include "guifixture.h"
#include "transportspy.h"

#include "demoinstrument.h"
#include "link/screenshotwindow.h"
#include "report/screenpicture.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace orbane;
using namespace orbane::gui;

namespace {
// The demo's test pattern ("screen pattern") at the picture's pixel (x, y).
bool patternBlack(int x, int y) {
    return ((x - 2) + 2 * (y - 1)) % 9 == 0;
}

bool showsPattern(const QImage &picture) {
    for (int y = 1; y <= 96; ++y)
        for (int x = 2; x <= 201; ++x)
            if (picture.pixel(x, y) != (patternBlack(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255)))
                return false;
    return true;
}
} // namespace

class ScreenShotTest : public QObject, protected GuiFixture {
    Q_OBJECT

    // The program on the demo instrument showing its test pattern, the capture window opened from
    // the Display menu.
    RunningApplication startOpened() {
        auto app = startApplication("[ORBANE]\r\n");
        if (!app)
            return nullptr;
        app->FrmMain->FormActivate();
        app->demoInstrument()->control(QStringLiteral("screen pattern"));
        app->FrmMain->Display1->trigger();
        return app;
    }

    // Records what the program sends to the demo instrument.
    static TransportSpy *spyOn(Application &app) {
        auto t = std::make_unique<TransportSpy>(app.makeTransport(QStringLiteral("demo")));
        TransportSpy *spy = t.get();
        app.link().setTransport(std::move(t));
        return spy;
    }

private slots:
    void displayMenuOpensTheWindowAndScreenShotFillsThePicture() {
        auto app = startOpened();
        QVERIFY(app);
        TScreenShotFrm *w = app->ScreenShotFrm;
        QVERIFY(w->isVisible());
        QCOMPARE(w->objectName(), QStringLiteral("ScreenShotFrm"));
        QCOMPARE(w->windowTitle(), QStringLiteral("ORBANEConnect"));
        QCOMPARE(w->picture().pixel(100, 50), report::defaultScreenBackground().rgb()); // nothing captured yet
        bool disabledWhileCapturing = false, autoAndExitUsable = false;
        QTimer::singleShot(0, w, [&]() {
            disabledWhileCapturing = app->session().busy() && !w->GetScreen->isEnabled() &&
                                     !w->SaveScreen->isEnabled() && !w->CopyScreen->isEnabled();
            autoAndExitUsable = w->BitBtn1->isEnabled() && w->Closebtn->isEnabled() && w->Zoombtn->isEnabled() &&
                                w->ColorBox1->isEnabled();
        });
        QVERIFY(click(w, "GetScreen"));
        QVERIFY(disabledWhileCapturing);
        QVERIFY(autoAndExitUsable);
        QVERIFY(w->GetScreen->isEnabled());
        QVERIFY(showsPattern(w->picture()));
        QCOMPARE(w->picture().size(), QSize(204, 99));
        QCOMPARE(w->QMImage->pixmap().size(), QSize(204, 99));
        QVERIFY2(w->ScreenStatus->text().isEmpty(), qPrintable(w->ScreenStatus->text()));

        // Another background colour: the border changes, the capture stays.
        w->ColorBox1->setCurrentIndex(w->ColorBox1->findText(QStringLiteral("Red")));
        QCOMPARE(w->picture().pixel(0, 0), qRgb(255, 0, 0));
        QVERIFY(showsPattern(w->picture()));
        QVERIFY(click(w, "CopyScreen"));
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), w->picture());
    }

    void zoomAndUnzoomSetThePictureAndWindowSizes() {
        auto app = startOpened();
        QVERIFY(app);
        TScreenShotFrm *w = app->ScreenShotFrm;
        QCOMPARE(w->QMImage->size(), QSize(204, 99));
        QCOMPARE(w->height(), 300);
        QVERIFY(click(w, "Zoombtn"));
        QCOMPARE(w->QMImage->size(), QSize(604, 290));
        QCOMPARE(w->height(), 510);
        QVERIFY(w->width() >= 604);
        // The picture is stretched keeping its proportions: 204 x 99 fills the height of 290.
        QCOMPARE(w->QMImage->pixmap().height(), 290);
        QVERIFY(click(w, "Unzoombtn"));
        QCOMPARE(w->QMImage->size(), QSize(204, 99));
        QCOMPARE(w->height(), 300);
    }

    void autoRefreshNeverStartsACaptureWhileOneWaits() {
        auto app = startOpened();
        QVERIFY(app);
        TScreenShotFrm *w = app->ScreenShotFrm;
        TransportSpy *spy = spyOn(*app);
        app->link().setTimeScale(0.1); // a stalled capture waits 1 s
        QCOMPARE(w->Timer1->interval(), 1000);
        w->Timer1->setInterval(20); // many ticks fall into each capture's wait
        app->demoInstrument()->control(QStringLiteral("speed 0"));
        app->demoInstrument()->control(QStringLiteral("fault screencut 20"));
        // For each capture that ends: how many "S" had been sent by then.
        QList<int> sentAtEnd;
        connect(
            &app->session(), &session::InstrumentSession::procedureFinished, w,
            [&](session::Procedure *, const Result &) { sentAtEnd << static_cast<int>(spy->commands().count("S")); });
        // A tick that tried to start a second capture would be refused by the session, and the window
        // would show that refusal until the running capture ends.
        QStringList refused;
        QTimer watch;
        connect(&watch, &QTimer::timeout, w, [&]() {
            if (w->ScreenStatus->text().contains(QStringLiteral("busy")))
                refused << w->ScreenStatus->text();
        });
        watch.start(5);
        // Auto is switched on while a capture of the button waits for a dump that stalled: the ticks
        // during that wait start nothing.
        bool autoOn = false;
        QTimer::singleShot(0, w,
                           [&]() { autoOn = click(w, "BitBtn1") && w->Timer1->isActive() && w->BitBtn1->isChecked(); });
        QVERIFY(click(w, "GetScreen"));
        QVERIFY(autoOn);
        QCOMPARE(sentAtEnd, QList<int>{1});
        QTRY_VERIFY_WITH_TIMEOUT(sentAtEnd.size() >= 3, kDemoTimeoutMs);
        QVERIFY(click(w, "BitBtn1"));
        QVERIFY(!w->Timer1->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!app->session().busy(), kDemoTimeoutMs);
        for (int i = 0; i < sentAtEnd.size(); ++i)
            QCOMPARE(sentAtEnd[i], i + 1);
        QVERIFY2(!w->ScreenStatus->text().contains(QStringLiteral("busy")), qPrintable(w->ScreenStatus->text()));
        QVERIFY(refused.isEmpty());
        QVERIFY(showsPattern(w->picture())); // the later whole dumps drew everything

        // Closing the window stops the refresh.
        QVERIFY(click(w, "BitBtn1"));
        QVERIFY(w->Timer1->isActive());
        QVERIFY(click(w, "Closebtn"));
        QVERIFY(!w->isVisible());
        QVERIFY(!w->Timer1->isActive());
        QVERIFY(!w->BitBtn1->isChecked());
    }

    void autoRefreshNeitherDisablesNorLosesAClickOnADeviceButton() {
        auto app = startOpened();
        QVERIFY(app);
        TScreenShotFrm *w = app->ScreenShotFrm;
        TransportSpy *spy = spyOn(*app);
        app->link().setTimeScale(0.1); // the stalled refresh waits 300 ms
        app->demoInstrument()->control(QStringLiteral("speed 0"));
        app->demoInstrument()->control(QStringLiteral("fault screencut 20"));
        QPushButton *identify = app->FrmMain->ORBANEConnectbtn;
        // During the refresh's wait the main window's button stays enabled; the operator's click
        // on it is held and sent once the capture has ended, never in the middle of the dump.
        bool enabledDuringRefresh = false;
        QByteArrayList sentWhenClicked;
        connect(&app->session(), &session::InstrumentSession::procedureStarted, w, [&](session::Procedure *) {
            if (sentWhenClicked.isEmpty() && spy->commands().count("S") == 0)
                QTimer::singleShot(50, w, [&]() {
                    enabledDuringRefresh = app->session().busy() && identify->isEnabled();
                    QTest::mouseClick(identify, Qt::LeftButton);
                    sentWhenClicked = spy->commands();
                });
        });
        QVERIFY(click(w, "BitBtn1"));
        QTRY_VERIFY_WITH_TIMEOUT(spy->commands().contains("I"), kDemoTimeoutMs);
        QVERIFY(click(w, "BitBtn1"));
        QVERIFY(enabledDuringRefresh);
        QVERIFY(!sentWhenClicked.contains("I")); // held while the capture waited
        const QByteArrayList sent = spy->commands();
        QCOMPARE(sent.indexOf("S"), 0);
        QCOMPARE(sent.indexOf("I"), 1); // right after that capture, before the next refresh
        QTRY_VERIFY_WITH_TIMEOUT(!app->session().busy(), kDemoTimeoutMs);
    }

    void saveWritesABitmapByDefaultAndPngWhenAsked() {
        auto app = startOpened();
        QVERIFY(app);
        TScreenShotFrm *w = app->ScreenShotFrm;
        QVERIFY(click(w, "GetScreen"));
        QStringList filters;
        QString suffix, name;
        answerModals({[&](QWidget *modal) {
            auto *d = qobject_cast<QFileDialog *>(modal);
            if (!d)
                return false;
            name = d->objectName();
            filters = d->nameFilters();
            suffix = d->defaultSuffix();
            return typeFileName(d, home() + QStringLiteral("display"));
        }});
        QVERIFY(click(w, "SaveScreen"));
        QCOMPARE(name, QStringLiteral("SaveImgDlg"));
        QCOMPARE(filters.value(0), QStringLiteral("Bitmaps (*.bmp)"));
        QVERIFY(filters.value(1).contains(QStringLiteral("*.png")));
        QCOMPARE(suffix, QStringLiteral("bmp"));
        const QImage bmp(home() + QStringLiteral("display.bmp"));
        QCOMPARE(bmp.convertToFormat(QImage::Format_RGB32), w->picture());

        answerModals({[&](QWidget *modal) {
            auto *d = qobject_cast<QFileDialog *>(modal);
            return d && typeFileName(d, home() + QStringLiteral("display.png"));
        }});
        QVERIFY(click(w, "SaveScreen"));
        QCOMPARE(QImage(home() + QStringLiteral("display.png")).convertToFormat(QImage::Format_RGB32), w->picture());
        QVERIFY(w->ScreenStatus->text().contains(QStringLiteral("display.png")));

        // A cancelled dialog writes nothing.
        answerModals({[&](QWidget *modal) {
            auto *d = qobject_cast<QFileDialog *>(modal);
            if (!d)
                return false;
            QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
            return true;
        }});
        const QStringList before = QDir(home()).entryList(QDir::Files);
        QVERIFY(click(w, "SaveScreen"));
        QCOMPARE(QDir(home()).entryList(QDir::Files), before);
    }
};

QTEST_MAIN(ScreenShotTest)
#include "screenshot_test.moc"
