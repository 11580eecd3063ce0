// Device language texts against orbane-sim through a pseudo-terminal: a file uploaded into a memory
// space lands in the simulator's text area at the space's addresses, the selected space is what the
// instrument shows, an oversized file sends nothing, and a cable pulled during an upload ends it with
// a clear failure; orbane-cli does the same from the command line.

#include "cliprocess.h"
#include "sessionfixture.h"

#include "config/languagetexts.h"
#include "link/commands.h"
#include "link/eeprommap.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace orbane;

namespace {

QString writeFile(const ProgramFolder &home, const QString &name, const QByteArray &content) {
    QFile f(home.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
}

// "ok text N table ... block ..." of the simulator's control channel, without the "ok ".
QByteArray space(SimProcess &sim, int n) {
    const QByteArray answer = sim.control("text " + QByteArray::number(n));
    const qsizetype at = answer.indexOf("ok text");
    return at < 0 ? answer : answer.mid(at + 3, answer.indexOf('\n', at) - at - 3).trimmed();
}

class LanguageSim : public SimSessionTest {
protected:
    LanguageSim() : SimSessionTest({QStringLiteral("--reconnect-ms"), QStringLiteral("300")}) {}
    Result upload(const QString &fn, int apos) {
        session::Procedure p(QStringLiteral("language upload"));
        return session().run(p,
                             [&](session::Procedure &) { return config::UploadLanguage(link(), fn, apos, nullptr); });
    }
};

TEST_F(LanguageSim, UploadLandsInItsSpaceAndTheSelectedSpaceIsShown) {
    const QString fn = writeFile(port.home, QStringLiteral("t.txt"), "Start\r\n\r\nStop\r\nCaf\xE9\r\n");
    const Result r = upload(fn, 2);
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    // Table at 0x7F600, texts at 0x7F700; Café as C, a, f, 0x87, e.
    EXPECT_EQ(space(sim, 3), QByteArray("text 3 table 0,5,9,14 block 537461727453746F70436166"
                                        "8765"));
    EXPECT_EQ(space(sim, 2), QByteArray("text 2 table 0 block"));

    const Result selected = session().run(QStringLiteral("language selection"),
                                          [&](session::Procedure &) { return config::selectLanguageSpace(link(), 2); });
    ASSERT_TRUE(selected.ok) << selected.text().toStdString();
    EXPECT_EQ(ORBANE.USEREE[orbane::link::EE_SPRACHE], 3);
    // The instrument now shows its texts from space 3.
    ASSERT_TRUE(link().RSSendWaitStr(orbane::link::cmd::frame(orbane::link::cmd::readDeviceText(2)),
                                     QStringLiteral("TEXT"), 2000));
    EXPECT_TRUE(link().WaitString.startsWith(QStringLiteral("TEXT 02 436166") + QStringLiteral("8765")))
        << link().WaitString.toStdString();
}

// Regression: an oversized file used to overwrite the instrument's next memory space.
TEST_F(LanguageSim, OversizedFileSendsNothing) {
    QByteArray texts;
    for (int i = 0; i < 128; ++i)
        texts += "T" + QByteArray::number(i) + "\r\n";
    const QString fn = writeFile(port.home, QStringLiteral("long.txt"), texts);
    const int linesBefore = link().RxMemo().lineCount();
    const Result r = upload(fn, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("128 texts"))) << r.error.toStdString();
    EXPECT_EQ(link().RxMemo().lineCount(), linesBefore);
    EXPECT_EQ(space(sim, 2), QByteArray("text 2 table 0 block"));
    EXPECT_EQ(space(sim, 3), QByteArray("text 3 table 0 block"));
}

TEST_F(LanguageSim, CablePulledDuringTheUploadEndsItClearly) {
    // The instrument's own pace (100 ms after each command): the cable goes while the texts are sent.
    QByteArray texts;
    for (int i = 0; i < 30; ++i)
        texts += "Text " + QByteArray::number(i) + "\r\n";
    const QString fn = writeFile(port.home, QStringLiteral("many.txt"), texts);
    sim.control("fault disconnect 3");
    QElapsedTimer t;
    t.start();
    const Result r = upload(fn, 0);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("lost"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QLatin1String("memory space 1"))) << r.error.toStdString();
    EXPECT_FALSE(session().busy());
    // The table was never written, so the instrument does not point into the partial texts.
    EXPECT_EQ(space(sim, 1), QByteArray("text 1 table 0 block"));
}

TEST(LanguageCli, UploadSelectAndTable) {
    SimProcess sim;
    ASSERT_TRUE(sim.started);
    ProgramFolder home;
    const QStringList port{QStringLiteral("--port"), sim.link};
    const QString fn = writeFile(home, QStringLiteral("t.txt"), "Start\r\nStop\r\n");
    CliRun r = cli(port + QStringList{QStringLiteral("language"), QStringLiteral("upload"), fn,
                                      QStringLiteral("--space"), QStringLiteral("4")},
                   home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("space=4 texts=2 bytes=9\n"));
    EXPECT_EQ(space(sim, 4), QByteArray("text 4 table 0,5,9 block 537461727453746F70"));
    r = cli(port + QStringList{QStringLiteral("language"), QStringLiteral("select"), QStringLiteral("--space"),
                               QStringLiteral("4")},
            home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    r = cli(port + QStringList{QStringLiteral("eeprom"), QStringLiteral("get"), QStringLiteral("57F06")}, home.path());
    EXPECT_EQ(r.out, QByteArray("57F06=0004\n"));

    // Refusals and usage errors: nothing reaches the instrument.
    const QString binary = writeFile(home, QStringLiteral("b.txt"), QByteArray("St\0art\r\n", 8));
    const QString blank = writeFile(home, QStringLiteral("blank.txt"), "\r\n\r\n");
    const QString tooMany = writeFile(home, QStringLiteral("many.txt"), QByteArray("x\r\n").repeated(128));
    struct Case {
        QStringList args;
        int code;
        const char *message;
    } cases[] = {
        {{QStringLiteral("upload"), binary}, 3, "binary"},
        {{QStringLiteral("upload"), tooMany}, 3, "many.txt: the file holds 128 texts"},
        {{QStringLiteral("table"), blank}, 3, "blank.txt: the file holds no texts"},
        {{QStringLiteral("upload"), fn, QStringLiteral("--space"), QStringLiteral("5")}, 2, "--space takes 1 to 4"},
        {{QStringLiteral("upload")}, 2, "wrong arguments"},
        {{QStringLiteral("select"), fn}, 2, "wrong arguments"},
    };
    for (const Case &c : cases) {
        r = cli(port + QStringList{QStringLiteral("language")} + c.args, home.path());
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
    }
    EXPECT_EQ(space(sim, 1), QByteArray("text 1 table 0 block"));
    // The table needs no instrument.
    r = cli({QStringLiteral("language"), QStringLiteral("table"), fn}, home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("#define TEXTSIZE 9\n#define TEXTCOUNT 2\n"));
    EXPECT_TRUE(r.out.endsWith("t_Start,\nt_Stop\n} t_Text;\n"));
}

} // namespace
