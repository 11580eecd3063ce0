#pragma once

// Everything the program knows about the connected spectrometer and its last transfers. The reply
// parsers write these records; curve files, EEPROM blocks and the windows read them. They are plain
// values allocated once for the whole run; nothing resets them wholesale unless stated.
//
// Every array is an IndexedArray with the declared index range, and parsers store through its
// checked set(): a wavelength or index taken from a malformed reply cannot write out of bounds.

#include "records/indexedarray.h"

#include <QString>

#include <cstdint>

namespace orbane {

using Extended = long double;

// Spectra hold one point per nm from 310 to 880 nm.
constexpr int kSpectrumFirstNm = 310;
constexpr int kSpectrumLastNm = 880;
constexpr int kSpectrumPoints = kSpectrumLastNm - kSpectrumFirstNm + 1; // 571
constexpr int kChartCurves = 16;
constexpr int kSensorPixels = 288;
// Words of the user EEPROM image (the user items of the EEPROM map).
constexpr int kUserEepromWords = 35;

// One spectral peak as reported by the instrument (wavelengths in nm).
struct TPeak {
    double Value = 0; // peak height
    int Proc = 0;     // relative height in percent
    int LED = 0;      // LED (excitation) code of the measurement
    int Pos = 0;      // peak wavelength
    int left = 0;     // left base wavelength
    int right = 0;    // right base wavelength
    int HBLeft = 0;   // left half-height wavelength
    int HBright = 0;  // right half-height wavelength
    int width = 0;    // width
};

struct TCVIPoint {
    double nm = 0;
    double value = 0;
};

using TSpektrumRow = IndexedArray<Extended, 0, kSpectrumPoints - 1>;

// The device record (global ORBANE).
struct TOrbane {
    QString RESPONSE;      // first 25 characters of the identification banner
    QString sn;            // serial number, 5 characters
    QString version;       // firmware version, 6 characters
    QString ID;            // 2-character device type code
    int UID = 0;           // numeric unit identifier
    int KG = 0;            // declared by the record, not used
    int HL = 0;            // wavelength-calibration code stored by the configuration window
    std::uint8_t MODE = 0; // mode of the last spectral block: 0 F256, 1 F365, 2 VIS, 3 TRANS, 4 other
    int Battery = 0;
    IndexedArray<std::int16_t, 0, kUserEepromWords - 1> USEREE; // image of the 35 user words
    double Temp = 0;  // hundredths of a degree Celsius from a spectral block's end line
    double Power = 0; // LED current of the last measurement (A)
    double Reflection = 0;
    double Fluorescence = 0;
    std::int16_t IT = 0;                                      // integration-time code of the last measurement
    std::int16_t ITUV = 0;                                    // integration-time code of the UV part
    std::int16_t ITIR = 0;                                    // integration-time code of the infrared part
    IndexedArray<std::int16_t, 0, kChartCurves - 1> LED;      // LED code per chart curve (2 = white)
    IndexedArray<TSpektrumRow, 0, kChartCurves - 1> Spektrum; // point i = 310 + i nm; row r = curve r
    Extended MaxVIS = 0; // largest value strictly between 400 and 700 nm since the last reset
    Extended MaxIR = 0;  // largest value above 651 nm since the last reset
    double INT = 0;      // visible intensity integral of the last stored-measurement record
    double UINT = 0;     // UV intensity integral of the last stored-measurement record
    IndexedArray<std::uint8_t, 0, kSensorPixels> W_IT; // integration-time code per point of the last CVI curve
    IndexedArray<TPeak, 1, 5> Peaks;
    IndexedArray<double, 0, 2> XYZ;
    IndexedArray<double, 0, 2> XYZ2; // reference XYZ of the last stored-measurement record
    IndexedArray<double, 0, 2> FQM;
    IndexedArray<double, 0, 2> RGB;
    IndexedArray<TCVIPoint, 0, kSensorPixels> CVI;

    // Stores value for curve `curve` at wavelength nm (310..880); false when either is out of range.
    bool setSpectrumPoint(int curve, int nm, Extended value);
    // Value of curve `curve` at wavelength nm, 0 outside the ranges.
    Extended spectrumPoint(int curve, int nm) const;
};

// Running store of up to 30 CVI curves for averaging and noise figures.
struct TCurveStat {
    IndexedArray<IndexedArray<double, 0, kSensorPixels - 1>, 0, 29> sum;
    IndexedArray<double, 0, kSensorPixels - 1> nm;
    int count = 0; // 0..30

    static constexpr int kMaxCurves = 30;
    // Appends one curve of up to 288 values; false (and nothing stored) when 30 curves are held.
    bool addCurve(const IndexedArray<double, 0, kSensorPixels - 1> &values);
};

// One stored measurement decoded from the instrument's memory.
struct TMessung {
    std::uint8_t Mode = 0;
    std::uint8_t Ref = 0;
    std::uint8_t IT = 0;
    std::uint8_t aLED = 0;
    std::uint8_t UVD = 0;   // UV-dullness flag 0/1
    std::int16_t pwr = 0;   // LED power, 10 bits
    std::int16_t Count = 0; // averaging count, 6 bits
    std::int16_t Temp = 0;
    std::uint32_t Marke = 0; // high word from the memory header, low word from the record
    IndexedArray<std::int16_t, 0, 2> XYZ;
    IndexedArray<std::int16_t, 0, 2> dXYZ; // the reference's X, Y, Z
    IndexedArray<std::int16_t, 0, 2> RGB;
    IndexedArray<std::int16_t, 0, 2> dRGB; // the reference's R, G, B
    std::uint16_t Intv = 0;
    std::uint16_t Intu = 0;
    IndexedArray<std::int16_t, 0, 2> PeakVal;
    IndexedArray<std::int16_t, 0, 2> PeakPos;
    std::uint32_t MaxSignal = 0; // two 16-bit words: may exceed the range of int
    IndexedArray<std::int16_t, 0, 299> Spektrum; // 12-bit samples for 400..699 nm
};

// Eight bytes seen as a double, as bytes or as a 64-bit integer (native byte order).
struct TMyreal {
    IndexedArray<std::uint8_t, 0, 7> asBytes;

    double asReal() const;
    void setReal(double v);
    std::uint64_t asLong() const;
    void setLong(std::uint64_t v);
};

// Program-wide device state.
extern bool FULLFUNC; // factory mode; true until the configuration has been read
extern TOrbane ORBANE;
extern TCurveStat CurveStat;
extern IndexedArray<double, 0, kSensorPixels - 1> RawSpektrum; // CVI curve being received
extern TMessung Messung;
extern std::uint32_t GMarke;   // high marker word from the memory-dump header
extern Extended UVINTEGRAL;    // UV integral of the spectral header / 0.98 (1 when announced as 0)
extern Extended UVINTREAL;     // second UV integral of the spectral header, as received
extern Extended PHOTONINT;     // photon-density integral of the last F365 spectrum
extern double UINTSTART;       // lower frequency limit (THz) of that integral
extern double UINTEND;         // upper frequency limit (THz)
extern bool UVINT;             // the current spectral block is an F365 block
extern QString LASTMESSSTRING; // last measurement command sent from the command page
extern int MaxMemoLines;       // receive-log limit

constexpr int kDefaultMaxMemoLines = 1000;
constexpr int kServiceMaxMemoLines = 10000;

// Puts every global above back to its start value (program start; also used by tests).
void resetDeviceState();

} // namespace orbane
