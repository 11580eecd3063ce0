#pragma once

// The simulated instrument's persistent state: its EEPROM (one byte array covering 0x50000..0x7FFFF),
// the measurement memory, the stored references and the active wavelength calibration. Words and
// longs are stored most significant byte first, as the firmware does.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <cstdint>

namespace orbane::sim {

// EEPROM map as the firmware knows it.
namespace ee {
constexpr uint32_t kBase = 0x50000;
constexpr uint32_t kEnd = 0x80000; // exclusive
constexpr uint32_t kUser = 0x57F00;
constexpr int kUserWords = 35;
constexpr uint32_t kFactory = 0x70000;
constexpr int kFactoryWords = 59;
constexpr uint32_t kUv365H = 0x71000;
constexpr uint32_t kUv365L = 0x71900;
constexpr uint32_t kVis = 0x72200;
constexpr uint32_t kWhiteIt = 0x726B0;
constexpr uint32_t kText = 0x7F000;
constexpr int kTextSpace = 768;
constexpr uint32_t kSensorPoly = 0x7FF00;
constexpr uint32_t kLocalPoly = 0x7FF30;
constexpr uint32_t kPeakPoly = 0x7FF48;
constexpr uint32_t kConfigSlots = 0x7FF60;
// Calibration single values.
constexpr uint32_t kInt256 = 0x718E8, kInt365 = 0x718EC, kIntVis = 0x718F0, kPeak365 = 0x718F4;
constexpr uint32_t kSpwItMx = 0x730B8, kSpwItMi = 0x735BA, k256F365 = 0x730C0, kF365IntUv = 0x730C4,
                   kF256IntUv = 0x730C8, kCalDataEnd = 0x730CC;

// User word indices used by the firmware.
enum User {
    FUNCL,
    FUNCH,
    DEVNAME,
    SPRACHE,
    UVPON,
    UVTIME,
    GMARKEL,
    GMARKEH,
    MCOUNTER,
    FIRSTPEAK,
    LASTPEAK,
    MAXPEAKNUM,
    PEAK1,
    PEAK2,
    PEAK3,
    PEAKMINDISTANCE,
    PEAKMINWIDTH,
    PEAKMINHEIGHT,
    PEAKMINHDIFF,
    PEAKNOISE,
    PEAKSEARCH,
    UVDSTART,
    UVDEND,
    UVDLEVEL,
    UVDDECAY,
    UVDREST,
    PHEXP,
    PHWAIT,
    TOLdE,
    TOLPPos,
    TOLPval,
    WLRES,
    CALTYPE,
    SUBSTRATE,
    UEND
};
// Factory word indices used by the firmware.
enum Factory {
    UNIT_ID = 0,
    SERIAL = 1,
    MANDATE = 2,
    CALDATE = 3,
    LOBAT = 9,
    TEMP0 = 14,
    TEMPQM256 = 15,
    MAXPWR256 = 17,
    MAXPWR365 = 18,
    MAXPWRW = 19,
    BASE365 = 21,
    UV256SLOPER = 39,
    UV365SLOPER = 42,
    RGB00 = 45,
    FLAGS = 54,
    UV256IT = 55,
    UV365IT = 56,
    UVVISIT = 57,
    FEND = 58
};
} // namespace ee

// One measurement in the instrument's memory, as the "MD" record carries it.
struct StoredRecord {
    int mode = 0; // 0 Color, 1 BiFl, 2 dRef
    int ref = 0;  // reference number
    int it = 0;   // integration-time code (4 bits)
    int led = 0;  // 0 F256, 1 F365, 2 VIS, 3 F365PH
    int uvd = 0;
    int pwr = 0;      // 10 bits
    int count = 1;    // 6 bits
    int tempWord = 0; // (temperature in hundredths - 1500) / 10
    int markeLow = 0;
    std::array<int, 3> xyz{}, dxyz{}, rgb{}, drgb{}; // tenths
    int intv = 0, intu = 0;
    std::array<int, 3> peakVal{}, peakPos{}; // peakPos in nm - 310
    uint32_t maxSignal = 0;
    QList<int> spectrum; // 12-bit samples from 400 nm

    QJsonObject toJson() const;
    static StoredRecord fromJson(const QJsonObject &o);
};

class SimState {
public:
    SimState();

    // Factory state of a new instrument (serial number, tables, demo memory).
    void reset();
    // Restores the default groups of an "ED" mask; returns the confirmation texts in order.
    QList<QByteArray> restoreDefaults(int mask);

    bool inRange(uint32_t address, int bytes) const;
    uint32_t read(uint32_t address, int bytes) const; // big-endian
    void write(uint32_t address, int bytes, uint32_t value);
    uint8_t byteAt(uint32_t address) const;
    void setByte(uint32_t address, uint8_t v);
    double readDouble(uint32_t address) const;
    void writeDouble(uint32_t address, double v);

    int userWord(int index) const { return static_cast<int16_t>(read(ee::kUser + 2 * index, 2)); }
    void setUserWord(int index, int value) { write(ee::kUser + 2 * index, 2, static_cast<uint16_t>(value)); }
    int factoryWord(int index) const { return static_cast<int>(read(ee::kFactory + 2 * index, 2)); }
    void setFactoryWord(int index, int value) { write(ee::kFactory + 2 * index, 2, static_cast<uint16_t>(value)); }

    // Memory
    QList<StoredRecord> memory;
    uint32_t gmarke() const;
    QMap<int, StoredRecord> references;
    // Wavelength calibration code: reference (0 Hamamatsu, 1 Lumilass) + 2 * fitting (0 WL, 1 PH).
    int wlCal = 1;
    // A fault of the wavelength scale: every reported wavelength is this many nm off (not stored).
    double wavelengthShift = 0;
    // Last F365 integral kept by "Ce".
    double f365Emission = 0;

    QJsonObject toJson() const;
    bool fromJson(const QJsonObject &o);
    bool save(const QString &path, QString *error = nullptr) const;
    bool load(const QString &path, QString *error = nullptr);

private:
    void defaultUser();
    void defaultFactory(bool keepIdentity);
    void defaultUv365H();
    void defaultUv365L();
    void defaultVis();
    void defaultUv256();
    void defaultSensor();
    void defaultDemoMemory();
    QByteArray m_ee;
};

// Default sensor wavelength polynomial c0..c5 (the sensor maker's data of the simulated sensor).
extern const std::array<double, 6> kDefaultSensorPoly;
// Packed date word: (year - 2000) * 512 + month * 32 + day.
int packDate(int year, int month, int day);

} // namespace orbane::sim
