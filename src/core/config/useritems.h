#pragma once

// How the user-configuration words of the instrument are shown and edited: one table row per word
// that the configuration window and `orbane-cli config` show in a grid or as a number (row, unit,
// scale, decimals, clamps), the 32-bit function word with its named bits, the two-letter device name,
// the wavelength-calibration code and the device-settings XML file. The window and the command line
// both go through here, so a value is shown and stored the same way everywhere.

#include "records/devicerecords.h"
#include "result.h"

#include <QList>
#include <QLocale>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace orbane::config {

// The grids of the configuration window.
enum class Grid { Peak, Dullness, Tolerance };

// One user word shown as a number: stored = shown x scale, clamped to [min, max] before rounding.
struct GridItem {
    int item; // element of ORBANE.USEREE
    Grid grid;
    int row;      // row of its grid
    bool nm;      // shown with the unit "nm"
    int scale;    // 1, 10, 100 or 1000
    int decimals; // of the shown text: 0 for whole numbers, else 1 or 2
    int min;      // clamp of the stored value (the 16-bit range where the instrument sets none)
    int max;
};

// Every grid word in the order of the grids (peak rows 0-11, dullness rows 0-4, tolerance rows 0-2).
const QList<GridItem> &gridItems();
// The row of a word, or null when it is not shown in a grid.
const GridItem *gridItem(int item);
// The words of one grid in row order.
QList<GridItem> gridRows(Grid grid);

// The shown text of a stored word: whole numbers plain ("310nm", "5"), scaled ones as fixed point in
// the locale's format without group separators ("0,05" in German).
QString shownText(const GridItem &g, std::int16_t stored, const QLocale &locale = QLocale());
// The stored word for a cell text: read with GetVal (comma or point, units and other characters
// ignored; no number reads as 0), times the scale, clamped, rounded half to even.
std::int16_t storedValue(const GridItem &g, const QString &text);

// A stored word held to the row's clamps: what the window stores for it after showing it and
// reading its cell back.
std::int16_t clampedStored(const GridItem &g, int stored);
// True when GetVal finds a number in a cell text (a digit); a text without one reads as 0.
bool cellHasNumber(const QString &text);
// "Peak", "Dullness", "Tolerance".
QString gridName(Grid grid);
// The note for a cell that held no number: "Peak row 'Minimum distance': no number, 5 stored".
QString noNumberNote(const GridItem &g, const QString &rowCaption, std::int16_t stored,
                     const QLocale &locale = QLocale());

// The dullness threshold curve from the dullness grid's cell texts (rows 0-4: start, end, level,
// decay, rest): the level from start to end, falling to the rest level at the decay wavelength and
// holding it up to 880 nm. Missing cells read as 0.
QList<QPointF> dullnessThreshold(const QStringList &cells);

// --- function set ---
// The built-in entries of the function list, bit 0 first (a loaded language replaces them by 17).
const QStringList &functionNames();
// EE_FUNCH x 65536 + EE_FUNCL with the low word unsigned.
quint32 functionWord(const TOrbane &o);
void setFunctionWord(TOrbane &o, quint32 word);
// Entry i checked <=> bit i set, for i below count (and below 32).
QList<bool> functionChecks(quint32 word, int count);
quint32 functionWordFromChecks(const QList<bool> &checks);

// --- device name ---
// High byte first character, low byte second.
QString deviceName(std::int16_t word);
// The text padded with "A" to two characters; characters beyond the second are ignored, characters
// outside Latin-1 count as "?".
std::int16_t deviceNameWord(const QString &text);

// True when every character is printable ASCII (space to "~"), the only characters a device name takes.
bool deviceNameAccepted(const QString &text);
// The refusal of a device name with other characters.
QString deviceNameRefusal();
// The note when an empty device name was stored as "AA".
QString emptyDeviceNameNote();
// The word on one line: its two characters when both are printable ASCII, else "0xHHHH".
QString deviceNameShown(std::int16_t word);

// --- wavelength calibration ---
// The digit after "EH": reference (0 "Hamamatsu", 1 "Lumilass") + 2 x fitting (0 nm, 1 THz).
inline int spectralCode(int reference, int fitting) {
    return reference + 2 * fitting;
}
struct WavelengthCalibration {
    int reference = 0;
    int fitting = 0;
};
// The instrument's "Wavelength calibration ..." text; empty when the text names no reference.
std::optional<WavelengthCalibration> parseWavelengthCalibration(const QString &reply);

// --- radio groups ---
const QStringList &resolutionNames(); // EE_WLRES
const QStringList &substrateNames();  // EE_SUBSTRATE
const QStringList &referenceNames();  // reference of the wavelength calibration
const QStringList &fittingNames();

// --- device-settings file ---
// The file's bytes: Latin-1, CR LF line ends, one element per line; "&", "<" and ">" of the device
// name are written as entities.
QByteArray settingsXml(const TOrbane &o);
// Writes it atomically; the result names the file and the system's reason when it cannot be written.
Result writeSettingsXml(const QString &path, const TOrbane &o);

} // namespace orbane::config
