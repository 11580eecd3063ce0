#pragma once

// The spectral reader: the first parser offered every reply line. It opens and closes spectral
// (STARTSPC ... ENDSPC, SPC/SPH points) and point-by-point (STARTCVI ... ENDCVI) blocks, fills the
// device record and writes the points into the chart selected as target (the link's CChart and
// GCurve). Which chart is which (main result chart, photon-density chart, the link's own chart, ...)
// is told through SpectralTargets; windows observe the chart models and the reader's signals.

#include "records/chartmodel.h"
#include "link/devicelink.h"

#include <QObject>
#include <QVector>

#include <functional>

namespace orbane::acquisition {

struct SpectralTargets {
    ChartModel *mainChart = nullptr;     // the main window's result chart (26 series)
    ChartModel *freqChart = nullptr;     // photon-density chart (2 series)
    ChartModel *linkChart = nullptr;     // the device-link window's own chart (22 series)
    ChartModel *verifyChart = nullptr;   // verification chart (points outside 390..709 nm are not drawn)
    ChartModel *calibRefChart = nullptr; // calibration reference chart (sets GCurve itself)
    ChartModel *dullnessChart = nullptr; // configuration window's dullness chart (sets GCurve itself)
};

class SpectralReader : public QObject, public link::LineParser {
    Q_OBJECT

public:
    explicit SpectralReader(link::TRSFrm &link, QObject *parent = nullptr);

    SpectralTargets targets;
    // The device-link window's "Zyklisch" box: successive blocks go to successive curves.
    bool zyklisch = false;
    // The main window's display range (VISGraph); 1 scales the left axis to 1.2 x MaxVIS while points arrive.
    std::function<int()> graphMode = [] { return 1; };
    // The main window's start and end frequency of the photon-density integral, THz.
    std::function<double()> startFrequency = [] { return 0.0; };
    std::function<double()> endFrequency = [] { return 0.0; };
    // Decimal separator of the numbers in the window's labels (integration time, photon integral):
    // the user's, set by the session.
    QChar decimalPoint = QLatin1Char('.');
    // Density filter of CVI points (console): off unless enabled.
    bool useDensityFilter = false;
    double filterPeakNm = 500, filterWidthNm = 50;

    // Point values of the current (or last) block that could not be read: a field cut short, not a
    // number or not finite. They are drawn as 0 (hex) or as far as they read; a calibration that must
    // not take a damaged curve refuses the block when this is not 0. Reset when a block starts.
    int damagedPoints = 0;

    // CVI bookkeeping.
    int CVICount = 0;
    Extended Dens = 0;
    Extended Densmax = 0;
    bool Spektralmessungende = false;
    QVector<int> spit; // the last SPIT line's 288 integration-time steps

    // Series roles of the main chart, from its series count n: PEAKSERIES n-11, UVDSERIES n-6,
    // REFSERIES n-5, CIESERIES n-4.
    static int PEAKSERIES(const ChartModel &c) { return c.seriesCount() - 11; }
    static int UVDSERIES(const ChartModel &c) { return c.seriesCount() - 6; }
    static int REFSERIES(const ChartModel &c) { return c.seriesCount() - 5; }
    static int CIESERIES(const ChartModel &c) { return c.seriesCount() - 4; }
    // Series roles of the link chart: AVGSERIES n-5, ITSERIES n-2, DENSSERIES n-1.
    static int AVGSERIES(const ChartModel &c) { return c.seriesCount() - 5; }
    static int ITSERIES(const ChartModel &c) { return c.seriesCount() - 2; }
    static int DENSSERIES(const ChartModel &c) { return c.seriesCount() - 1; }

    // Read-out time of an integration-time code, in the unit shown as "ms".
    static double itTime(int code, bool mainChartNotTrans);

    bool parse(link::TRSFrm &link, const QString &s, int line) override;

signals:
    void integrationLabel(const QString &text);
    void photonIntegralText(const QString &text);
    // A spectral block began (its start line arrived).
    void blockStarted();
    // A spectral block was closed (the chart is repainted; save/auto-measure settings act on it).
    void blockEnded(ChartModel *chart, int curve);
    // A block brought more point lines than a spectrum or a point-by-point curve has: the rest of
    // the block is dropped (once per block).
    void blockOverflowed(const QString &text);
    void cviEnded();
    void densityText(const QString &text);
    void labRow(const QStringList &fields);
    // An "XYZ" line filled ORBANE.XYZ (the colour values of the block being read).
    void xyzReceived();
    void spitReceived();

private:
    void startSpc(const QString &s);
    void spc(const QString &s, bool pair);
    void endSpc(const QString &s);
    void startCvi(const QString &s);
    void cvi(const QString &s);
    void endCvi();
    void peak(const QString &s);
    ChartModel *target() const;
    void dropLogLine(int line);
    // Counts the point lines of the current block; false (and one overflow signal) past the limit.
    bool takePointLine(int limit);

    link::TRSFrm &m_link;
    int m_pointLines = 0;
    bool m_overflowTold = false;
};

} // namespace orbane::acquisition
