#pragma once

// "Sprachen" of the calibration window: the four standard language files of the program folder's
// "Sprachen" folder into the instrument's memory spaces 1 to 4, then the instrument set to show
// space 1 (EE_SPRACHE = 1, "ER", "D"). All four files are read and checked before the first is sent,
// so a missing or oversized file sends nothing.

#include "calibration/calibrationrun.h"

namespace orbane::calibration {

// The status text while file `name` ("English.txt") goes into space apos (0..3).
QString languageStepText(const QString &name, int apos);

// Reopens the port and uploads the standard files (config::standardLanguageFiles, the order the
// device window's "Default" uses too), each with its status text; the status then ends with the time
// it took. Ticks Start item 1.
Result loadLanguages(CalibrationRun &run);

extern const char *const kLanguagesLoaded; // "Alle Sprachen wurden in den EEPROM geladen."

} // namespace orbane::calibration
