/*
 * Supplies the arithmetic behind a chart's axes, zoom and cursor read-out, and the menu that
 * exports or prints the chart. The free functions keep no state and work in chart values, not
 * pixels. PNG, SVG and print output share one drawing routine, which calls back into the view to
 * update it and hide its cursor marks. Dialogs and failure messages go through replaceable
 * functions, and the last chosen folder is remembered for the next export.
 */
#include "views/charttools.h"

#include "files/atomicfile.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSvgGenerator>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbane::gui {

// The raw step is rounded up to the next round one, so there are seldom more ticks than wanted.
// Span 100 with 6 wanted gives raw 16.7 and power 10; 10 is too small, so the step is 20. A zero,
// negative or non-finite span yields 1, which keeps the logarithm valid.
double niceTickStep(double span, int wanted) {
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    const double raw = span / std::max(1, wanted);
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * p * (1 + 1e-9))
            return m * p;
    // Reached when raw lies above five times the power: span 40 with 6 wanted gives raw 6.67,
    // hence 10.
    return 10 * p;
}

int tickDecimals(double step) {
    if (!(step > 0) || step >= 1)
        return 0;
    // A step of 0.05 has -log10 of about 1.3, giving 2 decimals. The small subtraction keeps
    // rounding noise from lifting 0.1 to 2 decimals.
    return std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

// Each edge's distance from the fixed value is multiplied by the factor. With x = 2 in 0..10 and
// factor 0.5 the range becomes 1..6, and 2 still lies a fifth of the way along.
ChartRange zoomedAbout(const ChartRange &r, double x, double y, double factor) {
    return ChartRange{x - (x - r.x0) * factor, x + (r.x1 - x) * factor, y - (y - r.y0) * factor,
                      y + (r.y1 - y) * factor};
}

ChartRange shifted(const ChartRange &r, double dx, double dy) {
    return ChartRange{r.x0 + dx, r.x1 + dx, r.y0 + dy, r.y1 + dy};
}

// Curves compete by their interpolated height at x, but the winner reports its stored point, so
// the read-out shows a real sample. The points are expected in ascending x, because the neighbour
// is taken by index. On equal distances the earlier curve wins.
ChartPoint nearestPoint(const QVector<QPair<int, const QVector<QPointF> *>> &curves, double x, double y) {
    ChartPoint best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto &[index, points] : curves) {
        if (!points || points->isEmpty())
            continue;
        // The point nearest in x, and the curve's value at x between its neighbours.
        int nearest = -1;
        double dx = std::numeric_limits<double>::infinity();
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (int i = 0; i < points->size(); ++i) {
            const QPointF &p = (*points)[i];
            lo = std::min(lo, p.x());
            hi = std::max(hi, p.x());
            // Points without a finite y mark gaps: they count towards the curve's span above but
            // cannot be chosen.
            if (std::isfinite(p.y()) && std::abs(p.x() - x) < dx) {
                dx = std::abs(p.x() - x);
                nearest = i;
            }
        }
        if (nearest < 0 || x < lo - 1e-9 || x > hi + 1e-9)
            continue;
        const QPointF &p = (*points)[nearest];
        double value = p.y();
        // Picks the neighbour on the other side of x. For points (0,0) and (10,100) with x = 4,
        // the first is nearest, the second is the neighbour, and the value becomes 40. At a
        // curve's end or beside a gap the nearest point's own y stands.
        const int other = p.x() <= x ? nearest + 1 : nearest - 1;
        if (other >= 0 && other < points->size()) {
            const QPointF &q = (*points)[other];
            if (q.x() != p.x() && std::isfinite(q.y()))
                value = p.y() + (x - p.x()) / (q.x() - p.x()) * (q.y() - p.y());
        }
        const double distance = std::abs(value - y);
        if (distance < bestDistance) {
            bestDistance = distance;
            best.series = index;
            best.value = p;
        }
    }
    return best;
}

// Dividing the tick step by ten yields the extra decimal: step 2 becomes 0.2 and shows one, step
// 50 becomes 5 and shows none. The caps are 3 decimals for x and 4 for y. No point gives an empty
// text.
QString readOutText(const QString &xUnit, const QString &yUnit, const ChartPoint &p, double xStep, double yStep) {
    if (p.series < 0)
        return QString();
    // One decimal more than the ticks carry, at least whole numbers.
    const int xd = std::min(3, tickDecimals(xStep / 10)), yd = std::min(4, tickDecimals(yStep / 10));
    QString x = QString::number(p.value.x(), 'f', xd), y = QString::number(p.value.y(), 'f', yd);
    if (!xUnit.isEmpty())
        x += QLatin1Char(' ') + xUnit;
    if (!yUnit.isEmpty())
        y += QLatin1Char(' ') + yUnit;
    return x + QStringLiteral("  ") + y;
}

ChartTools::ChartTools(QWidget *view, Actions actions)
    : QObject(view), m_view(view), m_actions(std::move(actions)), m_folder(QDir::homePath()) {
    askFile = [this](const QString &title, const QString &proposed, const QString &filter) {
        return QFileDialog::getSaveFileName(m_view, title, proposed, filter);
    };
    askPrinter = [this](QPrinter &printer) {
        QPrintDialog dialog(&printer, m_view);
        return dialog.exec() == QDialog::Accepted;
    };
    tellFailure = [this](const QString &message) {
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export"), message, QMessageBox::Ok, m_view);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Shown without blocking, so the box lives on the heap and deletes itself when closed.
        box->open();
    };
}

QMenu *ChartTools::createMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ChartMenu"));
    auto add = [menu](const char *name, const QString &text, auto slot) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        // The menu is the connection's context, so the connections end with it.
        QObject::connect(a, &QAction::triggered, menu, slot);
        return a;
    };
    add("FitAllAction", QStringLiteral("&Fit all"), [this] {
        if (m_actions.fitAll)
            m_actions.fitAll();
    });
    QAction *undo = add("UndoZoomAction", QStringLiteral("&Undo zoom"), [this] {
        if (m_actions.undoZoom)
            m_actions.undoZoom();
    });
    // Evaluated once, while the menu is built; a menu kept for later would show an outdated undo
    // state.
    undo->setEnabled(m_actions.canUndo && m_actions.canUndo());
    menu->addSeparator();
    add("ExportPngAction", QStringLiteral("Export as &PNG\u2026"), [this] { exportAs(QStringLiteral("png")); });
    add("ExportSvgAction", QStringLiteral("Export as &SVG\u2026"), [this] { exportAs(QStringLiteral("svg")); });
    add("PrintAction", QStringLiteral("P&rint\u2026"), [this] { print(); });
    return menu;
}

void ChartTools::showMenu(const QPoint &globalPos) {
    QMenu *menu = createMenu(m_view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

// The menu entry decides the format, not the typed name: the suffix is added only when the name
// has none. An empty path means the operator cancelled, and nothing is reported.
void ChartTools::exportAs(const QString &suffix) {
    if (!m_view)
        return;
    const QString name = m_view->objectName().isEmpty() ? QStringLiteral("chart") : m_view->objectName();
    const QString filter = suffix == QLatin1String("png") ? QStringLiteral("PNG image (*.png)")
                                                          : QStringLiteral("SVG drawing (*.svg)");
    QString path = askFile(QStringLiteral("Export chart"), QDir(m_folder).filePath(name + QLatin1Char('.') + suffix),
                           filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;
    // Remembered before the export runs, so even a failed attempt moves the next proposal to this
    // folder.
    m_folder = QFileInfo(path).absolutePath();
    const Result r = suffix == QLatin1String("png") ? exportPng(path) : exportSvg(path);
    if (!r.ok && tellFailure)
        tellFailure(r.error);
}

// The painter must already be active on its target. Preparation comes before hiding, so marks it
// might bring back are hidden too, and the overlay returns once drawing is done.
void ChartTools::render(QPainter &painter) {
    if (m_actions.prepare)
        m_actions.prepare();
    if (m_actions.hideOverlay)
        m_actions.hideOverlay(true);
    // Without the window-background flag the view's own background is not painted; the PNG export
    // therefore fills its image white first.
    m_view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    if (m_actions.hideOverlay)
        m_actions.hideOverlay(false);
}

Result ChartTools::exportPng(const QString &path) {
    if (!m_view)
        return Result::failure(QStringLiteral("no chart"));
    QImage image(m_view->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is encoded.
        QPainter p(&image);
        render(p);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return Result::failure(QStringLiteral("cannot encode the picture %1").arg(path));
    const files::WriteResult w = files::writeFile(path, bytes);
    if (!w)
        return Result::failure(QStringLiteral("cannot write %1: %2").arg(path, w.error));
    return Result::success();
}

Result ChartTools::exportSvg(const QString &path) {
    if (!m_view)
        return Result::failure(QStringLiteral("no chart"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(m_view->size());
    // View box and size are equal, so one drawing unit matches one widget pixel.
    svg.setViewBox(QRect(QPoint(), m_view->size()));
    svg.setTitle(m_view->objectName());
    {
        // The generator completes the document when the painter ends, so the bytes are ready to
        // write only after this block.
        QPainter p(&svg);
        render(p);
    }
    const files::WriteResult w = files::writeFile(path, bytes);
    if (!w)
        return Result::failure(QStringLiteral("cannot write %1: %2").arg(path, w.error));
    return Result::success();
}

void ChartTools::print() {
    if (!m_view)
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so that it starts with the orientation matching the chart's
    // shape.
    printer.setPageOrientation(m_view->width() > m_view->height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (!askPrinter || !askPrinter(printer))
        return;
    QPainter p;
    if (!p.begin(&printer)) {
        if (tellFailure)
            tellFailure(QStringLiteral("The printer could not be started."));
        return;
    }
    // The chart as on screen, scaled to fill the page's printable width or height.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The smaller ratio keeps the proportions and fits both directions: an 800 x 400 view on a
    // 6000 x 4000 page gives 7.5 and 10, so 7.5 is used. The page is read after the dialog because
    // the operator may have changed the paper.
    const double s = std::min(page.width() / m_view->width(), page.height() / m_view->height());
    p.scale(s, s);
    render(p);
}

} // namespace orbane::gui
