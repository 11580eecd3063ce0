/*
 * Turns the emission file of the glass reference into a table with one entry per whole nm and
 * answers lookups on it for the UV365H factors. Reading checks the file size and hands the bytes
 * to the parser, which returns either a filled table or a failure naming the line or the nm at
 * fault. The value and given arrays share one index, so a wavelength must be known to lie on the
 * grid before it is turned into one. A file that cannot be opened is no failure: the constant
 * table comes back as a success, marked by its fallback flag.
 */
#include "calibration/referenceemission.h"

#include <QFile>
#include <QList>

#include <cmath>

namespace orbane::calibration {

namespace {

// No range check: 310 gives 0 and 880 gives 570, but 309 would wrap round to a huge size_t, so
// callers test the wavelength or loop within the grid.
constexpr size_t index(int nm) {
    return static_cast<size_t>(nm - kReferenceFirstNm);
}

// A field as a number: a decimal comma is taken as a point; the whole field must be the number.
bool numberField(const QByteArray &field, double *value) {
    QByteArray t = field.trimmed();
    t.replace(',', '.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return false;
    *value = v;
    return true;
}

// Text: no NUL and no control bytes other than TAB, CR, LF (and the end-of-file mark some editors add).
bool looksLikeText(const QByteArray &bytes) {
    for (const char ch : bytes) {
        // char may be signed; without the cast a byte from 0x80 up, such as an accented letter in
        // the header, would be negative and count as a control byte.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != 0x1A)
            return false;
    }
    return true;
}

} // namespace

double ReferenceEmission::at(int nm) const {
    return nm < kReferenceFirstNm || nm > kReferenceLastNm ? 0.0 : value[index(nm)];
}

double ReferenceEmission::interpolated(double nm) const {
    // For 500.25 nm, t is 500 and f is 0.25, giving 0.75 of the value at 500 plus 0.25 of that at
    // 501. Since at() gives 0 off the grid, a wavelength between 880 and 881 fades towards 0.
    const int t = static_cast<int>(std::floor(nm));
    const double f = nm - t;
    return (1 - f) * at(t) + f * at(t + 1);
}

double ReferenceEmission::uvPeak() const {
    double peak = 0;
    for (int nm = kReferenceFirstNm; nm < 400; ++nm)
        peak = std::max(peak, at(nm));
    return peak;
}

std::vector<std::pair<int, double>> ReferenceEmission::points() const {
    std::vector<std::pair<int, double>> out;
    for (int nm = kReferenceFirstNm; nm <= kReferenceLastNm; ++nm)
        if (given[index(nm)])
            out.emplace_back(nm, value[index(nm)]);
    return out;
}

ReferenceEmission fallbackReferenceEmission() {
    ReferenceEmission r;
    r.fallback = true;
    for (int nm = 400; nm <= 700; ++nm) {
        r.value[index(nm)] = 3.0;
        r.given[index(nm)] = true;
    }
    return r;
}

ReferenceResult parseReferenceEmission(const QByteArray &bytes) {
    const QString name = QString::fromLatin1(kReferenceEmissionFile);
    if (!looksLikeText(bytes))
        return Result::failure(QStringLiteral("%1 is not a text file").arg(name));
    ReferenceResult result;
    ReferenceEmission &ref = result.reference;
    QList<QByteArray> lines = bytes.split('\n');
    int taken = 0;
    // Line 1 is the header.
    for (int i = 1; i < lines.size() && taken < kReferenceMaxLines; ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        // Counted before the fields are looked at, so a line outside the grid uses up one of the
        // 391 places too, while a blank line does not.
        ++taken;
        const QList<QByteArray> f = line.split('\t');
        double nmValue = 0, e = 0;
        if (f.size() < 4 || !numberField(f[0], &nmValue) || !numberField(f[3], &e))
            return Result::failure(
                QStringLiteral("%1, line %2: not four tab-separated numbers (wavelength, two fields, emission)")
                    .arg(name)
                    .arg(i + 1));
        // The limit applies to the scaled value: an emission of 0.35 is stored as 400, and the
        // largest one accepted is 87.5.
        const double stored = e * kReferenceScale;
        if (!std::isfinite(nmValue) || !std::isfinite(stored) || stored < 0 || stored > kMaxReference)
            return Result::failure(QStringLiteral("%1, line %2: the emission %3 is not a value from 0 to %4")
                                       .arg(name)
                                       .arg(i + 1)
                                       .arg(QString::fromLatin1(f[3].trimmed()))
                                       .arg(kMaxReference / kReferenceScale));
        const long nm = std::lround(nmValue);
        if (nm < kReferenceFirstNm || nm > kReferenceLastNm) {
            ++ref.ignored;
            continue;
        }
        // When two lines round to the same nm, as 500.2 and 499.8 do, the later one replaces the
        // value, though both count in lines.
        ref.value[index(static_cast<int>(nm))] = stored;
        ref.given[index(static_cast<int>(nm))] = true;
        ++ref.lines;
    }
    // Gaps outside this range are accepted and stay 0 with given false.
    for (int nm = kReferenceNeededFirstNm; nm <= kReferenceNeededLastNm; ++nm)
        if (!ref.given[index(nm)])
            return Result::failure(QStringLiteral("%1 gives no emission at %2 nm: the calibration needs every nm "
                                                  "from %3 to %4 nm")
                                       .arg(name)
                                       .arg(nm)
                                       .arg(kReferenceNeededFirstNm)
                                       .arg(kReferenceNeededLastNm));
    return result;
}

ReferenceResult readReferenceEmission(const QString &homedir) {
    // The name is appended as it is, so homedir must end with its path separator.
    QFile file(homedir + QLatin1String(kReferenceEmissionFile));
    if (!file.open(QIODevice::ReadOnly)) {
        ReferenceResult r;
        r.reference = fallbackReferenceEmission();
        return r;
    }
    // 391 lines of a few dozen bytes; anything much larger is not this file.
    constexpr qint64 kLimit = 1 << 20;
    if (file.size() > kLimit)
        return Result::failure(QStringLiteral("%1 is larger than 1 MB: not a reference emission file")
                                   .arg(QLatin1String(kReferenceEmissionFile)));
    return parseReferenceEmission(file.readAll());
}

} // namespace orbane::calibration
