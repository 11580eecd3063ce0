#pragma once

// The instrument's EEPROM as the calibration pages show it: the user words, the factory words, the
// calibration data items and the four calibration tables (UV365H, UV365L, VIS, white integration
// time), one row per value with its name, address, size and value. A value that was not read (time-
// out, refusal, unreadable reply, stop) is marked as such and never shows an earlier value. The read
// of everything is one procedure with progress; single values are read and written by row or, on the
// spectral page, by the access mode `EEGrid`.

#include "calibration/calibrationrun.h"

#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace orbane::calibration {

enum class ImageArea { User, Factory, CalData, UV365H, UV365L, VIS, WhiteIT };
constexpr int kImageAreaCount = 7;

constexpr std::uint32_t kFactoryEepromBase = 0x70000;
constexpr std::uint32_t kUV365HTable = 0x71000;
constexpr std::uint32_t kUV365LTable = 0x71900;
constexpr std::uint32_t kVisTable = 0x72200;
constexpr std::uint32_t kWhiteITTable = 0x726B0;
constexpr int kUVTableRows = 570;
constexpr int kVisTableRows = 300;
constexpr int kWhiteITPixels = 288;
constexpr std::uint32_t kBase365Address = 0x7002A; // EE_BASE365, the F365 integration-time offset

// The byte of pixel p in the white integration-time table: within each long the lowest pixel is the
// least significant byte.
std::uint32_t whiteITAddress(int pixel);
// The pixel of a byte address of that table; -1 outside it.
int whiteITPixel(std::uint32_t address);
// Pixels 4m..4m+3 from long m of the table: the low nibble of each byte, least significant first.
std::array<int, 4> whiteITSteps(std::uint32_t longValue);

struct ImageRow {
    QString name; // item name, wavelength label or pixel index
    std::uint32_t address = 0;
    int size = 2;                       // bytes
    std::optional<std::uint32_t> value; // empty: not read

    QString valueText() const; // decimal, or "not read"
    QString hexText() const;   // two digits per byte, or "not read"
};

class EepromImage {
public:
    EepromImage(); // every row named and addressed, nothing read

    static QString areaName(ImageArea area); // "UEEPROM", "EEPROM", "CALDATA", "UV365H", ...
    std::vector<ImageRow> &rows(ImageArea area) { return m_rows[static_cast<size_t>(area)]; }
    const std::vector<ImageRow> &rows(ImageArea area) const { return m_rows[static_cast<size_t>(area)]; }
    int rowCount() const;

    // Marks every value as not read.
    void clearValues();
    // Sets every row of this address and size (one address can be shown on two pages).
    void setValue(std::uint32_t address, int size, std::optional<std::uint32_t> value);
    // The UV tables' labels from the sensor polynomial c0..c5: wavelength of the row's pixel, 2 decimals.
    void labelUVTables(const std::array<double, 6> &c);

    QStringList sensorPolynomial;  // c0..c5 as the instrument listed them; empty when not read
    std::optional<int> f365Offset; // EE_BASE365 as a signed 16-bit value

    // One line per row: area, name, address (5 hex digits), size, value, hex value; tab-separated.
    QStringList lines() const;

private:
    std::array<std::vector<ImageRow>, kImageAreaCount> m_rows;
};

// "Alles  auslesen": connect, then the sensor polynomial, the user words, the factory words, the
// F365 offset and the calibration data read-out (polynomial listing, data items, the UV, VIS and
// white integration-time tables), each region after a pause of 1 s. Goes on after a value that was
// not read; five read time-outs in a row end it (the instrument does not answer any more), as do a
// stop and a lost port. Every value not read is left marked; the result names them. Ticks Sensor
// item 0 when the polynomial came.
Result readEverything(CalibrationRun &run, EepromImage &image);

// "Read All" of the user or factory page: every word of that table, in row order.
Result readTableWords(CalibrationRun &run, EepromImage &image, ImageArea area);
// "Read CAL": the calibration data read-out alone (polynomial listing, data items, the UV, VIS and
// white integration-time tables).
Result readCalibrationData(CalibrationRun &run, EepromImage &image);

// The default groups the EEPROM pages restore: the factory words ("ED 20", up to 100 s), the user words
// ("Ed", sent without a wait), the UV365H, UV365L and VIS tables ("ED 02", "ED 04", "ED 08", 30 s).
enum class DefaultGroup { Factory, User, UV365H, UV365L, VIS };
QString defaultGroupCommand(DefaultGroup g); // "ED 20", "Ed", ...
// Restores one group; the status ends with the time it took.
Result restoreDefaultGroup(CalibrationRun &run, DefaultGroup g);

// A value typed into an editor: decimal, or hexadecimal after "$". Empty for anything else (letters,
// an empty field), so a typing slip is never written as 0.
std::optional<std::int64_t> editorValue(const QString &text);
// An address typed as one to five hexadecimal digits; empty otherwise.
std::optional<std::uint32_t> editorAddress(const QString &text);

// Access modes of the spectral page's single-value editor (`EEGrid`).
enum EEGridMode {
    EEGridAddress = 0, // a long at a typed address
    EEGridUV365H = 1,
    EEGridUV365L = 2,
    EEGridVIS = 3,
    EEGridWhiteIT = 4, // byte access
    EEGridCalWord = 7, // 5 + item size
    EEGridCalLong = 9,
};

struct SpectralCell {
    int EEGrid = EEGridAddress;
    std::uint32_t address = 0;
};
// The cell a selected row stands for: the mode of its table and its address. Empty for the user and
// factory tables (they have editors of their own) and rows that do not exist.
std::optional<SpectralCell> spectralCell(const EepromImage &image, ImageArea area, int row);

// The spectral page's get and put. The value read (or written and confirmed) goes into the rows at its
// address; a value that does not fit the mode's width is refused before anything is sent.
Result getSpectralValue(CalibrationRun &run, EepromImage &image, const SpectralCell &cell, std::uint32_t *value);
Result putSpectralValue(CalibrationRun &run, EepromImage &image, const SpectralCell &cell, std::int64_t value);
// The user and factory tables' editors: one word of row `row`.
Result getTableWord(CalibrationRun &run, EepromImage &image, ImageArea area, int row, std::uint32_t *value);
Result putTableWord(CalibrationRun &run, EepromImage &image, ImageArea area, int row, std::int64_t value);

} // namespace orbane::calibration
