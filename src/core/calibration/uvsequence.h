#pragma once

// The UV glass sequence ("Kalibration auf UV Glas Referenz (ca 10min)"): the peak-intensity polynomial
// reset, then on the UV glass the UV365H calibration, the UV256 intensity calibration, the F365 and the
// F256 colour slopes, each followed by the elapsed time and 10 s for the instrument (20 s after
// UV365H), and last the UV365 peak on the white tile. One calibration procedure: "Stop Process" ends
// the running step and no later step starts; a step that fails ends the sequence with its message,
// so success is only reported when every step ran.

#include "calibration/calibrationrun.h"
#include "calibration/colour.h"
#include "calibration/uvcalibration.h"

#include <QString>

#include <functional>

namespace orbane::calibration {

// The message after a complete sequence (one text, CR LF between its lines).
QString uvSequenceDoneMessage();
// "Prozess wurde abgebrochen."
QString uvSequenceStoppedMessage();
// Elapsed time as the status panel shows it: whole minutes ":" the remaining whole seconds ("3:7").
QString elapsedText(qint64 ms);

struct UvSequenceHooks {
    // The operator puts the instrument on the white tile before the UV365 peak (false: not measured).
    std::function<bool()> askPositioned;
    // The elapsed time after each step (the window's status panel 0).
    std::function<void(const QString &)> elapsed;
    // The UV glass steps are done and the white tile comes next (the window selects the White page).
    std::function<void()> beforePeak;
};

// Pauses between the steps, in ms (scaled with the link's time scale).
constexpr int kUvSequencePauseMs = 10000;

struct UvSequenceResult : Result {
    qint64 elapsedMs = 0;
    int stepsDone = 0; // of 5
};

UvSequenceResult UVCalibration(CalibrationRun &run, SlopeGrids &grids, const UvSequenceHooks &hooks,
                               UvOutputs *out = nullptr);

} // namespace orbane::calibration
