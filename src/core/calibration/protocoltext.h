#pragma once

// The text protocol of a calibration ("SAVE" on the Start page): every table and field of the
// calibration window as it stands, in a fixed order, into FACTORYCALIBRATION/ORBANE_<sn>_<YYYYMMDDHHNN>.txt
// (the minute in the name, so protocols accumulate). Lines end with CR LF, as the step logs do, since
// the files are read on the factory's Windows machines; the text is in the system's 8-bit encoding.
// A grid is written one line per row, every cell followed by a TAB (so every grid line ends with one).
// The content is gathered by the front end (the window from its controls, the command line from the
// instrument's EEPROM image), so both write the same file for the same state.

#include "calibration/calibrationrun.h"
#include "calibration/eepromimage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace orbane::calibration {

using GridRows = QList<QStringList>;

struct ProtocolContent {
    QDateTime fertigung, eichung; // manufacturing and calibration date (Fertigungsdatum, Eichdatum)
    QStringList sensorPolynomial; // the cells of SensorPolgrid
    GridRows user, factory, calData;         // UEEPROMGrid, EEPROMGrid, CALDataGrid
    GridRows ledPwr;                         // LEDPwrGrid
    QString tempVis;                         // TempVISEdit
    GridRows wit, wcal;                      // WITGrid, WCalGrid
    QString intW;                            // IntWEdit
    QString temp365, intVisF365, intGlas;    // Temp365Edit, IntVisF365Edit, IntGlasEdit
    QString temp256, intVis256, f256zuF365;  // Temp256Edit, IntVis256Edit, F256zuF365Edit
    GridRows uv365h, uv365l;                 // UV365HCalGrid, UV365LCalGrid
    GridRows slope, slope255;                // SlopeGrid, Slope255Grid
    QString eeTemp0, eeTemp1;                // EETEMP0Edit, EETemp1Edit
};

// The separator line: 86 "-".
QString protocolSeparator();
// "yyyy.mm.dd:hh-nn-ss".
QString protocolDateText(const QDateTime &t);
// folder + "/ORBANE_" + sn + "_" + YYYYMMDDHHNN + ".txt"; sn as given (already padded).
QString protocolFileName(const QString &folder, const QString &sn, const QDateTime &now);
// The lines of the protocol of serial sn written to fileName.
QStringList protocolLines(const ProtocolContent &c, const QString &sn, const QString &fileName);

// The grids as the EESPEKTRAL, UEEPROM and EEPROM pages show an image: user and factory rows are name,
// value, hex; CALDATA rows name, address, value; UV and VIS rows label, value, address; the white
// integration-time rows pixel and step. Values not read are "not read" once anything was read, else empty.
GridRows imageGrid(const EepromImage &image, ImageArea area, bool readTried);

// SaveChartbtnClick: pads the run's serial (written back into run.snEdit), creates the folder and writes
// the protocol through a temporary file. *fileName receives the path; a failure names it.
Result SaveChart(CalibrationRun &run, const ProtocolContent &c, const QDateTime &now, QString *fileName = nullptr);

} // namespace orbane::calibration
