// The "Sprache" page on its own, on the demo instrument: a language file uploaded into the chosen
// memory space with progress and the buttons disabled meanwhile, the factory controls (all four
// standard languages, the space selection, the firmware text table) and a refused oversized file.

#include "guifixture.h"

#include "config/languagetexts.h"
#include "demoinstrument.h"
#include "device/languagepage.h"
#include "siminstrument.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace orbane;
using namespace orbane::gui;

namespace {

// Uploads language files through the page and compares the bytes that arrive in the simulated
// instrument's memory. Each test starts the program, shortens its waits with fast(), builds the
// page on it and replaces the file chooser with a lambda that returns a file made by write(). The
// checks follow each click directly, so they need uploads that have ended when the click returns.
// They expect a memory space every 768 bytes from this address, with its texts 256 bytes further
// in.
constexpr std::uint32_t kTextArea = 0x7F000;

// Reads the simulator's state directly and not over the link, so a check does not lean on the
// transfer it is judging.
QByteArray area(Application &app, std::uint32_t address, int n) {
    const sim::SimState &s = app.demoInstrument()->instrument().state();
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += static_cast<char>(s.byteAt(address + static_cast<std::uint32_t>(i)));
    return b;
}

} // namespace

class LanguagePageTest : public QObject, protected GuiFixture {
    Q_OBJECT

    // Instant replies and short pauses; the waits stay long enough for a busy machine.
    static void fast(Application &app) {
        app.demoInstrument()->control(QStringLiteral("speed 0"));
        app.link().setTimeScale(0.1);
    }

    // Usable only after startApplication(), which creates the folder home() names. An existing
    // file of that name is overwritten.
    QString write(const QString &name, const QByteArray &content) {
        QFile f(home() + name);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    }

private slots:
    void ladenUploadsIntoTheChosenSpaceWithProgress() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        fast(*app);
        LanguagePage page(*app);
        page.show();
        QVERIFY(page.AlleSprachenladen->isHidden() && page.SelectLanguagebtn->isHidden() && page.C_Panel->isHidden());
        QCOMPARE(page.selectedSpace(), 0);

        // Written in Latin-1 with an empty line in the middle. The empty line must not become a
        // text: the memo shows two lines and the status counts two texts.
        const QString fn = write(QStringLiteral("texts.txt"), "Start\r\n\r\nCaf\xE9\r\n");
        QStringList asked;
        page.setFileChooser([&](const QString &, const QString &folder, const QString &filter) {
            asked << folder << filter;
            return fn;
        });
        // The buttons are disabled while the upload runs; the bar follows the procedure.
        QList<bool> enabledDuringUpload;
        // Connected before the click, because the bar moves only while the upload runs; each step
        // records whether the button could be pressed at that moment.
        connect(page.Progress, &QProgressBar::valueChanged, &page,
                [&]() { enabledDuringUpload << page.Laden->isEnabled(); });
        // Button 1 is the second space, counted from zero, hence the offset of 768 below and
        // "memory space 2" in the status.
        QTest::mouseClick(page.MemSpaceButtons->button(1), Qt::LeftButton);
        QTest::mouseClick(page.Laden, Qt::LeftButton);

        QCOMPARE(asked, (QStringList{home() + QStringLiteral("Sprachen/"), QStringLiteral("Textfile (*.txt)")}));
        QCOMPARE(page.C_Memo->toPlainText(), QStringLiteral("Start\nCafé"));
        // The texts lie one after the other without separators, and the é arrives as the two bytes
        // 0x87 and 'e'. The literal is split because "\x87e" would be read as one longer hex
        // escape.
        QCOMPARE(area(*app, kTextArea + 768 + 256, 10), QByteArray("StartCaf\x87"
                                                                   "e"));
        // The start of the space holds 16-bit offsets, high byte first: 0 for "Start", 5 for
        // "Café" and 10 for the end. The "\12" is octal, so it means 10.
        QCOMPARE(area(*app, kTextArea + 768, 6), QByteArray("\0\0\0\5\0\12", 6));
        QVERIFY(page.Progress->maximum() > 1);
        QCOMPARE(page.Progress->value(), page.Progress->maximum());
        QVERIFY(!enabledDuringUpload.isEmpty());
        QVERIFY(!enabledDuringUpload.contains(true));
        QVERIFY(page.Laden->isEnabled());
        QVERIFY2(page.StatusLabel->text().contains(QStringLiteral("2 texts in memory space 2")),
                 qPrintable(page.StatusLabel->text()));
    }

    void factoryControlsUploadAllSelectASpaceAndGenerateTheTable() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        fast(*app);
        QVERIFY(QDir().mkpath(home() + QStringLiteral("Sprachen")));
        for (const QString &name : config::standardLanguageFiles())
            QVERIFY(QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/Sprachen/") + name,
                                home() + QStringLiteral("Sprachen/") + name));
        LanguagePage page(*app);
        page.setFactoryMode(true);
        page.show();
        QVERIFY(!page.AlleSprachenladen->isHidden() && !page.SelectLanguagebtn->isHidden() &&
                !page.C_Panel->isHidden());

        QTest::mouseClick(page.AlleSprachenladen, Qt::LeftButton);
        QVERIFY2(page.StatusLabel->text().contains(QStringLiteral("spaces 1 to 4")),
                 qPrintable(page.StatusLabel->text()));
        // The first text of each space shows which file went where: English, German, French and
        // Italian, in steps of 768 bytes.
        QCOMPARE(area(*app, kTextArea + 256, 7), QByteArray("Measure"));
        QCOMPARE(area(*app, kTextArea + 768 + 256, 6), QByteArray("Messen"));
        QCOMPARE(area(*app, kTextArea + 2 * 768 + 256, 6), QByteArray("Mesure"));
        QCOMPARE(area(*app, kTextArea + 3 * 768 + 256, 6), QByteArray("Misura"));

        page.setSelectedSpace(2);
        QTest::mouseClick(page.SelectLanguagebtn, Qt::LeftButton);
        // The page counts spaces from 0 and the instrument's setting from 1, so choosing 2 must
        // store 3.
        QCOMPARE(app->demoInstrument()->instrument().state().userWord(sim::ee::SPRACHE), 3);

        const QString fn = write(QStringLiteral("firmware.txt"), "Start\r\nMesure \xB0\r\n");
        page.setFileChooser([&](const QString &, const QString &, const QString &) { return fn; });
        QTest::mouseClick(page.Texte, Qt::LeftButton);
        const QStringList table = page.Memo2->toPlainText().split(QLatin1Char('\n'));
        // 13 is the sum of both text lengths: 5 for "Start" and 8 for "Mesure °".
        QCOMPARE(table.value(0), QStringLiteral("#define TEXTSIZE 13"));
        // The blank and the degree sign each turn into an underscore, and the last entry has no
        // comma.
        QVERIFY(table.contains(QStringLiteral("t_Start,")) && table.contains(QStringLiteral("t_Mesure__")));
    }

    // Regression: an oversized file used to run into the instrument's next memory space.
    void oversizedFileIsRefusedAndNothingChanges() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        fast(*app);
        LanguagePage page(*app);
        // A whole upload first: its full bar must not stay behind after the refusal.
        const QString good = write(QStringLiteral("good.txt"), "Start\r\n");
        page.setFileChooser([&](const QString &, const QString &, const QString &) { return good; });
        QTest::mouseClick(page.Laden, Qt::LeftButton);
        QVERIFY(page.Progress->value() > 0);
        // Covers all four spaces, 3072 bytes, so a write into a neighbouring space would be
        // noticed as well.
        const QByteArray before = area(*app, kTextArea, 4 * 768);
        // A space has 768 - 256 = 512 bytes for its texts, so 600 characters cannot fit.
        const QString fn = write(QStringLiteral("long.txt"), QByteArray(600, 'x') + "\r\n");
        page.setFileChooser([&](const QString &, const QString &, const QString &) { return fn; });
        QTest::mouseClick(page.Laden, Qt::LeftButton);
        QVERIFY2(page.StatusLabel->text().contains(QStringLiteral("long.txt: ")) &&
                     page.StatusLabel->text().contains(QStringLiteral("600 bytes")),
                 qPrintable(page.StatusLabel->text()));
        QCOMPARE(page.Progress->value(), 0);
        QCOMPARE(area(*app, kTextArea, 4 * 768), before);
    }
};

QTEST_MAIN(LanguagePageTest)
#include "languagepage_test.moc"
