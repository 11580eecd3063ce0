// Memory commands: dump, marker and count, deletion, the stored references; memory fill and clear
// for the control channel.

#include "memorycommands.h"

#include "commandcontext.h"
#include "commandtext.h"
#include "recordmeasurement.h"
#include "replyline.h"

namespace orbane::sim {

// Answers commands on the measurement memory and the stored references, both held in the shared
// simulator state. The dump reads that state only when its step runs; the other handlers read or
// change it at once and delay at most the reply. "RR " and "RC " share one handler, which tells
// them apart by the second letter.
void MemoryCommands::addTo(CommandTable &table) {
    using F = MemoryCommands;
    table.add<F>(this, {
                           {"MR", Match::Exact, &F::dump},
                           {"MC", Match::Exact, &F::markerAndCount},
                           {"MD", Match::Exact, &F::deleteAll},
                           {"RR ", Match::Prefix, &F::reference},
                           {"RC ", Match::Prefix, &F::reference},
                           {"RD", Match::Exact, &F::deleteReferences},
                           {"RV", Match::Exact, &F::validReferences},
                       });
}

int MemoryCommands::fill(int n) {
    SimState &state = m_ctx.state();
    // measureRecord stores the record itself, so the capacity is tested again on each pass. The
    // light changes fastest and the kind every third record: i = 7 gives light 1, kind 2,
    // reference 3. With n zero or negative nothing is measured.
    for (int i = 0; i < n && state.memory.size() < kMemoryCapacity; ++i)
        measureRecord(m_ctx, i % 3, (i / 3) % 3, i % 4);
    return static_cast<int>(state.memory.size());
}

// The stored references are left alone; deleteReferences() empties those.
void MemoryCommands::clear() {
    m_ctx.state().memory.clear();
    m_ctx.changed();
}

Script MemoryCommands::dump(const QByteArray &) {
    // Built when the step runs, so records stored in the meantime are in it.
    Step step;
    step.delayMs = 100;
    step.action = [this]() {
        QList<QByteArray> lines;
        // Only the upper 16 bits of the marker go into the header, so 00012345 is sent as
        // 00010000. Each record brings its own low word.
        lines << ReplyLine("MBUFFER").putHex(10, 8, m_ctx.state().gmarke() & 0xFFFF0000u).text();
        for (const StoredRecord &r : std::as_const(m_ctx.state().memory)) {
            QByteArray md = "MD";
            auto word = [&md](uint32_t w) { md += hex(w & 0xFFFF, 4); };
            // Five fields share the first word, each masked so that it cannot spill into its
            // neighbour: mode 2, reference 3, it 7, led 1 and uvd 0 give 1732.
            word(static_cast<uint32_t>((r.mode & 0xF) | ((r.ref & 0xF) << 4) | ((r.it & 0xF) << 8) |
                                       ((r.led & 0x7) << 12) | ((r.uvd & 1) << 15)));
            // Power takes the low ten bits and the count the upper six: power 512 with count 1
            // gives 0600.
            word(static_cast<uint32_t>((r.pwr & 0x3FF) | ((r.count & 0x3F) << 10)));
            word(static_cast<uint32_t>(r.tempWord));
            word(static_cast<uint32_t>(r.markeLow));
            // Colour values may be negative and are sent as 16-bit two's complement: -5 becomes
            // FFFB.
            for (const auto *a : {&r.xyz, &r.dxyz, &r.rgb, &r.drgb})
                for (int v : *a)
                    word(static_cast<uint32_t>(static_cast<uint16_t>(v)));
            word(static_cast<uint32_t>(r.intv));
            word(static_cast<uint32_t>(r.intu));
            for (int v : r.peakVal)
                word(static_cast<uint32_t>(static_cast<uint16_t>(v)));
            for (int v : r.peakPos)
                word(static_cast<uint32_t>(static_cast<uint16_t>(v)));
            // The 32-bit maximum goes out low word first: 00012345 is sent as 2345, then 0001.
            word(r.maxSignal & 0xFFFF);
            word(r.maxSignal >> 16);
            // Two 12-bit samples in three bytes: b0 = low byte of the first, b1 = low byte of the
            // second, b2 = high nibble of the first (upper) and of the second (lower).
            for (int k = 0; k + 1 < r.spectrum.size(); k += 2) {
                // Samples ABC and 123 become the bytes BC, 23, A1. Samples are taken in pairs, so
                // an odd one at the end is not sent.
                const uint32_t s0 = static_cast<uint32_t>(r.spectrum[k]) & 0xFFF,
                               s1 = static_cast<uint32_t>(r.spectrum[k + 1]) & 0xFFF;
                md += hex(s0 & 0xFF, 2) + hex(s1 & 0xFF, 2) + hex(((s0 >> 8) << 4) | (s1 >> 8), 2);
            }
            lines << md;
        }
        lines << "ENDMBUFFER";
        m_ctx.send(lines);
    };
    return {step};
}

Script MemoryCommands::markerAndCount(const QByteArray &) {
    const SimState &state = m_ctx.state();
    return reply({"MARKER " + hex(state.gmarke(), 8) + " COUNT " + QByteArray::number(state.memory.size())});
}

Script MemoryCommands::deleteAll(const QByteArray &) {
    // The memory is emptied immediately; only the confirmation is delayed.
    clear();
    return reply({"DATA MEMORY DELETED"}, 300);
}

Script MemoryCommands::reference(const QByteArray &command) {
    // "RR nn" reads reference place nn, "RC nn" deletes it.
    uint32_t n = 0;
    // The place number is hexadecimal, so "RR 1F" reads place 31.
    if (!parseHex(command.mid(3).trimmed(), &n, 2))
        return reply({errorLine("bad reference")});
    QMap<int, StoredRecord> &references = m_ctx.state().references;
    if (command[1] == 'C') {
        const bool had = references.remove(static_cast<int>(n)) > 0;
        m_ctx.changed();
        return reply({"REF " + hex(n, 2) + (had ? " deleted" : " empty")});
    }
    // This test must come before the lookup below, because operator[] on a non-const QMap would
    // insert an empty record for a missing place.
    if (!references.contains(static_cast<int>(n)))
        return reply({"REF " + hex(n, 2) + " empty"});
    const StoredRecord &r = references[static_cast<int>(n)];
    // Colour values are stored in tenths: 953 is printed as 95.3.
    return reply({ReplyLine("REF " + hex(n, 2))
                      .putFixed(8, 8, r.xyz[0] / 10.0, 1)
                      .putFixed(17, 8, r.xyz[1] / 10.0, 1)
                      .putFixed(26, 8, r.xyz[2] / 10.0, 1)
                      .text()});
}

Script MemoryCommands::deleteReferences(const QByteArray &) {
    m_ctx.state().references.clear();
    m_ctx.changed();
    return reply({"All REF deleted"}, 600);
}

Script MemoryCommands::validReferences(const QByteArray &) {
    QByteArray list = "REF VALID";
    // QMap returns its keys in ascending order, so the places are listed sorted; with none stored
    // the reply is just "REF VALID".
    for (int k : m_ctx.state().references.keys())
        list += " " + hex(static_cast<uint32_t>(k), 2);
    return reply({list});
}

} // namespace orbane::sim
