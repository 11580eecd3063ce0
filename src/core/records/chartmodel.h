#pragma once

// Chart data without a screen: series with points, title, colour, pen width, active and legend flags
// and per-point marks, plus the axes with their limits and automatic switches. Readers write into it
// line by line; views observe it. `changed` is coalesced (at most about every 30 ms while data
// arrives) and `flush()` sends it at once (end of a block), so a view never repaints per point.

#include <QObject>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QVector>

#include <cstdint>

namespace orbane {

struct ChartSeries {
    enum Kind { Line, Area };
    QString title;
    Kind kind = Line;
    QVector<QPointF> points;
    QVector<QPair<int, QString>> marks; // point index, text (e.g. "1335AU\n405nm")
    std::uint32_t colour = 0x000000;    // 0xRRGGBB
    int penWidth = 1;
    int transparency = 0;   // percent, for area series (70: 30 % opaque)
    bool active = true;
    bool inLegend = true;
    bool topAxis = false;   // x on the top axis
    bool rightAxis = false; // y on the right axis (its own scale)
    // Counts changes of points and marks, so views redraw only what changed.
    int revision = 0;
};

struct ChartAxis {
    double minimum = 0;
    double maximum = 1;
    bool automaticMinimum = true;
    bool automaticMaximum = true;
    QString title;
    void setFixed(double lo, double hi) {
        minimum = lo;
        maximum = hi;
        automaticMinimum = automaticMaximum = false;
    }
};

class ChartModel : public QObject {
    Q_OBJECT

public:
    ChartModel(const QString &name, int seriesCount, QObject *parent = nullptr);

    const QString &name() const { return m_name; }
    int seriesCount() const { return static_cast<int>(m_series.size()); }
    bool isSeries(int i) const { return i >= 0 && i < m_series.size(); }
    ChartSeries &series(int i) { return m_series[i]; }
    const ChartSeries &series(int i) const { return m_series[i]; }
    // True when any series holds points.
    bool hasPoints() const;
    // The top of the left axis as a view shows it: the fixed maximum, or with an automatic maximum 5 %
    // above the highest point of the shown (active) series on the left axis, 1 when none holds points.
    double shownLeftMaximum() const;

    // Adds a line series (data chart: one per uploaded record); returns its index.
    int appendSeries(const QString &title);
    // Removes every series.
    void removeAllSeries();

    // Most points one series takes (a spectrum has 571, a point-by-point curve 288).
    static constexpr int kMaxPointsPerSeries = 65536;

    // Checked mutators: an index outside the series list is ignored, and so is a point beyond
    // kMaxPointsPerSeries.
    void clearSeries(int i);
    void addPoint(int i, double x, double y);
    void setTitle(int i, const QString &title);
    void setMark(int i, int pointIndex, const QString &text);

    ChartAxis left, bottom, top;
    QString title; // shown above the chart when not empty

    // Announces a change (coalesced) or at once.
    void touch();
    void flush();
    // Number of `changed` signals sent so far (a measure for tests and benchmarks).
    int changeCount() const { return m_changes; }

signals:
    void changed();

private:
    QString m_name;
    QVector<ChartSeries> m_series;
    QTimer m_timer;
    int m_changes = 0;
};

} // namespace orbane
