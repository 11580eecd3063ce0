/*
 * Turns the instrument's text lines into curves, telling them apart by their leading word and
 * reading values from fixed character columns. A start line resets the block's counters and
 * settles the curve in GCurve; spectral point lines then write to that curve, and the end line
 * reads the summary values, adjusts the chart and signals the result. State is kept between calls
 * in m_link, ORBANE and the members, so a spectral point line without its start line goes to the
 * previous curve and adds to the previous count. Peak lines draw from the stored spectrum and
 * therefore need its points first.
 */
#include "acquisition/spectralreader.h"

#include <QLoggingCategory>

#include "records/devicerecords.h"
#include "analysis/numeric.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcReader, "orbane.acquisition.spectral")

namespace orbane::acquisition {

using analysis::GetVal;
using analysis::HexStrToInt;
using analysis::HexStrToWord;
using link::columns;

namespace {
constexpr double kLight = 299792.458; // speed of light in nm * THz
// Cyclic mode wraps at this count. With the 26 series of the main chart it equals PEAKSERIES (26 -
// 11 = 15), so both must change together, or cyclic curves would run into the peak series.
constexpr int kMeasurementCurves = 15;
} // namespace

SpectralReader::SpectralReader(link::TRSFrm &link, QObject *parent) : QObject(parent), m_link(link) {}

ChartModel *SpectralReader::target() const {
    return m_link.CChart;
}

// Takes a point line out of the receive memo again, but only while the memo's limit is set above
// its default. It is also called for point lines past the block limit, so an overlong block does
// not pile up there either.
void SpectralReader::dropLogLine(int line) {
    if (MaxMemoLines > kDefaultMaxMemoLines)
        m_link.RxMemo().removeLine(line);
}

double SpectralReader::itTime(int n, bool mainChartNotTrans) {
    double N;
    // Code 0 gives N = 256 on the main chart (0.109 ms) and 16 elsewhere (0.024 ms); each step up
    // to 15 doubles N. From 16 on, N is halved instead: n / 16 times on the main chart (32 gives
    // 64), n % 32 times elsewhere (33 gives 8). Elsewhere, from 143 on, the integer quotient is N
    // itself, so 255 gives 0 and 512 gives 2.
    if (mainChartNotTrans)
        N = n < 16 ? std::ldexp(256.0, n) : std::ldexp(256.0, -(n / 16));
    else if (n < 16)
        N = std::ldexp(16.0, n);
    else if (n < 143)
        N = std::ldexp(16.0, -(n % 32));
    else
        N = n / 256;
    return (18812.49 + 354.17 * N) / 1000000.0;
}

// The prefixes are compared with case, which keeps "STARTSPC" apart from "Start Spectral
// Measurement". A false result does not mean that nothing was done: status, XYZ, rgb, FQM, SPIT,
// GSS and IF lines are acted on and still reported as not consumed.
bool SpectralReader::parse(link::TRSFrm &, const QString &s, int line) {
    auto starts = [&s](const char *m) { return s.startsWith(QLatin1String(m)); };
    if (starts("STARTSPC")) {
        startSpc(s);
        return true;
    }
    if (starts("FSFINISH")) {
        m_link.SPCON = false;
        emit m_link.statusText(2, QStringLiteral("Spectral Measurement finished.") + QString::number(m_link.GCurve));
        return false;
    }
    if (starts("Start Spectral Measurement")) {
        emit m_link.statusText(2, QStringLiteral("Spectral Measurement started..."));
        return false;
    }
    if (starts("ReadSpektrum")) {
        double t = 0;
        // The mask keeps the exponent within 0 to 31 whatever the field holds. The shown time is
        // the sum of three read-outs, one based on 16 and two on 256: codes 0, 0, 0 give 0.024 +
        // 0.109 + 0.109, shown as 0.243ms.
        const int first = static_cast<int>(std::lround(GetVal(columns(s, 20, 21)))) & 31;
        t += (18812.49 + 354.17 * std::ldexp(16.0, first)) / 1e6;
        for (int col : {24, 28}) {
            const int c = static_cast<int>(std::lround(GetVal(columns(s, col, col + 1)))) & 31;
            t += (18812.49 + 354.17 * std::ldexp(256.0, c)) / 1e6;
        }
        emit m_link.statusText(2,
                               QStringLiteral("Read Spectrum: ") + QString::number(t, 'f', 3) + QStringLiteral("ms "));
        return false;
    }
    if (starts("ENDSPC")) {
        endSpc(s);
        return true;
    }
    // A spectrum has 571 points, ten per line: 58 lines. A block that goes on is cut there, so an
    // instrument that never ends its block cannot fill the memory.
    if (starts("SPC")) {
        // With 571 points the limit is 57 + 2 = 59, one line more than a full spectrum needs.
        if (takePointLine(kSpectrumPoints / 10 + 2))
            spc(s, false);
        dropLogLine(line);
        return true;
    }
    if (starts("SPH")) {
        if (takePointLine(kSpectrumPoints / 10 + 2))
            spc(s, true);
        dropLogLine(line);
        return true;
    }
    if (starts("STARTCVI")) {
        startCvi(s);
        return true;
    }
    if (starts("ENDCVI")) {
        endCvi();
        return true;
    }
    if (starts("CVi")) {
        // Twice the sensor's pixel count may pass. cvi() stores only the first kSensorPixels
        // points in the record; later ones are still drawn.
        if (takePointLine(2 * kSensorPixels))
            cvi(s);
        dropLogLine(line);
        return true;
    }
    if (starts("SPIT")) {
        spit.clear();
        // Two hex digits per pixel without separators: pixel 0 is in columns 6 to 7, pixel 1 in 8
        // to 9, pixel 287 in 580 to 581.
        for (int k = 0; k < kSensorPixels; ++k)
            spit << HexStrToInt(columns(s, 6 + 2 * k, 7 + 2 * k));
        emit spitReceived();
        return false;
    }
    if (starts("CVXYZ")) {
        QStringList f;
        const int cols[][2] = {{8, 15},  {18, 25}, {28, 35},   {38, 45},   {48, 55},   {58, 63},  {66, 71},
                               {74, 79}, {83, 94}, {117, 128}, {147, 148}, {155, 158}, {167, 181}};
        for (const auto &c : cols)
            f << columns(s, c[0], c[1]).trimmed();
        // Set before the signal, so a directly connected slot already sees the measurement as
        // finished.
        Spektralmessungende = true;
        emit labRow(f);
        return true;
    }
    if (starts("Peak")) {
        peak(s);
        return true;
    }
    // The colour values calibrations are made from: a field that is not wholly a number (a line cut
    // short or damaged) is NaN, never a part of a number.
    auto triple = [&](IndexedArray<double, 0, 2> &a) {
        const int cols[3][2] = {{6, 13}, {16, 23}, {26, 33}};
        for (int k = 0; k < 3; ++k) {
            // A decimal comma is accepted: "12,5" is stored as 12.5, while "12.5x" and an empty
            // field become NaN.
            QString field = columns(s, cols[k][0], cols[k][1]).trimmed();
            field.replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            const double v = field.toDouble(&ok);
            a.set(k, ok && std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN());
        }
    };
    if (starts("XYZ")) {
        triple(ORBANE.XYZ);
        emit xyzReceived();
        return false;
    }
    if (starts("rgb")) {
        triple(ORBANE.RGB);
        return false;
    }
    if (starts("FQM")) {
        triple(ORBANE.FQM);
        return false;
    }
    if (starts("GSS")) {
        if (ChartModel *c = target()) {
            const double x = GetVal(columns(s, 5, 7));
            c->addPoint(0, x, GetVal(columns(s, 9, 18)));
            c->addPoint(1, x, GetVal(columns(s, 20, 29)));
            c->addPoint(2, x, GetVal(columns(s, 31, 40)));
        }
        return false;
    }
    if (starts("IF")) {
        if (targets.linkChart)
            targets.linkChart->addPoint(0, GetVal(columns(s, 3, 5)), GetVal(columns(s, 6, 13)));
        return false;
    }
    return false;
}

// The count runs on past the limit and only a start line resets it, so once a block is over the
// limit its later point lines are refused as well. m_overflowTold keeps the warning and the signal
// to one per block.
bool SpectralReader::takePointLine(int limit) {
    if (++m_pointLines <= limit)
        return true;
    if (!m_overflowTold) {
        m_overflowTold = true;
        const QString text = QStringLiteral("The instrument sent more than %1 point lines in one block; the rest "
                                            "of the block was dropped.")
                                 .arg(limit);
        qCWarning(lcReader).noquote() << text;
        emit blockOverflowed(text);
    }
    return false;
}

void SpectralReader::startSpc(const QString &s) {
    m_pointLines = 0;
    damagedPoints = 0;
    m_overflowTold = false;
    emit m_link.statusText(2, QStringLiteral("Spectral Data download..."));
    UVINTREAL = GetVal(columns(s, 46, 57));
    Extended uv = GetVal(columns(s, 31, 42));
    // endSpc() divides by UVINTEGRAL, so a missing or zero field counts as 1. A field of 49 gives
    // 49 / 0.98 = 50.
    if (uv == 0)
        uv = 1;
    UVINTEGRAL = uv / 0.98L;
    UVINT = s.contains(QLatin1String("F365"));
    // The integration band is read once here and stays fixed until the block ends, even if the
    // window's settings change while points arrive.
    UINTSTART = startFrequency();
    UINTEND = endFrequency();
    PHOTONINT = 0;
    const char *modes[] = {"F256", "F365", "VIS", "TRANS"};
    int modeWordAt = -1;
    ORBANE.MODE = 4;
    // The first word in list order wins, not the first in the line. MODE becomes 0 to 3 by
    // position in the list, or stays 4 when none occurs; endSpc() tests for 3, TRANS.
    for (int m = 0; m < 4; ++m) {
        const int p = static_cast<int>(s.indexOf(QLatin1String(modes[m])));
        if (p >= 0) {
            ORBANE.MODE = static_cast<std::uint8_t>(m);
            modeWordAt = p;
            break;
        }
    }
    ChartModel *c = target();
    const QString code = columns(s, 10, 11);
    // The two excluded charts set GCurve themselves, so it is left as it stands for them.
    if (c && c != targets.calibRefChart && c != targets.dullnessChart) {
        int g;
        if (zyklisch) {
            g = (m_link.GCurve + 1) % kMeasurementCurves;
        } else {
            bool ok = false;
            // Decimal is tried first and hex only when that fails: "12" selects curve 12, "0A"
            // selects curve 10. A number the chart has no series for falls back to curve 0.
            g = code.trimmed().toInt(&ok, 10);
            if (!ok || g < 0) {
                g = HexStrToInt(code);
                if (g < 0)
                    g = 0;
            }
        }
        if (g < 0 || g >= c->seriesCount())
            g = 0;
        m_link.GCurve = g;
        // The verification chart keeps its own series titles ("UV256", "UV365", "VIS").
        if (g < kMeasurementCurves && c != targets.verifyChart) {
            QString title = QString::number(g);
            if (modeWordAt >= 0) {
                // The title is the curve number followed by the text from the mode word up to
                // "IT", so curve 3 with "VIS IT" becomes "3VIS ". Without "IT" the last nine
                // characters' length is taken off instead, and the max() stops that length from
                // going negative.
                const int it = static_cast<int>(s.indexOf(QLatin1String("IT"), modeWordAt));
                title += it > modeWordAt ? s.mid(modeWordAt, it - modeWordAt)
                                         : s.mid(modeWordAt, std::max(0, static_cast<int>(s.size()) - 9 - modeWordAt));
            }
            c->setTitle(g, title);
        }
    }
    const int g = m_link.GCurve;
    if (c && c == targets.mainChart && m_link.ShowPeaks)
        for (int k = 0; k < 5; ++k)
            c->clearSeries(PEAKSERIES(*c) + k);
    if (c && c->isSeries(g)) {
        c->clearSeries(g);
        c->series(g).inLegend = true;
        c->series(g).active = true;
    }
    // The same two characters are read as hex here, so "12" selects curve 12 but is stored as 18.
    // spc() compares this stored value with 2.
    ORBANE.LED.set(g, static_cast<std::int16_t>(HexStrToInt(code)));
    if (targets.freqChart) {
        targets.freqChart->clearSeries(0);
        targets.freqChart->clearSeries(1);
    }
    if (c) {
        c->left.minimum = 0;
        c->left.automaticMinimum = false;
        // MaxVIS and MaxIR are not reset for each block: they start at 1 and are only raised in
        // spc(), so successive curves share one scale. Zero marks them as not yet set.
        if ((g < 0 && !c->hasPoints()) || ORBANE.MaxVIS == 0) {
            c->left.maximum = 1;
            c->left.automaticMaximum = false;
            ORBANE.MaxVIS = 1;
            ORBANE.MaxIR = 1;
        }
    }
    m_link.SPCON = true;
    emit blockStarted();
}

void SpectralReader::spc(const QString &s, bool pair) {
    ChartModel *c = target();
    const int g = m_link.GCurve;
    // Without a valid series the line is left before decoding, so neither ORBANE nor damagedPoints
    // changes. Past this point c is not null for single lines; pair lines are stored even without
    // a chart, hence their own check.
    if (!pair && (!c || !c->isSeries(g)))
        return; // the target curve is not a series of the chart: nothing to draw or keep
    const int first = HexStrToInt(pair ? columns(s, 8, 10) : columns(s, 6, 8));
    const bool limited = c && (ORBANE.LED.get(g) == 2 || c == targets.verifyChart);
    auto value = [&](int col) {
        // Eight hex digits hold an unsigned value in units of 0.00001: "000186A0" is 100000 and
        // gives 1.0. A field that cannot be decoded becomes 0, and one of another length is
        // counted as damaged even if it decodes.
        const QString field = columns(s, col, col + 7);
        const std::optional<std::uint32_t> v = HexStrToWord(field);
        if (field.size() != 8 || !v)
            ++damagedPoints;
        return static_cast<double>(v.value_or(0)) / 100000.0;
    };
    for (int k = 0; k < 10; ++k) {
        const int x = first + k;
        if (pair) {
            const double a = value(11 + 16 * k), b = value(19 + 16 * k);
            if (c) {
                c->addPoint(0, x, a);
                c->addPoint(1, x, b);
            }
            ORBANE.setSpectrumPoint(0, x, a);
            ORBANE.setSpectrumPoint(1, x, b);
            continue;
        }
        const double v = value(9 + 8 * k);
        // The limit of 390 to 709 nm applies to drawing only; the record below gets the point in
        // either case.
        if (!limited || (x >= 390 && x < 710))
            c->addPoint(g, x, v);
        ORBANE.setSpectrumPoint(g, x, v);
        // The two ranges overlap: a point from 652 to 699 nm can raise both maxima.
        if (x > 400 && x < 700 && v > ORBANE.MaxVIS)
            ORBANE.MaxVIS = v;
        if (x > 651 && v > ORBANE.MaxIR)
            ORBANE.MaxIR = v;
    }
    if (!pair && c) {
        // Rescaled after each line, so the axis follows the growing maximum: a MaxVIS of 50 sets
        // it to 0 to 60.
        if (graphMode() == 1) {
            c->left.setFixed(0, static_cast<double>(1.2L * ORBANE.MaxVIS));
        } else {
            c->left.automaticMaximum = true;
            c->left.automaticMinimum = true;
        }
    }
}

void SpectralReader::endSpc(const QString &s) {
    ORBANE.Temp = GetVal(columns(s, 10, 14));
    ORBANE.Power = GetVal(columns(s, 17, 24));
    ORBANE.IT = static_cast<std::int16_t>(HexStrToInt(columns(s, 27, 30)));
    ORBANE.ITUV = static_cast<std::int16_t>(HexStrToInt(columns(s, 33, 36)));
    ORBANE.Reflection = GetVal(columns(s, 39, 43));
    ORBANE.Fluorescence = GetVal(columns(s, 47, 51));
    m_link.SPCON = false;
    ChartModel *c = target();
    const int g = m_link.GCurve;
    if (c) {
        // For an axis that starts at 400 nm the maximum is only ever raised here, leaving 5 % of
        // room above the highest visible value.
        if (c->bottom.minimum == 400 && c->left.maximum < 1.05 * static_cast<double>(ORBANE.MaxVIS))
            c->left.maximum = 1.05 * static_cast<double>(ORBANE.MaxVIS);
        if (c == targets.dullnessChart)
            c->left.setFixed(0, 2 * static_cast<double>(ORBANE.MaxVIS));
        // On the main chart only the series below the peak series get a new pen width, so the
        // special series keep theirs. The curve just measured is drawn thicker.
        const int last = c == targets.mainChart ? PEAKSERIES(*c) : c->seriesCount();
        for (int i = 0; i < last && i < c->seriesCount(); ++i)
            c->series(i).penWidth = i == g ? 2 : 1;
    }
    if (UVINT && c && c->isSeries(g) && targets.freqChart) {
        // Works on the points of the chart series, not on ORBANE, so points that spc() did not
        // draw are missing from the integral too. Points at X = 0 are skipped because the
        // frequency is kLight / X; 500 nm gives about 599.6 THz.
        for (const QPointF &p : std::as_const(c->series(g).points)) {
            const double X = p.x(), Y = p.y();
            if (X == 0)
                continue;
            const double nu = kLight / X;
            const double pd = static_cast<double>((kLight * X * Y / (nu * nu)) * 1000.0 / UVINTEGRAL);
            targets.freqChart->addPoint(0, nu, pd);
            if (UINTSTART <= nu && nu <= UINTEND) {
                targets.freqChart->addPoint(1, nu, pd);
                // nu * nu / kLight is the frequency width of 1 nm, so the sum presumes points 1 nm
                // apart. The factors cancel to X * Y * 1000 / UVINTEGRAL: 500 nm with Y = 0.001
                // and UVINTEGRAL = 50 adds 10.
                PHOTONINT += pd * nu * nu / kLight;
            } else {
                // Outside the band the second series gets zeros rather than gaps, so it returns to
                // the base line at both ends.
                targets.freqChart->addPoint(1, nu, 0);
            }
        }
        targets.freqChart->flush();
        emit photonIntegralText(QStringLiteral("Photon Density Integral = ") +
                                analysis::formatFixed(static_cast<double>(PHOTONINT), 3, decimalPoint) + QChar(0x2030));
    }
    // The flag selects both the formula in itTime() and the long label with current and
    // temperature; a TRANS block on the main chart gets the short one.
    const bool main = c && c == targets.mainChart && ORBANE.MODE != 3;
    const double t = itTime(ORBANE.IT, main);
    const QChar point = decimalPoint;
    if (main)
        emit integrationLabel(QStringLiteral("IT:") + analysis::formatFixed(t, 3, point) + QStringLiteral("ms ") +
                              analysis::formatFixed(ORBANE.Power, 3, point) + QStringLiteral("A ") +
                              analysis::formatFixed(ORBANE.Temp / 100.0, 2, point) + QStringLiteral("\u00B0C"));
    else
        emit integrationLabel(QStringLiteral("IT:") + analysis::formatFixed(t, 3, point));
    if (c)
        c->flush();
    // Sent last, after SPCON is cleared and the chart is flushed, so receivers find the block
    // complete. The chart can be null here.
    emit blockEnded(c, g);
}

void SpectralReader::startCvi(const QString &s) {
    m_pointLines = 0;
    damagedPoints = 0;
    m_overflowTold = false;
    ChartModel *c = targets.linkChart;
    if (c) {
        c->clearSeries(ITSERIES(*c));
        c->clearSeries(DENSSERIES(*c));
        c->clearSeries(AVGSERIES(*c));
        if (zyklisch) {
            // Cyclic curves stay below the averaging series: with 22 series, curves 0 to 16 are
            // used and 16 is followed by 0. The max() avoids a division by zero on a chart with
            // five series or fewer.
            m_link.GCurve = std::clamp((m_link.GCurve + 1) % std::max(1, AVGSERIES(*c)), 0, c->seriesCount() - 1);
            c->clearSeries(m_link.GCurve);
        }
    }
    ORBANE.W_IT.fill(0);
    ORBANE.Peaks.fill(TPeak{});
    ORBANE.CVI.fill(TCVIPoint{});
    // These codes are decimal, whereas endSpc() reads IT and ITUV as hex.
    ORBANE.IT = static_cast<std::int16_t>(GetVal(columns(s, 10, 12)));
    ORBANE.ITUV = static_cast<std::int16_t>(GetVal(columns(s, 13, 15)));
    ORBANE.ITIR = static_cast<std::int16_t>(GetVal(columns(s, 16, 18)));
    CVICount = 0;
    Dens = 0;
    m_link.CVIOn = true;
}

void SpectralReader::cvi(const QString &s) {
    ChartModel *c = targets.linkChart;
    int curve = HexStrToInt(columns(s, 4, 4));
    if (!zyklisch) {
        // A curve number the chart does not have, or a missing chart, leads to curve 0. In cyclic
        // mode the number in the line is ignored in favour of the curve chosen by startCvi().
        if (!c || curve < 0 || curve >= c->seriesCount())
            curve = 0;
        m_link.GCurve = curve;
    } else {
        curve = m_link.GCurve;
    }
    // A number field of a point line: read as the instrument writes it; one that is missing, not a
    // number or not finite counts as damaged.
    auto number = [&](int from, int to) {
        QString field = columns(s, from, to).trimmed();
        field.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = field.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            ++damagedPoints;
        return GetVal(columns(s, from, to));
    };
    const double nm = number(5, 12);
    const double value = number(13, 26);
    const int itCode = HexStrToInt(columns(s, 28, 29));
    if (c)
        c->addPoint(curve, nm, value);
    // The last curve (RawSpektrum, ORBANE.CVI) is always kept; only the store for averaging stops
    // at 30 curves. Coupling both to the store would leave ORBANE.CVI empty for every calibration
    // measurement after the 30th point-by-point curve since the console's chart was cleared.
    if (CVICount < kSensorPixels) {
        RawSpektrum.set(CVICount, value);
        ORBANE.CVI.set(CVICount, TCVIPoint{nm, value});
        if (CurveStat.count < TCurveStat::kMaxCurves) {
            // The row index is the number of finished curves, which endCvi() advances; until then
            // the points belong to the curve in progress. The wavelengths are shared by the rows,
            // so the latest curve's values replace the earlier ones.
            if (auto *row = CurveStat.sum.at(CurveStat.count))
                row->set(CVICount, value);
            CurveStat.nm.set(CVICount, nm);
        }
    }
    if (CVICount < kSensorPixels) {
        ORBANE.W_IT.set(CVICount, static_cast<std::uint8_t>(itCode & 0xFF));
        if (c)
            c->addPoint(ITSERIES(*c), nm, itCode);
    }
    if (useDensityFilter) {
        // Above a width of 10 the weight is a Gaussian that falls to 1/e at the width: width 50
        // and a distance of 50 nm give 0.368. At 10 or below it is a box with weight 1 up to and
        // including the width.
        const double d = nm - filterPeakNm;
        const double w = filterWidthNm > 10 ? std::exp(-(d / filterWidthNm) * (d / filterWidthNm))
                                            : (std::fabs(d) <= filterWidthNm ? 1.0 : 0.0);
        Dens += w * value;
        if (c) {
            c->addPoint(DENSSERIES(*c), nm, w);
            c->addPoint(AVGSERIES(*c), nm, w * value);
        }
    }
    // Advanced last, because it is the storage index of the current point. It goes on counting
    // beyond kSensorPixels, where the checks above stop the storing.
    ++CVICount;
}

void SpectralReader::endCvi() {
    if (CurveStat.count < TCurveStat::kMaxCurves)
        ++CurveStat.count;
    m_link.CVIOn = false;
    // Densmax is updated before the ratio is taken, so Dens / Densmax cannot exceed 1 and the
    // density is not below 0. It is kept across curves as the reference: 10 against a maximum of
    // 100 gives 1.0000. With the filter off Dens stays 0, and the check leaves the logarithm out.
    Densmax = std::max(Densmax, Dens);
    QString text = QStringLiteral("IT: ") + QString::number(static_cast<double>(Dens), 'f', 3);
    if (Densmax > 0 && Dens > 0)
        text += QStringLiteral(" D: ") + QString::number(-std::log10(static_cast<double>(Dens / Densmax)), 'f', 4);
    emit densityText(text);
    if (targets.linkChart)
        targets.linkChart->flush();
    emit cviEnded();
}

void SpectralReader::peak(const QString &s) {
    const int k = static_cast<int>(std::lround(GetVal(columns(s, 5, 6))));
    // A number outside the peak array yields null and the line is ignored. The record is filled
    // before ShowPeaks is looked at, so the peak data are available even when nothing is drawn.
    TPeak *p = ORBANE.Peaks.at(k);
    if (!p)
        return;
    auto whole = [&](int from, int to) { return static_cast<int>(std::lround(GetVal(columns(s, from, to)))); };
    p->LED = whole(8, 8);
    p->Value = GetVal(columns(s, 10, 17));
    p->Pos = whole(22, 26);
    p->HBLeft = whole(33, 37);
    p->HBright = whole(42, 46);
    p->left = whole(49, 53);
    p->right = whole(56, 60);
    p->Proc = whole(75, 79);
    p->width = p->HBright - p->HBLeft;
    ChartModel *c = target();
    if (!m_link.ShowPeaks || !c)
        return;
    // Peak 1 lands on the first peak series: with 26 series that is 14 + 1 = 15. Other charts use
    // the same numbers, and the check below drops those they do not have.
    const int series = (c == targets.mainChart ? PEAKSERIES(*c) - 1 : 14) + k;
    if (!c->isSeries(series))
        return;
    c->clearSeries(series);
    c->setTitle(series, QStringLiteral("Peak ") + QString::number(p->Pos));
    const int g = m_link.GCurve;
    const int from = std::clamp(p->HBLeft, kSpectrumFirstNm, kSpectrumLastNm);
    // The lower bound is from, so reversed limits still give a valid range: 470 and 440 leave the
    // single point 470.
    const int to = std::clamp(p->HBright, from, kSpectrumLastNm);
    // Zeros lead up to the left half-width limit, so the series starts at the beginning of the
    // spectrum; from there it copies the stored spectrum of the current curve up to the right
    // limit.
    for (int x = kSpectrumFirstNm; x < from; ++x)
        c->addPoint(series, x, 0);
    for (int x = from; x <= to; ++x) {
        c->addPoint(series, x, static_cast<double>(ORBANE.spectrumPoint(g, x)));
        // A peak position outside the drawn range gets no mark. Peak 1 is labelled with its
        // absolute value, the others with their percentage.
        if (x == p->Pos) {
            const int index = static_cast<int>(c->series(series).points.size()) - 1;
            const QString mark = k == 1 ? QString::number(p->Value, 'f', 0) + QStringLiteral("AU\n") +
                                              QString::number(p->Pos) + QStringLiteral("nm")
                                        : QString::number(p->Proc) + QStringLiteral("%\n") + QString::number(p->Pos) +
                                              QStringLiteral("nm");
            c->setMark(series, index, mark);
        }
    }
}

} // namespace orbane::acquisition
