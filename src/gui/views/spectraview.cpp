/*
 * Draws the curves of a ChartModel into an off-screen picture and shows that picture with axis
 * labels, a zoom rectangle and a read-out painted on top. A model change either queues the curves
 * still to be added or, when the range or an already drawn curve differs, calls restart for a new
 * picture. Timed calls of drawStep then add curves in series order, so the event loop keeps
 * running between steps. Mouse, wheel and keys change m_zoom through setZoom, with the earlier
 * ranges kept in m_history for undo. An empty m_zoom means the range follows the model's axes.
 */
#include "views/spectraview.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orbane::gui {

namespace {

// Pixels around the plot, matched to the fixed boxes in drawLabels: on the left, a 12 pixel strip
// for the rotated title starts at 2 and the tick labels span 14 to 56, just inside 60. Change
// these values together with those boxes.
constexpr int kLeftMargin = 60, kRightMargin = 10, kTopMargin = 8, kBottomMargin = 26;

// The next "nice" number at or above v (1, 2, 2.5 or 5 times a power of ten): the scale changes
// rarely while curves of similar height keep arriving.
double niceCeil(double v) {
    // Zero and negative heights have no logarithm; an empty chart gets a height of 1.
    if (v <= 0)
        return 1;
    // For v = 0.84, p is 0.1, the multiples up to 0.5 are too small and 10 * 0.1 gives 1. The
    // small tolerance keeps a value that is a step apart from rounding noise from jumping to the
    // next one.
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (v <= m * p * (1 + 1e-9))
            return m * p;
    return 10 * p;
}

double tickStep(double span) {
    return niceTickStep(span);
}

// A tick label in plain digits, with as many decimals as the step needs.
QString tickText(double v, double step) {
    // A step of 0.05 gives -log10 = 1.3 and so 2 decimals. Subtracting 1e-9 keeps a step of 0.1 at
    // one decimal when the logarithm comes out slightly above 1.
    const int decimals = step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    // Adding up steps can leave a tiny remainder where zero is meant; it is replaced so that the
    // label doesn't read as a negative zero.
    return QString::number(std::abs(v) < step * 1e-6 ? 0.0 : v, 'f', decimals);
}

} // namespace

SpectraView::SpectraView(orbane::ChartModel *model, QWidget *parent) : QWidget(parent), m_model(model) {
    setObjectName(model->name());
    setMinimumSize(200, 120);
    // Qt doesn't clear the background for this widget, so paintEvent has to cover each pixel it is
    // asked for, either from the picture or with the base colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a button is held, and the read-out could not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    connect(model, &orbane::ChartModel::changed, this, &SpectraView::modelChanged);
    m_range = wantedRange();
    ChartTools::Actions actions;
    actions.fitAll = [this] { undoZoom(); };
    actions.undoZoom = [this] { zoomBack(); };
    actions.canUndo = [this] { return !m_history.isEmpty(); };
    // Only sets the flag that paintEvent tests for the read-out; it requests no repaint itself.
    actions.hideOverlay = [this](bool hide) { m_overlayHidden = hide; };
    // An export shows every curve, also those still waiting for their turn.
    actions.prepare = [this] {
        // drawStep stops when its time budget is used up, so it is called until no curve is left.
        // Each call draws at least one.
        while (drawing() && !m_picture.isNull())
            drawStep();
    };
    m_tools = new ChartTools(this, actions);
}

QRectF SpectraView::plotRect() const {
    return QRectF(kLeftMargin, kTopMargin, std::max(10, width() - kLeftMargin - kRightMargin),
                  std::max(10, height() - kTopMargin - kBottomMargin));
}

// The range to show: the zoom if there is one, otherwise the model's axes. In these value
// rectangles top() is the lowest y and bottom() the highest, the reverse of their look on screen.
QRectF SpectraView::wantedRange() {
    if (!m_zoom.isEmpty())
        return m_zoom;
    double ymax = 0;
    if (m_model) {
        const int n = m_model->seriesCount();
        m_maxima.resize(n);
        // New entries start at -1, which marks their maximum as not yet computed.
        m_maxRevision.resize(n, -1);
        for (int i = 0; i < n; ++i) {
            const auto &s = m_model->series(i);
            // The points are scanned only when the series' revision differs from the cached one,
            // so a new curve doesn't cost a pass over all the old ones. The maximum starts at 0,
            // so negative values don't count.
            if (m_maxRevision[i] != s.revision) {
                double m = 0;
                for (const QPointF &p : s.points)
                    m = std::max(m, p.y());
                m_maxima[i] = m;
                m_maxRevision[i] = s.revision;
            }
            if (s.active)
                ymax = std::max(ymax, m_maxima[i]);
        }
    }
    const auto &L = m_model ? m_model->left : orbane::ChartAxis{};
    const auto &B = m_model ? m_model->bottom : orbane::ChartAxis{};
    const double lo = L.automaticMinimum ? 0 : L.minimum;
    // 5 % headroom before rounding up: a highest point of 0.8 becomes 0.84 and the axis ends at 1.
    double hi = L.automaticMaximum ? niceCeil(ymax * 1.05) : L.maximum;
    // toPixel divides by the range's width and height, so neither may be zero. Fixed limits of 2
    // and 1 give an axis from 2 to 3.
    if (hi <= lo)
        hi = lo + 1;
    const double x0 = B.minimum, x1 = B.maximum > B.minimum ? B.maximum : B.minimum + 1;
    return QRectF(QPointF(x0, lo), QPointF(x1, hi));
}

// Inverse of toPixel for the current m_range. With a plot 300 pixels wide starting at 60 and a
// range of 400 to 700, pixel 210 is 550. The y term counts from the plot's bottom because pixel
// rows grow downwards.
QPointF SpectraView::toValue(const QPointF &px) const {
    const QRectF plot = plotRect();
    return QPointF(m_range.left() + (px.x() - plot.left()) / plot.width() * m_range.width(),
                   m_range.top() + (plot.bottom() - px.y()) / plot.height() * m_range.height());
}

QPointF SpectraView::toPixel(const QPointF &v, const QRectF &plot) const {
    const double fx = (v.x() - m_range.left()) / m_range.width();
    const double fy = (v.y() - m_range.top()) / m_range.height();
    return QPointF(plot.left() + fx * plot.width(), plot.bottom() - fy * plot.height());
}

void SpectraView::modelChanged() {
    if (!m_model)
        return;
    const int n = m_model->seriesCount();
    const QRectF range = wantedRange();
    // Fewer series than were drawn means that some are gone, and they can't be taken out of the
    // picture singly. While zoomed, wantedRange returns the zoom, so a higher new curve alone
    // doesn't force a redraw.
    bool full = range != m_range || n < m_drawn;
    // A curve that changed after it was drawn (cleared, refilled) needs a new picture as well.
    for (int i = 0; i < std::min(n, m_drawn) && !full; ++i)
        full = m_revisions.value(i, -1) != m_model->series(i).revision;
    m_range = range;
    if (full) {
        restart();
        return;
    }
    m_todo = n;
    // The delay lets curves that arrive close together share one step.
    if (m_drawn < m_todo)
        queueStep(kAddIntervalMs);
}

void SpectraView::queueStep(int delayMs) {
    // One pending step is enough, since drawStep reads m_todo when it runs and picks up whatever
    // was added meanwhile.
    if (m_stepQueued)
        return;
    m_stepQueued = true;
    QTimer::singleShot(delayMs, this, &SpectraView::drawStep);
}

// Starts a new picture for the current size and m_range, so callers set m_range first. The grid is
// drawn at once, the curves follow through drawStep.
void SpectraView::restart() {
    const qreal dpr = devicePixelRatioF();
    // Opaque: the picture holds background, grid and curves, so showing it is a plain copy.
    m_picture = QImage(size() * dpr, QImage::Format_RGB32);
    // Lets painters on the picture use widget coordinates while it holds the screen's full
    // resolution.
    m_picture.setDevicePixelRatio(dpr);
    m_picture.fill(palette().base().color());
    {
        QPainter p(&m_picture);
        drawGrid(p);
    }
    m_drawn = 0;
    m_todo = m_model ? m_model->seriesCount() : 0;
    // Forgets the recorded revisions; drawStep enters them again as it passes each curve.
    m_revisions.fill(-1);
    update();
    queueStep(0);
}

void SpectraView::drawGrid(QPainter &p) {
    const QRectF plot = plotRect();
    p.setPen(QColor(0xE4, 0xE4, 0xE4));
    const double xs = tickStep(m_range.width()), ys = tickStep(m_range.height());
    // Starts at the first multiple of the step inside the range: from 383 with a step of 50 that
    // is 400. The tolerance keeps the last line when the sum ends slightly above the limit.
    for (double x = std::ceil(m_range.left() / xs) * xs; x <= m_range.right() + 1e-9; x += xs) {
        const double px = toPixel(QPointF(x, m_range.top()), plot).x();
        p.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
    }
    for (double y = std::ceil(m_range.top() / ys) * ys; y <= m_range.bottom() + 1e-9; y += ys) {
        const double py = toPixel(QPointF(m_range.left(), y), plot).y();
        p.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
    }
}

void SpectraView::drawStep() {
    m_stepQueued = false;
    if (!m_model || m_picture.isNull())
        return;
    // Series may have been removed since the step was queued.
    m_todo = std::min(m_todo, m_model->seriesCount());
    if (m_drawn >= m_todo)
        return;
    QElapsedTimer clock;
    clock.start();
    QPainter p(&m_picture);
    const QRectF plot = plotRect();
    p.setClipRect(plot);
    m_revisions.resize(m_model->seriesCount());
    QPolygonF line;
    while (m_drawn < m_todo) {
        const auto &s = m_model->series(m_drawn);
        if (s.active && !s.points.isEmpty()) {
            line.resize(s.points.size());
            for (int i = 0; i < s.points.size(); ++i)
                line[i] = toPixel(s.points[i], plot);
            p.setPen(QPen(QColor(static_cast<QRgb>(s.colour)), s.penWidth));
            p.drawPolyline(line);
        }
        // Recorded for inactive and empty series too, so that a later change of their revision is
        // noticed in modelChanged.
        m_revisions[m_drawn] = s.revision;
        ++m_drawn;
        // Checked after the curve, so even one that takes longer than the budget gets done and the
        // drawing moves forward.
        if (clock.elapsed() >= kStepBudgetMs)
            break;
    }
    p.end();
    // Limited to the plot, which lets paintEvent skip the labels during the build-up.
    update(plot.toAlignedRect());
    if (m_drawn < m_todo)
        queueStep(0);
}

void SpectraView::paintEvent(QPaintEvent *e) {
    QPainter p(this);
    if (m_picture.isNull())
        p.fillRect(rect(), palette().base());
    else
        p.drawImage(e->rect(), m_picture,
                    QRectF(QPointF(e->rect().topLeft()) * m_picture.devicePixelRatio(),
                           QSizeF(e->rect().size()) * m_picture.devicePixelRatio()));
    const QRectF plot = plotRect();
    QFont f = font();
    f.setPointSize(8);
    p.setFont(f);
    p.setPen(palette().text().color());
    // Tick labels and axis titles outside the plot (only when that part is repainted).
    if (!plot.contains(QRectF(e->rect())))
        drawLabels(p);
    p.drawRect(plot);
    if (drawing())
        p.drawText(plot.adjusted(4, 2, -4, -2), Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("%1 / %2").arg(m_drawn).arg(m_todo));
    if (m_dragging) {
        p.setPen(QPen(palette().highlight().color(), 1, Qt::DashLine));
        p.drawRect(QRect(m_pressAt, m_dragTo).normalized());
    }
    if (!m_readOut.isEmpty() && !m_overlayHidden) {
        // The read-out: a tracker line through the point and a label beside it, inside the plot.
        const QPointF at = toPixel(m_readPoint, plot);
        p.setClipRect(plot);
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::DashLine));
        p.drawLine(QPointF(at.x(), plot.top()), QPointF(at.x(), plot.bottom()));
        const QRectF text = p.fontMetrics().boundingRect(m_readOut);
        QRectF box(0, 0, text.width() + 8, text.height() + 4);
        // The label sits 8 pixels right of the point and 6 above it, moves to the left side when
        // it would cross the right edge, and is then kept within the plot's height.
        box.moveBottomLeft(QPointF(at.x() + 8, std::clamp(at.y(), plot.top(), plot.bottom()) - 6));
        if (box.right() > plot.right())
            box.moveRight(at.x() - 8);
        box.moveTop(std::clamp(box.top(), plot.top(), std::max(plot.top(), plot.bottom() - box.height())));
        p.setPen(QColor(0x90, 0x90, 0x90));
        p.setBrush(QColor(255, 255, 255, 225));
        p.drawRect(box);
        p.setPen(palette().text().color());
        p.drawText(box, Qt::AlignCenter, m_readOut);
    }
}

// Uses the same steps and loops as drawGrid; a change in one needs the same change in the other,
// or labels and lines drift apart.
void SpectraView::drawLabels(QPainter &p) {
    const QRectF plot = plotRect();
    const double xs = tickStep(m_range.width()), ys = tickStep(m_range.height());
    for (double x = std::ceil(m_range.left() / xs) * xs; x <= m_range.right() + 1e-9; x += xs) {
        const double px = toPixel(QPointF(x, m_range.top()), plot).x();
        p.drawText(QRectF(px - 30, plot.bottom() + 2, 60, 14), Qt::AlignHCenter | Qt::AlignTop, tickText(x, xs));
    }
    for (double y = std::ceil(m_range.top() / ys) * ys; y <= m_range.bottom() + 1e-9; y += ys) {
        const double py = toPixel(QPointF(m_range.left(), y), plot).y();
        p.drawText(QRectF(14, py - 7, kLeftMargin - 18, 14), Qt::AlignRight | Qt::AlignVCenter, tickText(y, ys));
    }
    if (!m_model)
        return;
    if (!m_model->bottom.title.isEmpty())
        p.drawText(QRectF(plot.left(), height() - 12, plot.width(), 12), Qt::AlignHCenter, m_model->bottom.title);
    if (!m_model->left.title.isEmpty()) {
        p.save();
        p.translate(2, plot.center().y());
        // After the turn, x runs up the widget and y to the right, so the text box is as wide as
        // the plot is high.
        p.rotate(-90);
        p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), 12), Qt::AlignHCenter | Qt::AlignTop,
                   m_model->left.title);
        p.restore();
    }
}

void SpectraView::resizeEvent(QResizeEvent *) {
    restart();
}

// Saves the present view for undo, to be called before the zoom changes. An empty entry stands for
// the automatic range, which zoomBack computes afresh because curves may have come in since.
void SpectraView::pushRange() {
    m_history.push(m_zoom.isEmpty() ? std::nullopt
                                    : std::optional<ChartRange>(ChartRange{m_zoom.left(), m_zoom.right(),
                                                                           m_zoom.top(), m_zoom.bottom()}));
}

void SpectraView::setZoom(const QRectF &range) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes.
    if (!(range.width() > 0) || !(range.height() > 0))
        return;
    m_zoom = range;
    m_range = m_zoom;
    restart();
}

bool SpectraView::zoomBack() {
    if (m_history.isEmpty())
        return false;
    const std::optional<ChartRange> r = m_history.pop();
    m_zoom = r ? QRectF(QPointF(r->x0, r->y0), QPointF(r->x1, r->y1)) : QRectF();
    m_range = wantedRange();
    restart();
    return true;
}

void SpectraView::undoZoom() {
    m_history.clear();
    m_wheeling = false;
    m_zoom = QRectF();
    m_range = wantedRange();
    restart();
}

void SpectraView::mousePressEvent(QMouseEvent *e) {
    m_wheeling = false;
    if (e->button() == Qt::RightButton) {
        // Undo one zoom step; with nothing zoomed the right button opens the chart's menu.
        if (!zoomBack())
            m_tools->showMenu(e->globalPosition().toPoint());
        return;
    }
    if (e->button() == Qt::LeftButton) {
        m_pressAt = m_dragTo = e->pos();
        m_dragging = true;
    }
    if (e->button() == Qt::MiddleButton && plotRect().contains(e->pos())) {
        // Saved once at the press, so the whole pan is undone in one step.
        pushRange();
        m_panning = true;
        m_panLast = e->pos();
        setCursor(Qt::ClosedHandCursor);
    }
}

void SpectraView::mouseMoveEvent(QMouseEvent *e) {
    if (m_panning) {
        const QRectF plot = plotRect();
        const QPoint d = e->pos() - m_panLast;
        m_panLast = e->pos();
        // The range moves against the pointer, which keeps the grabbed point under it. The y sign
        // is opposite to x because values grow upwards.
        setZoom(m_range.translated(-d.x() / plot.width() * m_range.width(), d.y() / plot.height() * m_range.height()));
        return;
    }
    if (!m_dragging) {
        updateReadOut(e->pos());
        return;
    }
    m_dragTo = e->pos();
    update();
}

void SpectraView::mouseReleaseEvent(QMouseEvent *e) {
    if (m_panning && e->button() == Qt::MiddleButton) {
        m_panning = false;
        unsetCursor();
        return;
    }
    if (!m_dragging || e->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    // The drag may start or end outside the plot; only the part inside counts. Under 4 pixels
    // either way it is taken as a click and only the dashed frame is removed.
    const QRect r = QRect(m_pressAt, e->pos()).normalized().intersected(plotRect().toRect());
    if (r.width() < 4 || r.height() < 4) {
        update();
        return;
    }
    // Drag a rectangle to zoom in (as on the other charts); a right click undoes it.
    pushRange();
    setZoom(QRectF(toValue(r.bottomLeft()), toValue(r.topRight())).normalized());
}

void SpectraView::wheelEvent(QWheelEvent *e) {
    const QPoint pos = e->position().toPoint();
    const double steps = e->angleDelta().y() / 120.0;
    if (!plotRect().contains(pos) || steps == 0) {
        e->ignore();
        return;
    }
    // One run of wheel turns is one step for undo.
    if (!m_wheeling)
        pushRange();
    m_wheeling = true;
    const QPointF v = toValue(pos);
    // The factor is 0.8 per notch of 120 units: two notches forward give 0.64, one back gives
    // 1.25.
    const ChartRange z = zoomedAbout(ChartRange{m_range.left(), m_range.right(), m_range.top(), m_range.bottom()},
                                     v.x(), v.y(), std::pow(0.8, steps));
    setZoom(QRectF(QPointF(z.x0, z.y0), QPointF(z.x1, z.y1)));
    e->accept();
}

void SpectraView::keyPressEvent(QKeyEvent *e) {
    m_wheeling = false;
    if (e->key() == Qt::Key_Escape && zoomBack())
        return;
    // Not taken here: a dialog's Escape still closes it.
    e->ignore();
}

void SpectraView::leaveEvent(QEvent *) {
    m_readOut.clear();
    update();
}

void SpectraView::contextMenuEvent(QContextMenuEvent *e) {
    // A right click is handled on its press (undo zoom or menu); the menu key opens the menu.
    if (e->reason() != QContextMenuEvent::Mouse)
        m_tools->showMenu(e->globalPos());
    e->accept();
}

void SpectraView::updateReadOut(const QPoint &pos) {
    const QString before = m_readOut;
    m_readOut.clear();
    if (m_model && plotRect().contains(pos)) {
        // Holds pointers to the model's points, not copies, so the list must not outlive this
        // call. The series index goes along because inactive series are left out.
        QVector<QPair<int, const QVector<QPointF> *>> curves;
        for (int i = 0; i < m_model->seriesCount(); ++i)
            if (m_model->series(i).active)
                curves.append({i, &m_model->series(i).points});
        const QPointF v = toValue(pos);
        const ChartPoint p = nearestPoint(curves, v.x(), v.y());
        if (p.series >= 0) {
            m_readPoint = p.value;
            m_readOut = readOutText(m_model->bottom.title, m_model->left.title, p, tickStep(m_range.width()),
                                    tickStep(m_range.height()));
        }
    }
    // The old text is checked as well, so a read-out that has just vanished is wiped from the
    // screen.
    if (!m_readOut.isEmpty() || !before.isEmpty())
        update();
}

} // namespace orbane::gui
