// The device link against the simulated instrument through a real pseudo-terminal and QSerialPort,
// each in an instrument session: identification, port scan and port loss. The link's own calls
// (RSSendWaitStr, FindCOM, RSDisconnect) are used where they are what is tested.

#include "sessionfixture.h"

#include "link/commands.h"
#include "link/devicelink.h"
#include "link/eeprommap.h"
#include "records/devicerecords.h"
#include "settings/configfiles.h"
#include "settings/language.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::link;

namespace {

// Each test starts its own simulator and session, so a fault set in one test does not reach the
// next. The language table and the global ORBANE record are shared by the whole process.
class LinkWithSim : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Loaded once for the suite: the expected status texts are looked up with
        // GetMessageString, not written out in the tests.
        settings::CreateLanguage();
        settings::langStrings().loadFile(QStringLiteral(ORBANE_SOURCE_DIR "/data/Language/English.txt"));
    }
    // A session whose link records its status-bar texts and operator messages; time-outs and pauses
    // shortened by timeScale.
    struct Watched : PortSession {
        // The base class is built first, so link() exists when the spies below attach to it;
        // anything emitted while PortSession is being constructed is not recorded.
        Watched(const QString &path, int index, double timeScale = 1) : PortSession(path, index) {
            link().setTimeScale(timeScale);
        }
        QSignalSpy status{&link(), &TRSFrm::statusText};
        QSignalSpy messages{&link(), &TRSFrm::messageRequested};
    };
    // Picks the texts of one status-bar panel in the order they were emitted. Argument 0 of the
    // signal is the panel number, argument 1 the text.
    static QStringList texts(const QSignalSpy &spy, int panel) {
        QStringList l;
        for (const auto &call : spy)
            if (call[0].toInt() == panel)
                l << call[1].toString();
        return l;
    }
};

TEST_F(LinkWithSim, ConnectAndIdentify) {
    SimProcess sim;
    ASSERT_TRUE(sim.started);
    // The index counts from zero: 2 is shown as COM3.
    Watched s(sim.link, 2, 0.1);
    TRSFrm &link = s.link();
    ASSERT_TRUE(s.session.identify().ok);
    // Comparing the whole list also proves that panel 0 changed just once.
    EXPECT_EQ(texts(s.status, 0), QStringList{QStringLiteral("ORBANE COM3")});
    EXPECT_EQ(texts(s.status, 1).first(), settings::GetMessageString(5));
    EXPECT_EQ(texts(s.status, 1).last(), QStringLiteral("ORBA NE 04.21a S:12345 SP"));
    EXPECT_EQ(s.messages.count(), 0);
    EXPECT_EQ(orbane::ORBANE.sn, QStringLiteral("12345"));
    EXPECT_EQ(orbane::ORBANE.UID, 250);
    EXPECT_EQ(s.session.ini().lastOrbane(), QStringLiteral("12345"));
    EXPECT_TRUE(link.isOpen());

    // Battery query and a configuration read over the same link.
    ASSERT_TRUE(link.RSSendWaitStr(cmd::frame(cmd::battery()), QStringLiteral("Battery"), 12000));
    EXPECT_EQ(orbane::ORBANE.Battery, 3420);
    EXPECT_DOUBLE_EQ(orbane::ORBANE.Temp, 24.5);
    link.GetAllUserConfig();
    EXPECT_EQ(orbane::ORBANE.USEREE[EE_FIRSTPEAK], 380);
    // 0xA55A is 42330, above the signed 16-bit maximum of 32767. The cast gives -23206; without it
    // the comparison would be made against 42330.
    EXPECT_EQ(orbane::ORBANE.USEREE[EE_UEND], static_cast<std::int16_t>(0xA55A));
}

TEST_F(LinkWithSim, SilentInstrumentGetsFiveAttemptsThenMessageOne) {
    SimProcess sim({QStringLiteral("--fault"), QStringLiteral("noreply 50")});
    ASSERT_TRUE(sim.started);
    // At 0.02 a time-out of 12000 ms lasts 240 ms, which keeps five failed attempts short.
    Watched s(sim.link, 0, 0.02);
    EXPECT_FALSE(s.session.identify().ok);
    const QString connecting = settings::GetMessageString(5);
    const QStringList panel1 = texts(s.status, 1);
    // The first attempt carries no number, so the suffixes (1) to (4) count the repeats and five
    // entries mean five attempts.
    EXPECT_EQ(panel1, (QStringList{connecting, connecting + QStringLiteral("(1)"), connecting + QStringLiteral("(2)"),
                                   connecting + QStringLiteral("(3)"), connecting + QStringLiteral("(4)")}));
    // Must be an ASSERT: the next line indexes the first recorded message.
    ASSERT_EQ(s.messages.count(), 1);
    EXPECT_EQ(s.messages[0][0].toInt(), 1);
    EXPECT_FALSE(s.link().isOpen());
    EXPECT_EQ(texts(s.status, 0).last(), QStringLiteral("ORBANE NC"));
}

TEST_F(LinkWithSim, MissingPortReportsMessageTwo) {
    Watched s(QStringLiteral("/nonexistent/orbane"), 2);
    EXPECT_FALSE(s.session.identify().ok);
    ASSERT_EQ(s.messages.count(), 1);
    EXPECT_EQ(s.messages[0][0].toInt(), 2);
    // The only panel 0 text is NC, so COM3 was never shown for a port that could not be opened.
    EXPECT_EQ(texts(s.status, 0), QStringList{QStringLiteral("ORBANE NC")});
}

TEST_F(LinkWithSim, PortScanMarksAnsweringSilentAndMissingPorts) {
    SimProcess good;
    SimProcess silent({QStringLiteral("--fault"), QStringLiteral("noreply 50")}, QStringLiteral("silent"));
    ASSERT_TRUE(good.started && silent.started);
    PortSession s(good.link);
    TRSFrm &link = s.link();
    link.setTimeScale(0.02);
    // Results come back in the order of the paths given, and an empty path counts as missing. The
    // callback builds a transport for each path to be tried.
    const auto results = link.FindCOM({good.link, silent.link, QStringLiteral("/nonexistent/x"), QString()},
                                      [&s](const QString &p) { return s.session.makeTransport(p); });
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[0], TRSFrm::ScanResult::Answering);
    EXPECT_EQ(results[1], TRSFrm::ScanResult::Silent);
    EXPECT_EQ(results[2], TRSFrm::ScanResult::Missing);
    EXPECT_EQ(results[3], TRSFrm::ScanResult::Missing);
}

TEST_F(LinkWithSim, DisconnectIsRefusedDuringAScreenDump) {
    SimProcess sim({QStringLiteral("--speed"), QStringLiteral("0.5")});
    ASSERT_TRUE(sim.started);
    PortSession s(sim.link);
    TRSFrm &link = s.link();
    ASSERT_TRUE(link.openPort());
    // Sends without waiting for the answer, so the test can act while the dump is still running.
    link.RSSendString(cmd::screen());
    // Spins until the link itself has noticed the dump; the refusal checked next depends on that
    // state.
    ASSERT_TRUE(spinUntil([&] { return link.QMScreenOn > 0; }));
    EXPECT_FALSE(link.RSDisconnect());
    EXPECT_TRUE(link.isOpen());
    // Once the end marker has arrived, the same disconnect call has to succeed.
    ASSERT_TRUE(link.RSWaitResponse(QStringLiteral("ENDSCREEN"), 10000));
    EXPECT_TRUE(link.RSDisconnect());
    EXPECT_FALSE(link.isOpen());
}

TEST_F(LinkWithSim, UsbRemovalEndsTheWaitKeepsTheDataAndAllowsReconnecting) {
    SimProcess sim({QStringLiteral("--reconnect-ms"), QStringLiteral("300")});
    ASSERT_TRUE(sim.started);
    Watched s(sim.link, 2, 0.1);
    TRSFrm &link = s.link();
    ASSERT_TRUE(link.openPort());
    QSignalSpy lost(&link, &TRSFrm::connectionLost);
    sim.control("fault disconnect 40");
    QElapsedTimer t;
    t.start();
    // The factor 10 offsets the 0.1 time scale: 100000 ms becomes a real 10 s. Ending in under 5 s
    // therefore shows that the port loss, not the time-out, ended the wait.
    EXPECT_FALSE(link.RSSendWaitStr(cmd::frame(cmd::screen()), QStringLiteral("ENDSCREEN"), 10000 * 10));
    EXPECT_LT(t.elapsed(), 5000); // ends at once, not after its time-out
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(texts(s.status, 0).last(), QStringLiteral("ORBANE NC"));
    EXPECT_GE(link.RxMemo().lineCount(), 30); // what arrived is kept
    EXPECT_FALSE(link.isOpen());
    // The instrument comes back under the same name: connecting again works without a restart.
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(sim.link); }));
    // The link was left closed by the loss, so identify() has to open the port again by itself.
    EXPECT_TRUE(s.session.identify().ok);
    EXPECT_EQ(orbane::ORBANE.sn, QStringLiteral("12345"));
}

} // namespace
