#include "acquisition/memoryreader.h"

#include "acquisition/mainchart.h"
#include "acquisition/spectralreader.h"
#include "analysis/numeric.h"
#include "files/atomicfile.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMemory, "orbane.acquisition.memory")

#include <algorithm>

namespace orbane::acquisition {

using analysis::hexDigit;
using analysis::StrToIntEmpty;

namespace {

// Two hexadecimal digits as a byte; -1 when either is not one.
int hexByte(const QChar *p) {
    const int hi = hexDigit(p[0].unicode()), lo = hexDigit(p[1].unicode());
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

} // namespace

MemoryReader::MemoryReader(link::TRSFrm &link, MeasurementTable &table, ChartModel &dataChart, QObject *parent)
    : QObject(parent), m_link(link), m_table(table), m_chart(dataChart) {}

bool MemoryReader::decodeRecord(const QString &s, std::uint32_t gmarke, TMessung &m, int *samples) {
    if (!s.startsWith(QLatin1String("MD")))
        return false;
    m = TMessung{};
    // A word of four hexadecimal digits at a column (counted from 1); a space reads as 0 and the
    // digits end at the first character that is not one.
    const QChar *text = s.constData();
    auto word = [&s, text](int col) -> int {
        if (s.size() < col + 3)
            return 0;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char16_t u = text[col - 1 + i].unicode();
            const int d = hexDigit(u == u' ' ? u'0' : u);
            if (d < 0)
                break;
            v = (v << 4) | static_cast<unsigned>(d);
        }
        return static_cast<int>(v & 0xFFFF);
    };
    const int w1 = word(3), w2 = word(7);
    m.Mode = static_cast<std::uint8_t>(w1 & 0xF);
    m.Ref = static_cast<std::uint8_t>((w1 >> 4) & 0xF);
    m.IT = static_cast<std::uint8_t>((w1 >> 8) & 0xF);
    m.aLED = static_cast<std::uint8_t>((w1 >> 12) & 0x7);
    m.UVD = static_cast<std::uint8_t>((w1 >> 15) & 1);
    m.pwr = static_cast<std::int16_t>(w2 & 0x3FF);
    m.Count = static_cast<std::int16_t>((w2 >> 10) & 0x3F);
    m.Temp = static_cast<std::int16_t>(word(11) * 10 + 1500);
    m.Marke = (gmarke & 0xFFFF0000u) | static_cast<std::uint32_t>(word(15));
    for (int k = 0; k < 3; ++k) {
        m.XYZ.set(k, static_cast<std::int16_t>(word(19 + 4 * k)));
        m.dXYZ.set(k, static_cast<std::int16_t>(word(31 + 4 * k)));
        m.RGB.set(k, static_cast<std::int16_t>(word(43 + 4 * k)));
        m.dRGB.set(k, static_cast<std::int16_t>(word(55 + 4 * k)));
        m.PeakVal.set(k, static_cast<std::int16_t>(word(75 + 4 * k)));
        m.PeakPos.set(k, static_cast<std::int16_t>(word(87 + 4 * k) + 310));
    }
    m.Intv = static_cast<std::uint16_t>(word(67));
    m.Intu = static_cast<std::uint16_t>(word(71));
    // MaxSignal only when the line reaches more than 6 characters beyond column 99.
    if (s.size() > 99 + 6)
        m.MaxSignal = (static_cast<std::uint32_t>(word(103)) << 16) | static_cast<std::uint32_t>(word(99));
    // Two 12-bit samples in three bytes, decoded while the group lies completely inside the line.
    int decoded = 0;
    for (int k = 0; k < 150; ++k) {
        const int col = 107 + 6 * k;
        if (s.size() < col + 5)
            break;
        const int b0 = hexByte(text + col - 1), b1 = hexByte(text + col + 1), b2 = hexByte(text + col + 3);
        if (b0 < 0 || b1 < 0 || b2 < 0)
            break; // the line end ("[13][10]") or broken digits end the samples
        m.Spektrum.set(2 * k, static_cast<std::int16_t>((b2 / 16) * 256 + b0));
        m.Spektrum.set(2 * k + 1, static_cast<std::int16_t>((b2 % 16) * 256 + b1));
        decoded += 2;
    }
    if (samples)
        *samples = decoded;
    return true;
}

bool MemoryReader::ParseMData(link::TRSFrm &link, const QString &s) {
    if (s.startsWith(QLatin1String("ENDMBUFFER"))) {
        // An end line without an open block (left over from an aborted upload, or sent before the
        // dump) ends nothing.
        if (!link.MBufferOn)
            return true;
        link.MBufferOn = false;
        if (!traceFolder.isEmpty()) {
            // The transfer trace, once per block (per record it would rewrite a growing file).
            const QString trace = traceFolder + QStringLiteral("TESTCURVEOUT.txt");
            if (const files::WriteResult r = files::writeFile(trace, link.RxMemo().text().toLocal8Bit()); !r)
                qCWarning(lcMemory) << "cannot write" << trace << r.error;
        }
        m_chart.flush();
        m_table.flush();
        emit blockEnded(m_records);
        return true;
    }
    if (s.startsWith(QLatin1String("MBUFFER"))) {
        GMarke = static_cast<std::uint32_t>(StrToIntEmpty(QStringLiteral("$") + link::columns(s, 10, 17)));
        // A second start line inside an open block continues it: the count and the markers go on, so a
        // peer that repeats it cannot get past the record limit.
        if (!link.MBufferOn) {
            m_records = 0;
            m_markers.clear();
            m_overflow = false;
        }
        link.MBufferOn = true;
        return true;
    }
    if (!link.MBufferOn || !s.startsWith(QLatin1String("MD")))
        return false;
    if (m_records >= maxRecords) {
        // More records than the memory can hold: the block is ended here, what arrived stays.
        link.MBufferOn = false;
        m_overflow = true;
        m_chart.flush();
        m_table.flush();
        emit overflowed(m_records);
        return true;
    }
    int samples = 0;
    decodeRecord(s, GMarke, Messung, &samples);
    QVector<double> spectrum;
    if (samples > 0) {
        const double c = Messung.MaxSignal / 10000.0 != 0 ? Messung.MaxSignal / 10000.0 : 1.0;
        // The reference curve of the result chart goes (once: clearing an empty series would still
        // repaint that chart for every record).
        if (resChart) {
            const int ref = SpectralReader::REFSERIES(*resChart);
            if (resChart->isSeries(ref) && !resChart->series(ref).points.isEmpty())
                resChart->clearSeries(ref);
        }
        const int index = m_chart.appendSeries(
            QStringLiteral("S") +
            QString::number(Messung.Marke & 0xFFFF, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        m_chart.series(index).colour = Farbtabelle[static_cast<size_t>(1 + index % 23)];
        spectrum.reserve(samples);
        for (int i = 0; i < samples; ++i) {
            spectrum << Messung.Spektrum[i] / c;
            m_chart.addPoint(index, 400 + i, spectrum.last());
        }
    }
    m_table.appendResult(SetMessung2MessGrid(Messung, m_table.columns(), decimalPoint), std::move(spectrum));
    m_markers.append(Messung.Marke);
    ++m_records;
    emit recordsArrived(m_records);
    return true;
}

QList<std::uint32_t> MemoryReader::missingMarkers(int limit) const {
    // Records come in the order they were stored; the marker's low word counts up by one and wraps
    // from FFFF to 0000 (the high word is the block's). A step of more than one is a gap; a step
    // back (half the range or more) is not read as a gap.
    QList<std::uint32_t> missing;
    for (int i = 1; i < m_markers.size() && missing.size() < limit; ++i) {
        const std::uint32_t step = (m_markers[i] - m_markers[i - 1]) & 0xFFFFu;
        if (step < 2 || step >= 0x8000u)
            continue;
        for (std::uint32_t k = 1; k < step && missing.size() < limit; ++k)
            missing << ((m_markers[i - 1] & 0xFFFF0000u) | ((m_markers[i - 1] + k) & 0xFFFFu));
    }
    return missing;
}

QList<std::uint32_t> MemoryReader::repeatedMarkers() const {
    QList<std::uint32_t> sorted = m_markers, repeated;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 1; i < sorted.size(); ++i)
        if (sorted[i] == sorted[i - 1] && (repeated.isEmpty() || repeated.last() != sorted[i]))
            repeated << sorted[i];
    return repeated;
}

} // namespace orbane::acquisition
