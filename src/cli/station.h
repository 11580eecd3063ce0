#pragma once

// The calibration run of one `orbane-cli calibrate` command on the open session: a line on stderr for
// every step with how far the procedure has come (a bar that redraws itself when stderr is a
// terminal), and Ctrl+C or termination as the window's "Stop Process".

#include "command.h"
#include "interrupt.h"

#include "calibration/calibrationrun.h"

namespace orbane::cli {

// Step lines of the run on stderr: "[ 42%] text" per step; on a terminal the progress between steps
// redraws one bar line in place.
void reportSteps(calibration::CalibrationRun &run);

struct Station {
    explicit Station(Context &c);
    calibration::CalibrationRun run;
    Interrupt interrupt;
};

} // namespace orbane::cli
