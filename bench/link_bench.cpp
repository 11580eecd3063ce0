// Device link costs: CPU used by a wait for a reply that never comes, and the throughput of protocol
// text through line assembly and the parsers.

#include "records/devicerecords.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "siminstrument.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include "cputime.h"

using namespace orbane;
using namespace orbane::link;

namespace {

// Waiting 10 s for a reply that never comes: the wait sleeps in the event loop instead of spinning.
void BM_WaitForSilentInstrument(benchmark::State &state) {
    QBuffer silent;
    TRSFrm link;
    link.setTransport(std::make_unique<DeviceTransport>(&silent, QStringLiteral("silent")));
    link.openPort();
    const int ms = static_cast<int>(state.range(0));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(link.RSSendWaitStr(cmd::frame(cmd::identify()), QStringLiteral("ORBA NE"), ms));
        wall += t.nsecsElapsed() / 1e9;
        cpu += cpuSeconds() - c0;
    }
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_WaitForSilentInstrument)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

// A realistic session (spectral blocks, configuration, records, memory dump) through assembly and
// all parsers, fed in 4 KiB chunks as the serial port delivers them.
void BM_ProtocolTextThroughput(benchmark::State &state) {
    sim::SimInstrument instrument;
    instrument.setSpeed(0);
    QByteArray session;
    QObject::connect(&instrument, &sim::SimInstrument::transmit, [&](const QByteArray &b) { session += b; });
    for (const char *c : {"I", "FS10000", "KA", "KR 100", "MR", "B", "Ec", "FS20000", "FC2"}) {
        instrument.receive(cmd::frame(c));
        while (instrument.busy())
            QCoreApplication::processEvents();
    }
    orbane::FULLFUNC = true;
    TRSFrm link;
    for (auto _ : state) {
        for (qsizetype i = 0; i < session.size(); i += 4096)
            link.RSReceiveData(session.mid(i, 4096));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * session.size());
    state.counters["session_bytes"] = static_cast<double>(session.size());
}
BENCHMARK(BM_ProtocolTextThroughput)->Unit(benchmark::kMillisecond);

} // namespace
