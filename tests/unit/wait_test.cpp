// Waits and procedures: every wait ends on its own condition, time-out, stop or lost port; a stopped
// procedure ends at once; configuration reads that get no reply keep what was stored.

#include "fake_transport.h"

#include "config/userblocks.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "link/eeprommap.h"
#include "records/devicerecords.h"
#include "session/instrumentsession.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::link;

namespace {

class Waits : public ::testing::Test {
protected:
    void SetUp() override {
        resetDeviceState();
        fake = FakeTransport::attach(link);
        ASSERT_TRUE(link.openPort());
    }
    // Feeds bytes after ms milliseconds of the event loop.
    void feedLater(int ms, const QByteArray &bytes) {
        QTimer::singleShot(ms, fake, [f = fake, bytes]() { f->feed(bytes); });
    }
    TRSFrm link;
    FakeTransport *fake = nullptr;
};

// The battery query of the status bar can run while a configuration read waits: before, its success
// ended the read's wait too, long before the read's reply came.
TEST_F(Waits, NestedBatteryWaitDoesNotEndTheEepromReadWaitingAroundIt) {
    bool nested = false;
    QElapsedTimer nestedEnded;
    QTimer::singleShot(20, &link, [&]() {
        feedLater(30, "DISPLAY OK\r\nBattery 3420 2450\r\n");
        nested = link.RSSendWaitStr(cmd::frame(cmd::battery()), QStringLiteral("Battery"), 2000);
        nestedEnded.start();
    });
    feedLater(300, "EE_GET 57F12 => 0190\r\n");
    QElapsedTimer t;
    t.start();
    const bool outer = link.RSSendWaitStr(cmd::frame(cmd::eeGet(0x57F12)), QStringLiteral("EE_GET"), 2000);
    EXPECT_TRUE(nested);
    EXPECT_TRUE(outer);
    EXPECT_GE(t.elapsed(), 280); // ended by its own reply, not by the battery line
    EXPECT_TRUE(link.WaitString.startsWith(QStringLiteral("EE_GET")));
}

TEST_F(Waits, EachOfTwoNestedWaitsEndsOnItsOwnTimeOut) {
    // The inner wait gets its reply, the outer one never: the outer runs into its own time-out.
    QElapsedTimer t;
    qint64 innerDone = -1;
    QTimer::singleShot(10, &link, [&]() {
        feedLater(10, "Battery 3420 2450\r\n");
        link.RSSendWaitStr(cmd::frame(cmd::battery()), QStringLiteral("Battery"), 5000);
        innerDone = t.elapsed();
    });
    t.start();
    WaitEnd end = WaitEnd::Done;
    EXPECT_FALSE(link.RSWaitResponse(QStringLiteral("FCONEND"), 800, &end));
    EXPECT_EQ(end, WaitEnd::TimedOut);
    EXPECT_GE(t.elapsed(), 790);
    EXPECT_GE(innerDone, 0);
    EXPECT_LT(innerDone, 700); // the inner wait ended on its reply, long before the outer time-out
}

TEST_F(Waits, AbortLostPortAndTimeOutAreTold) {
    struct Case {
        const char *what;
        std::function<void(TRSFrm &, FakeTransport *)> act;
        WaitEnd expected;
    } cases[] = {
        {"abort", [](TRSFrm &l, FakeTransport *) { l.abortWait(); }, WaitEnd::Aborted},
        {"lost", [](TRSFrm &, FakeTransport *f) { f->pull(QStringLiteral("cable")); }, WaitEnd::PortLost},
        {"time-out", [](TRSFrm &, FakeTransport *) {}, WaitEnd::TimedOut},
    };
    for (const Case &c : cases) {
        fake = FakeTransport::attach(link);
        ASSERT_TRUE(link.openPort());
        QTimer::singleShot(20, &link, [&]() { c.act(link, fake); });
        WaitEnd end = WaitEnd::Done;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(link.RSSendWaitStr(cmd::frame("I"), QStringLiteral("ORBA NE"), 300, &end)) << c.what;
        EXPECT_EQ(end, c.expected) << c.what;
        if (c.expected != WaitEnd::TimedOut) {
            EXPECT_LT(t.elapsed(), 250) << c.what;
        }
    }
    // After the port was lost, a wait on a port that is not open ends at once.
    fake->pull(QStringLiteral("again"));
    EXPECT_EQ(link.WaitMK(), WaitEnd::PortLost);
}

TEST_F(Waits, UnansweredReadsKeepTheStoredWordsAndNameTheItems) {
    // The instrument answers every read but those of EE_LASTPEAK and EE_PEAK2.
    fake->reply = [](const QByteArray &c) -> QByteArray {
        for (int item : {EE_LASTPEAK, EE_PEAK2})
            if (c == cmd::frame(cmd::eeGet(userEepromAddress(item))))
                return QByteArray();
        if (c.startsWith("\x1b" "EG "))
            return "EE_GET " + c.mid(4, 5) + " => 0007\r\n";
        return QByteArray();
    };
    link.setTimeScale(0.05);
    for (int item = EE_FIRSTPEAK; item <= EE_PEAKSEARCH; ++item)
        ORBANE.USEREE.set(item, static_cast<std::int16_t>(1000 + item));
    const Result r = link.GetPeakValues();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedItems, (QStringList{QStringLiteral("EE_LASTPEAK"), QStringLiteral("EE_PEAK2")}));
    EXPECT_EQ(ORBANE.USEREE[EE_LASTPEAK], 1000 + EE_LASTPEAK); // kept, not 0
    EXPECT_EQ(ORBANE.USEREE[EE_PEAK2], 1000 + EE_PEAK2);
    EXPECT_EQ(ORBANE.USEREE[EE_FIRSTPEAK], 7);
    EXPECT_EQ(ORBANE.USEREE[EE_PEAKSEARCH], 7);
    // All twelve were asked for: the procedure goes on after a failed item.
    int reads = 0;
    for (const QByteArray &w : fake->written)
        reads += w.startsWith("\x1b" "EG ");
    EXPECT_EQ(reads, 12);
    // Unconfirmed writes are named too, and the display command still follows.
    fake->written.clear();
    const Result w = link.WriteTOLValues();
    EXPECT_EQ(w.failedItems, (QStringList{QStringLiteral("EE_TOLdE"), QStringLiteral("EE_TOLPos"),
                                          QStringLiteral("EE_TOLPval")}));
    EXPECT_EQ(fake->written.last(), cmd::frame(cmd::display()));
}

TEST_F(Waits, RegressionANestedWaitReplacedTheReplyTheOuterWaitReads) {
    // The read's reply comes while a battery query waits inside it: the read still parses its own line.
    ORBANE.USEREE.set(EE_FIRSTPEAK, 1);
    QTimer::singleShot(10, &link, [&]() {
        feedLater(40, "EE_GET 57F12 => 0190\r\n");
        feedLater(80, "Battery 3420 2450\r\n");
        link.RSSendWaitStr(cmd::frame(cmd::battery()), QStringLiteral("Battery"), 2000);
    });
    const Result r = link.readUserWord(EE_FIRSTPEAK);
    EXPECT_TRUE(r.ok) << r.text().toStdString();
    EXPECT_EQ(ORBANE.USEREE[EE_FIRSTPEAK], 0x190);
}

TEST_F(Waits, ClosingThePortEndsARunningWait) {
    QTimer::singleShot(50, &link, [this]() { link.closePort(); });
    QElapsedTimer t;
    t.start();
    WaitEnd end = WaitEnd::Done;
    EXPECT_FALSE(link.RSSendWaitStr(cmd::frame(cmd::battery()), QStringLiteral("Battery"), 3000, &end));
    EXPECT_EQ(end, WaitEnd::PortLost);
    EXPECT_LT(t.elapsed(), 1000);
    // A pause does not depend on the port: the identification pauses while the port is closed.
    t.restart();
    EXPECT_EQ(link.pause(100), WaitEnd::Done);
    EXPECT_GE(t.elapsed(), 95);
}

TEST_F(Waits, RegressionALostConfigurationLinePassedAsCompleteWithZeros) {
    // "KA" answered without the line of items 0..7: they keep their values and are named.
    fake->reply = [](const QByteArray &c) -> QByteArray {
        if (c != cmd::frame(cmd::readUserConfig()))
            return QByteArray();
        QByteArray lines;
        for (int first = 8; first < 35; first += 8) {
            lines += "FCON " + QByteArray::number(first).rightJustified(2, '0');
            for (int k = 0; k < 8; ++k)
                lines += " 0005";
            lines += " \r\n";
        }
        return lines + "FCONEND\r\n";
    };
    for (int i = 0; i < 35; ++i)
        ORBANE.USEREE.set(i, static_cast<std::int16_t>(100 + i));
    const Result r = link.GetAllUserConfig();
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.failedItems.size(), 8);
    EXPECT_EQ(r.failedItems.first(), QStringLiteral("EE_FUNCL"));
    EXPECT_EQ(r.failedItems.last(), QStringLiteral("EE_GMARKEH"));
    EXPECT_EQ(ORBANE.USEREE[EE_FUNCL], 100);
    EXPECT_EQ(ORBANE.USEREE[EE_FIRSTPEAK], 5);
}

TEST_F(Waits, RegressionAConfigurationWithoutFconendPassedAsComplete) {
    // Every FCON line comes, FCONEND never does: the block may have been cut, so the read fails, and the
    // words that came stay in the image.
    link.setTimeScale(0.01);
    fake->reply = [](const QByteArray &c) -> QByteArray {
        if (c != cmd::frame(cmd::readUserConfig()))
            return QByteArray();
        QByteArray lines;
        for (int first = 0; first < 35; first += 8)
            lines += "FCON " + QByteArray::number(first).rightJustified(2, '0') + " 0005 0005 0005 0005 0005 0005 0005 0005\r\n";
        return lines;
    };
    const Result r = link.GetAllUserConfig();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("no FCONEND"))) << r.error.toStdString();
    EXPECT_EQ(ORBANE.USEREE[EE_FIRSTPEAK], 5);
}

class Procedures : public ::testing::Test {
protected:
    void SetUp() override {
        resetDeviceState();
        session = std::make_unique<session::InstrumentSession>(home.path() + QLatin1Char('/'));
        fake = FakeTransport::attach(session->link());
        ASSERT_TRUE(session->link().openPort());
    }
    QTemporaryDir home;
    std::unique_ptr<session::InstrumentSession> session;
    FakeTransport *fake = nullptr;
};

TEST_F(Procedures, StopEndsTheRunningWaitAtOnceAndNoLaterWaitStarts) {
    // A silent instrument: twelve reads of 1 s each would take 13 s.
    session::Procedure p(QStringLiteral("peak settings"));
    QTimer::singleShot(100, &p, [&p]() { p.stop(); });
    QElapsedTimer t;
    t.start();
    const Result r = session->run(p, [this](session::Procedure &) { return session->link().GetPeakValues(); });
    EXPECT_LT(t.elapsed(), 400);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(fake->written.size(), 1); // the read in progress; no later item was asked for
    // The stop belongs to that procedure: the next one waits normally.
    fake->reply = [](const QByteArray &) { return QByteArray("EE_GET 57F12 => 0190\r\n"); };
    EXPECT_TRUE(session->run(QStringLiteral("next"), [this](session::Procedure &) {
        return session->link().readUserWord(EE_FIRSTPEAK);
    }).ok);
    EXPECT_EQ(ORBANE.USEREE[EE_FIRSTPEAK], 0x190);
}

TEST_F(Procedures, ASecondProcedureIsRefusedWhileOneRuns) {
    QList<bool> busy;
    QObject::connect(session.get(), &session::InstrumentSession::busyChanged, [&busy](bool b) { busy << b; });
    Result second;
    QTimer::singleShot(20, session.get(), [&]() {
        second = session->run(QStringLiteral("second"), [](session::Procedure &) { return Result::success(); });
        session->stop();
    });
    const Result first = session->run(QStringLiteral("first"), [this](session::Procedure &) {
        return session->link().GetAllUserConfig();
    });
    EXPECT_TRUE(first.stopped);
    EXPECT_FALSE(second.ok);
    EXPECT_TRUE(second.error.contains(QStringLiteral("busy with first")));
    EXPECT_EQ(busy, (QList<bool>{true, false}));
}

// An instrument that confirms every write, counting them.
QByteArray confirmWrites(const QByteArray &c) {
    if (c.startsWith("\x1b" "EW"))
        return "EE_PUT Block\r\n";
    if (c.startsWith("\x1b" "EP"))
        return "EE_PUTU " + c.mid(4, 5) + "\r\n";
    return QByteArray();
}

TEST_F(Procedures, RegressionALostPortWasReopenedByTheNextWriteOfTheProcedure) {
    TRSFrm &link = session->link();
    link.setTimeScale(0.01);
    // The cable is pulled during the second write and could be opened again at once: nothing more is
    // sent.
    fake->reply = [this](const QByteArray &c) {
        if (fake->written.size() < 2)
            return confirmWrites(c);
        fake->pull(QStringLiteral("unplugged"));
        return QByteArray();
    };
    const int opens = fake->opens;
    const Result r = session->run(QStringLiteral("configuration"), [&](session::Procedure &) {
        return config::writeChangedItems(link, {EE_UVDSTART, EE_TOLdE, EE_SUBSTRATE});
    });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("port was lost"))) << r.error.toStdString();
    EXPECT_TRUE(r.failedItems.contains(QStringLiteral("EE_SUBSTRATE"))) << r.text().toStdString();
    EXPECT_EQ(fake->opens, opens);
    EXPECT_EQ(fake->written.size(), 2);
    // Without a procedure a send opens the port again (the single test commands rely on it).
    link.RSSendString(cmd::display());
    EXPECT_EQ(fake->opens, opens + 1);
}

TEST_F(Procedures, RegressionAWriteWentOnToLaterGroupsAfterTheInstrumentRefusedOne) {
    TRSFrm &link = session->link();
    link.setTimeScale(0.01);
    // Refused at once ("EE_ERR"), or not confirmed at all: the write ends there and names what is left.
    for (const QByteArray &answer : {QByteArray("EE_ERR EP argument\r\n"), QByteArray()}) {
        fake->written.clear();
        fake->reply = [&](const QByteArray &c) {
            return c.startsWith("\x1b" "EP " + cmd::hex(userEepromAddress(EE_TOLdE), 5)) ? answer : confirmWrites(c);
        };
        const Result r = config::writeChangedItems(link, {EE_FIRSTPEAK, EE_TOLdE, EE_WLRES, EE_UVPON});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(answer.isEmpty() ? QStringLiteral("no \"EE_PUT\" reply")
                                                      : QStringLiteral("EE_ERR")))
            << r.error.toStdString();
        EXPECT_EQ(r.failedItems.first(), QStringLiteral("EE_TOLdE"));
        EXPECT_TRUE(r.failedItems.contains(QStringLiteral("EE_WLRES"))) << r.text().toStdString();
        EXPECT_TRUE(r.failedItems.contains(QStringLiteral("EE_UVPON"))) << r.text().toStdString();
        for (const QByteArray &w : fake->written)
            EXPECT_FALSE(w.startsWith("\x1b" "EP " + cmd::hex(userEepromAddress(EE_WLRES), 5))) << w.constData();
    }
}

TEST_F(Procedures, ScopedValuesAreRestoredHoweverTheProcedureEnds) {
    MaxMemoLines = kDefaultMaxMemoLines;
    session->link().ShowPeaks = true;
    session->run(QStringLiteral("calibration"), [this](session::Procedure &p) {
        session::ScopedValue<int> memo(MaxMemoLines, kServiceMaxMemoLines);
        session::ScopedValue<bool> peaks(session->link().ShowPeaks, false);
        EXPECT_EQ(MaxMemoLines, kServiceMaxMemoLines);
        p.stop();
        return session->link().GetAllUserConfig();
    });
    EXPECT_EQ(MaxMemoLines, kDefaultMaxMemoLines);
    EXPECT_TRUE(session->link().ShowPeaks);
}

} // namespace
