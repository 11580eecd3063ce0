// Receiving and drawing a full F365 block: process CPU time against the block's wire time at
// 256000 baud, and the longest time the event loop is kept busy by one delivery (its delay).

#include "records/chartmodel.h"
#include "acquisition/mainchart.h"
#include "acquisition/spectralreader.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "siminstrument.h"
#include "views/chartview.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include "cputime.h"

using namespace orbane;

namespace {

void BM_ReceiveAndDrawF365Block(benchmark::State &state) {
    sim::SimInstrument instrument;
    instrument.setSpeed(0);
    instrument.control(QStringLiteral("sample glass-g9"));
    QByteArray block;
    QObject::connect(&instrument, &sim::SimInstrument::transmit, [&](const QByteArray &b) { block += b; });
    instrument.receive(link::cmd::frame(link::cmd::spectral(10000)));
    while (instrument.busy())
        QCoreApplication::processEvents();
    link::TRSFrm link;
    orbane::ChartModel res(QStringLiteral("ResChart"), 26), freq(QStringLiteral("FreqChart"), 2);
    acquisition::setUpSpectralChart(res);
    acquisition::SpectralReader reader(link);
    reader.targets.mainChart = &res;
    reader.targets.freqChart = &freq;
    link.setCurveParser(&reader);
    gui::ChartView view(&res);
    view.resize(900, 600);
    view.show();
    const double wire = block.size() * 10.0 / 256000.0;
    double cpu = 0, worst = 0;
    for (auto _ : state) {
        link.CChart = &res;
        link.GCurve = -1;
        const double c0 = cpuSeconds();
        // Delivered as the serial port does, in pieces of up to 512 bytes, with the event loop
        // running in between (the view's coalesced repaints happen there).
        for (qsizetype i = 0; i < block.size(); i += 512) {
            QElapsedTimer t;
            t.start();
            link.RSReceiveData(block.mid(i, 512));
            QCoreApplication::processEvents();
            worst = std::max(worst, t.nsecsElapsed() / 1e6);
        }
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents();
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
        cpu += cpuSeconds() - c0;
    }
    state.counters["cpu_percent_of_wire_time"] = 100.0 * cpu / static_cast<double>(state.iterations()) / wire;
    state.counters["max_event_loop_delay_ms"] = worst;
    state.counters["wire_ms"] = wire * 1000;
}
BENCHMARK(BM_ReceiveAndDrawF365Block)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
