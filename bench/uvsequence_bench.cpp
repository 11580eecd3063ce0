// The whole UV glass sequence (UV365H, UV256, both colour slope sets, the UV365 peak on white) with the
// main chart shown: how long it takes and the longest delay of the event loop meanwhile (a 5 ms timer's
// lateness: what the operator feels as a window that does not answer).
//
// UvSequence/pty/P runs against orbane-sim in a process of its own through a pseudo-terminal. P is the
// simulator's pace in percent: 100 is the instrument's real pace with the program's own pauses in full
// (about ten minutes); 0 answers at once with the program's pauses at a twentieth.
//   orbane_bench --benchmark_filter='UvSequence/pty/100'

#include "analysis/colorimetry.h"
#include "calibration/calibrationrun.h"
#include "calibration/colour.h"
#include "calibration/referenceemission.h"
#include "calibration/uvsequence.h"
#include "session/instrumentsession.h"
#include "settings/configfiles.h"
#include "views/chartview.h"

#include "loopdelay.h"
#include "simonpty.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace orbane;

namespace {

void BM_UvSequenceOnPty(benchmark::State &state) {
    const double pace = static_cast<double>(state.range(0)) / 100.0;
    double worstDelayMs = 0, seconds = 0;
    for (auto _ : state) {
        resetDeviceState();
        QTemporaryDir home;
        SimOnPty simOnPty(pace);
        QProcess &sim = simOnPty.process;
        sim.write("sample uv-glass\n");
        QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/ORBANEF365F256.txt"),
                    home.filePath(QString::fromLatin1(calibration::kReferenceEmissionFile)));
        QFile ini(home.filePath(QString::fromLatin1(settings::kCalIniName)));
        if (!ini.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the calibration INI");
            return;
        }
        ini.write("[ORBANE]\r\nF365_X=31,5400\r\nF365_Y=32,9700\r\nF365_Z=59,0000\r\n"
                  "F256_X=23,00\r\nF256_Y=22,54\r\nF256_Z=14,84\r\n");
        ini.close();

        session::InstrumentSession session(home.path() + QLatin1Char('/'));
        session.usePath(simOnPty.link);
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
        calibration::SlopeGrids grids;
        grids.SetSlopeGridValues(settings::CalIniFile(ini.fileName()), analysis::WideGamutRGB);
        if (!run.connect()) {
            state.SkipWithError("no identification");
            return;
        }
        calibration::UvSequenceHooks hooks;
        hooks.askPositioned = [&sim] {
            sim.write("sample white\n");
            sim.waitForBytesWritten(1000);
            return true;
        };

        LoopDelayProbe probe;
        QElapsedTimer clock;
        clock.start();
        probe.start();
        const calibration::UvSequenceResult r = calibration::UVCalibration(run, grids, hooks);
        probe.stop();
        worstDelayMs = probe.worstMs();
        seconds = clock.elapsed() / 1000.0;
        if (!r) {
            state.SkipWithError(r.text().toStdString().c_str());
            return;
        }
    }
    state.counters["seconds"] = seconds;
    state.counters["max_loop_delay_ms"] = worstDelayMs;
}

BENCHMARK(BM_UvSequenceOnPty)->Name("UvSequence/pty")->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
