/*
 * Holds the lookup tables that turn an EEPROM item number into its display name and, for
 * calibration data, into its address and size. Each item table is indexed by the matching enum of
 * the header, so entry order is the contract. A new item has to go into the enum and its tables at
 * the same position. The header has to be included here, since its extern declarations give these
 * const arrays external linkage.
 */
#include "link/eeprommap.h"

namespace orbane::link {

// The index also gives the address: entry 31, "EE_WLRES", is the word at 0x57F00 + 2 * 31 =
// 0x57F3E. A dropped entry still compiles, but shifts the later names and leaves a null pointer at
// the end.
const std::array<const char *, kUserEepromCount> SUSEREEPROM = {
    "EE_FUNCL",        "EE_FUNCH",     "EE_DEVNAME",    "EE_SPRACHE",         "EE_UVPON",        "EE_UVTIME",
    "EE_GMARKEL",      "EE_GMARKEH",   "EE_MCOUNTER",   "EE_FIRSTPEAK",       "EE_LASTPEAK",     "EE_MAXPEAKNUM",
    "EE_PEAK1",        "EE_PEAK2",     "EE_PEAK3",      "EE_PEAKMINDISTANCE", "EE_PEAKMINWIDTH", "EE_PEAKMINHEIGHT",
    "EE_PEAKMINHDIFF", "EE_PEAKNOISE", "EE_PEAKSEARCH", "EE_UVDSTART",        "EE_UVDEND",       "EE_UVDLEVEL",
    "EE_UVDDECAY",     "EE_UVDREST",   "EE_PHEXP",      "EE_PHWAIT",          "EE_TOLdE",        "EE_TOLPos",
    "EE_TOLPval",      "EE_WLRES",     "EE_CALTYPE",    "EE_SUBSTRATE",       "EE_UEND",
};

const std::array<const char *, kFactoryEepromCount> SEEPROM = {
    "EE_UNIT_ID",     "EE_SERIAL",      "EE_MANDATE",     "EE_CALDATE",     "EE_CONFIG1",     "EE_CONFIG2",
    "EE_STARTM",      "EE_WANALOG",     "EE_WLED",        "EE_LOBAT",       "EE_LOLOBAT",     "EE_TEMP256",
    "EE_TEMP365",     "EE_TEMPW",       "EE_TEMP0",       "EE_TEMPQM256",   "EE_TEMPQM365",   "EE_MAXPWR256",
    "EE_MAXPWR365",   "EE_MAXPWRW",     "EE_BASE256",     "EE_BASE365",     "EE_BASEVIS",     "EE_ITUV",
    "EE_ITUV2",       "EE_ITUV4",       "EE_ITUV8",       "EE_ITUV16",      "EE_ITUV32",      "EE_ITUV64",
    "EE_ITUV128",     "EE_ITWt",        "EE_ITWt2",       "EE_ITWt4",       "EE_ITWt8",       "EE_ITWt16",
    "EE_ITWt32",      "EE_ITWt64",      "EE_ITWt128",     "EE_UV256SLOPER", "EE_UV256SLOPEG", "EE_UV256SLOPEB",
    "EE_UV365SLOPER", "EE_UV365SLOPEG", "EE_UV365SLOPEB", "EE_RGB00",       "EE_RGB01",       "EE_RGB02",
    "EE_RGB10",       "EE_RGB11",       "EE_RGB12",       "EE_RGB20",       "EE_RGB21",       "EE_RGB22",
    "EE_FLAGS",       "EE_UV256IT",     "EE_UV365IT",     "EE_UVVISIT",     "EE_END",
};

// Shares its index with the two tables below: entry 4, "EESPWITMX", has address 0x730B8 and size
// 2.
const std::array<const char *, kCalDataCount> SCALDATA = {
    "EEINT256",  "EEINT365",  "EEINTVIS",    "EEPEAK365",   "EESPWITMX",
    "EESPWITMI", "EE256F365", "EEF365INTUV", "EEF256INTUV", "EECALDATAEND",
};

// Listed one by one because the items do not lie in one run: 0x718F4 is followed by 0x730B8.
const std::array<std::uint32_t, kCalDataCount> SCALDATAADDR = {
    0x718E8, 0x718EC, 0x718F0, 0x718F4, 0x730B8, 0x735BA, 0x730C0, 0x730C4, 0x730C8, 0x730CC,
};

const std::array<int, kCalDataCount> SCALDATASIZE = {4, 4, 4, 4, 2, 2, 4, 4, 4, 2};

// Not indexed by calibration item: there are three factors for ten items.
const std::array<long double, 3> CALFAKTOR = {1e5L, 1e6L, 1e8L};

} // namespace orbane::link
