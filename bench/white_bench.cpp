// The white-tile sequence with the main chart shown: how long it takes and the longest delay of the
// event loop meanwhile (a 5 ms timer's lateness: what the operator feels as a window that does not
// answer).
//
// WhiteTile/pty/P runs against orbane-sim in a process of its own through a pseudo-terminal, as a real
// instrument is reached; WhiteTile/demo/P against the in-process demo instrument, whose own work (it
// saves its state file after every EEPROM write) then runs on the same thread. P is the simulator's
// pace in percent: 100 is the instrument's real pace with the program's own pauses in full and takes
// about a minute; 0 answers at once with the program's pauses at a twentieth, as the tests run it.
//   orbane_bench --benchmark_filter='WhiteTile/pty/100'

#include "calibration/calibrationrun.h"
#include "calibration/white.h"
#include "demoinstrument.h"
#include "session/instrumentsession.h"
#include "siminstrument.h"
#include "views/chartview.h"

#include "loopdelay.h"
#include "simonpty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace orbane;

namespace {

void runSequence(benchmark::State &state, bool pty) {
    const double pace = static_cast<double>(state.range(0)) / 100.0;
    double worstDelayMs = 0, seconds = 0, check = 0;
    for (auto _ : state) {
        resetDeviceState();
        QTemporaryDir home;
        session::InstrumentSession session(home.path() + QLatin1Char('/'));
        std::unique_ptr<SimOnPty> sim;
        if (pty) {
            sim = std::make_unique<SimOnPty>(pace);
            session.usePath(sim->link);
        } else {
            sim::DemoInstrument::install(session)->instrument().setSpeed(pace);
            session.usePath(QStringLiteral("demo"));
        }
        if (!session.link().openPort()) {
            state.SkipWithError("the instrument does not open");
            return;
        }
        if (pace <= 0)
            session.link().setTimeScale(0.05);
        gui::ChartView view(&session.ResChart);
        view.resize(1000, 600);
        view.show();
        calibration::CalibrationRun run(session);
        calibration::WhiteOutputs out;
        if (!run.connect()) {
            state.SkipWithError("no identification");
            return;
        }

        LoopDelayProbe probe;
        QElapsedTimer clock;
        clock.start();
        probe.start();
        const calibration::SequenceResult r = calibration::CalibOnWhite(run, out);
        probe.stop();
        worstDelayMs = probe.worstMs();
        seconds = clock.elapsed() / 1000.0;
        check = run.CalWProtocol.noise[1];
        if (!r) {
            state.SkipWithError(r.text().toStdString().c_str());
            return;
        }
    }
    state.counters["seconds"] = seconds;
    state.counters["max_loop_delay_ms"] = worstDelayMs;
    state.counters["check_percent"] = check * 100;
}

void BM_WhiteTileOnPty(benchmark::State &state) {
    runSequence(state, true);
}
void BM_WhiteTileOnDemo(benchmark::State &state) {
    runSequence(state, false);
}

BENCHMARK(BM_WhiteTileOnPty)->Name("WhiteTile/pty")->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WhiteTileOnDemo)->Name("WhiteTile/demo")->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
