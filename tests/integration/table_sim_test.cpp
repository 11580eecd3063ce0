// The measurement table filled from the simulated instrument through the instrument session: the
// memory upload of many records and the stored-measurement records of the record buttons, with the
// factory mode's rules.

#include "sessionfixture.h"

#include "acquisition/measurementtable.h"
#include "acquisition/memoryreader.h"
#include "analysis/colorimetry.h"
#include "analysis/numeric.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "link/replies.h"
#include "records/chartmodel.h"
#include "records/devicerecords.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace orbane;
using namespace orbane::acquisition;

namespace {

class Table : public SimSessionTest {
protected:
    Table() : SimSessionTest({QStringLiteral("--noise"), QStringLiteral("0")}) {}
    void SetUp() override {
        SimSessionTest::SetUp();
        // Every record line the dispatcher lets through, entered into the table or not.
        QObject::connect(&link(), &link::TRSFrm::recordReceived, &table,
                         [this](const link::RecordRow &, bool) { ++records; });
    }
    void TearDown() override { FULLFUNC = true; }
    // A record line the instrument sends without a record button asking for it ("KR" + digits sent
    // with no acceptance): only the factory mode enters it.
    void unrequestedRecord(const QByteArray &digits) {
        link().AcceptMKR = false;
        link().RSSendString(link::cmd::record(digits), [this] { link().WaitMK(); });
    }
    static double cell(const QStringList &row, int col) { return analysis::GetVal(row.value(col)); }
    // L2 a2 b2 are the L*a*b* of the reference's X2 Y2 Z2, and dE the distance from the sample's
    // (both from the tristimulus cells, D65).
    static void expectReferenceColumns(const QStringList &row, int r) {
        double L1, a1, b1, L2, a2, b2;
        analysis::GetLabD65(cell(row, 2), cell(row, 3), cell(row, 4), L1, a1, b1);
        analysis::GetLabD65(cell(row, 19), cell(row, 20), cell(row, 21), L2, a2, b2);
        EXPECT_NEAR(cell(row, 22), L2, 0.1) << r;
        EXPECT_NEAR(cell(row, 23), a2, 0.1) << r;
        EXPECT_NEAR(cell(row, 24), b2, 0.1) << r;
        EXPECT_NEAR(cell(row, 25), std::hypot(L1 - L2, a1 - a2, b1 - b2), 0.1) << r;
        // two decimals, after the user's decimal separator
        EXPECT_EQ(row[25].section(QLocale().decimalPoint(), 1).size(), 2) << r << " " << row[25].toStdString();
    }

    MeasurementTable &table = session().MessGrid;
    int records = 0;
};

TEST_F(Table, TwoHundredRecordUploadFillsRowsAndSeriesInOrderWithEveryMode) {
    sim.control("sample glass-g9");
    sim.control("memory clear");
    ASSERT_EQ(sim.control("memory fill 200").trimmed(), QByteArray("ok memory 200"));
    ChartModel &data = session().DataChart;
    int ended = -1, lastProgress = 0;
    QObject::connect(&session().memory(), &MemoryReader::recordsArrived, [&](int n) { lastProgress = n; });
    QObject::connect(&session().memory(), &MemoryReader::blockEnded, [&](int n) { ended = n; });
    session::Procedure p(QStringLiteral("upload"));
    const session::UploadResult up = upload(p);
    ASSERT_TRUE(up.ok) << up.text().toStdString();
    EXPECT_EQ(up.records, 200);
    EXPECT_EQ(up.expected.value_or(-1), 200);
    EXPECT_EQ(ended, 200);
    EXPECT_EQ(lastProgress, 200);
    EXPECT_EQ(p.progress(), 200);
    EXPECT_EQ(p.maximum(), 200);
    ASSERT_EQ(table.resultCount(), 200);
    EXPECT_EQ(table.rowCount(), 202);
    ASSERT_EQ(data.seriesCount(), 200);

    const char *single[] = {"F256", "F365", "VIS"};
    const char *pairs[3][2] = {{"F256", "F365"}, {"F256", "VIS"}, {"F365", "VIS"}};
    const char *modes[] = {"Color", "BiFl", "dRef"};
    bool ok = false;
    const uint first = table.result(0)[0].toUInt(&ok, 16);
    ASSERT_TRUE(ok);
    int peaksCompared = 0;
    for (int r = 0; r < 200; ++r) {
        const QStringList &row = table.result(r);
        const int led = r % 3, mode = (r / 3) % 3;
        // Filled in this order by the simulator: markers count up, series r belongs to row r.
        EXPECT_EQ(row[0].toUInt(nullptr, 16), first + static_cast<uint>(r)) << r;
        EXPECT_EQ(data.series(r).title.mid(1), row[0].right(4)) << r;
        EXPECT_EQ(data.series(r).points.size(), 300) << r;
        EXPECT_EQ(row[29], QLatin1String(modes[mode])) << r;
        EXPECT_GE(cell(row, 13), 311) << r; // a peak of the glass's emission
        // The stored spectrum, scaled back by MaxSignal, peaks where and as high as the record says.
        const double p1 = cell(row, 13), h1 = cell(row, 14);
        if (p1 >= 400 && p1 <= 699 && h1 > 100) {
            const auto &pts = data.series(r).points;
            const auto top = std::max_element(pts.begin(), pts.end(),
                                              [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
            EXPECT_NEAR(top->x(), p1, 3) << r;
            EXPECT_NEAR(top->y(), h1, h1 * 0.05) << r;
            ++peaksCompared;
        }
        if (mode == 0) {
            EXPECT_EQ(row[1], QLatin1String(single[led])) << r;
            for (int c : {19, 22, 25, 26, 30})
                EXPECT_TRUE(row[c].isEmpty()) << r << " column " << c;
            continue;
        }
        if (mode == 1) {
            EXPECT_EQ(row[1], QLatin1String(pairs[led][0])) << r;
            EXPECT_EQ(row[30], QLatin1String(pairs[led][1])) << r;
        } else {
            EXPECT_EQ(row[1], QLatin1String(single[led])) << r;
            EXPECT_EQ(row[30], QString::number(r % 4 + 1)) << r; // reference place, counted from 1
        }
        for (int c = 19; c <= 28; ++c)
            EXPECT_FALSE(row[c].isEmpty()) << r << " column " << c;
        expectReferenceColumns(row, r);
    }
    EXPECT_GT(peaksCompared, 100); // every UV record
}

TEST_F(Table, RecordButtonsEnterRowsByFactoryModeAndAcceptance) {
    sim.control("sample glass-b");
    FULLFUNC = false;
    unrequestedRecord("100"); // not asked for by a record button: seen but not entered
    EXPECT_EQ(records, 1);
    EXPECT_EQ(table.resultCount(), 0);
    ASSERT_TRUE(session().requestRecord("100").ok);
    ASSERT_EQ(table.resultCount(), 1);
    EXPECT_FALSE(link().AcceptMKR); // one record per request
    const QStringList colour = table.result(0);
    EXPECT_EQ(colour[0], QStringLiteral("1"));
    EXPECT_EQ(colour[1], QStringLiteral("F365"));
    EXPECT_EQ(colour[29], QStringLiteral("Color"));
    EXPECT_NEAR(cell(colour, 13), 405, 4);
    EXPECT_TRUE(colour[22].isEmpty());
    // BiFl and dRef lines outside factory mode are not records at all.
    // (waiting for the line itself: a record request would wait out its time-out for a record)
    ASSERT_TRUE(link().RSSendWaitStr(link::cmd::frame(link::cmd::record("110")), QStringLiteral("MKB"), 3000));
    EXPECT_EQ(records, 2);
    EXPECT_EQ(table.resultCount(), 1);

    FULLFUNC = true;
    sim.control("sample white"); // bright: the one-decimal X2 Y2 Z2 cells fix L2 a2 b2 to 0.1
    unrequestedRecord("100");    // in factory mode every record is entered
    unrequestedRecord("210");
    unrequestedRecord("123");
    ASSERT_EQ(table.resultCount(), 4);
    const QStringList bifl = table.result(2), dref = table.result(3);
    EXPECT_EQ(bifl[29], QStringLiteral("BiFl"));
    EXPECT_EQ(bifl[1], QStringLiteral("VIS"));
    EXPECT_FALSE(bifl[19].isEmpty());
    expectReferenceColumns(bifl, 2);
    EXPECT_GT(cell(bifl, 25), 0.0); // the simulator's reference differs from the sample
    EXPECT_EQ(dref[29], QStringLiteral("dRef"));
    EXPECT_EQ(dref[30], QStringLiteral("[R04]"));
    EXPECT_FALSE(dref[22].isEmpty());
    expectReferenceColumns(dref, 3);
}

} // namespace
