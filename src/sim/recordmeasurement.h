#pragma once

// A stored measurement as the instrument's record buttons (and the "KR" command) take it: the
// sample is measured, the record goes into the measurement memory with the next marker, and the
// reply line (MKR, MKB or MKD) is built. The "KR" command and the control line "memory fill" share it.

#include <QByteArray>

namespace orbane::sim {

class CommandContext;

// led: 0 F256, 1 F365, 2 VIS; kind: 0 Color (MKR), 1 BiFl (MKB), 2 dRef (MKD); ref: reference place.
// A full memory keeps its records; the markers count on.
QByteArray measureRecord(CommandContext &ctx, int led, int kind, int ref);

} // namespace orbane::sim
