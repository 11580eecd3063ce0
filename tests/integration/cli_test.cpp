// orbane-cli as a process against orbane-sim through a pseudo-terminal, in a temporary program folder.

#include "cliprocess.h"
#include "sessionfixture.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

// Drives the command-line program the way a shell user would: each test gets its own simulator and
// its own empty program folder, runs one process per command and judges it by exit status, stdout
// and stderr. Since every call is a new process, a value that one command writes and the next one
// reads back must have been held by the simulator or in a file. Status 0 is success, 2 is input
// the program refuses, and 3 is a port, instrument or file that fails.
class Cli : public ::testing::Test {
protected:
    SimProcess sim;
    ProgramFolder home;
    // These options go before the command. Tests that leave them out either need no instrument or
    // check what happens without a chosen port.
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
    // Address and word are both hexadecimal without a prefix. The put and the get are separate
    // processes, so the second can only print 02BC if the first really stored it.
    r = cli(port() + QStringList{QStringLiteral("eeprom"), QStringLiteral("put"), QStringLiteral("57F14"),
                                 QStringLiteral("02BC")},
            home.path());
    EXPECT_EQ(r.code, 0) << r.err.constData();
    r = cli(port() + QStringList{QStringLiteral("eeprom"), QStringLiteral("get"), QStringLiteral("57F14")},
            home.path());
    EXPECT_EQ(r.out, QByteArray("57F14=02BC\n"));
    // The check uses startsWith, so anything printed ahead of the awaited text would fail it.
    r = cli(port() + QStringList{QStringLiteral("raw"), QStringLiteral("EH9"), QStringLiteral("--wait"),
                                 QStringLiteral("Wavelength")},
            home.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith("Wavelength calibration Lumilass"));
}

TEST_F(Cli, ConfigWriteTakesShownUnitsWithTheWindowsClampsAndReadsBack) {
    ASSERT_TRUE(sim.started);
    // One call mixes the cases: 200 is raised to the lower limit 310 and 0.01 to 0.05, a decimal
    // comma is accepted, 0x015E is read as 350, and the one-letter name is padded to XA.
    // F256_enabled is typed with an underscore but printed with a space.
    CliRun r = cli(port() + QStringList{QStringLiteral("config"), QStringLiteral("write"),
                                        QStringLiteral("EE_FIRSTPEAK=200"), QStringLiteral("EE_TOLdE=2,5"),
                                        QStringLiteral("EE_PEAKMINHEIGHT=0.01"), QStringLiteral("EE_SUBSTRATE=1"),
                                        QStringLiteral("EE_DEVNAME=X"), QStringLiteral("F256_enabled=0"),
                                        QStringLiteral("BIT16=1"), QStringLiteral("EE_PEAK1=0x015E"),
                                        QStringLiteral("EE_PEAKNOISE=0.015")},
                   home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    r = cli(port() + QStringList{QStringLiteral("config"), QStringLiteral("read")}, home.path());
    EXPECT_EQ(r.code, 0);
    // The newline at the end of an entry pins the whole value, so 3100 would not pass for 310.
    // WLCAL has none because only its presence is checked.
    for (const char *line : {"EE_FIRSTPEAK=310\n", "EE_TOLdE=2.5\n", "EE_PEAKMINHEIGHT=0.05\n", "EE_SUBSTRATE=1\n",
                             "EE_DEVNAME=XA\n", "F256 enabled=0\n", "BIT16=1\n", "EE_PEAK1=350\n", "WLCAL=",
                             // every digit of a word in thousandths: read output written back stores the same
                             "EE_PEAKNOISE=0.015\n"})
        EXPECT_TRUE(r.out.contains(line)) << line << "\n" << r.out.constData();
    // What the instrument holds, word by word: the stored forms of the shown values.
    r = cli(port() + QStringList{QStringLiteral("eeprom"), QStringLiteral("get"), QStringLiteral("57F38")},
            home.path());
    // 0x0019 is 25, so the decimal comma of "2,5" survived the way into the stored integer.
    EXPECT_EQ(r.out, QByteArray("57F38=0019\n")); // EE_TOLdE 2.5 x 10
    // An unknown name and a value that is no number both count as wrong usage, even though a
    // working instrument is connected.
    EXPECT_EQ(cli(port() + QStringList{QStringLiteral("config"), QStringLiteral("write"), QStringLiteral("F999=1")},
                  home.path())
                  .code,
              2);
    EXPECT_EQ(cli(port() + QStringList{QStringLiteral("config"), QStringLiteral("write"), QStringLiteral("EE_TOLdE=x")},
                  home.path())
                  .code,
              2);
}

// Hexadecimal input gets the same limits as decimal input, and a write also corrects settings that
// its arguments do not name.
TEST_F(Cli, ConfigWriteClampsRawWordsAndTheRestOfTheBlockLikeTheWindow) {
    ASSERT_TRUE(sim.started);
    auto run = [&](QStringList args) { return cli(port() + args, home.path()); };
    // The instrument holds a peak minimum distance of 0, which the window's "konfig." would store as 5.
    ASSERT_EQ(run({QStringLiteral("eeprom"), QStringLiteral("put"), QStringLiteral("57F1E"), QStringLiteral("0")}).code,
              0);
    // 0x10 is 16 and is raised to 310; 0x63 is 99 and is lowered to 5. The peak distance is left
    // out on purpose, so its change from 0 to 5 can only come from the write handling the whole
    // block.
    CliRun r = run({QStringLiteral("config"), QStringLiteral("write"), QStringLiteral("EE_FIRSTPEAK=0x10"),
                    QStringLiteral("EE_MAXPEAKNUM=0x63")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    for (const char *line : {"EE_FIRSTPEAK=310\n", "EE_MAXPEAKNUM=5\n", "EE_PEAKMINDISTANCE=5\n"})
        EXPECT_TRUE(r.out.contains(line)) << line << "\n" << r.out.constData();
    // The lines above are what the write printed; this reads the word itself to show that the
    // corrected value reached the instrument.
    r = run({QStringLiteral("eeprom"), QStringLiteral("get"), QStringLiteral("57F1E")});
    EXPECT_EQ(r.out, QByteArray("57F1E=0005\n"));
    // An empty device name is stored as "AA" and said so; a NUL byte in it stays on its one line.
    r = run({QStringLiteral("config"), QStringLiteral("write"), QStringLiteral("EE_DEVNAME=")});
    // The replacement is a notice on stderr and not an error, so the status stays 0 and stdout
    // still shows the value that was stored.
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("\"AA\" stored")) << r.err.constData();
    EXPECT_TRUE(r.out.contains("EE_DEVNAME=AA\n"));
    // 0x4100 is the letter A followed by a zero byte. Writing the raw word gets around the name
    // handling of config write, which would not leave such a name behind.
    ASSERT_EQ(
        run({QStringLiteral("eeprom"), QStringLiteral("put"), QStringLiteral("57F04"), QStringLiteral("4100")}).code,
        0);
    r = run({QStringLiteral("config"), QStringLiteral("read")});
    // The newline before the name and the following setting right after the value prove that the
    // odd name is printed in hexadecimal and neither cuts nor splits its line.
    EXPECT_TRUE(r.out.contains("\nEE_DEVNAME=0x4100\nEE_SPRACHE=")) << r.out.constData();
}

TEST_F(Cli, ConfigWriteRefusesBadValuesBeforeOpeningThePort) {
    // No instrument behind the port: a value it does not take is a usage error, not a device failure.
    for (const char *bad : {"EE_WLRES=7", "EE_SUBSTRATE=0x2", "EE_DEVNAME=<\x01", "EE_DEVNAME=0x0D0A", "EE_TOLdE=x",
                            "EE_FIRSTPEAK=0x12345"}) {
        // Opening this missing port would end with status 3, so status 2 proves that the value was
        // checked first. The list covers numbers outside the accepted choices, control characters
        // given as text and as hexadecimal, text that is no number, and a value wider than 16
        // bits.
        const CliRun r = cli({QStringLiteral("--port"), home.filePath(QStringLiteral("no-such-port")),
                              QStringLiteral("config"), QStringLiteral("write"), QString::fromLatin1(bad)},
                             home.path());
        EXPECT_EQ(r.code, 2) << bad << " " << r.err.constData();
    }
}

TEST_F(Cli, ConfigSaveWritesTheSettingsFileOrFailsWithStatus3) {
    ASSERT_TRUE(sim.started);
    // A low function word of FFFF is 0000FFFF in the file, not sign-extended; "&" in the name is escaped.
    for (const auto &[address, word] : {std::pair{"57F00", "FFFF"}, {"57F02", "0000"}, {"57F04", "2641"}})
        ASSERT_EQ(cli(port() + QStringList{QStringLiteral("eeprom"), QStringLiteral("put"), QLatin1String(address),
                                           QLatin1String(word)},
                      home.path())
                      .code,
                  0);
    const QString file = home.filePath(QStringLiteral("settings.xml"));
    CliRun r = cli(port() + QStringList{QStringLiteral("config"), QStringLiteral("save"), file}, home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    // The line ends are part of the check: the file uses CR LF whatever the platform.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<CONFIGURATION>\r\n"));
    // 57F00 is the low word and 57F02 the high one, which gives 0000 followed by FFFF. The name
    // word 0x2641 holds the bytes of "&" and "A", so the file must contain "&amp;A" to stay valid
    // XML.
    EXPECT_TRUE(xml.contains("12345</DEVICE>\r\n<CONFIG>0000FFFF</CONFIG>\r\n<DEVNAME>&amp;A</DEVNAME>\r\n"))
        << xml.constData();
    // The parent folder does not exist, so the file cannot be created. The message has to name the
    // file, because status 3 alone could also mean a device failure.
    r = cli(port() + QStringList{QStringLiteral("config"), QStringLiteral("save"),
                                 home.filePath(QStringLiteral("no/such/folder.xml"))},
            home.path());
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains("folder.xml")) << r.err.constData();
}

TEST_F(Cli, MeasureWritesACurveFileThatAnalyzePeaksReads) {
    ASSERT_TRUE(sim.started);
    // The sample must be chosen before the measurement, since the peak found further down depends
    // on it.
    sim.control("sample glass-b");
    const QString file = home.filePath(QStringLiteral("f365.xml"));
    CliRun r =
        cli(port() + QStringList{QStringLiteral("measure"), QStringLiteral("F365"), QStringLiteral("--out"), file},
            home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    // The instrument is identified first, so the file names it (serial 12345).
    QFile xml(file);
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    EXPECT_TRUE(xml.readAll().contains("12345</DEVICE>"));
    const QString sheet = home.filePath(QStringLiteral("f365.xls"));
    // The same command writes a worksheet here; only the suffix of the output name differs from
    // the call above.
    r = cli(port() + QStringList{QStringLiteral("measure"), QStringLiteral("VIS"), QStringLiteral("--out"), sheet},
            home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    QFile xls(sheet);
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    // The worksheet "ORBANE_" + ID + "_" + serial, its name in UTF-16.
    const QByteArray sheetName = QStringEncoder(QStringEncoder::Utf16LE)(QStringLiteral("_12345"));
    EXPECT_TRUE(xls.readAll().contains(sheetName));
    // No port is given: the analysis works from the saved file alone, with the setting supplied on
    // the command line.
    r = cli({QStringLiteral("analyze-peaks"), file, QStringLiteral("--settings"), QStringLiteral("EE_MAXPEAKNUM=0")},
            home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    // The text stops after "40", so a peak anywhere from 400 to 409 nm passes and small shifts do
    // no harm.
    EXPECT_TRUE(r.out.startsWith("peak=1 nm=40")) << r.out.constData(); // the blue glass near 405 nm
    // Without --out the curve goes to stdout, where its lines can be counted.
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
    // A refused mode must leave no record behind; otherwise the upload below would return fourteen
    // records, not thirteen.
    EXPECT_EQ(cli(port() + QStringList{QStringLiteral("record"), QStringLiteral("UV")}, home.path()).code, 2);
    sim.control("sample white");
    r = cli(port() + QStringList{QStringLiteral("upload")}, home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 15); // header, twelve stored measurements and the recorded one, final newline
    EXPECT_TRUE(lines[0].startsWith("Num\t"));
    // A row with a missing or extra tab would shift its values under the wrong headings, so every
    // row must have as many columns as the header.
    for (int i = 1; i <= 13; ++i)
        EXPECT_EQ(lines[i].split('\t').size(), lines[0].split('\t').size()) << i;
    const QString xml = home.filePath(QStringLiteral("memory.xml"));
    // Reading the memory does not empty it: this second upload still finds all thirteen records.
    // With --out the table goes to the file and stdout carries only the count.
    r = cli(port() + QStringList{QStringLiteral("upload"), QStringLiteral("--out"), xml}, home.path());
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("records=13\n"));
    QFile f(xml);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<?xml"));
    // The suffix selects the format, and one without a writer is refused as wrong usage.
    EXPECT_EQ(cli(port() + QStringList{QStringLiteral("upload"), QStringLiteral("--out"),
                                       home.filePath(QStringLiteral("memory.csv"))},
                  home.path())
                  .code,
              2);
    // This comes last because the simulator stops answering. The short timeout keeps the wait
    // brief before the upload gives up with status 3.
    sim.control("fault noreply 5");
    r = cli(port() + QStringList{QStringLiteral("upload"), QStringLiteral("--timeout"), QStringLiteral("500")},
            home.path());
    EXPECT_EQ(r.code, 3);
}

// Reads an export with the independent reader in tests/tools (xlrd, openpyxl, a plain XML parser).
QJsonObject readExport(const QString &path) {
    QProcess p;
    p.start(QStringLiteral(ORBANE_PYTHON), {QStringLiteral(ORBANE_SOURCE_DIR "/tests/tools/read_table.py"), path});
    if (!p.waitForFinished(60000))
        return {};
    const QByteArray err = p.readAllStandardError();
    // ADD_FAILURE is used because the ASSERT macros need a function that returns void. The test is
    // marked as failed, but the output is still parsed.
    if (!err.isEmpty())
        ADD_FAILURE() << err.constData();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

TEST_F(Cli, EveryTableFormatCarriesTheSameUploadUnderEnglishAndGermanLocales) {
    ASSERT_TRUE(sim.started);
    sim.control("sample glass-g9");
    sim.control("memory fill 9"); // besides the factory's twelve: every mode, with references
    // Keyed by file name, such as "C.UTF-8.txt"; two locales times four formats give eight
    // entries.
    QMap<QString, QJsonObject> read;
    for (const QString &locale : {QStringLiteral("C.UTF-8"), QStringLiteral("de_DE.UTF-8")}) {
        for (const char *ext : {"txt", "xml", "xls", "xlsx"}) {
            // The locale serves both as the file's base name and as the environment of the process
            // that writes it.
            const QString path = home.filePath(QStringLiteral("%1.%2").arg(locale, QLatin1String(ext)));
            const CliRun r =
                cli(port() + QStringList{QStringLiteral("upload"), QStringLiteral("--out"), path}, home.path(), locale);
            ASSERT_EQ(r.code, 0) << r.err.constData();
            EXPECT_EQ(r.out, QByteArray("records=21\n"));
            read[QFileInfo(path).fileName()] = readExport(path);
        }
    }
    // The German text file writes decimal commas, the English one points.
    QFile de(home.filePath(QStringLiteral("de_DE.UTF-8.txt"))), en(home.filePath(QStringLiteral("C.UTF-8.txt")));
    ASSERT_TRUE(de.open(QIODevice::ReadOnly) && en.open(QIODevice::ReadOnly));
    const QList<QByteArray> deRow = de.readAll().split('\n').value(1).split('\t'),
                            enRow = en.readAll().split('\n').value(1).split('\t');
    EXPECT_TRUE(deRow.value(2).contains(',') && !deRow.value(2).contains('.')) << deRow.value(2).constData();
    EXPECT_TRUE(enRow.value(2).contains('.') && !enRow.value(2).contains(',')) << enRow.value(2).constData();

    // The English text export is the yardstick for all the files. Its own contents are checked
    // first, so that eight equally wrong exports could not pass.
    const QJsonObject reference = read.value(QStringLiteral("C.UTF-8.txt"));
    const QJsonArray rows = reference[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 21);
    const QJsonArray headers = reference[QStringLiteral("headers")].toArray();
    // Guards the fixed column 29 used below.
    ASSERT_GE(headers.size(), 32);
    EXPECT_EQ(headers[29].toString(), QStringLiteral("MODE"));
    QSet<QString> modes;
    for (const QJsonValue &row : rows) {
        modes << row.toArray()[29].toString();
        EXPECT_GT(row.toArray()[2].toDouble(), 0.0); // X as a number
    }
    // Comparing the whole set shows that the filled memory really covers the three modes, and that
    // no unexpected one appears.
    EXPECT_EQ(modes, (QSet<QString>{QStringLiteral("Color"), QStringLiteral("BiFl"), QStringLiteral("dRef")}));
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(it.value()[QStringLiteral("headers")], reference[QStringLiteral("headers")]);
        EXPECT_EQ(it.value()[QStringLiteral("rows")], reference[QStringLiteral("rows")]);
        // Every record carries its spectrum from 400 nm; the .xls sheet holds the first 224 values.
        const QJsonArray spectra = it.value()[QStringLiteral("spectra")].toArray();
        const QJsonArray expected = reference[QStringLiteral("spectra")].toArray();
        // The sizes are asserted before indexing, and each failure message carries the file name
        // from the trace.
        ASSERT_EQ(spectra.size(), 21);
        for (int r = 0; r < 21; ++r) {
            const QJsonArray got = spectra[r].toArray(), want = expected[r].toArray();
            ASSERT_EQ(want.size(), 300);
            // The suffix test with its dot does not match ".xlsx", which must hold all 300 values.
            // The shorter .xls row lacks only its tail, so equal indexes still mean equal
            // wavelengths.
            ASSERT_EQ(got.size(), it.key().endsWith(QLatin1String(".xls")) ? 224 : 300) << r;
            for (int q = 0; q < got.size(); ++q)
                ASSERT_NEAR(got[q].toDouble(), want[q].toDouble(), 2e-3) << r << " " << q;
        }
    }
}

TEST_F(Cli, UsageAndPortErrors) {
    // An unknown command, a missing address and a malformed address are all wrong usage and need
    // no simulator.
    EXPECT_EQ(cli({QStringLiteral("fly")}, home.path()).code, 2);
    EXPECT_EQ(cli({QStringLiteral("eeprom"), QStringLiteral("get")}, home.path()).code, 2);
    EXPECT_EQ(cli({QStringLiteral("--port"), QStringLiteral("demo"), QStringLiteral("eeprom"), QStringLiteral("get"),
                   QStringLiteral("XYZ")},
                  home.path())
                  .code,
              2);
    // Here the command is well formed and only the port cannot be opened, which makes it status 3
    // and not 2.
    const CliRun r =
        cli({QStringLiteral("--port"), QStringLiteral("/nonexistent/tty"), QStringLiteral("identify")}, home.path());
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err.count('\n'), 1);                                   // one line on stderr
    EXPECT_EQ(cli({QStringLiteral("identify")}, home.path()).code, 2); // no port chosen
    ASSERT_TRUE(sim.started);
    // The port opens this time but the instrument stays silent, which ends with the same status as
    // a missing port.
    sim.control("fault noreply 5");
    EXPECT_EQ(cli(port() + QStringList{QStringLiteral("identify")}, home.path()).code, 3);
}

} // namespace
