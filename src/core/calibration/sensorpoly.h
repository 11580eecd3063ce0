#pragma once

// The sensor wavelength polynomial: six coefficients c0..c5 (lambda(i) = c0 + c1 i + ... + c5 i^5 nm for
// pixel i) from the sensor maker's calibration sheet, kept in the link's sensor grid and stored by the
// instrument as 8-byte doubles in slots 0..5 of block 0x7FF00. Read ("Ec"), pasted from the clipboard,
// written slot by slot and restored to the instrument's own default ("ED 40"); each is a calibration
// procedure of its own, so the operator's stop ends it at once.

#include "calibration/calibrationrun.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>

namespace orbane::calibration {

constexpr int kSensorPolyRows = 6;

// Clipboard text into grid cells from row `row` on. The text is cut into fields at each TAB or line end
// (CR LF, CR or LF); every "{", "}", ";" and blank at either end is removed from a field and "," becomes
// ".". An empty field is skipped without taking a row; fields beyond the last row are dropped. So a row
// copied from the sheet (TAB-separated, decimal commas) and a C-style list with one value a line both
// fill consecutive rows. Returns the grid with the pasted cells; rows not reached keep their text.
QStringList pastePolynomialCells(QStringList grid, int row, const QString &text);
// True when a cell holds one number and nothing else (a decimal comma, and one trailing "." or "," as a
// C-style list leaves it, are allowed) whose value is finite: the check before a cell is written, and
// of a value the instrument lists.
bool isPolynomialNumber(const QString &cell);

// "Ec", waiting up to 10000 ms for the last sensor line ("SENSOR 5"); the link's reply handling fills the
// grid. The sensor rows are emptied first, so a row the instrument did not send stays empty rather than
// showing an earlier value (and an empty row is never written back). A row that did not come or whose
// value is not a clean number (cut short, garbage) is emptied and the read fails naming the rows.
// Ticks Sensor item 0 when every row was read.
Result readSensorPolynomial(CalibrationRun &run);

// Writes each non-empty row r of the sensor grid (read as a number) into slot r of block 0x7FF00,
// waiting up to 10000 ms for its "SENSOR" line, 200 ms apart. A cell that is not a number (pasted
// garbage) refuses the whole write before anything is sent. A slot that is not confirmed ends the
// write, naming the slot; what was written before stays. Ticks Sensor item 1.
Result writeSensorPolynomial(CalibrationRun &run);

// The coefficients c0..c5 of the grid's cells: an empty cell counts as 0; a cell that is not a number
// gives none, with *why naming its row.
std::optional<std::array<double, 6>> sensorCoefficients(const QStringList &cells, QString *why);

// "ED 40": the instrument restores the sensor maker's polynomial (up to 30000 ms).
Result restoreSensorPolynomialDefault(CalibrationRun &run);

} // namespace orbane::calibration
