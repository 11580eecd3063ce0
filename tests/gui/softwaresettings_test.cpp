// The software settings window on the offscreen platform: switching the language, the integration
// time and the logo, and the device test that saves and repeats measurements.

#include "guifixture.h"

#include "acquisition/spectralreader.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "settings/configfiles.h"
#include "views/spectralpage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

using namespace orbane;
using namespace orbane::gui;

// Drives the settings window of a running application and checks what its controls change
// elsewhere: main window captions, ini values, the logo picture and the measurement files. Each
// slot starts its own application from ini text. The two device tests fill in the count and delay
// and tick the repeat box before clicking a measurement button in the main window, then poll,
// because the repeats run from the event loop that the waiting macros keep turning.
class SoftwareSettingsTest : public QObject, protected GuiFixture {
    Q_OBJECT

private slots:
    void languageSwitchAppliesAtOnce() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        TSoftwareFrm *s = app->SoftwareFrm;
        QCOMPARE(s->LanguageButtons->buttons().size(), 2);
        QCOMPARE(s->LanguageGrp->height(), 70);
        s->showAndActivate();
        QCOMPARE(s->windowTitle(), QStringLiteral("Software Settings"));
        QAbstractButton *deutsch = nullptr;
        for (QAbstractButton *b : s->LanguageButtons->buttons())
            if (b->text() == QLatin1String("Deutsch"))
                deutsch = b;
        // Ends the test here if no button carries the caption, before the null pointer is used.
        QVERIFY(deutsch);
        deutsch->click();
        // The title may hold a mnemonic mark, so every ampersand is dropped before comparing.
        QCOMPARE(app->FrmMain->InterfaceMenu->title().remove(QLatin1Char('&')), QStringLiteral("Schnittstelle"));
        QCOMPARE(app->FrmMain->SPPages->tabText(5), QStringLiteral("Daten"));
        QCOMPARE(s->windowTitle(), QStringLiteral("Programmeinstellungen"));
        QCOMPARE(app->ini().sprache(), QStringLiteral("Deutsch"));
    }

    void settingsWindowIntegrationTime() {
        auto app = startApplication("[ORBANE]\r\nTRANSIT=3\r\n");
        QVERIFY(app);
        TSoftwareFrm *s = app->SoftwareFrm;
        QVERIFY(s->FormActivate());
        QCOMPARE(s->ITScrollbar->value(), 3);
        // Setting the value is enough to update both label and ini. The bar's range must include
        // -1 and 14, since Qt would clamp a value outside it.
        s->ITScrollbar->setValue(-1);
        QCOMPARE(s->ITLabel->text(), QStringLiteral("0.0241ms "));
        QCOMPARE(app->ini().transItText(), QStringLiteral("-1"));
        s->ITScrollbar->setValue(14);
        QCOMPARE(s->ITLabel->text(), QStringLiteral("92.8624ms "));
        // TRANSIT that is not an integer stops the activation.
        app->ini().file().writeString(QStringLiteral("ORBANE"), QStringLiteral("TRANSIT"), QStringLiteral("abc"));
        // The same call succeeded with TRANSIT=3, so activation has to read the ini again each
        // time.
        QVERIFY(!s->FormActivate());
        // Logo fitting: 480 x 128 is drawn at 240 x 64.
        QImage wide(480, 128, QImage::Format_RGB32);
        wide.fill(Qt::black);
        const QString file = home() + QStringLiteral("wide.png");
        QVERIFY(wide.save(file));
        QVERIFY(s->loadLogo(file));
        const QImage saved(home() + QStringLiteral("CUSTOMLOGO.jpg"));
        // Halving 480 x 128 gives a picture of 240 x 64 on a canvas of 240 x 128, so it fills rows
        // 0 to 63. Rows 30 and 100 lie well clear of that edge, and the grey limits leave room for
        // JPEG loss.
        QCOMPARE(saved.size(), QSize(240, 128));
        QVERIFY(qGray(saved.pixel(120, 30)) < 60);   // picture
        QVERIFY(qGray(saved.pixel(120, 100)) > 200); // white below it
    }

    void deviceTestSavesAndRepeatsUntilTheCount() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-g9"));
        QVERIFY(app);
        TSoftwareFrm *s = app->SoftwareFrm;
        const QString dest = home() + QStringLiteral("testout");
        QVERIFY(QDir().mkpath(dest));
        s->DestFolderEdit->setText(dest);
        s->SaveSpektrumbx->setChecked(true);
        s->RawDatabx->setChecked(true);
        s->CountEdit->setText(QStringLiteral("3"));
        s->TestDelayEdit->setText(QStringLiteral("0.2"));
        s->AutoMessbx->setChecked(true);
        QVERIFY(click(app->FrmMain->SpectralCurvePage, "MessF365btn"));
        QTRY_COMPARE_WITH_TIMEOUT(s->TestCount(), 3, 30000);
        // Checked without polling: the box must already be off when the count is seen to reach 3.
        QVERIFY(!s->AutoMessbx->isChecked());
        QCOMPARE(s->CountLabel->text(), QStringLiteral("3"));
        QTest::qWait(600); // three delays' worth: no fourth measurement follows
        QCOMPARE(s->TestCount(), 3);
        const QList<QByteArray> lines = readAll(dest + QStringLiteral("/SpektrumTest.txt")).split('\n');
        // The text after the last line feed is an empty fourth piece.
        QCOMPARE(lines.size(), 4); // three lines and the end
        for (int i = 0; i < 3; ++i) {
            const QList<QByteArray> f = lines[i].split('\t');
            QCOMPARE(f.size(), 1 + 571 + 5 + 1); // time, values, TP + four fields, the CR after the last TAB
            QVERIFY(QDateTime::fromString(QString::fromLatin1(f[0]), QStringLiteral("yyyy.MM.dd-hh:mm:ss")).isValid());
            QCOMPARE(f[572], QByteArray("TP"));
            // Field 0 is the time and field 1 the value at 310 nm, in steps of 1 nm, so 540 nm is
            // field 231.
            QVERIFY(f[1 + 540 - 310].toDouble() > 0); // the glass's green emission
        }
        // The raw file is looked for in the home folder, although the spectrum file went to the
        // chosen destination.
        QCOMPARE(readAll(home() + QStringLiteral("SpektrumTestRaw.txt")).count('\n'), 3);
        QCOMPARE(readAll(home() + QStringLiteral("SpektrumTestRaw.txt")).split('\n')[0].count('\t'), 1 + 288);

        // Raw data only: a point-by-point curve goes into SpektrumCVITest.txt.
        s->SaveSpektrumbx->setChecked(false);
        link::TRSFrm &l = app->link();
        l.RSSendString(link::cmd::calibrationMeasurement(2), [&l] { l.WaitCVICurve(); });
        QTRY_COMPARE_WITH_TIMEOUT(s->TestCount(), 4, kDemoTimeoutMs);
        const QByteArray cvi = readAll(home() + QStringLiteral("SpektrumCVITest.txt"));
        QCOMPARE(cvi.count('\n'), 1);
        QCOMPARE(cvi.count('\t'), 1 + 288);
    }

    void regressionAutoMeasurementWithoutSavingDidNothing() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-g9"));
        QVERIFY(app);
        TSoftwareFrm *s = app->SoftwareFrm;
        s->SaveSpektrumbx->setChecked(false);
        s->CountEdit->setText(QStringLiteral("3"));
        s->TestDelayEdit->setText(QStringLiteral("0.1"));
        s->AutoMessbx->setChecked(true);
        int blocks = 0;
        // Connected before the click so that the first block is counted too. Blocks are counted
        // here independently of the window's own counter.
        connect(&app->reader(), &acquisition::SpectralReader::blockEnded, this, [&blocks]() { ++blocks; });
        QVERIFY(click(app->FrmMain->SpectralCurvePage, "MessF365btn"));
        // The measurement is repeated (counted, nothing written) until the count, then the box goes off.
        QTRY_COMPARE_WITH_TIMEOUT(blocks, 3, 30000);
        // The third block can end before the box is cleared, so this is polled.
        QTRY_VERIFY_WITH_TIMEOUT(!s->AutoMessbx->isChecked(), 5000);
        // Four delays of 0.1 s, time enough for an unwanted fourth block to show.
        QTest::qWait(400);
        QCOMPARE(blocks, 3);
        QVERIFY(!QFile::exists(home() + QStringLiteral("SpektrumTest.txt")));
        // While the series ran, the measurement buttons were disabled; now they are back.
        QTRY_VERIFY(app->FrmMain->SpectralCurvePage->findChild<QPushButton *>(QStringLiteral("MessF365btn"))->isEnabled());
    }
};

QTEST_MAIN(SoftwareSettingsTest)
#include "softwaresettings_test.moc"
