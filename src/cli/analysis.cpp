// orbane-cli analyze-peaks: the peak analysis of a curve file.

#include "command.h"

#include "acquisition/curvefiles.h"
#include "analysis/peakanalysis.h"
#include "config/userblocks.h"
#include "link/eeprommap.h"
#include "records/chartmodel.h"
#include "records/devicerecords.h"

#include <cmath>

namespace orbane::cli {

// The curve of an XML curve file analysed with the instrument's peak settings (read from the
// instrument when a port is given) or with the given ones.
int analyzePeaks(Context &c) {
    const QString file = c.args[0];
    ChartModel chart(QStringLiteral("curve"), 1);
    if (!acquisition::ReadXMLCurve(file, chart, 0, 1))
        return c.fail(kUsageError, QStringLiteral("cannot read %1").arg(file));
    if (chart.series(0).points.isEmpty())
        return c.fail(kUsageError, QStringLiteral("%1 holds no curve 1").arg(file));
    // Start from the settings a new instrument has; the instrument's own replace them when connected.
    const int defaults[] = {380, 750, 3, 405, 540, 610, 15, 8, 10, 50, 20, 10};
    for (int i = 0; i < 12; ++i)
        ORBANE.USEREE.set(link::EE_FIRSTPEAK + i, static_cast<std::int16_t>(defaults[i]));
    if (!c.opt.port.isEmpty()) {
        if (const int status = c.connect())
            return status;
        // Settings that did not arrive are not replaced by defaults or zeros: the analysis is not run.
        if (const Result r = c.link().GetPeakValues(); !r)
            return c.fail(Result::failure(QStringLiteral("peak settings not read from the instrument"),
                                          r.failedItems));
    }
    for (const QString &assignment : c.opt.settings.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int eq = assignment.indexOf(QLatin1Char('='));
        const int item = eq > 0 ? config::userItemByName(assignment.left(eq).trimmed()) : -1;
        bool ok = false;
        const int value = assignment.mid(eq + 1).trimmed().toInt(&ok);
        if (item < link::EE_FIRSTPEAK || item > link::EE_PEAKSEARCH || !ok)
            return c.fail(kUsageError,
                          QStringLiteral("--settings takes peak items, e.g. EE_PEAKMINHEIGHT=5: ") + assignment);
        ORBANE.USEREE.set(item, static_cast<std::int16_t>(value));
    }
    const analysis::peaks::PeakSettings s = analysis::peaks::peakSettingsFrom(ORBANE.USEREE);
    analysis::PeakSpectrum S{};
    for (const QPointF &pt : chart.series(0).points) {
        const long i = std::lround(pt.x()) - kSpectrumFirstNm;
        if (i >= 0 && i < kSpectrumPoints)
            S[static_cast<size_t>(i)] = pt.y();
    }
    analysis::peaks::PeakAnalysis a(s);
    const int n = a.AnalyzePeaks(S, s.firstPeak - kSpectrumFirstNm, s.lastPeak - kSpectrumFirstNm, 30);
    for (int k = 0; k < n; ++k) {
        const auto &pk = a.Peaks[static_cast<size_t>(k)];
        c.out(QStringLiteral("peak=%1 nm=%2 value=%3 permille=%4 left=%5 right=%6 hbleft=%7 hbright=%8")
                  .arg(k + 1)
                  .arg(pk.Pos + 310)
                  .arg(pk.value, 0, 'f', 5)
                  .arg(pk.Proc)
                  .arg(pk.Left + 310)
                  .arg(pk.Right + 310)
                  .arg(pk.HBLeft + 310)
                  .arg(pk.HBRight + 310));
    }
    return 0;
}

} // namespace orbane::cli
