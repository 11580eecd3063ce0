#pragma once

// Shows a chart model that may hold a thousand curves or more (the spectra of a memory upload). The
// curves are drawn into a cached picture: a new curve costs one polyline, and a full redraw (new
// scale, new size, zoom) is spread over several turns of the event loop, a few milliseconds each, so
// the window stays responsive however many curves there are.
//
// It is worked like every other chart (ChartView): drag to zoom, right click or Escape undoes one
// step, the wheel zooms about the cursor, a middle drag pans, the context menu fits all, exports and
// prints, and a tracker line with a label reads out the nearest point of the curve under the mouse.

#include "records/chartmodel.h"
#include "views/charttools.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QVector>
#include <QWidget>

namespace orbane::gui {

class SpectraView : public QWidget {
    Q_OBJECT

public:
    explicit SpectraView(orbane::ChartModel *model, QWidget *parent = nullptr);
    orbane::ChartModel *model() const { return m_model; }

    // Where the curves are drawn, in the view's coordinates.
    QRectF plotRect() const;
    // The value ranges shown (after automatic scaling and zoom).
    QRectF shownRange() const { return m_range; }
    // Curves drawn into the picture so far.
    int drawnCurves() const { return m_drawn; }
    // True while curves wait to be drawn.
    bool drawing() const { return m_drawn < m_todo; }
    // Fit all: every zoom step is forgotten.
    void undoZoom();
    // One zoom step back (right click, Escape); false when nothing was zoomed.
    bool zoomBack();
    bool zoomed() const { return !m_zoom.isEmpty(); }
    // The cursor read-out's text; empty when the mouse is off the curves.
    QString readOut() const { return m_readOut; }
    ChartTools *tools() const { return m_tools; }

    // Milliseconds one drawing step may take before it yields to the event loop.
    static constexpr int kStepBudgetMs = 8;
    // New curves are added to the picture at most this often (a full redraw goes on at once).
    static constexpr int kAddIntervalMs = 100;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    void modelChanged();
    void restart();
    void drawStep();
    void queueStep(int delayMs);
    void drawGrid(QPainter &p);
    QRectF wantedRange();
    QPointF toPixel(const QPointF &value, const QRectF &plot) const;
    QPointF toValue(const QPointF &pixel) const;
    void drawLabels(QPainter &p);
    void setZoom(const QRectF &range);
    void pushRange();
    void updateReadOut(const QPoint &pos);

    QPointer<orbane::ChartModel> m_model;
    QImage m_picture;
    QRectF m_range;           // x: wavelength, y: value
    QRectF m_zoom;            // empty: automatic
    QVector<int> m_revisions; // revision of each curve when it was drawn
    QVector<double> m_maxima; // largest value of each curve, by revision
    QVector<int> m_maxRevision;
    int m_drawn = 0, m_todo = 0;
    bool m_stepQueued = false;
    QPoint m_pressAt, m_dragTo, m_panLast;
    bool m_dragging = false, m_panning = false, m_wheeling = false;
    ZoomHistory m_history;
    // The read-out: the point in values, its text, and whether it is painted (not in exports).
    QPointF m_readPoint;
    QString m_readOut;
    bool m_overlayHidden = false;
    ChartTools *m_tools = nullptr;
};

} // namespace orbane::gui
