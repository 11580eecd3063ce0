// The measurement pages on the offscreen platform: the spectral curve page with a demo measurement,
// reference curves and the photon-density integral, the phosphorescence, VIS-REL and UV-dullness
// pages, and the many-curve view of the data chart.

#include "guifixture.h"

#include "acquisition/spectralreader.h"
#include "analysis/numeric.h"
#include "demoinstrument.h"
#include "siminstrument.h"
#include "settings/language.h"
#include "settings/safepath.h"
#include "views/chartview.h"

#include <QAreaSeries>
#include <QLineSeries>
#include "views/datapage.h"
#include "views/measurepages.h"
#include "views/spectralpage.h"
#include "views/spectraview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

#include <cmath>

using namespace orbane;
using namespace orbane::gui;

namespace {
// The number in "Photon Density Integral = 12.345‰", read as the program reads numbers.
double integralOf(const QLabel *label) {
    // Takes what follows the first equals sign. In the example GetVal() gets " 12.345‰", with the
    // leading blank and the per mille sign still on it.
    return analysis::GetVal(label->text().section(QLatin1Char('='), 1));
}

// The comparison is strict and an empty list gives false, so a check with it also fails when no
// curve was drawn at all.
bool anyAbove(const QVector<QPointF> &points, double y) {
    return std::any_of(points.begin(), points.end(), [y](const QPointF &p) { return p.y() > y; });
}
} // namespace

// The first two tests need no instrument: they fill a ChartModel by hand and examine what the view
// makes of it. The others start an application, click the buttons of a page and wait until the
// chart models fill, since curves and records arrive through the event loop. Several of them also
// look at orbane::ORBANE, which belongs to the whole program and not to one page, so a test sets
// or loads what it needs there before it compares.
class MeasurePagesTest : public QObject, protected GuiFixture {
    Q_OBJECT

private slots:
    void spectraViewDrawsManyCurvesInSteps() {
        orbane::ChartModel model(QStringLiteral("DataChart"), 0);
        // A fixed width of 300 gives the zoom checks below a known number. The left axis stays
        // automatic, because its scale is one of the things tested.
        model.bottom.setFixed(400, 700);
        SpectraView view(&model);
        view.resize(800, 400);
        view.show();
        // 400 curves of 300 points make 120,000 points. The last curve swings by 50 about 100 +
        // 399 x 0.5 = 299.5, which is where the 349.5 of the scale check comes from.
        for (int k = 0; k < 400; ++k) {
            const int s = model.appendSeries(QStringLiteral("S%1").arg(k));
            for (int i = 0; i < 300; ++i)
                model.addPoint(s, 400 + i, 100 + k * 0.5 + 50 * std::sin(i / 20.0));
        }
        model.flush();
        // The curves are drawn bit by bit from the event loop, which this wait keeps running.
        // Counting them earlier could find a part of the 400.
        QTRY_VERIFY_WITH_TIMEOUT(!view.drawing(), 10000);
        QCOMPARE(view.drawnCurves(), 400);
        // Automatic scale: from 0 to a round number above the highest curve (349.5 + 5 %).
        QCOMPARE(view.shownRange().top(), 0.0);
        // 349.5 plus 5 % is about 367, and the next round number taken is 500. In the rectangle
        // top() is the smaller value, so top is 0 and bottom the upper end of the axis.
        QCOMPARE(view.shownRange().bottom(), 500.0);
        QCOMPARE(view.shownRange().left(), 400.0);
        // Drag a rectangle to zoom in; a right click undoes it.
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 100));
        // The drag covers 200 of the 800 pixels in width, so the range must shrink and must start
        // to the right of 400. The exact edges depend on the margins round the plot, hence the
        // plain comparisons below.
        QTest::mouseMove(&view, QPoint(400, 250));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(400, 250));
        QVERIFY(view.shownRange().width() < 300);
        QVERIFY(view.shownRange().left() > 400);
        QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(300, 200));
        // Undoing the zoom has to restore the full range of the fixed axis, 700 - 400 = 300, and
        // not just widen the view.
        QCOMPARE(view.shownRange().width(), 300.0);
        // The zoom and its undoing set off new drawing. It is allowed to finish, so that the count
        // of 0 below belongs to the emptied model.
        QTRY_VERIFY_WITH_TIMEOUT(!view.drawing(), 10000);
        model.removeAllSeries();
        model.flush();
        QCOMPARE(view.drawnCurves(), 0);
    }

    void curvesFarOutsideTheirAxisAreDrawnOnABand() {
        using P = QList<QPointF>;
        // Axis 0..1: the band is -4..5. A point beyond it lies on the band's edge, and every
        // crossing of an edge is kept where the segment meets it, so what shows is unchanged.
        const struct {
            // In the second case the line climbs 1000 in one step of x, so it meets 5 at 5 / 1000
            // = 0.005 and again at 2 - 0.005 = 1.995 on its way down. In the third it climbs 2000,
            // from -1000: it meets -4 at 996 / 2000 = 0.498 and 5 at 1005 / 2000 = 0.5025. The
            // fourth lies wholly above the band and is flattened onto its edge.
            P in, out;
        } cases[] = {
            {{{0, 0.5}, {1, 0.8}}, {{0, 0.5}, {1, 0.8}}},
            {{{0, 0}, {1, 1000}, {2, 0}}, {{0, 0}, {0.005, 5}, {1, 5}, {1.995, 5}, {2, 0}}},
            {{{0, -1000}, {1, 1000}}, {{0, -4}, {0.4980, -4}, {0.5025, 5}, {1, 5}}},
            {{{0, 10}, {1, 20}}, {{0, 5}, {1, 5}}},
        };
        for (const auto &c : cases) {
            const P got = orbane::gui::clipToBand(c.in, 0, 1);
            // Compared first, because the loop uses the same index for both lists and would
            // otherwise run past the end of the shorter one.
            QCOMPARE(got.size(), c.out.size());
            for (qsizetype i = 0; i < got.size(); ++i) {
                // A clipped point lies on the edge itself, so y has to agree almost exactly. The x
                // of a crossing is interpolated and gets a tolerance of 0.001.
                QVERIFY2(std::abs(got[i].x() - c.out[i].x()) < 1e-3 && std::abs(got[i].y() - c.out[i].y()) < 1e-9,
                         qPrintable(QStringLiteral("point %1: %2,%3").arg(i).arg(got[i].x()).arg(got[i].y())));
            }
        }
        // A filled curve a thousand times taller than its fixed axis, then the axis rescaled to it.
        orbane::ChartModel model(QStringLiteral("ResChart"), 0);
        model.left.setFixed(0, 1.2);
        const int s = model.appendSeries(QStringLiteral("AVG"));
        model.series(s).kind = orbane::ChartSeries::Area;
        // The 288 points run from 300 to 874 in steps of 2 and alternate between 0 and 1000, so
        // each segment crosses the upper edge of the band.
        for (int i = 0; i < 288; ++i)
            model.addPoint(s, 300 + 2 * i, 1000.0 * (i % 2));
        model.flush();
        orbane::gui::ChartView view(&model);
        view.resize(600, 300);
        view.show();
        // Reads the upper outline from the chart, which is what is really drawn, and not from the
        // model. The series is looked up at each call, so the result does not depend on whether a
        // redraw has replaced it.
        auto drawnTop = [&view] {
            const auto *area = qobject_cast<QAreaSeries *>(view.chart()->series().first());
            double top = 0;
            for (const QPointF &p : area->upperSeries()->points())
                top = std::max(top, p.y());
            return top;
        };
        // The band reaches four axis heights beyond either end: 1.2 + 4 x 1.2 = 6, which is 1.2 x
        // 5.
        QCOMPARE(drawnTop(), 1.2 * 5);
        model.left.setFixed(0, 1200);
        model.flush();
        // With the axis at 0 to 1200 the band reaches 6000, so the peaks of 1000 fit in unclipped.
        // They can come back only if the model kept its original points and the view clips anew
        // after a change of the axis.
        QTRY_COMPARE(drawnTop(), 1000.0);
    }

    void spectralPageDrawsADemoMeasurement() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-g9"));
        QVERIFY(app);
        SpectralPage *page = app->FrmMain->SpectralCurvePage;
        // The page may have repainted while it was set up, so the limit below is put on the
        // difference and not on the count itself.
        const int refreshesBefore = page->ResChart->refreshCount();
        QVERIFY(click(page, "MessF365btn"));
        QTRY_VERIFY_WITH_TIMEOUT(app->ResChart.series(1).points.size() >= 571, kDemoTimeoutMs);
        QVERIFY(!app->link().SPCON);
        // The view repaints at block end and at most every ~30 ms, never once per point or line.
        QVERIFY(page->ResChart->refreshCount() - refreshesBefore < 20);
        QVERIFY(page->ITLabel->text().startsWith(QStringLiteral("IT:")));
        // The peaks are filled in by the measurement itself, without a click on the analysis
        // button. Their series number is asked for with the chart as argument instead of being
        // written down here.
        QVERIFY(!app->ResChart.series(acquisition::SpectralReader::PEAKSERIES(app->ResChart)).points.isEmpty());
        QCOMPARE(page->VISbtn->text(), QStringLiteral("VIS"));
        // The caption names the range now shown, not the one the next click would bring.
        QVERIFY(click(page, "VISbtn"));
        QCOMPARE(page->VISbtn->text(), QStringLiteral("UVVIS"));
        // A legend click in the VIS range rescales the left axis to the curves.
        QVERIFY(click(page, "VISbtn"));
        QVERIFY(click(page, "VISbtn"));
        QVERIFY(click(page, "VISbtn")); // back to VIS
        // The signal is emitted directly in place of a mouse click on the legend, whose position
        // would depend on the layout.
        emit page->ResChart->legendClicked();
        QVERIFY(app->ResChart.left.maximum > 100);
        QVERIFY(click(page, "ClearGraphbtn"));
        QVERIFY(app->ResChart.series(1).points.isEmpty());
        // pks without a received curve says so instead of analysing nothing.
        QVERIFY(click(page, "AnalyzePeaksbtn"));
        // Clear has just removed the curve, so this is the state in which the analysis has nothing
        // to work on.
        QVERIFY(app->FrmMain->status(2).startsWith(QStringLiteral("No curve received yet")));
    }

    void otherMeasurementPages() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("phosphor"));
        QVERIFY(app);
        // The shortened times hold for identify() alone. The scale is back at 1 before the first
        // measurement starts.
        app->link().setTimeScale(0.01);
        QVERIFY(app->session().identify().ok);
        app->link().setTimeScale(1); // the demo instrument answers at its own pace
        // Phosphorescence: 15 model curves and a colour strip.
        QVERIFY(click(app->FrmMain->PHSpectroPage, "PHSpectrumbtn"));
        // The curves are numbered 0 to 14, so this waits for the last of the 15.
        QTRY_VERIFY_WITH_TIMEOUT(!app->PHFChart.series(14).points.isEmpty(), kDemoTimeoutMs);
        QCOMPARE(app->PHFChart.series(1).title, QStringLiteral("0.025ms"));
        QVERIFY(!app->FrmMain->PHSpectroPage->ColorShadingImg->pixmap().isNull());
        // The title of a curve is its number times the chosen step. With 0.025 ms curve 1 was
        // 0.025ms; with 0.100 ms curve 14 becomes 14 x 0.100 = 1.400ms.
        app->FrmMain->PHSpectroPage->PHCTiming->setCurrentIndex(3); // 0.100ms
        QCOMPARE(app->PHFChart.series(14).title, QStringLiteral("1.400ms"));
        // VIS-REL lands on its own page.
        QVERIFY(click(app->FrmMain->SpectroVISRELpage, "MeasureVISRELbtn"));
        QTRY_VERIFY_WITH_TIMEOUT(!app->VISRELChart.series(2).points.isEmpty(), kDemoTimeoutMs);
        // The UV-dullness window appears when the page is chosen while connected.
        app->FrmMain->SPPages->setCurrentWidget(app->FrmMain->UVDullnesspage);
        QTRY_VERIFY_WITH_TIMEOUT(
            app->UVDChart.series(acquisition::SpectralReader::UVDSERIES(app->UVDChart)).points.size() == 4,
            kDemoTimeoutMs);
        // The window starts at 400 nm, and its level is stored in tenths: the shipped word of 50
        // gives a height of 5.0.
        QCOMPARE(app->UVDChart.series(acquisition::SpectralReader::UVDSERIES(app->UVDChart)).points[0],
                 QPointF(400, 5.0));
        QVERIFY(click(app->FrmMain->UVDullnesspage, "UVD365btn"));
        QTRY_VERIFY_WITH_TIMEOUT(!app->UVDChart.series(1).points.isEmpty(), kDemoTimeoutMs);
    }

    // Regression: the demo instrument's UV-dullness window had its decay edge at 20 nm, left of its
    // start, and the page drew the threshold outline backwards. A demo state that still holds those
    // values gets the shipped ones; values an operator wrote stay as written.
    void demoUvDullnessWindowDecaysAfterItsEnd() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        app->link().setTimeScale(0.01);
        QVERIFY(app->session().identify().ok);
        app->link().setTimeScale(1); // the configuration reads at the demo instrument's own pace
        sim::SimInstrument &demo = app->demoInstrument()->instrument();
        // The five words are start, end, level, decay edge and rest level, with both levels in
        // tenths. Here the decay edge of 20 lies far to the left of the end at 600, whereas the
        // operator's 700 lies to the right of 650.
        const int earlierWords[5] = {400, 600, 50, 20, 10};
        const int operatorWords[5] = {420, 650, 30, 700, 5};
        struct Case {
            const char *name;
            const int *stored; // EE_UVDSTART..EE_UVDREST in a state file; null: as shipped
            bool kept;
        } cases[] = {{"shipped", nullptr, false},
                     {"earlier demo", earlierWords, false},
                     {"operator", operatorWords, true}};
        for (const Case &c : cases) {
            if (c.stored) {
                // A copy of the state is changed and then goes through toJson() and fromJson(),
                // the way values from a saved state come in. Setting the words in the live state
                // would bypass that step.
                sim::SimState file = demo.state();
                for (int i = 0; i < 5; ++i)
                    file.setUserWord(sim::ee::UVDSTART + i, c.stored[i]);
                QVERIFY(demo.state().fromJson(file.toJson()));
            }
            // Leaves the page first, so that choosing it again is a real change that brings up the
            // window once more. The outline is cleared as well, because the four points of the
            // case before would satisfy the wait at once.
            app->FrmMain->SPPages->setCurrentIndex(0);
            app->UVDChart.clearSeries(acquisition::SpectralReader::UVDSERIES(app->UVDChart));
            app->FrmMain->SPPages->setCurrentWidget(app->FrmMain->UVDullnesspage);
            // A reference into the model and not a copy, so the wait below sees the points as they
            // arrive.
            const QVector<QPointF> &outline =
                app->UVDChart.series(acquisition::SpectralReader::UVDSERIES(app->UVDChart)).points;
            QTRY_COMPARE_WITH_TIMEOUT(outline.size(), 4, kDemoTimeoutMs);
            // Equal neighbours are allowed, since an outline may have a vertical step. A smaller x
            // would mean that it runs backwards.
            for (int i = 1; i < 4; ++i)
                QVERIFY2(outline[i].x() >= outline[i - 1].x(), c.name);
            // Traced from the operator's words: 420 to 650 at 30 / 10 = 3.0, then down to 5 / 10 =
            // 0.5 at the decay edge of 700, and on at that height to 880.
            if (c.kept)
                QCOMPARE(outline, QVector<QPointF>({{420, 3.0}, {650, 3.0}, {700, 0.5}, {880, 0.5}}));
        }
    }

    void referenceCurvesAndPhotonIntegral() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        SpectralPage *page = app->FrmMain->SpectralCurvePage;
        QFile spk(home() + QStringLiteral("ref.spk"));
        QVERIFY(spk.open(QIODevice::WriteOnly));
        // The text covers what the reader has to cope with: a heading, a decimal comma, and a
        // point after the end mark. That last point must not count, which leaves three, and its
        // 9000 must not become the maximum.
        spk.write("reference lamp\r\n390\t4000\r\n450\t2000,5\r\n500\t1000\r\n_end of data_\r\n600\t9000\r\n");
        spk.close();
        const int ref = acquisition::SpectralReader::REFSERIES(app->ResChart);
        QVERIFY(page->loadReference(spk.fileName()));
        QCOMPARE(app->ResChart.series(ref).points.size(), 3);
        // Values are divided by 20. The 4000 at 390 nm does not enter the visible maximum, so the
        // 2000.5 at 450 nm decides: 2000.5 / 20 = 100.025.
        QCOMPARE(static_cast<double>(orbane::ORBANE.MaxVIS), 2000.5 / 20);
        QVERIFY(!page->loadReference(home() + QStringLiteral("none.xml")));
        // A failed load also takes away the maximum of the reference before it, so that no scale
        // is left over from a curve that was not loaded.
        QCOMPARE(static_cast<double>(orbane::ORBANE.MaxVIS), 0.0);
        QVERIFY(page->loadSpk(spk.fileName()));
        QCOMPARE(app->ResChart.left.maximum, 2000.5 / 20);
        // isVisibleTo() asks whether the button would show if the page did, so the answer does not
        // depend on which page is in front.
        QVERIFY(!page->spkbtn->isVisibleTo(page));
        page->showServiceButtons();
        QVERIFY(page->spkbtn->isVisibleTo(page));

        PhotonDensityPage *ph = app->FrmMain->FreqCurvetab;
        // A flat curve of 64 points at height 2. The range set below starts at 405, between two of
        // its points, and ends on one at 800.
        for (int x = 340; x <= 970; x += 10)
            app->FreqChart.addPoint(0, x, 2);
        ph->SFreqedit->setText(QStringLiteral("405"));
        ph->EFreqEdit->setText(QStringLiteral("800"));
        QVERIFY(click(ph, "PhDensIntbtn"));
        // The calculation returns the integral and also fills series 1 with the area. It works on
        // a copy here, so the chart filled by the button stays untouched and can be compared with
        // it, number and area alike.
        orbane::ChartModel copy(QStringLiteral("copy"), 2);
        copy.series(0).points = app->FreqChart.series(0).points;
        const double expected = acquisition::CalcPhDensityInt(copy, 405, 800);
        QVERIFY(expected > 0);
        QCOMPARE(ph->PHIntLabel->text(), QStringLiteral("Photon Density Integral = %1\u2030").arg(expected, 0, 'f', 3));
        QCOMPARE(app->FreqChart.series(1).points, copy.series(1).points);
    }
    void photonIntegralAfterF365WasAlwaysZeroBecauseTheRangeWasNotFed() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-b"));
        QVERIFY(app);
        PhotonDensityPage *ph = app->FrmMain->FreqCurvetab;
        QVERIFY(click(ph, "BitBtn4")); // F365 of the photon-density page
        QTRY_VERIFY_WITH_TIMEOUT(!app->FreqChart.series(0).points.isEmpty(), kDemoTimeoutMs);
        QVERIFY2(integralOf(ph->PhotonLabel) > 0, qPrintable(ph->PhotonLabel->text()));
        QVERIFY(anyAbove(app->FreqChart.series(1).points, 0)); // the filled area is not empty
        // The value for the range the page started with, kept as the measure for the narrower one.
        const double wide = integralOf(ph->PhotonLabel);
        // A narrower range, taken at the next block's start, integrates less.
        ph->SFreqedit->setText(QStringLiteral("600"));
        ph->EFreqEdit->setText(QStringLiteral("700"));
        QVERIFY(click(ph, "BitBtn4"));
        QTRY_VERIFY_WITH_TIMEOUT(!app->FreqChart.series(0).points.isEmpty(), kDemoTimeoutMs);
        const double narrow = integralOf(ph->PhotonLabel);
        QVERIFY(narrow > 0 && narrow < wide);
        // Points outside the range may remain in the area as long as their height is zero. A
        // height outside 600 to 700 would mean that the edited limits were not used.
        for (const QPointF &p : std::as_const(app->FreqChart.series(1).points))
            QVERIFY(p.y() == 0 || (p.x() >= 600 && p.x() <= 700));
    }

    void trueColourCurveTookTheColourOfTheRecordBeforeItsBlock() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-r7"));
        QVERIFY(app);
        SpectralPage *page = app->FrmMain->SpectralCurvePage;
        // Both boxes are set before the first measurement. With Cyclebx ticked the second spectrum
        // gets a curve of its own instead of replacing the first, so both colours can still be
        // examined at the end.
        QVERIFY(click(app->FrmMain, "Cyclebx"));
        QVERIFY(click(app->FrmMain, "ColorSeriesbx"));
        QList<int> curves;
        QList<std::uint32_t> patches;
        // Two separate signals are collected: the end of a block gives the number of the curve,
        // and a record gives the colour. Entry n of one list is later compared with entry n of the
        // other, so their order has to agree.
        connect(&app->reader(), &acquisition::SpectralReader::blockEnded, this,
                [&curves](orbane::ChartModel *, int curve) { curves << curve; });
        connect(&app->link(), &link::TRSFrm::recordReceived, this, [&patches](const link::RecordRow &row, bool) {
            // A record without a colour patch is passed over, since it would shift the pairing of
            // the two lists.
            if (row.hasPatch)
                patches << row.patch;
        });
        // Each spectrum is followed by its measurement record, as the instrument sends one after a
        // measurement started from the program.
        for (const QString &sample : {QStringLiteral("white"), QStringLiteral("glass-r7")}) {
            app->setDemoSample(sample);
            QVERIFY(click(page, "MessWhitebtn"));
            // The record follows its curve, so the next sample is not placed until the lists are
            // equally long. Otherwise a late record could be counted for the wrong spectrum.
            QTRY_COMPARE_WITH_TIMEOUT(patches.size(), curves.size(), kDemoTimeoutMs);
        }
        QCOMPARE(curves.size(), 2);
        QCOMPARE(patches.size(), 2);
        QVERIFY(curves[0] != curves[1]);
        // The two samples must differ in colour, or a curve with the colour of the wrong record
        // would pass the checks below.
        QVERIFY(patches[0] != patches[1]);
        // Each curve wears the colour measured with it, not that of the record before it.
        QCOMPARE(app->ResChart.series(curves[0]).colour, patches[0]);
        QCOMPARE(app->ResChart.series(curves[1]).colour, patches[1]);
    }

    void allWasIgnoredOnTheUVDullnessPage() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        app->FrmMain->SPPages->setCurrentWidget(app->FrmMain->UVDullnesspage);
        auto *all = child<QCheckBox>(app->FrmMain, "Cyclebx");
        QVERIFY(all);
        QVERIFY(all->isVisible()); // the bottom bar belongs to every measurement page
        QVERIFY(click(app->FrmMain, "Cyclebx"));
        QVERIFY(click(app->FrmMain->UVDullnesspage, "UVD365btn"));
        QVERIFY(click(app->FrmMain->UVDullnesspage, "UVD365btn"));
        int curves = 0;
        // Counts the series that have points. Two clicks with the box ticked have to leave two
        // filled curves; if the second replaced the first, the sum would be 1.
        for (int i = 0; i < 15; ++i)
            curves += app->UVDChart.series(i).points.isEmpty() ? 0 : 1;
        QCOMPARE(curves, 2);
        // Without "ALL" the next measurement starts again with one curve.
        QVERIFY(click(app->FrmMain, "Cyclebx"));
        QVERIFY(click(app->FrmMain->UVDullnesspage, "UVD256btn"));
        // GCurve is the number of the curve just measured, so this holds whichever series the new
        // start has chosen.
        QVERIFY(!app->UVDChart.series(app->link().GCurve).points.isEmpty());
    }

    void rangeWasRefreshedOnlyInVisAndOtherClearsKeptTheCurveCounter() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("white"));
        QVERIFY(app);
        SpectralPage *page = app->FrmMain->SpectralCurvePage;
        // Two clicks lead from VIS by way of UVVIS to IR. The range is chosen before the
        // measurement, so that the end of the block has to scale the axis for IR.
        QVERIFY(click(page, "VISbtn"));
        QVERIFY(click(page, "VISbtn"));
        QCOMPARE(page->VISbtn->text(), QStringLiteral("IR"));
        QVERIFY(click(page, "MessF256btn"));
        QVERIFY(!app->ResChart.series(app->link().GCurve).points.isEmpty());
        // After the block the IR range shows its own maximum, not the automatic scale of the points.
        QVERIFY(!app->ResChart.left.automaticMaximum);
        const double ir = static_cast<double>(orbane::ORBANE.MaxIR);
        // The axis ends 5 % above the highest value, so a maximum of 200 would give 210. For a
        // maximum of 1 or less it stays at 1, which keeps the axis from collapsing on a flat
        // curve.
        QCOMPARE(app->ResChart.left.maximum, ir > 1 ? ir * 1.05 : 1.0);
        QCOMPARE(app->ResChart.bottom.minimum, 650.0);

        // "Clear" of the VIS-REL and phosphorescence pages resets like the spectral page's.
        for (const char *button : {"ClearVISRELbtn", "ClearPHFChartbtn"}) {
            // Both states of the box are tried, because it decides where the counter starts again:
            // at 0 when ticked and at -1 when not.
            for (bool all : {false, true}) {
                auto *cycle = child<QCheckBox>(app->FrmMain, "Cyclebx");
                QVERIFY(cycle);
                cycle->setChecked(all);
                // These values are wrong on purpose: 7 and 33 are no reset values, and zyklisch is
                // the opposite of what is expected. A button that leaves one of them alone fails.
                // They are set after the box, whose own handler might change them.
                app->link().GCurve = 7;
                orbane::ORBANE.MaxVIS = 33;
                app->reader().zyklisch = !all;
                QVERIFY(click(app->FrmMain, button));
                QCOMPARE(app->link().GCurve, all ? 0 : -1);
                QCOMPARE(static_cast<double>(orbane::ORBANE.MaxVIS), 0.0);
                QCOMPARE(app->reader().zyklisch, all);
            }
        }
    }

    void chartSaveButtonsEachHadTheirOwnDialog() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        // Instrument text that must not leave the curve folder.
        orbane::ORBANE.ID = QStringLiteral("../");
        // A slash or a step to the parent folder would lead the proposed path elsewhere if it were
        // taken over as it is. Both texts are set before the first dialog opens.
        orbane::ORBANE.sn = QStringLiteral("a/b");
        TFrmMain *w = app->FrmMain;
        const QString folder = QDir(home() + QStringLiteral("ORBANECURVE")).absolutePath();
        const QString existing = folder + QStringLiteral("/existing.txt");
        struct Case {
            QWidget *page;
            const char *button;
            orbane::ChartModel *chart;
        };
        const Case cases[] = {{w->SpectralCurvePage, "SaveChartbtn", &app->ResChart},
                              {w->FreqCurvetab, "SaveFreqChartbtn", &app->FreqChart},
                              {w->UVDullnesspage, "SaveUVDbtn", &app->UVDChart},
                              {w->SpectroVISRELpage, "SaveVISRELChart", &app->VISRELChart},
                              {w->PHSpectroPage, "SavePHChart", &app->PHFChart}};
        for (const Case &c : cases) {
            // Gives the chart something to save, whichever page it belongs to.
            c.chart->addPoint(0, 500, 1);
            QVERIFY(QDir().mkpath(folder));
            QFile old(existing);
            // Three known bytes, so that the end of the loop can tell an untouched file from one
            // that was written again. The file is rewritten for each page.
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
            old.close();
            QString dir, proposed, question, filter;
            QStringList filters;
            // Starts as true, so the check below also fails if the file dialog was never reached.
            bool ownPrompt = true;
            // The answers have to be ready before the click, because the dialogs run inside it.
            // They are meant in this order, the file dialog and then the question, and each
            // returns false for a window of another kind.
            answerModals({[&](QWidget *modal) {
                              auto *d = qobject_cast<QFileDialog *>(modal);
                              if (!d)
                                  return false;
                              dir = d->directory().absolutePath();
                              proposed = d->selectedFiles().value(0);
                              filters = d->nameFilters();
                              filter = d->selectedNameFilter();
                              // With this option set the file dialog does not ask about an
                              // existing file, which leaves the question to the program's own
                              // message.
                              ownPrompt = !d->testOption(QFileDialog::DontConfirmOverwrite);
                              return typeFileName(d, existing);
                          },
                          [&](QWidget *modal) {
                              auto *m = qobject_cast<QMessageBox *>(modal);
                              if (!m)
                                  return false;
                              question = m->text();
                              // Queued, so the answer returns before the message box closes. If
                              // there is no No button the box is rejected instead, which keeps the
                              // test from hanging in it.
                              if (QAbstractButton *no = m->button(QMessageBox::No))
                                  QMetaObject::invokeMethod(no, "click", Qt::QueuedConnection);
                              else
                                  QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection);
                              return true;
                          }});
            QVERIFY(click(c.page, c.button));
            QCOMPARE(dir, folder);
            QCOMPARE(QFileInfo(proposed).absolutePath(), folder);
            QVERIFY2(QFileInfo(proposed).fileName().startsWith(QStringLiteral("ORBANE_")), qPrintable(proposed));
            QVERIFY(QFileInfo(proposed).fileName().endsWith(QStringLiteral(".xls")));
            // The proposal may be altered from the instrument's text, but it has to be a plain
            // name without a path.
            QVERIFY(settings::isPlainFileName(QFileInfo(proposed).fileName()));
            QVERIFY(!proposed.contains(QStringLiteral("..")));
            QCOMPARE(filters, (QStringList{QStringLiteral("Text file (*.txt)"), QStringLiteral("Excel Sheet (*.xls)"),
                                           QStringLiteral("XML file (*.xml)")}));
            QCOMPARE(filter, QStringLiteral("Excel Sheet (*.xls)"));
            QVERIFY(!ownPrompt);
            QCOMPARE(question, settings::GetMessageString(3));
            QCOMPARE(readAll(existing), QByteArray("old")); // "No" keeps the file
        }
        // A new name is written in the format of its extension.
        const QString xls = folder + QStringLiteral("/spectrum.xls");
        // One answer is enough here: the file does not exist yet, so no question about overwriting
        // is expected after the dialog.
        answerModals({[&](QWidget *modal) {
            auto *d = qobject_cast<QFileDialog *>(modal);
            if (!d)
                return false;
            return typeFileName(d, xls);
        }});
        QVERIFY(click(w->SpectralCurvePage, "SaveChartbtn"));
        QVERIFY(readAll(xls).size() > 100);
        QVERIFY(w->status(2).contains(QStringLiteral("spectrum.xls")));
    }

    void integrationLabelsUsedAPointWhateverTheLocale() {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German));
        // A failing QVERIFY returns from the test at once. The guard restores the locale on that
        // way out too, so the tests that follow do not run with German numbers.
        const auto restore = qScopeGuard([&before]() { QLocale::setDefault(before); });
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("phosphor"));
        QVERIFY(app);
        SpectralPage *page = app->FrmMain->SpectralCurvePage;
        QVERIFY(click(page, "MessF365btn"));
        QTRY_VERIFY_WITH_TIMEOUT(!app->link().SPCON && !app->ResChart.series(1).points.isEmpty(), kDemoTimeoutMs);
        // The pattern covers the whole text from start to end and demands a comma before the
        // decimals. A minus sign is allowed for the absorption and the temperature.
        const QRegularExpression spectral(QStringLiteral("^IT:\\d+,\\d{3}ms -?\\d+,\\d{3}A -?\\d+,\\d{2}\u00B0C$"));
        QVERIFY2(spectral.match(page->ITLabel->text()).hasMatch(), qPrintable(page->ITLabel->text()));
        const QLabel *photon = app->FrmMain->FreqCurvetab->PhotonLabel;
        QVERIFY2(photon->text().contains(QRegularExpression(QStringLiteral("= \\d+,\\d{3}\u2030$"))),
                 qPrintable(photon->text()));
        QVERIFY(click(app->FrmMain->PHSpectroPage, "PHSpectrumbtn"));
        // The same label is used for both measurements. This pattern has no absorption value, so
        // the text left by the spectral measurement cannot satisfy the wait.
        const QRegularExpression phosphorescence(QStringLiteral("^IT:\\d+,\\d{3}ms -?\\d+,\\d{2}\u00B0C$"));
        QTRY_VERIFY_WITH_TIMEOUT(phosphorescence.match(page->ITLabel->text()).hasMatch(), kDemoTimeoutMs);
    }

    void peakAnalysisWithUnreadSettingsShowsTheItemsAndDrawsNoPeaks() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-b"));
        QVERIFY(app);
        SpectralPage *page = app->FrmMain->SpectralCurvePage;
        QVERIFY(click(page, "MessF365btn"));
        const int peaks = acquisition::SpectralReader::PEAKSERIES(app->ResChart);
        QTRY_VERIFY_WITH_TIMEOUT(!app->ResChart.series(peaks).points.isEmpty(), kDemoTimeoutMs);
        QList<QVector<QPointF>> before;
        // Copies of the five peak series, taken while they hold a good result, to show later that
        // a failed analysis changes none of them.
        for (int k = 0; k < 5; ++k)
            before << app->ResChart.series(peaks + k).points;
        app->link().setTimeScale(0.1);
        // Three requests go unanswered, and the shortened time scale keeps the waiting for them
        // brief.
        app->demoInstrument()->control(QStringLiteral("fault noreply 3"));
        QVERIFY(click(page, "AnalyzePeaksbtn"));
        const QString shown = app->FrmMain->status(2);
        QVERIFY2(shown.startsWith(QStringLiteral("not read from the instrument: EE_FIRSTPEAK, ")), qPrintable(shown));
        // Two separators join three names, which is one setting for each of the three unanswered
        // requests.
        QCOMPARE(shown.count(QStringLiteral(", ")), 2);
        for (int k = 0; k < 5; ++k)
            QCOMPARE(app->ResChart.series(peaks + k).points, before[k]);
        // With the settings read, the analysis runs and says what it found.
        QVERIFY(click(page, "AnalyzePeaksbtn"));
        // The fault is used up after three requests, so the same button now gets its settings and
        // no further preparation is needed.
        QVERIFY2(app->FrmMain->status(2).endsWith(QStringLiteral("peak(s) found")),
                 qPrintable(app->FrmMain->status(2)));
    }
};

// Supplies main() with a QApplication for the tests of this class.
QTEST_MAIN(MeasurePagesTest)
#include "measurepages_test.moc"
