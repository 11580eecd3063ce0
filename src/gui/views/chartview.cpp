#include "views/chartview.h"

#include <QAreaSeries>
#include <QChart>
#include <QContextMenuEvent>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QTimer>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbane::gui {

using orbane::ChartSeries;

QList<QPointF> clipToBand(const QList<QPointF> &points, double lo, double hi) {
    const double span = std::max(hi - lo, 1e-9);
    const double a = lo - 4 * span, b = hi + 4 * span;
    QList<QPointF> out;
    out.reserve(points.size());
    auto clampY = [&](const QPointF &p) { return QPointF(p.x(), std::clamp(p.y(), a, b)); };
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &p = points[i];
        if (!std::isfinite(p.y())) {
            out << p;
            continue;
        }
        if (i > 0 && std::isfinite(points[i - 1].y())) {
            const QPointF &q = points[i - 1];
            // The crossings of the band's edges between q and p, in the order the segment meets them.
            double edges[2] = {a, b};
            if (p.y() < q.y())
                std::swap(edges[0], edges[1]);
            for (double e : edges)
                if ((q.y() < e && p.y() > e) || (q.y() > e && p.y() < e)) {
                    const double t = (e - q.y()) / (p.y() - q.y());
                    out << QPointF(q.x() + t * (p.x() - q.x()), e);
                }
        }
        out << clampY(p);
    }
    return out;
}

ChartView::ChartView(orbane::ChartModel *model, QWidget *parent) : QChartView(parent), m_model(model) {
    setObjectName(model->name());
    setRenderHint(QPainter::Antialiasing);
    auto *c = new QChart;
    c->setMargins(QMargins(4, 4, 4, 4));
    c->legend()->setAlignment(Qt::AlignRight);
    QFont small = c->legend()->font();
    small.setPointSize(8);
    c->legend()->setFont(small);
    setChart(c);
    m_left = new QValueAxis;
    m_bottom = new QValueAxis;
    m_top = new QValueAxis;
    for (QValueAxis *a : {m_left, m_bottom, m_top}) {
        a->setTickType(QValueAxis::TicksDynamic);
        a->setTickAnchor(0);
        a->setLabelsFont(small);
        a->setTitleFont(small);
        a->setGridLineColor(QColor(0xE4, 0xE4, 0xE4));
    }
    m_top->setLabelsVisible(false);
    m_top->setGridLineVisible(false);
    c->addAxis(m_bottom, Qt::AlignBottom);
    c->addAxis(m_left, Qt::AlignLeft);
    c->addAxis(m_top, Qt::AlignTop);

    // The cursor read-out: a tracker line through the point and a label beside it.
    m_tracker = new QGraphicsLineItem(c);
    m_tracker->setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::DashLine));
    m_tracker->setZValue(20);
    m_tracker->hide();
    m_labelBack = new QGraphicsRectItem(c);
    m_labelBack->setBrush(QColor(255, 255, 255, 225));
    m_labelBack->setPen(QPen(QColor(0x90, 0x90, 0x90)));
    m_labelBack->setZValue(21);
    m_labelBack->hide();
    m_label = new QGraphicsSimpleTextItem(m_labelBack);
    m_label->setFont(small);
    viewport()->setMouseTracking(true);

    connect(model, &orbane::ChartModel::changed, this, &ChartView::refresh);
    // The rubber-band setting switches zooming on and off; the drag itself is handled here, so that
    // QChartView's own zoom-out on a right-button release never happens.
    setRubberBand(QChartView::RectangleRubberBand);
    m_band = new QRubberBand(QRubberBand::Rectangle, viewport());
    m_band->hide();
    ChartTools::Actions actions;
    actions.fitAll = [this] { undoZoom(); };
    actions.undoZoom = [this] { zoomBack(); };
    actions.canUndo = [this] { return zoomed(); };
    actions.hideOverlay = [this](bool hide) {
        const bool show = !hide && !m_readOut.isEmpty();
        m_tracker->setVisible(show);
        m_labelBack->setVisible(show);
    };
    m_tools = new ChartTools(this, actions);
    refresh();
}

bool ChartView::inPlot(const QPoint &viewPos) const {
    return chart()->plotArea().contains(chart()->mapFromScene(mapToScene(viewPos)));
}

QPointF ChartView::valueAt(const QPoint &viewPos) const {
    const QRectF plot = chart()->plotArea();
    const QPointF p = chart()->mapFromScene(mapToScene(viewPos));
    return QPointF(m_range.x0 + (p.x() - plot.left()) / plot.width() * (m_range.x1 - m_range.x0),
                   m_range.y0 + (plot.bottom() - p.y()) / plot.height() * (m_range.y1 - m_range.y0));
}

QPointF ChartView::toChart(const QPointF &value, bool top) const {
    const QRectF plot = chart()->plotArea();
    const double x0 = top ? m_top0 : m_range.x0, x1 = top ? m_top1 : m_range.x1;
    return QPointF(plot.left() + (value.x() - x0) / (x1 - x0) * plot.width(),
                   plot.bottom() - (value.y() - m_range.y0) / (m_range.y1 - m_range.y0) * plot.height());
}

void ChartView::pushRange() {
    m_history.push(m_zoom);
}

void ChartView::showRange(const ChartRange &r) {
    if (!(r.x1 > r.x0) || !(r.y1 > r.y0))
        return;
    m_zoom = r;
    refresh();
}

bool ChartView::zoomBack() {
    if (m_history.isEmpty())
        return false;
    m_zoom = m_history.pop();
    refresh();
    return true;
}

void ChartView::undoZoom() {
    m_history.clear();
    m_zoom.reset();
    m_wheeling = false;
    refresh();
}

void ChartView::mousePressEvent(QMouseEvent *e) {
    const QRectF plot = chart()->plotArea();
    const QPointF p = chart()->mapFromScene(mapToScene(e->pos()));
    m_wheeling = false;
    if (e->button() == Qt::RightButton) {
        // Undo one zoom step; with nothing zoomed the right button opens the chart's menu.
        if (!zoomBack())
            m_tools->showMenu(e->globalPosition().toPoint());
        e->accept();
        return;
    }
    if (e->button() == Qt::LeftButton && p.x() < plot.left() && p.y() >= plot.top() && p.y() <= plot.bottom()) {
        emit leftAxisClicked();
        e->accept();
        return;
    }
    if (zoomEnabled() && plot.contains(p)) {
        if (e->button() == Qt::LeftButton) {
            m_drag = Drag::Zoom;
            m_pressAt = e->pos();
            m_band->setGeometry(QRect(m_pressAt, QSize()));
            m_band->show();
            e->accept();
            return;
        }
        if (e->button() == Qt::MiddleButton) {
            pushRange();
            m_drag = Drag::Pan;
            m_panLast = e->pos();
            viewport()->setCursor(Qt::ClosedHandCursor);
            e->accept();
            return;
        }
    }
    QChartView::mousePressEvent(e);
}

void ChartView::mouseMoveEvent(QMouseEvent *e) {
    if (m_drag == Drag::Zoom) {
        m_band->setGeometry(QRect(m_pressAt, e->pos()).normalized());
        return;
    }
    if (m_drag == Drag::Pan) {
        const QRectF plot = chart()->plotArea();
        const QPoint d = e->pos() - m_panLast;
        m_panLast = e->pos();
        showRange(shifted(m_range, -d.x() / plot.width() * (m_range.x1 - m_range.x0),
                          d.y() / plot.height() * (m_range.y1 - m_range.y0)));
        return;
    }
    updateReadOut(e->pos());
    QChartView::mouseMoveEvent(e);
}

void ChartView::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::RightButton) {
        e->accept(); // handled on the press
        return;
    }
    if (m_drag == Drag::Zoom && e->button() == Qt::LeftButton) {
        m_drag = Drag::None;
        m_band->hide();
        const QRect plot = mapFromScene(chart()->mapToScene(chart()->plotArea())).boundingRect();
        const QRect r = QRect(m_pressAt, e->pos()).normalized().intersected(plot);
        if (r.width() >= 4 && r.height() >= 4) {
            const QPointF a = valueAt(r.topLeft()), b = valueAt(r.bottomRight());
            pushRange();
            showRange(ChartRange{std::min(a.x(), b.x()), std::max(a.x(), b.x()), std::min(a.y(), b.y()),
                                 std::max(a.y(), b.y())});
        }
        e->accept();
        return;
    }
    if (m_drag == Drag::Pan && e->button() == Qt::MiddleButton) {
        m_drag = Drag::None;
        viewport()->unsetCursor();
        e->accept();
        return;
    }
    QChartView::mouseReleaseEvent(e);
}

void ChartView::wheelEvent(QWheelEvent *e) {
    const QPoint pos = e->position().toPoint();
    const double steps = e->angleDelta().y() / 120.0;
    if (!zoomEnabled() || !inPlot(pos) || steps == 0) {
        QChartView::wheelEvent(e);
        return;
    }
    // One run of wheel turns is one step for undo.
    if (!m_wheeling)
        pushRange();
    m_wheeling = true;
    const QPointF v = valueAt(pos);
    showRange(zoomedAbout(m_range, v.x(), v.y(), std::pow(0.8, steps)));
    updateReadOut(pos);
    e->accept();
}

void ChartView::keyPressEvent(QKeyEvent *e) {
    m_wheeling = false;
    if (e->key() == Qt::Key_Escape && zoomBack()) {
        e->accept();
        return;
    }
    // Not taken here: a dialog's Escape still closes it.
    e->ignore();
}

void ChartView::leaveEvent(QEvent *e) {
    hideReadOut();
    QChartView::leaveEvent(e);
}

void ChartView::contextMenuEvent(QContextMenuEvent *e) {
    // A right click is handled on its press (undo zoom or menu); the menu key opens the menu.
    if (e->reason() != QContextMenuEvent::Mouse)
        m_tools->showMenu(e->globalPos());
    e->accept();
}

void ChartView::hideReadOut() {
    m_readOut.clear();
    m_tracker->hide();
    m_labelBack->hide();
}

void ChartView::updateReadOut(const QPoint &viewPos) {
    if (!m_model || !inPlot(viewPos)) {
        hideReadOut();
        return;
    }
    const bool comparing = m_compare != analysis::CompareMode::Curves;
    QVector<QPair<int, const QVector<QPointF> *>> curves;
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
        const int i = it.key();
        if (!it->series || it->top || it->right || !m_model->isSeries(i) || !m_model->series(i).active)
            continue;
        const auto cmp = m_comparedPoints.constFind(i);
        curves.append({i, comparing && cmp != m_comparedPoints.cend() ? &cmp.value() : &m_model->series(i).points});
    }
    const QPointF v = valueAt(viewPos);
    const ChartPoint p = nearestPoint(curves, v.x(), v.y());
    if (p.series < 0) {
        hideReadOut();
        return;
    }
    m_readOut = readOutText(m_bottom->titleText(), m_left->titleText(), p, m_bottom->tickInterval(),
                            m_left->tickInterval());
    const QRectF plot = chart()->plotArea();
    const QPointF at = toChart(p.value, false);
    m_tracker->setLine(QLineF(at.x(), plot.top(), at.x(), plot.bottom()));
    m_label->setText(m_readOut);
    const QRectF text = m_label->boundingRect();
    m_label->setPos(3, 1);
    QRectF box(0, 0, text.width() + 6, text.height() + 2);
    // Beside the point, inside the plot, on the side with room.
    QPointF corner(at.x() + 8, std::clamp(at.y(), plot.top(), plot.bottom()) - box.height() - 6);
    if (corner.x() + box.width() > plot.right())
        corner.setX(at.x() - 8 - box.width());
    corner.setY(std::clamp(corner.y(), plot.top(), std::max(plot.top(), plot.bottom() - box.height())));
    m_labelBack->setRect(box);
    m_labelBack->setPos(corner);
    m_tracker->show();
    m_labelBack->show();
}

void ChartView::setComparison(analysis::CompareMode mode, int referenceSeries, const QVector<int> &curves) {
    m_compare = mode;
    m_reference = referenceSeries;
    m_compared = curves;
    // The values change their meaning: the zoom steps no longer apply.
    undoZoom();
}

QVector<QPointF> ChartView::shownPoints(int i) const {
    if (m_compare != analysis::CompareMode::Curves)
        return m_comparedPoints.value(i);
    return m_model && m_model->isSeries(i) ? m_model->series(i).points : QVector<QPointF>();
}

void ChartView::refresh() {
    if (!m_model)
        return;
    ++m_refreshes;
    QChart *c = chart();
    const auto &L = m_model->left, &B = m_model->bottom;
    const bool comparing = m_compare != analysis::CompareMode::Curves && m_model->isSeries(m_reference);
    m_comparedPoints.clear();
    if (comparing) {
        const ChartSeries &ref = m_model->series(m_reference);
        for (int i : std::as_const(m_compared))
            if (m_model->isSeries(i) && i != m_reference && m_model->series(i).active &&
                !m_model->series(i).points.isEmpty())
                m_comparedPoints.insert(i, analysis::compareCurve(m_model->series(i).points, ref.points, m_compare));
    }
    double lo, hi;
    if (comparing) {
        // Differences and ratios have their own scale: the span of the compared curves.
        lo = std::numeric_limits<double>::infinity();
        hi = -lo;
        for (const auto &points : std::as_const(m_comparedPoints))
            for (const QPointF &p : points)
                if (std::isfinite(p.y())) {
                    lo = std::min(lo, p.y());
                    hi = std::max(hi, p.y());
                }
        if (lo > hi) {
            lo = 0;
            hi = 1;
        }
        const double pad = hi > lo ? 0.05 * (hi - lo) : std::max(1.0, std::abs(hi));
        lo -= pad;
        hi += pad;
    } else {
        lo = L.automaticMinimum ? 0 : L.minimum;
        hi = m_model->shownLeftMaximum();
        if (hi <= lo)
            hi = lo + 1;
    }
    double rightTop = 0;
    for (int i = 0; i < m_model->seriesCount(); ++i)
        if (m_model->series(i).active && m_model->series(i).rightAxis)
            for (const QPointF &p : m_model->series(i).points)
                rightTop = std::max(rightTop, p.y());
    m_rightTop = rightTop = rightTop > 0 ? rightTop * 1.05 : 1;
    // An automatic x axis spans the points of the shown curves on it; a fixed one its limits.
    auto xRange = [this](const ChartAxis &a, bool top) {
        double from = a.minimum, to = a.maximum;
        if (a.automaticMinimum && a.automaticMaximum) {
            bool any = false;
            for (int i = 0; i < m_model->seriesCount(); ++i) {
                const ChartSeries &s = m_model->series(i);
                if (!s.active || s.topAxis != top)
                    continue;
                for (const QPointF &p : s.points) {
                    from = any ? std::min(from, p.x()) : p.x();
                    to = any ? std::max(to, p.x()) : p.x();
                    any = true;
                }
            }
        }
        return std::pair{from, to > from ? to : from + 1};
    };
    const auto [b0, b1] = xRange(B, false);
    const auto [t0, t1] = xRange(m_model->top, true);
    m_auto = ChartRange{b0, b1, lo, hi};
    m_range = m_zoom.value_or(m_auto);
    // The top and right axes follow a zoom of the bottom and left ones in proportion.
    m_top0 = t0 + (m_range.x0 - b0) / (b1 - b0) * (t1 - t0);
    m_top1 = t0 + (m_range.x1 - b0) / (b1 - b0) * (t1 - t0);
    const double right0 = (m_range.y0 - lo) / (hi - lo) * rightTop, right1 = (m_range.y1 - lo) / (hi - lo) * rightTop;

    // Series objects are kept and refilled; they are only created or removed when a curve starts or
    // stops being shown, so a refresh costs little more than copying the points.
    bool newArea = false;
    for (int i = 0; i < m_model->seriesCount(); ++i) {
        const ChartSeries &s = m_model->series(i);
        // With check boxes a hidden curve stays in the chart, drawn invisibly, so its entry stays.
        const bool shown = comparing ? m_comparedPoints.contains(i) : (s.active || m_checkBoxes) && !s.points.isEmpty();
        Shown &v = m_shown[i];
        const bool wantArea = s.kind == ChartSeries::Area;
        if (v.series && (!shown || v.area != wantArea || v.top != s.topAxis || v.right != s.rightAxis)) {
            c->removeSeries(v.series);
            delete v.series;
            v = Shown{};
        }
        if (!shown)
            continue;
        const QColor colour(static_cast<QRgb>(s.colour));
        if (!v.series) {
            v.line = new QLineSeries;
            v.area = wantArea;
            if (wantArea) {
                auto *area = new QAreaSeries(v.line);
                v.series = area;
                newArea = true;
            } else {
                v.series = v.line;
            }
            c->addSeries(v.series);
            v.top = s.topAxis;
            v.right = s.rightAxis;
            if (v.right && !m_right) {
                m_right = new QValueAxis;
                m_right->setTickType(QValueAxis::TicksDynamic);
                m_right->setTickAnchor(0);
                m_right->setLabelsFont(m_left->labelsFont());
                m_right->setTitleFont(m_left->titleFont());
                m_right->setGridLineVisible(false);
                c->addAxis(m_right, Qt::AlignRight);
            }
            v.series->attachAxis(v.top ? m_top : m_bottom);
            v.series->attachAxis(v.right ? m_right : m_left);
        }
        const double bandLo = v.right ? right0 : m_range.y0, bandHi = v.right ? right1 : m_range.y1;
        const int compareKey =
            comparing ? static_cast<int>(m_compare) + 4 * m_model->series(m_reference).revision : -1;
        if (v.revision != s.revision || v.compareKey != compareKey || v.bandLo != bandLo || v.bandHi != bandHi) {
            v.line->replace(clipToBand(comparing ? m_comparedPoints.value(i) : s.points, bandLo, bandHi));
            v.revision = s.revision;
            v.compareKey = compareKey;
            v.bandLo = bandLo;
            v.bandHi = bandHi;
        }
        if (wantArea) {
            auto *area = static_cast<QAreaSeries *>(v.series);
            QColor fill = colour;
            // The series' transparency when it has one, else a light fill that keeps lines below visible.
            fill.setAlpha(s.transparency > 0 ? std::clamp(255 * (100 - s.transparency) / 100, 0, 255) : 110);
            area->setBrush(fill);
            area->setPen(QPen(colour, 1));
        } else {
            v.line->setPen(QPen(colour, s.penWidth + 0.5));
        }
        if (m_checkBoxes && !s.active) {
            // Hidden: nothing of the curve is drawn, its legend entry stays (unchecked).
            if (wantArea) {
                static_cast<QAreaSeries *>(v.series)->setBrush(Qt::NoBrush);
                static_cast<QAreaSeries *>(v.series)->setPen(Qt::NoPen);
            } else {
                v.line->setPen(Qt::NoPen);
            }
        }
    }
    if (newArea)
        restackAreasBelowLines();
    wireMarkers();

    // Round tick steps (1, 2 or 5 times a power of ten) on every axis, whatever its range.
    // The step goes first: the axis lays out its ticks on every change, and the old step over a new,
    // much wider range would make thousands of them.
    auto setAxis = [](QValueAxis *a, double from, double to) {
        const double step = niceTickStep(to - from);
        if (a->tickInterval() != step) {
            a->setTickInterval(step);
            a->setLabelFormat(QStringLiteral("%.%1f").arg(tickDecimals(step)));
        }
        a->setRange(from, to);
    };
    setAxis(m_left, m_range.y0, m_range.y1);
    setAxis(m_bottom, m_range.x0, m_range.x1);
    setAxis(m_top, m_top0, m_top1);
    if (m_right)
        setAxis(m_right, right0, right1);
    m_bottom->setTitleText(B.title);
    m_left->setTitleText(comparing && m_compare == analysis::CompareMode::Ratio ? QStringLiteral("ratio") : L.title);
    c->setTitle(m_model->title);
    // Point marks (the peak labels) are placed once the chart has laid out its plot area.
    QTimer::singleShot(0, this, &ChartView::placeMarks);
}

void ChartView::restackAreasBelowLines() {
    // Qt Charts paints series in the order they were added: filled areas (peak areas, the CIE
    // overlay, the reference) go first so that the curves stay visible above them.
    QChart *c = chart();
    QList<QAbstractSeries *> lines;
    bool needed = false;
    for (QAbstractSeries *s : c->series()) {
        if (s->type() == QAbstractSeries::SeriesTypeArea)
            needed = needed || !lines.isEmpty();
        else
            lines << s;
    }
    if (!needed)
        return;
    for (QAbstractSeries *s : std::as_const(lines)) {
        const auto axes = s->attachedAxes();
        c->removeSeries(s);
        c->addSeries(s);
        for (QAbstractAxis *a : axes)
            s->attachAxis(a);
    }
}

void ChartView::wireMarkers() {
    QChart *c = chart();
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        const int i = it.key();
        if (!it->series || !m_model->isSeries(i))
            continue;
        const ChartSeries &s = m_model->series(i);
        const QString title = s.title.isEmpty() ? QString::number(i + 1) : s.title;
        it->series->setName(m_checkBoxes ? (s.active ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ")) + title
                                         : title);
        for (QLegendMarker *m : c->legend()->markers(it->series)) {
            m->setVisible(s.inLegend);
            if (m->property("orbaneWired").toBool())
                continue;
            m->setProperty("orbaneWired", true);
            connect(m, &QLegendMarker::clicked, this, [this, i]() {
                if (!m_checkBoxes || !m_model || !m_model->isSeries(i))
                    return;
                m_model->series(i).active = !m_model->series(i).active;
                m_model->flush();
            });
            connect(m, &QLegendMarker::clicked, this, &ChartView::legendClicked);
        }
    }
}

void ChartView::setLegendCheckBoxes(bool on) {
    m_checkBoxes = on;
    refresh();
}

void ChartView::prepareForPicture() {
    hideReadOut();
    refresh();
    // The plot area is known once the chart has been laid out: render once, then place the labels.
    grab();
    placeMarks();
}

void ChartView::placeMarks() {
    if (!m_model)
        return;
    QChart *c = chart();
    for (QGraphicsItem *m : std::as_const(m_marks))
        delete m;
    m_marks.clear();
    if (m_compare != analysis::CompareMode::Curves)
        return; // the marks belong to the curves' own values
    const QRectF plot = c->plotArea();
    if (plot.width() < 2 || plot.height() < 2)
        return;
    // The drawn curves in pixels: a label sits above every curve at its own width.
    QVector<QPolygonF> drawn;
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
        if (!it->series || it->right || !m_model->isSeries(it.key()) || !m_model->series(it.key()).active)
            continue;
        QPolygonF line;
        for (const QPointF &p : m_model->series(it.key()).points)
            line << toChart(p, it->top);
        drawn << line;
    }
    auto highestCurve = [&drawn](double from, double to) {
        double top = std::numeric_limits<double>::infinity();
        for (const QPolygonF &line : std::as_const(drawn))
            for (const QPointF &p : line)
                if (p.x() >= from && p.x() <= to)
                    top = std::min(top, p.y());
        return top;
    };
    QList<QRectF> placed;
    QFont f = font();
    f.setPointSize(8);
    for (int i = 0; i < m_model->seriesCount(); ++i) {
        const auto &s = m_model->series(i);
        if (!s.active)
            continue;
        for (const auto &[pointIndex, text] : s.marks) {
            if (pointIndex < 0 || pointIndex >= s.points.size())
                continue;
            const QPointF pos = toChart(s.points[pointIndex], s.topAxis);
            if (!plot.adjusted(-1, -1, 1, 1).contains(pos))
                continue;
            auto *item = new QGraphicsSimpleTextItem(text, c);
            item->setFont(f);
            item->setZValue(10);
            const QSizeF size = item->boundingRect().size();
            // Centred above its point and above the curves under it, then moved up past the labels
            // already placed.
            // Without room above the plot's top, beside the point instead: right of it, else left.
            auto place = [&](double left, bool beside = false) {
                QRectF r(left, pos.y() - 6 - size.height(), size.width(), size.height());
                r.moveLeft(std::clamp(r.left(), plot.left(), std::max(plot.left(), plot.right() - r.width())));
                const double clear = highestCurve(r.left() - 2, r.right() + 2) - 3;
                r.moveBottom(beside ? clear : std::min(r.bottom(), clear));
                for (bool moved = true; moved;) {
                    moved = false;
                    for (const QRectF &o : std::as_const(placed))
                        if (r.intersects(o.adjusted(-2, -2, 2, 2))) {
                            r.moveBottom(o.top() - 3);
                            moved = true;
                        }
                }
                return r;
            };
            QRectF r = place(pos.x() - size.width() / 2);
            // Beside a peak the curve falls away: the first place to the right (else the left) where
            // the label fits between the plot's top and the curves.
            for (int side : {1, -1})
                for (double d = 8; r.top() < plot.top() && d < 240; d += 4)
                    r = place(side > 0 ? pos.x() + d : pos.x() - d - size.width(), true);
            if (r.top() < plot.top())
                r = place(pos.x() - size.width() / 2);
            if (r.top() < plot.top())
                r.moveTop(plot.top());
            item->setPos(r.topLeft());
            placed << r;
            m_marks << item;
            // A leader line when the label had to move away from its point.
            const QPointF near(std::clamp(pos.x(), r.left(), r.right()), std::clamp(pos.y(), r.top(), r.bottom()));
            if (QLineF(pos, near).length() > 10) {
                auto *leader = new QGraphicsLineItem(QLineF(pos, near), c);
                leader->setPen(QPen(QColor(0x80, 0x80, 0x80), 0.8));
                leader->setZValue(10);
                m_marks << leader;
            }
        }
    }
}

} // namespace orbane::gui
