// Working with the charts on the offscreen platform: zoom and its undo, the cursor read-out, exports,
// the automatic range with "ALL", the comparison with a reference curve and the colour values of the
// last measurement. Every behaviour is checked on both kinds of chart view where both have it.

#include "guifixture.h"

#include "acquisition/spectralreader.h"
#include "analysis/colorimetry.h"
#include "analysis/numeric.h"
#include "views/charttools.h"
#include "views/chartview.h"
#include "views/spectralpage.h"
#include "views/spectraview.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

using namespace orbane;
using namespace orbane::gui;

namespace {

// Swings 100 either way about 200: the sine is 0 at 400 nm, giving 200, and reaches its top of 300
// near 478.5 nm. The same function fills the chart and supplies the expected read-outs, so the two
// cannot drift apart.
double upper(double x) {
    return 200 + 100 * std::sin((x - 400) / 50);
}
// Stays 80 below the lowest point of the wave, so a mouse position a few units from either curve
// has one clearly nearest curve.
constexpr double kLower = 20;

// A chart with two curves: a wave between 100 and 300 and a flat line at 20, 400..700 nm.
std::unique_ptr<orbane::ChartModel> twoCurves(bool spectraView) {
    // Series 0 and 1 must exist before they are coloured and filled below: one branch asks the
    // constructor for two, the other starts with none and appends them in the same order.
    auto m = std::make_unique<orbane::ChartModel>(QStringLiteral("TestChart"), spectraView ? 0 : 2);
    if (spectraView) {
        m->appendSeries(QStringLiteral("upper"));
        m->appendSeries(QStringLiteral("lower"));
    }
    // A fixed bottom range keeps the starting x axis independent of the points, so the zoom tests
    // have a known range to come back to.
    m->bottom.setFixed(400, 700);
    m->bottom.title = QStringLiteral("nm");
    m->left.title = QStringLiteral("AU");
    // Pure red is what the export test looks for among the pixels of the picture; changing it here
    // means changing the thresholds there.
    m->series(0).colour = 0xFF0000;
    m->series(1).colour = 0x0000FF;
    // One point per whole nanometre, 301 on each curve. The read-out test relies on this spacing
    // when it expects 512.1 to snap to 512.
    for (int x = 400; x <= 700; ++x) {
        m->addPoint(0, x, upper(x));
        m->addPoint(1, x, kLower);
    }
    // Flushed once after the last point, before a view is built on the model.
    m->flush();
    return m;
}

// One chart view of either kind, seen through what the operator sees: the ranges of its axes, its
// plot area, its read-out.
struct View {
    // Declared before the widget because members are destroyed in reverse order: the widget holds
    // a plain pointer to the model and has to go first.
    std::unique_ptr<orbane::ChartModel> model;
    std::unique_ptr<QWidget> widget;
    // Exactly one of these two is set, and the methods below choose their branch by it. Neither
    // owns anything; both point at the object held by widget.
    ChartView *chart = nullptr;
    SpectraView *spectra = nullptr;

    explicit View(bool spectraView) : model(twoCurves(spectraView)) {
        // The assignment inside reset() keeps the typed pointer while ownership goes to widget.
        if (spectraView)
            widget.reset(spectra = new SpectraView(model.get()));
        else
            widget.reset(chart = new ChartView(model.get()));
        // Large enough for the plot area to pass laidOut() once axes and titles have taken their
        // share.
        widget->resize(640, 360);
        widget->show();
    }
    // Where the mouse events go.
    QWidget *input() const { return chart ? chart->viewport() : widget.get(); }
    ChartTools *tools() const { return chart ? chart->tools() : spectra->tools(); }
    QString readOut() const { return chart ? chart->readOut() : spectra->readOut(); }
    // The ranges shown: for Qt Charts those its bottom and left axes carry.
    QRectF shown() const {
        // Here, as in the other branch, the values of the y axis grow from top() to bottom() of
        // the rectangle.
        if (spectra)
            return spectra->shownRange();
        // The axes are told apart by their alignment, so the order in which the chart lists them
        // does not matter. If either is missing or is not a value axis, an empty rectangle comes
        // back.
        QValueAxis *x = nullptr, *y = nullptr;
        for (QAbstractAxis *a : chart->chart()->axes())
            if (a->alignment() == Qt::AlignBottom)
                x = qobject_cast<QValueAxis *>(a);
            else if (a->alignment() == Qt::AlignLeft)
                y = qobject_cast<QValueAxis *>(a);
        // Built from the low corner and the high corner: top() is the smallest y value and
        // bottom() the largest, the reverse of how the axis looks on the screen. Every comparison
        // of ranges in these tests reads it this way.
        return x && y ? QRectF(QPointF(x->min(), y->min()), QPointF(x->max(), y->max())) : QRectF();
    }
    QRect plot() const {
        if (spectra)
            return spectra->plotRect().toRect();
        // The plot area is in the chart's own coordinates and has to pass through the scene to
        // reach the viewport, where the mouse events go. mapFromScene() turns a rectangle into a
        // polygon, hence boundingRect().
        return chart->mapFromScene(chart->chart()->mapToScene(chart->chart()->plotArea())).boundingRect();
    }
    // Where a value is drawn, in input() coordinates.
    QPoint pixelOf(const QPointF &v) const {
        // mapToPosition() needs a series to know which axes apply; both curves lie in the same
        // chart, so the first one serves.
        if (chart) {
            const QPointF p = chart->chart()->mapToPosition(v, chart->chart()->series().first());
            return chart->mapFromScene(chart->chart()->mapToScene(p));
        }
        // The position is worked out by linear scaling. With 400..700 shown, x = 550 lands halfway
        // across the plot; y is subtracted from the bottom edge because pixel rows grow downwards
        // while values grow upwards.
        const QRectF plot = spectra->plotRect(), r = spectra->shownRange();
        return QPointF(plot.left() + (v.x() - r.left()) / r.width() * plot.width(),
                       plot.bottom() - (v.y() - r.top()) / r.height() * plot.height())
            .toPoint();
    }
    // Tests poll this before they touch the mouse: until the layout has run, the plot rectangle is
    // too small or empty and fractions of it would mean nothing.
    bool laidOut() const { return plot().width() > 300 && plot().height() > 200; }
    // Both points are fractions of the plot, with (0, 0) at its top left corner, so the same drag
    // works for both kinds of view although their plots differ in size.
    void drag(QPointF from, QPointF to) const {
        const QRect p = plot();
        auto at = [&p](QPointF f) { return QPoint(p.left() + int(f.x() * p.width()), p.top() + int(f.y() * p.height())); };
        QTest::mousePress(input(), Qt::LeftButton, {}, at(from));
        // A stop halfway makes the view see movement with the button down before the end point
        // arrives, as with a real drag.
        QTest::mouseMove(input(), at((from + to) / 2));
        QTest::mouseMove(input(), at(to));
        QTest::mouseRelease(input(), Qt::LeftButton, {}, at(to));
    }
    // The angle is in eighths of a degree, so 120 is one notch of an ordinary wheel.
    void wheel(int angle) const {
        // Turning at the centre keeps the cursor inside the plot however far the view is already
        // zoomed.
        const QPointF pos = plot().center();
        QWheelEvent e(pos, input()->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // sendEvent() delivers at once and returns afterwards, which allows the event to live on
        // the stack and the ranges to be read directly after the call.
        QApplication::sendEvent(input(), &e);
    }
};

// Compares the four edges exactly, where QRectF's own operator== allows a small tolerance. An undo
// therefore has to bring back the very numbers that were there, not ones computed back to nearly
// the same.
bool sameRange(const QRectF &a, const QRectF &b) {
    return a.left() == b.left() && a.right() == b.right() && a.top() == b.top() && a.bottom() == b.bottom();
}

QString describe(const QRectF &r) {
    return QStringLiteral("x %1..%2 y %3..%4").arg(r.left()).arg(r.right()).arg(r.top()).arg(r.bottom());
}

// The value in a read-out such as "512 nm  265.3 AU".
double readValue(const QString &text) {
    // From "512 nm  265.3 AU" this takes 265.3; white space is required after the number. Text
    // without a match gives NaN, and as a comparison with NaN is false, the caller's tolerance
    // check then fails instead of passing by accident.
    const auto m = QRegularExpression(QStringLiteral("nm\\s+(-?[0-9.]+)\\s")).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which runs once per row
// and builds its own View, so no zoom state carries over from one row to the next.
class ChartsTest : public QObject, protected GuiFixture {
    Q_OBJECT

private slots:
    void rightClickAfterDragZoomZoomedOutTwiceInsteadOfRestoringTheRanges_data() {
        // The four rows cross both kinds of view with both ways of undoing.
        QTest::addColumn<bool>("spectraView");
        QTest::addColumn<bool>("escape");
        QTest::newRow("Qt Charts, right click") << false << false;
        QTest::newRow("Qt Charts, Escape") << false << true;
        QTest::newRow("many curves, right click") << true << false;
        QTest::newRow("many curves, Escape") << true << true;
    }
    void rightClickAfterDragZoomZoomedOutTwiceInsteadOfRestoringTheRanges() {
        QFETCH(bool, spectraView);
        QFETCH(bool, escape);
        View v(spectraView);
        QTRY_VERIFY(v.laidOut());
        // The key goes to the view's widget, the right click to input(), which for Qt Charts is
        // the viewport inside it.
        auto undo = [&] {
            if (escape)
                QTest::keyClick(v.widget.get(), Qt::Key_Escape);
            else
                QTest::mouseClick(v.input(), Qt::RightButton, {}, v.plot().center());
        };
        const QRectF before = v.shown();
        // Selects 0.4 of the width and 0.5 of the height. The limits of 0.5 and 0.6 in the check
        // leave room for pixel rounding but still prove that both axes were zoomed.
        v.drag({0.2, 0.2}, {0.6, 0.7});
        const QRectF first = v.shown();
        QVERIFY2(before.contains(first) && first.width() < 0.5 * before.width() &&
                     first.height() < 0.6 * before.height(),
                 qPrintable(describe(first)));
        // Zooms again inside the zoomed view, so that two different steps are waiting to be
        // undone.
        v.drag({0.5, 0.1}, {0.9, 0.5});
        const QRectF second = v.shown();
        QVERIFY(first.contains(second) && second.width() < first.width());
        // One undo goes back one step only: first the range of the first drag has to reappear, and
        // only the second undo may reach the starting range.
        undo();
        QVERIFY2(sameRange(v.shown(), first), qPrintable(describe(v.shown()) + " != " + describe(first)));
        undo();
        QVERIFY2(sameRange(v.shown(), before), qPrintable(describe(v.shown()) + " != " + describe(before)));
        // A run of wheel turns about the cursor is one step as well.
        v.wheel(120);
        v.wheel(120);
        // Two notches must have narrowed the view clearly; otherwise the undo below would be
        // compared with a range that had hardly moved.
        QVERIFY(v.shown().width() < 0.7 * before.width());
        // A single undo takes back both turns. Were each turn a step of its own, the view would
        // still be zoomed here.
        undo();
        QVERIFY2(sameRange(v.shown(), before), qPrintable(describe(v.shown())));
        // With nothing left to undo, Escape leaves the ranges as they are.
        QTest::keyClick(v.widget.get(), Qt::Key_Escape);
        QVERIFY(sameRange(v.shown(), before));
    }

    void cursorReadOutShowsTheNearestPointOfTheCurveUnderTheMouse_data() {
        QTest::addColumn<bool>("spectraView");
        QTest::newRow("Qt Charts") << false;
        QTest::newRow("many curves") << true;
    }
    void cursorReadOutShowsTheNearestPointOfTheCurveUnderTheMouse() {
        QFETCH(bool, spectraView);
        View v(spectraView);
        QTRY_VERIFY(v.laidOut());
        // Each position is slightly off its point in x and y. 600.1 at 4 above the flat line must
        // pick the line at 20, since the wave is near 124 there, and 455.9 must round up to 456.
        struct {
            double x, y;  // where the mouse goes, in values
            double wantX; // the point read out
            double wantY;
        } const cases[] = {
            {512.1, upper(512) + 3, 512, upper(512)}, // on the wave, between two points
            {600.1, kLower + 4, 600, kLower},         // near the flat line, under the wave
            {455.9, upper(456) - 5, 456, upper(456)},
        };
        for (const auto &c : cases) {
            // pixelOf() rounds to whole pixels, so the value under the mouse can differ slightly
            // from c.x; the wanted points leave room for that.
            QTest::mouseMove(v.input(), v.pixelOf({c.x, c.y}));
            const QString text = v.readOut();
            QVERIFY2(text.startsWith(QStringLiteral("%1 nm").arg(c.wantX)), qPrintable(text));
            QVERIFY2(text.endsWith(QStringLiteral(" AU")), qPrintable(text));
            // A read-out rounded to whole units is off by at most 0.5, which 0.51 lets through.
            QVERIFY2(std::abs(readValue(text) - c.wantY) < 0.51, qPrintable(text));
        }
        // Off the plot the read-out goes away.
        QTest::mouseMove(v.input(), QPoint(2, 2));
        // The point (2, 2) lies in the corner of the view, outside the plot.
        QVERIFY(v.readOut().isEmpty());
    }

    void exportWritesPngAndSvgOfTheChartsSize_data() {
        QTest::addColumn<bool>("spectraView");
        QTest::newRow("Qt Charts") << false;
        QTest::newRow("many curves") << true;
    }
    void exportWritesPngAndSvgOfTheChartsSize() {
        QFETCH(bool, spectraView);
        View v(spectraView);
        QTRY_VERIFY(v.laidOut());
        QTemporaryDir dir;
        QString asked;
        // Stands in for the file dialog. The filter tells which format was asked for and so
        // decides the name, letting one function serve both actions.
        v.tools()->askFile = [&](const QString &, const QString &, const QString &filter) {
            asked = filter;
            return dir.filePath(filter.contains(QLatin1String("svg")) ? QStringLiteral("chart.svg")
                                                                      : QStringLiteral("chart.png"));
        };
        QString failure;
        // Keeps the message so that each export can be checked for failure, and the reason
        // printed.
        v.tools()->tellFailure = [&failure](const QString &m) { failure = m; };
        // Created without a parent, so the pointer owns the menu and its actions.
        std::unique_ptr<QMenu> menu(v.tools()->createMenu(nullptr));
        // Finds the action by its object name, which does not change with the language of the menu
        // text.
        auto trigger = [&menu](const char *name) {
            auto *a = menu->findChild<QAction *>(QString::fromLatin1(name));
            QVERIFY2(a, name);
            a->trigger();
        };
        trigger("ExportPngAction");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QImage png(dir.filePath(QStringLiteral("chart.png")));
        QCOMPARE(png.size(), v.widget->size());
        // The red curve is in the picture.
        bool red = false;
        // Both loops stop at the first hit. The thresholds are loose because smoothing blends the
        // edges of a thin line with the background.
        for (int y = 0; y < png.height() && !red; ++y)
            for (int x = 0; x < png.width() && !red; ++x) {
                const QColor c = png.pixelColor(x, y);
                red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        QVERIFY(red);
        trigger("ExportSvgAction");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QFile svg(dir.filePath(QStringLiteral("chart.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&svg);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
        // For the 640 by 360 view this reads "0 0 640 360": the drawing uses the same units as the
        // widget.
        QCOMPARE(xml.attributes().value(QLatin1String("viewBox")).toString(),
                 QStringLiteral("0 0 %1 %2").arg(v.widget->width()).arg(v.widget->height()));
        // An XML error shows only once the parser reaches it, so the whole document has to be read
        // before hasError() says anything about it.
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }

    void allModeRangeFollowedOnlyTheNewestCurveAfterAReference() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("phosphor"));
        QVERIFY(app);
        SpectralPage *page = app->FrmMain->SpectralCurvePage;
        QVERIFY(click(app->FrmMain, "Cyclebx"));
        QList<int> curves;
        // Collects the curve index of each finished measurement; its size also tells the waits
        // below how many have ended.
        connect(&app->reader(), &acquisition::SpectralReader::blockEnded, this,
                [&curves](orbane::ChartModel *, int curve) { curves << curve; });
        QVERIFY(click(page, "MessF365btn"));
        QTRY_COMPARE_WITH_TIMEOUT(curves.size(), 1, kDemoTimeoutMs);
        // A reference curve loaded in between starts the visible maximum afresh.
        QFile ref(home() + QStringLiteral("ref.xml"));
        QVERIFY(ref.open(QIODevice::WriteOnly));
        // Two points of value 1 across the whole axis: a valid reference that is far too low to
        // account for a tall range by itself.
        ref.write("<CHART><CURVE1><SAMPLE1><XVALUE>400</XVALUE><YVALUE>1</YVALUE></SAMPLE1>"
                  "<SAMPLE2><XVALUE>700</XVALUE><YVALUE>1</YVALUE></SAMPLE2></CURVE1></CHART>");
        ref.close();
        QVERIFY(page->loadReference(ref.fileName()));
        // The sample is changed between the measurements so that the second curve comes out much
        // lower than the first. With equal heights, a range that followed only the newest curve
        // would go unnoticed.
        app->setDemoSample(QStringLiteral("dark"));
        QVERIFY(click(page, "MessF365btn"));
        QTRY_COMPARE_WITH_TIMEOUT(curves.size(), 2, kDemoTimeoutMs);
        QVERIFY(curves[0] != curves[1]);
        // Lets updates still waiting in the event queue take place before the range is read.
        QApplication::processEvents();
        const ChartRange r = page->ResChart->shownRange();
        const QRectF shown(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1));
        // Only points inside the shown x range count, as a peak outside it need not be covered.
        // The search starts from 0, so a curve with no positive point there yields 0.
        auto highest = [&](int curve) {
            double top = 0;
            for (const QPointF &p : app->ResChart.series(curve).points)
                if (p.x() >= shown.left() && p.x() <= shown.right())
                    top = std::max(top, p.y());
            return top;
        };
        // The older curve is the taller one; the range shown covers it, not only the newest.
        QVERIFY2(highest(curves[0]) > 2 * highest(curves[1]),
                 qPrintable(QStringLiteral("%1 %2").arg(highest(curves[0])).arg(highest(curves[1]))));
        // bottom() is the upper end of the y axis here, because the rectangle was built from the
        // low corner to the high one.
        QVERIFY2(shown.bottom() >= highest(curves[0]),
                 qPrintable(QStringLiteral("%1 < %2").arg(shown.bottom()).arg(highest(curves[0]))));
    }

    void differenceAndRatioToTheReferenceShowTheExpectedCurve() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        SpectralPage *page = app->FrmMain->SpectralCurvePage;
        orbane::ChartModel &c = app->ResChart;
        const int ref = acquisition::SpectralReader::REFSERIES(c);
        // With no reference loaded there is nothing to choose, so the box starts disabled.
        QVERIFY(!page->CompareModebx->isEnabled());
        c.clearSeries(0);
        for (const QPointF &p : {QPointF(400, 10), QPointF(401, 20), QPointF(402, 30)})
            c.addPoint(0, p.x(), p.y());
        c.series(0).active = true;
        c.clearSeries(ref);
        // The reference has no point at 401, which forces an interpolation: halfway between 5 and
        // 10 is 7.5. The expected values of both comparing modes depend on it.
        c.addPoint(ref, 400, 5);
        c.addPoint(ref, 402, 10);
        c.series(ref).active = true;
        c.left.automaticMaximum = true; // the curves drawn whole, not laid on a band above the axis
        c.flush();
        QVERIFY(page->CompareModebx->isEnabled());
        // What the chart draws for curve 0: its line series.
        auto drawn = [&] {
            // The curve is found by its title. If no line series carries it the list stays empty,
            // and the size check in the loop reports that.
            QList<QPointF> points;
            for (QAbstractSeries *s : page->ResChart->chart()->series())
                if (auto *line = qobject_cast<QLineSeries *>(s); line && s->name() == c.series(0).title)
                    points = line->points();
            return points;
        };
        // Mode 1 subtracts, so 401 gives 20 - 7.5 = 12.5; mode 2 divides, so 400 gives 10 / 5 = 2.
        // Mode 0 comes last to show that comparing left the measured points themselves unchanged.
        struct {
            int mode;
            QList<QPointF> expected;
        } const cases[] = {
            {1, {{400, 5}, {401, 12.5}, {402, 20}}},
            {2, {{400, 2}, {401, 20 / 7.5}, {402, 3}}},
            {0, {{400, 10}, {401, 20}, {402, 30}}},
        };
        for (const auto &k : cases) {
            page->CompareModebx->setCurrentIndex(k.mode);
            const QList<QPointF> got = drawn();
            // Checked before the loop, which indexes both lists by the same i.
            QCOMPARE(got.size(), k.expected.size());
            for (int i = 0; i < got.size(); ++i) {
                QCOMPARE(got[i].x(), k.expected[i].x());
                QVERIFY2(std::abs(got[i].y() - k.expected[i].y()) < 1e-9,
                         qPrintable(QStringLiteral("mode %1 point %2: %3").arg(k.mode).arg(i).arg(got[i].y())));
            }
            // While comparing, the reference itself is not drawn as a curve of its own.
            QCOMPARE(page->ResChart->chart()->series().size() == 1, k.mode != 0);
        }
        // Without a reference there is nothing to compare with.
        page->CompareModebx->setCurrentIndex(1);
        // The reference is removed while a comparison is still selected. The box must then both
        // disable itself and fall back to entry 0, or the chart would be left in a mode that has
        // no reference.
        c.clearSeries(ref);
        c.flush();
        QVERIFY(!page->CompareModebx->isEnabled());
        QCOMPARE(page->CompareModebx->currentIndex(), 0);
    }

    void colourValuesOfTheXyzLineBesideThePatch() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        SpectralPage *page = app->FrmMain->SpectralCurvePage;
        const double X = 41.234, Y = 21.305, Z = 1.932; // a saturated red
        // Feeds the line in as received data. Each number is padded to eight characters with three
        // decimals, such as "  41.234".
        app->link().RSReceiveData(QStringLiteral("XYZ  %1  %2  %3\r\n")
                                      .arg(X, 8, 'f', 3)
                                      .arg(Y, 8, 'f', 3)
                                      .arg(Z, 8, 'f', 3)
                                      .toLatin1());
        double L, a, b;
        // The expected L*, a* and b* come from the analysis function, so this test is about what
        // the label shows and takes the conversion as given.
        analysis::GetLabD65(X, Y, Z, L, a, b);
        // The chromaticities are shares of this sum: 64.471 in all gives x = 0.6396 and y =
        // 0.3305.
        const double sum = X + Y + Z;
        const QString text = page->ColourValuesLabel->text();
        // The label is split into lines and each wanted text has to equal a whole line, so a value
        // with extra digits does not pass. Upper and lower case matter, as X and x are different
        // quantities.
        for (const QString &want :
             {QStringLiteral("X %1").arg(X, 0, 'f', 2), QStringLiteral("Y %1").arg(Y, 0, 'f', 2),
              QStringLiteral("Z %1").arg(Z, 0, 'f', 2), QStringLiteral("x %1").arg(X / sum, 0, 'f', 4), QStringLiteral("y %1").arg(Y / sum, 0, 'f', 4),
              QStringLiteral("L* %1").arg(L, 0, 'f', 2), QStringLiteral("a* %1").arg(a, 0, 'f', 2),
              QStringLiteral("b* %1").arg(b, 0, 'f', 2)})
            QVERIFY2(text.split(QLatin1Char('\n')).contains(want), qPrintable(want + " not in " + text));
        // The patch takes the measured colour: red, not the black of "no colour".
        const auto m = QRegularExpression(QStringLiteral("background: #([0-9a-fA-F]{6})"))
                           .match(page->ColorPatch->styleSheet());
        QVERIFY(m.hasMatch());
        // The six hexadecimal digits from the style sheet get their "#" back, which QColor needs
        // to read them as red, green and blue.
        const QColor patch(QLatin1Char('#') + m.captured(1));
        QVERIFY2(patch.red() > 200 && patch.green() < 60 && patch.blue() < 60, qPrintable(m.captured(1)));
    }
};

// Supplies main() with a QApplication. The moc include that follows is needed because the Q_OBJECT
// class is defined in this .cpp and not in a header.
QTEST_MAIN(ChartsTest)
#include "charts_test.moc"
