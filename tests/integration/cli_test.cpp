// orbane-cli as a process against orbane-sim through a pseudo-terminal.

#include "simprocess.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct CliRun {
    int code = -1;
    QByteArray out, err;
};

CliRun cli(const QStringList &args, const QString &home) {
    QProcess p;
    p.setProgram(QStringLiteral(ORBANE_CLI_EXE));
    p.setArguments(QStringList{QStringLiteral("--home"), home} + args);
    p.start();
    CliRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        return r;
    }
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

class Cli : public ::testing::Test {
protected:
    SimProcess sim;
    QTemporaryDir home;
    QStringList port() const { return {QStringLiteral("--port"), sim.link}; }
};

TEST_F(Cli, IdentifyBatteryAndEeprom) {
    ASSERT_TRUE(sim.started);
    CliRun r = cli(port() + QStringList{QStringLiteral("identify")}, home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("serial=12345\n"));
    EXPECT_TRUE(r.out.contains("uid=250\n"));
    r = cli(port() + QStringList{QStringLiteral("battery")}, home.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("battery=3420\n"));
    r = cli(port() + QStringList{QStringLiteral("eeprom"), QStringLiteral("put"), QStringLiteral("57F14"),
                                 QStringLiteral("02BC")},
            home.path());
    EXPECT_EQ(r.code, 0) << r.err.constData();
    r = cli(port() + QStringList{QStringLiteral("eeprom"), QStringLiteral("get"), QStringLiteral("57F14")},
            home.path());
    EXPECT_EQ(r.out, QByteArray("57F14=02BC\n"));
    r = cli(port() + QStringList{QStringLiteral("raw"), QStringLiteral("EH9"), QStringLiteral("--wait"),
                                 QStringLiteral("Wavelength")},
            home.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith("Wavelength calibration Lumilass"));
}

TEST_F(Cli, ConfigWriteGoesThroughTheBlocksAndReadsBack) {
    ASSERT_TRUE(sim.started);
    CliRun r =
        cli(port() + QStringList{QStringLiteral("config"), QStringLiteral("write"), QStringLiteral("EE_FIRSTPEAK=390"),
                                 QStringLiteral("EE_TOLdE=25"), QStringLiteral("EE_SUBSTRATE=1")},
            home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    r = cli(port() + QStringList{QStringLiteral("config"), QStringLiteral("read")}, home.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("EE_FIRSTPEAK=390\n"));
    EXPECT_TRUE(r.out.contains("EE_TOLdE=25\n"));
    EXPECT_TRUE(r.out.contains("EE_SUBSTRATE=1\n"));
    EXPECT_EQ(r.out.count('\n'), 35);
}

TEST_F(Cli, MeasureWritesACurveFileThatAnalyzePeaksReads) {
    ASSERT_TRUE(sim.started);
    sim.control("sample glass-b");
    const QString file = home.filePath(QStringLiteral("f365.xml"));
    CliRun r =
        cli(port() + QStringList{QStringLiteral("measure"), QStringLiteral("F365"), QStringLiteral("--out"), file},
            home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    r = cli({QStringLiteral("analyze-peaks"), file, QStringLiteral("--settings"), QStringLiteral("EE_MAXPEAKNUM=0")},
            home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("peak=1 nm=40")) << r.out.constData(); // the blue glass near 405 nm
    r = cli(port() + QStringList{QStringLiteral("measure"), QStringLiteral("F256")}, home.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.count('\n'), 571);
}

TEST_F(Cli, UploadWritesTheMemoryTableAsTextAndXml) {
    ASSERT_TRUE(sim.started);
    sim.control("sample glass-b");
    CliRun r = cli(port() + QStringList{QStringLiteral("record"), QStringLiteral("F365")}, home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QList<QByteArray> row = r.out.split('\n').value(1).split('\t');
    EXPECT_EQ(row.value(0), QByteArray("1"));
    EXPECT_EQ(row.value(1), QByteArray("F365"));
    EXPECT_EQ(cli(port() + QStringList{QStringLiteral("record"), QStringLiteral("UV")}, home.path()).code, 2);
    sim.control("sample white");
    r = cli(port() + QStringList{QStringLiteral("upload")}, home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 15); // header, twelve stored measurements and the recorded one, final newline
    EXPECT_TRUE(lines[0].startsWith("Num\t"));
    for (int i = 1; i <= 13; ++i)
        EXPECT_EQ(lines[i].split('\t').size(), lines[0].split('\t').size()) << i;
    const QString xml = home.filePath(QStringLiteral("memory.xml"));
    r = cli(port() + QStringList{QStringLiteral("upload"), QStringLiteral("--out"), xml}, home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("records=13\n"));
    QFile f(xml);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<?xml"));
    EXPECT_EQ(cli(port() + QStringList{QStringLiteral("upload"), QStringLiteral("--out"),
                                       home.filePath(QStringLiteral("memory.csv"))},
                  home.path())
                  .code,
              2);
    sim.control("fault noreply 5");
    r = cli(port() + QStringList{QStringLiteral("upload"), QStringLiteral("--timeout"), QStringLiteral("500")},
            home.path());
    EXPECT_EQ(r.code, 3);
}

TEST_F(Cli, UsageAndPortErrors) {
    EXPECT_EQ(cli({QStringLiteral("fly")}, home.path()).code, 2);
    EXPECT_EQ(cli({QStringLiteral("eeprom"), QStringLiteral("get")}, home.path()).code, 2);
    EXPECT_EQ(cli({QStringLiteral("--port"), QStringLiteral("demo"), QStringLiteral("eeprom"), QStringLiteral("get"),
                   QStringLiteral("XYZ")},
                  home.path())
                  .code,
              2);
    const CliRun r =
        cli({QStringLiteral("--port"), QStringLiteral("/nonexistent/tty"), QStringLiteral("identify")}, home.path());
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err.count('\n'), 1);                                   // one line on stderr
    EXPECT_EQ(cli({QStringLiteral("identify")}, home.path()).code, 2); // no port chosen
    ASSERT_TRUE(sim.started);
    sim.control("fault noreply 5");
    EXPECT_EQ(cli(port() + QStringList{QStringLiteral("identify")}, home.path()).code, 3);
}

} // namespace
