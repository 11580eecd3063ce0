/*
 * Runs the UV steps one after another inside a single run.run procedure and returns one result for
 * the whole. Port, protocol folder and polynomial reset come first; then a local table of four
 * steps is walked in order, and the peak on the white tile follows outside the table because it
 * needs its own hook. The first step or pause that does not succeed ends the lambda at once, and
 * the count and clock kept outside it still tell how far it got.
 */
#include "calibration/uvsequence.h"

#include "acquisition/mainchart.h"
#include "calibration/polynomials.h"
#include "calibration/protocolfiles.h"
#include "calibration/runsteps.h"

#include <QElapsedTimer>

namespace orbane::calibration {

QString uvSequenceDoneMessage() {
    return QStringLiteral("UV Kalibration erfolgreich abgeschlossen.\r\n"
                          "- UV F365 Kalibration auf Fluoreszenzweiß durchgeführt\r\n"
                          "- UV F256:F365 bestimmt und Kalibriert\r\n"
                          "- ORBANE F365 Matrix bestimmt\r\n"
                          "- ORBANE F256 Matrix bestimmt\r\n"
                          "- UV Peak auf Weißkachel bestimmt.");
}

QString uvSequenceStoppedMessage() {
    return QStringLiteral("Prozess wurde abgebrochen.");
}

// Negative times count as 0. Seconds are not padded and hours are not split off: 3725000 ms are
// 3725 s and give "62:5".
QString elapsedText(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60);
}

UvSequenceResult UVCalibration(CalibrationRun &run, SlopeGrids &grids, const UvSequenceHooks &hooks, UvOutputs *out) {
    UvSequenceResult result;
    QElapsedTimer clock;
    const Result r = run.run(QStringLiteral("UV Calibration"), [&](session::Procedure &p) -> Result {
        acquisition::ClearChart(run.session().ResChart, &run.session().FreqChart, 0);
        if (!run.link().openPort())
            return Result::failure(QStringLiteral("UV calibration: the instrument's port cannot be opened"));
        // The pictures and logs of every step must have a place before the first command is sent.
        if (Result folder = checkProtocolFolder(run); !folder.ok)
            return folder;
        // Started after the checks, so they do not count as elapsed time. A run that returns
        // earlier leaves the clock invalid, which the end of this function turns into 0 ms.
        clock.start();
        auto tellElapsed = [&] {
            if (hooks.elapsed)
                hooks.elapsed(elapsedText(clock.elapsed()));
        };
        // The instrument needs its time after each step before the next one measures.
        auto rest = [&](int times) -> Result {
            for (int i = 0; i < times; ++i)
                if (run.link().pause(kUvSequencePauseMs) == link::WaitEnd::Aborted)
                    return p.stopped();
            return Result::success();
        };
        struct Step {
            const char *name;
            std::function<Result()> body;
            int rests;
        };
        const Step steps[] = {
            {"UV365H calibration", [&] { return UV365HCalibration(run, p, out); }, 2},
            {"UV256 intensity calibration",
             [&] {
                 Result r = UV256CalibrationInt(run, p, out);
                 if (r.ok)
                     p.setStatus(QStringLiteral("F256 Calibration finished."));
                 return r;
             },
             1},
            {"F365 colour slopes", [&] { return measureF365Slopes(run, p, grids); }, 1},
            {"F256 colour slopes", [&] { return measureF256Slopes(run, p, grids); }, 1},
        };
        p.setStatus(QStringLiteral("Reset peak intensity polynomial..."));
        if (Result reset = resetPeakPolynomial(run, p); !reset.ok)
            return reset;
        for (const Step &s : steps) {
            // Catches a stop requested while no pause was waiting, before the next step sends
            // anything.
            if (p.stopRequested())
                return p.stopped();
            Result step = s.body();
            if (!step.ok) {
                steps::endStatus(run.link(), p, step);
                // Failures get the step's name in front, such as "F365 colour slopes: ...". A stop
                // keeps its own text.
                if (!step.stopped)
                    step.error = QStringLiteral("%1: %2").arg(QLatin1String(s.name), step.error);
                return step;
            }
            // Counted before the pause: a stop during the pause after the second step still
            // reports 2.
            ++result.stepsDone;
            tellElapsed();
            if (Result wait = rest(s.rests); !wait.ok)
                return wait;
        }
        if (hooks.beforePeak)
            hooks.beforePeak();
        Result peak = UV365PeakOnWhite(run, p, hooks.askPositioned, out);
        if (!peak.ok) {
            steps::endStatus(run.link(), p, peak);
            if (!peak.stopped)
                peak.error = QStringLiteral("UV365 peak: ") + peak.error;
            return peak;
        }
        ++result.stepsDone;
        p.setStatus(QStringLiteral("UV Calibration finished: ") + elapsedText(clock.elapsed()));
        return Result::success();
    });
    // Replaces the Result base part alone; stepsDone, counted through the lambda's reference,
    // keeps its value.
    static_cast<Result &>(result) = r;
    result.elapsedMs = clock.isValid() ? clock.elapsed() : 0;
    return result;
}

} // namespace orbane::calibration
