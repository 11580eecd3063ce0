#pragma once

// EEPROM commands of the simulated firmware: word, long, byte and four-long reads and writes ("EG",
// "EP", "Eg", "Ep", "EB", "Eb", "Er"), block and text writes ("EW", "Et"), configuration slots
// ("EC"), default masks ("ED", "Ed"), reload and update ("ER", "Ev"). Any other "E" command is
// unknown. The calibration-related "E" commands ("EH", "EU1", "Ec") live in CalibrationCommands.

#include "commandtable.h"

#include <cstdint>

namespace orbane::sim {

class CommandContext;
struct EepromWidth;

class EepromCommands {
public:
    explicit EepromCommands(CommandContext &ctx) : m_ctx(ctx) {}
    void addTo(CommandTable &table);

private:
    Script putBlock(const QByteArray &command);
    Script getFourLongs(const QByteArray &command);
    Script putConfigSlot(const QByteArray &command);
    Script restoreDefaults(const QByteArray &command);
    Script saveUserDefaults(const QByteArray &);
    Script reload(const QByteArray &);
    Script update(const QByteArray &);
    Script unknown(const QByteArray &command);

    // "EG", "Eg", "EB" and "EP", "Ep", "Eb": reads and writes of one access width (word, long, byte).
    Script readValue(const QByteArray &command, const EepromWidth &width);
    Script writeValue(const QByteArray &command, const EepromWidth &width);

    // The first argument as a 5-digit EEPROM address with room for `bytes` bytes.
    bool address(const QList<QByteArray> &args, int bytes, uint32_t *out) const;

    CommandContext &m_ctx;
};

} // namespace orbane::sim
