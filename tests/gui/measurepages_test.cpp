// The measurement pages on the offscreen platform: the spectral curve page with a demo measurement,
// reference curves and the photon-density integral, the phosphorescence, VIS-REL and UV-dullness
// pages, and the many-curve view of the data chart.

#include "guifixture.h"

#include "acquisition/spectralreader.h"
#include "views/chartview.h"
#include "views/measurepages.h"
#include "views/spectralpage.h"
#include "views/spectraview.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cmath>

using namespace orbane;
using namespace orbane::gui;

class MeasurePagesTest : public QObject, protected GuiFixture {
    Q_OBJECT

private slots:
    void spectraViewDrawsManyCurvesInSteps() {
        orbane::ChartModel model(QStringLiteral("DataChart"), 0);
        model.bottom.setFixed(400, 700);
        SpectraView view(&model);
        view.resize(800, 400);
        view.show();
        for (int k = 0; k < 400; ++k) {
            const int s = model.appendSeries(QStringLiteral("S%1").arg(k));
            for (int i = 0; i < 300; ++i)
                model.addPoint(s, 400 + i, 100 + k * 0.5 + 50 * std::sin(i / 20.0));
        }
        model.flush();
        QTRY_VERIFY_WITH_TIMEOUT(!view.drawing(), 10000);
        QCOMPARE(view.drawnCurves(), 400);
        // Automatic scale: from 0 to a round number above the highest curve (349.5 + 5 %).
        QCOMPARE(view.shownRange().top(), 0.0);
        QCOMPARE(view.shownRange().bottom(), 500.0);
        QCOMPARE(view.shownRange().left(), 400.0);
        // Drag a rectangle to zoom in; a right click undoes it.
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 100));
        QTest::mouseMove(&view, QPoint(400, 250));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(400, 250));
        QVERIFY(view.shownRange().width() < 300);
        QVERIFY(view.shownRange().left() > 400);
        QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(300, 200));
        QCOMPARE(view.shownRange().width(), 300.0);
        QTRY_VERIFY_WITH_TIMEOUT(!view.drawing(), 10000);
        model.removeAllSeries();
        model.flush();
        QCOMPARE(view.drawnCurves(), 0);
    }

    void spectralPageDrawsADemoMeasurement() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-g9"));
        QVERIFY(app);
        SpectralPage *page = app->FrmMain->SpectralCurvePage;
        const int refreshesBefore = page->ResChart->refreshCount();
        QVERIFY(click(page, "MessF365btn"));
        QTRY_VERIFY_WITH_TIMEOUT(app->ResChart.series(1).points.size() >= 571, kDemoTimeoutMs);
        QVERIFY(!app->link().SPCON);
        // The view repaints at block end and at most every ~30 ms, never once per point or line.
        QVERIFY(page->ResChart->refreshCount() - refreshesBefore < 20);
        QVERIFY(page->ITLabel->text().startsWith(QStringLiteral("IT:")));
        QVERIFY(!app->ResChart.series(acquisition::SpectralReader::PEAKSERIES(app->ResChart)).points.isEmpty());
        QCOMPARE(page->VISbtn->text(), QStringLiteral("VIS"));
        QVERIFY(click(page, "VISbtn"));
        QCOMPARE(page->VISbtn->text(), QStringLiteral("UVVIS"));
        // A legend click in the VIS range rescales the left axis to the curves.
        QVERIFY(click(page, "VISbtn"));
        QVERIFY(click(page, "VISbtn"));
        QVERIFY(click(page, "VISbtn")); // back to VIS
        emit page->ResChart->legendClicked();
        QVERIFY(app->ResChart.left.maximum > 100);
        QVERIFY(click(page, "ClearGraphbtn"));
        QVERIFY(app->ResChart.series(1).points.isEmpty());
        // pks without a received curve says so instead of analysing nothing.
        QVERIFY(click(page, "AnalyzePeaksbtn"));
        QVERIFY(app->FrmMain->status(2).startsWith(QStringLiteral("No curve received yet")));
    }

    void otherMeasurementPages() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("phosphor"));
        QVERIFY(app);
        app->link().setTimeScale(0.01);
        QVERIFY(app->session().identify().ok);
        app->link().setTimeScale(1); // the demo instrument answers at its own pace
        // Phosphorescence: 15 model curves and a colour strip.
        QVERIFY(click(app->FrmMain->PHSpectroPage, "PHSpectrumbtn"));
        QTRY_VERIFY_WITH_TIMEOUT(!app->PHFChart.series(14).points.isEmpty(), kDemoTimeoutMs);
        QCOMPARE(app->PHFChart.series(1).title, QStringLiteral("0.025ms"));
        QVERIFY(!app->FrmMain->PHSpectroPage->ColorShadingImg->pixmap().isNull());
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
        QCOMPARE(app->UVDChart.series(acquisition::SpectralReader::UVDSERIES(app->UVDChart)).points[0],
                 QPointF(400, 5.0));
        QVERIFY(click(app->FrmMain->UVDullnesspage, "UVD365btn"));
        QTRY_VERIFY_WITH_TIMEOUT(!app->UVDChart.series(1).points.isEmpty(), kDemoTimeoutMs);
    }

    void referenceCurvesAndPhotonIntegral() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        SpectralPage *page = app->FrmMain->SpectralCurvePage;
        QFile spk(home() + QStringLiteral("ref.spk"));
        QVERIFY(spk.open(QIODevice::WriteOnly));
        spk.write("reference lamp\r\n390\t4000\r\n450\t2000,5\r\n500\t1000\r\n_end of data_\r\n600\t9000\r\n");
        spk.close();
        const int ref = acquisition::SpectralReader::REFSERIES(app->ResChart);
        QVERIFY(page->loadReference(spk.fileName()));
        QCOMPARE(app->ResChart.series(ref).points.size(), 3);
        QCOMPARE(static_cast<double>(orbane::ORBANE.MaxVIS), 2000.5 / 20);
        QVERIFY(!page->loadReference(home() + QStringLiteral("none.xml")));
        QCOMPARE(static_cast<double>(orbane::ORBANE.MaxVIS), 0.0);
        QVERIFY(page->loadSpk(spk.fileName()));
        QCOMPARE(app->ResChart.left.maximum, 2000.5 / 20);
        QVERIFY(!page->spkbtn->isVisibleTo(page));
        page->showServiceButtons();
        QVERIFY(page->spkbtn->isVisibleTo(page));

        PhotonDensityPage *ph = app->FrmMain->FreqCurvetab;
        for (int x = 340; x <= 970; x += 10)
            app->FreqChart.addPoint(0, x, 2);
        ph->SFreqedit->setText(QStringLiteral("405"));
        ph->EFreqEdit->setText(QStringLiteral("800"));
        QVERIFY(click(ph, "PhDensIntbtn"));
        orbane::ChartModel copy(QStringLiteral("copy"), 2);
        copy.series(0).points = app->FreqChart.series(0).points;
        const double expected = acquisition::CalcPhDensityInt(copy, 405, 800);
        QVERIFY(expected > 0);
        QCOMPARE(ph->PHIntLabel->text(), QStringLiteral("Photon Density Integral = %1\u2030").arg(expected, 0, 'f', 3));
        QCOMPARE(app->FreqChart.series(1).points, copy.series(1).points);
    }
};

QTEST_MAIN(MeasurePagesTest)
#include "measurepages_test.moc"
