#pragma once

// Shows a chart model with Qt Charts. It rebuilds its series when the model announces a change
// (coalesced by the model), never once per point.
//
// Working with it: drag a rectangle to zoom, right click or Escape undoes one zoom step (restoring
// exactly the ranges shown before), the wheel zooms about the cursor, a middle drag pans, and the
// context menu (right click when nothing is zoomed, or the menu key) fits all, exports PNG or SVG and
// prints. A tracker line and a label read out the nearest point of the curve under the mouse.

#include "analysis/comparison.h"
#include "records/chartmodel.h"
#include "views/charttools.h"

#include <QChartView>
#include <QMap>
#include <QPointer>

#include <optional>

class QValueAxis;
class QLineSeries;
class QAbstractSeries;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QRubberBand;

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
    // Rebuilds and lays the chart out now, peak labels included, so that a grab shows all of it
    // (without the cursor read-out).
    void prepareForPicture();
    // Legend entries as check boxes: a click shows or hides its curve (the model's `active`), and a
    // hidden curve keeps its entry so that it can be shown again.
    void setLegendCheckBoxes(bool on);
    int refreshCount() const { return m_refreshes; }
    // Fit all: every zoom step is forgotten and the automatic (or fixed) ranges are shown.
    void undoZoom();
    // One zoom step back (right click, Escape); false when nothing was zoomed.
    bool zoomBack();
    bool zoomed() const { return m_zoom.has_value(); }
    // The ranges shown now: bottom (x) and left (y) axis.
    ChartRange shownRange() const { return m_range; }
    // Zooming, panning and wheel zoom follow QChartView's rubber-band setting: with NoRubberBand the
    // scale stays as the model sets it.
    bool zoomEnabled() const { return rubberBand() != QChartView::NoRubberBand; }

    // Curves shown against a reference: each of `curves` as difference or ratio to the reference
    // series; every other series is left out while the comparison is on. `Curves` shows the model as
    // it is.
    void setComparison(analysis::CompareMode mode, int referenceSeries, const QVector<int> &curves);
    analysis::CompareMode comparison() const { return m_compare; }
    // The points series i is drawn with (after a comparison).
    QVector<QPointF> shownPoints(int i) const;

    // The cursor read-out's text ("512 nm  1335.2 AU"); empty when the mouse is off the curves.
    QString readOut() const { return m_readOut; }
    ChartTools *tools() const { return m_tools; }

signals:
    void legendClicked();
    void leftAxisClicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    struct Shown {
        QAbstractSeries *series = nullptr;
        QLineSeries *line = nullptr;
        bool area = false;
        bool top = false, right = false;
        int revision = -1;
        int compareKey = -1;
        double bandLo = 0, bandHi = 0;
    };
    void placeMarks();
    void restackAreasBelowLines();
    void wireMarkers();
    void showRange(const ChartRange &r);
    void pushRange();
    void updateReadOut(const QPoint &viewPos);
    void hideReadOut();
    QPointF valueAt(const QPoint &viewPos) const;
    QPointF toChart(const QPointF &value, bool top) const;
    bool inPlot(const QPoint &viewPos) const;
    QMap<int, Shown> m_shown;
    QPointer<orbane::ChartModel> m_model;
    QValueAxis *m_left = nullptr, *m_bottom = nullptr, *m_top = nullptr;
    QValueAxis *m_right = nullptr; // created for the first series on the right axis
    QList<QGraphicsItem *> m_marks;
    int m_refreshes = 0;
    bool m_checkBoxes = false;

    // Zoom: the ranges shown when zoomed (none: automatic), the ones before each step, and the
    // top axis' range that goes with the bottom one.
    std::optional<ChartRange> m_zoom;
    ZoomHistory m_history;
    ChartRange m_range, m_auto;
    double m_top0 = 0, m_top1 = 1, m_rightTop = 1;
    enum class Drag { None, Zoom, Pan } m_drag = Drag::None;
    QPoint m_pressAt, m_panLast;
    bool m_wheeling = false;
    QRubberBand *m_band = nullptr;

    analysis::CompareMode m_compare = analysis::CompareMode::Curves;
    int m_reference = -1;
    QVector<int> m_compared;
    QMap<int, QVector<QPointF>> m_comparedPoints;

    QGraphicsLineItem *m_tracker = nullptr;
    QGraphicsRectItem *m_labelBack = nullptr;
    QGraphicsSimpleTextItem *m_label = nullptr;
    QString m_readOut;
    ChartTools *m_tools = nullptr;
};

} // namespace orbane::gui
