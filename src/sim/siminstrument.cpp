// The simulator's engine: command reader, step scheduler, output pacing at the line rate, output
// faults and the control channel. The commands are answered by the families in the command table.

#include "siminstrument.h"

#include "commandtext.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace orbane::sim {

namespace {

constexpr char ESC = 0x1B;
constexpr int kMaxCommandLength = 4096;
constexpr int kMaxQueuedCommands = 64;
constexpr int kMaxRememberedCommands = 256;
constexpr double kBytesPerMs = 25.6; // 256000 baud, 8N1: 10 bits per byte

} // namespace

SimInstrument::SimInstrument(QObject *parent) : QObject(parent) {
    // Single shot, because each step arms the timer anew with the delay of the step after it.
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &SimInstrument::runStep);
    m_pumpTimer.setInterval(5);
    connect(&m_pumpTimer, &QTimer::timeout, this, &SimInstrument::pump);
    m_clock.start();
    // execute looks handlers up in this table, so a family not added here gets the unknown-command
    // line for its commands.
    m_identity.addTo(m_table);
    m_measurement.addTo(m_table);
    m_memory.addTo(m_table);
    m_eeprom.addTo(m_table);
    m_calibration.addTo(m_table);
}

// 0 means no waiting at all: steps follow each other without delay and output is not paced.
// Negative values count as 0.
void SimInstrument::setSpeed(double speed) {
    m_speed = std::max(0.0, speed);
}

// At speed 2 a delay of 100 ms becomes 50. Speed 0 has to be caught first, as it would be the
// divisor.
int SimInstrument::scaled(int ms) const {
    if (m_speed <= 0)
        return 0;
    return static_cast<int>(std::lround(ms / m_speed));
}

bool SimInstrument::busy() const {
    return m_running || !m_commands.isEmpty() || !m_out.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Input: commands are ESC, letters and arguments, CR LF. Anything else is answered with an error
// line (or, for bytes that never reach a line end, with nothing) but never stops the firmware.

void SimInstrument::receive(const QByteArray &bytes) {
    // A line may arrive in pieces; what has come so far stays in m_inLine between calls.
    for (char c : bytes) {
        if (c == '\n') {
            // An overlong line is reported once, at its line end, and none of it is executed.
            if (m_overflow)
                queueLines({errorLine("line too long")});
            else
                handleLine(m_inLine);
            m_inLine.clear();
            m_overflow = false;
            continue;
        }
        // The ESC itself is appended below and begins the new line. Inside an overlong line it is
        // ignored until the line feed.
        if (c == ESC && !m_inLine.isEmpty() && !m_overflow) {
            // A new command starts before the previous one ended: the fragment is discarded.
            queueLines({errorLine("incomplete command")});
            m_inLine.clear();
        }
        if (m_inLine.size() >= kMaxCommandLength) {
            m_overflow = true;
            continue;
        }
        m_inLine.append(c);
    }
}

void SimInstrument::handleLine(const QByteArray &raw) {
    QByteArray line = raw;
    // The CR is optional: a bare LF ends a command as well.
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    if (line[0] != ESC) {
        queueLines({errorLine("no ESC")});
        return;
    }
    line.remove(0, 1);
    // Remembered before the checks below, so the "received" control command also shows commands
    // that are ignored or refused as busy.
    m_received << line;
    if (m_received.size() > kMaxRememberedCommands)
        m_received.removeFirst();
    // The prefix is compared without the ESC, and an empty one matches each command. An ignored
    // command uses up one count and gets no reply.
    if (m_ignoreCommands > 0 && line.startsWith(m_ignorePrefix)) {
        --m_ignoreCommands;
        return;
    }
    if (m_commands.size() >= kMaxQueuedCommands) {
        queueLines({errorLine("busy")});
        return;
    }
    m_commands << line;
    if (!m_running)
        startNext();
}

// Starts the next command if none is running. Commands with an empty script are finished at once,
// hence the loop; the first one with steps sets m_running and leaves the rest to runStep.
void SimInstrument::startNext() {
    while (!m_running && !m_commands.isEmpty()) {
        const QByteArray cmd = m_commands.takeFirst();
        m_script = execute(cmd);
        if (m_script.isEmpty())
            continue;
        m_running = true;
        // Even a delay of 0 goes through the event loop, so the first step does not run inside
        // this call.
        m_stepTimer.start(scaled(m_script.first().delayMs));
    }
}

void SimInstrument::runStep() {
    if (m_script.isEmpty()) {
        m_running = false;
        startNext();
        return;
    }
    const Step step = m_script.takeFirst();
    // The action comes first: its effect on the state is in place when the lines go out.
    if (step.action)
        step.action();
    queueLines(step.lines);
    // The disconnect fault in queueLines can have emptied the script and the command queue; that
    // case ends here too.
    if (m_script.isEmpty()) {
        m_running = false;
        startNext();
    } else {
        m_stepTimer.start(scaled(m_script.first().delayMs));
    }
}

// ---------------------------------------------------------------------------------------------
// Output with pacing and faults.

void SimInstrument::queueLines(const QList<QByteArray> &lines) {
    // The faults are tried in a fixed order, and a line lost to drop or omit is not counted by the
    // faults after it or by the disconnect. One line can suffer several: 40 characters truncated
    // and then cut leave 10.
    for (QByteArray line : lines) {
        if (m_dropLines > 0) {
            --m_dropLines;
            continue;
        }
        if (m_omitLines > 0 && line.startsWith(m_omitPrefix)) {
            --m_omitLines;
            continue;
        }
        // The field is columns 13 to 26. It keeps its 14 characters whatever the text, so the rest
        // of the line stays in place: 12.5 is written after ten blanks, and none gives 14 blanks.
        if (m_damagePoint && line.startsWith("CVi") && line.size() >= 26) {
            m_damagePoint = false;
            const QByteArray text = m_pointValue == "none" ? QByteArray() : m_pointValue;
            line = line.left(12) + text.rightJustified(14, ' ', true) + line.mid(26);
        }
        if (m_truncateLines > 0) {
            --m_truncateLines;
            line.truncate(line.size() / 2);
        }
        if (m_damageLines > 0 && line.startsWith(m_damagePrefix)) {
            --m_damageLines;
            // Spoiling keeps the length and overwrites one character three quarters along, index
            // 30 of 40; cutting keeps the first half.
            if (m_damageSpoils)
                line[line.size() * 3 / 4] = 'x';
            else
                line.truncate(line.size() / 2);
        }
        // The line end is added after the faults, so a shortened line still ends properly and does
        // not run into the next.
        m_out += line + "\r\n";
        // Counts lines that reach the buffer. When the count runs out, the remaining lines of this
        // call are lost with the queue and the script.
        if (m_disconnectAfter > 0 && --m_disconnectAfter == 0) {
            m_disconnectAfter = -1;
            // Everything queued up to here still goes out, then the cable is pulled.
            pump();
            // pump may send just its share or, during a stall, nothing; what is left goes out here
            // at once, without pacing.
            const QByteArray pending = m_out;
            m_out.clear();
            if (!pending.isEmpty())
                emit transmit(pending);
            m_commands.clear();
            m_script.clear();
            m_stepTimer.stop();
            m_running = false;
            // Comes last, when no step, command or output is left, so a receiver that calls back
            // finds nothing running.
            emit disconnectRequested();
            return;
        }
    }
    // A running pump picks the new bytes up by itself. When it starts afresh the credit begins at
    // 0, so idle time does not count as time to send.
    if (!m_out.isEmpty() && !m_pumpTimer.isActive()) {
        m_lastPump = m_clock.elapsed();
        m_credit = 0;
        m_pumpTimer.start(m_speed <= 0 ? 0 : 5);
    }
}

void SimInstrument::pump() {
    const qint64 now = m_clock.elapsed();
    // The timer keeps running during a stall and m_lastPump stays as it was, so with pacing the
    // waiting time still earns credit and the held output follows in a burst.
    if (now < m_stallUntil)
        return;
    qsizetype n = m_out.size();
    if (m_speed > 0) {
        // At speed 1, 5 ms earn 128 bytes. Whole bytes are sent and the fraction carries over:
        // with enough waiting, 4 ms earn 102.4, of which 0.4 stays.
        m_credit += static_cast<double>(now - m_lastPump) * kBytesPerMs * m_speed;
        m_lastPump = now;
        n = std::min<qsizetype>(n, static_cast<qsizetype>(m_credit));
        m_credit -= static_cast<double>(n);
    }
    // Gives pieces of 1 to 64 bytes, so a reader sees lines broken at random places.
    if (m_split && n > 1)
        n = 1 + m_model.rng().bounded(static_cast<int>(std::min<qsizetype>(n, 64)));
    if (n > 0) {
        const QByteArray chunk = m_out.left(n);
        m_out.remove(0, n);
        emit transmit(chunk);
    }
    if (m_out.isEmpty())
        m_pumpTimer.stop();
}

// Puts random bytes in front of the waiting output. A line feed is replaced, so the noise does not
// end a line and sticks to the start of the text after it.
void SimInstrument::injectGarbage(int bytes) {
    QByteArray g;
    for (int i = 0; i < bytes; ++i) {
        char c = static_cast<char>(m_model.rng().bounded(256));
        if (c == '\n')
            c = '\x7F';
        g += c;
    }
    m_out.prepend(g);
    queueLines({});
}

void SimInstrument::stall(int ms) {
    // Holds back output alone: commands are still read and steps still run. A second call replaces
    // the end time.
    m_stallUntil = m_clock.elapsed() + ms;
}

// ---------------------------------------------------------------------------------------------
// Commands: the table names the handler; a command no row knows gets an error line.

Script SimInstrument::execute(const QByteArray &command) {
    const CommandTable::Handler *handler = m_table.find(command);
    return handler ? (*handler)(command) : reply({unknownCommandLine(command)});
}

// Reading the fault clears it, so it strikes one time per setting.
bool SimInstrument::takeLedPowerFault() {
    const bool fail = m_failLedPower;
    m_failLedPower = false;
    return fail;
}

// ---------------------------------------------------------------------------------------------
// Control channel.

QString SimInstrument::controlHelp() {
    return QStringLiteral("sample NAME (%1) | battery N | temperature C | noise F | speed F | shift NM | "
                          "fault garbage N | fault split on|off | fault drop N | fault omit PREFIX N | fault truncate N | fault cut PREFIX N | fault spoil PREFIX N | fault pointvalue TEXT|none | fault stall MS | "
                          "fault noreply N [PREFIX] | fault disconnect N | fault ledpower | fault screencut N | "
                          "memory fill N | memory clear | screen pattern|live | text N | peek ADDR 1|2|4 | received | reset | "
                          "status")
        .arg(sampleNames().join(QLatin1Char(',')));
}

QString SimInstrument::control(const QString &line) {
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return QString();
    const QString cmd = w[0].toLower();
    bool ok = true;
    const QString arg = w.value(1);
    if (cmd == QLatin1String("sample")) {
        Sample s;
        if (!sampleFromName(arg, &s))
            return QStringLiteral("error: unknown sample; known: ") + sampleNames().join(QLatin1Char(' '));
        m_env.sample = s;
        return QStringLiteral("ok sample ") + sampleName(s);
    }
    if (cmd == QLatin1String("battery")) {
        const int v = arg.toInt(&ok);
        if (!ok || v < 0 || v > 99999)
            return QStringLiteral("error: battery takes 0..99999");
        m_env.battery = v;
        return QStringLiteral("ok battery %1").arg(v);
    }
    if (cmd == QLatin1String("temperature")) {
        const double v = arg.toDouble(&ok);
        if (!ok || v < -40 || v > 85)
            return QStringLiteral("error: temperature takes -40..85");
        m_env.temperatureC = v;
        return QStringLiteral("ok temperature %1").arg(v);
    }
    if (cmd == QLatin1String("noise")) {
        const double v = arg.toDouble(&ok);
        if (!ok || v < 0 || v > 100)
            return QStringLiteral("error: noise takes 0..100");
        m_env.noise = v;
        return QStringLiteral("ok noise %1").arg(v);
    }
    if (cmd == QLatin1String("shift")) {
        // A wavelength scale that is off: every reported wavelength moves by NM.
        const double v = arg.toDouble(&ok);
        if (!ok || v < -50 || v > 50)
            return QStringLiteral("error: shift takes -50..50 nm");
        m_state.wavelengthShift = v;
        return QStringLiteral("ok shift %1").arg(v);
    }
    if (cmd == QLatin1String("speed")) {
        const double v = arg.toDouble(&ok);
        if (!ok || v < 0)
            return QStringLiteral("error: speed takes a number >= 0");
        setSpeed(v);
        return QStringLiteral("ok speed %1").arg(v);
    }
    if (cmd == QLatin1String("reset")) {
        // Resets SimState alone; sample, battery, temperature, noise and speed are held elsewhere
        // and are not touched here.
        m_state.reset();
        emit stateChanged();
        return QStringLiteral("ok reset");
    }
    if (cmd == QLatin1String("memory")) {
        const QString what = arg.toLower();
        if (what == QLatin1String("clear")) {
            m_memory.clear();
            return QStringLiteral("ok memory 0");
        }
        const int n = w.value(2).toInt(&ok);
        if (what != QLatin1String("fill") || !ok || n < 0 || n > kMemoryCapacity)
            return QStringLiteral("error: memory fill N (0..%1) or memory clear").arg(kMemoryCapacity);
        return QStringLiteral("ok memory %1").arg(m_memory.fill(n));
    }
    if (cmd == QLatin1String("text")) {
        // A language memory space as the instrument holds it: the offset table up to the first entry
        // that does not grow (the total length ends it), and the text bytes the total covers.
        const int n = arg.toInt(&ok);
        if (!ok || n < 1 || n > 4)
            return QStringLiteral("error: text takes a memory space 1..4");
        const uint32_t base = ee::kText + static_cast<uint32_t>(ee::kTextSpace * (n - 1));
        QStringList table;
        uint32_t last = 0;
        for (uint32_t i = 0; i < 128; ++i) {
            // Offsets are two bytes each. 0, 5, 12, 12 gives the table 0,5,12 and 12 text bytes;
            // an offset above 512 ends the table too.
            const uint32_t entry = m_state.read(base + 2 * i, 2);
            if ((i > 0 && entry <= last) || entry > 512)
                break;
            table << QString::number(entry);
            last = entry;
        }
        QByteArray block;
        // The text follows the 128 offsets of two bytes, thus 256 bytes after the base.
        for (uint32_t a = 0; a < last; ++a)
            block += static_cast<char>(m_state.byteAt(base + 256 + a));
        return QStringLiteral("ok text %1 table %2 block %3")
            .arg(n)
            .arg(table.join(QLatin1Char(',')), QString::fromLatin1(block.toHex().toUpper()));
    }
    if (cmd == QLatin1String("screen")) {
        const QString what = arg.toLower();
        if (what != QLatin1String("pattern") && what != QLatin1String("live"))
            return QStringLiteral("error: screen pattern or screen live");
        m_identity.setTestPattern(what == QLatin1String("pattern"));
        return QStringLiteral("ok screen ") + what;
    }
    if (cmd == QLatin1String("peek")) {
        // A value of the EEPROM image as the firmware holds it, for tests that check what was written.
        bool okAddress = false;
        const uint32_t address = arg.toUInt(&okAddress, 16);
        const int bytes = w.value(2).toInt(&ok);
        if (!okAddress || !ok || (bytes != 1 && bytes != 2 && bytes != 4) || !m_state.inRange(address, bytes))
            return QStringLiteral("error: peek ADDR 1|2|4 (hexadecimal address in the EEPROM)");
        // Address in five digits, value in two per byte: a 16-bit 3A at 1F0 prints as 001F0 003A.
        return QStringLiteral("ok peek %1 %2")
            .arg(QStringLiteral("%1").arg(address, 5, 16, QLatin1Char('0')).toUpper(),
                 QStringLiteral("%1").arg(m_state.read(address, bytes), 2 * bytes, 16, QLatin1Char('0')).toUpper());
    }
    if (cmd == QLatin1String("received")) {
        // The commands received since the last "received", oldest first, separated by "; ".
        QStringList list;
        for (const QByteArray &c : std::as_const(m_received))
            list << QString::fromLatin1(c);
        m_received.clear();
        return QStringLiteral("ok received %1: ").arg(list.size()) + list.join(QStringLiteral("; "));
    }
    if (cmd == QLatin1String("status"))
        return QStringLiteral("ok sample %1 battery %2 temperature %3 records %4 busy %5")
            .arg(sampleName(m_env.sample))
            .arg(m_env.battery)
            .arg(m_env.temperatureC)
            .arg(m_state.memory.size())
            .arg(busy() ? 1 : 0);
    // The faults with a text argument come before the general branch, which would reject the text
    // as a bad count.
    if (cmd == QLatin1String("fault") && arg.toLower() == QLatin1String("pointvalue")) {
        if (w.value(2).isEmpty())
            return QStringLiteral("error: fault pointvalue TEXT|none");
        damagePointValue(w.value(2).toLatin1());
        return QStringLiteral("ok fault pointvalue %1").arg(w.value(2));
    }
    if (cmd == QLatin1String("fault") && arg.toLower() == QLatin1String("omit")) {
        const int n = w.value(3, QStringLiteral("1")).toInt(&ok);
        if (w.value(2).isEmpty() || !ok || n < 0)
            return QStringLiteral("error: fault omit PREFIX [N]");
        omitLines(w.value(2).toLatin1(), n);
        return QStringLiteral("ok fault omit %1 %2").arg(w.value(2)).arg(n);
    }
    if (cmd == QLatin1String("fault") && (arg.toLower() == QLatin1String("cut") || arg.toLower() == QLatin1String("spoil"))) {
        const int n = w.value(3, QStringLiteral("1")).toInt(&ok);
        if (w.value(2).isEmpty() || !ok || n < 0)
            return QStringLiteral("error: fault %1 PREFIX [N]").arg(arg.toLower());
        damageLines(w.value(2).toLatin1(), n, arg.toLower() == QLatin1String("spoil"));
        return QStringLiteral("ok fault %1 %2 %3").arg(arg.toLower(), w.value(2)).arg(n);
    }
    if (cmd == QLatin1String("fault")) {
        const QString kind = arg.toLower();
        const QString val = w.value(2);
        // split takes a word instead of a count, so its value is not parsed as a number; without a
        // value it switches on.
        const bool switchFault = kind == QLatin1String("split");
        const int n = val.isEmpty() || switchFault ? 1 : val.toInt(&ok);
        if (!ok || n < 0)
            return QStringLiteral("error: fault count must be a number >= 0");
        if (switchFault && !val.isEmpty() && val.toLower() != QLatin1String("on") &&
            val.toLower() != QLatin1String("off"))
            return QStringLiteral("error: fault split takes on or off");
        // A missing count means 16 bytes here and 5000 ms for stall, but 1 for the other counted
        // faults. An explicit 0 is kept, except that disconnect takes at least 1.
        if (kind == QLatin1String("garbage"))
            injectGarbage(val.isEmpty() ? 16 : n);
        else if (kind == QLatin1String("split"))
            setSplitOutput(val.toLower() != QLatin1String("off"));
        else if (kind == QLatin1String("drop"))
            dropLines(n);
        else if (kind == QLatin1String("truncate"))
            truncateLines(n);
        else if (kind == QLatin1String("stall"))
            stall(val.isEmpty() ? 5000 : n);
        else if (kind == QLatin1String("noreply"))
            ignoreCommands(n, w.value(3).toLatin1());
        else if (kind == QLatin1String("disconnect"))
            disconnectAfterLines(std::max(1, n));
        else if (kind == QLatin1String("ledpower"))
            failLedPower(true);
        else if (kind == QLatin1String("screencut"))
            m_identity.cutNextDump(n);
        else
            return QStringLiteral("error: unknown fault; ") + controlHelp();
        return QStringLiteral("ok fault ") + kind;
    }
    return QStringLiteral("error: unknown control command; ") + controlHelp();
}

} // namespace orbane::sim
