#pragma once

// The instrument's correction polynomials in their 8-byte configuration slots: the local (Lumilass)
// polynomial at 0x7FF30 and the peak-intensity polynomial at 0x7FF48, three doubles each, written
// slot by slot ("EC"), then reloaded by the instrument ("ER"). These steps run inside a calibration
// procedure (the caller's run); the EEPROM defaults use the two resets.

#include "calibration/calibrationrun.h"

namespace orbane::calibration {

constexpr std::uint32_t kSensorPolyBlock = 0x7FF00;
constexpr std::uint32_t kLocalPolyBlock = 0x7FF30;
constexpr std::uint32_t kPeakPolyBlock = 0x7FF48;

// Writes the non-empty cells of the link's local polynomial grid (read with GetVal), 30000 ms for each
// "EE_CONF", 200 ms apart; then "ER". Ticks Lumilass item 5.
Result writeLocalPolynomial(CalibrationRun &run, session::Procedure &p);
// The local polynomial set to 0, 1, 0 (x stays x) and written. Ticks Lumilass item 0.
Result resetLocalPolynomial(CalibrationRun &run, session::Procedure &p);
// The peak polynomial set to 0, 0, 1 and written (10000 ms for each "EE_CONF"), "ER", then the
// substrate word set to 1 and written. Ticks White item 0.
Result resetPeakPolynomial(CalibrationRun &run, session::Procedure &p);

} // namespace orbane::calibration
