#pragma once

// Every section of the language files and the highest offset the program reads from it. A shipped
// language file must have a text for each offset 1..lastOffset of every section, directly below the
// section marker; the unit tests hold the shipped files to this list.

#include <array>

namespace orbane::settings {

struct LanguageSectionUse {
    const char *section;
    int lastOffset;
};

inline constexpr std::array<LanguageSectionUse, 9> kLanguageSections = {{
    {"MAINMENU", 19},    // menus, main captions; 1 = port selection title, 3 = settings title, 17 = "ALL"
    {"HINT", 24},        // main window hints; 1, 3 name parts, 4, 5 hint suffixes, 6..24 control hints
    {"MAINPANEL", 6},    // captions of the six measurement pages
    {"MESSAGES", 12},    // numbered messages
    {"PASSWORDFRM", 1},  // label of the password window
    {"FRMSETTINGS", 40}, // device configuration window
    {"FUNCTIONSET", 17}, // names of the 17 function bits
    {"VERIFYFRM", 5},    // verification grids
    {"PDFREPORTS", 12},  // PDF documents
}};

// Message numbers of the "MESSAGES" section.
enum LanguageMessage {
    MsgNoIdentification = 1,
    MsgPortNotOpened = 2,
    MsgOverwriteFile = 3,
    MsgWrongPassword = 4,
    MsgConnecting = 5,
    MsgBatteryPrefix = 6,
    MsgVerifyIdentified = 7,
    MsgVerifyPeakSettings = 8,
    MsgVerifySpectralSettings = 9,
    MsgVerifyReady = 10,
    MsgPortStillOpen = 11,
    MsgPortClosed = 12,
};

// Offsets of the "PDFREPORTS" section.
enum PdfReportText {
    PdfVerificationTitle = 1,
    PdfCalibrationTitle = 2,
    PdfInternalProtocolTitle = 3,
    PdfInstrument = 4,
    PdfSerialNumber = 5,
    PdfDate = 6,
    PdfNextVerification = 7,
    PdfResult = 8,
    PdfOperator = 9,
    PdfPage = 10,
    PdfMeasurement = 11,
    PdfTarget = 12,
};

} // namespace orbane::settings
