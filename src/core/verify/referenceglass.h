#pragma once

// The factory's spectral check with the fluorescent reference glasses (Lumilass B, G9, R7) and the
// white (VIS) measurement drawn with the D65 illuminant: the device procedures, the target texts
// and the file names of the pictures and the certificate in the "FACTORYCALIBRATION" folder.
// The window only shows what these return.

#include "result.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace orbane::session {
class InstrumentSession;
}

namespace orbane::verify {

enum class Glass { B, G9, R7 };

struct GlassInfo {
    Glass glass;
    const char *name;    // "B", "G9", "R7"
    int firstPeakNm;     // written to EE_FIRSTPEAK before the measurement
    int maxPeaks;        // written to EE_MAXPEAKNUM
    int pictureIndex;    // index of the calibration picture (calibrationPictureSuffix)
    const char *target;  // the target text shown and printed ("405nm ±1nm"), UTF-8
};
const std::array<GlassInfo, 3> &referenceGlasses();
const GlassInfo &glassInfo(Glass g);

// Index of the VIS D65 picture.
constexpr int kD65PictureIndex = 9;

// Time-outs of the instrument's replies. The spectrum that does not finish in kSpectrumMs is taken
// as it arrived.
constexpr int kReplyMs = 1000;
constexpr int kSpectrumMs = 10000;

struct GlassResult : Result {
    bool spectrumArrived = false; // false: the chart and the peak record are as they were left
    int position = 0;             // peak 1 of the device record, nm
    double height = 0;            // its height, AU
    QString positionText;         // "405nm"
    QString heightText;           // "1335.0AU" (decimal separator of the user)
    QStringList unconfirmed;      // "EH1", "EE_FIRSTPEAK", "EE_MAXPEAKNUM" when their reply did not come
    GlassResult() = default;
    GlassResult(const Result &r) : Result(r) {}
};

// The glass measurement: the main result chart cleared and put on its VIS range with an automatic
// left axis, "EH1" (Lumilass wavelength calibration), the glass's peak window written to the user
// EEPROM (it stays in the instrument), "FS10000" into a fresh curve of the main chart with its
// peaks, then the VIS range again and peak 1 of the device record. The peak record is emptied before
// the spectrum, so the result shows this glass's peak or 0 nm, never an earlier measurement's. Unconfirmed "EH1"/"EP" replies are
// not failures, nor is a spectrum that does not finish in time; a refused start (another procedure
// runs), a port that cannot be opened or the operator's stop are.
GlassResult measureGlass(session::InstrumentSession &s, Glass g);

// The white measurement: main chart cleared, "FS20000" into a fresh curve without peaks, then the
// chart's CIE series filled with the D65 illuminant (300..780 nm, 100 x the relative power) and the
// left axis automatic, so the whole illuminant shows.
// spectrumArrived and the failures as for measureGlass.
struct WhiteResult : Result {
    bool spectrumArrived = false;
    WhiteResult() = default;
    WhiteResult(const Result &r) : Result(r) {}
};
WhiteResult measureD65(session::InstrumentSession &s);

// The target heights from "ORBANECAL.INI" (section "LUMILASS", keys LUMIB, LUMIG9, LUMIR7; defaults
// 1335, 1145, 360), each followed by " ±15AU". calIniPath: the file's full path.
std::array<QString, 3> targetHeightTexts(const QString &calIniPath);

// --- the "FACTORYCALIBRATION" folder ---
// homedir (with trailing '/') + "FACTORYCALIBRATION".
QString calibrationFolder(const QString &homedir);
// The serial left-padded with "0" to at least five characters. Empty when the serial is empty or
// holds anything but ASCII letters and digits: such a text never reaches a path.
std::optional<QString> paddedSerial(const QString &sn);
// The twelve picture suffixes of the calibration folder ("_ORBANE_F365H.bmp" … "_ORBANE_LBL.bmp").
// Empty for an index outside 0..11.
QString calibrationPictureSuffix(int index);
// folder + "/" + padded serial + suffix. Empty for a refused serial or an unknown index.
std::optional<QString> calibrationPictureFile(const QString &homedir, const QString &sn, int index);
// folder + "/" + padded serial + "_ORBANE Factory Certificate.pdf". Empty for a refused serial.
std::optional<QString> certificateFile(const QString &homedir, const QString &sn);

} // namespace orbane::verify
