#include "views/chartview.h"

#include <QAreaSeries>
#include <QChart>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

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
        a->setLabelsFont(small);
        a->setGridLineColor(QColor(0xE4, 0xE4, 0xE4));
    }
    m_top->setLabelsVisible(false);
    m_top->setGridLineVisible(false);
    c->addAxis(m_bottom, Qt::AlignBottom);
    c->addAxis(m_left, Qt::AlignLeft);
    c->addAxis(m_top, Qt::AlignTop);
    connect(model, &orbane::ChartModel::changed, this, &ChartView::refresh);
    // Drag a rectangle to zoom in; a right click undoes the zoom.
    setRubberBand(QChartView::RectangleRubberBand);
    refresh();
}

void ChartView::mousePressEvent(QMouseEvent *e) {
    const QRectF plot = chart()->plotArea();
    const QPointF p = chart()->mapFromScene(mapToScene(e->pos()));
    if (e->button() == Qt::RightButton) {
        undoZoom();
        e->accept();
        return;
    }
    if (e->button() == Qt::LeftButton && p.x() < plot.left() && p.y() >= plot.top() && p.y() <= plot.bottom()) {
        emit leftAxisClicked();
        e->accept();
        return;
    }
    QChartView::mousePressEvent(e);
}

void ChartView::undoZoom() {
    chart()->zoomReset();
    refresh();
}

void ChartView::refresh() {
    if (!m_model)
        return;
    ++m_refreshes;
    QChart *c = chart();
    const auto &L = m_model->left, &B = m_model->bottom;
    const double lo = L.automaticMinimum ? 0 : L.minimum;
    double hi = m_model->shownLeftMaximum();
    if (hi <= lo)
        hi = lo + 1;
    double rightTop = 0;
    for (int i = 0; i < m_model->seriesCount(); ++i)
        if (m_model->series(i).active && m_model->series(i).rightAxis)
            for (const QPointF &p : m_model->series(i).points)
                rightTop = std::max(rightTop, p.y());
    rightTop = rightTop > 0 ? rightTop * 1.05 : 1;
    // Series objects are kept and refilled; they are only created or removed when a curve starts or
    // stops being shown, so a refresh costs little more than copying the points.
    for (int i = 0; i < m_model->seriesCount(); ++i) {
        const ChartSeries &s = m_model->series(i);
        // With check boxes a hidden curve stays in the chart, drawn invisibly, so its entry stays.
        const bool shown = (s.active || m_checkBoxes) && !s.points.isEmpty();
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
            } else {
                v.series = v.line;
            }
            c->addSeries(v.series);
            for (QLegendMarker *m : c->legend()->markers(v.series))
                connect(m, &QLegendMarker::clicked, this, [this, i]() {
                    if (!m_checkBoxes || !m_model || !m_model->isSeries(i))
                        return;
                    m_model->series(i).active = !m_model->series(i).active;
                    m_model->flush();
                });
            v.top = s.topAxis;
            v.right = s.rightAxis;
            if (v.right && !m_right) {
                m_right = new QValueAxis;
                m_right->setLabelsFont(m_left->labelsFont());
                m_right->setGridLineVisible(false);
                c->addAxis(m_right, Qt::AlignRight);
            }
            v.series->attachAxis(v.top ? m_top : m_bottom);
            v.series->attachAxis(v.right ? m_right : m_left);
        }
        const double bandLo = v.right ? 0 : lo, bandHi = v.right ? rightTop : hi;
        if (v.revision != s.revision || v.bandLo != bandLo || v.bandHi != bandHi) {
            v.line->replace(clipToBand(s.points, bandLo, bandHi));
            v.revision = s.revision;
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
        const QString title = s.title.isEmpty() ? QString::number(i + 1) : s.title;
        v.series->setName(m_checkBoxes ? (s.active ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ")) + title
                                       : title);
        const auto markers = c->legend()->markers(v.series);
        for (QLegendMarker *m : markers) {
            m->setVisible(s.inLegend);
            connect(m, &QLegendMarker::clicked, this, &ChartView::legendClicked, Qt::UniqueConnection);
        }
    }
    m_left->setRange(lo, hi);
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
    m_bottom->setRange(b0, b1);
    const auto [t0, t1] = xRange(m_model->top, true);
    m_top->setRange(t0, t1);
    if (m_right)
        m_right->setRange(0, rightTop);
    m_bottom->setTitleText(B.title);
    c->setTitle(m_model->title);
    // Point marks (the peak labels) are placed once the chart has laid out its plot area.
    QTimer::singleShot(0, this, &ChartView::placeMarks);
}

void ChartView::setLegendCheckBoxes(bool on) {
    m_checkBoxes = on;
    refresh();
}

void ChartView::prepareForPicture() {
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
    const auto all = c->series();
    QXYSeries *anchor = all.isEmpty() ? nullptr : qobject_cast<QXYSeries *>(all.first());
    if (!anchor && !all.isEmpty())
        if (auto *area = qobject_cast<QAreaSeries *>(all.first()))
            anchor = area->upperSeries();
    if (!anchor)
        return;
    for (int i = 0; i < m_model->seriesCount(); ++i) {
        const auto &s = m_model->series(i);
        if (!s.active)
            continue;
        for (const auto &[pointIndex, text] : s.marks) {
            if (pointIndex < 0 || pointIndex >= s.points.size())
                continue;
            const QPointF pos = c->mapToPosition(s.points[pointIndex], all.first());
            auto *item = new QGraphicsSimpleTextItem(text, c);
            QFont f = item->font();
            f.setPointSize(8);
            item->setFont(f);
            item->setPos(pos + QPointF(6, -item->boundingRect().height() / 2));
            m_marks << item;
        }
    }
}

} // namespace orbane::gui
