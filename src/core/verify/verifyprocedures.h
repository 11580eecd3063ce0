#pragma once

// The device side of a verification, as procedures of the instrument session: preparing the
// instrument (identification, battery, saving its peak search and spectral settings and writing the
// verification's own), measuring F256, F365 and VIS into the verification's chart, and putting the
// saved settings back. The window and `orbane-cli verify` only start these and show the results.

#include "result.h"
#include "verify/verification.h"

namespace orbane::session {
class InstrumentSession;
class Procedure;
} // namespace orbane::session

namespace orbane::verify {

// The pauses of the sequence (the instrument needs them; tests scale them through the link).
// Longest wait, before settings are written back, for a stopped measurement the instrument still runs.
constexpr int kMeasurementEndMs = 20000;

struct VerifyPauses {
    int batteryMs = 12000;  // longest wait for the battery reply
    int ledMs = 1000;       // after switching the LED on, before the measurement
    int betweenMs = 2000;   // longest wait for the colour record and the end of a measurement
};

// Identifies the instrument, reads battery and temperature, saves its peak search (PeakConfig) and
// spectral settings (Status) and writes the verification settings. v listens to the link from here on.
// A failure names what could not be read or written; a setting that could not be read is not changed.
// Values saved by an earlier connect and not yet written back are kept (a second connect does not
// take the verification's own settings for the instrument's).
Result connectForVerification(session::InstrumentSession &s, Verification &v,
                              const VerifyPauses &pauses = VerifyPauses());
// Writes the saved spectral settings back (closing the window). Nothing when none were saved or the
// port is closed. Once written back they count as no longer saved.
Result restoreSpectralSettings(session::InstrumentSession &s, Verification &v);
// Writes the saved peak search back ("Re-Config").
Result restorePeakConfig(session::InstrumentSession &s, Verification &v);
// One measurement: led 0 F256 ("L 3 100", pause, "FS00000"), 1 F365 ("L 5 100", pause, "FS10000"),
// 2 VIS ("FS20000") into series led of v.ResChart, peak areas off. The measured column of the mode is
// emptied first; the measurement fails when its colour record (and for F256/F365 the instrument's end
// of the measurement, which brings the peaks) does not follow within pauses.betweenMs.
Result measureVerification(session::InstrumentSession &s, Verification &v, int led,
                           const VerifyPauses &pauses = VerifyPauses());
// F256, F365 and VIS in turn; ends at the first failure or the stop.
Result measureAllVerification(session::InstrumentSession &s, Verification &v, session::Procedure &p,
                              const VerifyPauses &pauses = VerifyPauses());

// The device text of certificates and history rows: "ORBANE Spectro sn" + serial (5 characters).
QString certificateDevice(const QString &sn);
// The certificate's file in folder "VERIFY" of the program folder:
// serial + "_ORBANE_" + yyyyMMdd-hhmm + "_VERIFY_Certificate.pdf" ("..._2.pdf" and on when that file
// exists). Empty when the serial holds anything but letters and digits.
QString certificatePath(const QString &homedir, const QString &sn, const QDateTime &at);

} // namespace orbane::verify
