#pragma once

// Where the interface texts come from. Each text a window shows is one row of a table: the section of
// the language file, the offset below its marker, the control (by its objectName) and how the text is
// shown. The windows apply their texts from these rows, and the unit tests hold every shipped
// language file to the same rows, so a text cannot be listed without being shown or shown without
// being checked.

#include <array>

namespace orbane::settings {

// How a text reaches its control.
enum class TextTarget {
    Caption,     // a button's, check box's, label's or menu entry's text
    Hint,        // the tool tip
    PageCaption, // the caption of the page's tab
    Title,       // the window title
};

// One text of a window. `format` places the text at %1; where `part` is not 0, the text at that
// offset of the same section goes to %2 (the measurement hints name their LED that way).
struct WindowText {
    const char *section;
    int offset;
    const char *control;
    TextTarget target;
    const char *format = "%1";
    int part = 0;
};

// The main window: menus, the top panel, the buttons and check boxes of the measurement pages and
// the page captions. Offset 17 of "MAINMENU" belongs to the verification window, offset 2 of "HINT"
// to no window.
inline constexpr WindowText kMainWindowTexts[] = {
    {"MAINMENU", 1, "Interface1", TextTarget::Caption},
    {"MAINMENU", 2, "Display1", TextTarget::Caption},
    {"MAINMENU", 3, "SoftwareSettings1", TextTarget::Caption},
    {"MAINMENU", 4, "Calibration1", TextTarget::Caption},
    {"MAINMENU", 5, "Help1", TextTarget::Caption},
    {"MAINMENU", 6, "Info1", TextTarget::Caption},
    {"MAINMENU", 7, "Configbtn", TextTarget::Caption},
    {"MAINMENU", 8, "SaveTableToFile", TextTarget::Caption},
    {"MAINMENU", 9, "ClearGraphbtn", TextTarget::Caption},
    {"MAINMENU", 9, "ClearMessGrid", TextTarget::Caption},
    {"MAINMENU", 10, "MUpload", TextTarget::Caption},
    {"MAINMENU", 11, "ClearMembtn", TextTarget::Caption},
    {"MAINMENU", 12, "SaveChartbtn", TextTarget::Caption},
    {"MAINMENU", 13, "Cyclebx", TextTarget::Caption},
    {"MAINMENU", 14, "XMLRefbtn", TextTarget::Caption},
    {"MAINMENU", 15, "Verify1", TextTarget::Caption},
    {"MAINMENU", 16, "Verify2", TextTarget::Caption},
    {"MAINMENU", 18, "ORBANEWarmingUpbtn", TextTarget::Caption},
    {"MAINMENU", 19, "Disconnectbtn", TextTarget::Caption},
    // Measurement buttons: the LED, then the common text 4 ("HINT" 1 and 3 name the white LED and
    // the phosphorescence mode); the memory-record buttons likewise with text 5.
    {"HINT", 4, "MessF256btn", TextTarget::Hint, "LED 256nm: %1"},
    {"HINT", 4, "MessF365btn", TextTarget::Hint, "LED 365nm: %1"},
    {"HINT", 4, "MessWhitebtn", TextTarget::Hint, "LED %2: %1", 1},
    {"HINT", 4, "MessF365PHbtn", TextTarget::Hint, "LED 365nm (%2): %1", 3},
    {"HINT", 4, "MessTransbtn", TextTarget::Hint, "NO LED :%1"},
    {"HINT", 5, "MKR256", TextTarget::Hint, "LED 256nm: %1"},
    {"HINT", 5, "MKR365", TextTarget::Hint, "LED 365nm: %1"},
    {"HINT", 5, "MKRVIS", TextTarget::Hint, "LED %2: %1", 1},
    {"HINT", 6, "SaveChartbtn", TextTarget::Hint},
    {"HINT", 7, "ClearGraphbtn", TextTarget::Hint},
    {"HINT", 8, "VISbtn", TextTarget::Hint},
    {"HINT", 9, "MUpload", TextTarget::Hint},
    {"HINT", 10, "ClearMembtn", TextTarget::Hint},
    {"HINT", 11, "SaveTableToFile", TextTarget::Hint},
    {"HINT", 12, "ClearMessGrid", TextTarget::Hint},
    {"HINT", 13, "ORBANEConnectbtn", TextTarget::Hint},
    {"HINT", 14, "Configbtn", TextTarget::Hint},
    {"HINT", 15, "Closebtn", TextTarget::Hint},
    {"HINT", 16, "XMLRefbtn", TextTarget::Hint},
    {"HINT", 17, "PilotLEDOn", TextTarget::Hint},
    {"HINT", 18, "PilotLEDOff", TextTarget::Hint},
    {"HINT", 19, "Disconnectbtn", TextTarget::Hint},
    {"HINT", 20, "ORBANEWarmingUpbtn", TextTarget::Hint},
    {"HINT", 21, "ShowPeaksbtn", TextTarget::Hint},
    {"HINT", 22, "Cyclebx", TextTarget::Hint},
    {"HINT", 23, "CIEbox", TextTarget::Hint},
    {"HINT", 24, "ColorSeriesbx", TextTarget::Hint},
    {"MAINPANEL", 1, "SpectralCurvePage", TextTarget::PageCaption},
    {"MAINPANEL", 2, "FreqCurvetab", TextTarget::PageCaption},
    {"MAINPANEL", 3, "UVDullnesspage", TextTarget::PageCaption},
    {"MAINPANEL", 4, "SpectroVISRELpage", TextTarget::PageCaption},
    {"MAINPANEL", 5, "PHSpectroPage", TextTarget::PageCaption},
    {"MAINPANEL", 6, "DataPage", TextTarget::PageCaption},
};

// The device configuration window: title, pages, buttons and labels. Its grid rows (FRMSETTINGS 2..19
// and 33..35), radio groups (37..40) and function entries (FUNCTIONSET 1..17) are read as ranges
// (kLanguageSections).
inline constexpr WindowText kDeviceFrmTexts[] = {
    {"MAINMENU", 7, "DeviceFrm", TextTarget::Title, "ORBANE Spectro %1"},
    {"HINT", 13, "ORBANEConnectbtn", TextTarget::Hint},
    {"FRMSETTINGS", 1, "PeakPage", TextTarget::PageCaption},
    {"FRMSETTINGS", 1, "PeakLabel", TextTarget::Caption},
    {"FRMSETTINGS", 14, "DullnessPage", TextTarget::PageCaption},
    {"FRMSETTINGS", 14, "DullnessLabel", TextTarget::Caption},
    {"FRMSETTINGS", 20, "KonfigPage", TextTarget::PageCaption},
    {"FRMSETTINGS", 22, "TolerancePage", TextTarget::PageCaption},
    {"FRMSETTINGS", 23, "SprachePage", TextTarget::PageCaption},
    {"FRMSETTINGS", 24, "ReadOutAllbtn", TextTarget::Caption},
    {"FRMSETTINGS", 24, "ReadFunctionSetbtn", TextTarget::Caption},
    {"FRMSETTINGS", 24, "ReadPeakbtn", TextTarget::Caption},
    {"FRMSETTINGS", 24, "ReadDullnessbtn", TextTarget::Caption},
    {"FRMSETTINGS", 24, "SpectralCurveReadbtn", TextTarget::Caption},
    {"FRMSETTINGS", 24, "TOLReadbtn", TextTarget::Caption},
    {"FRMSETTINGS", 25, "KonfigFunctionSetbtn", TextTarget::Caption},
    {"FRMSETTINGS", 25, "KonfigPeakbtn", TextTarget::Caption},
    {"FRMSETTINGS", 25, "KonfigDullnessbtn", TextTarget::Caption},
    {"FRMSETTINGS", 25, "SpectralCurveConfigbtn", TextTarget::Caption},
    {"FRMSETTINGS", 25, "TOLConfigbtn", TextTarget::Caption},
    {"FRMSETTINGS", 25, "SelectLanguagebtn", TextTarget::Caption},
    {"FRMSETTINGS", 26, "DevIDLabel", TextTarget::Caption},
    {"FRMSETTINGS", 28, "SaveConfigbtn", TextTarget::Caption},
    {"FRMSETTINGS", 29, "Laden", TextTarget::Caption},
    {"FRMSETTINGS", 30, "Allebtn", TextTarget::Caption},
    {"FRMSETTINGS", 31, "Keinebtn", TextTarget::Caption},
    {"FRMSETTINGS", 32, "TOLLabel", TextTarget::Caption},
    {"FRMSETTINGS", 36, "SpectralCurvePage", TextTarget::PageCaption},
};

// Offsets of the device configuration window's ranges in "FRMSETTINGS".
enum DeviceFrmText {
    DevPeakRows = 2,       // 12 rows
    DevDullnessRows = 15,  // 5 rows
    DevToleranceRows = 33, // 3 rows
    DevResolution = 37,    // caption, then its two items
    DevCalibrationReference = 40,
};

// The single texts of the smaller windows.
inline constexpr WindowText kSelectComPortTitle{"MAINMENU", 1, "SelectComPort", TextTarget::Title};
inline constexpr WindowText kSoftwareSettingsTitle{"MAINMENU", 3, "SoftwareFrm", TextTarget::Title};
inline constexpr WindowText kPasswordLabel{"PASSWORDFRM", 1, "PasswordLabel", TextTarget::Caption};
inline constexpr WindowText kSmallWindowTexts[] = {kSelectComPortTitle, kSoftwareSettingsTitle, kPasswordLabel};

// Sections read by number or as a whole range rather than text by text, with the highest offset
// read: the messages, and the sections of the device configuration and verification windows and of
// the PDF reports. A shipped language file has a text for every offset 1..lastOffset.
struct LanguageSectionUse {
    const char *section;
    int lastOffset;
};

inline constexpr std::array<LanguageSectionUse, 5> kLanguageSections = {{
    {"MESSAGES", 12},    // numbered messages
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
