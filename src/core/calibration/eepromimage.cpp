/*
 * Keeps a host-side picture of the instrument's EEPROM as rows of name, address, size and optional
 * value, grouped into seven areas, and moves values between those rows and the instrument. The
 * constructor lays out the rows once; the read-outs then fill them through the single and
 * four-long accesses of eeaccess, each run as one CalibrationRun procedure. A ReadOut object goes
 * through a whole read-out with it: every read result passes its take(), which drives the progress
 * and decides whether to go on, and its result() words the outcome. An empty value means "not
 * read", so a failed read clears the row instead of leaving an old number. Single cells are read
 * and written by area and row or by access mode and address, and a write changes the image only
 * after the instrument has confirmed it.
 */
#include "calibration/eepromimage.h"

#include "analysis/numeric.h"
#include "calibration/eeaccess.h"
#include "link/commands.h"
#include "link/eeprommap.h"

#include <QElapsedTimer>

#include <cmath>

namespace orbane::calibration {

// Pixels run from the low byte of each long, which sits at the highest of its four addresses, so
// the order is reversed within every group of four. Pixel 0 lies at table + 3, pixel 3 at table +
// 0 and pixel 5 at table + 4 + 3 - 1 = table + 6.
std::uint32_t whiteITAddress(int pixel) {
    return kWhiteITTable + 4u * static_cast<std::uint32_t>(pixel / 4) + 3u - static_cast<std::uint32_t>(pixel % 4);
}

// The inverse of whiteITAddress: table + 6 gives 4 * 1 + 3 - 2 = pixel 5. An address outside the
// table gives -1, which a caller must test before using the result as an index.
int whiteITPixel(std::uint32_t address) {
    if (address < kWhiteITTable || address >= kWhiteITTable + kWhiteITPixels)
        return -1;
    // The subtraction is unsigned, so it relies on the range check above; an address below the
    // table would wrap around.
    const int offset = static_cast<int>(address - kWhiteITTable);
    return 4 * (offset / 4) + 3 - offset % 4;
}

// Element 0 comes from the low byte, matching the pixel order of whiteITAddress. Only the low four
// bits of each byte are kept, so a step is 0..15: 0x01020304 gives 4, 3, 2, 1 and a byte 0x1A
// gives 10.
std::array<int, 4> whiteITSteps(std::uint32_t longValue) {
    std::array<int, 4> steps{};
    for (int k = 0; k < 4; ++k)
        steps[static_cast<size_t>(k)] = static_cast<int>((longValue >> (8 * k)) & 0x0F);
    return steps;
}

// The text keeps an unread cell apart from one that was read as 0.
QString ImageRow::valueText() const {
    return value ? QString::number(*value) : QStringLiteral("not read");
}

// Two digits per byte of the row's size: 2 for a byte, 4 for a word, 8 for a long.
QString ImageRow::hexText() const {
    return value ? QString::fromLatin1(link::cmd::hex(*value, 2 * size)) : QStringLiteral("not read");
}

// Row order is part of the contract: the table reads, spectralCell and tableRow address rows by
// index, so rows must stay in the order built here. All values start empty.
EepromImage::EepromImage() {
    auto &user = rows(ImageArea::User);
    for (int i = 0; i < link::kUserEepromCount; ++i)
        user.push_back({QLatin1String(link::SUSEREEPROM[static_cast<size_t>(i)]), link::userEepromAddress(i), 2, {}});
    // Words follow each other without gaps, so item 5 lies at the base + 10.
    auto &factory = rows(ImageArea::Factory);
    for (int i = 0; i < link::kFactoryEepromCount; ++i)
        factory.push_back({QLatin1String(link::SEEPROM[static_cast<size_t>(i)]),
                           kFactoryEepromBase + 2u * static_cast<std::uint32_t>(i),
                           2,
                           {}});
    // The calibration items differ in width and do not follow from a base address, so each takes
    // its own address and size from the tables.
    auto &cal = rows(ImageArea::CalData);
    for (int i = 0; i < link::kCalDataCount; ++i)
        cal.push_back({QLatin1String(link::SCALDATA[static_cast<size_t>(i)]),
                       link::SCALDATAADDR[static_cast<size_t>(i)],
                       link::SCALDATASIZE[static_cast<size_t>(i)],
                       {}});
    // The names 310, 311, ... are provisional wavelengths; labelUVTables replaces them once the
    // sensor polynomial is known. The addresses do not depend on the names.
    for (auto [area, base] : {std::pair{ImageArea::UV365H, kUV365HTable}, std::pair{ImageArea::UV365L, kUV365LTable}})
        for (int r = 0; r < kUVTableRows; ++r)
            rows(area).push_back({QString::number(310 + r), base + 4u * static_cast<std::uint32_t>(r), 4, {}});
    for (int r = 0; r < kVisTableRows; ++r)
        rows(ImageArea::VIS)
            .push_back({QString::number(400 + r), kVisTable + 4u * static_cast<std::uint32_t>(r), 4, {}});
    // Rows are in pixel order, not address order: the first four have the offsets 3, 2, 1, 0.
    for (int p = 0; p < kWhiteITPixels; ++p)
        rows(ImageArea::WhiteIT).push_back({QString::number(p), whiteITAddress(p), 1, {}});
}

// The array is indexed by the enum value, so its order must follow ImageArea. The names also
// appear in the exported lines, the status texts and the failure items.
QString EepromImage::areaName(ImageArea area) {
    static const char *const names[kImageAreaCount] = {"UEEPROM", "EEPROM", "CALDATA", "UV365H",
                                                       "UV365L",  "VIS",    "WIT"};
    return QLatin1String(names[static_cast<int>(area)]);
}

int EepromImage::rowCount() const {
    int n = 0;
    for (const auto &r : m_rows)
        n += static_cast<int>(r.size());
    return n;
}

// Only values go; the rows stay, and so do UV names set by an earlier labelUVTables.
void EepromImage::clearValues() {
    for (auto &area : m_rows)
        for (ImageRow &r : area)
            r.value.reset();
    sensorPolynomial.clear();
    f365Offset.reset();
}

// Address and size must both match, so a long read does not land in a byte or word row that starts
// at the same address. The loop does not stop at the first hit: every matching row is updated. An
// empty value marks them as not read.
void EepromImage::setValue(std::uint32_t address, int size, std::optional<std::uint32_t> value) {
    for (auto &area : m_rows)
        for (ImageRow &r : area)
            if (r.address == address && r.size == size)
                r.value = value;
}

// Evaluates the fifth-degree sensor polynomial at the row index by Horner's scheme and uses the
// wavelength as the row name. With c = {310, 0.5, 0, 0, 0, 0}, row 4 becomes "312.00". Both UV
// tables get the same labels.
void EepromImage::labelUVTables(const std::array<double, 6> &c) {
    for (ImageArea area : {ImageArea::UV365H, ImageArea::UV365L}) {
        auto &table = rows(area);
        for (size_t i = 0; i < table.size(); ++i) {
            const double x = static_cast<double>(i);
            const double nm = c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * (c[4] + x * c[5]))));
            table[i].name = QString::number(nm, 'f', 2);
        }
    }
}

// One line per row with six tab-separated fields: area, name, address in hexadecimal, size,
// decimal value, hexadecimal value. Rows without a value are listed too, as "not read".
QStringList EepromImage::lines() const {
    QStringList out;
    for (int a = 0; a < kImageAreaCount; ++a)
        for (const ImageRow &r : m_rows[static_cast<size_t>(a)])
            out << QStringList{areaName(static_cast<ImageArea>(a)),
                               r.name,
                               QString::fromLatin1(link::cmd::hex(r.address, 5)),
                               QString::number(r.size),
                               r.valueText(),
                               r.hexText()}
                       .join(QLatin1Char('\t'));
    return out;
}

namespace {

// The areas a partial read-out starting at `first` covers: one table of words, or the calibration data
// with its four tables.
bool inReadOut(ImageArea first, ImageArea area) {
    // The two word tables are read on their own; any other starting area stands for the
    // calibration data and all four of its tables.
    if (first == ImageArea::User || first == ImageArea::Factory)
        return area == first;
    return area != ImageArea::User && area != ImageArea::Factory;
}

// The read-out's bookkeeping: progress, failures, and the end when the instrument stops answering.
class ReadOut {
public:
    // steps must equal the number of take() calls of a complete read-out, or the progress ends
    // short of or beyond its maximum.
    ReadOut(CalibrationRun &run, session::Procedure &p, int steps) : m_run(run), m_p(p), m_steps(steps) {}

    // Takes one read's result. False when the read-out must end (stop, lost port, silence).
    bool take(const Result &r) {
        // A failed read counts as a step as well, so the progress keeps pace with the reads and
        // not with the successes.
        m_p.setProgress(++m_done, m_steps);
        if (m_p.stopRequested())
            return false;
        // One good answer restarts the count, so only an unbroken run of missing replies can end
        // the read-out.
        if (r) {
            m_silent = 0;
            return true;
        }
        // The failure is recorded before the decision to end, so the last one is part of the
        // result too. A refused or unreadable value alone does not end the read-out; the next row
        // is still tried.
        m_all.add(r);
        ++m_failed;
        if (r.stopped || !m_run.link().isOpen())
            return false;
        // Recognises silence by the wording of eeaccess: its time-out messages start with "no "
        // ("no \"EE_GET\" reply within 1000 ms"). Changing that text there would disable this
        // check. With 1000 ms per read, a mute instrument ends the read-out after about five
        // seconds instead of timing out on every row. A refusal neither raises nor resets the
        // count.
        if (r.error.startsWith(QLatin1String("no ")) && ++m_silent >= kSilentReads) {
            m_end = QStringLiteral("the instrument does not answer");
            return false;
        }
        return true;
    }
    // Waits one second between the blocks of a read-out. For a pure delay, running out of time is
    // the normal end, so TimedOut counts as good; a stop or a lost port is recorded and ends the
    // read-out.
    bool pause() {
        const link::WaitEnd e = m_run.link().pause(1000);
        if (e == link::WaitEnd::Aborted)
            m_all.add(Result::stop());
        else if (e == link::WaitEnd::PortLost)
            m_all.add(Result::failure(QStringLiteral("the port was lost")));
        return e == link::WaitEnd::Done || e == link::WaitEnd::TimedOut;
    }
    // The result; a failure counts the values not read: of every area, or of those a partial read-out
    // starting at area `only` covers.
    Result result(const EepromImage &image, std::optional<ImageArea> only = std::nullopt) const {
        // Success and an operator's stop are passed on unchanged; only a real failure gets the
        // count of missing values.
        if (m_all.ok || m_all.stopped)
            return m_all;
        int unread = 0;
        int total = 0;
        for (int a = 0; a < kImageAreaCount; ++a) {
            const auto area = static_cast<ImageArea>(a);
            if (only && !inReadOut(*only, area))
                continue;
            // Counts the rows still empty, not the failed reads: one failed four-long read leaves
            // up to 4 longs or 16 white IT pixels empty, and rows never reached after an early end
            // count too. The sensor polynomial and the F365 offset are no rows and are not
            // counted.
            for (const ImageRow &row : image.rows(area)) {
                unread += row.value ? 0 : 1;
                ++total;
            }
        }
        Result r = m_all;
        // Gives, for example, "12 of 300 values not read (the instrument does not answer)". The
        // reason for an early end takes precedence over the collected error text.
        r.error = QStringLiteral("%1 of %2 values not read (%3)")
                      .arg(unread)
                      .arg(total)
                      .arg(m_end.isEmpty() ? m_all.error : m_end);
        return r;
    }

private:
    static constexpr int kSilentReads = 5;
    CalibrationRun &m_run;
    session::Procedure &m_p;
    int m_steps;
    int m_done = 0;
    int m_failed = 0;
    int m_silent = 0;
    QString m_end;
    Result m_all;
};

// Requests the six coefficients as one listing and takes its entry "SENSOR 5", the last of 0..5,
// as the sign that the listing is complete. On failure the image keeps the polynomial it had and
// the check list item is not ticked.
Result readSensorPolynomial(CalibrationRun &run, EepromImage &image, int timeoutMs) {
    link::TRSFrm &link = run.link();
    // Emptied before the request, so that coefficients of an earlier listing cannot be taken for
    // new ones.
    link.polynomials().sensor = QStringList(QList<QString>(6));
    const Result r =
        sendConfirmed(link, link::cmd::eeListSensor(), QStringLiteral("SENSOR 5"), timeoutMs, QStringLiteral("SENSOR"));
    if (r) {
        image.sensorPolynomial = link.polynomials().sensor;
        run.checkLists().tick(CheckList::Sensor, SensorRead);
    }
    return r;
}

// Every word of the user or factory table, in row order.
bool readWords(CalibrationRun &run, EepromImage &image, ImageArea area, ReadOut &out) {
    for (ImageRow &row : image.rows(area)) {
        std::uint32_t v = 0;
        const Result r = readValue(run.link(), Access::Word, row.address, &v, row.name);
        // Assigned before take() may end the loop, so the row that ended the read-out is also
        // marked as not read.
        row.value = r ? std::optional<std::uint32_t>(v) : std::nullopt;
        if (!out.take(r))
            return false;
    }
    return true;
}

// A table of longs, four per "Er"; rows beyond the table's end are dropped.
bool readLongTable(CalibrationRun &run, EepromImage &image, ImageArea area, ReadOut &out) {
    auto &table = image.rows(area);
    // Each read brings four longs, 16 bytes, starting at the address of row i, so the rows must be
    // contiguous. With 6 rows, the second read starts at row 4 and only its first two longs are
    // stored.
    for (size_t i = 0; i < table.size(); i += 4) {
        std::array<std::uint32_t, 4> v{};
        const Result r = readFourLongs(run.link(), table[i].address, &v,
                                       EepromImage::areaName(area) + QLatin1Char(' ') + table[i].name);
        for (size_t k = 0; k < 4 && i + k < table.size(); ++k)
            table[i + k].value = r ? std::optional<std::uint32_t>(v[k]) : std::nullopt;
        if (!out.take(r))
            return false;
    }
    return true;
}

// m counts longs, so each read covers 4 longs or 16 pixels. For m = 4, k = 1, j = 2 the row is 4 *
// 5 + 2 = 22: the third byte from the low end of long 5, at table + 21, just as whiteITAddress(22)
// gives. The pixel count must be a multiple of 16, or the last read would index past the rows.
bool readWhiteIT(CalibrationRun &run, EepromImage &image, ReadOut &out) {
    auto &table = image.rows(ImageArea::WhiteIT);
    for (int m = 0; m < kWhiteITPixels / 4; m += 4) {
        std::array<std::uint32_t, 4> v{};
        const Result r = readFourLongs(run.link(), kWhiteITTable + 4u * static_cast<std::uint32_t>(m), &v,
                                       QStringLiteral("WIT %1").arg(4 * m));
        for (int k = 0; k < 4; ++k) {
            const std::array<int, 4> steps = whiteITSteps(v[static_cast<size_t>(k)]);
            for (int j = 0; j < 4; ++j)
                table[static_cast<size_t>(4 * (m + k) + j)].value =
                    r ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(steps[static_cast<size_t>(j)]))
                      : std::nullopt;
        }
        if (!out.take(r))
            return false;
    }
    return true;
}

// One step for the polynomial, one per calibration item and one per four-long read. It must follow
// any change to the reads in readCalData. The UV row count is rounded up to whole reads; the VIS
// and white IT counts are taken as exact multiples.
constexpr int kCalDataSteps =
    1 + link::kCalDataCount + 2 * ((kUVTableRows + 3) / 4) + kVisTableRows / 4 + kWhiteITPixels / 16;

// The calibration data read-out: polynomial listing, data items, UV, VIS and white IT tables.
bool readCalData(CalibrationRun &run, EepromImage &image, ReadOut &out, session::Procedure &p) {
    // The polynomial comes first because it supplies the wavelengths for the UV rows. If its
    // listing fails the other reads still go ahead, unless take() ends the read-out.
    p.setStatus(QStringLiteral("EESPEKTRAL"));
    if (!out.take(readSensorPolynomial(run, image, 15000)))
        return false;
    for (ImageRow &row : image.rows(ImageArea::CalData)) {
        // The row's size selects the command, and with it the number of digits expected in the
        // reply.
        const Access a = row.size == 4 ? Access::Long : row.size == 2 ? Access::Word : Access::Byte;
        std::uint32_t v = 0;
        const Result r = readValue(run.link(), a, row.address, &v, row.name);
        row.value = r ? std::optional<std::uint32_t>(v) : std::nullopt;
        if (!out.take(r))
            return false;
    }
    // Relabelling before the tables are read lets failures in the UV tables name the row by its
    // calibrated wavelength. Without a polynomial the rows keep the names they had.
    if (!image.sensorPolynomial.isEmpty()) {
        std::array<double, 6> c{};
        for (int k = 0; k < 6; ++k)
            c[static_cast<size_t>(k)] = analysis::GetVal(image.sensorPolynomial.value(k));
        image.labelUVTables(c);
    }
    for (ImageArea area : {ImageArea::UV365H, ImageArea::UV365L, ImageArea::VIS}) {
        p.setStatus(EepromImage::areaName(area));
        if (!readLongTable(run, image, area, out))
            return false;
    }
    p.setStatus(EepromImage::areaName(ImageArea::WhiteIT));
    return readWhiteIT(run, image, out);
}

} // namespace

// The image is emptied before the connection is tried, so after a failed connection it shows
// nothing read instead of values from an earlier instrument.
Result readEverything(CalibrationRun &run, EepromImage &image) {
    image.clearValues();
    run.connect();
    if (!run.link().isOpen())
        return Result::failure(QStringLiteral("the port is not open"));
    return run.run(QStringLiteral("Alles  auslesen"), [&](session::Procedure &p) {
        // The leading 2 stands for the first polynomial listing and the F365 offset, the later 1
        // for the second listing inside readCalData. The pauses are not steps.
        const int fourLongReads = 2 * ((kUVTableRows + 3) / 4) + kVisTableRows / 4 + kWhiteITPixels / 16;
        ReadOut out(run, p,
                    2 + link::kUserEepromCount + link::kFactoryEepromCount + 1 + link::kCalDataCount + fourLongReads);
        p.setStatus(QStringLiteral("Sensor nm Kalibration"));
        // take() returns true for a failed read that may be passed over, so the early return means
        // that the read-out has to end, not that a value is missing.
        if (!out.take(readSensorPolynomial(run, image, 10000)) || !out.pause())
            return out.result(image);
        p.setStatus(QStringLiteral("UEEPROM"));
        if (!readWords(run, image, ImageArea::User, out) || !out.pause())
            return out.result(image);
        p.setStatus(QStringLiteral("EEPROM"));
        if (!readWords(run, image, ImageArea::Factory, out) || !out.pause())
            return out.result(image);
        std::uint32_t base = 0;
        const Result b = readValue(run.link(), Access::Word, kBase365Address, &base, QStringLiteral("EE_BASE365"));
        // The word holds a signed offset in two's complement: 0xFFFE becomes -2. On failure the
        // offset stays empty, as clearValues left it.
        if (b)
            image.f365Offset = static_cast<std::int16_t>(static_cast<std::uint16_t>(base));
        if (!out.take(b))
            return out.result(image);

        // The calibration data read-out of the spectral page.
        if (!readCalData(run, image, out, p))
            return out.result(image);
        if (!out.pause())
            return out.result(image);
        return out.result(image);
    });
}

// Other areas are refused before a procedure starts, since their rows are not all words. Unlike
// readEverything, this does not connect first.
Result readTableWords(CalibrationRun &run, EepromImage &image, ImageArea area) {
    if (area != ImageArea::User && area != ImageArea::Factory)
        return Result::failure(QStringLiteral("%1 is not a table of words").arg(EepromImage::areaName(area)));
    return run.run(QStringLiteral("Read All ") + EepromImage::areaName(area), [&](session::Procedure &p) {
        for (ImageRow &row : image.rows(area))
            row.value.reset();
        ReadOut out(run, p, static_cast<int>(image.rows(area).size()));
        p.setStatus(EepromImage::areaName(area));
        // The returned flag is not needed: the ReadOut object holds the failures and the reason
        // for an early end, and result() reports both.
        readWords(run, image, area, out);
        return out.result(image, area);
    });
}

// Clears the rows of the five areas but not the sensor polynomial; if the new listing fails, the
// UV rows are labelled with the one already in the image.
Result readCalibrationData(CalibrationRun &run, EepromImage &image) {
    return run.run(QStringLiteral("Read CAL"), [&](session::Procedure &p) {
        for (ImageArea area :
             {ImageArea::CalData, ImageArea::UV365H, ImageArea::UV365L, ImageArea::VIS, ImageArea::WhiteIT})
            for (ImageRow &row : image.rows(area))
                row.value.reset();
        ReadOut out(run, p, kCalDataSteps);
        readCalData(run, image, out, p);
        // CalData as the starting area makes result() count the four tables as well, but not the
        // user and factory words.
        return out.result(image, ImageArea::CalData);
    });
}

namespace {
// A mask of 0 selects the separate user defaults command; confirm and timeoutMs have no meaning
// then.
struct GroupDefault {
    int mask; // 0: "Ed"
    const char *confirm;
    int timeoutMs;
};
GroupDefault groupDefault(DefaultGroup g) {
    switch (g) {
    case DefaultGroup::Factory:
        return {0x20, "Factory Default Saved to EEPROM", 100000};
    case DefaultGroup::User:
        return {0, nullptr, 0};
    case DefaultGroup::UV365H:
        return {0x02, "UV 365H Calib Data Default Saved to EEPROM", 30000};
    case DefaultGroup::UV365L:
        return {0x04, "UV 365L Calib Data Default Saved to EEPROM", 30000};
    case DefaultGroup::VIS:
        // VIS leaves the switch for the common return below, which also gives every path a value.
        break;
    }
    return {0x08, "VIS Calib Default Saved to EEPROM", 30000};
}
} // namespace

QString defaultGroupCommand(DefaultGroup g) {
    const GroupDefault d = groupDefault(g);
    return QString::fromLatin1(d.mask ? link::cmd::eeDefaults(d.mask) : link::cmd::eeUserDefaults());
}

// Works on the instrument only: the image is not touched, so its values date from before the
// restore until the area is read again.
Result restoreDefaultGroup(CalibrationRun &run, DefaultGroup g) {
    const GroupDefault d = groupDefault(g);
    const QString command = defaultGroupCommand(g);
    return run.run(command, [&](session::Procedure &p) {
        p.setStatus(command);
        if (!d.mask) {
            // The instrument confirms the user defaults with nothing the program waits for.
            if (!run.link().openPort())
                return Result::failure(QStringLiteral("the port is not open"));
            // Nothing is awaited, so success here means only that the command was handed to the
            // link, not that the defaults are stored.
            run.link().RSSendString(link::cmd::eeUserDefaults());
            return Result::success();
        }
        QElapsedTimer clock;
        clock.start();
        const Result r = sendConfirmed(run.link(), command.toLatin1(), QLatin1String(d.confirm), d.timeoutMs, command);
        if (r)
            p.setStatus(QStringLiteral("EEProm Defaults finished in %1sec.")
                            .arg(QString::number(clock.elapsed() / 1000.0, 'f', 3)));
        return r;
    });
}

// Reads decimal text, or hexadecimal after "$": "31" and "$1F" both give 31. Empty text, other
// characters and numbers beyond 64 bits give none. A negative decimal such as "-5" is returned as
// it is; fitsWidth refuses it before a write.
std::optional<std::int64_t> editorValue(const QString &text) {
    QString t = text.trimmed();
    bool ok = false;
    std::int64_t v = 0;
    if (t.startsWith(QLatin1Char('$'))) {
        t = t.mid(1);
        // Qt's conversion accepts a sign, so "$-1" and "$+1" have to be excluded here.
        if (!t.isEmpty() && !t.startsWith(QLatin1Char('+')) && !t.startsWith(QLatin1Char('-')))
            v = t.toLongLong(&ok, 16);
    } else if (!t.startsWith(QLatin1Char('+'))) {
        v = t.toLongLong(&ok, 10);
    }
    return ok ? std::optional<std::int64_t>(v) : std::nullopt;
}

// Hexadecimal without a prefix: "7005A" gives 0x7005A. At most five characters are taken, the
// width of the address field in the instrument's replies, so the largest address is 0xFFFFF.
std::optional<std::uint32_t> editorAddress(const QString &text) {
    const QString t = text.trimmed();
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    if (!ok || t.size() > 5 || t.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return v;
}

// Turns a grid row into the access mode and address used by getSpectralValue and putSpectralValue.
// User and factory rows give none, as they go through getTableWord and putTableWord.
std::optional<SpectralCell> spectralCell(const EepromImage &image, ImageArea area, int row) {
    if (row < 0 || row >= static_cast<int>(image.rows(area).size()))
        return std::nullopt;
    const ImageRow &r = image.rows(area)[static_cast<size_t>(row)];
    switch (area) {
    case ImageArea::UV365H:
        return SpectralCell{EEGridUV365H, r.address};
    case ImageArea::UV365L:
        return SpectralCell{EEGridUV365L, r.address};
    case ImageArea::VIS:
        return SpectralCell{EEGridVIS, r.address};
    case ImageArea::WhiteIT:
        return SpectralCell{EEGridWhiteIT, r.address};
    case ImageArea::CalData:
        // The mode is computed from the width, 7 for a word and 9 for a long, so the numbering of
        // the calibration modes that modeAccess knows must keep to this rule.
        return SpectralCell{5 + r.size, r.address};
    default:
        return std::nullopt;
    }
}

namespace {
// The mode alone fixes the width, whatever the address; EEGridAddress is accessed as a long. A
// mode without a width gives none and the callers refuse it before a procedure starts.
std::optional<Access> modeAccess(int mode) {
    switch (mode) {
    case EEGridAddress:
    case EEGridUV365H:
    case EEGridUV365L:
    case EEGridVIS:
    case EEGridCalLong:
        return Access::Long;
    case EEGridWhiteIT:
        return Access::Byte;
    case EEGridCalWord:
        return Access::Word;
    default:
        return std::nullopt;
    }
}

QString cellName(const SpectralCell &cell) {
    return QString::fromLatin1(link::cmd::hex(cell.address, 5));
}
} // namespace

// The value goes to *value and to every image row with the same address and width. A failed read
// empties those rows. An address that belongs to no row changes nothing in the image.
Result getSpectralValue(CalibrationRun &run, EepromImage &image, const SpectralCell &cell, std::uint32_t *value) {
    const std::optional<Access> a = modeAccess(cell.EEGrid);
    if (!a)
        return Result::failure(QStringLiteral("no access mode %1").arg(cell.EEGrid));
    return run.run(QStringLiteral("GetEESpekt"), [&](session::Procedure &) {
        const Result r = readValue(run.link(), *a, cell.address, value, cellName(cell));
        image.setValue(cell.address, static_cast<int>(*a), r ? std::optional<std::uint32_t>(*value) : std::nullopt);
        return r;
    });
}

Result putSpectralValue(CalibrationRun &run, EepromImage &image, const SpectralCell &cell, std::int64_t value) {
    const std::optional<Access> a = modeAccess(cell.EEGrid);
    if (!a)
        return Result::failure(QStringLiteral("no access mode %1").arg(cell.EEGrid));
    // Checked before the procedure starts, so 300 for a white IT cell, which holds one byte, is
    // refused with nothing sent.
    if (!fitsWidth(*a, value))
        return Result::failure(QStringLiteral("%1 does not fit %2 byte(s)").arg(value).arg(static_cast<int>(*a)),
                               {cellName(cell)});
    return run.run(QStringLiteral("PutEESpekt"), [&](session::Procedure &) {
        const Result r = writeValue(run.link(), *a, cell.address, value, cellName(cell));
        // After a failed write the image keeps the previous value, although a missing confirmation
        // does not tell whether the instrument stored the new one.
        if (r)
            image.setValue(cell.address, static_cast<int>(*a), static_cast<std::uint32_t>(value));
        return r;
    });
}

namespace {
// Returns a pointer into the image's own rows, or null for an area that is not a word table or a
// row out of range. It is valid only as long as the image and its rows stay in place.
ImageRow *tableRow(EepromImage &image, ImageArea area, int row) {
    if ((area != ImageArea::User && area != ImageArea::Factory) || row < 0 ||
        row >= static_cast<int>(image.rows(area).size()))
        return nullptr;
    return &image.rows(area)[static_cast<size_t>(row)];
}
} // namespace

// Works by row instead of by address, so only this row changes. On failure it becomes "not read"
// and *value is left unset.
Result getTableWord(CalibrationRun &run, EepromImage &image, ImageArea area, int row, std::uint32_t *value) {
    ImageRow *r = tableRow(image, area, row);
    if (!r)
        return Result::failure(QStringLiteral("no row %1 in %2").arg(row).arg(EepromImage::areaName(area)));
    return run.run(QStringLiteral("ReadEE"), [&](session::Procedure &) {
        const Result res = readValue(run.link(), Access::Word, r->address, value, r->name);
        r->value = res ? std::optional<std::uint32_t>(*value) : std::nullopt;
        return res;
    });
}

Result putTableWord(CalibrationRun &run, EepromImage &image, ImageArea area, int row, std::int64_t value) {
    ImageRow *r = tableRow(image, area, row);
    if (!r)
        return Result::failure(QStringLiteral("no row %1 in %2").arg(row).arg(EepromImage::areaName(area)));
    // Limits the value to 0..65535; a negative number is refused, so a signed setting has to be
    // entered as its word, -2 as 65534.
    if (!fitsWidth(Access::Word, value))
        return Result::failure(QStringLiteral("%1 does not fit a 16-bit word").arg(value), {r->name});
    return run.run(QStringLiteral("PutEE"), [&](session::Procedure &) {
        const Result res = writeValue(run.link(), Access::Word, r->address, value, r->name);
        if (res)
            r->value = static_cast<std::uint32_t>(value);
        return res;
    });
}

} // namespace orbane::calibration
