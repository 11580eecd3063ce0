// The memory upload of 1000 stored measurements with spectra, received by the program's own main
// window with its "Data" page in front: the link, the record decoding, the measurement table in its
// table view, the data chart (1000 curves) and the progress in the status bar. The bytes arrive at
// the line's pace (256000 baud, about 40 s). Reported: process CPU time as a share of the wire
// time, and the longest delay of the event loop meanwhile (what a click would wait).

#include "acquisition/measurementtable.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "link/devicelinkwindow.h"
#include "siminstrument.h"
#include "views/datapage.h"
#include "views/spectraview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "cputime.h"

#include <cmath>

using namespace orbane;

namespace {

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

void BM_Upload1000RecordsIntoTheDataPage(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const QByteArray bytes = uploadBytes(n);
    const double wire = bytes.size() * 10.0 / 256000.0;
    double cpu = 0, worst = 0;
    int rows = 0, series = 0, drawn = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        QDir().mkpath(home.filePath(QStringLiteral("Language")));
        QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/Language/English.txt"),
                    home.filePath(QStringLiteral("Language/English.txt")));
        gui::Application app(home.path() + QLatin1Char('/'), QStringLiteral("demo"));
        if (!app.start()) {
            state.SkipWithError("the program did not start");
            return;
        }
        app.FrmMain->FormActivate();
        app.FrmMain->resize(1200, 800);
        app.FrmMain->SPPages->setCurrentWidget(app.FrmMain->DataPage);
        if (state.range(1))
            app.RSFrmWindow->show(); // the device-link window with its receive log open as well
        QCoreApplication::processEvents();
        link::TRSFrm &link = app.link();
        gui::SpectraView *chart = app.FrmMain->DataPage->DataChart;
        const acquisition::MeasurementTable &table = app.MessGrid;

        const double c0 = cpuSeconds();
        // Pieces of 512 bytes (20 ms each on the line), as the serial port hands them over. A probe
        // timer every 10 ms measures how late the event loop serves it.
        QEventLoop loop;
        qsizetype pos = 0;
        QTimer feed;
        feed.setTimerType(Qt::PreciseTimer);
        feed.setInterval(static_cast<int>(std::lround(512 * 10.0 / 256000.0 * 1000.0)));
        QObject::connect(&feed, &QTimer::timeout, [&]() {
            if (pos < bytes.size()) {
                link.RSReceiveData(bytes.mid(pos, 512));
                pos += 512;
            } else if (!chart->drawing() && table.rowCount() == table.resultCount() + 2) {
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
        rows = table.resultCount();
        series = app.DataChart.seriesCount();
        drawn = chart->drawnCurves();
        if (qEnvironmentVariableIsSet("ORBANE_BENCH_SCREENSHOT"))
            app.FrmMain->grab().save(qEnvironmentVariable("ORBANE_BENCH_SCREENSHOT"));
    }
    if (rows != n || series != n || drawn != n)
        state.SkipWithError("the upload did not arrive completely");
    state.counters["cpu_percent_of_wire_time"] = 100.0 * cpu / static_cast<double>(state.iterations()) / wire;
    state.counters["max_event_loop_delay_ms"] = worst;
    state.counters["wire_s"] = wire;
}
BENCHMARK(BM_Upload1000RecordsIntoTheDataPage)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->ArgNames({"records", "log_window"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
