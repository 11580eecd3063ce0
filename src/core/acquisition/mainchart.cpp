/*
 * Sets up the spectral charts as data and changes their points, titles and axes for display. A
 * series' role follows from its index, with the boundaries taken from SpectralReader: measured
 * curves first, then peaks, with separate places for the UV-dullness, reference and CIE series.
 * ORBANE.MaxVIS and ORBANE.MaxIR carry the scale between functions: coverShownCurves raises them,
 * LegendClick recomputes MaxVIS, and DisplayGraphRange turns them into axis limits. ClearChart and
 * resetCurveCounter put MaxVIS back to a start value.
 */
#include "acquisition/mainchart.h"

#include "records/devicerecords.h"
#include "acquisition/spectralreader.h"
#include "analysis/cietables.h"
#include "analysis/colorimetry.h"
#include "analysis/numeric.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace orbane::acquisition {

const std::array<std::uint32_t, 24> Farbtabelle = {
    0xFFFFFF, 0x000000, 0xA0A0A0, 0x600000, 0xFF0000, 0xFF4040, 0x007000, 0x008F00,
    0x50FF50, 0x000060, 0x1010FF, 0x6060FF, 0x808000, 0xFFFF00, 0xFFFF80, 0x600060,
    0xFF00FF, 0xFF60FF, 0x006060, 0x00B0B0, 0x60FFFF, 0x909030, 0x404040, 0x808080,
};

void setUpSpectralChart(ChartModel &c) {
    const char *titles[] = {"UV256", "UV365", "White", "UV256Max", "UV365Max", "UVWMax"};
    const int peaks = SpectralReader::PEAKSERIES(c);
    for (int i = 0; i < c.seriesCount(); ++i) {
        ChartSeries &s = c.series(i);
        // Everything from the first peak on starts as a filled area, including the UV-dullness,
        // reference and CIE series.
        s.kind = i >= peaks ? ChartSeries::Area : ChartSeries::Line;
        // The index stays within 1 to 23, so white is skipped: series 0 and 23 both get entry 1,
        // series 22 gets entry 23.
        s.colour = Farbtabelle[static_cast<size_t>(1 + i % 23)];
        if (i < 6)
            s.title = QString::fromLatin1(titles[i]);
        else if (i < peaks)
            s.title = QString();
        else if (i < peaks + 5) {
            s.title = QStringLiteral("Peak%1").arg(i - peaks + 1);
            s.topAxis = true;
            s.colour = 0xFFB000;
        }
    }
    // These roles are set after the loop because it gives every series a table colour, which would
    // overwrite the special ones.
    c.series(SpectralReader::UVDSERIES(c)).title = QStringLiteral("UVDullness");
    c.series(SpectralReader::REFSERIES(c)).title = QStringLiteral("REF");
    const int cie = SpectralReader::CIESERIES(c);
    const char *cieTitles[] = {"V", "X D65 10\u00B0", "Y D65 10\u00B0", "Z D65 2\u00B0"};
    const std::uint32_t cieColours[] = {0xC0C0C0, 0xFF8080, 0x80C080, 0x8080FF};
    for (int j = 0; j < 4; ++j) {
        c.series(cie + j).title = QString::fromUtf8(cieTitles[j]);
        c.series(cie + j).colour = cieColours[j];
        c.series(cie + j).active = false;
        c.series(cie + j).inLegend = false;
    }
    c.series(SpectralReader::UVDSERIES(c)).colour = 0xC0C0FF;
    c.series(SpectralReader::REFSERIES(c)).colour = 0x909090;
    c.bottom.setFixed(400, 700);
    c.top.setFixed(400, 700);
    c.left.setFixed(0, 1);
    c.bottom.title = QStringLiteral("nm");
    c.left.title = QStringLiteral("AU");
}

QString DisplayGraphRange(ChartModel &c, int visGraph) {
    // Both horizontal axes get the same limits: the peak series are drawn against the top axis and
    // would otherwise shift against the curves below them.
    auto range = [&c](double lo, double hi) {
        c.bottom.setFixed(lo, hi);
        c.top.setFixed(lo, hi);
    };
    QString caption;
    switch (visGraph) {
    case 0:
        range(310, 880);
        // Only the flag changes; the last fixed maximum stays in its field until a fixed range
        // replaces it.
        c.left.automaticMaximum = true;
        caption = QStringLiteral("UVIR");
        break;
    case 1:
        range(400, 700);
        // Five percent headroom above the largest value, but never less than 1: MaxVIS 1.8 gives
        // 1.89, MaxVIS 0.9 gives 1.
        c.left.maximum = ORBANE.MaxVIS > 1 ? static_cast<double>(ORBANE.MaxVIS) * 1.05 : 1.0;
        c.left.automaticMaximum = false;
        caption = QStringLiteral("VIS");
        break;
    case 3:
        range(650, 880);
        c.left.maximum = ORBANE.MaxIR > 1 ? static_cast<double>(ORBANE.MaxIR) * 1.05 : 1.0;
        c.left.automaticMaximum = false;
        caption = QStringLiteral("IR");
        break;
    default:
        range(310, 700);
        c.left.automaticMaximum = true;
        caption = QStringLiteral("UVVIS");
        break;
    }
    c.left.minimum = 0;
    c.left.automaticMinimum = false;
    c.flush();
    return caption;
}

// Only raises the two maxima and leaves the axis alone, so DisplayGraphRange has to run afterwards
// for the new values to show. Stopping at the first peak series keeps peaks, windows, references
// and overlays out of the scale.
void coverShownCurves(ChartModel &c) {
    const int last = std::min(SpectralReader::PEAKSERIES(c), c.seriesCount());
    for (int i = 0; i < last; ++i) {
        const ChartSeries &s = c.series(i);
        if (!s.active)
            continue;
        for (const QPointF &p : s.points) {
            if (p.x() > 400 && p.x() < 700 && p.y() > ORBANE.MaxVIS)
                ORBANE.MaxVIS = p.y();
            // The two ranges overlap, so a point at 680 nm can raise both maxima.
            if (p.x() > 651 && p.y() > ORBANE.MaxIR)
                ORBANE.MaxIR = p.y();
        }
    }
}

void mirrorAll(int &gCurve, bool &zyklisch, bool all) {
    zyklisch = all;
    gCurve = all ? 0 : -1;
}

void resetCurveCounter(int &gCurve, bool &zyklisch, bool all) {
    // At 0, DisplayGraphRange falls back to an axis maximum of 1 until a curve raises the value.
    ORBANE.MaxVIS = 0;
    mirrorAll(gCurve, zyklisch, all);
}

void ClearChart(ChartModel &c, ChartModel *freq, int visGraph) {
    const int peaks = SpectralReader::PEAKSERIES(c), uvd = SpectralReader::UVDSERIES(c),
              ref = SpectralReader::REFSERIES(c);
    for (int i = 0; i < c.seriesCount(); ++i) {
        ChartSeries &s = c.series(i);
        // Inactive series are passed over and keep their points and titles.
        if (!s.active)
            continue;
        c.clearSeries(i);
        s.inLegend = false;
        if (i < peaks)
            s.title = QStringLiteral("S%1").arg(i + 1);
        else if (i < uvd)
            s.title = QStringLiteral("P%1").arg(i - 14);
        else if (i == uvd)
            s.title = QStringLiteral("UVD");
        else if (i == ref)
            s.title = QStringLiteral("REF");
    }
    // The second chart is optional. Its first series stays active and in the legend while empty,
    // ready for new points; the second leaves the legend.
    if (freq && freq->seriesCount() >= 2) {
        freq->clearSeries(0);
        freq->series(0).inLegend = true;
        freq->series(0).active = true;
        freq->setTitle(0, QStringLiteral("Photon density F365"));
        freq->clearSeries(1);
        freq->series(1).inLegend = false;
        freq->flush();
    }
    ORBANE.MaxVIS = 1;
    // Only the VIS range is put back to 0..1 here; in the other ranges the left axis keeps its
    // settings.
    if (visGraph == 1)
        c.left.setFixed(0, 1);
    c.flush();
}

void ClearUVDChart(ChartModel &c) {
    const int peaks = SpectralReader::PEAKSERIES(c), uvd = SpectralReader::UVDSERIES(c),
              ref = SpectralReader::REFSERIES(c);
    for (int i = 0; i < c.seriesCount(); ++i) {
        ChartSeries &s = c.series(i);
        if (!s.active)
            continue;
        // The dullness window and the reference are not measurements: they keep their points and
        // legend entry, and only their titles are reset.
        if (i == uvd || i == ref) {
            s.title = i == uvd ? QStringLiteral("UVD") : QStringLiteral("REF");
            continue;
        }
        c.clearSeries(i);
        s.inLegend = false;
        if (i < peaks)
            s.title = QStringLiteral("S%1").arg(i + 1);
        else if (i < uvd)
            s.title = QStringLiteral("P%1").arg(i - 14);
    }
    c.flush();
}

void ClearNumberedChart(ChartModel &c) {
    for (int i = 0; i < c.seriesCount(); ++i) {
        if (!c.series(i).active)
            continue;
        c.clearSeries(i);
        c.series(i).inLegend = false;
        c.series(i).title = QString::number(i + 1);
    }
    c.flush();
}

void CIEOverlay(ChartModel &c, bool on) {
    const int cie = SpectralReader::CIESERIES(c);
    for (int j = 0; j < 4; ++j) {
        // Clearing first keeps a second "on" from adding the same points twice, and leaves the
        // series empty for "off".
        c.clearSeries(cie + j);
        c.series(cie + j).active = on;
        c.series(cie + j).inLegend = on;
    }
    if (on) {
        // The axis as it is shown now: an automatic axis keeps an old fixed maximum in its fields.
        const double top = c.shownLeftMaximum();
        // Table columns 1 to 3 go to the three series after the first, with entry k at 400 + k nm.
        // A table value of 2 would reach the top of the axis: with top 1.5, a value of 1.2 is
        // drawn at 0.9.
        for (int j = 1; j <= 3; ++j)
            for (int k = 0; k <= 300; ++k)
                c.addPoint(cie + j, 400 + k,
                           analysis::CIESpectrum10[static_cast<size_t>(k)][static_cast<size_t>(j)] * top / 2);
        // Entry 0 of this table belongs to 300 nm and entry 480 to 780 nm, so the curve also
        // covers the UV part.
        for (int w = 300; w <= 780; ++w)
            c.addPoint(cie, w, analysis::CIED65Spektrum[static_cast<size_t>(w - 300)] * 100);
    }
    c.flush();
}

void UVDullnessWindow(ChartModel &c, int start, int end, int level, int decay, int rest) {
    const int uvd = SpectralReader::UVDSERIES(c);
    c.clearSeries(uvd);
    // Level and rest are given in tenths: 25 is drawn at 2.5. The four points form a plateau from
    // start to end, a slope down or up to decay and a second plateau to 880 nm, which runs left to
    // right as long as start <= end <= decay <= 880.
    c.addPoint(uvd, start, level / 10.0);
    c.addPoint(uvd, end, level / 10.0);
    c.addPoint(uvd, decay, rest / 10.0);
    c.addPoint(uvd, 880, rest / 10.0);
    c.series(uvd).inLegend = true;
    c.series(uvd).active = true;
    c.flush();
}

void LegendClick(ChartModel &c) {
    // Starting from 0 means that a chart without active points gives MaxVIS 0 and so an axis
    // maximum of 1.
    double m = 0;
    for (int i = 0; i < c.seriesCount(); ++i) {
        if (!c.series(i).active)
            continue;
        for (const QPointF &p : c.series(i).points)
            if (p.x() > 400)
                m = std::max(m, p.y());
    }
    ORBANE.MaxVIS = m;
    DisplayGraphRange(c, 1);
}

void LeftAxisClick(ChartModel &c) {
    double m = 0;
    for (int i = 0; i < c.seriesCount(); ++i) {
        if (!c.series(i).active)
            continue;
        for (const QPointF &p : c.series(i).points)
            if (p.x() >= 400 && p.x() <= 700)
                m = std::max(m, p.y());
    }
    // MaxVIS is left alone, so the next DisplayGraphRange for VIS replaces this maximum. A largest
    // value of 1.2 gives 1.32.
    c.left.maximum = m * 1.1;
    c.left.automaticMaximum = false;
    c.flush();
}

bool LoadCalibrationReference(ChartModel &c, const QString &path) {
    const int uvd = SpectralReader::UVDSERIES(c);
    c.series(uvd).inLegend = true;
    c.series(uvd).title = QStringLiteral("REF");
    c.clearSeries(uvd);
    c.series(uvd).active = true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        c.flush(); // without the file the series stays empty (but shown, titled "REF")
        return false;
    }
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty())
        lines.removeFirst(); // header
    // Blank lines at the end would otherwise be read as data and take the place of the
    // carried-over last value.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    double y = 0;
    int next = 0;
    // Yields 301 points whatever the file's length: further lines are ignored, and when lines run
    // out, x follows k while y repeats the last value read.
    for (int k = 400; k <= 700; ++k) {
        double x = k;
        if (next < lines.size()) {
            QString line = QString::fromLocal8Bit(lines[next++]).trimmed();
            // Each GetNextVal call takes the next tab-separated field off line, so the two calls
            // with unused results are needed to reach the fourth. A fourth field of 0.0035 gives y
            // = 1.
            x = std::round(analysis::GetNextVal(line, QStringLiteral("\t")));
            analysis::GetNextVal(line, QStringLiteral("\t"));
            analysis::GetNextVal(line, QStringLiteral("\t"));
            y = analysis::GetNextVal(line, QStringLiteral("\t")) * 100 / 0.35;
        }
        c.addPoint(uvd, x, y);
    }
    c.flush();
    return true;
}

bool PHSpectrumDraw(const analysis::PHSAnalysis &model, ChartModel &c, double it, std::array<double, 15> &X,
                    std::array<double, 15> &Y, std::array<double, 15> &Z) {
    analysis::PHSpectrum S0{};
    model.ReadPHSpektrum(S0, 0);
    double maxv = 0;
    // Index j stands for 310 + j nm, so 90 to 390 is 400 to 700 nm.
    for (size_t j = 90; j <= 390; ++j)
        maxv = std::max(maxv, static_cast<double>(S0[j]));
    // Returning before anything is cleared leaves the chart and the colour arrays as they were,
    // and rules out a division by zero below.
    if (maxv <= 0)
        return false;
    for (int q = 0; q < 15 && q < c.seriesCount(); ++q) {
        c.clearSeries(q);
        const double t = q * it;
        analysis::PHSpectrum S{};
        model.ReadPHSpektrum(S, t);
        double x = 0, y = 0, z = 0;
        for (size_t j = 90; j <= 390; ++j) {
            const int nm = 310 + static_cast<int>(j);
            const double v = static_cast<double>(S[j]);
            c.addPoint(q, nm, v);
            const auto &row = analysis::CIESpectrum[static_cast<size_t>(nm - 400)];
            x += row[0] * row[4] * v;
            y += row[0] * row[5] * v;
            z += row[0] * row[6] * v;
        }
        // All times are divided by the same maximum from t = 0, so the colour values keep the
        // decay in brightness; dividing by each spectrum's own maximum would hide it.
        X[static_cast<size_t>(q)] = x / maxv;
        Y[static_cast<size_t>(q)] = y / maxv;
        Z[static_cast<size_t>(q)] = z / maxv;
        c.series(q).title = QString::number(t, 'f', 3) + QStringLiteral("ms");
        c.series(q).active = c.series(q).inLegend = true;
    }
    c.flush();
    return true;
}

std::array<std::uint32_t, 15> FillColorShading(const std::array<double, 15> &X, const std::array<double, 15> &Y,
                                               const std::array<double, 15> &Z, int colourSpace) {
    std::array<std::uint32_t, 15> rows{};
    for (size_t j = 0; j < 15; ++j) {
        // Swapping the outer bytes turns a packed 0x332211 into 0x112233.
        const std::uint32_t c = analysis::GetRGBXYZM(5 * X[j], 5 * Y[j], 5 * Z[j], colourSpace);
        // GetRGBXYZM packs red in the low byte; rows are 0xRRGGBB.
        rows[j] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    return rows;
}

} // namespace orbane::acquisition
