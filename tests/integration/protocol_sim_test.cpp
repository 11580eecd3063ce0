// The protocol outputs of a factory run against orbane-sim: the white-tile sequence, the UV glass sequence
// and the UV dullness through orbane-cli, stand-ins for the reference glasses' pictures (made by the
// window's certificate), then orbane-cli calibrate protocol. The
// folder holds exactly the documented files for the serial, the text protocol shows the instrument's
// tables as it holds them (a TAB after every grid cell, CR LF), and the protocol PDF carries the twelve
// pictures four to a page on three pages.

#include "cliprocess.h"
#include "sessionfixture.h"

#include "calibration/calibrationrun.h"
#include "calibration/eepromimage.h"
#include "calibration/protocolfiles.h"
#include "calibration/uvdullness.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

using namespace orbane;
using namespace orbane::calibration;

namespace {

QString tool(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ProtocolRun : public SimSessionTest {
protected:
    CliRun calibrate(const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORBANE_TIME_SCALE"), QStringLiteral("0.05"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORBANE_CLI_EXE), QStringList{QStringLiteral("--home"), port.home.path(),
                                                            QStringLiteral("--port"), sim.link,
                                                            QStringLiteral("calibrate")} +
                                                    args);
        p.closeWriteChannel();
        CliRun r;
        if (p.waitForFinished(90000)) {
            r.code = p.exitCode();
            r.out = p.readAllStandardOutput();
            r.err = p.readAllStandardError();
        }
        return r;
    }
    std::uint32_t peek(std::uint32_t address, int bytes) {
        const QByteArray a = sim.control(QStringLiteral("peek %1 %2").arg(address, 0, 16).arg(bytes).toLatin1());
        return a.mid(a.indexOf("ok peek")).trimmed().split(' ').value(3).toUInt(nullptr, 16);
    }
};

TEST_F(ProtocolRun, FactoryRunLeavesTheDocumentedFilesAndAProtocolOfFourPicturesAPage) {
    const QString home = port.home.path();
    const QString folder = home + QStringLiteral("FACTORYCALIBRATION/");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/ORBANEUVDullnessCAL.txt"),
                            home + QLatin1String(kUVDullnessFile)));
    link().closePort();
    sim.control("sample white");
    CliRun r = calibrate({QStringLiteral("white"), QStringLiteral("--avg"), QStringLiteral("2")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    // The UV glass sequence: UV365H, UV256, both colour slope sets, the UV365 peak.
    // The glass's certificate: the shipped file, which the command line has put into the program folder.
    ASSERT_TRUE(QFile::exists(home + QStringLiteral("ORBANEF365F256.txt")));
    QFile ini(home + QStringLiteral("ORBANECAL.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ORBANE]\r\nF365_X=31,5400\r\nF365_Y=32,9700\r\nF365_Z=59,0000\r\n"
              "F256_X=23,00\r\nF256_Y=22,54\r\nF256_Z=14,84\r\n");
    ini.close();
    sim.control("sample uv-glass");
    r = calibrate({QStringLiteral("uv"), QStringLiteral("--yes")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    sim.control("sample security-paper");
    r = calibrate({QStringLiteral("uv-dullness"), QStringLiteral("--yes")});
    ASSERT_EQ(r.code, 0) << r.err.constData();

    // Stand-ins for the pictures no command-line step makes: the reference glasses' pictures come from
    // the window's reference-glass certificate, and no step saves picture 1.
    const QString vis = folder + QStringLiteral("12345") + calImgSuffix(2);
    ASSERT_TRUE(QImage(vis).size() == QSize(1024, 600)) << "the white calibration's picture";
    for (int k : {0, 3, 4, 5})
        EXPECT_TRUE(QImage(folder + QStringLiteral("12345") + calImgSuffix(k)).size() == QSize(1024, 600)) << k;
    for (int k : {1, 6, 7, 8, 9, 10, 11}) {
        ASSERT_TRUE(QFile::copy(vis, folder + QStringLiteral("12345") + calImgSuffix(k))) << k;
    }

    r = calibrate({QStringLiteral("protocol")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^protocol=(.*ORBANE_12345_\\d{12}\\.txt)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(r.out));
    ASSERT_TRUE(m.hasMatch()) << r.out.constData();

    // Exactly the documented files of serial 12345.
    QStringList expected;
    for (int k = 0; k < 12; ++k)
        expected << QStringLiteral("12345") + calImgSuffix(k);
    for (int k : {0, 1, 2, 3, 4, 6, 7, 8})
        expected << QStringLiteral("12345") + memoSuffix(k);
    expected << QFileInfo(m.captured(1)).fileName() << QStringLiteral("12345_ORBANE Calibration Report.pdf");
    QStringList found = QDir(folder).entryList(QDir::Files);
    expected.sort();
    found.sort();
    EXPECT_EQ(found, expected);

    // The text protocol: the instrument's UV dullness table as written, a TAB after every grid cell.
    QFile f(m.captured(1));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    ASSERT_TRUE(text.endsWith("\r\nCALIBRATION END\r\n"));
    // Every line ends with CR LF.
    EXPECT_EQ(text.count('\n'), text.count("\r\n"));
    EXPECT_EQ(text.count('\r'), text.count("\r\n"));
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &l : lines)
        l.chop(1);
    const int uvl = lines.indexOf("F365 Lumilass-CALIBRATIONSFAKTOREN:");
    ASSERT_GT(uvl, 0);
    for (std::uint32_t k : {0u, 100u, 200u, 287u}) {
        const QList<QByteArray> cells = lines[uvl + 1 + static_cast<int>(k)].split('\t');
        ASSERT_EQ(cells.size(), 4) << k;
        EXPECT_EQ(cells[1].toUInt(), peek(kUV365LTable + 4 * k, 4)) << k;
        EXPECT_EQ(cells[2], QByteArray::number(kUV365LTable + 4 * k, 16).toUpper());
        EXPECT_EQ(cells[3], "");
    }
    EXPECT_EQ(lines.count(QByteArray(86, '-')), 9); // before the heading, the dates and each table group
    // The slope grids: captions, then per channel the target and the slope the instrument holds.
    for (const auto &[heading, base] : {std::pair{QByteArray("ORBANE-F365 Approximation"), 0x70054u},
                                        std::pair{QByteArray("ORBANE-F256 Approximation"), 0x7004Eu}}) {
        const int at = lines.indexOf(heading);
        ASSERT_GT(at, 0) << heading.constData();
        EXPECT_TRUE(lines[at + 1].startsWith("RGB\tXYZ\tSIG\tSLP\t")) << lines[at + 1].constData();
        for (std::uint32_t ch = 0; ch < 3; ++ch) {
            const QList<QByteArray> cells = lines[at + 2 + static_cast<int>(ch)].split('\t');
            ASSERT_GT(cells.size(), 3) << heading.constData() << ch;
            EXPECT_FALSE(cells[0].isEmpty()) << "target " << heading.constData() << ch;
            EXPECT_EQ(cells[3].toUInt(), peek(base + 2 * ch, 2)) << heading.constData() << ch;
        }
    }

    // The PDF: twelve pictures (and the logo) on three pages, four to a page in table order.
    const QString pdf = folder + QStringLiteral("12345_ORBANE Calibration Report.pdf");
    EXPECT_TRUE(tool(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))));
    EXPECT_EQ(tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).trimmed().split(QLatin1Char('\n')).size(),
              2 + 13);
    for (int page = 1; page <= 3; ++page) {
        const QString t = tool(QStringLiteral("pdftotext"),
                               {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                                pdf, QStringLiteral("-")});
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(t.contains(QStringLiteral("%1:12345%2").arg(k).arg(calImgSuffix(k))), (k / 4) + 1 == page)
                << page << " " << k;
    }
}

} // namespace

namespace {

// The white calibration's files of serial "11": 00011_ORBANE_VISCAL.txt and 00011_ORBANE_VIS.bmp, and the
// operator's field shows 00011 afterwards; an index outside the tables names no file.
TEST_F(ProtocolRun, SerialElevenIsPaddedInTheFileNamesAndWrittenBack) {
    CalibrationRun run(session());
    run.snEdit = QStringLiteral("11");
    QStringList pictures;
    run.saveCalImg = [&](int index) {
        pictures << calImgPath(run, index);
        return pictures.last();
    };
    link().RxMemo().clear();
    ASSERT_TRUE(SaveMemo(run, 2));
    EXPECT_EQ(run.snEdit, QStringLiteral("00011"));
    const QString folder = run.protocolFolder() + QLatin1Char('/');
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("00011_ORBANE_VISCAL.txt")));
    EXPECT_EQ(SaveCalImg(run, 2), folder + QStringLiteral("00011_ORBANE_VIS.bmp"));
    QStringList statuses;
    QObject::connect(&run, &CalibrationRun::statusChanged, &run, [&](const QString &s) { statuses << s; });
    EXPECT_FALSE(SaveMemo(run, 9));
    EXPECT_EQ(SaveCalImg(run, -1), QString());
    EXPECT_EQ(pictures, QStringList{folder + QStringLiteral("00011_ORBANE_VIS.bmp")});
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("no step log 9"), QStringLiteral("no chart picture -1")}));
    // A six-character serial is used as it is.
    run.snEdit = QStringLiteral("123456");
    ASSERT_TRUE(SaveMemo(run, 0));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("123456_ORBANE_LEDPWR.txt")));
    EXPECT_EQ(run.snEdit, QStringLiteral("123456"));
}

} // namespace
