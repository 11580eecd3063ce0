#pragma once

// The calibration pictures of the folder "FACTORYCALIBRATION" drawn from the session's result chart
// (the core's chart model), so the window and the command line save the same picture for the same
// state: 1024 x 600 pixels, 310..880 nm, the left axis as the procedure left it (fixed or automatic),
// written as a 24-bit Windows bitmap through a temporary file.

#include "calibration/calibrationrun.h"

#include <QImage>
#include <QString>

namespace orbane::report {

QImage calibrationPicture(const ChartModel &chart);
// The picture of step `index` under the run's serial; the file name, empty when nothing was saved.
QString saveCalibrationPicture(calibration::CalibrationRun &run, int index);
// Sets run.saveCalImg to saveCalibrationPicture.
void installCalibrationPictures(calibration::CalibrationRun &run);

} // namespace orbane::report
