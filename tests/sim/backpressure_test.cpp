// Output the reader has not read yet is never thrown away: a reader that lags behind a long reply
// at --speed 0 still receives all of it through the pseudo-terminal.

#include "harness.h"
#include "ptyendpoint.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace simtest;
using namespace orbane::sim;

namespace {

// The dump from MBUFFER to ENDMBUFFER: only MD records in between, their markers (fourth word,
// columns 15-18) one after the other, `records` of them.
void expectWholeDump(const QByteArray &bytes, int records) {
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.first().startsWith("MBUFFER")) << lines.first().left(40).constData();
    EXPECT_EQ(lines.last(), QByteArray("ENDMBUFFER"));
    int count = 0;
    unsigned previous = 0;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        ASSERT_TRUE(lines[i].startsWith("MD")) << "line " << i << ": " << lines[i].left(40).constData();
        const unsigned marker = hexv(cols(lines[i], 15, 18));
        if (count > 0) {
            ASSERT_EQ(marker, (previous + 1) & 0xFFFF) << "record " << count << " follows a gap";
        }
        previous = marker;
        ++count;
    }
    EXPECT_EQ(count, records);
}

TEST(SimBackPressure, PtyDroppedUnreadOutputBeyondOneMiBWhileTheReaderLagged) {
    SimInstrument sim;
    sim.setSpeed(0);
    sim.environment().noise = 0;
    ASSERT_EQ(sim.control(QStringLiteral("memory clear")), QStringLiteral("ok memory 0"));
    ASSERT_EQ(sim.control(QStringLiteral("memory fill 2000")), QStringLiteral("ok memory 2000"));
    PtyEndpoint pty;
    QString error;
    ASSERT_TRUE(pty.open(QString(), &error)) << error.toStdString();
    QObject::connect(&pty, &PtyEndpoint::received, &sim, &SimInstrument::receive);
    QObject::connect(&sim, &SimInstrument::transmit, &pty, &PtyEndpoint::write);
    const int fd = ::open(pty.devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);

    const QByteArray command = "\x1bMR\r\n";
    ASSERT_EQ(::write(fd, command.constData(), static_cast<size_t>(command.size())), command.size());
    // The simulator produces the whole dump (about 2 MB) before the reader takes the first byte.
    ASSERT_TRUE(spinUntil([&] { return !sim.busy(); }));

    // Then the reader takes small pieces, one per turn of the event loop.
    QByteArray got;
    QSocketNotifier reader(fd, QSocketNotifier::Read);
    QObject::connect(&reader, &QSocketNotifier::activated, [&] {
        char piece[4096];
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n > 0)
            got.append(piece, static_cast<qsizetype>(n));
    });
    const bool complete = spinUntil([&] { return got.endsWith("ENDMBUFFER\r\n"); }, 20000);
    ::close(fd);
    ASSERT_TRUE(complete) << "received " << got.size() << " bytes";
    expectWholeDump(got, 2000);
}

} // namespace
