// Measuring and storing a record as the record buttons do, and its MKR/MKB/MKD reply line.

#include "recordmeasurement.h"

#include "commandcontext.h"
#include "replyline.h"

#include <algorithm>
#include <cmath>

namespace orbane::sim {

namespace {

// Where a record line keeps its colour values: XYZ and L*a*b* from column `values`, `step` apart and
// `width` wide, with one decimal less from 100 on; device RGB from column `rgb`, 9 apart; the VIS
// and UV integrals at `integrals` and 10 columns further.
struct ColourColumns {
    // The six colour values run as one row, so L* starts three steps after X: at column 36 in MKR,
    // where `values` and `step` are both 9.
    int values, step, width, decimals, rgb, integrals;
};
constexpr ColourColumns kMkrColumns{9, 9, 6, 2, 63, 90};
constexpr ColourColumns kMkbMkdColumns{12, 8, 5, 1, 57, 87};

void putColour(ReplyLine &l, const ColourColumns &c, const std::array<double, 3> &xyz, const std::array<double, 3> &lab,
               const std::array<double, 3> &rgb, double intv, double intu) {
    const double six[6] = {xyz[0], xyz[1], xyz[2], lab[0], lab[1], lab[2]};
    // The test uses the unrounded value: 123.456 prints as 123.5 in MKR and as 123 in MKB, which
    // keeps three-digit values inside the field.
    for (int m = 0; m < 6; ++m)
        l.putFixed(c.values + c.step * m, c.width, six[m], std::fabs(six[m]) >= 100 ? c.decimals - 1 : c.decimals);
    for (int m = 0; m < 3; ++m)
        l.putFixed(c.rgb + 9 * m, 7, rgb[static_cast<size_t>(m)], 2);
    l.putFixed(c.integrals, 8, intv / 100.0, 1).putFixed(c.integrals + 10, 8, intu / 100.0, 1);
}

// The first three peaks from column col, 11 apart: wavelength, then the height of the first peak and
// the share in % of the others (zeros where there is no peak).
void putPeaks(ReplyLine &l, int col, const QList<SimModel::Peak> &peaks) {
    // All three places are filled even when the list is shorter, so the columns after them do not
    // move.
    for (int k = 0; k < 3; ++k) {
        const bool has = k < peaks.size();
        l.putDec(col + 11 * k, 3, has ? peaks[k].pos : 0);
        l.putFixed(col + 11 * k + 4, 6, has ? (k == 0 ? peaks[k].height : peaks[k].percent) : 0.0, 1);
    }
}

QByteArray mkrLine(int led, const std::array<double, 3> &xyz, const std::array<double, 3> &lab,
                   const std::array<double, 3> &rgb, double intv, double intu, const QList<SimModel::Peak> &peaks,
                   double tempHundredths, int pwr) {
    ReplyLine l("MKR");
    l.putDec(6, 1, led);
    putColour(l, kMkrColumns, xyz, lab, rgb, intv, intu);
    putPeaks(l, 110, peaks);
    l.putDec(144, 5, std::lround(tempHundredths)).putDec(158, 6, pwr);
    return l.text();
}

// Both sums take one sample per nm: VIS covers 400 to 699 and UV everything below 400. The
// spectrum must reach at least 699 nm, as the index is not checked.
void integrals(const std::vector<double> &sp, double *intv, double *intu) {
    *intv = *intu = 0;
    for (int nm = 400; nm < 700; ++nm)
        *intv += sp[static_cast<size_t>(nm - kFirstNm)];
    for (int nm = kFirstNm; nm < 400; ++nm)
        *intu += sp[static_cast<size_t>(nm - kFirstNm)];
}

int ledPower(const SimState &state, int led) {
    // The mask keeps the low ten bits, so the power is 0 to 1023 whatever the upper bits of the
    // word hold.
    return state.factoryWord(led == 0 ? ee::MAXPWR256 : led == 1 ? ee::MAXPWR365 : ee::MAXPWRW) & 0x3FF;
}

} // namespace

QByteArray colourRecord(CommandContext &ctx, int led, const std::vector<double> &sp) {
    const SimState &state = ctx.state();
    const Light light = led == 0 ? Light::Uv256 : led == 1 ? Light::Uv365 : Light::White;
    const auto xyz = SimModel::xyz(sp, led == 2);
    double intv = 0, intu = 0;
    integrals(sp, &intv, &intu);
    return mkrLine(led, xyz, SimModel::lab(xyz), SimModel::deviceRgb(state, xyz, light), intv, intu,
                   SimModel::findPeaks(state, sp), ctx.environment().temperatureC * 100, ledPower(state, led));
}

// Changes the state as well as answering: the marker and the counter advance, a dRef measurement
// may create its reference, and the record is stored. The sample's own values in the reply come
// from the unrounded measurement, not from the stored integers.
QByteArray measureRecord(CommandContext &ctx, int led, int kind, int ref) {
    SimState &state = ctx.state();
    const Environment &env = ctx.environment();
    const Light light = led == 0 ? Light::Uv256 : led == 1 ? Light::Uv365 : Light::White;
    const int mode = led == 0 ? ModeF256 : led == 1 ? ModeF365 : ModeVis;
    const auto sp = SimModel::toNmGrid(state, ctx.model().pixelValues(state, env, light, mode));
    const auto xyz = SimModel::xyz(sp, led == 2);
    const auto rgb = SimModel::deviceRgb(state, xyz, light);
    const auto L = SimModel::lab(xyz);
    const auto peaks = SimModel::findPeaks(state, sp);
    double intv = 0, intu = 0;
    integrals(sp, &intv, &intu);

    // Store it in the memory as the firmware does.
    StoredRecord r;
    r.mode = kind;
    r.ref = ref;
    r.led = led;
    r.it = led == 2 ? 4 : 7;
    r.pwr = ledPower(state, led);
    r.count = 1;
    // Stored in tenths of a degree above 15 °C: 23.5 °C gives (2350 - 1500) / 10 = 85, and colder
    // readings go negative.
    r.tempWord = static_cast<int>(std::lround((env.temperatureC * 100 - 1500) / 10));
    r.markeLow = static_cast<uint16_t>(state.userWord(ee::GMARKEL)) + 1;
    state.setUserWord(ee::GMARKEL, r.markeLow);
    state.setUserWord(ee::MCOUNTER, state.userWord(ee::MCOUNTER) + 1);
    std::array<double, 3> refXyz = xyz;
    // This has to come before the lookup below: the first measurement then compares with itself,
    // rounded to tenths, so 45.67 is stored as 457 and read back as 45.7.
    if (kind == 2 && !state.references.contains(ref)) {
        // The first dRef measurement against an empty reference place sets that reference.
        StoredRecord reference = r;
        for (size_t k = 0; k < 3; ++k)
            reference.xyz[k] = static_cast<int>(std::lround(xyz[k] * 10));
        state.references.insert(ref, reference);
    }
    // BiFl has no stored reference; its second set of XYZ is the measured one times 0.97, 0.99 and
    // 1.01.
    if (kind == 2 && state.references.contains(ref))
        for (int k = 0; k < 3; ++k)
            refXyz[static_cast<size_t>(k)] = state.references[ref].xyz[static_cast<size_t>(k)] / 10.0;
    else if (kind != 0)
        for (int k = 0; k < 3; ++k)
            refXyz[static_cast<size_t>(k)] = xyz[static_cast<size_t>(k)] * (0.97 + 0.02 * k);
    for (size_t k = 0; k < 3; ++k) {
        r.xyz[k] = static_cast<int>(std::lround(xyz[k] * 10));
        r.rgb[k] = static_cast<int>(std::lround(rgb[k] * 10));
        r.dxyz[k] = kind ? static_cast<int>(std::lround(refXyz[k] * 10)) : 0;
        // 0.98 of the measured RGB in tenths: 50.0 is stored as 490 and printed further down as
        // 49.00.
        r.drgb[k] = kind ? static_cast<int>(std::lround(rgb[k] * 9.8)) : 0;
    }
    r.intv = std::clamp(static_cast<int>(intv / 100), 0, 0xFFFF);
    r.intu = std::clamp(static_cast<int>(intu / 100), 0, 0xFFFF);
    double maxv = 0;
    for (int nm = 400; nm < 700; ++nm)
        maxv = std::max(maxv, sp[static_cast<size_t>(nm - kFirstNm)]);
    // The highest visible sample becomes 4000, inside the 12-bit limit of 0xFFF. With a maximum of
    // 8000 the scale is 0.5 and maxSignal 5000, so a reader gets 4000 / 0.5 = 8000 back. A
    // spectrum without positive samples keeps scale 1, which avoids dividing by zero.
    const double scale = maxv > 0 ? 4000.0 / maxv : 1.0;
    for (int nm = 400; nm < 700; ++nm)
        r.spectrum << std::clamp(static_cast<int>(std::lround(sp[static_cast<size_t>(nm - kFirstNm)] * scale)), 0,
                                 0xFFF);
    // Stored samples are the spectrum times scale; the reader divides by MaxSignal / 10000.
    r.maxSignal = static_cast<uint32_t>(std::lround(10000.0 * scale));
    for (int k = 0; k < 3 && k < peaks.size(); ++k) {
        // Positions are stored as the offset from 310 nm, so a peak at 450 becomes 140.
        r.peakPos[static_cast<size_t>(k)] = peaks[k].pos - 310;
        r.peakVal[static_cast<size_t>(k)] =
            k == 0 ? static_cast<int>(std::lround(peaks[k].height * 10)) : peaks[k].percent * 10;
    }
    // The marker, the counter and a new reference have been written by now, so a full memory
    // leaves out the record but not these.
    if (state.memory.size() < kMemoryCapacity)
        state.memory << r;
    ctx.changed();

    const double tempHundredths = env.temperatureC * 100;
    if (kind == 0)
        return mkrLine(led, xyz, L, rgb, intv, intu, peaks, tempHundredths, r.pwr);
    ReplyLine l(kind == 1 ? "MKB" : "MKD");
    l.putDec(6, 1, led);
    // The place is one character counted up from '0': 5 gives '5', 10 gives ':' and from 74 on it
    // stays 'z'.
    if (kind == 2)
        l.put(9, QByteArray(1, static_cast<char>('0' + std::min(ref, 74))));
    putColour(l, kMkbMkdColumns, xyz, L, rgb, intv, intu);
    const int refCol = kind == 1 ? 136 : 171, rgbCol = kind == 1 ? 184 : 219;
    for (int m = 0; m < 3; ++m) {
        l.putFixed(refCol + 8 * m, 7, refXyz[static_cast<size_t>(m)], 2);
        l.putFixed(rgbCol + 9 * m, 7, r.drgb[static_cast<size_t>(m)] / 10.0, 2);
    }
    if (kind == 1) {
        // The UV to VIS ratio divides by at least 1, so a dark spectrum gives a finite number.
        l.putDec(107, 5, std::lround(tempHundredths)).putFixed(121, 6, intu / std::max(1.0, intv), 4);
    } else {
        // The block sits three columns left of its place in MKR, and so does the temperature after
        // it.
        putPeaks(l, 107, peaks);
        l.putDec(141, 5, std::lround(tempHundredths));
    }
    return l.text();
}

} // namespace orbane::sim
