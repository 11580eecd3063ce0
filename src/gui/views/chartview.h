#pragma once

// Shows a chart model with Qt Charts. It rebuilds its series when the model announces a change
// (coalesced by the model), never once per point.

#include "records/chartmodel.h"

#include <QChartView>
#include <QMap>
#include <QPointer>

class QValueAxis;
class QLineSeries;
class QAbstractSeries;

namespace orbane::gui {

// The points of a curve as drawn for a y axis showing lo..hi: points far outside the axis are laid on
// a line well beyond it, with the crossing points added, so the visible part is unchanged. A curve
// thousands of times taller than its axis otherwise costs the painter a polygon of that size.
QList<QPointF> clipToBand(const QList<QPointF> &points, double lo, double hi);

class ChartView : public QChartView {
    Q_OBJECT

public:
    ChartView(orbane::ChartModel *model, QWidget *parent = nullptr);
    orbane::ChartModel *model() const { return m_model; }
    // Rebuilds the picture from the model.
    void refresh();
    // Rebuilds and lays the chart out now, peak labels included, so that a grab shows all of it.
    void prepareForPicture();
    // Legend entries as check boxes: a click shows or hides its curve (the model's `active`), and a
    // hidden curve keeps its entry so that it can be shown again.
    void setLegendCheckBoxes(bool on);
    int refreshCount() const { return m_refreshes; }
    void undoZoom();

signals:
    void legendClicked();
    void leftAxisClicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;

private:
    struct Shown {
        QAbstractSeries *series = nullptr;
        QLineSeries *line = nullptr;
        bool area = false;
        bool top = false, right = false;
        int revision = -1;
        double bandLo = 0, bandHi = 0;
    };
    void placeMarks();
    QMap<int, Shown> m_shown;
    QPointer<orbane::ChartModel> m_model;
    QValueAxis *m_left = nullptr, *m_bottom = nullptr, *m_top = nullptr;
    QValueAxis *m_right = nullptr; // created for the first series on the right axis
    QList<QGraphicsItem *> m_marks;
    int m_refreshes = 0;
    bool m_checkBoxes = false;
};

} // namespace orbane::gui
