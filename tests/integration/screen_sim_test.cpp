// The screen capture against orbane-sim through a pseudo-terminal: the session's capture procedure,
// a dump that stalls, the picture made of it and orbane-cli screen writing it as PNG and bitmap.

#include "cliprocess.h"
#include "sessionfixture.h"

#include "link/devicelink.h"
#include "report/screenpicture.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace orbane;

namespace {

// The simulator's test pattern ("screen pattern" on its control channel) in the program's
// coordinates: the display's pixel (column, row) from the top left is the picture's (column + 2, row + 1).
bool patternBlack(int x, int y) {
    return ((x - 2) + 2 * (y - 1)) % 9 == 0;
}

// The rows y of image that differ from the pattern (black and white pixels at x = 2..201).
QList<int> rowsOffPattern(const QImage &image) {
    QList<int> off;
    for (int y = 1; y <= 96; ++y)
        for (int x = 2; x <= 201; ++x)
            if (image.pixel(x, y) != (patternBlack(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255))) {
                off << y;
                break;
            }
    return off;
}

QList<int> range(int from, int to) {
    QList<int> l;
    for (int i = from; i <= to; ++i)
        l << i;
    return l;
}

class ScreenWithSim : public SimSessionTest {};

TEST_F(ScreenWithSim, DumpOfTheTestPatternGivesTheDocumentedPixels) {
    sim.control("screen pattern");
    const session::ScreenCaptureResult r = session().captureScreen();
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    EXPECT_EQ(r.rows, 96);
    const link::ScreenImage &screen = link().screen();
    int mismatches = 0;
    for (int y = 1; y <= 96; ++y)
        for (int x = 2; x <= 201; ++x)
            mismatches += screen.at(x, y) != patternBlack(x, y);
    EXPECT_EQ(mismatches, 0);
    // Spot checks against the pattern's definition: top-left pixel, and the bottom row (sent first)
    // whose first byte is 0x20, the third pixel from the right.
    EXPECT_TRUE(screen.at(2, 1));
    EXPECT_TRUE(screen.at(199, 96));
    EXPECT_FALSE(screen.at(201, 96));
    EXPECT_EQ(link().QMScreenOn, 0);
}

TEST_F(ScreenWithSim, StalledDumpKeepsTheRowsThatArrivedAndReportsTheTimeOut) {
    link().setTimeScale(0.05); // the 10 s wait of a capture becomes 0.5 s
    const QColor red(255, 0, 0);
    // A first capture that stops after 30 rows: those are drawn, the rest is still background.
    sim.control("screen pattern");
    sim.control("fault screencut 30");
    session::ScreenCaptureResult r = session().captureScreen();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.rows, 30);
    EXPECT_TRUE(r.error.contains(QStringLiteral("30 of 96 rows (timed out)"))) << r.error.toStdString();
    QImage picture = report::screenPicture(link().screen(), red);
    EXPECT_EQ(rowsOffPattern(picture), range(1, 66));
    EXPECT_EQ(picture.pixel(100, 66), red.rgb());
    EXPECT_EQ(picture.pixel(100, 67), patternBlack(100, 67) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    // Regression: the dump's row counter stayed up after the time-out, so the port could never be
    // closed and a late row would be drawn into the next capture.
    EXPECT_EQ(link().QMScreenOn, 0);

    // A whole capture of the live display, then a stalled one of the pattern: its rows replace the
    // bottom ones, the others keep the live capture.
    sim.control("screen live");
    r = session().captureScreen();
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    const QImage live = report::screenPicture(link().screen(), red);
    sim.control("screen pattern");
    sim.control("fault screencut 10");
    r = session().captureScreen(session::InstrumentSession::kScreenRefreshMs);
    EXPECT_EQ(r.rows, 10);
    picture = report::screenPicture(link().screen(), red);
    EXPECT_EQ(rowsOffPattern(picture), range(1, 86));
    for (int y = 0; y <= 86; ++y)
        for (int x = 0; x < 204; ++x)
            ASSERT_EQ(picture.pixel(x, y), live.pixel(x, y)) << x << "," << y;
    EXPECT_TRUE(link().RSDisconnect());
}

class CliScreen : public ::testing::Test {
protected:
    // orbane-cli without any display: a program that needed one would stop at its start.
    CliRun screen(const QStringList &args) {
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        return cli(QStringList{QStringLiteral("--port"), sim.link, QStringLiteral("screen")} + args, home.path());
    }
    SimProcess sim;
    ProgramFolder home;
};

TEST_F(CliScreen, WritesPngAndBitmapWhosePixelsMatchTheDump) {
    ASSERT_TRUE(sim.started);
    sim.control("screen pattern");
    for (const char *name : {"display.png", "display.bmp"}) {
        const QString file = home.filePath(QString::fromLatin1(name));
        const CliRun r = screen({QStringLiteral("--out"), file});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        const QImage image(file);
        ASSERT_EQ(image.size(), QSize(204, 99)) << name;
        EXPECT_TRUE(rowsOffPattern(image).isEmpty()) << name;
        EXPECT_EQ(image.pixel(0, 0), report::defaultScreenBackground().rgb()); // the border
        EXPECT_EQ(image.pixel(203, 98), report::defaultScreenBackground().rgb());
    }
    QFile bmp(home.filePath(QStringLiteral("display.bmp")));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    const QByteArray header = bmp.read(30);
    EXPECT_TRUE(header.startsWith("BM"));
    EXPECT_EQ(static_cast<int>(header[28]), 24); // 24 bits a pixel

    // A dump that stops: what came is written, the command fails naming the rows.
    sim.control("fault screencut 10");
    const QString cut = home.filePath(QStringLiteral("cut.png"));
    const CliRun r = screen({QStringLiteral("--out"), cut, QStringLiteral("--timeout"), QStringLiteral("300")});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains("10 of 96 rows")) << r.err.constData();
    const QImage image(cut);
    EXPECT_EQ(rowsOffPattern(image), range(1, 86));
    EXPECT_EQ(image.pixel(100, 50), report::defaultScreenBackground().rgb());
}

TEST_F(CliScreen, UsageErrors) {
    EXPECT_EQ(screen({}).code, 2);
    EXPECT_EQ(screen({QStringLiteral("--out"), home.filePath(QStringLiteral("x.jpg"))}).code, 2);
    EXPECT_EQ(screen({QStringLiteral("--out"), home.filePath(QStringLiteral("x.png")), QStringLiteral("--timeout"),
                      QStringLiteral("soon")})
                  .code,
              2);
    const CliRun help = cli({QStringLiteral("help"), QStringLiteral("screen")}, home.path());
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("screen --out FILE.png|FILE.bmp"));
    const CliRun noPort = cli({QStringLiteral("--port"), QStringLiteral("/nonexistent/tty"), QStringLiteral("screen"),
                               QStringLiteral("--out"), home.filePath(QStringLiteral("x.png"))},
                              home.path());
    EXPECT_EQ(noPort.code, 3);
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("x.png"))));
}

} // namespace
