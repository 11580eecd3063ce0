#pragma once

// The device sequences of the configuration window that go beyond one block procedure: reading
// everything, re-reading the peak, dullness and spectral words one by one, and writing the spectral
// settings with the wavelength calibration. Run them through InstrumentSession::run.

#include "config/useritems.h"
#include "result.h"

#include <optional>

namespace orbane::link {
class TRSFrm;
}

namespace orbane::config {

// The spectral settings as the instrument reported them.
struct SpectralState {
    std::optional<WavelengthCalibration> calibration; // empty when "EH9" gave no readable text
};

// "KA" for the whole image, then EE_WLRES with the active wavelength calibration ("EH9") and
// EE_SUBSTRATE. Every step is tried; the result names what was not read.
Result readAll(link::TRSFrm &link, SpectralState *spectral = nullptr);

// EE_WLRES with "EH9", then EE_SUBSTRATE (the "auslesen" of the spectral page).
Result readSpectral(link::TRSFrm &link, SpectralState *spectral = nullptr);

// Re-reads the words 15 to 33 one "EG" at a time. A reply that is not an "EE_GET" with a hexadecimal
// word stores nothing; the word keeps its value and is named in the result.
Result ReadUDefaults(link::TRSFrm &link);

// Writes EE_WLRES and EE_SUBSTRATE from ORBANE.USEREE and selects the wavelength calibration
// `code` ("EH" + digit, up to 5000 ms for "Wavelength calibration"; without it the instrument gets
// another second), when `authorised`. In any case the page is read back and the display command
// follows. A refused password is reported as a failure after the read-back.
Result writeSpectralSettings(link::TRSFrm &link, int code, bool authorised, SpectralState *spectral = nullptr);

} // namespace orbane::config
