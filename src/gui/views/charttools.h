#pragma once

// What every chart window shares, whoever paints it (Qt Charts or the many-curve painter): the zoom
// history with its undo, wheel zoom and pan arithmetic, round tick steps, the cursor read-out's
// nearest point, and the context menu with "Fit all", export as PNG or SVG and printing.

#include "records/chartmodel.h"
#include "result.h"

#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>
#include <optional>

class QMenu;
class QPainter;
class QPrinter;
class QWidget;

namespace orbane::gui {

// The value ranges a chart shows: x along the bottom axis, y along the left axis.
struct ChartRange {
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    bool operator==(const ChartRange &o) const { return x0 == o.x0 && x1 == o.x1 && y0 == o.y0 && y1 == o.y1; }
    bool operator!=(const ChartRange &o) const { return !(*this == o); }
};

// A round tick step for about `wanted` ticks over span: 1, 2 or 5 times a power of ten.
double niceTickStep(double span, int wanted = 6);
// The decimals a tick label at this step needs (0 for steps of 1 and above).
int tickDecimals(double step);

// The range scaled by factor (below 1 zooms in) about the value at keeps its place on screen.
ChartRange zoomedAbout(const ChartRange &r, double x, double y, double factor);
// The range shifted by dx, dy in values.
ChartRange shifted(const ChartRange &r, double dx, double dy);

// What was shown before each zoom, pan or wheel zoom, so that undo restores it exactly: the zoomed
// ranges, or none for the automatic ranges (which then follow new data again).
class ZoomHistory {
public:
    void push(const std::optional<ChartRange> &shown) { m_steps.push_back(shown); }
    bool isEmpty() const { return m_steps.isEmpty(); }
    // What was shown before the last step; call only when not empty.
    std::optional<ChartRange> pop() { return m_steps.takeLast(); }
    void clear() { m_steps.clear(); }

private:
    QVector<std::optional<ChartRange>> m_steps;
};

// A point of a curve as the read-out shows it.
struct ChartPoint {
    int series = -1;
    QPointF value;
};

// The curve under the cursor and its point nearest to x: of the curves in `curves` (index, points in
// the chart's values), the one whose value at x lies nearest to y, then its point nearest in x.
// Curves whose span does not reach x are passed over; none when no curve is left.
ChartPoint nearestPoint(const QVector<QPair<int, const QVector<QPointF> *>> &curves, double x, double y);

// The read-out's text: the point's x and value with their units and one decimal more than the axes'
// tick steps carry, e.g. "512 nm  1335.2 AU".
QString readOutText(const QString &xUnit, const QString &yUnit, const ChartPoint &p, double xStep, double yStep);

// The context menu and the exports of one chart view. The view tells it how to fit everything,
// how to undo one zoom step, whether a zoom is there to undo, and how to hide its cursor marks
// while a picture is taken.
class ChartTools : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> fitAll;
        std::function<void()> undoZoom;
        std::function<bool()> canUndo;
        // Hides (true) or shows again (false) what belongs to the screen only (tracker, label).
        std::function<void(bool)> hideOverlay;
        // Brings the picture up to date before it is taken (curves still waiting to be drawn).
        std::function<void()> prepare;
    };
    ChartTools(QWidget *view, Actions actions);

    // A new menu (owned by the caller) with "Fit all", "Undo zoom", "Export as PNG…",
    // "Export as SVG…" and "Print…"; the actions carry object names for tests.
    QMenu *createMenu(QWidget *parent);
    void showMenu(const QPoint &globalPos);

    // The chart as the view shows it, in the view's size, without the cursor marks.
    Result exportPng(const QString &path);
    Result exportSvg(const QString &path);
    void print();

    // Asks for the file to export to (title, proposed path, filter); replaceable in tests.
    std::function<QString(const QString &title, const QString &proposed, const QString &filter)> askFile;
    // Asks for the printer; false when the operator cancels. Replaceable in tests.
    std::function<bool(QPrinter &printer)> askPrinter;
    // Tells the operator that an export failed. Replaceable in tests.
    std::function<void(const QString &message)> tellFailure;

private:
    void exportAs(const QString &suffix);
    void render(QPainter &painter);
    QPointer<QWidget> m_view;
    Actions m_actions;
    QString m_folder;
};

} // namespace orbane::gui
