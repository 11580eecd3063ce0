#pragma once

// The step logs and chart pictures of a calibration run in the folder "FACTORYCALIBRATION": file names
// are the serial number (padded with "0" to five characters) followed by a fixed suffix per step. A log
// holds the lines of the device-link log, which the procedures empty when they start, so each file is
// the exchange of one step. The chart picture is drawn by the front end (the window's chart, or the
// command line's picture of the session's chart) through CalibrationRun::saveCalImg.

#include "calibration/calibrationrun.h"

#include <QString>

namespace orbane::calibration {

// Suffix of a chart picture (0..11) and of a step log (0..8); empty outside the tables.
QString calImgSuffix(int index);
QString memoSuffix(int index);

// The serial number text of the file names: left-padded with "0" to at least five characters.
QString padSerial(const QString &sn);
// The run's serial number for file names: the operator's field when set, else the connected instrument's;
// empty when that is not a plain serial (letters and digits), so no file lands outside the folder.
QString protocolSerial(const CalibrationRun &run);
// Before a procedure sends its first command: the serial can name the files and the folder can be
// created and written (a probe file is written and removed). A failure names what is wrong.
Result checkProtocolFolder(const CalibrationRun &run);

// The path of a chart picture or step log; empty for an index outside its table or without a plain
// serial (nothing is saved under the bare folder name).
QString calImgPath(const CalibrationRun &run, int index);
QString memoPath(const CalibrationRun &run, int index);

// The receive log as the step log file: one line per log line, CR LF, in the system's 8-bit encoding.
QByteArray memoBytes(const QStringList &lines);

// SaveMemo: writes the device-link log to the step log `index` (through a temporary file), creating the
// folder when missing. The padded serial is written back into run.snEdit when the operator set one. A
// failure is also shown as the run's status, so the operator sees it even when the step goes on.
Result SaveMemo(CalibrationRun &run, int index);
// SaveCalImg: the chart picture through the front end's hook; the file name, empty when none was saved
// (an index outside the table saves nothing). Padding and failure report as for SaveMemo.
QString SaveCalImg(CalibrationRun &run, int index);

// CalibCurvesClick ("Kalibrationskurven"): the white reference on the main result chart: the series
// UVDSERIES titled "REF" and series 14 titled "F" are shown in the legend, cleared and made active; "REF"
// gets 99 x the D65 spectrum for 400..700 nm.
void CalibCurves(ChartModel &chart);

} // namespace orbane::calibration
