// Identity and status commands: banner, battery, tilt, display, screen dump, LEDs, configuration
// listing, function bits and stored texts.

#include "identitycommands.h"

#include "commandcontext.h"
#include "commandtext.h"
#include "replyline.h"

#include <algorithm>
#include <array>

namespace orbane::sim {

// Matching is case-sensitive in effect: "Kf" reads the function bits and "KF " sets them. The
// prefixes that end in a space leave their arguments behind it, and the handlers cut the prefix
// off by its fixed length.
void IdentityCommands::addTo(CommandTable &table) {
    using F = IdentityCommands;
    table.add<F>(this, {
                           {"I", Match::Exact, &F::identification},
                           {"i", Match::Exact, &F::memoryInfo},
                           {"B", Match::Exact, &F::battery},
                           {"T", Match::Exact, &F::tilt},
                           {"D", Match::Exact, &F::display},
                           {"S", Match::Exact, &F::screenDump},
                           {"p", Match::Exact, &F::pulsePowers},
                           {"L ", Match::Prefix, &F::led},
                           {"KM ", Match::Prefix, &F::testMode, 4},
                           {"KA", Match::Exact, &F::configListing},
                           {"Kf", Match::Exact, &F::functions},
                           {"KF ", Match::Prefix, &F::setFunctions},
                           {"KL 0 ", Match::Prefix, &F::text},
                       });
}

Script IdentityCommands::identification(const QByteArray &) {
    const SimState &state = m_ctx.state();
    const int devname = static_cast<uint16_t>(state.userWord(ee::DEVNAME));
    // The two type letters are packed into one word, high byte first: 0x4D32 gives "M2". Clamping
    // to 32..126 keeps both printable, so an empty word gives two spaces and the columns behind
    // them stay in place.
    QByteArray type;
    type += static_cast<char>(std::clamp(devname >> 8, 32, 126));
    type += static_cast<char>(std::clamp(devname & 0xFF, 32, 126));
    ReplyLine l("ORBA NE");
    // Fields sit at fixed columns: a six-character version fills 9 to 14 and ends just before "
    // S:". Numbers are cut or padded to five digits, so 123 becomes "00123" and 1234567 becomes
    // "34567".
    l.put(9, m_ctx.firmwareVersion())
        .put(15, " S:")
        .put(18, QByteArray::number(state.factoryWord(ee::SERIAL)).rightJustified(5, '0').right(5));
    l.put(24, type).put(27, QByteArray::number(state.factoryWord(ee::UNIT_ID)).rightJustified(5, '0').right(5));
    l.put(33, "ORBANE Spectro");
    return reply({l.text()}, 20);
}

Script IdentityCommands::memoryInfo(const QByteArray &) {
    // Only the record count and the capacity are computed; the two memory sizes are fixed text.
    return reply({"INFO MEM DATA 1024K REC " + QByteArray::number(m_ctx.state().memory.size()) + "/" +
                  QByteArray::number(kMemoryCapacity) + " EE 512K"});
}

Script IdentityCommands::battery(const QByteArray &) {
    // Both readings come from the environment, which the simulator's user sets, and not from the
    // stored instrument state.
    const Environment &env = m_ctx.environment();
    ReplyLine l("Battery");
    l.putDec(9, 5, env.battery).put(15, "mV").put(19, "Temperature:").putFixed(32, 6, env.temperatureC, 2).put(39, "C");
    return reply({l.text()}, 150);
}

Script IdentityCommands::tilt(const QByteArray &) {
    return reply({"TILT X:" + fixed(0.8, 1) + " Y:" + fixed(-1.6, 1) + " Z:" + fixed(98.9, 1)});
}

Script IdentityCommands::display(const QByteArray &) {
    return reply({"DISPLAY OK"});
}

// The live display: a frame, the battery gauge and the last spectrum's outline, 200 x 96 pixels.
void IdentityCommands::liveScreen(std::array<std::array<bool, 200>, 96> &px) {
    for (int x = 0; x < 200; ++x)
        px[0][static_cast<size_t>(x)] = px[95][static_cast<size_t>(x)] = true;
    for (int y = 0; y < 96; ++y)
        px[static_cast<size_t>(y)][0] = px[static_cast<size_t>(y)][199] = true;
    // Gauge length in pixels, in integer arithmetic: 3420 * 30 / 3600 gives 28, which fills
    // columns 161 to 188. A full 30 ends at column 190, just inside the right edge at 191.
    const int level = std::clamp(m_ctx.environment().battery * 30 / 3600, 0, 30);
    for (int x = 160; x < 192; ++x)
        px[4][static_cast<size_t>(x)] = px[12][static_cast<size_t>(x)] = true;
    for (int y = 4; y <= 12; ++y) {
        px[static_cast<size_t>(y)][160] = px[static_cast<size_t>(y)][191] = true;
        for (int x = 161; x < 161 + level; ++x)
            px[static_cast<size_t>(y)][static_cast<size_t>(x)] = true;
    }
    // Works on a copy with the noise off, so the outline does not jitter between dumps and the
    // shared environment keeps its setting.
    Environment env = m_ctx.environment();
    env.noise = 0;
    const auto sp =
        SimModel::toNmGrid(m_ctx.state(), m_ctx.model().pixelValues(m_ctx.state(), env, Light::White, ModeVis));
    for (int x = 4; x < 196; ++x) {
        // 192 columns cover 300 nm from 400 nm on: x = 4 reads 400 nm, x = 100 reads 550 nm and x
        // = 195 reads 698 nm.
        const double v = sp[static_cast<size_t>(400 - kFirstNm + (x - 4) * 300 / 192)];
        // A value of 0 lands on row 90, 50 on row 55, and 100 or more on row 20, so the curve
        // stays clear of the gauge in rows 4 to 12.
        const int y = 90 - std::clamp(static_cast<int>(v * 0.7), 0, 70);
        px[static_cast<size_t>(y)][static_cast<size_t>(x)] = true;
    }
}

Script IdentityCommands::screenDump(const QByteArray &) {
    // Starts all white, which liveScreen() relies on because it only ever sets pixels.
    std::array<std::array<bool, 200>, 96> px{};
    if (m_testPattern) {
        for (size_t row = 0; row < 96; ++row)
            for (size_t column = 0; column < 200; ++column)
                px[row][column] = (column + 2 * row) % 9 == 0;
    } else {
        liveScreen(px);
    }
    QList<QByteArray> lines;
    lines << "SCREEN";
    // Rows go out bottom row first; within a row the first byte's top bit is the rightmost pixel.
    for (int row = 95; row >= 0; --row) {
        // A row is 25 bytes, sent as 50 hex digits. Byte 0 covers columns 199 down to 192 and byte
        // 24 ends at column 0. In the test pattern the first byte of row 95 has only column 197
        // set, (197 + 190) mod 9 == 0, which is bit 0x20 and goes out as "20".
        QByteArray l;
        for (int j = 0; j < 25; ++j) {
            uint32_t b = 0;
            for (int k = 0; k < 8; ++k)
                if (px[static_cast<size_t>(row)][static_cast<size_t>(199 - 8 * j - k)])
                    b |= 0x80u >> k;
            l += hex(b, 2);
        }
        lines << l;
    }
    if (m_cutAfter >= 0) {
        // A dump that stalls: the rows so far, then nothing.
        lines = lines.mid(0, 1 + std::min(m_cutAfter, 96));
        // The cut applies to one dump only; -1 means no cut. A value of 0 would have sent just
        // "SCREEN", 10 the header and ten rows.
        m_cutAfter = -1;
        return reply(lines, 200);
    }
    lines << "ENDSCREEN";
    return reply(lines, 200);
}

Script IdentityCommands::pulsePowers(const QByteArray &) {
    const SimState &state = m_ctx.state();
    return reply({"PULSE 365:" + QByteArray::number(state.factoryWord(ee::MAXPWR365)) +
                  " W:" + QByteArray::number(state.factoryWord(ee::MAXPWRW)) + " us"});
}

// Checks and echoes the command without storing anything. Both arguments are read as hex, but the
// LED number is answered in decimal: "L A 123" gives "LED 10 123".
Script IdentityCommands::led(const QByteArray &command) {
    const QList<QByteArray> f = fields(command.mid(1));
    uint32_t led = 0, pwr = 0;
    if (f.size() != 2 || !parseHex(f[0], &led, 1) || !parseHex(f[1], &pwr, 3))
        return reply({errorLine("bad LED command")});
    return reply({"LED " + QByteArray::number(led) + " " + hex(pwr, 3)});
}

Script IdentityCommands::testMode(const QByteArray &command) {
    return reply({"TESTMODE " + command.mid(3) + " OK"});
}

Script IdentityCommands::configListing(const QByteArray &) {
    QList<QByteArray> lines;
    // Eight words per line, each line starting with the index of its first word. Words are cast to
    // 16 bits, so -1 is listed as FFFF and cannot overrun its four-digit column.
    for (int first = 0; first < ee::kUserWords; first += 8) {
        ReplyLine l("FCON");
        l.putDec(6, 2, first);
        for (int k = 0; k < 8 && first + k < ee::kUserWords; ++k)
            l.putHex(9 + 5 * k, 4, static_cast<uint16_t>(m_ctx.state().userWord(first + k)));
        lines << l.text();
    }
    lines << "FCONEND";
    return reply(lines, 60);
}

Script IdentityCommands::functions(const QByteArray &) {
    const SimState &state = m_ctx.state();
    return reply({"FUNCTIONS " + hex(static_cast<uint16_t>(state.userWord(ee::FUNCH)), 4) +
                  hex(static_cast<uint16_t>(state.userWord(ee::FUNCL)), 4)});
}

// Splits one 32-bit hex value over two user words: 00120034 stores 0x0034 in FUNCL and 0x0012 in
// FUNCH, and functions() joins them again high word first. A value that does not parse leaves both
// words as they were.
Script IdentityCommands::setFunctions(const QByteArray &command) {
    uint32_t v = 0;
    if (!parseHex(command.mid(3).trimmed(), &v, 8))
        return reply({errorLine("bad function set")});
    m_ctx.state().setUserWord(ee::FUNCL, static_cast<int>(v & 0xFFFF));
    m_ctx.state().setUserWord(ee::FUNCH, static_cast<int>(v >> 16));
    m_ctx.changed();
    return reply({"FUNCTIONS " + hex(v, 8)});
}

Script IdentityCommands::text(const QByteArray &command) {
    // "KL 0 nn": text nn of the active language space; its start and end offsets stand in the
    // space's index, the characters 256 bytes further on.
    uint32_t n = 0;
    if (!parseHex(command.mid(5).trimmed(), &n, 2))
        return reply({errorLine("bad text number")});
    const SimState &state = m_ctx.state();
    // Settings 0 and 1 both select the first space, 2 the second.
    const int space = std::max(0, state.userWord(ee::SPRACHE) - 1);
    const uint32_t base = ee::kText + static_cast<uint32_t>(ee::kTextSpace * space);
    // A text ends where the next one starts, so one index entry serves as end and start: text 3
    // lies between the offsets at base + 6 and base + 8.
    const uint32_t start = state.read(base + 2 * n, 2), end = state.read(base + 2 * n + 2, 2);
    QByteArray text;
    // Offsets 10 and 15 read five characters from base + 266 on. An end at or before the start
    // gives an empty text, and the two limits stop a damaged index from producing an endless
    // reply.
    for (uint32_t a = start; a < end && a < 512 && text.size() < 64; ++a)
        text += static_cast<char>(state.byteAt(base + 256 + a));
    // Sent as hex digits so that control or non-ASCII characters cannot break up the reply line.
    return reply({"TEXT " + hex(n, 2) + " " + text.toHex().toUpper()});
}

} // namespace orbane::sim
