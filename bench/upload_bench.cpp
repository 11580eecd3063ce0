// The memory upload of 1000 stored measurements with spectra, as the "Data" page receives it: the
// link, the record decoding, the table (shown in a table view) and the data chart (1000 series,
// drawn), delivered at the line's pace. Process CPU time against the upload's wire time at 256000
// baud, and the longest delay of the event loop meanwhile.

#include "acquisition/chartmodel.h"
#include "acquisition/measurementtable.h"
#include "acquisition/memoryreader.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "siminstrument.h"
#include "views/spectraview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>

using namespace orbane;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The bytes of an upload of n records, as the instrument sends them.
QByteArray uploadBytes(int n) {
    sim::SimInstrument instrument;
    instrument.setSpeed(0);
    instrument.control(QStringLiteral("sample glass-g9"));
    instrument.control(QStringLiteral("memory clear"));
    instrument.control(QStringLiteral("memory fill %1").arg(n));
    QByteArray bytes;
    QObject::connect(&instrument, &sim::SimInstrument::transmit, [&](const QByteArray &b) { bytes += b; });
    instrument.receive(link::cmd::frame(link::cmd::memoryUpload()));
    while (instrument.busy())
        QCoreApplication::processEvents();
    return bytes;
}

void BM_Upload1000RecordsIntoTableAndChart(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const QByteArray bytes = uploadBytes(n);
    const double wire = bytes.size() * 10.0 / 256000.0;
    double cpu = 0, worst = 0;
    int rows = 0, series = 0, drawn = 0;
    for (auto _ : state) {
        link::TRSFrm link;
        acquisition::MeasurementTable table;
        acquisition::ChartModel data(QStringLiteral("DataChart"), 0);
        acquisition::MemoryReader memory(link, table, data);
        link.setMemoryParser(&memory);
        QTableView grid;
        grid.setModel(&table);
        grid.resize(900, 300);
        grid.show();
        gui::SpectraView chart(&data);
        chart.resize(900, 400);
        chart.show();
        QCoreApplication::processEvents();
        const double c0 = cpuSeconds();
        // Delivered at the pace of the line, in pieces of 512 bytes (20 ms each at 256000 baud), as
        // the serial port hands them over. A probe timer every 10 ms measures how late the event
        // loop serves it: the delay an operator's click would see.
        QEventLoop loop;
        qsizetype pos = 0;
        QTimer feed;
        feed.setTimerType(Qt::PreciseTimer);
        feed.setInterval(static_cast<int>(std::lround(512 * 10.0 / 256000.0 * 1000.0)));
        QObject::connect(&feed, &QTimer::timeout, [&]() {
            if (pos < bytes.size()) {
                link.RSReceiveData(bytes.mid(pos, 512));
                pos += 512;
            } else if (!chart.drawing() && table.rowCount() == table.resultCount() + 2) {
                loop.quit();
            }
        });
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&]() {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, (now - last) / 1e6 - 10.0);
            last = now;
        });
        clock.start();
        feed.start();
        probe.start();
        loop.exec();
        cpu += cpuSeconds() - c0;
        drawn = chart.drawnCurves();
        rows = table.resultCount();
        series = data.seriesCount();
        link.setMemoryParser(nullptr);
    }
    if (rows != n || series != n || drawn != n)
        state.SkipWithError("the upload did not arrive completely");
    state.counters["cpu_percent_of_wire_time"] = 100.0 * cpu / static_cast<double>(state.iterations()) / wire;
    state.counters["max_event_loop_delay_ms"] = worst;
    state.counters["wire_s"] = wire;
}
BENCHMARK(BM_Upload1000RecordsIntoTableAndChart)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
