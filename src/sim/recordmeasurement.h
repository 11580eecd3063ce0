#pragma once

// A stored measurement as the instrument's record buttons (and the "KR" command) take it: the
// sample is measured, the record goes into the measurement memory with the next marker, and the
// reply line (MKR, MKB or MKD) is built. The "KR" command and the control line "memory fill" share it.

#include <QByteArray>

#include <vector>

namespace orbane::sim {

class CommandContext;

// led: 0 F256, 1 F365, 2 VIS; kind: 0 Color (MKR), 1 BiFl (MKB), 2 dRef (MKD); ref: reference place.
// A full memory keeps its records; the markers count on.
QByteArray measureRecord(CommandContext &ctx, int led, int kind, int ref);

// The colour record (MKR) of a spectrum on the 1-nm grid, as the instrument sends it after a spectral
// measurement of the modes F256 (led 0), F365 (1) and VIS (2); nothing is stored.
QByteArray colourRecord(CommandContext &ctx, int led, const std::vector<double> &sp);

} // namespace orbane::sim
