// Measurement commands: spectral, phosphorescence and CVI blocks, ADC series, filter curves and
// stored records.

#include "measurementcommands.h"

#include "commandcontext.h"
#include "colourmodel.h"
#include "commandtext.h"
#include "recordmeasurement.h"
#include "replyline.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace orbane::sim {

namespace {

// Integration-time read-out count of the firmware: 256 shifted by the code, as the main chart expects.
double itMilliseconds(int code) {
    // Codes 0 to 15 shift 256 left. From 16 up the high nibble shifts it right instead, so 16
    // gives 128 and 32 gives 64. Code 7 gives n = 32768 and therefore about 11.62 ms.
    const double n = code < 16 ? static_cast<double>(256u << code) : static_cast<double>(256u >> (code / 16));
    return (18812.49 + 354.17 * n) / 1000000.0;
}

} // namespace

// Binds each command text to a handler that returns a Script. The measuring handlers put their
// work into step actions, which read the model and state only when the step runs; malformed
// commands and the filter curves are answered with a ready-made reply.
void MeasurementCommands::addTo(CommandTable &table) {
    using F = MeasurementCommands;
    // The numbers 7 and 10 equal the lengths of the full forms "FSabcde" and "FIlccxxxxx".
    // spectralMode and pointByPoint index into the command without a length test of their own, so
    // they depend on receiving text of that form.
    table.add<F>(this, {
                           {"FS", Match::Prefix, &F::spectralMode, 7},
                           {"FT", Match::Prefix, &F::transmission},
                           {"FR1", Match::Exact, &F::visRelative},
                           {"Rd10", Match::Exact, &F::dullness},
                           {"MS", Match::Exact, &F::jitter},
                           {"FP1050A", Match::Prefix, &F::phosphorescence},
                           {"FI", Match::Prefix, &F::pointByPoint, 10},
                           {"FC0", Match::Exact, &F::cviSeries},
                           {"FC1", Match::Exact, &F::cviSeries},
                           {"FC2", Match::Exact, &F::cviSeries},
                           {"FC3", Match::Exact, &F::cviSeries},
                           {"FC4", Match::Exact, &F::cviSeries},
                           {"FA ", Match::Prefix, &F::adcSeries},
                           {"Q", Match::Exact, &F::colourFilters},
                           {"Q0A", Match::Exact, &F::colourFilters},
                           {"FF1000", Match::Exact, &F::intensityFilter},
                           {"KR", Match::Prefix, &F::record},
                       });
}

Script MeasurementCommands::spectralMode(const QByteArray &command) {
    // "FSabcde": a = light (0 F256, 1 F365, 2 VIS, 3 phosphorescence), the rest picks the mode.
    const QByteArray m = command.mid(2);
    // Letters are refused before the switch, so the mode comparisons below deal with digits alone.
    for (char ch : m)
        if (ch < '0' || ch > '9')
            return reply({errorLine("bad mode")});
    // A last digit of 1 or 2 selects the dullness variant, but only lights 0 and 1 look at it:
    // "FS00001" measures dullness under F256, while "FS20001" is still an ordinary VIS reflection.
    const bool dull = m.endsWith('1') || m.endsWith('2');
    switch (m[0]) {
    case '0':
        // The titles default in opposite directions for the two UV lights: here only 01000 is the
        // calibration and the rest is fluorescence, whereas for light 1 only 10000 is fluorescence
        // and the rest is calibration.
        return dull ? spectral(ModeDullness, Light::Uv256, "F256 UVD", 0, 9)
                    : spectral(ModeF256, Light::Uv256, m == "01000" ? "F256 Cal" : "F256 Fluor.", 0, 9);
    case '1':
        return dull ? spectral(ModeDullness, Light::Uv365, "F365 UVD", 1, 7)
                    : spectral(ModeF365, Light::Uv365, m == "10000" ? "F365 Fluor." : "F365 Cal", 1, 7);
    case '2':
        // 24000 is the exception in the VIS group: it runs under the 365 nm LED with no reflection
        // mode, so its block carries peaks and a UV integral.
        return m == "24000" ? spectral(ModeOther, Light::Uv365, "TEST", 1, 6)
                            : spectral(m == "21000" ? ModeVisCheck : ModeVis, Light::White,
                                       m == "21000" ? "VIS Cal" : "VIS Reflect.", 2, 4);
    case '3':
        // This gives an ordinary F365 block under another title; the during-and-after pairs come
        // from phosphorescence() alone.
        return spectral(ModeF365, Light::Uv365, "F365 Phosph.", 1, 7);
    default:
        // Digits 4 to 9 pass the check above and are turned away here.
        return reply({errorLine("bad mode")});
    }
}

Script MeasurementCommands::transmission(const QByteArray &command) {
    uint32_t step = 0;
    // Four hexadecimal digits follow "FT"; the last three of the nine characters are required but
    // not read.
    if (command.size() != 9 || !parseHex(command.mid(2, 4), &step, 4))
        return reply({errorLine("bad transmission step")});
    // The step is a signed 16-bit number relative to code 4: 0003 gives 7, FFFE is -2 and gives 2.
    // The clamp keeps the code within 0 to 15, where itMilliseconds shifts left.
    const int it = std::clamp(static_cast<int16_t>(step) + 4, 0, 15);
    return spectral(ModeTrans, Light::External, "TRANS Transm.", 3, it);
}

Script MeasurementCommands::visRelative(const QByteArray &) {
    return spectral(ModeVis, Light::White, "VIS REL", 2, 4);
}

Script MeasurementCommands::dullness(const QByteArray &) {
    return spectral(ModeDullness, Light::Uv365, "F365 UVD", 1, 7);
}

Script MeasurementCommands::jitter(const QByteArray &) {
    return spectral(ModeOther, Light::Uv365, "F365 Jitter", 1, 7);
}

Script MeasurementCommands::pointByPoint(const QByteArray &command) {
    // "FIlccxxxxx": l = LED, cc = curve (hexadecimal); the block ends with the colour line.
    const int led = command[2] - '0';
    uint32_t curve = 0;
    parseHex(command.mid(3, 2), &curve, 2);
    // An LED digit other than 0, 1 or 2 is not an error; it gives a reading with Light::None.
    const Light light = led == 0 ? Light::Uv256 : led == 1 ? Light::Uv365 : led == 2 ? Light::White : Light::None;
    // Only the low four bits of the curve are kept, because the CVi line has a single hexadecimal
    // digit for it: curve 1A is reported as A.
    Script script = cvi(light, light == Light::White ? ModeVis : ModeOther, static_cast<int>(curve & 0xF), 5);
    // The colour line is a step of its own after the block, so it follows ENDCVI. It takes a new
    // reading and does not reuse the values just listed.
    script << cviColour(light);
    return script;
}

// Mode -1 is handed through cvi() to the model in place of one of the named modes. FC0 and FC3
// share the default branch, a reading without light.
Script MeasurementCommands::cviSeries(const QByteArray &command) {
    switch (command[2]) {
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

Script MeasurementCommands::colourFilters(const QByteArray &) {
    return filterCurves(true);
}

Script MeasurementCommands::intensityFilter(const QByteArray &) {
    return filterCurves(false);
}

// Builds the whole reply block from one spectrum, without the closing FSFINISH, which spectral()
// adds. sp must hold one value per nanometre from kFirstNm to 880, since it is indexed by nm -
// kFirstNm with no bounds check.
QList<QByteArray> MeasurementCommands::spectralBlock(const std::vector<double> &sp, int mode, Light light,
                                                     const QByteArray &modeText, int curveCode, int it) {
    QList<QByteArray> lines;
    // Both values stay 0 unless a UV LED is used. A sum of 5000 over 380 to 780 nm is reported as
    // 50.000 and 49.000.
    double uvIntegral = 0, uvReal = 0;
    if (light == Light::Uv365 || light == Light::Uv256) {
        for (int nm = 380; nm <= 780; ++nm)
            uvIntegral += sp[static_cast<size_t>(nm - kFirstNm)];
        uvIntegral /= 100.0;
        uvReal = uvIntegral * 0.98;
    }
    ReplyLine head("STARTSPC");
    head.put(10, QByteArray::number(curveCode).rightJustified(2, '0'));
    // Twelve characters of title plus " ITnn" make at most 17, which ends just before the integral
    // at 31. "TRANS Transm." has 13 characters and loses its full stop here.
    head.put(13, modeText.left(12) + " IT" + QByteArray::number(it).rightJustified(2, '0'));
    head.putFixed(31, 12, uvIntegral, 3).putFixed(46, 12, uvReal, 3);
    lines << head.text();
    for (int first = kFirstNm; first <= 880; first += 10) {
        ReplyLine l("SPC");
        l.putHex(6, 3, static_cast<uint32_t>(first));
        for (int k = 0; k < 10; ++k) {
            const int nm = first + k;
            // Every row carries ten values, so positions beyond 880 nm are filled with zero; the
            // test also keeps the index inside sp.
            const double v = nm <= 880 ? sp[static_cast<size_t>(nm - kFirstNm)] : 0.0;
            // Values are sent as integers in units of 0.00001: 1.25 becomes 125000, or 0001E848.
            // The clamp must come before the cast, because a slightly negative noise value would
            // otherwise wrap to a huge unsigned number.
            l.putHex(9 + 8 * k, 8, static_cast<uint32_t>(std::clamp(std::lround(v * 100000.0), 0L, 0xFFFFFFFFL)));
        }
        lines << l.text();
    }
    // This flag steers the rest of the block: reflection has no peak lines, passes true to the xyz
    // calculation, skips the firmware colour and fills the reflection mean instead of the
    // fluorescence mean. Transmission counts as reflection; dullness and ModeOther do not.
    const bool reflection = mode == ModeVis || mode == ModeVisCalibrated || mode == ModeVisCheck || mode == ModeTrans;
    if (!reflection) {
        const auto peaks = SimModel::findPeaks(m_ctx.state(), sp);
        for (const auto &p : peaks) {
            ReplyLine l("Peak");
            l.putDec(5, 2, p.number).putDec(8, 1, curveCode).putFixed(10, 8, p.height, 1).putDec(22, 5, p.pos);
            l.putDec(33, 5, p.hbLeft).putDec(42, 5, p.hbRight).putDec(49, 5, p.left).putDec(56, 5, p.right);
            l.putDec(75, 5, p.percent);
            lines << l.text();
        }
    }
    auto xyz = SimModel::xyz(sp, reflection);
    // The rgb line is derived from the xyz of the spectrum, before the fluorescence branch below
    // replaces xyz. Swapping the two steps would change the rgb values.
    const auto rgb = SimModel::deviceRgb(m_ctx.state(), xyz, light);
    // Fluorescence colour comes from the colour channels through the stored matrix and slopes.
    if (!reflection && (light == Light::Uv365 || light == Light::Uv256))
        xyz = colour::firmwareColour(m_ctx.state(), xyz, light).xyz;
    auto triple = [](const char *name, const std::array<double, 3> &v) {
        return ReplyLine(name).putFixed(6, 8, v[0], 3).putFixed(16, 8, v[1], 3).putFixed(26, 8, v[2], 3).text();
    };
    lines << triple("XYZ", xyz) << triple("rgb", rgb);
    // 700 nm is left out, so the visible band has exactly 300 points and vis / 300 further down is
    // its mean. A flat 50 over that band gives vis = 15000, printed as 15.000 here and as a mean
    // of 50 in the end line.
    double total = 0, vis = 0;
    for (int nm = kFirstNm; nm <= 880; ++nm) {
        total += sp[static_cast<size_t>(nm - kFirstNm)];
        if (nm >= 400 && nm < 700)
            vis += sp[static_cast<size_t>(nm - kFirstNm)];
    }
    // An all-dark spectrum has a total of 0; its visible share is then reported as 0 instead of
    // being divided.
    lines << triple("FQM", {total / 1000.0, vis / 1000.0, total > 0 ? vis / total : 0.0});
    const double refl = reflection ? vis / 300.0 : 0.0;
    const double fluo = reflection ? 0.0 : vis / 300.0;
    // Lights other than the two UV LEDs also pick the white LED's word, but for None and External
    // the current below is forced to 0. A stored word of 1024 gives 0.3191.
    const int led = light == Light::Uv256 ? ee::MAXPWR256 : light == Light::Uv365 ? ee::MAXPWR365 : ee::MAXPWRW;
    const double current =
        light == Light::None || light == Light::External ? 0.0 : m_ctx.state().factoryWord(led) / 1024.0 * 0.3191;
    ReplyLine end("ENDSPC");
    // The temperature is sent in hundredths of a degree, so 23.5 becomes 2350.
    end.putDec(10, 5, std::lround(m_ctx.environment().temperatureC * 100)).putFixed(17, 8, current, 4);
    end.putHex(27, 4, static_cast<uint32_t>(it)).putHex(33, 4, static_cast<uint32_t>(std::max(0, it - 1)));
    // The caps hold both means within their five-character fields: 999.9 fills the first
    // completely.
    end.putFixed(39, 5, std::min(refl, 999.9), 1).putFixed(47, 5, std::min(fluo, 9999.0), 0);
    lines << end.text();
    return lines;
}

// Only the timing and the read-out line are fixed when the command arrives. The spectrum is taken
// when the last step runs, so changes to the sample or stored settings made during the delay still
// affect it.
Script MeasurementCommands::spectral(int mode, Light light, const QByteArray &modeText, int curveCode, int it) {
    // The simulated measurement lasts 300 ms plus forty integration times: code 7 takes about
    // 11.62 ms, which makes 764 ms in all.
    const int measureMs = 300 + static_cast<int>(itMilliseconds(it) * 40);
    Script s;
    s << Step{30, {"Start Spectral Measurement"}, {}};
    ReplyLine rs("ReadSpektrum");
    rs.putDec(20, 2, std::max(0, it - 3)).putDec(24, 2, it).putDec(28, 2, it);
    s << Step{measureMs, {rs.text()}, {}};
    Step block;
    block.delayMs = 20;
    // The action runs after this function has returned, so title, mode and codes are captured by
    // value. It also uses this, so the object must outlive the queued script.
    block.action = [this, mode, light, modeText, curveCode, it]() {
        const Environment &env = m_ctx.environment();
        const auto px = m_ctx.model().pixelValues(m_ctx.state(), env, light, mode);
        const auto sp = SimModel::toNmGrid(m_ctx.state(), px);
        // Block and colour record are computed from the same spectrum and therefore agree.
        // Dullness, transmission and ModeOther add no record; the VIS check is recorded as plain
        // ModeVis.
        QList<QByteArray> lines = spectralBlock(sp, mode, light, modeText, curveCode, it);
        // The colour modes end with their colour record, as a stored measurement would give it.
        if (mode == ModeF256 || mode == ModeF365 || mode == ModeVis || mode == ModeVisCheck)
            lines << colourRecord(m_ctx, mode == ModeVisCheck ? ModeVis : mode, sp);
        lines << "FSFINISH";
        m_ctx.send(lines);
    };
    s << block;
    return s;
}

// Simulates one reading under the 365 nm LED and one after it is switched off, then sends them
// interleaved. There is no read-out line, and no peak or colour lines.
Script MeasurementCommands::phosphorescence(const QByteArray &) {
    Script s;
    s << Step{30, {"Start Spectral Measurement"}, {}};
    Step block;
    block.delayMs = 900;
    block.action = [this]() {
        Environment env = m_ctx.environment();
        const auto during =
            SimModel::toNmGrid(m_ctx.state(), m_ctx.model().pixelValues(m_ctx.state(), env, Light::Uv365, ModeF365));
        // Starts as zeros of the same length, so both spectra share one index.
        std::vector<double> after(during.size(), 0.0);
        const bool glows = env.sample == Sample::Phosphor;
        for (size_t k = 0; k < during.size(); ++k) {
            const double nm = kFirstNm + static_cast<double>(k);
            // Only the phosphor's own emission keeps glowing; reflected LED light stops at once.
            const double glow = glows ? SimModel::emission(Sample::Phosphor, Light::Uv365, nm) : 0.0;
            // The afterglow is computed from the phosphor's emission, not from the lit reading.
            // Each wavelength has its own decay factor and a small random variation; for other
            // samples the product is zero.
            after[k] = glow * SimModel::phosphorDecay(nm) * (1.0 + 0.002 * m_ctx.model().gaussian());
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
                // The index is held at 880 nm so that it stays valid in the filler positions,
                // whose values are set to zero on the next line.
                const size_t i = static_cast<size_t>(std::min(nm, 880) - kFirstNm);
                const double a = nm <= 880 ? during[i] : 0.0, b = nm <= 880 ? after[i] : 0.0;
                // Each nanometre takes 16 characters, eight lit and eight afterglow: the first
                // pair stands at 11 and 19, the second at 27 and 35.
                l.putHex(11 + 16 * k, 8, static_cast<uint32_t>(std::clamp(std::lround(a * 1e5), 0L, 0xFFFFFFFFL)));
                l.putHex(19 + 16 * k, 8, static_cast<uint32_t>(std::clamp(std::lround(b * 1e5), 0L, 0xFFFFFFFFL)));
            }
            lines << l.text();
        }
        ReplyLine end("ENDSPC");
        // The current and codes are constants here. Code 7 has to match the IT07 written in the
        // start line, and 6 is one less, as in the ordinary block.
        end.putDec(10, 5, std::lround(m_ctx.environment().temperatureC * 100))
            .putFixed(17, 8, 0.1197, 4)
            .putHex(27, 4, 7)
            .putHex(33, 4, 6);
        end.putFixed(39, 5, 0, 1).putFixed(47, 5, 0, 0);
        lines << end.text() << "FSFINISH";
        m_ctx.send(lines);
    };
    s << block;
    return s;
}

// Lists one reading pixel by pixel in a single step. The callers supply either a real mode or -1,
// and itCode is what the lines report for lights other than white.
Script MeasurementCommands::cvi(Light light, int mode, int curve, int itCode) {
    Script s;
    Step block;
    // A white point-by-point reading measures every pixel at its own integration time.
    block.delayMs = light == Light::White ? 8000 : 400;
    block.action = [this, light, mode, curve, itCode]() {
        QList<QByteArray> lines;
        lines << ReplyLine("STARTCVI").putDec(10, 3, itCode).putDec(13, 3, itCode).putDec(16, 3, 4).text();
        const std::vector<double> values =
            mode >= 0 ? m_ctx.model().pixelValues(m_ctx.state(), m_ctx.environment(), light, mode)
                      : m_ctx.model().pixelValues(m_ctx.state(), m_ctx.environment(), light, -1);
        for (int i = 0; i < kPixels; ++i) {
            const double v = values[static_cast<size_t>(i)];
            const uint32_t p = static_cast<uint32_t>(i);
            // White codes are stored one byte per pixel with each group of four reversed: pixel 0
            // is at offset 3, pixel 3 at offset 0 and pixel 4 at offset 7. Only the low four bits
            // count.
            const int step =
                light == Light::White ? m_ctx.state().byteAt(ee::kWhiteIt + 4 * (p / 4) + 3 - (p % 4)) & 0xF : itCode;
            ReplyLine l("CVi");
            l.putHex(4, 1, static_cast<uint32_t>(curve)).putFixed(5, 8, SimModel::reportedNm(m_ctx.state(), i), 2);
            l.putFixed(13, 14, v, 3).putHex(28, 2, static_cast<uint32_t>(step));
            lines << l.text();
        }
        lines << "ENDCVI";
        m_ctx.send(lines);
    };
    s << block;
    return s;
}

Step MeasurementCommands::cviColour(Light light) {
    Step step;
    step.delayMs = 10;
    step.action = [this, light]() {
        const bool vis = light == Light::White;
        const auto sp = SimModel::toNmGrid(m_ctx.state(), m_ctx.model().pixelValues(m_ctx.state(), m_ctx.environment(),
                                                                                    light, vis ? ModeVis : ModeF365));
        const auto c = SimModel::xyz(sp, vis);
        const double sum = c[0] + c[1] + c[2];
        // Chromaticity is each share of X + Y + Z, so 30, 40, 30 gives x = 0.3 and y = 0.4. A dark
        // reading has sum 0 and reports zeros.
        const double x = sum > 0 ? c[0] / sum : 0, y = sum > 0 ? c[1] / sum : 0;
        const auto lab = SimModel::lab(c);
        // These are the same bands as in the FQM line of spectralBlock, but sent as plain sums
        // without the division by 1000.
        double total = 0, visible = 0;
        for (int nm = kFirstNm; nm <= 880; ++nm) {
            total += sp[static_cast<size_t>(nm - kFirstNm)];
            if (nm >= 400 && nm < 700)
                visible += sp[static_cast<size_t>(nm - kFirstNm)];
        }
        // Counted when the step runs, not when the command arrives, and before printing, so the
        // first line ends in MEAS 0000000001.
        ++m_cviCounter;
        ReplyLine l("CVXYZ");
        l.putFixed(8, 8, c[0], 3).putFixed(18, 8, c[1], 3).putFixed(28, 8, c[2], 3).putFixed(38, 8, x, 4);
        l.putFixed(48, 8, y, 4).putFixed(58, 6, lab[0], 2).putFixed(66, 6, lab[1], 2).putFixed(74, 6, lab[2], 2);
        l.putFixed(83, 12, total, 1).putFixed(117, 12, visible, 1).putDec(147, 2, 5).putDec(155, 4, 20);
        l.put(167, QByteArray("MEAS ") + QByteArray::number(m_cviCounter).rightJustified(10, '0'));
        m_ctx.send({l.text()});
    };
    return step;
}

Script MeasurementCommands::record(const QByteArray &command) {
    // "KR abc": a = LED (0 F256, 1 F365, 2 VIS), b = record kind (0 Color, 1 BiFl, 2 dRef), c = reference.
    QByteArray a = command.mid(2).trimmed();
    // Spaces between the digits are optional: "KR 1 2 A" and "KR12A" both mean LED 1, kind 2,
    // reference 10.
    a.replace(' ', "");
    if (a.isEmpty() || a.size() > 3)
        return reply({errorLine("bad record command")});
    for (char ch : a)
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            return reply({errorLine("bad record command")});
    // Out-of-range digits are clamped, not refused, and missing ones count as 0. "KR 5" therefore
    // measures VIS, kind 0, reference 0; a hexadecimal letter as LED also ends up at 2.
    const int led = std::clamp(a[0] - '0', 0, 2);
    const int kind = a.size() > 1 ? std::clamp(a[1] - '0', 0, 2) : 0;
    const int ref = a.size() > 2 ? std::clamp(QByteArray(1, a[2]).toInt(nullptr, 16), 0, 15) : 0;
    Step step;
    step.delayMs = 700;
    step.action = [this, led, kind, ref]() { m_ctx.send({measureRecord(m_ctx, led, kind, ref)}); };
    return {step};
}

Script MeasurementCommands::adcSeries(const QByteArray &command) {
    // "FA led ch1 ch2 power delay count", all hexadecimal.
    const QList<QByteArray> f = fields(command.mid(3));
    uint32_t led, ch1, ch2, pwr, delay, count;
    // The field count is tested first, so the short-circuit keeps f[0] to f[5] from being read
    // when fields are missing.
    if (f.size() != 6 || !parseHex(f[0], &led, 1) || !parseHex(f[1], &ch1, 1) || !parseHex(f[2], &ch2, 1) ||
        !parseHex(f[3], &pwr, 3) || !parseHex(f[4], &delay, 3) || !parseHex(f[5], &count, 4))
        return reply({errorLine("bad ADC command")});
    // Limits the reply to 2000 sample lines; a count of 0 still sends ADCSTART and ADCEND.
    count = std::min<uint32_t>(count, 2000);
    Step step;
    step.delayMs = 200 + static_cast<int>(delay);
    step.action = [this, led, ch1, pwr, count]() {
        QList<QByteArray> lines{"ADCSTART"};
        for (uint32_t n = 0; n < count; ++n) {
            // This is the level the series settles at. Channel 9 gives 3300 whatever the LED;
            // otherwise a lit LED at power 064 (100) gives 120 + 230 = 350, and no LED gives 12.
            const double base = ch1 == 9 ? 3300.0 : led ? 120.0 + pwr * 2.3 : 12.0;
            // The signal rises exponentially with a constant of 40 samples: sample 0 is noise
            // alone, and sample 40 has reached about 63 percent, or 221 of 350.
            const double v = base * (1 - std::exp(-static_cast<double>(n) / 40.0)) + 0.8 * m_ctx.model().gaussian();
            lines << ReplyLine("ADC").putDec(4, 4, n).putFixed(9, 8, v, 2).text();
        }
        lines << "ADCEND";
        m_ctx.send(lines);
    };
    return {step};
}

Script MeasurementCommands::filterCurves(bool gss) {
    QList<QByteArray> lines;
    // 380 to 720 in steps of 2 gives 171 lines for either kind of curve.
    for (int nm = 380; nm <= 720; nm += 2) {
        // The exponent has no factor of one half, so s is the distance at which the curve falls to
        // 1/e: g(600, 40) is 1 at 600 nm and about 0.368 at 640 nm.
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
    return reply(lines, 100);
}

} // namespace orbane::sim
