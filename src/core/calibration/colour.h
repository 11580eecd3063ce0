#pragma once

// Colour calibration: the instrument converts the three signals of its colour sensor (R, G, B) to XYZ with
// a 3 x 3 matrix it keeps in EE_RGB00 .. EE_RGB22 (elements x 10000, signed words), after scaling each
// signal by a slope per excitation (EE_UV365SLOPER/G/B, EE_UV256SLOPER/G/B, 10000 = 1.0).
//
// The colour space chosen in the window (17 spaces, INI "CSPACE") gives the matrix written into the
// instrument and the conversion of the reference glass's target XYZ (ORBANECAL.INI, section "ORBANE",
// F365_X .. F256_Z with a decimal comma) into the target RGB. A slope measurement sets the slopes of one
// excitation to 1.0, measures the glass and writes target / signal per channel, so the instrument then
// reports the target for that glass.
//
// Targets that are not numbers, matrix cells that are not numbers or do not fit a signed word and slopes
// that do not fit a word are refused with a message before anything is sent. A slope measurement whose
// spectrum brings no colour line writes no slope (the slopes then stay at 1.0).

#include "analysis/colorimetry.h"
#include "calibration/calibrationrun.h"
#include "settings/configfiles.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace orbane::calibration {

constexpr std::uint32_t kRgbMatrixAddress = 0x7005A;  // EE_RGB00; element j at + 2 j (row by row)
constexpr std::uint32_t kUv365SlopeAddress = 0x70054; // EE_UV365SLOPER, G and B follow
constexpr std::uint32_t kUv256SlopeAddress = 0x7004E; // EE_UV256SLOPER, G and B follow
constexpr std::uint32_t kTempQm256Address = 0x7001E;  // EE_TEMPQM256
constexpr int kSlopeOne = 10000;                      // a slope of 1.0
constexpr int kDefaultColourSpace = 3;                // "CSPACE" when the INI has none

// Items of the Spectral check list ticked by the slope measurements.
constexpr int kSpectralItemF365Slopes = 6; // "ORBANE RGB F365 Kalibration"
constexpr int kSpectralItemF256Slopes = 7; // "ORBANE RGB F256 Kalibration "

// The excitation a slope set belongs to.
enum class SlopeLight { F365, F256 };

// --- colour space and matrix ---

// The ordinal used for a list index: the index itself inside 0..16, else the default space (3).
int colourSpaceOrdinal(int index);
analysis::T3x3Matrix xyzToRgbMatrix(int index);
analysis::T3x3Matrix rgbToXyzMatrix(int index);

// A matrix cell as XYZMatrix shows it: 7 decimals in a field of 8.
QString matrixCellText(double v, QChar point = QLatin1Char('.'));
// The nine cells (row by row) as numbers; none with *why naming the first cell that is not a number.
std::optional<analysis::T3x3Matrix> parseMatrixCells(const QStringList &cells, QString *why);

// The word stored for a matrix element: Round(element x 10000 + 0.5) (halves to even) as a signed 16-bit
// word, negatives as the low 16 bits of their two's complement (-2743 -> 0xF549). None with *why when the
// value lies outside -32768 .. 32767.
std::optional<quint16> matrixWord(double element, QString *why = nullptr);
// The element a stored word stands for (the inverse, for display and checks).
double matrixElement(quint16 word);

// --- targets ---

// The target XYZ of the reference glass from ORBANECAL.INI. A value that is not a plain number (decimal
// comma or point) is refused with a message naming the file, key and text; a missing key takes its
// default ("31,5400", "32,9700", "59,0000" / "23,00", "22,54", "14,84").
Result readColourTarget(const settings::CalIniFile &ini, SlopeLight light, std::array<double, 3> *xyz);
// True for the text of a plain decimal number ("31,54", "-0.5", "12").
bool isPlainNumber(const QString &text);

// --- slope grids ---

// SlopeGrid (F365, 7 columns) and Slope255Grid (F256, 6 columns): 4 rows of text each; row 0 the headers,
// rows 1..3 the channels R, G, B. Column 0 target RGB, 1 the target back in XYZ, 2 the measured signal,
// 3 the slope x 10000. The temperatures of the two measurements (hundredths of a degree) beside them.
class SlopeGrids : public QObject {
    Q_OBJECT

public:
    static constexpr int kRows = 4;
    static int columns(SlopeLight light) { return light == SlopeLight::F365 ? 7 : 6; }

    explicit SlopeGrids(QObject *parent = nullptr);

    QString cell(SlopeLight light, int row, int column) const;
    void setCell(SlopeLight light, int row, int column, const QString &text);

    // EETEMP0Edit (F365) and EETemp1Edit (F256).
    QString EETEMP0Edit, EETemp1Edit;
    void setTemperature(SlopeLight light, const QString &text);

    // Fills both grids from the targets of ini converted with colour space `space`: headers, target RGB
    // (4 decimals), the target back in XYZ, "10000" in SlopeGrid's slope column, the rest emptied. A
    // target that is not a number leaves its grid's value columns empty and is reported.
    Result SetSlopeGridValues(const settings::CalIniFile &ini, int space, QChar point = QLatin1Char('.'));
    // Fills one grid from a target XYZ.
    void setTarget(SlopeLight light, const std::array<double, 3> &xyz, int space, QChar point = QLatin1Char('.'));
    // UpdateSignalsClick: column 0 of SlopeGrid recomputed from its column 1 (the XYZ the operator may have
    // edited). A cell that is not a number is refused and nothing changes.
    Result UpdateSignals(int space, QChar point = QLatin1Char('.'));

    // The target RGB of a grid (column 0 of rows 1..3); none with *why when a cell is not a number.
    std::optional<std::array<double, 3>> targetRgb(SlopeLight light, QString *why) const;

signals:
    void changed();

private:
    std::array<std::array<QString, 7>, kRows> m_f365;
    std::array<std::array<QString, 7>, kRows> m_f256;
    std::array<std::array<QString, 7>, kRows> &grid(SlopeLight light) { return light == SlopeLight::F365 ? m_f365 : m_f256; }
    const std::array<std::array<QString, 7>, kRows> &grid(SlopeLight light) const {
        return light == SlopeLight::F365 ? m_f365 : m_f256;
    }
};

// The slope word of one channel: Round(target / signal x 10000); none (the channel keeps 10000) when the
// signal is not above 0; none with *why when the slope does not fit a word (1 .. 65535).
std::optional<quint16> slopeWord(double target, double signal, QString *why = nullptr);

// --- procedures ---

// SetCSpaceClick inside the caller's procedure: the nine words at 0x7005A + 2 j, each confirmed
// ("EE_PUT") and followed by 100 ms. Every element is checked before the first write.
Result writeColourMatrix(CalibrationRun &run, session::Procedure &p, const analysis::T3x3Matrix &m);
Result SetCSpace(CalibrationRun &run, const analysis::T3x3Matrix &m);

// The slope measurements inside the caller's procedure (also steps of the UV sequence): the slopes of the
// excitation set to 10000, the glass measured ("FS10000" / "FS00000"), the signals and slopes into the
// grid and the slopes written; the temperature shown (F256: also written to EE_TEMPQM256), the chart
// picture and the step log saved (4 and 7 / 5 and 8), Spectral item 6 / 7 ticked.
Result measureF365Slopes(CalibrationRun &run, session::Procedure &p, SlopeGrids &grids);
Result measureF256Slopes(CalibrationRun &run, session::Procedure &p, SlopeGrids &grids);
// The buttons "Messen 365" and "Messen 256" as calibration procedures of their own.
Result Mess365cal(CalibrationRun &run, SlopeGrids &grids);
Result Mess256cal(CalibrationRun &run, SlopeGrids &grids);

} // namespace orbane::calibration
