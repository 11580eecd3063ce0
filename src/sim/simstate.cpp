/*
 * Holds a simulated instrument's EEPROM image as one byte array plus lists of measurement records,
 * fills both with defaults and converts them to and from a JSON file. The word, byte and double
 * accessors end in read() and write(), which check the address range and fix the big-endian byte
 * order. reset() allocates the image, runs the default groups and finally lets the model compute
 * demo measurements from that state. restoreDefaults() reruns chosen groups on a live image, while
 * load() and fromJson() replace the image and the records together.
 */
#include "simstate.h"

#include "simmodel.h"

#include "files/atomicfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstring>

namespace orbane::sim {

const std::array<double, 6> kDefaultSensorPoly = {306.0, 2.1147, -4.0e-4, 0.0, 0.0, 0.0};

// The day takes the low 5 bits, the month the next 4 and the year the bits above. 2 March 2026
// becomes 26 * 512 + 3 * 32 + 2 = 13410. Years up to 2127 fit an unsigned 16-bit word.
int packDate(int year, int month, int day) {
    return (year - 2000) * 512 + month * 32 + day;
}

QJsonObject StoredRecord::toJson() const {
    QJsonObject o;
    auto arr = [](const std::array<int, 3> &a) { return QJsonArray{a[0], a[1], a[2]}; };
    o[QStringLiteral("mode")] = mode;
    o[QStringLiteral("ref")] = ref;
    o[QStringLiteral("it")] = it;
    o[QStringLiteral("led")] = led;
    o[QStringLiteral("uvd")] = uvd;
    o[QStringLiteral("pwr")] = pwr;
    o[QStringLiteral("count")] = count;
    o[QStringLiteral("temp")] = tempWord;
    o[QStringLiteral("marke")] = markeLow;
    o[QStringLiteral("xyz")] = arr(xyz);
    o[QStringLiteral("dxyz")] = arr(dxyz);
    o[QStringLiteral("rgb")] = arr(rgb);
    o[QStringLiteral("drgb")] = arr(drgb);
    o[QStringLiteral("intv")] = intv;
    o[QStringLiteral("intu")] = intu;
    o[QStringLiteral("peakVal")] = arr(peakVal);
    o[QStringLiteral("peakPos")] = arr(peakPos);
    // JSON numbers are doubles here, which hold any 32-bit unsigned value exactly; a cast to int
    // could turn large values negative.
    o[QStringLiteral("maxSignal")] = static_cast<double>(maxSignal);
    QJsonArray sp;
    for (int v : spectrum)
        sp.append(v);
    o[QStringLiteral("spectrum")] = sp;
    return o;
}

// Missing keys and short arrays do not fail: Qt yields undefined values for them, which toInt()
// turns into 0. The key names must match those in toJson().
StoredRecord StoredRecord::fromJson(const QJsonObject &o) {
    StoredRecord r;
    auto arr = [&](const char *k) {
        const QJsonArray a = o[QLatin1String(k)].toArray();
        return std::array<int, 3>{a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt()};
    };
    r.mode = o[QStringLiteral("mode")].toInt();
    r.ref = o[QStringLiteral("ref")].toInt();
    r.it = o[QStringLiteral("it")].toInt();
    r.led = o[QStringLiteral("led")].toInt();
    r.uvd = o[QStringLiteral("uvd")].toInt();
    r.pwr = o[QStringLiteral("pwr")].toInt();
    r.count = o[QStringLiteral("count")].toInt();
    r.tempWord = o[QStringLiteral("temp")].toInt();
    r.markeLow = o[QStringLiteral("marke")].toInt();
    r.xyz = arr("xyz");
    r.dxyz = arr("dxyz");
    r.rgb = arr("rgb");
    r.drgb = arr("drgb");
    r.intv = o[QStringLiteral("intv")].toInt();
    r.intu = o[QStringLiteral("intu")].toInt();
    r.peakVal = arr("peakVal");
    r.peakPos = arr("peakPos");
    r.maxSignal = static_cast<uint32_t>(o[QStringLiteral("maxSignal")].toDouble());
    const QJsonArray sp = o[QStringLiteral("spectrum")].toArray();
    // Masking keeps the samples within 12 bits, so 4096 would wrap to 0 rather than be clamped to
    // 4095.
    for (const auto &v : sp)
        r.spectrum << (v.toInt() & 0xFFF);
    // 300 samples cover 400 to 699 nm in 1 nm steps; a longer array from a file is cut at the end,
    // a shorter one stays short.
    while (r.spectrum.size() > 300)
        r.spectrum.removeLast();
    return r;
}

// read() and write() check addresses against the map constants, not against the size of m_ee, so
// the array must have its full size before either is used.
SimState::SimState() {
    reset();
}

// The whole span must lie inside the map: four bytes at 0x7FFFC end exactly at kEnd and pass, four
// at 0x7FFFD do not.
bool SimState::inRange(uint32_t address, int bytes) const {
    return bytes > 0 && address >= ee::kBase && address + static_cast<uint32_t>(bytes) <= ee::kEnd;
}

// A span that is only partly inside the map also gives 0, the same result as cleared memory;
// callers that must tell the two apart need inRange().
uint32_t SimState::read(uint32_t address, int bytes) const {
    if (!inRange(address, bytes))
        return 0;
    uint32_t v = 0;
    // The cast to uint8_t stops a byte such as 0xFF from being sign-extended where char is signed,
    // which would overwrite the higher bytes already collected.
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<uint8_t>(m_ee[static_cast<int>(address - ee::kBase) + i]);
    return v;
}

void SimState::write(uint32_t address, int bytes, uint32_t value) {
    if (!inRange(address, bytes))
        return;
    // Runs from the last byte backwards because the low byte of the value belongs at the highest
    // address: 0x1234 in two bytes puts 0x34 at address + 1, then 0x12 at address.
    for (int i = bytes - 1; i >= 0; --i) {
        m_ee[static_cast<int>(address - ee::kBase) + i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

uint8_t SimState::byteAt(uint32_t address) const {
    return static_cast<uint8_t>(read(address, 1));
}
void SimState::setByte(uint32_t address, uint8_t v) {
    write(address, 1, v);
}

double SimState::readDouble(uint32_t address) const {
    // An 8-byte double is kept as two big-endian longs, high half first, and must match
    // writeDouble(). Copying the bits with memcpy avoids reading the integer through a pointer of
    // another type.
    const uint64_t bits = (static_cast<uint64_t>(read(address, 4)) << 32) | read(address + 4, 4);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void SimState::writeDouble(uint32_t address, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    write(address, 4, static_cast<uint32_t>(bits >> 32));
    write(address + 4, 4, static_cast<uint32_t>(bits));
}

uint32_t SimState::gmarke() const {
    // userWord() returns a signed value, so both halves go through uint16_t. Without that, a low
    // word of 0x8000 would arrive as -32768 and its sign bits would fill the upper half.
    return (static_cast<uint32_t>(static_cast<uint16_t>(userWord(ee::GMARKEH))) << 16) |
           static_cast<uint16_t>(userWord(ee::GMARKEL));
}

namespace {

// The UV-dullness window an instrument ships with (EE_UVDSTART..EE_UVDREST): level 5.0 from 400 to
// 700 nm, falling to the rest level 1.0 at 750 nm. The decay edge lies beyond the window's end, so the
// threshold outline runs left to right.
constexpr int kUvDullnessDefaults[] = {400, 700, 50, 750, 10};
// What earlier demo instruments stored instead: a decay at 20 nm, left of the window's start. A state
// file still holding exactly these gets the shipped values; values an operator wrote stay.
constexpr int kFormerUvDullness[] = {400, 600, 50, 20, 10};

} // namespace

void SimState::defaultUser() {
    // The position in this list is the index in ee::User, so entries must follow the enum's order.
    // GMARKEH 1 with GMARKEL 0 makes gmarke() 65536. The last entry, 0xA55A, reads back through
    // userWord() as -23206 because user words are signed.
    const int values[ee::kUserWords] = {0xFFFF, 0x0001, ('S' << 8) | 'P',
                                        0,      1,      30,
                                        0x0000, 0x0001, 0, // function set .. counter
                                        380,    750,    3,
                                        405,    540,    610,
                                        15,     8,      10,
                                        50,     20,     10, // peak search
                                        kUvDullnessDefaults[0], kUvDullnessDefaults[1], kUvDullnessDefaults[2],
                                        kUvDullnessDefaults[3], kUvDullnessDefaults[4], // UV dullness
                                        100,    5,            // phosphorescence
                                        20,     2,      1000, // tolerances
                                        0,      0,      0,
                                        0xA55A};
    for (int i = 0; i < ee::kUserWords; ++i)
        setUserWord(i, values[i]);
}

void SimState::defaultFactory(bool keepIdentity) {
    // The identity words are read before the loop below clears the block; afterwards they would be
    // 0 and keepIdentity would have nothing to keep.
    const int id = factoryWord(ee::UNIT_ID), serial = factoryWord(ee::SERIAL);
    const int made = factoryWord(ee::MANDATE), calibrated = factoryWord(ee::CALDATE);
    // Words not set again further down, such as FLAGS and BASE365, keep this 0.
    for (int i = 0; i < ee::kFactoryWords; ++i)
        setFactoryWord(i, 0);
    setFactoryWord(ee::UNIT_ID, keepIdentity ? id : 250);
    setFactoryWord(ee::SERIAL, keepIdentity ? serial : 12345);
    setFactoryWord(ee::MANDATE, keepIdentity ? made : packDate(2026, 3, 2));
    setFactoryWord(ee::CALDATE, keepIdentity ? calibrated : packDate(2026, 3, 10));
    setFactoryWord(ee::LOBAT, 3300);
    setFactoryWord(ee::LOBAT + 1, 3150);
    setFactoryWord(ee::TEMP0, 2450);
    setFactoryWord(ee::MAXPWR256, 0x1FF);
    setFactoryWord(ee::MAXPWR365, 0x180);
    setFactoryWord(ee::MAXPWRW, 0x140);
    for (int c = 0; c < 3; ++c) {
        setFactoryWord(ee::UV256SLOPER + c, 10000);
        setFactoryWord(ee::UV365SLOPER + c, 10000);
    }
    // RGB to XYZ matrix of the WideGamut space, x 10000.
    const double m[9] = {0.7161046, 0.1009296, 0.1471858, 0.2581874, 0.7249378, 0.0168748, 0, 0.0517813, 0.7734287};
    // The matrix is stored row by row, rounded to four decimals: 0.7161046 becomes 7161. The
    // second row adds up to 1, so equal full RGB gives a Y of 1.
    for (int j = 0; j < 9; ++j)
        setFactoryWord(ee::RGB00 + j, static_cast<int>(std::lround(m[j] * 10000)));
    setFactoryWord(ee::UV256IT, 9);
    setFactoryWord(ee::UV365IT, 7);
    setFactoryWord(ee::UVVISIT, 4);
    setFactoryWord(ee::FEND, 0xA55A);
}

void SimState::defaultUv365H() {
    // 570 longs take 0x8E8 bytes and end exactly at kInt256, so a longer table would run into the
    // single calibration values. Entries past the last pixel are 0.
    for (uint32_t i = 0; i < 570; ++i) {
        double v = 0;
        // The factor is the inverse of the sensor response, so less sensitive pixels get a larger
        // one; the sine adds a ripple of up to 4 percent.
        if (i < kPixels)
            v = 1e6 / SimModel::sensorResponse(SimModel::trueNm(static_cast<int>(i))) * (1 + 0.04 * std::sin(i / 17.0));
        write(ee::kUv365H + 4 * i, 4, static_cast<uint32_t>(std::lround(v)));
    }
}

void SimState::defaultUv365L() {
    for (uint32_t i = 0; i < 570; ++i)
        write(ee::kUv365L + 4 * i, 4,
              i < kPixels ? static_cast<uint32_t>(std::lround(1e6 * (1 + 0.02 * std::sin(i / 11.0)))) : 0);
    // The white integration-time table belongs to the same group: step 4 everywhere.
    for (uint32_t p = 0; p < kPixels; ++p)
        setByte(ee::kWhiteIt + 4 * (p / 4) + 3 - (p % 4), 4);
}

void SimState::defaultVis() {
    for (uint32_t i = 0; i < 300; ++i) {
        double f = 1.0;
        if (i < kPixels) {
            const double raw = SimModel::rawSignalIdeal(Sample::WhiteTile, Light::White, static_cast<int>(i));
            // Scales the ideal white tile signal to about 99, with a ripple of up to 3 percent. A
            // pixel without signal takes the upper limit instead of dividing by zero.
            f = raw > 0 ? 99.0 / raw * (1 + 0.03 * std::cos(i / 23.0)) : 40.0;
            // The limit keeps the stored number within four bytes: 40 * 1e8 is 4.0e9, just below
            // 2^32, while a factor of 43 would no longer fit.
            f = std::min(f, 40.0);
        }
        write(ee::kVis + 4 * i, 4, static_cast<uint32_t>(std::lround(f * 1e8)));
    }
}

void SimState::defaultUv256() {
    for (uint32_t a : {ee::kInt256, ee::kInt365, ee::kIntVis, ee::kPeak365, ee::kF365IntUv, ee::kF256IntUv})
        write(a, 4, 0);
    write(ee::k256F365, 4, 10000);
    write(ee::kSpwItMx, 2, 14);
    write(ee::kSpwItMi, 2, 1);
    write(ee::kCalDataEnd, 2, 0xA55A);
}

void SimState::defaultSensor() {
    // Six doubles of 8 bytes fill 0x30 bytes and end exactly where kLocalPoly begins.
    for (uint32_t k = 0; k < 6; ++k)
        writeDouble(ee::kSensorPoly + 8 * k, kDefaultSensorPoly[k]);
}

// Builds twelve records, two rounds over six samples. The model calls receive this state, so the
// calibration tables and polynomials have to be in place first; that is why reset() calls this
// last.
void SimState::defaultDemoMemory() {
    memory.clear();
    SimModel model(7);
    const Sample samples[] = {Sample::WhiteTile, Sample::GlassB,        Sample::GlassG9,
                              Sample::GlassR7,   Sample::SecurityPaper, Sample::UvGlass};
    int marke = 1;
    for (int round = 0; round < 2; ++round) {
        for (Sample s : samples) {
            StoredRecord r;
            const bool vis = s == Sample::WhiteTile || s == Sample::SecurityPaper;
            r.led = vis ? 2 : 1;
            r.mode = 0;
            r.it = vis ? 4 : 7;
            r.pwr = vis ? 0x140 : 0x180;
            r.count = 1;
            // Encodes 24.50 degrees as (2450 - 1500) / 10 = 95 in the first round and 24.60 as 96
            // in the second.
            r.tempWord = (2450 + 10 * round - 1500) / 10;
            r.markeLow = marke++;
            Environment env;
            env.sample = s;
            const Light light = vis ? Light::White : Light::Uv365;
            const auto sp = SimModel::toNmGrid(*this, model.pixelValues(*this, env, light, vis ? ModeVis : ModeF365));
            const auto xyz = SimModel::xyz(sp, vis);
            const auto rgb = SimModel::deviceRgb(*this, xyz, light);
            double maxv = 0;
            for (int nm = 400; nm < 700; ++nm)
                maxv = std::max(maxv, sp[static_cast<size_t>(nm - kFirstNm)]);
            // Stretches the spectrum so that its largest value from 400 to 699 nm becomes 4000,
            // inside the 12-bit limit of 4095. With a maximum of 50 the scale is 80 and a value of
            // 25 is stored as 2000. An all-dark spectrum keeps scale 1.
            const double scale = maxv > 0 ? 4000.0 / maxv : 1.0;
            for (int nm = 400; nm < 700; ++nm)
                r.spectrum << std::clamp(static_cast<int>(std::lround(sp[static_cast<size_t>(nm - kFirstNm)] * scale)),
                                         0, 0xFFF);
            // Carries the scale so that a reader can undo it: sample * 10000 / maxSignal. In the
            // case above, 2000 * 10000 / 800000 gives 25 again.
            r.maxSignal = static_cast<uint32_t>(std::lround(10000.0 * scale));
            for (int c = 0; c < 3; ++c) {
                r.xyz[static_cast<size_t>(c)] = static_cast<int>(std::lround(xyz[static_cast<size_t>(c)] * 10));
                r.rgb[static_cast<size_t>(c)] = static_cast<int>(std::lround(rgb[static_cast<size_t>(c)] * 10));
            }
            double intv = 0;
            for (double v : sp)
                intv += v;
            r.intv = std::clamp(static_cast<int>(intv / 100), 0, 0xFFFF);
            r.intu = vis ? 0 : std::clamp(static_cast<int>(intv / 150), 0, 0xFFFF);
            const auto peaks = SimModel::findPeaks(*this, sp);
            // Unfilled peak slots stay 0. The first peak stores its height in tenths, the others
            // their percentage in tenths; a peak at 543 nm gets position 233.
            for (int k = 0; k < 3 && k < peaks.size(); ++k) {
                r.peakPos[static_cast<size_t>(k)] = peaks[k].pos - 310;
                r.peakVal[static_cast<size_t>(k)] =
                    k == 0 ? static_cast<int>(std::lround(peaks[k].height * 10)) : peaks[k].percent * 10;
            }
            memory << r;
        }
    }
    // The next measurement continues the marker sequence of the stored ones.
    setUserWord(ee::GMARKEL, marke - 1);
    // Both words become 12 here; with GMARKEH at 1 from the user defaults, gmarke() is then 65548.
    setUserWord(ee::MCOUNTER, static_cast<int>(memory.size()));
}

// The image must be allocated before the default groups write into it. wavelengthShift is not
// touched, so a set shift survives a reset.
void SimState::reset() {
    m_ee = QByteArray(static_cast<int>(ee::kEnd - ee::kBase), '\0');
    defaultUser();
    defaultFactory(false);
    defaultUv365H();
    defaultUv365L();
    defaultVis();
    defaultUv256();
    defaultSensor();
    writeDouble(ee::kLocalPoly, 0.0);
    writeDouble(ee::kLocalPoly + 8, 1.0);
    writeDouble(ee::kLocalPoly + 16, 0.0);
    writeDouble(ee::kPeakPoly, 0.0);
    writeDouble(ee::kPeakPoly + 8, 0.0);
    writeDouble(ee::kPeakPoly + 16, 1.0);
    write(ee::kConfigSlots + 8, 4, 0xFFFF0000);
    references.clear();
    wlCal = 1;
    f365Emission = 0;
    defaultDemoMemory();
}

// Bits can be combined, and the texts follow the order of the tests below, not the order of the
// bits. The factory group keeps the unit's identity words, unlike reset(). A mask of 0 changes
// nothing and returns an empty list.
QList<QByteArray> SimState::restoreDefaults(int mask) {
    QList<QByteArray> done;
    if (mask & 0x20) {
        defaultFactory(true);
        done << "Factory Default Saved to EEPROM";
    }
    if (mask & 0x01) {
        defaultUser();
        done << "User Default Saved to EEPROM";
    }
    if (mask & 0x02) {
        defaultUv365H();
        done << "UV 365H Calib Data Default Saved to EEPROM";
    }
    if (mask & 0x04) {
        defaultUv365L();
        // The white table is rewritten in either case; just its text is left out when the mask is
        // exactly 0x3F. Mask 0x04 alone gives two texts.
        if (mask != 0x3F)
            done << "W-Calib Default Saved to EEPROM";
        done << "UV 365L Calib Data Default Saved to EEPROM";
    }
    if (mask & 0x08) {
        defaultVis();
        done << "VIS Calib Default Saved to EEPROM";
    }
    if (mask & 0x10) {
        defaultUv256();
        done << "UV 256 Calib Data Default Saved to EEPROM";
    }
    if (mask & 0x40) {
        defaultSensor();
        done << "Sensor Wavelengths Default Saved";
    }
    return done;
}

QJsonObject SimState::toJson() const {
    QJsonObject o;
    o[QStringLiteral("format")] = QStringLiteral("orbane-sim-state 1");
    // The compressed image is binary, so Base64 turns it into plain ASCII that a JSON string can
    // carry.
    o[QStringLiteral("eeprom")] = QString::fromLatin1(qCompress(m_ee, 9).toBase64());
    QJsonArray mem;
    for (const StoredRecord &r : memory)
        mem.append(r.toJson());
    o[QStringLiteral("memory")] = mem;
    QJsonObject refs;
    for (auto it = references.cbegin(); it != references.cend(); ++it)
        refs[QString::number(it.key())] = it.value().toJson();
    o[QStringLiteral("references")] = refs;
    o[QStringLiteral("wlcal")] = wlCal;
    o[QStringLiteral("f365emission")] = f365Emission;
    return o;
}

bool SimState::fromJson(const QJsonObject &o) {
    if (o[QStringLiteral("format")].toString() != QLatin1String("orbane-sim-state 1"))
        return false;
    const QByteArray image = qUncompress(QByteArray::fromBase64(o[QStringLiteral("eeprom")].toString().toLatin1()));
    // Damaged data makes qUncompress() return an empty array, which fails here too. Both checks
    // come before the first assignment, so a rejected document leaves the current state as it was.
    if (image.size() != static_cast<int>(ee::kEnd - ee::kBase))
        return false;
    m_ee = image;
    bool former = true;
    // All five words must match before they are replaced; a single differing word, say a decay of
    // 25, keeps the whole set.
    for (int i = 0; i < 5; ++i)
        former = former && userWord(ee::UVDSTART + i) == kFormerUvDullness[i];
    if (former)
        for (int i = 0; i < 5; ++i)
            setUserWord(ee::UVDSTART + i, kUvDullnessDefaults[i]);
    memory.clear();
    for (const auto &v : o[QStringLiteral("memory")].toArray())
        memory << StoredRecord::fromJson(v.toObject());
    references.clear();
    const QJsonObject refs = o[QStringLiteral("references")].toObject();
    for (auto it = refs.begin(); it != refs.end(); ++it)
        references.insert(it.key().toInt(), StoredRecord::fromJson(it.value().toObject()));
    // A missing entry gives code 1, and the mask keeps the two bits of reference and fitting, so 5
    // would be read as 1.
    wlCal = o[QStringLiteral("wlcal")].toInt(1) & 3;
    f365Emission = o[QStringLiteral("f365emission")].toDouble();
    return true;
}

bool SimState::save(const QString &path, QString *error) const {
    const files::WriteResult r = files::writeFile(path, QJsonDocument(toJson()).toJson());
    // The error text is written on failure alone and the pointer may be null; on success the
    // caller's string keeps its old content.
    if (!r && error)
        *error = r.error;
    return r.ok;
}

bool SimState::load(const QString &path, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // A file whose top level is an array gives an empty object, which then fails the format check,
    // so it ends in the same error as unreadable JSON.
    if (doc.isNull() || !fromJson(doc.object())) {
        if (error)
            *error = QStringLiteral("not a simulator state file");
        return false;
    }
    return true;
}

} // namespace orbane::sim
