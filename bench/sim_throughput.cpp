// How fast a full F365 block reaches a reader with --speed 0, compared with its wire time at
// 256000 baud (8N1, ten bits per byte). Counters: wire_ms (the block's wire time) and
// ratio (measured time / wire time; below 1 means faster than the line).

#include "ptyendpoint.h"
#include "siminstrument.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace orbane::sim;

namespace {

// Seconds is the mean time of one iteration, bytes the size of the last block received. For
// example, 25600 bytes are 256000 bits, so wire is 1 s and wire_ms is 1000; received in 0.05 s
// they give a ratio of 0.05.
void report(benchmark::State &state, qint64 bytes, double seconds) {
    const double wire = bytes * 10.0 / 256000.0;
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["wire_ms"] = wire * 1000.0;
    state.counters["ratio"] = seconds / wire;
}

void BM_F365BlockInProcess(benchmark::State &state) {
    SimInstrument sim;
    sim.setSpeed(0);
    sim.control(QStringLiteral("sample glass-g9"));
    QByteArray got;
    QObject::connect(&sim, &SimInstrument::transmit, [&](const QByteArray &b) { got += b; });
    double total = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        got.clear();
        QElapsedTimer t;
        t.start();
        // The literal is split because F is a hex digit: written in one piece, the escape would
        // run on into the F of FS10000.
        sim.receive("\x1b"
                    "FS10000\r\n");
        // Events are run here until the closing line is in the buffer, so that work the simulator
        // has left to the event loop gets its turn.
        while (!got.contains("FSFINISH\r\n"))
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        total += t.nsecsElapsed() / 1e9;
        bytes = got.size();
    }
    report(state, bytes, total / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_F365BlockInProcess)->Unit(benchmark::kMillisecond);

void BM_F365BlockThroughPseudoTerminal(benchmark::State &state) {
    SimInstrument sim;
    sim.setSpeed(0);
    sim.control(QStringLiteral("sample glass-g9"));
    PtyEndpoint pty;
    QString error;
    if (!pty.open(QString(), &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    QObject::connect(&pty, &PtyEndpoint::received, &sim, &SimInstrument::receive);
    QObject::connect(&sim, &SimInstrument::transmit, &pty, &PtyEndpoint::write);
    // Both ends of the terminal are served by this one thread. A blocking read would stop the
    // thread that has to produce the data, so an empty terminal must return at once.
    const int fd = ::open(pty.devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // Raw mode stops the terminal from echoing, waiting for whole lines and turning CR into LF.
    // The search for CR LF after FSFINISH depends on that.
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    double total = 0;
    qint64 bytes = 0;
    QByteArray got;
    for (auto _ : state) {
        got.clear();
        QElapsedTimer timer;
        timer.start();
        const char cmd[] = "\x1b"
                           "FS10000\r\n";
        if (::write(fd, cmd, sizeof cmd - 1) < 0)
            break;
        while (!got.contains("FSFINISH\r\n")) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            char buf[16384];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // With nothing to read yet, n is -1 and the loop goes back to running events.
            if (n > 0)
                got.append(buf, static_cast<int>(n));
        }
        total += timer.nsecsElapsed() / 1e9;
        bytes = got.size();
    }
    ::close(fd);
    report(state, bytes, total / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_F365BlockThroughPseudoTerminal)->Unit(benchmark::kMillisecond);

} // namespace
