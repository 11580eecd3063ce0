#pragma once

// Memory commands of the simulated firmware: the measurement memory's dump ("MR"), marker and count
// ("MC") and deletion ("MD"), and the stored colour references ("RR" read, "RC" and "RD" delete,
// "RV" list). The control channel fills and clears the memory through the same family.

#include "commandtable.h"

namespace orbane::sim {

class CommandContext;

class MemoryCommands {
public:
    explicit MemoryCommands(CommandContext &ctx) : m_ctx(ctx) {}
    void addTo(CommandTable &table);

    // Measures the current sample n times into the memory as the record buttons would, cycling through
    // the light sources, the three record kinds and four reference places; stops when the memory is
    // full. Returns the number of records then held.
    int fill(int n);
    // Empties the measurement memory; the markers keep counting.
    void clear();

private:
    Script dump(const QByteArray &);
    Script markerAndCount(const QByteArray &);
    Script deleteAll(const QByteArray &);
    Script reference(const QByteArray &command);
    Script deleteReferences(const QByteArray &);
    Script validReferences(const QByteArray &);

    CommandContext &m_ctx;
};

} // namespace orbane::sim
