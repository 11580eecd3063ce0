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
    // The opening of a calibration: the instrument's identification (its serial number names the
    // protocol files), the readings per average when given (0 keeps the run's) and the chart pictures
    // saved as the window saves them. 0, or the exit status after the failure has been printed.
    int identify(int averaging = 0);
    Context &context;
    calibration::CalibrationRun run;
    Interrupt interrupt;
};

// Asks on stderr and waits for a line on stdin inside the running procedure. Enter is success; Ctrl+C
// (also when it ends the input first) and the procedure's stop are a stop; a lost port, no answer
// within 30 minutes and an ended input are failures that say which.
Result askOnTerminal(calibration::CalibrationRun &run, const QString &question);

} // namespace orbane::cli
