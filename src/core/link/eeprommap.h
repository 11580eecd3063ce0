#pragma once

// The instrument's EEPROM as the program addresses it: the user configuration words, the factory
// items and the calibration data items, with their display names, addresses and sizes.

#include "records/devicerecords.h"

#include <array>
#include <cstdint>

namespace orbane::link {

// User configuration: item i is the 16-bit word at kUserEepromBase + 2 * i.
enum TUSEREEPROM {
    EE_FUNCL,
    EE_FUNCH,
    EE_DEVNAME,
    EE_SPRACHE,
    EE_UVPON,
    EE_UVTIME,
    EE_GMARKEL,
    EE_GMARKEH,
    EE_MCOUNTER,
    EE_FIRSTPEAK,
    EE_LASTPEAK,
    EE_MAXPEAKNUM,
    EE_PEAK1,
    EE_PEAK2,
    EE_PEAK3,
    EE_PEAKMINDISTANCE,
    EE_PEAKMINWIDTH,
    EE_PEAKMINHEIGHT,
    EE_PEAKMINHDIFF,
    EE_PEAKNOISE,
    EE_PEAKSEARCH,
    EE_UVDSTART,
    EE_UVDEND,
    EE_UVDLEVEL,
    EE_UVDDECAY,
    EE_UVDREST,
    EE_PHEXP,
    EE_PHWAIT,
    EE_TOLdE,
    EE_TOLPPos,
    EE_TOLPval,
    EE_WLRES,
    EE_CALTYPE,
    EE_SUBSTRATE,
    EE_UEND,
};
constexpr int kUserEepromCount = EE_UEND + 1; // 35 words
static_assert(kUserEepromCount == 35);
static_assert(kUserEepromCount == kUserEepromWords, "the device record holds one word per user item");

// Display names; equal to the item names except item 29, shown as "EE_TOLPos".
extern const std::array<const char *, kUserEepromCount> SUSEREEPROM;

// Factory area items.
enum TEEPROM {
    EE_UNIT_ID,
    EE_SERIAL,
    EE_MANDATE,
    EE_CALDATE,
    EE_CONFIG1,
    EE_CONFIG2,
    EE_STARTM,
    EE_WANALOG,
    EE_WLED,
    EE_LOBAT,
    EE_LOLOBAT,
    EE_TEMP256,
    EE_TEMP365,
    EE_TEMPW,
    EE_TEMP0,
    EE_TEMPQM256,
    EE_TEMPQM365,
    EE_MAXPWR256,
    EE_MAXPWR365,
    EE_MAXPWRW,
    EE_BASE256,
    EE_BASE365,
    EE_BASEVIS,
    EE_ITUV,
    EE_ITUV2,
    EE_ITUV4,
    EE_ITUV8,
    EE_ITUV16,
    EE_ITUV32,
    EE_ITUV64,
    EE_ITUV128,
    EE_ITWt,
    EE_ITW_2,
    EE_ITWt4,
    EE_ITWt8,
    EE_ITWt16,
    EE_ITWt32,
    EE_ITWt64,
    EE_ITWt128,
    EE_UV256SLOPER,
    EE_UV256SLOPEG,
    EE_UV256SLOPEB,
    EE_UV365SLOPER,
    EE_UV365SLOPEG,
    EE_UV365SLOPEB,
    EE_RGB00,
    EE_RGB01,
    EE_RGB02,
    EE_RGB10,
    EE_RGB11,
    EE_RGB12,
    EE_RGB20,
    EE_RGB21,
    EE_RGB22,
    EE_FLAGS,
    EE_UV256IT,
    EE_UV365IT,
    EE_UVVISIT,
    EE_END,
};
constexpr int kFactoryEepromCount = EE_END + 1; // 59 items
static_assert(kFactoryEepromCount == 59);

// Display names; equal to the item names except item 32, shown as "EE_ITWt2".
extern const std::array<const char *, kFactoryEepromCount> SEEPROM;

// Calibration data items, each at its own address with a size of 2 or 4 bytes.
enum TEECALDATA {
    EEINT256,
    EEINT365,
    EEINTVIS,
    EEPEAK365,
    EESPWITMX,
    EESPWITMI,
    EE256F365,
    EEF365INTUV,
    EEF256INTUV,
    EECALDATAEND,
};
constexpr int kCalDataCount = EECALDATAEND + 1;

extern const std::array<const char *, kCalDataCount> SCALDATA;
extern const std::array<std::uint32_t, kCalDataCount> SCALDATAADDR;
extern const std::array<int, kCalDataCount> SCALDATASIZE;

// Fixed-point scale factors of the calibration values: 10^5, 10^6, 10^8.
extern const std::array<long double, 3> CALFAKTOR;

// Base addresses as sent on the wire (5 hexadecimal digits).
constexpr std::uint32_t kUserEepromBase = 0x57F00;
constexpr std::uint32_t kDeviceTextBase = 0x7F000;

// Address of user configuration item i.
constexpr std::uint32_t userEepromAddress(int item) {
    return kUserEepromBase + 2u * static_cast<std::uint32_t>(item);
}

} // namespace orbane::link
