/*
 * Paints a chart model off screen. It first settles the value range, then measures legend, title
 * and axis labels with the chosen font and gives the plot rectangle the room that is left. Two
 * lambdas map values to pixels through that rectangle, so the layout must be complete before the
 * first line is drawn. Grid, clipped series, frame and legend follow in that order, which puts
 * later series on top of earlier ones.
 */
#include "report/chartpicture.h"

#include "report/pdfreports.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orbane::report {

namespace {

QColor seriesColour(const ChartSeries &s) {
    return QColor(int((s.colour >> 16) & 0xff), int((s.colour >> 8) & 0xff), int(s.colour & 0xff));
}

// A step of 1, 2 or 5 times a power of ten that divides 0..top into at most about six parts.
double niceStep(double top) {
    // For a top of 100 the raw step is 16.7 and the power 10, so 2 is the first factor that
    // reaches it and the step becomes 20.
    const double raw = top / 6;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

QString axisNumber(double v, double step) {
    // A step below 1 gets as many decimals as its first digit needs: 0.2 gives 1, 0.05 gives 2.
    const int decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step)));
    return QString::number(v, 'f', qBound(0, decimals, 6));
}

} // namespace

QImage chartPicture(const ChartModel &chart, const ChartPictureOptions &options) {
    QImage img(options.size, QImage::Format_RGB32);
    img.fill(Qt::white);
    if (img.isNull())
        return img;
    // An empty or reversed range becomes one unit wide, so toX does not divide by zero.
    const double xMin = options.xMin, xMax = options.xMax > options.xMin ? options.xMax : options.xMin + 1;

    double yMax = options.yMax;
    // Only finite points of active series within the bottom axis range count, so a peak outside
    // the picture does not flatten the visible curves. With nothing above zero the axis ends at 1.
    if (yMax <= 0) {
        for (int i = 0; i < chart.seriesCount(); ++i) {
            const ChartSeries &s = chart.series(i);
            if (!s.active)
                continue;
            for (const QPointF &pt : s.points)
                if (pt.x() >= xMin && pt.x() <= xMax && std::isfinite(pt.y()))
                    yMax = std::max(yMax, pt.y());
        }
        if (yMax <= 0)
            yMax = 1;
    }
    // An axis beyond any plausible value (or not a number) would draw without end: fall back.
    if (!std::isfinite(yMax) || yMax > 1e12)
        yMax = 1e12;

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QString family = chooseReportFont(QString());
    QFont font(family);
    // The text grows with the picture within limits: a height of 400 gives 12 pixels, 600 would
    // give 18 and is held at 16.
    font.setPixelSize(qBound(9, options.size.height() / 32, 16));
    p.setFont(font);
    const QFontMetrics fm(font);
    const int line = fm.height();

    // The legend below the chart: a colour swatch and the title of each series shown in it, wrapped
    // into rows as wide as the picture.
    struct Entry {
        QString title;
        QColor colour;
        int x, row;
    };
    QList<Entry> legend;
    const int legendLeft = 10, legendWidth = options.size.width() - 20;
    int lx = 0, rows = 0;
    for (int i = 0; i < chart.seriesCount(); ++i) {
        const ChartSeries &s = chart.series(i);
        if (!s.active || !s.inLegend || s.title.isEmpty())
            continue;
        const int w = line + 6 + fm.horizontalAdvance(s.title) + 16;
        // The test for lx > 0 lets a title wider than the row stand alone without a blank row
        // before it.
        if (lx > 0 && lx + w > legendWidth) {
            lx = 0;
            ++rows;
        }
        legend.push_back({s.title, seriesColour(s), lx, rows});
        lx += w;
    }
    const int legendHeight = legend.isEmpty() ? 0 : (rows + 1) * line + 6;

    const QString title = options.title.isEmpty() ? chart.title : options.title;
    const int top = 10 + (title.isEmpty() ? 0 : line + 6);
    // The maximum, written with the decimals of the step, plus one digit of slack stands in for
    // the widest label.
    const int leftAxisWidth = fm.horizontalAdvance(axisNumber(yMax, niceStep(yMax)) + QStringLiteral("0")) + 12 +
                              (chart.left.title.isEmpty() ? 0 : line + 4);
    const int bottomAxisHeight = line + 8 + (chart.bottom.title.isEmpty() ? 0 : line + 2);
    const QRect plot(leftAxisWidth, top, options.size.width() - leftAxisWidth - 16,
                     options.size.height() - top - bottomAxisHeight - legendHeight - 8);
    if (plot.width() < 10 || plot.height() < 10)
        return img;
    auto toX = [&](double x) { return plot.left() + (x - xMin) / (xMax - xMin) * plot.width(); };
    auto toY = [&](double y) { return plot.bottom() - y / yMax * plot.height(); };

    if (!title.isEmpty()) {
        QFont bold = font;
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(QRect(0, 6, options.size.width(), line + 4), Qt::AlignCenter, title);
        p.setFont(font);
    }

    // Grid and ticks: every 50 nm on the bottom axis, a round step on the left axis.
    const QPen gridPen(QColor(225, 225, 225), 1);
    const QPen axisPen(Qt::black, 1);
    // Starts at the first multiple of 50 inside the range: 310 to 880 gets ticks from 350 to 850.
    for (double x = std::ceil(xMin / 50) * 50; x <= xMax + 1e-9; x += 50) {
        const double px = toX(x);
        p.setPen(gridPen);
        p.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
        p.setPen(axisPen);
        p.drawLine(QPointF(px, plot.bottom()), QPointF(px, plot.bottom() + 4));
        p.drawText(QRectF(px - 40, plot.bottom() + 5, 80, line), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(x, 'f', 0));
    }
    const double step = niceStep(yMax);
    // A tick is k times the step, not a running sum, so rounding does not build up. The tolerance
    // keeps the top tick: 6 * 0.1 comes out just above 0.6 in floating point.
    for (int k = 0; k <= 100 && k * step <= yMax * (1 + 1e-9); ++k) {
        const double y = k * step;
        const double py = toY(y);
        p.setPen(gridPen);
        p.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
        p.setPen(axisPen);
        p.drawLine(QPointF(plot.left() - 4, py), QPointF(plot.left(), py));
        p.drawText(QRectF(0, py - line / 2.0, plot.left() - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                   axisNumber(y, step));
    }
    if (!chart.bottom.title.isEmpty())
        p.drawText(QRect(plot.left(), plot.bottom() + line + 6, plot.width(), line), Qt::AlignCenter,
                   chart.bottom.title);
    if (!chart.left.title.isEmpty()) {
        p.save();
        p.translate(4, plot.center().y());
        p.rotate(-90);
        // After the rotation x runs up the page, so a box as long as the plot is high, centred on
        // the origin, spans the frame.
        p.drawText(QRect(-plot.height() / 2, 0, plot.height(), line), Qt::AlignCenter, chart.left.title);
        p.restore();
    }

    // The series in their order, inside the frame.
    p.save();
    // Points outside the ranges stay in the polylines so that curves run up to the frame's edge;
    // the clip cuts off the rest.
    p.setClipRect(plot);
    for (int i = 0; i < chart.seriesCount(); ++i) {
        const ChartSeries &s = chart.series(i);
        if (!s.active || s.points.isEmpty())
            continue;
        const QColor colour = seriesColour(s);
        QPolygonF poly;
        poly.reserve(s.points.size() + 2);
        // Points that are not finite are dropped, and the line then joins their neighbours
        // straight across the gap.
        for (const QPointF &pt : s.points)
            if (std::isfinite(pt.x()) && std::isfinite(pt.y()))
                poly << QPointF(toX(pt.x()), toY(pt.y()));
        if (poly.isEmpty())
            continue;
        if (s.kind == ChartSeries::Area) {
            // The outline is closed down to the zero line at both ends. Only this copy gets the
            // two extra corners, so the curve drawn below has no vertical edges.
            QPolygonF area = poly;
            area.prepend(QPointF(poly.first().x(), toY(0)));
            area.append(QPointF(poly.last().x(), toY(0)));
            QColor fill = colour;
            fill.setAlphaF(qBound(0, 100 - s.transparency, 100) / 100.0);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPolygon(area);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, std::max(1, s.penWidth)));
        p.drawPolyline(poly);
        p.setPen(Qt::black);
        // A mark's number indexes s.points, not poly, whose indices shift when points are dropped.
        // The box ends 4 pixels above the point and grows upward by one line height per line of
        // text.
        for (const auto &mark : s.marks) {
            if (mark.first < 0 || mark.first >= s.points.size())
                continue;
            const QPointF at(toX(s.points[mark.first].x()), toY(s.points[mark.first].y()));
            const int lines = int(mark.second.count(QLatin1Char('\n'))) + 1;
            p.drawText(QRectF(at.x() - 60, at.y() - 4 - lines * line, 120, lines * line),
                       Qt::AlignHCenter | Qt::AlignBottom, mark.second);
        }
    }
    p.restore();

    p.setPen(axisPen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    const int legendTop = options.size.height() - legendHeight;
    for (const Entry &e : legend) {
        const int y = legendTop + e.row * line;
        p.fillRect(QRect(legendLeft + e.x, y + line / 4, line, line / 2), e.colour);
        p.setPen(Qt::black);
        p.drawText(QRect(legendLeft + e.x + line + 6, y, legendWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                   e.title);
    }
    return img;
}

} // namespace orbane::report
