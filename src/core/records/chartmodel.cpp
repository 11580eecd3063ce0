/*
 * Holds chart series and gathers their changes into few signals. A mutator that changes something
 * calls touch(), which starts a 30 ms single-shot timer; the timer or a direct flush() then emits
 * changed(). Changes of points and marks also raise the series' revision. Writing through the
 * non-const series() does neither, so such a writer must call touch() itself.
 */
#include "records/chartmodel.h"

#include <algorithm>

namespace orbane {

ChartModel::ChartModel(const QString &name, int seriesCount, QObject *parent)
    : QObject(parent), m_name(name), m_series(std::max(0, seriesCount)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(30);
    connect(&m_timer, &QTimer::timeout, this, &ChartModel::flush);
}

bool ChartModel::hasPoints() const {
    for (const ChartSeries &s : m_series)
        if (!s.points.isEmpty())
            return true;
    return false;
}

// The search starts at 0, so a chart with only negative values also gets 1; a highest point of 200
// gives 210.
double ChartModel::shownLeftMaximum() const {
    if (!left.automaticMaximum)
        return left.maximum;
    double top = 0;
    for (const ChartSeries &s : m_series)
        if (s.active && !s.rightAxis)
            for (const QPointF &p : s.points)
                top = std::max(top, p.y());
    return top > 0 ? top * 1.05 : 1.0;
}

int ChartModel::appendSeries(const QString &title) {
    ChartSeries s;
    s.title = title;
    m_series.append(s);
    touch();
    return static_cast<int>(m_series.size()) - 1;
}

void ChartModel::removeAllSeries() {
    m_series.clear();
    touch();
}

void ChartModel::clearSeries(int i) {
    if (!isSeries(i))
        return;
    m_series[i].points.clear();
    m_series[i].marks.clear();
    ++m_series[i].revision;
    touch();
}

void ChartModel::addPoint(int i, double x, double y) {
    // A curve never needs more points than this; a peer that keeps sending cannot fill the memory.
    if (!isSeries(i) || m_series[i].points.size() >= kMaxPointsPerSeries)
        return;
    m_series[i].points.append(QPointF(x, y));
    ++m_series[i].revision;
    touch();
}

void ChartModel::setTitle(int i, const QString &title) {
    if (!isSeries(i))
        return;
    m_series[i].title = title;
    touch();
}

// Marks add up, even for the same point, until clearSeries(); pointIndex is stored unchecked.
void ChartModel::setMark(int i, int pointIndex, const QString &text) {
    if (!isSeries(i))
        return;
    m_series[i].marks.append(qMakePair(pointIndex, text));
    ++m_series[i].revision;
    touch();
}

// A running timer is not restarted, otherwise steady data arriving faster than every 30 ms would
// put off the signal for good.
void ChartModel::touch() {
    if (!m_timer.isActive())
        m_timer.start();
}

void ChartModel::flush() {
    m_timer.stop();
    ++m_changes;
    emit changed();
}

} // namespace orbane
