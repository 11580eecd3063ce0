// orbane-cli and the session against a hostile instrument on a pseudo-terminal: stray and missing
// records, endless dumps and blocks, a cable pulled in the middle. Nothing received is lost, nothing
// missing is reported as success, and nothing grows without bound.

#include "hostilepeer.h"
#include "sessionfixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Runs orbane-cli against a scripted peer. The fixture answers the routine commands, and each test
// supplies the misbehaviour through a hook or by replacing the whole command handler.
class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        // Commands not listed here, and "MR" or "FS" with no hook set, get no answer. The hooks
        // and the stored count are looked up when a command arrives, so a test can set them after
        // SetUp has run.
        peer.onCommand = [this](const QByteArray &c) {
            if (c == "I")
                peer.send(HostilePeer::banner());
            else if (c == "MC")
                peer.send("MARKER 00010000 COUNT " + QByteArray::number(stored) + "\r\n");
            else if (c == "MR" && onUpload)
                onUpload();
            else if (c.startsWith("FS") && onMeasure)
                onMeasure();
        };
    }
    CliResult cli(const QStringList &args) {
        return runCliServing(QStringList{QStringLiteral("--port"), peer.path} + args, home.path());
    }
    // Builds a dump with proper start and end lines around the given records. A number left out of
    // the list becomes a gap: {1, 2, 4, 5} lacks the record 00010003.
    static QByteArray dump(std::initializer_list<int> markers) {
        QByteArray b = "MBUFFER  00010000\r\n";
        for (int m : markers)
            b += HostilePeer::md(m);
        return b + "ENDMBUFFER\r\n";
    }

    HostilePeer peer;
    ProgramFolder home;
    // The record count that the peer reports for "MC". Tests set it apart from what they send to
    // make a dump too short or too long.
    int stored = 3;
    std::function<void()> onUpload, onMeasure;
};

TEST_F(Hostile, RegressionStrayEndOfDumpEndedTheUploadWithNoRecords) {
    // An end line left over from an aborted upload arrives first; before, it ended the upload at once
    // with "records=0" and an empty file, status 0.
    onUpload = [this] {
        peer.send("ENDMBUFFER\r\n");
        // The pause lets the stray end line arrive alone, well ahead of the real dump. The upload
        // has to pass over it and keep waiting for the start line.
        QTimer::singleShot(100, &peer, [this] { peer.send(dump({1, 2, 3})); });
    };
    const QString out = home.filePath(QStringLiteral("memory.txt"));
    const CliResult r = cli({QStringLiteral("upload"), QStringLiteral("--out"), out});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("records=3")) << r.out.constData();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("00010003"));
}

TEST_F(Hostile, RegressionRecordsMissingFromTheDumpWereReportedAsSuccess) {
    stored = 5;
    // The dump is well formed and ends normally, so the loss shows only in the numbering and in
    // four records against a count of five.
    onUpload = [this] { peer.send(dump({1, 2, 4, 5})); };
    const QString out = home.filePath(QStringLiteral("memory.txt"));
    const CliResult r = cli({QStringLiteral("upload"), QStringLiteral("--out"), out});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains("00010003")) << r.err.constData();
    // What arrived is kept.
    EXPECT_TRUE(r.out.contains("records=4")) << r.out.constData();
    EXPECT_TRUE(QFile::exists(out));
}

TEST_F(Hostile, RegressionAnEndlessDumpGrewWithoutBound) {
    stored = 5;
    int marker = 0;
    onUpload = [&] {
        peer.send("MBUFFER  00010000\r\n");
        // Each call of the generator yields the next marker and no end line ever follows, so only
        // the count of five from "MC" can tell the program to stop.
        peer.stream([&] { return HostilePeer::md(++marker); });
    };
    const CliResult r = cli({QStringLiteral("upload")});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains("more records than the instrument holds")) << r.err.constData();
    EXPECT_LT(r.ms, 15000);
    // The five records the instrument holds were printed as the table.
    EXPECT_TRUE(r.out.contains("00010005")) << r.out.left(400).constData();
    // The cut falls exactly at the reported count: record 5 is printed and record 6 is not.
    EXPECT_FALSE(r.out.contains("00010006"));
}

TEST_F(Hostile, RegressionAnEndlessSpectralBlockGrewWithoutBound) {
    onMeasure = [this] {
        peer.send("Start Spectral Measurement\r\nSTARTSPC 01 0 F365 000000000000 000000000000\r\n");
        // The same point line repeats without end, so its position never advances. The limit has
        // to come from counting lines, not from reaching a last wavelength.
        peer.stream([] { return QByteArray("SPC  136") + QByteArray("00001000").repeated(10) + "\r\n"; });
    };
    const CliResult r = cli({QStringLiteral("measure"), QStringLiteral("F365")});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains("point lines in one block")) << r.err.constData();
    EXPECT_LT(r.ms, 15000);
}

TEST_F(Hostile, RegressionABlockWithoutItsStartLinePrintedZerosAsASpectrum) {
    onMeasure = [this] {
        QByteArray block;
        // Each line carries ten values, so its hex start rises by ten: 136, then 140, then 14A.
        // Together with the closing lines this is a complete block in which only the start line is
        // absent.
        for (int k = 0; k < 58; ++k)
            block += "SPC  " + QByteArray::number(0x136 + 10 * k, 16).toUpper() + QByteArray("00001000").repeated(10) +
                     "\r\n";
        peer.send(block + "ENDSPC\r\nFSFINISH\r\n");
    };
    const CliResult r = cli({QStringLiteral("measure"), QStringLiteral("F365")});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains("without its start line")) << r.err.constData();
    // Points that were never assigned to a block must not be printed as a spectrum of zeros.
    EXPECT_FALSE(r.out.contains("0.00000"));
}

TEST_F(Hostile, RegressionALostPortWasBlamedOnTheTimeOutOrIgnored) {
    // Upload: two records, then the cable is pulled. Before, the upload waited its whole time-out.
    onUpload = [this] {
        peer.send("MBUFFER  00010000\r\n" + HostilePeer::md(1) + HostilePeer::md(2));
        // The delay gives both records time to arrive before the line drops.
        QTimer::singleShot(200, &peer, [this] { peer.hangUp(); });
    };
    CliResult r = cli({QStringLiteral("upload"), QStringLiteral("--timeout"), QStringLiteral("30000")});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains("was lost")) << r.err.constData();
    // Far below the 30 s time-out given above, so a pass shows that the loss itself ended the
    // wait.
    EXPECT_LT(r.ms, 10000);
}

TEST_F(Hostile, RegressionRawExitedZeroAfterThePortVanished) {
    // Replaces the fixture's handler, so whichever command comes first leads to the hang-up and
    // nothing is answered.
    peer.onCommand = [this](const QByteArray &) { QTimer::singleShot(50, &peer, [this] { peer.hangUp(); }); };
    const CliResult r = cli({QStringLiteral("raw"), QStringLiteral("B"), QStringLiteral("--timeout"),
                             QStringLiteral("3000")});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains("was lost")) << r.err.constData();
}

TEST_F(Hostile, RegressionEepromGetPrintedACutReplyAsTheValue) {
    // Each reply spoils the word in another way: a broken arrow, two digits only, a letter that is
    // not hex, and six digits where a word has four.
    for (const QByteArray &reply : {QByteArray("EE_GET 57F3E =0]"), QByteArray("EE_GET 57F3E => 01"),
                                    QByteArray("EE_GET 57F3E => 12G4"), QByteArray("EE_GET 57F3E => 012345")}) {
        peer.onCommand = [&](const QByteArray &c) {
            if (c.startsWith("EG"))
                peer.send(reply + "\r\n");
        };
        const CliResult r = cli({QStringLiteral("eeprom"), QStringLiteral("get"), QStringLiteral("57F3E")});
        EXPECT_EQ(r.code, 3) << reply.constData();
        // Standard output must stay empty, so that a script reading it can't take a fragment for
        // the value.
        EXPECT_TRUE(r.out.isEmpty()) << reply.constData() << ": " << r.out.constData();
    }
}

} // namespace
