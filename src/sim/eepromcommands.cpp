// EEPROM commands: every access width on the one EEPROM image, block and text writes, configuration
// slots and default masks.

#include "eepromcommands.h"

#include "commandcontext.h"
#include "commandtext.h"
#include "replyline.h"

#include <utility>

namespace orbane::sim {

namespace {

Script eepromReply(const QList<QByteArray> &lines, int delayMs = kEepromReplyMs) {
    return reply(lines, delayMs);
}

} // namespace

// One access width: the reply of a read, of a write and of a write into the user area, the column
// of the written address and the time a write takes.
struct EepromWidth {
    int bytes;
    const char *readReply;
    const char *writeReply;
    const char *userWriteReply;
    int writeColumn;
    int writeMs;
};

constexpr EepromWidth kWord{2, "EE_GET", "EE_PUT", "EE_PUTU", 9, 30};
constexpr EepromWidth kLong{4, "EE_GEL", "EE_PUL", "EE_PUL", 8, 40};
constexpr EepromWidth kByte{1, "EE_GEB", "EE_PUB", "EE_PUB", 8, 20};

void EepromCommands::addTo(CommandTable &table) {
    // Reads and writes of one width differ only in their EepromWidth.
    const std::pair<const char *, const EepromWidth *> reads[] = {{"EG", &kWord}, {"Eg", &kLong}, {"EB", &kByte}};
    const std::pair<const char *, const EepromWidth *> writes[] = {{"EP", &kWord}, {"Ep", &kLong}, {"Eb", &kByte}};
    for (const auto &[text, width] : reads)
        table.add(text, Match::Prefix, 0, [this, w = width](const QByteArray &c) { return readValue(c, *w); });
    for (const auto &[text, width] : writes)
        table.add(text, Match::Prefix, 0, [this, w = width](const QByteArray &c) { return writeValue(c, *w); });
    using F = EepromCommands;
    table.add<F>(this, {
                           {"EW", Match::Prefix, &F::putBlock},
                           {"Et", Match::Prefix, &F::putBlock},
                           {"Er", Match::Prefix, &F::getFourLongs},
                           {"EC", Match::Prefix, &F::putConfigSlot},
                           {"ED", Match::Prefix, &F::restoreDefaults},
                           {"Ed", Match::Prefix, &F::saveUserDefaults},
                           {"ER", Match::Prefix, &F::reload},
                           {"Ev", Match::Prefix, &F::update},
                           {"E", Match::Prefix, &F::unknown},
                       });
}

bool EepromCommands::address(const QList<QByteArray> &args, int bytes, uint32_t *out) const {
    return !args.isEmpty() && args[0].size() == 5 && parseHex(args[0], out, 5) && m_ctx.state().inRange(*out, bytes);
}

Script EepromCommands::readValue(const QByteArray &command, const EepromWidth &w) {
    // "Ex addr" => "<reply> addr => value"
    const QList<QByteArray> f = fields(command.mid(2));
    uint32_t a = 0;
    if (f.size() != 1 || !address(f, w.bytes, &a))
        return eepromReply({eepromArgumentError(command)});
    return eepromReply({ReplyLine(w.readReply)
                            .putHex(8, 5, a)
                            .put(14, "=>")
                            .putHex(17, 2 * w.bytes, m_ctx.state().read(a, w.bytes))
                            .text()});
}

Script EepromCommands::writeValue(const QByteArray &command, const EepromWidth &w) {
    // "Ex addr value" (value with exactly two digits per byte) => "<reply> addr value"
    const QList<QByteArray> f = fields(command.mid(2));
    const int digits = 2 * w.bytes;
    uint32_t a = 0, v = 0;
    if (f.size() != 2 || !address(f, w.bytes, &a) || f[1].size() != digits || !parseHex(f[1], &v, digits))
        return eepromReply({eepromArgumentError(command)});
    m_ctx.state().write(a, w.bytes, v);
    m_ctx.changed();
    const bool user = a >= ee::kUser && a < ee::kUser + 2 * ee::kUserWords;
    return eepromReply({ReplyLine(user ? w.userWriteReply : w.writeReply)
                            .putHex(w.writeColumn, 5, a)
                            .putHex(w.writeColumn + 6, digits, v)
                            .text()},
                       w.writeMs);
}

Script EepromCommands::putBlock(const QByteArray &command) {
    // "EW addr count w1 .. w8" stores the first count words; "Et addr 8 w1 .. w8" is a text block.
    const bool text = command.startsWith("Et");
    const QList<QByteArray> f = fields(command.mid(2));
    uint32_t a = 0, v = 0;
    int count = 0;
    if (f.size() != 10 || !address(f, 16, &a) || !parseDec(f[1], &count) || count < 1 || count > 8 ||
        (text && count != 8))
        return eepromReply({eepromArgumentError(command)});
    QList<uint32_t> words;
    for (int k = 0; k < 8; ++k) {
        if (f[2 + k].size() != 4 || !parseHex(f[2 + k], &v, 4))
            return eepromReply({eepromArgumentError(command)});
        words << v;
    }
    for (int k = 0; k < count; ++k)
        m_ctx.state().write(a + 2u * static_cast<uint32_t>(k), 2, words[k]);
    m_ctx.changed();
    if (text)
        return eepromReply({ReplyLine("EE_PUT Text").putHex(13, 5, a).text()}, 60);
    return eepromReply({ReplyLine("EE_PUT Block").putHex(14, 5, a).putDec(20, 1, count).text()}, 60);
}

Script EepromCommands::getFourLongs(const QByteArray &command) {
    const QList<QByteArray> f = fields(command.mid(2));
    uint32_t a = 0;
    if (f.size() != 1 || !address(f, 16, &a))
        return eepromReply({eepromArgumentError(command)});
    ReplyLine l("EE_R4L");
    l.putHex(8, 5, a).put(14, "=>");
    for (uint32_t k = 0; k < 4; ++k)
        l.putHex(17 + 8 * static_cast<int>(k), 8, m_ctx.state().read(a + 4 * k, 4));
    return eepromReply({l.text()});
}

Script EepromCommands::putConfigSlot(const QByteArray &command) {
    // "EC addr slot bits": the 64 bits of a double into slot `slot` of the 8-byte array at addr. A
    // coefficient of the sensor polynomial is confirmed with its SENSOR line as well.
    const QList<QByteArray> f = fields(command.mid(2));
    uint32_t a = 0, slot = 0;
    if (f.size() != 3 || !address(f, 8, &a) || f[1].size() != 1 || !parseHex(f[1], &slot, 1) || f[2].size() != 16)
        return eepromReply({eepromArgumentError(command)});
    bool ok = false;
    const qulonglong bits = f[2].toULongLong(&ok, 16);
    const uint32_t target = a + 8 * slot;
    SimState &state = m_ctx.state();
    if (!ok || !state.inRange(target, 8))
        return eepromReply({eepromArgumentError(command)});
    state.write(target, 4, static_cast<uint32_t>(bits >> 32));
    state.write(target + 4, 4, static_cast<uint32_t>(bits));
    m_ctx.changed();
    QList<QByteArray> lines{ReplyLine("EE_CONF").putHex(9, 5, a).putHex(15, 1, slot).put(17, f[2].toUpper()).text()};
    if (a == ee::kSensorPoly && slot < 6)
        lines << coefficientLine(state, "SENSOR", ee::kSensorPoly, static_cast<int>(slot));
    return eepromReply(lines, 80);
}

Script EepromCommands::restoreDefaults(const QByteArray &command) {
    // "ED mask" (all groups without a mask): one confirmation per restored group, each after the
    // time the firmware needs to write it.
    const QList<QByteArray> f = fields(command.mid(2));
    uint32_t mask = 0x3F;
    if (!f.isEmpty() && (f.size() != 1 || !parseHex(f[0], &mask, 2)))
        return eepromReply({eepromArgumentError(command)});
    if (mask == 0)
        return eepromReply({eepromArgumentError(command)});
    Script s;
    for (const QByteArray &text : m_ctx.state().restoreDefaults(static_cast<int>(mask)))
        s << Step{600, {text}, {}};
    m_ctx.changed();
    return s;
}

Script EepromCommands::saveUserDefaults(const QByteArray &) {
    m_ctx.state().restoreDefaults(0x01);
    m_ctx.changed();
    return eepromReply({"User Default Saved to EEPROM"}, 400);
}

Script EepromCommands::reload(const QByteArray &) {
    return eepromReply({"ER EEPROM reloaded"}, 150);
}

Script EepromCommands::update(const QByteArray &) {
    return eepromReply({"EE UPDATE DONE"}, 300);
}

Script EepromCommands::unknown(const QByteArray &command) {
    // The firmware names only the two command letters of an "E" command it does not know.
    return eepromReply({unknownCommandLine(command.left(2))});
}

} // namespace orbane::sim
