// Procedures against the simulated instrument: failures are told with the items that failed, and a
// stop ends a long procedure at once.

#include "cliprocess.h"
#include "simprocess.h"

#include "link/eeprommap.h"
#include "records/devicerecords.h"
#include "session/instrumentsession.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orbane;

namespace {

TEST(Procedure, UnansweredReadsExitWithStatusThreeNamingTheItems) {
    // Before, the three unanswered reads set the peak settings to 0 and the analysis printed no
    // peaks with status 0.
    QTemporaryDir home;
    const QString curve = home.filePath(QStringLiteral("f365.xml"));
    {
        SimProcess sim;
        ASSERT_TRUE(sim.started);
        sim.control("sample glass-b");
        const CliRun r = cli({QStringLiteral("--port"), sim.link, QStringLiteral("measure"), QStringLiteral("F365"),
                              QStringLiteral("--out"), curve},
                             home.path());
        ASSERT_EQ(r.code, 0) << r.err.constData();
    }
    {
        SimProcess sim({QStringLiteral("--fault"), QStringLiteral("noreply 3")});
        ASSERT_TRUE(sim.started);
        const CliRun r = cli({QStringLiteral("--port"), sim.link, QStringLiteral("analyze-peaks"), curve}, home.path());
        EXPECT_EQ(r.code, 3) << r.err.constData();
        EXPECT_TRUE(r.err.contains("EE_FIRSTPEAK, EE_LASTPEAK, EE_MAXPEAKNUM")) << r.err.constData();
        EXPECT_FALSE(r.out.contains("peak=")) << r.out.constData();
    }
    {
        SimProcess sim({QStringLiteral("--fault"), QStringLiteral("noreply 1")});
        ASSERT_TRUE(sim.started);
        const CliRun r = cli({QStringLiteral("--port"), sim.link, QStringLiteral("config"), QStringLiteral("read")},
                             home.path());
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.err.contains("FCONEND")) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.constData(); // no made-up words
    }
    // Once the instrument answers, the same file gives its peaks.
    SimProcess sim;
    ASSERT_TRUE(sim.started);
    const CliRun r = cli({QStringLiteral("--port"), sim.link, QStringLiteral("analyze-peaks"), curve}, home.path());
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("peak=1 ")) << r.out.constData();
}

class StopProcedure : public ::testing::Test {
protected:
    void SetUp() override {
        resetDeviceState();
        ASSERT_TRUE(sim.started);
        session = std::make_unique<session::InstrumentSession>(home.path() + QLatin1Char('/'));
        session->usePath(sim.link);
        ASSERT_TRUE(session->link().openPort());
    }
    // Stops p after ms and returns how long the procedure went on after the stop.
    template <typename Run> qint64 stopAfter(session::Procedure &p, int ms, Run run) {
        QElapsedTimer sinceStop;
        QTimer::singleShot(ms, &p, [&]() {
            sinceStop.start();
            p.stop();
        });
        const Result r = run();
        EXPECT_TRUE(r.stopped) << r.text().toStdString();
        return sinceStop.isValid() ? sinceStop.elapsed() : -1;
    }
    QTemporaryDir home;
    SimProcess sim{{QStringLiteral("--speed"), QStringLiteral("1")}};
    std::unique_ptr<session::InstrumentSession> session;
};

TEST_F(StopProcedure, WarmingUpEndsWithinOneReplyTime) {
    // Three battery queries with 2 s pauses: over 6 s when left alone.
    session::Procedure p(QStringLiteral("warming up"));
    const qint64 after = stopAfter(p, 700, [&] { return session->warmUp(p); });
    EXPECT_GE(after, 0);
    EXPECT_LT(after, 200);
}

TEST_F(StopProcedure, UploadAtTheLinesPaceEndsWithinOneReplyTime) {
    sim.control("memory fill 400"); // about 16 s on the line
    session::Procedure p(QStringLiteral("upload"));
    session::UploadResult r;
    const qint64 after = stopAfter(p, 1500, [&] {
        r = session->uploadMemory(p);
        return static_cast<Result>(r);
    });
    EXPECT_GE(after, 0);
    EXPECT_LT(after, 200);
    EXPECT_GT(r.records, 0);   // what arrived before the stop stays
    EXPECT_LT(r.records, 400);
    EXPECT_EQ(session->MessGrid.resultCount(), r.records);
}

} // namespace
