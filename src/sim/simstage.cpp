/*
 * Plays a linear stage on a serial line. receive() collects bytes into lines and passes each
 * command to handle(), which answers at once or starts a move; the stop line of a move follows
 * later, from the timer. While a move runs, the position is not stored but worked out from the
 * elapsed time, so code that ends or replaces a move must read it before stopping the timer. The
 * firmware's major number selects one of two command sets, with 4 as the boundary. control() works
 * beside this path, injecting faults and handing out the log of received commands.
 */
#include "simstage.h"

#include "replyline.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace orbane::sim {

namespace {
constexpr char ESC = 0x1B;

// Accepts one to four hexadecimal digits, so a valid value is 0 to 65535. On failure *out keeps
// its old value.
bool hexField(const QByteArray &s, int *out) {
    bool ok = false;
    const uint v = s.toUInt(&ok, 16);
    if (!ok || s.isEmpty() || s.size() > 4)
        return false;
    *out = static_cast<int>(v);
    return true;
}
} // namespace

SimStage::SimStage(QObject *parent) : QObject(parent) {
    // One start gives one finishMove(), and starting the timer again replaces the pending end.
    m_moveTimer.setSingleShot(true);
    connect(&m_moveTimer, &QTimer::timeout, this, &SimStage::finishMove);
    // Page 0 (factory) defaults: travel limits, speeds; the values are the firmware's own.
    const int defaults[][2] = {{0, 1},    {1, 4},     {10, 380},  {11, 850}, {12, 1000},
                               {13, 150}, {14, 1000}, {60, 3000}, {61, 100}};
    for (const auto &d : defaults)
        m_ee[0][d[0]] = d[1];
}

// Only the first two characters after the point count, so "4.16a" gives 4 and 16 and the letter is
// ignored. Both numbers are checked before either is stored; a bad version leaves the old one in
// force.
bool SimStage::setFirmware(const QString &version) {
    const QStringList p = version.split(QLatin1Char('.'));
    bool ok1 = false, ok2 = false;
    const int ma = p.value(0).toInt(&ok1);
    const int mi = p.value(1).left(2).toInt(&ok2);
    if (!ok1 || !ok2 || ma < 0 || ma > 99 || mi < 0 || mi > 99)
        return false;
    m_major = ma;
    m_minor = mi;
    return true;
}

// During a move m_pos still holds the start. A move from 0 to 100 mm that takes 2000 ms stands at
// 25 mm after 500 ms. The clamp holds the stage at the target when the timer fires late.
double SimStage::position() const {
    if (!m_moveTimer.isActive() || m_moveMs <= 0)
        return m_pos;
    const double f = std::clamp(static_cast<double>(m_moveClock.elapsed()) / m_moveMs, 0.0, 1.0);
    return m_from + (m_target - m_from) * f;
}

void SimStage::send(const QByteArray &line) {
    emit transmit(line + "\r\n");
}

// Bytes may arrive in pieces of any size; an unfinished line waits in m_line for the next call. LF
// ends a line, a CR before it is dropped and empty lines are skipped.
void SimStage::receive(const QByteArray &bytes) {
    for (char c : bytes) {
        if (c == '\n') {
            // The line is taken out of m_line before it is handled, because a reply can make the
            // listener call receive() again from within, and that call must start with an empty
            // buffer.
            QByteArray l = m_line;
            m_line.clear();
            if (l.endsWith('\r'))
                l.chop(1);
            if (l.isEmpty())
                continue;
            if (l[0] != ESC) {
                send("ERR");
                continue;
            }
            // Keeps the latest 256 commands. They are logged before the ignore check, so a command
            // that gets no answer still shows up in the log.
            if (m_received.size() >= 256)
                m_received.removeFirst();
            m_received << l.mid(1);
            // An empty prefix matches any command. With a prefix, other commands are answered and
            // do not use up the count.
            if (m_ignoreCommands > 0 && l.mid(1).startsWith(m_ignorePrefix)) {
                --m_ignoreCommands;
                continue;
            }
            handle(l.mid(1));
        } else if (m_line.size() < 1024) {
            // Characters past 1024 are dropped, but the shortened line is still handled when its
            // end arrives, so memory stays bounded without a line end.
            m_line += c;
        }
    }
}

// A move may start while another runs: it begins at the present position, and the old move ends
// without a stop line. Targets are limited to 0 to kTravel and the speed to at least 1 mm/s, which
// rules out a division by zero.
void SimStage::startMove(double target, double mmPerSecond) {
    // Must come before stop(): with the timer inactive, position() would return the start of the
    // old move.
    m_pos = position();
    m_moveTimer.stop();
    m_from = m_pos;
    m_target = std::clamp(target, 0.0, kTravel);
    m_mmPerSecond = std::max(1.0, mmPerSecond);
    const double seconds = std::fabs(m_target - m_from) / m_mmPerSecond;
    // 100 mm at 10 mm/s takes 10000 ms, or 5000 ms with m_speed = 2. With m_speed at 0 the time is
    // 0, and the move still ends through the event loop, after the command has returned.
    m_moveMs = m_speed <= 0 ? 0 : static_cast<int>(std::lround(seconds * 1000.0 / m_speed));
    m_moveClock.start();
    m_moveTimer.start(m_moveMs);
}

void SimStage::finishMove() {
    m_pos = m_target;
    // The fault serves one move: it replaces that move's stop line and clears itself. The stage
    // has reached its target all the same.
    if (m_powerFault) {
        m_powerFault = false;
        // A stop line that also names the cause ("E" as the reason character).
        send("STPE EXTERNAL POWER ERROR");
        return;
    }
    // The 4th character tells why: L/R end switch, P position reached.
    const char reason = m_pos <= 0.0 ? 'L' : m_pos >= kTravel ? 'R' : 'P';
    send(QByteArray("STP") + reason + " " + fixed(m_pos, 2));
}

// Freezes the stage where it stands and answers even if it was not moving. The position is read
// before the timer stops, for the reason given in startMove(). Firmware below 4 answers without a
// position or reason.
void SimStage::stopNow(char reason) {
    m_pos = position();
    m_target = m_pos;
    m_moveTimer.stop();
    if (m_major < 4)
        send("ASM0000");
    else
        send(QByteArray("STP") + reason + " " + fixed(m_pos, 2));
}

// Swapping empties the log, so each command is handed out once.
QList<QByteArray> SimStage::takeReceived() {
    QList<QByteArray> r;
    r.swap(m_received);
    return r;
}

QString SimStage::controlHelp() {
    return QStringLiteral("stage power | stage received | stage noreply N [PREFIX] | stage raw HEX | stage garbage N | "
                          "stage long N | stage unplug");
}

QString SimStage::control(const QString &line) {
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString cmd = w.value(0);
    bool ok = true;
    // Without a second word n is 0 and ok stays true, which is why needCount() also checks the
    // number of words.
    const int n = w.size() > 1 ? w[1].toInt(&ok) : 0;
    auto needCount = [&]() { return w.size() == 2 && ok && n >= 0 && n <= 1000000; };
    if (cmd == QLatin1String("power")) {
        failPower();
        return QStringLiteral("ok stage power");
    }
    if (cmd == QLatin1String("received")) {
        QStringList list;
        for (const QByteArray &c : takeReceived())
            list << QString::fromLatin1(c);
        return QStringLiteral("ok received %1: ").arg(list.size()) + list.join(QStringLiteral("; "));
    }
    if (cmd == QLatin1String("noreply") && (needCount() || (w.size() == 3 && ok && n >= 0 && n <= 1000000))) {
        // With a prefix only the commands beginning with it go unanswered ("stage noreply 1 mX": a
        // stage that identifies itself but never reports its stop).
        m_ignoreCommands = n;
        m_ignorePrefix = w.value(2).toLatin1();
        return QStringLiteral("ok stage noreply %1").arg(n);
    }
    if (cmd == QLatin1String("raw") && w.size() == 2) {
        // Bytes exactly as given, without a line end: split replies, marks, backspaces.
        const QByteArray bytes = QByteArray::fromHex(w[1].toLatin1());
        // fromHex() skips characters that are not hexadecimal, so the length comparison is what
        // finds them, as well as an odd number of digits: "0D0A" is 2 bytes from 4 characters and
        // passes.
        if (bytes.size() * 2 != w[1].size())
            return QStringLiteral("error: stage raw takes hexadecimal bytes");
        emit transmit(bytes);
        return QStringLiteral("ok stage raw %1").arg(bytes.size());
    }
    if (cmd == QLatin1String("garbage") && needCount()) {
        QByteArray g(n, Qt::Uninitialized);
        // The values cover the full byte range, so line ends and ESC can occur among them.
        for (char &c : g)
            c = static_cast<char>(m_rng.bounded(256));
        emit transmit(g);
        return QStringLiteral("ok stage garbage %1").arg(n);
    }
    if (cmd == QLatin1String("long") && needCount()) {
        // A line far longer than any reply of the stage, then CR LF.
        emit transmit(QByteArray(n, 'x') + "\r\n");
        return QStringLiteral("ok stage long %1").arg(n);
    }
    if (cmd == QLatin1String("unplug")) {
        // Stopped first, so no stop line follows once the cable is out.
        m_moveTimer.stop();
        emit unplugRequested();
        return QStringLiteral("ok stage unplug");
    }
    return QStringLiteral("error: unknown stage control; ") + controlHelp();
}

// Each number is padded with zeros to 12 digits, so 42 reads 000000000042. The argument picks the
// counter set, 0 or 1.
QByteArray SimStage::countersLine(int which) const {
    return "AEC sec:" + QByteArray::number(m_counters[which][0]).rightJustified(12, '0') +
           " mm:" + QByteArray::number(m_counters[which][1]).rightJustified(12, '0') +
           " mov:" + QByteArray::number(m_counters[which][2]).rightJustified(12, '0');
}

// Addresses never written read as 0. The mask keeps the page index at 0 or 1.
int SimStage::eeValue(int page, int address) const {
    return m_ee[page & 1].value(address, 0);
}

// Shared commands come first, then the older set, which ends in its own ERR and return, so nothing
// below that block runs for firmware under 4. The command arrives without ESC and line end.
void SimStage::handle(const QByteArray &c) {
    const bool newer = m_major >= 4;
    // Joins both version numbers for comparison: 4.16 becomes 416.
    const int v = m_major * 100 + m_minor;
    // Only the low 14 bits are power; the two above them carry the direction. Power 0 still gives
    // 5 mm/s and power 1000 gives 30 mm/s.
    auto mm = [](int power) { return 5.0 + (power & 0x3FFF) / 40.0; }; // mm per second for a drive power
    if (c == "GV") {
        send("S-LIDOR  v" + QByteArray::number(m_major).rightJustified(2, '0') + "." +
             QByteArray::number(m_minor).rightJustified(2, '0') + " linear stage");
        return;
    }
    if (c == "mI") {
        send("AMI");
        return;
    }
    // One move command under two names, by firmware. Bit 15 sends the stage towards 0, bit 14
    // alone towards kTravel, and neither of them stops it. 83E8 thus runs towards 0 with power
    // 1000, which is 30 mm/s.
    if ((c.startsWith("SM") && !newer) || (c.startsWith("mM") && newer)) {
        int f = 0;
        if (!hexField(c.mid(2), &f)) {
            send("ERR");
            return;
        }
        if ((f & 0xC000) == 0) {
            stopNow('X');
            return;
        }
        startMove((f & 0x8000) ? 0.0 : kTravel, mm(f));
        return;
    }
    if (!newer) {
        if (c.startsWith("DR")) {
            int a = 0;
            if (!hexField(c.mid(2), &a)) {
                send("ERR");
                return;
            }
            send("ADR " + hex(static_cast<quint64>(a), 3) + " " + hex(static_cast<quint64>(eeValue(0, a)), 4));
            return;
        }
        if (c == "DC") {
            send("ADC");
            return;
        }
        if (c.startsWith("DE")) {
            send("ADE");
            return;
        }
        // Two letters, four address digits and four value digits make 10 characters; another
        // length ends in ERR.
        if (c.startsWith("DW") && c.size() == 10) {
            int a = 0, val = 0;
            if (hexField(c.mid(2, 4), &a) && hexField(c.mid(6, 4), &val))
                m_ee[0][a] = val;
            send("ADW");
            return;
        }
        if (c == "DX") {
            send("ADX");
            return;
        }
        if (c.startsWith("GI")) {
            send("AGI");
            return;
        }
        if (c.startsWith("SI")) {
            send("ASI");
            return;
        }
        if (c.startsWith("eU")) {
            const int which = 1;
            if (c == "eUD") {
                for (auto &x : m_counters[which])
                    x = 0;
                send("AED");
                return;
            }
            send(countersLine(which));
            return;
        }
        send("ERR");
        return;
    }
    // Newer command set.
    if (c.startsWith("mS")) {
        // A valid speed gets no reply. It applies to later "mH" moves and does not change one
        // already running.
        int f = 0;
        if (hexField(c.mid(2), &f))
            m_motorSpeed = f;
        else
            send("ERR");
        return;
    }
    if (c == "mX") {
        stopNow('X');
        return;
    }
    if (c == "mH") {
        startMove(0.0, mm(m_motorSpeed));
        return;
    }
    if (c == "mP") {
        // Read once, so the number and both end flags describe the same moment even during a move.
        // L0 marks position 0 and R0 marks kTravel.
        const double p = position();
        // "PWR" is followed by a blank-padded number so that no "R0" appears by accident.
        send("POS" + fixed(p, 2).rightJustified(7, '0') + (p <= 0.0 ? " L0" : " L1") + (p >= kTravel ? " R0" : " R1") +
             " PWR" + QByteArray::number(m_moveTimer.isActive() ? m_motorSpeed : 0).rightJustified(4, ' '));
        return;
    }
    if (c == "mE") {
        // The first number wraps like a 16-bit counter and the second does not: a count of 70000
        // is sent as 4464 and 70000.
        const quint64 abs = static_cast<quint64>(std::lround(position() * kCountsPerMm));
        send("Encoder: " + QByteArray::number(abs % 65536) + " " + QByteArray::number(abs));
        return;
    }
    if (c.startsWith("mG") || c.startsWith("mg") || c.startsWith("me")) {
        // The first field follows the letters directly and one blank separates the two; an extra
        // blank makes an empty field and ends in ERR. "mG03E8 03E8" goes to 10 mm at 30 mm/s.
        const QList<QByteArray> f = c.mid(2).split(' ');
        int pos = 0, sp = 0;
        if (f.size() != 2 || !hexField(f[0], &pos) || !hexField(f[1], &sp)) {
            send("ERR");
            return;
        }
        // "mG" goes to a position in 0.01 mm, "mg" to an encoder count, "me" moves by a (signed 16-bit)
        // number of encoder counts from where the stage stands.
        double target = c.startsWith("mG") ? pos / 100.0 : pos / kCountsPerMm;
        // The cast makes the distance signed: FFF6 means 10 counts back. During a move the
        // distance is taken from the position at that moment.
        if (c.startsWith("me"))
            target = position() + static_cast<qint16>(pos) / kCountsPerMm;
        startMove(target, mm(sp));
        return;
    }
    if (c == "LR" || c == "LY" || c == "LG" || c == "LO") {
        m_led = c[1];
        send("AL" + c.mid(1));
        return;
    }
    if (c == "eFD") {
        // Clears the whole page first, so addresses outside this list read 0 afterwards.
        m_ee[0].clear();
        const int defaults[][2] = {{10, 380}, {11, 850}, {12, 1000}, {13, 150}, {14, 1000}};
        for (const auto &d : defaults)
            m_ee[0][d[0]] = d[1];
        send("AED");
        return;
    }
    if (c == "eFR") {
        // Addresses count 16-bit words, but the reply shows byte addresses from 0x30000, so word
        // 10 appears as 30014. AEGEND tells the reader that the dump is complete.
        for (int i = 0; i < 32; ++i)
            send("AEG " + hex(static_cast<quint64>(0x30000 + 2 * i), 5) +
                 QByteArray::number(eeValue(0, i)).rightJustified(6, ' '));
        send("AEGEND");
        return;
    }
    if (c.startsWith("eFG") || c.startsWith("eUG")) {
        int a = 0;
        if (!hexField(c.mid(3), &a)) {
            send("ERR");
            return;
        }
        // F selects page 0 and U page 1, here and in the write command below.
        const int page = c[1] == 'F' ? 0 : 1;
        send("AEG " + hex(static_cast<quint64>(0x30000 + 2 * a), 5) +
             QByteArray::number(eeValue(page, a)).rightJustified(6, ' '));
        return;
    }
    if (c.startsWith("eFP") || c.startsWith("eUP")) {
        const QList<QByteArray> f = c.mid(3).split(' ');
        int a = 0, val = 0;
        if (f.size() != 2 || !hexField(f[0], &a) || !hexField(f[1], &val)) {
            send("ERR");
            return;
        }
        m_ee[c[1] == 'F' ? 0 : 1][a] = val;
        send("AEP " + hex(static_cast<quint64>(a), 4));
        return;
    }
    if (c == "eUf" || c == "eUD") {
        // From 4.16 on, "eUf" clears set 0 and "eUD" set 1; before that both clear set 1. The read
        // commands below split at the same version, so 4.15 answers "eUF" from set 1.
        const int which = (c == "eUf" && v >= 416) ? 0 : 1;
        for (auto &x : m_counters[which])
            x = 0;
        send("AEU");
        return;
    }
    if (c == "eUC" || c == "eUF") {
        const int which = (c == "eUF" && v >= 416) ? 0 : 1;
        send(countersLine(which));
        return;
    }
    send("ERR");
}

} // namespace orbane::sim
