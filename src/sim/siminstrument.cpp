#include "siminstrument.h"

#include "replyline.h"

#include <QDateTime>
#include <QStringList>

#include <cctype>
#include <cstring>

#include <algorithm>
#include <cmath>

namespace orbane::sim {

namespace {

constexpr char ESC = 0x1B;
constexpr int kMaxCommandLength = 4096;
constexpr int kMaxQueuedCommands = 64;
constexpr double kBytesPerMs = 25.6; // 256000 baud, 8N1: 10 bits per byte

// Strict hexadecimal argument.
bool parseHex(const QByteArray &s, uint32_t *out, int maxDigits = 8) {
    if (s.isEmpty() || s.size() > maxDigits)
        return false;
    bool ok = false;
    const qulonglong v = s.toULongLong(&ok, 16);
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool parseDec(const QByteArray &s, int *out) {
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    if (!ok)
        return false;
    *out = v;
    return true;
}

QList<QByteArray> fields(const QByteArray &args) {
    QList<QByteArray> out;
    for (const QByteArray &f : args.split(' '))
        if (!f.isEmpty())
            out << f;
    return out;
}

QByteArray doubleText(double v) {
    QByteArray t = QByteArray::number(v, 'g', 12);
    return t;
}

// Integration-time read-out count of the firmware: 256 shifted by the code, as the main chart expects.
double itMilliseconds(int code) {
    const double n = code < 16 ? static_cast<double>(256u << code) : static_cast<double>(256u >> (code / 16));
    return (18812.49 + 354.17 * n) / 1000000.0;
}

} // namespace

SimInstrument::SimInstrument(QObject *parent) : QObject(parent) {
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &SimInstrument::runStep);
    m_pumpTimer.setInterval(5);
    connect(&m_pumpTimer, &QTimer::timeout, this, &SimInstrument::pump);
    m_clock.start();
}

void SimInstrument::setSpeed(double speed) {
    m_speed = std::max(0.0, speed);
}

int SimInstrument::scaled(int ms) const {
    if (m_speed <= 0)
        return 0;
    return static_cast<int>(std::lround(ms / m_speed));
}

bool SimInstrument::busy() const {
    return m_running || !m_commands.isEmpty() || !m_out.isEmpty();
}

QByteArray SimInstrument::errorLine(const QByteArray &what) const {
    return "ERROR " + what;
}

// ---------------------------------------------------------------------------------------------
// Input: commands are ESC, letters and arguments, CR LF. Anything else is answered with an error
// line (or, for bytes that never reach a line end, with nothing) but never stops the firmware.

void SimInstrument::receive(const QByteArray &bytes) {
    for (char c : bytes) {
        if (c == '\n') {
            if (m_overflow)
                queueLines({errorLine("line too long")});
            else
                handleLine(m_inLine);
            m_inLine.clear();
            m_overflow = false;
            continue;
        }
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
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    if (line[0] != ESC) {
        queueLines({errorLine("no ESC")});
        return;
    }
    line.remove(0, 1);
    if (m_ignoreCommands > 0) {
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

void SimInstrument::startNext() {
    while (!m_running && !m_commands.isEmpty()) {
        const QByteArray cmd = m_commands.takeFirst();
        m_script = execute(cmd);
        if (m_script.isEmpty())
            continue;
        m_running = true;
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
    if (step.action)
        step.action();
    queueLines(step.lines);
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
    for (QByteArray line : lines) {
        if (m_dropLines > 0) {
            --m_dropLines;
            continue;
        }
        if (m_truncateLines > 0) {
            --m_truncateLines;
            line.truncate(line.size() / 2);
        }
        m_out += line + "\r\n";
        if (m_disconnectAfter > 0 && --m_disconnectAfter == 0) {
            m_disconnectAfter = -1;
            // Everything queued up to here still goes out, then the cable is pulled.
            pump();
            const QByteArray pending = m_out;
            m_out.clear();
            if (!pending.isEmpty())
                emit transmit(pending);
            m_commands.clear();
            m_script.clear();
            m_stepTimer.stop();
            m_running = false;
            emit disconnectRequested();
            return;
        }
    }
    if (!m_out.isEmpty() && !m_pumpTimer.isActive()) {
        m_lastPump = m_clock.elapsed();
        m_credit = 0;
        m_pumpTimer.start(m_speed <= 0 ? 0 : 5);
    }
}

void SimInstrument::pump() {
    const qint64 now = m_clock.elapsed();
    if (now < m_stallUntil)
        return;
    qsizetype n = m_out.size();
    if (m_speed > 0) {
        m_credit += static_cast<double>(now - m_lastPump) * kBytesPerMs * m_speed;
        m_lastPump = now;
        n = std::min<qsizetype>(n, static_cast<qsizetype>(m_credit));
        m_credit -= static_cast<double>(n);
    }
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
    m_stallUntil = m_clock.elapsed() + ms;
}

// ---------------------------------------------------------------------------------------------
// Commands.

SimInstrument::Script SimInstrument::execute(const QByteArray &c) {
    auto reply = [](const QList<QByteArray> &lines, int delay = 5) { return Script{Step{delay, lines, {}}}; };
    auto startsWith = [&](const char *p) { return c.startsWith(p); };

    if (c == "I")
        return identification();
    if (c == "i")
        return reply({"INFO MEM DATA 1024K REC " + QByteArray::number(m_state.memory.size()) + "/2000 EE 512K"});
    if (c == "B")
        return battery();
    if (c == "T")
        return reply({"TILT X:" + fixed(0.8, 1) + " Y:" + fixed(-1.6, 1) + " Z:" + fixed(98.9, 1)});
    if (c == "D")
        return reply({"DISPLAY OK"});
    if (c == "S")
        return screenDump();
    if (c == "p")
        return reply({"PULSE 365:" + QByteArray::number(m_state.factoryWord(ee::MAXPWR365)) +
                      " W:" + QByteArray::number(m_state.factoryWord(ee::MAXPWRW)) + " us"});
    if (c == "n") {
        QList<QByteArray> lines;
        for (int i = 0; i < kPixels; i += 32)
            lines << ReplyLine("NM ").putDec(4, 3, i).putFixed(8, 8, SimModel::reportedNm(m_state, i), 2).text();
        return reply(lines);
    }
    if (c == "Q" || c == "Q0A")
        return filterCurves(true);
    if (c == "FF1000")
        return filterCurves(false);
    if (c == "Rd10")
        return spectral(ModeDullness, Light::Uv365, "F365 UVD", 1, 7);
    if (startsWith("L ")) {
        const QList<QByteArray> f = fields(c.mid(1));
        uint32_t led = 0, pwr = 0;
        if (f.size() != 2 || !parseHex(f[0], &led, 1) || !parseHex(f[1], &pwr, 3))
            return reply({errorLine("bad LED command")});
        m_ledOn = pwr ? static_cast<int>(led) : 0;
        return reply({"LED " + QByteArray::number(led) + " " + hex(pwr, 3)});
    }
    if (startsWith("FS") && c.size() == 7) {
        const QByteArray m = c.mid(2);
        for (char ch : m)
            if (ch < '0' || ch > '9')
                return reply({errorLine("bad mode")});
        const bool dull = m.endsWith('1') || m.endsWith('2');
        switch (m[0]) {
        case '0':
            return dull ? spectral(ModeDullness, Light::Uv256, "F256 UVD", 0, 9)
                        : spectral(ModeF256, Light::Uv256, m == "01000" ? "F256 Cal" : "F256 Fluor.", 0, 9);
        case '1':
            return dull ? spectral(ModeDullness, Light::Uv365, "F365 UVD", 1, 7)
                        : spectral(ModeF365, Light::Uv365, m == "10000" ? "F365 Fluor." : "F365 Cal", 1, 7);
        case '2':
            return m == "24000" ? spectral(ModeOther, Light::Uv365, "TEST", 1, 6)
                                : spectral(ModeVis, Light::White, m == "21000" ? "VIS Cal" : "VIS Reflect.", 2, 4);
        case '3':
            return spectral(ModeF365, Light::Uv365, "F365 Phosph.", 1, 7);
        default:
            return reply({errorLine("bad mode")});
        }
    }
    if (startsWith("FT")) {
        uint32_t step = 0;
        if (c.size() != 9 || !parseHex(c.mid(2, 4), &step, 4))
            return reply({errorLine("bad transmission step")});
        const int it = std::clamp(static_cast<int16_t>(step) + 4, 0, 15);
        return spectral(ModeTrans, Light::External, "TRANS Transm.", 3, it);
    }
    if (c == "FR1")
        return spectral(ModeVis, Light::White, "VIS REL", 2, 4);
    if (startsWith("FP1050A"))
        return phosphorescence();
    if (startsWith("FI") && c.size() == 10) {
        const int led = c[2] - '0';
        uint32_t curve = 0;
        parseHex(c.mid(3, 2), &curve, 2);
        const Light light = led == 0 ? Light::Uv256 : led == 1 ? Light::Uv365 : led == 2 ? Light::White : Light::None;
        Script script = cvi(light, light == Light::White ? ModeVis : ModeOther, static_cast<int>(curve & 0xF), 5);
        script << cviColour(light);
        return script;
    }
    if (startsWith("FA "))
        return adcSeries(c.mid(3));
    if (c.size() == 3 && startsWith("FC") && c[2] >= '0' && c[2] <= '4') {
        switch (c[2]) {
        case '1':
            return cvi(Light::Uv365, -1, 0, 7);
        case '2':
            return cvi(Light::White, -1, 0, 4);
        case '4':
            return cvi(Light::Uv365, -1, 0, 8);
        default:
            return cvi(Light::None, -1, 0, 4);
        }
    }
    if (startsWith("KR"))
        return record(c.mid(2).trimmed());
    if (startsWith("KM ") && c.size() == 4)
        return reply({"TESTMODE " + c.mid(3) + " OK"});
    if (c == "CI0" || c == "CI1" || c == "CI2")
        return reply({"IT SEARCH LED " + c.mid(2) + " IT 07 DONE"}, 800);
    if (c == "CE2")
        return itCalibration();
    if (c == "CU0" || c == "CU1" || c == "CU2")
        return ledPower(c[2] - '0');
    if (c == "Ce") {
        m_state.f365Emission = m_state.f365Emission > 0 ? m_state.f365Emission : 1000.0;
        emit stateChanged();
        return reply({"Save F365 Emission " + fixed(m_state.f365Emission, 1)}, 200);
    }
    if (c == "KA")
        return configListing();
    if (c == "Kf")
        return reply({"FUNCTIONS " + hex(static_cast<uint16_t>(m_state.userWord(ee::FUNCH)), 4) +
                      hex(static_cast<uint16_t>(m_state.userWord(ee::FUNCL)), 4)});
    if (startsWith("KF ")) {
        uint32_t v = 0;
        if (!parseHex(c.mid(3).trimmed(), &v, 8))
            return reply({errorLine("bad function set")});
        m_state.setUserWord(ee::FUNCL, static_cast<int>(v & 0xFFFF));
        m_state.setUserWord(ee::FUNCH, static_cast<int>(v >> 16));
        emit stateChanged();
        return reply({"FUNCTIONS " + hex(v, 8)});
    }
    if (startsWith("KL 0 ")) {
        uint32_t n = 0;
        if (!parseHex(c.mid(5).trimmed(), &n, 2))
            return reply({errorLine("bad text number")});
        const int space = std::max(0, m_state.userWord(ee::SPRACHE) - 1);
        const uint32_t base = ee::kText + static_cast<uint32_t>(ee::kTextSpace * space);
        const uint32_t start = m_state.read(base + 2 * n, 2), end = m_state.read(base + 2 * n + 2, 2);
        QByteArray text;
        for (uint32_t a = start; a < end && a < 512 && text.size() < 64; ++a)
            text += static_cast<char>(m_state.byteAt(base + 256 + a));
        return reply({"TEXT " + hex(n, 2) + " " + text.toHex().toUpper()});
    }
    if (startsWith("RR ") || startsWith("RC ")) {
        uint32_t n = 0;
        if (!parseHex(c.mid(3).trimmed(), &n, 2))
            return reply({errorLine("bad reference")});
        if (c[1] == 'C') {
            const bool had = m_state.references.remove(static_cast<int>(n)) > 0;
            emit stateChanged();
            return reply({"REF " + hex(n, 2) + (had ? " deleted" : " empty")});
        }
        if (!m_state.references.contains(static_cast<int>(n)))
            return reply({"REF " + hex(n, 2) + " empty"});
        const StoredRecord &r = m_state.references[static_cast<int>(n)];
        return reply({ReplyLine("REF " + hex(n, 2))
                          .putFixed(8, 8, r.xyz[0] / 10.0, 1)
                          .putFixed(17, 8, r.xyz[1] / 10.0, 1)
                          .putFixed(26, 8, r.xyz[2] / 10.0, 1)
                          .text()});
    }
    if (c == "RD") {
        m_state.references.clear();
        emit stateChanged();
        return reply({"All REF deleted"}, 600);
    }
    if (c == "RV") {
        QByteArray list = "REF VALID";
        for (int k : m_state.references.keys())
            list += " " + hex(static_cast<uint32_t>(k), 2);
        return reply({list});
    }
    if (c == "MR")
        return memoryDump();
    if (c == "MC")
        return reply({"MARKER " + hex(m_state.gmarke(), 8) + " COUNT " + QByteArray::number(m_state.memory.size())});
    if (c == "MD") {
        m_state.memory.clear();
        emit stateChanged();
        return reply({"DATA MEMORY DELETED"}, 300);
    }
    if (c == "MS")
        return spectral(ModeOther, Light::Uv365, "F365 Jitter", 1, 7);
    if (c.startsWith('E') && c.size() >= 2)
        return eeprom(c.left(2), c.mid(2));
    return reply({errorLine("unknown command " + c.left(16).toHex().toUpper())});
}

SimInstrument::Script SimInstrument::identification() {
    const int devname = static_cast<uint16_t>(m_state.userWord(ee::DEVNAME));
    QByteArray type;
    type += static_cast<char>(std::clamp(devname >> 8, 32, 126));
    type += static_cast<char>(std::clamp(devname & 0xFF, 32, 126));
    ReplyLine l("ORBA NE");
    l.put(9, m_firmware)
        .put(15, " S:")
        .put(18, QByteArray::number(m_state.factoryWord(ee::SERIAL)).rightJustified(5, '0').right(5));
    l.put(24, type).put(27, QByteArray::number(m_state.factoryWord(ee::UNIT_ID)).rightJustified(5, '0').right(5));
    l.put(33, "ORBANE Spectro");
    return {Step{20, {l.text()}, {}}};
}

SimInstrument::Script SimInstrument::battery() {
    ReplyLine l("Battery");
    l.putDec(9, 5, m_env.battery)
        .put(15, "mV")
        .put(19, "Temperature:")
        .putFixed(32, 6, m_env.temperatureC, 2)
        .put(39, "C");
    return {Step{150, {l.text()}, {}}};
}

QList<QByteArray> SimInstrument::spectralBlock(const std::vector<double> &sp, int mode, Light light,
                                               const QByteArray &modeText, int curveCode, int it) {
    QList<QByteArray> lines;
    double uvIntegral = 0, uvReal = 0;
    if (light == Light::Uv365 || light == Light::Uv256) {
        for (int nm = 380; nm <= 780; ++nm)
            uvIntegral += sp[static_cast<size_t>(nm - kFirstNm)];
        uvIntegral /= 100.0;
        uvReal = uvIntegral * 0.98;
    }
    ReplyLine head("STARTSPC");
    head.put(10, QByteArray::number(curveCode).rightJustified(2, '0'));
    head.put(13, modeText.left(12) + " IT" + QByteArray::number(it).rightJustified(2, '0'));
    head.putFixed(31, 12, uvIntegral, 3).putFixed(46, 12, uvReal, 3);
    lines << head.text();
    for (int first = kFirstNm; first <= 880; first += 10) {
        ReplyLine l("SPC");
        l.putHex(6, 3, static_cast<uint32_t>(first));
        for (int k = 0; k < 10; ++k) {
            const int nm = first + k;
            const double v = nm <= 880 ? sp[static_cast<size_t>(nm - kFirstNm)] : 0.0;
            l.putHex(9 + 8 * k, 8, static_cast<uint32_t>(std::clamp(std::lround(v * 100000.0), 0L, 0xFFFFFFFFL)));
        }
        lines << l.text();
    }
    const bool reflection = mode == ModeVis || mode == ModeVisCalibrated || mode == ModeTrans;
    if (!reflection) {
        const auto peaks = SimModel::findPeaks(m_state, sp);
        for (const auto &p : peaks) {
            ReplyLine l("Peak");
            l.putDec(5, 2, p.number).putDec(8, 1, curveCode).putFixed(10, 8, p.height, 1).putDec(22, 5, p.pos);
            l.putDec(33, 5, p.hbLeft).putDec(42, 5, p.hbRight).putDec(49, 5, p.left).putDec(56, 5, p.right);
            l.putDec(75, 5, p.percent);
            lines << l.text();
        }
    }
    const auto xyz = SimModel::xyz(sp, reflection);
    const auto rgb = SimModel::deviceRgb(m_state, xyz, light);
    auto triple = [](const char *name, const std::array<double, 3> &v) {
        return ReplyLine(name).putFixed(6, 8, v[0], 3).putFixed(16, 8, v[1], 3).putFixed(26, 8, v[2], 3).text();
    };
    lines << triple("XYZ", xyz) << triple("rgb", rgb);
    double total = 0, vis = 0;
    for (int nm = kFirstNm; nm <= 880; ++nm) {
        total += sp[static_cast<size_t>(nm - kFirstNm)];
        if (nm >= 400 && nm < 700)
            vis += sp[static_cast<size_t>(nm - kFirstNm)];
    }
    lines << triple("FQM", {total / 1000.0, vis / 1000.0, total > 0 ? vis / total : 0.0});
    const double refl = reflection ? vis / 300.0 : 0.0;
    const double fluo = reflection ? 0.0 : vis / 300.0;
    const int led = light == Light::Uv256 ? ee::MAXPWR256 : light == Light::Uv365 ? ee::MAXPWR365 : ee::MAXPWRW;
    const double current =
        light == Light::None || light == Light::External ? 0.0 : m_state.factoryWord(led) / 1024.0 * 0.3191;
    ReplyLine end("ENDSPC");
    end.putDec(10, 5, std::lround(m_env.temperatureC * 100)).putFixed(17, 8, current, 4);
    end.putHex(27, 4, static_cast<uint32_t>(it)).putHex(33, 4, static_cast<uint32_t>(std::max(0, it - 1)));
    end.putFixed(39, 5, std::min(refl, 999.9), 1).putFixed(47, 5, std::min(fluo, 9999.0), 0);
    lines << end.text();
    return lines;
}

SimInstrument::Script SimInstrument::spectral(int mode, Light light, const QByteArray &modeText, int curveCode,
                                              int it) {
    const int measureMs = 300 + static_cast<int>(itMilliseconds(it) * 40);
    Script s;
    s << Step{30, {"Start Spectral Measurement"}, {}};
    ReplyLine rs("ReadSpektrum");
    rs.putDec(20, 2, std::max(0, it - 3)).putDec(24, 2, it).putDec(28, 2, it);
    s << Step{measureMs, {rs.text()}, {}};
    Step block;
    block.delayMs = 20;
    block.action = [this, mode, light, modeText, curveCode, it]() {
        Environment env = m_env;
        if (mode == ModeTrans)
            env.sample = m_env.sample;
        const auto px = m_model.pixelValues(m_state, env, light, mode);
        const auto sp = SimModel::toNmGrid(m_state, px);
        QList<QByteArray> lines = spectralBlock(sp, mode, light, modeText, curveCode, it);
        lines << "FSFINISH";
        queueLines(lines);
    };
    s << block;
    return s;
}

SimInstrument::Script SimInstrument::phosphorescence() {
    Script s;
    s << Step{30, {"Start Spectral Measurement"}, {}};
    Step block;
    block.delayMs = 900;
    block.action = [this]() {
        Environment env = m_env;
        const auto during = SimModel::toNmGrid(m_state, m_model.pixelValues(m_state, env, Light::Uv365, ModeF365));
        std::vector<double> after(during.size(), 0.0);
        const bool glows = env.sample == Sample::Phosphor;
        for (size_t k = 0; k < during.size(); ++k) {
            const double nm = kFirstNm + static_cast<double>(k);
            // Only the phosphor's own emission keeps glowing; reflected LED light stops at once.
            const double glow = glows ? SimModel::emission(Sample::Phosphor, Light::Uv365, nm) : 0.0;
            after[k] = glow * SimModel::phosphorDecay(nm) * (1.0 + 0.002 * m_model.gaussian());
        }
        QList<QByteArray> lines;
        ReplyLine head("STARTSPC");
        head.put(10, "01").put(13, "PH365 Phosph. IT07").putFixed(31, 12, 0, 3).putFixed(46, 12, 0, 3);
        lines << head.text();
        for (int first = kFirstNm; first <= 880; first += 10) {
            ReplyLine l("SPH");
            l.putHex(8, 3, static_cast<uint32_t>(first));
            for (int k = 0; k < 10; ++k) {
                const int nm = first + k;
                const size_t i = static_cast<size_t>(std::min(nm, 880) - kFirstNm);
                const double a = nm <= 880 ? during[i] : 0.0, b = nm <= 880 ? after[i] : 0.0;
                l.putHex(11 + 16 * k, 8, static_cast<uint32_t>(std::clamp(std::lround(a * 1e5), 0L, 0xFFFFFFFFL)));
                l.putHex(19 + 16 * k, 8, static_cast<uint32_t>(std::clamp(std::lround(b * 1e5), 0L, 0xFFFFFFFFL)));
            }
            lines << l.text();
        }
        ReplyLine end("ENDSPC");
        end.putDec(10, 5, std::lround(m_env.temperatureC * 100))
            .putFixed(17, 8, 0.1197, 4)
            .putHex(27, 4, 7)
            .putHex(33, 4, 6);
        end.putFixed(39, 5, 0, 1).putFixed(47, 5, 0, 0);
        lines << end.text() << "FSFINISH";
        queueLines(lines);
    };
    s << block;
    return s;
}

SimInstrument::Script SimInstrument::cvi(Light light, int mode, int curve, int itCode) {
    Script s;
    Step block;
    block.delayMs = 400;
    block.action = [this, light, mode, curve, itCode]() {
        QList<QByteArray> lines;
        lines << ReplyLine("STARTCVI").putDec(10, 3, itCode).putDec(13, 3, itCode).putDec(16, 3, 4).text();
        const std::vector<double> values = mode >= 0 ? m_model.pixelValues(m_state, m_env, light, mode)
                                                     : m_model.pixelValues(m_state, m_env, light, -1);
        for (int i = 0; i < kPixels; ++i) {
            const double v = values[static_cast<size_t>(i)];
            const uint32_t p = static_cast<uint32_t>(i);
            const int step =
                light == Light::White ? m_state.byteAt(ee::kWhiteIt + 4 * (p / 4) + 3 - (p % 4)) & 0xF : itCode;
            ReplyLine l("CVi");
            l.putHex(4, 1, static_cast<uint32_t>(curve)).putFixed(5, 8, SimModel::reportedNm(m_state, i), 2);
            l.putFixed(13, 14, v, 3).putHex(28, 2, static_cast<uint32_t>(step));
            lines << l.text();
        }
        lines << "ENDCVI";
        queueLines(lines);
    };
    s << block;
    return s;
}

SimInstrument::Step SimInstrument::cviColour(Light light) {
    Step step;
    step.delayMs = 10;
    step.action = [this, light]() {
        const bool vis = light == Light::White;
        const auto sp =
            SimModel::toNmGrid(m_state, m_model.pixelValues(m_state, m_env, light, vis ? ModeVis : ModeF365));
        const auto c = SimModel::xyz(sp, vis);
        const double sum = c[0] + c[1] + c[2];
        const double x = sum > 0 ? c[0] / sum : 0, y = sum > 0 ? c[1] / sum : 0;
        const auto lab = labOf(c);
        double total = 0, visible = 0;
        for (int nm = kFirstNm; nm <= 880; ++nm) {
            total += sp[static_cast<size_t>(nm - kFirstNm)];
            if (nm >= 400 && nm < 700)
                visible += sp[static_cast<size_t>(nm - kFirstNm)];
        }
        ++m_cviCounter;
        ReplyLine l("CVXYZ");
        l.putFixed(8, 8, c[0], 3).putFixed(18, 8, c[1], 3).putFixed(28, 8, c[2], 3).putFixed(38, 8, x, 4);
        l.putFixed(48, 8, y, 4).putFixed(58, 6, lab[0], 2).putFixed(66, 6, lab[1], 2).putFixed(74, 6, lab[2], 2);
        l.putFixed(83, 12, total, 1).putFixed(117, 12, visible, 1).putDec(147, 2, 5).putDec(155, 4, 20);
        l.put(167, QByteArray("MEAS ") + QByteArray::number(m_cviCounter).rightJustified(10, '0'));
        queueLines({l.text()});
    };
    return step;
}

std::array<double, 3> SimInstrument::labOf(const std::array<double, 3> &v) {
    // The firmware's own L*a*b*, against its white point.
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.7867 * t + 16.0 / 116.0; };
    const double fx = f(v[0] / 104.79), fy = f(v[1] / 106.41), fz = f(v[2] / 98.6);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

SimInstrument::Script SimInstrument::record(const QByteArray &args) {
    // "KR abc": a = LED (0 F256, 1 F365, 2 VIS), b = record kind (0 Color, 1 BiFl, 2 dRef), c = reference.
    QByteArray a = args;
    a.replace(' ', "");
    if (a.isEmpty() || a.size() > 3)
        return {Step{5, {errorLine("bad record command")}, {}}};
    for (char ch : a)
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            return {Step{5, {errorLine("bad record command")}, {}}};
    const int led = std::clamp(a[0] - '0', 0, 2);
    const int kind = a.size() > 1 ? std::clamp(a[1] - '0', 0, 2) : 0;
    const int ref = a.size() > 2 ? std::clamp(QByteArray(1, a[2]).toInt(nullptr, 16), 0, 15) : 0;
    Step step;
    step.delayMs = 700;
    step.action = [this, led, kind, ref]() { queueLines({measureAndStore(led, kind, ref)}); };
    return {step};
}

QByteArray SimInstrument::measureAndStore(int led, int kind, int ref) {
    const Light light = led == 0 ? Light::Uv256 : led == 1 ? Light::Uv365 : Light::White;
    const int mode = led == 0 ? ModeF256 : led == 1 ? ModeF365 : ModeVis;
    const auto sp = SimModel::toNmGrid(m_state, m_model.pixelValues(m_state, m_env, light, mode));
    const auto xyz = SimModel::xyz(sp, led == 2);
    const auto rgb = SimModel::deviceRgb(m_state, xyz, light);
    const auto L = labOf(xyz);
    const auto peaks = SimModel::findPeaks(m_state, sp);
    double intv = 0, intu = 0;
    for (int nm = 400; nm < 700; ++nm)
        intv += sp[static_cast<size_t>(nm - kFirstNm)];
    for (int nm = kFirstNm; nm < 400; ++nm)
        intu += sp[static_cast<size_t>(nm - kFirstNm)];

    // Store it in the memory as the firmware does.
    StoredRecord r;
    r.mode = kind;
    r.ref = ref;
    r.led = led;
    r.it = led == 2 ? 4 : 7;
    r.pwr = m_state.factoryWord(led == 0 ? ee::MAXPWR256 : led == 1 ? ee::MAXPWR365 : ee::MAXPWRW) & 0x3FF;
    r.count = 1;
    r.tempWord = static_cast<int>(std::lround((m_env.temperatureC * 100 - 1500) / 10));
    r.markeLow = static_cast<uint16_t>(m_state.userWord(ee::GMARKEL)) + 1;
    m_state.setUserWord(ee::GMARKEL, r.markeLow);
    m_state.setUserWord(ee::MCOUNTER, m_state.userWord(ee::MCOUNTER) + 1);
    std::array<double, 3> refXyz = xyz;
    if (kind == 2 && !m_state.references.contains(ref)) {
        // The first dRef measurement against an empty reference place sets that reference.
        StoredRecord reference = r;
        for (size_t k = 0; k < 3; ++k)
            reference.xyz[k] = static_cast<int>(std::lround(xyz[k] * 10));
        m_state.references.insert(ref, reference);
    }
    if (kind == 2 && m_state.references.contains(ref))
        for (int k = 0; k < 3; ++k)
            refXyz[static_cast<size_t>(k)] = m_state.references[ref].xyz[static_cast<size_t>(k)] / 10.0;
    else if (kind != 0)
        for (int k = 0; k < 3; ++k)
            refXyz[static_cast<size_t>(k)] = xyz[static_cast<size_t>(k)] * (0.97 + 0.02 * k);
    for (size_t k = 0; k < 3; ++k) {
        r.xyz[k] = static_cast<int>(std::lround(xyz[k] * 10));
        r.rgb[k] = static_cast<int>(std::lround(rgb[k] * 10));
        r.dxyz[k] = kind ? static_cast<int>(std::lround(refXyz[k] * 10)) : 0;
        r.drgb[k] = kind ? static_cast<int>(std::lround(rgb[k] * 9.8)) : 0;
    }
    r.intv = std::clamp(static_cast<int>(intv / 100), 0, 0xFFFF);
    r.intu = std::clamp(static_cast<int>(intu / 100), 0, 0xFFFF);
    double maxv = 0;
    for (int nm = 400; nm < 700; ++nm)
        maxv = std::max(maxv, sp[static_cast<size_t>(nm - kFirstNm)]);
    const double scale = maxv > 0 ? 4000.0 / maxv : 1.0;
    for (int nm = 400; nm < 700; ++nm)
        r.spectrum << std::clamp(static_cast<int>(std::lround(sp[static_cast<size_t>(nm - kFirstNm)] * scale)), 0,
                                 0xFFF);
    // Stored samples are the spectrum times scale; the reader divides by MaxSignal / 10000.
    r.maxSignal = static_cast<uint32_t>(std::lround(10000.0 * scale));
    for (int k = 0; k < 3 && k < peaks.size(); ++k) {
        r.peakPos[static_cast<size_t>(k)] = peaks[k].pos - 310;
        r.peakVal[static_cast<size_t>(k)] =
            k == 0 ? static_cast<int>(std::lround(peaks[k].height * 10)) : peaks[k].percent * 10;
    }
    if (m_state.memory.size() < kMemoryCapacity)
        m_state.memory << r;
    emit stateChanged();

    const double tempHundredths = m_env.temperatureC * 100;
    QByteArray line;
    if (kind == 0) {
        ReplyLine l("MKR");
        l.putDec(6, 1, led);
        const double six[6] = {xyz[0], xyz[1], xyz[2], L[0], L[1], L[2]};
        for (int m = 0; m < 6; ++m)
            l.putFixed(9 + 9 * m, 6, six[m], std::fabs(six[m]) >= 100 ? 1 : 2);
        for (int m = 0; m < 3; ++m)
            l.putFixed(63 + 9 * m, 7, rgb[static_cast<size_t>(m)], 2);
        l.putFixed(90, 8, intv / 100.0, 1).putFixed(100, 8, intu / 100.0, 1);
        const int pcols[3][2] = {{110, 114}, {121, 125}, {132, 136}};
        for (int k = 0; k < 3; ++k) {
            const bool has = k < peaks.size();
            l.putDec(pcols[k][0], 3, has ? peaks[k].pos : 0);
            if (k == 0)
                l.putFixed(pcols[k][1], 6, has ? peaks[k].height : 0.0, 1);
            else
                l.putFixed(pcols[k][1], 6, has ? peaks[k].percent : 0.0, 1);
        }
        l.putDec(144, 5, std::lround(tempHundredths)).putDec(158, 6, r.pwr);
        line = l.text();
    } else {
        ReplyLine l(kind == 1 ? "MKB" : "MKD");
        l.putDec(6, 1, led);
        if (kind == 2)
            l.put(9, QByteArray(1, static_cast<char>('0' + std::min(ref, 74))));
        const double six[6] = {xyz[0], xyz[1], xyz[2], L[0], L[1], L[2]};
        for (int m = 0; m < 6; ++m)
            l.putFixed(12 + 8 * m, 5, six[m], std::fabs(six[m]) >= 100 ? 0 : 1);
        for (int m = 0; m < 3; ++m)
            l.putFixed(57 + 9 * m, 7, rgb[static_cast<size_t>(m)], 2);
        l.putFixed(87, 8, intv / 100.0, 1).putFixed(97, 8, intu / 100.0, 1);
        const int refCol = kind == 1 ? 136 : 171, rgbCol = kind == 1 ? 184 : 219;
        for (int m = 0; m < 3; ++m) {
            l.putFixed(refCol + 8 * m, 7, refXyz[static_cast<size_t>(m)], 2);
            l.putFixed(rgbCol + 9 * m, 7, r.drgb[static_cast<size_t>(m)] / 10.0, 2);
        }
        if (kind == 1) {
            l.putDec(107, 5, std::lround(tempHundredths)).putFixed(121, 6, intu / std::max(1.0, intv), 4);
        } else {
            const int pcols[3][2] = {{107, 111}, {118, 122}, {129, 133}};
            for (int k = 0; k < 3; ++k) {
                const bool has = k < peaks.size();
                l.putDec(pcols[k][0], 3, has ? peaks[k].pos : 0);
                l.putFixed(pcols[k][1], 6, has ? (k == 0 ? peaks[k].height : peaks[k].percent) : 0.0, 1);
            }
            l.putDec(141, 5, std::lround(tempHundredths));
        }
        line = l.text();
    }
    return line;
}

SimInstrument::Script SimInstrument::memoryDump() {
    Step step;
    step.delayMs = 100;
    step.action = [this]() {
        QList<QByteArray> lines;
        lines << ReplyLine("MBUFFER").putHex(10, 8, m_state.gmarke() & 0xFFFF0000u).text();
        for (const StoredRecord &r : std::as_const(m_state.memory)) {
            QByteArray md = "MD";
            auto word = [&md](uint32_t w) { md += hex(w & 0xFFFF, 4); };
            word(static_cast<uint32_t>((r.mode & 0xF) | ((r.ref & 0xF) << 4) | ((r.it & 0xF) << 8) |
                                       ((r.led & 0x7) << 12) | ((r.uvd & 1) << 15)));
            word(static_cast<uint32_t>((r.pwr & 0x3FF) | ((r.count & 0x3F) << 10)));
            word(static_cast<uint32_t>(r.tempWord));
            word(static_cast<uint32_t>(r.markeLow));
            for (const auto *a : {&r.xyz, &r.dxyz, &r.rgb, &r.drgb})
                for (int v : *a)
                    word(static_cast<uint32_t>(static_cast<uint16_t>(v)));
            word(static_cast<uint32_t>(r.intv));
            word(static_cast<uint32_t>(r.intu));
            for (int v : r.peakVal)
                word(static_cast<uint32_t>(static_cast<uint16_t>(v)));
            for (int v : r.peakPos)
                word(static_cast<uint32_t>(static_cast<uint16_t>(v)));
            word(r.maxSignal & 0xFFFF);
            word(r.maxSignal >> 16);
            // Two 12-bit samples in three bytes: b0 = low byte of the first, b1 = low byte of the
            // second, b2 = high nibble of the first (upper) and of the second (lower).
            for (int k = 0; k + 1 < r.spectrum.size(); k += 2) {
                const uint32_t s0 = static_cast<uint32_t>(r.spectrum[k]) & 0xFFF,
                               s1 = static_cast<uint32_t>(r.spectrum[k + 1]) & 0xFFF;
                md += hex(s0 & 0xFF, 2) + hex(s1 & 0xFF, 2) + hex(((s0 >> 8) << 4) | (s1 >> 8), 2);
            }
            lines << md;
        }
        lines << "ENDMBUFFER";
        queueLines(lines);
    };
    return {step};
}

SimInstrument::Script SimInstrument::screenDump() {
    // The display: a frame, the battery gauge and the last spectrum's outline, 200 x 96 pixels.
    std::array<std::array<bool, 200>, 96> px{};
    for (int x = 0; x < 200; ++x)
        px[0][static_cast<size_t>(x)] = px[95][static_cast<size_t>(x)] = true;
    for (int y = 0; y < 96; ++y)
        px[static_cast<size_t>(y)][0] = px[static_cast<size_t>(y)][199] = true;
    const int level = std::clamp(m_env.battery * 30 / 3600, 0, 30);
    for (int x = 160; x < 192; ++x)
        px[4][static_cast<size_t>(x)] = px[12][static_cast<size_t>(x)] = true;
    for (int y = 4; y <= 12; ++y) {
        px[static_cast<size_t>(y)][160] = px[static_cast<size_t>(y)][191] = true;
        for (int x = 161; x < 161 + level; ++x)
            px[static_cast<size_t>(y)][static_cast<size_t>(x)] = true;
    }
    Environment env = m_env;
    env.noise = 0;
    const auto sp = SimModel::toNmGrid(m_state, m_model.pixelValues(m_state, env, Light::White, ModeVis));
    for (int x = 4; x < 196; ++x) {
        const double v = sp[static_cast<size_t>(400 - kFirstNm + (x - 4) * 300 / 192)];
        const int y = 90 - std::clamp(static_cast<int>(v * 0.7), 0, 70);
        px[static_cast<size_t>(y)][static_cast<size_t>(x)] = true;
    }
    QList<QByteArray> lines;
    lines << "SCREEN";
    // Rows go out bottom row first; within a row the first byte's top bit is the rightmost pixel.
    for (int row = 95; row >= 0; --row) {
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
    lines << "ENDSCREEN";
    return {Step{200, lines, {}}};
}

SimInstrument::Script SimInstrument::adcSeries(const QByteArray &args) {
    const QList<QByteArray> f = fields(args);
    uint32_t led, ch1, ch2, pwr, delay, count;
    if (f.size() != 6 || !parseHex(f[0], &led, 1) || !parseHex(f[1], &ch1, 1) || !parseHex(f[2], &ch2, 1) ||
        !parseHex(f[3], &pwr, 3) || !parseHex(f[4], &delay, 3) || !parseHex(f[5], &count, 4))
        return {Step{5, {errorLine("bad ADC command")}, {}}};
    count = std::min<uint32_t>(count, 2000);
    Step step;
    step.delayMs = 200 + static_cast<int>(delay);
    step.action = [this, led, ch1, pwr, count]() {
        QList<QByteArray> lines{"ADCSTART"};
        for (uint32_t n = 0; n < count; ++n) {
            const double base = ch1 == 9 ? 3300.0 : led ? 120.0 + pwr * 2.3 : 12.0;
            const double v = base * (1 - std::exp(-static_cast<double>(n) / 40.0)) + 0.8 * m_model.gaussian();
            lines << ReplyLine("ADC").putDec(4, 4, n).putFixed(9, 8, v, 2).text();
        }
        lines << "ADCEND";
        queueLines(lines);
    };
    return {step};
}

SimInstrument::Script SimInstrument::configListing() {
    QList<QByteArray> lines;
    for (int first = 0; first < ee::kUserWords; first += 8) {
        ReplyLine l("FCON");
        l.putDec(6, 2, first);
        for (int k = 0; k < 8 && first + k < ee::kUserWords; ++k)
            l.putHex(9 + 5 * k, 4, static_cast<uint16_t>(m_state.userWord(first + k)));
        lines << l.text();
    }
    lines << "FCONEND";
    return {Step{60, lines, {}}};
}

SimInstrument::Script SimInstrument::sensorListing() {
    QList<QByteArray> lines;
    for (int r = 0; r < 3; ++r)
        lines << ReplyLine("LUMILASS")
                     .putDec(10, 1, r)
                     .putRight(29, 20, doubleText(m_state.readDouble(ee::kLocalPoly + 8u * static_cast<uint32_t>(r))))
                     .text();
    for (int r = 0; r < 3; ++r)
        lines << ReplyLine("PEAKPOLY")
                     .putDec(10, 1, r)
                     .putRight(29, 20, doubleText(m_state.readDouble(ee::kPeakPoly + 8u * static_cast<uint32_t>(r))))
                     .text();
    for (int r = 0; r < 6; ++r)
        lines << ReplyLine("SENSOR")
                     .putDec(8, 1, r)
                     .putRight(27, 20, doubleText(m_state.readDouble(ee::kSensorPoly + 8u * static_cast<uint32_t>(r))))
                     .text();
    return {Step{120, lines, {}}};
}

SimInstrument::Script SimInstrument::itCalibration() {
    Step step;
    step.delayMs = 1500;
    step.action = [this]() {
        // The firmware picks, per pixel, the step at which the white tile gives a usable signal.
        QByteArray spit;
        for (int p = 0; p < kPixels; ++p) {
            const double raw = SimModel::rawSignalIdeal(Sample::WhiteTile, Light::White, p);
            int stepCode = 0;
            while (stepCode < 14 && raw * (1 << stepCode) < 1500)
                ++stepCode;
            const uint32_t up = static_cast<uint32_t>(p);
            m_state.setByte(ee::kWhiteIt + 4 * (up / 4) + 3 - (up % 4), static_cast<uint8_t>(stepCode));
            spit += hex(static_cast<uint32_t>(stepCode), 2);
        }
        emit stateChanged();
        queueLines({"IT search white LED ...", ReplyLine("SPIT").put(6, spit).text(), "IT Calibration done"});
    };
    return {step};
}

SimInstrument::Script SimInstrument::ledPower(int led) {
    if (m_failLedPower) {
        m_failLedPower = false;
        return {Step{1500, {"CALLEDPOWER FAILED! LED " + QByteArray::number(led)}, {}}};
    }
    // Search the power at which the white tile gives the firmware's target signal.
    const Light light = led == 0 ? Light::Uv256 : led == 1 ? Light::Uv365 : Light::White;
    const int index = led == 0 ? ee::MAXPWR256 : led == 1 ? ee::MAXPWR365 : ee::MAXPWRW;
    double full = 0;
    for (int p = 0; p < kPixels; ++p)
        full += SimModel::rawSignalIdeal(Sample::WhiteTile, light, p) / kPixels;
    const int pwr = std::clamp(static_cast<int>(std::lround(led == 2 ? 320 : 384 + m_env.temperatureC)), 1, 0x1FF);
    m_state.setFactoryWord(index, pwr);
    emit stateChanged();
    ReplyLine l("CALLEDPOWER");
    l.putDec(13, 1, led).put(16, QByteArray::number(pwr).rightJustified(4, '0'));
    l.putFixed(22, 16, full * pwr / 512.0, 3).putFixed(40, 16, full * pwr / 512.0 * 0.42, 3);
    return {Step{1500, {l.text()}, {}}};
}

SimInstrument::Script SimInstrument::filterCurves(bool gss) {
    QList<QByteArray> lines;
    for (int nm = 380; nm <= 720; nm += 2) {
        auto g = [nm](double mu, double s) { return std::exp(-((nm - mu) / s) * ((nm - mu) / s)); };
        if (gss)
            lines << ReplyLine("GSS")
                         .putDec(5, 3, nm)
                         .putFixed(9, 10, g(600, 40), 6)
                         .putFixed(20, 10, g(540, 45), 6)
                         .putFixed(31, 10, g(450, 30), 6)
                         .text();
        else
            lines << ReplyLine("IF").putDec(3, 3, nm).putFixed(6, 8, 100 * g(550, 80), 3).text();
    }
    return {Step{100, lines, {}}};
}

SimInstrument::Script SimInstrument::eeprom(const QByteArray &cmd, const QByteArray &rest) {
    auto reply = [](const QList<QByteArray> &lines, int delay = 8) { return Script{Step{delay, lines, {}}}; };
    const QList<QByteArray> f = fields(rest);
    auto addrOk = [&](uint32_t *a, int bytes) {
        return !f.isEmpty() && f[0].size() == 5 && parseHex(f[0], a, 5) && m_state.inRange(*a, bytes);
    };
    uint32_t a = 0, v = 0;
    const QByteArray bad = "EE_ERR " + cmd + " argument";
    if (cmd == "EG") {
        if (f.size() != 1 || !addrOk(&a, 2))
            return reply({bad});
        return reply({ReplyLine("EE_GET").putHex(8, 5, a).put(14, "=>").putHex(17, 4, m_state.read(a, 2)).text()});
    }
    if (cmd == "EP") {
        if (f.size() != 2 || !addrOk(&a, 2) || f[1].size() != 4 || !parseHex(f[1], &v, 4))
            return reply({bad});
        m_state.write(a, 2, v);
        emit stateChanged();
        const bool user = a >= ee::kUser && a < ee::kUser + 2 * ee::kUserWords;
        return reply({ReplyLine(user ? "EE_PUTU" : "EE_PUT").putHex(9, 5, a).putHex(15, 4, v).text()}, 30);
    }
    if (cmd == "EW" || cmd == "Et") {
        int count = 0;
        if (f.size() != 10 || !addrOk(&a, 16) || !parseDec(f[1], &count) || count < 1 || count > 8 ||
            (cmd == "Et" && count != 8))
            return reply({bad});
        QList<uint32_t> words;
        for (int k = 0; k < 8; ++k) {
            if (f[2 + k].size() != 4 || !parseHex(f[2 + k], &v, 4))
                return reply({bad});
            words << v;
        }
        for (int k = 0; k < count; ++k)
            m_state.write(a + 2u * static_cast<uint32_t>(k), 2, words[k]);
        emit stateChanged();
        if (cmd == "Et")
            return reply({ReplyLine("EE_PUT Text").putHex(13, 5, a).text()}, 60);
        return reply({ReplyLine("EE_PUT Block").putHex(14, 5, a).putDec(20, 1, count).text()}, 60);
    }
    if (cmd == "Eg") {
        if (f.size() != 1 || !addrOk(&a, 4))
            return reply({bad});
        return reply({ReplyLine("EE_GEL").putHex(8, 5, a).put(14, "=>").putHex(17, 8, m_state.read(a, 4)).text()});
    }
    if (cmd == "Ep") {
        if (f.size() != 2 || !addrOk(&a, 4) || f[1].size() != 8 || !parseHex(f[1], &v, 8))
            return reply({bad});
        m_state.write(a, 4, v);
        emit stateChanged();
        return reply({ReplyLine("EE_PUL").putHex(8, 5, a).putHex(14, 8, v).text()}, 40);
    }
    if (cmd == "EB") {
        if (f.size() != 1 || !addrOk(&a, 1))
            return reply({bad});
        return reply({ReplyLine("EE_GEB").putHex(8, 5, a).put(14, "=>").putHex(17, 2, m_state.byteAt(a)).text()});
    }
    if (cmd == "Eb") {
        if (f.size() != 2 || !addrOk(&a, 1) || f[1].size() != 2 || !parseHex(f[1], &v, 2))
            return reply({bad});
        m_state.setByte(a, static_cast<uint8_t>(v));
        emit stateChanged();
        return reply({ReplyLine("EE_PUB").putHex(8, 5, a).putHex(14, 2, v).text()}, 20);
    }
    if (cmd == "Er") {
        if (f.size() != 1 || !addrOk(&a, 16))
            return reply({bad});
        ReplyLine l("EE_R4L");
        l.putHex(8, 5, a).put(14, "=>");
        for (uint32_t k = 0; k < 4; ++k)
            l.putHex(17 + 8 * static_cast<int>(k), 8, m_state.read(a + 4 * k, 4));
        return reply({l.text()});
    }
    if (cmd == "EC") {
        uint32_t slot = 0;
        if (f.size() != 3 || !addrOk(&a, 8) || f[1].size() != 1 || !parseHex(f[1], &slot, 1) || f[2].size() != 16)
            return reply({bad});
        bool ok = false;
        const qulonglong bits = f[2].toULongLong(&ok, 16);
        const uint32_t target = a + 8 * slot;
        if (!ok || !m_state.inRange(target, 8))
            return reply({bad});
        m_state.write(target, 4, static_cast<uint32_t>(bits >> 32));
        m_state.write(target + 4, 4, static_cast<uint32_t>(bits));
        emit stateChanged();
        QList<QByteArray> lines{
            ReplyLine("EE_CONF").putHex(9, 5, a).putHex(15, 1, slot).put(17, f[2].toUpper()).text()};
        if (a == ee::kSensorPoly && slot < 6)
            lines << ReplyLine("SENSOR")
                         .putDec(8, 1, slot)
                         .putRight(27, 20, doubleText(m_state.readDouble(target)))
                         .text();
        return reply(lines, 80);
    }
    if (cmd == "Ec")
        return rest.isEmpty() ? sensorListing() : reply({bad});
    if (cmd == "ED") {
        uint32_t mask = 0x3F;
        if (!f.isEmpty() && (f.size() != 1 || !parseHex(f[0], &mask, 2)))
            return reply({bad});
        if (mask == 0)
            return reply({bad});
        Script s;
        for (const QByteArray &text : m_state.restoreDefaults(static_cast<int>(mask)))
            s << Step{600, {text}, {}};
        emit stateChanged();
        return s;
    }
    if (cmd == "Ed") {
        m_state.restoreDefaults(0x01);
        emit stateChanged();
        return reply({"User Default Saved to EEPROM"}, 400);
    }
    if (cmd == "EH") {
        if (rest.size() != 1 || rest[0] < '0' || rest[0] > '9' || (rest[0] > '3' && rest[0] != '9'))
            return reply({bad});
        if (rest[0] != '9') {
            m_state.wlCal = rest[0] - '0';
            emit stateChanged();
        }
        const QByteArray refName = (m_state.wlCal & 1) ? "Lumilass" : "Hamamatsu";
        const QByteArray fit = (m_state.wlCal & 2) ? "fitting PH" : "fitting WL";
        return reply({"Wavelength calibration " + refName + " " + fit}, 40);
    }
    if (cmd == "ER")
        return reply({"ER EEPROM reloaded"}, 150);
    if (cmd == "EU" && rest == "1")
        return reply({ReplyLine("GETCALEDPWR")
                          .putDec(13, 1, 1)
                          .put(15, QByteArray::number(m_state.factoryWord(ee::MAXPWR365)).rightJustified(4, '0'))
                          .text()},
                     100);
    if (cmd == "Ev")
        return reply({"EE UPDATE DONE"}, 300);
    return reply({errorLine("unknown command " + cmd.toHex().toUpper())});
}

// ---------------------------------------------------------------------------------------------
// Control channel.

QString SimInstrument::controlHelp() {
    return QStringLiteral("sample NAME (%1) | battery N | temperature C | noise F | speed F | "
                          "fault garbage N | fault split on|off | fault drop N | fault truncate N | fault stall MS | "
                          "fault noreply N | fault disconnect N | fault ledpower | memory fill N | memory clear | "
                          "reset | status")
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
    if (cmd == QLatin1String("speed")) {
        const double v = arg.toDouble(&ok);
        if (!ok || v < 0)
            return QStringLiteral("error: speed takes a number >= 0");
        setSpeed(v);
        return QStringLiteral("ok speed %1").arg(v);
    }
    if (cmd == QLatin1String("reset")) {
        m_state.reset();
        emit stateChanged();
        return QStringLiteral("ok reset");
    }
    if (cmd == QLatin1String("memory")) {
        const QString what = arg.toLower();
        if (what == QLatin1String("clear")) {
            m_state.memory.clear();
            emit stateChanged();
            return QStringLiteral("ok memory 0");
        }
        const int n = w.value(2).toInt(&ok);
        if (what != QLatin1String("fill") || !ok || n < 0 || n > kMemoryCapacity)
            return QStringLiteral("error: memory fill N (0..%1) or memory clear").arg(kMemoryCapacity);
        // Measures the current sample n times as the record buttons would, cycling through the light
        // sources, the three modes and four reference places.
        for (int i = 0; i < n && m_state.memory.size() < kMemoryCapacity; ++i)
            measureAndStore(i % 3, (i / 3) % 3, i % 4);
        return QStringLiteral("ok memory %1").arg(m_state.memory.size());
    }
    if (cmd == QLatin1String("status"))
        return QStringLiteral("ok sample %1 battery %2 temperature %3 records %4 busy %5")
            .arg(sampleName(m_env.sample))
            .arg(m_env.battery)
            .arg(m_env.temperatureC)
            .arg(m_state.memory.size())
            .arg(busy() ? 1 : 0);
    if (cmd == QLatin1String("fault")) {
        const QString kind = arg.toLower();
        const QString val = w.value(2);
        const bool switchFault = kind == QLatin1String("split");
        const int n = val.isEmpty() || switchFault ? 1 : val.toInt(&ok);
        if (!ok || n < 0)
            return QStringLiteral("error: fault count must be a number >= 0");
        if (switchFault && !val.isEmpty() && val.toLower() != QLatin1String("on") &&
            val.toLower() != QLatin1String("off"))
            return QStringLiteral("error: fault split takes on or off");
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
            ignoreCommands(n);
        else if (kind == QLatin1String("disconnect"))
            disconnectAfterLines(std::max(1, n));
        else if (kind == QLatin1String("ledpower"))
            failLedPower(true);
        else
            return QStringLiteral("error: unknown fault; ") + controlHelp();
        return QStringLiteral("ok fault ") + kind;
    }
    return QStringLiteral("error: unknown control command; ") + controlHelp();
}

} // namespace orbane::sim
