// The application shell on the offscreen platform: start-up, factory mode, service shortcuts,
// language switching and the settings window.

#include "records/devicerecords.h"
#include "acquisition/measurementtable.h"
#include "acquisition/spectralreader.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "link/devicelinkwindow.h"
#include "settings/configfiles.h"
#include "settings/softwaresettings.h"
#include "views/chartview.h"
#include "views/datapage.h"
#include "views/measurepages.h"
#include "views/spectralpage.h"
#include "views/spectraview.h"
#include <QComboBox>
#include <QDateTime>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace orbane;
using namespace orbane::gui;

class ShellTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString home() const { return m_dir.path() + QLatin1Char('/'); }

    void prepareHome(const QByteArray &ini) {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path() + QStringLiteral("/Language"));
        for (const char *lang : {"English", "Deutsch"})
            QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/Language/%1.txt").arg(QLatin1String(lang)),
                        m_dir.path() + QStringLiteral("/Language/%1.txt").arg(QLatin1String(lang)));
        QFile f(home() + QStringLiteral("ORBANEConnect.INI"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }

    static QByteArray readAll(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init() { orbane::resetDeviceState(); }

    void startUpWithoutFactoryMode() {
        prepareHome("[ORBANE]\r\nCOM=2\r\n");
        Application app(home(), QStringLiteral("demo"));
        QVERIFY(app.start());
        app.FrmMain->FormActivate();
        QVERIFY(app.FrmMain->windowTitle().startsWith(QStringLiteral("ORBANEConnect v")));
        QCOMPARE(app.FrmMain->windowTitle().size(), QStringLiteral("ORBANEConnect v01.00.00").size());
        QVERIFY(!orbane::FULLFUNC);
        QVERIFY(!app.FrmMain->Calibration1->isVisible());
        QVERIFY(!app.FrmMain->FactoryCertificate1->isVisible());
        QVERIFY(!app.RSFrmWindow->isVisible());
        QCOMPARE(app.FrmMain->Com, 2);
        QCOMPARE(app.FrmMain->status(0), QStringLiteral("NC"));
        QCOMPARE(app.FrmMain->SPPages->tabText(0), QStringLiteral("Spectral Curve"));
        QCOMPARE(app.FrmMain->InterfaceMenu->title(), QStringLiteral("Interface"));
        // A second activation changes nothing.
        orbane::FULLFUNC = true;
        app.FrmMain->FormActivate();
        QVERIFY(!app.FrmMain->Calibration1->isVisible());
    }

    void startUpInFactoryMode() {
        prepareHome("[ORBANE]\r\nFULLFUNC=6629\r\nSPRACHE=Deutsch\r\n");
        Application app(home(), QStringLiteral("demo"));
        QVERIFY(app.start());
        app.FrmMain->FormActivate();
        QVERIFY(orbane::FULLFUNC);
        QVERIFY(app.FrmMain->Calibration1->isVisible());
        QVERIFY(app.FrmMain->FactoryCertificate1->isVisible());
        QVERIFY(app.RSFrmWindow->isVisible());
        QCOMPARE(app.FrmMain->InterfaceMenu->title(), QStringLiteral("Schnittstelle"));
    }

    void serviceShortcutsWorkWhileTheMenuIsHidden() {
        prepareHome("[ORBANE]\r\n");
        Application app(home(), QStringLiteral("demo"));
        QVERIFY(app.start());
        app.FrmMain->FormActivate();
        QVERIFY(!app.FrmMain->HALVO1->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(app.FrmMain));
        app.FrmMain->activateWindow();
        QTest::keyClick(app.FrmMain, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(orbane::FULLFUNC);
        QVERIFY(app.RSFrmWindow->isVisible());
        QVERIFY(app.FrmMain->Calibration1->isVisible());
        QVERIFY(!app.SoftwareFrm->RawDatabx->isHidden());
        app.RSFrmWindow->hide();
        orbane::FULLFUNC = false;
        app.FrmMain->activateWindow();
        QTest::keyClick(app.FrmMain, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(orbane::FULLFUNC);
        QVERIFY(app.RSFrmWindow->isVisible());
        QVERIFY(app.FrmMain->FactoryCertificate1->isVisible());
        QVERIFY(!app.FrmMain->SpectralCurvePage->ShowCalREfbtn->isHidden());
        QCOMPARE(app.FrmMain->pos(), QPoint(1, 1));
        QCOMPARE(app.RSFrmWindow->x(), app.FrmMain->frameGeometry().width() + 1);
    }

    void languageSwitchAppliesAtOnce() {
        prepareHome("[ORBANE]\r\n");
        Application app(home(), QStringLiteral("demo"));
        QVERIFY(app.start());
        TSoftwareFrm *s = app.SoftwareFrm;
        QCOMPARE(s->LanguageButtons->buttons().size(), 2);
        QCOMPARE(s->LanguageGrp->height(), 70);
        s->showAndActivate();
        QCOMPARE(s->windowTitle(), QStringLiteral("Software Settings"));
        QAbstractButton *deutsch = nullptr;
        for (QAbstractButton *b : s->LanguageButtons->buttons())
            if (b->text() == QLatin1String("Deutsch"))
                deutsch = b;
        QVERIFY(deutsch);
        deutsch->click();
        QCOMPARE(app.FrmMain->InterfaceMenu->title(), QStringLiteral("Schnittstelle"));
        QCOMPARE(app.FrmMain->SPPages->tabText(5), QStringLiteral("Daten"));
        QCOMPARE(s->windowTitle(), QStringLiteral("Programmeinstellungen"));
        QCOMPARE(app.ini().sprache(), QStringLiteral("Deutsch"));
    }

    void settingsWindowIntegrationTime() {
        prepareHome("[ORBANE]\r\nTRANSIT=3\r\n");
        Application app(home(), QStringLiteral("demo"));
        QVERIFY(app.start());
        TSoftwareFrm *s = app.SoftwareFrm;
        QVERIFY(s->FormActivate());
        QCOMPARE(s->ITScrollbar->value(), 3);
        s->ITScrollbar->setValue(-1);
        QCOMPARE(s->ITLabel->text(), QStringLiteral("0.0241ms "));
        QCOMPARE(app.ini().transItText(), QStringLiteral("-1"));
        s->ITScrollbar->setValue(14);
        QCOMPARE(s->ITLabel->text(), QStringLiteral("92.8624ms "));
        // TRANSIT that is not an integer stops the activation.
        app.ini().file().writeString(QStringLiteral("ORBANE"), QStringLiteral("TRANSIT"), QStringLiteral("abc"));
        QVERIFY(!s->FormActivate());
        // Logo fitting: 480 x 128 is drawn at 240 x 64.
        QImage wide(480, 128, QImage::Format_RGB32);
        wide.fill(Qt::black);
        const QString file = home() + QStringLiteral("wide.png");
        QVERIFY(wide.save(file));
        QVERIFY(s->loadLogo(file));
        const QImage saved(home() + QStringLiteral("CUSTOMLOGO.jpg"));
        QCOMPARE(saved.size(), QSize(240, 128));
        QVERIFY(qGray(saved.pixel(120, 30)) < 60);   // picture
        QVERIFY(qGray(saved.pixel(120, 100)) > 200); // white below it
    }

    void connectButtonIdentifiesTheDemoInstrument() {
        prepareHome("[ORBANE]\r\n");
        Application app(home(), QStringLiteral("demo"));
        QVERIFY(app.start());
        app.link().setTimeScale(0.01);
        app.FrmMain->ORBANEConnectbtn->click();
        QTRY_VERIFY_WITH_TIMEOUT(app.FrmMain->status(1).startsWith(QStringLiteral("ORBA NE")), 10000);
        QCOMPARE(app.FrmMain->status(0), QStringLiteral("ORBANE Demo instrument"));
        QCOMPARE(app.ini().lastOrbane(), QStringLiteral("12345"));
        QVERIFY(app.link().RxMemo().lineCount() >= 1);
    }

    void deviceTestSavesAndRepeatsUntilTheCount() {
        prepareHome("[ORBANE]\r\n");
        Application app(home(), QStringLiteral("demo"));
        app.setDemoSample(QStringLiteral("glass-g9"));
        QVERIFY(app.start());
        TSoftwareFrm *s = app.SoftwareFrm;
        const QString dest = home() + QStringLiteral("testout");
        QVERIFY(QDir().mkpath(dest));
        s->DestFolderEdit->setText(dest);
        s->SaveSpektrumbx->setChecked(true);
        s->RawDatabx->setChecked(true);
        s->CountEdit->setText(QStringLiteral("3"));
        s->TestDelayEdit->setText(QStringLiteral("0.2"));
        s->AutoMessbx->setChecked(true);
        app.FrmMain->SpectralCurvePage->MessF365btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(s->TestCount(), 3, 30000);
        QVERIFY(!s->AutoMessbx->isChecked());
        QCOMPARE(s->CountLabel->text(), QStringLiteral("3"));
        QTest::qWait(600); // three delays' worth: no fourth measurement follows
        QCOMPARE(s->TestCount(), 3);
        const QList<QByteArray> lines = readAll(dest + QStringLiteral("/SpektrumTest.txt")).split('\n');
        QCOMPARE(lines.size(), 4); // three lines and the end
        for (int i = 0; i < 3; ++i) {
            const QList<QByteArray> f = lines[i].split('\t');
            QCOMPARE(f.size(), 1 + 571 + 5 + 1); // time, values, TP + four fields, the CR after the last TAB
            QVERIFY(QDateTime::fromString(QString::fromLatin1(f[0]), QStringLiteral("yyyy.MM.dd-hh:mm:ss")).isValid());
            QCOMPARE(f[572], QByteArray("TP"));
            QVERIFY(f[1 + 540 - 310].toDouble() > 0); // the glass's green emission
        }
        QCOMPARE(readAll(home() + QStringLiteral("SpektrumTestRaw.txt")).count('\n'), 3);
        QCOMPARE(readAll(home() + QStringLiteral("SpektrumTestRaw.txt")).split('\n')[0].count('\t'), 1 + 288);

        // Raw data only: a point-by-point curve goes into SpektrumCVITest.txt.
        s->SaveSpektrumbx->setChecked(false);
        link::TRSFrm &l = app.link();
        l.RSSendString(link::cmd::calibrationMeasurement(2), [&l] { l.WaitCVICurve(); });
        QTRY_COMPARE_WITH_TIMEOUT(s->TestCount(), 4, 20000);
        const QByteArray cvi = readAll(home() + QStringLiteral("SpektrumCVITest.txt"));
        QCOMPARE(cvi.count('\n'), 1);
        QCOMPARE(cvi.count('\t'), 1 + 288);
    }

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
        prepareHome("[ORBANE]\r\n");
        Application app(home(), QStringLiteral("demo"));
        app.setDemoSample(QStringLiteral("glass-g9"));
        QVERIFY(app.start());
        SpectralPage *page = app.FrmMain->SpectralCurvePage;
        const int refreshesBefore = page->ResChart->refreshCount();
        page->MessF365btn->click();
        QTRY_VERIFY_WITH_TIMEOUT(app.ResChart.series(1).points.size() >= 571, 20000);
        QVERIFY(!app.link().SPCON);
        // The view repaints at block end and at most every ~30 ms, never once per point or line.
        QVERIFY(page->ResChart->refreshCount() - refreshesBefore < 20);
        QVERIFY(page->ITLabel->text().startsWith(QStringLiteral("IT:")));
        QVERIFY(!app.ResChart.series(acquisition::SpectralReader::PEAKSERIES(app.ResChart)).points.isEmpty());
        QCOMPARE(page->VISbtn->text(), QStringLiteral("VIS"));
        page->VISbtn->click();
        QCOMPARE(page->VISbtn->text(), QStringLiteral("UVVIS"));
        // A legend click in the VIS range rescales the left axis to the curves.
        page->VISbtn->click();
        page->VISbtn->click();
        page->VISbtn->click(); // back to VIS
        emit page->ResChart->legendClicked();
        QVERIFY(app.ResChart.left.maximum > 100);
        page->ClearGraphbtn->click();
        QVERIFY(app.ResChart.series(1).points.isEmpty());
        // pks without a received curve says so instead of analysing nothing.
        page->AnalyzePeaksbtn->click();
        QVERIFY(app.FrmMain->status(2).startsWith(QStringLiteral("No curve received yet")));
    }

    void otherMeasurementPages() {
        prepareHome("[ORBANE]\r\n");
        Application app(home(), QStringLiteral("demo"));
        app.setDemoSample(QStringLiteral("phosphor"));
        QVERIFY(app.start());
        app.link().setTimeScale(0.01);
        QVERIFY(app.link().GetIDbtnClick());
        app.link().setTimeScale(1); // the demo instrument answers at its own pace
        // Phosphorescence: 15 model curves and a colour strip.
        app.FrmMain->PHSpectroPage->PHSpectrumbtn->click();
        QTRY_VERIFY_WITH_TIMEOUT(!app.PHFChart.series(14).points.isEmpty(), 20000);
        QCOMPARE(app.PHFChart.series(1).title, QStringLiteral("0.025ms"));
        QVERIFY(!app.FrmMain->PHSpectroPage->ColorShadingImg->pixmap().isNull());
        app.FrmMain->PHSpectroPage->PHCTiming->setCurrentIndex(3); // 0.100ms
        QCOMPARE(app.PHFChart.series(14).title, QStringLiteral("1.400ms"));
        // VIS-REL lands on its own page.
        app.FrmMain->SpectroVISRELpage->MeasureVISRELbtn->click();
        QTRY_VERIFY_WITH_TIMEOUT(!app.VISRELChart.series(2).points.isEmpty(), 20000);
        // The UV-dullness window appears when the page is chosen while connected.
        app.FrmMain->SPPages->setCurrentWidget(app.FrmMain->UVDullnesspage);
        QTRY_VERIFY_WITH_TIMEOUT(
            app.UVDChart.series(acquisition::SpectralReader::UVDSERIES(app.UVDChart)).points.size() == 4, 20000);
        QCOMPARE(app.UVDChart.series(acquisition::SpectralReader::UVDSERIES(app.UVDChart)).points[0],
                 QPointF(400, 5.0));
        app.FrmMain->UVDullnesspage->UVD365btn->click();
        QTRY_VERIFY_WITH_TIMEOUT(!app.UVDChart.series(1).points.isEmpty(), 20000);
    }

    void referenceCurvesAndPhotonIntegral() {
        prepareHome("[ORBANE]\r\n");
        Application app(home(), QStringLiteral("demo"));
        QVERIFY(app.start());
        SpectralPage *page = app.FrmMain->SpectralCurvePage;
        QFile spk(home() + QStringLiteral("ref.spk"));
        QVERIFY(spk.open(QIODevice::WriteOnly));
        spk.write("reference lamp\r\n390\t4000\r\n450\t2000,5\r\n500\t1000\r\n_end of data_\r\n600\t9000\r\n");
        spk.close();
        const int ref = acquisition::SpectralReader::REFSERIES(app.ResChart);
        QVERIFY(page->loadReference(spk.fileName()));
        QCOMPARE(app.ResChart.series(ref).points.size(), 3);
        QCOMPARE(static_cast<double>(orbane::ORBANE.MaxVIS), 2000.5 / 20);
        QVERIFY(!page->loadReference(home() + QStringLiteral("none.xml")));
        QCOMPARE(static_cast<double>(orbane::ORBANE.MaxVIS), 0.0);
        QVERIFY(page->loadSpk(spk.fileName()));
        QCOMPARE(app.ResChart.left.maximum, 2000.5 / 20);
        QVERIFY(!page->spkbtn->isVisibleTo(page));
        page->showServiceButtons();
        QVERIFY(page->spkbtn->isVisibleTo(page));

        PhotonDensityPage *ph = app.FrmMain->FreqCurvetab;
        for (int x = 340; x <= 970; x += 10)
            app.FreqChart.addPoint(0, x, 2);
        ph->SFreqedit->setText(QStringLiteral("405"));
        ph->EFreqEdit->setText(QStringLiteral("800"));
        ph->PhDensIntbtn->click();
        orbane::ChartModel copy(QStringLiteral("copy"), 2);
        copy.series(0).points = app.FreqChart.series(0).points;
        const double expected = acquisition::CalcPhDensityInt(copy, 405, 800);
        QVERIFY(expected > 0);
        QCOMPARE(ph->PHIntLabel->text(), QStringLiteral("Photon Density Integral = %1\u2030").arg(expected, 0, 'f', 3));
        QCOMPARE(app.FreqChart.series(1).points, copy.series(1).points);
    }

    void dataPageCollectsLiveRecordsAndTheUploadAndSavesThem() {
        prepareHome("[ORBANE]\r\n");
        Application app(home(), QStringLiteral("demo"));
        app.setDemoSample(QStringLiteral("glass-b"));
        QVERIFY(app.start());
        app.FrmMain->FormActivate();
        DataTablePage *data = app.FrmMain->DataPage;
        QCOMPARE(data->MessGrid->model()->columnCount(), 32); // without factory mode
        // A measurement's stored record becomes row 1, numbered by position.
        data->MKR365->click();
        QTRY_COMPARE_WITH_TIMEOUT(app.MessGrid.resultCount(), 1, 20000);
        QCOMPARE(app.MessGrid.result(0)[0], QStringLiteral("1"));
        QCOMPARE(app.MessGrid.result(0)[1], QStringLiteral("F365"));
        // The upload appends (the table is not cleared) one row and one curve per stored measurement.
        QSignalSpy ended(&app.memoryReader(), &acquisition::MemoryReader::blockEnded);
        data->MUpload->click();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        const int uploaded = app.MessGrid.resultCount() - 1;
        QCOMPARE(app.FrmMain->status(2), QStringLiteral("Upload complete: %1 records").arg(uploaded));
        QCOMPARE(app.DataChart.seriesCount(), uploaded);
        QCOMPARE(app.MessGrid.result(uploaded)[0].size(), 8);        // the marker in hexadecimal
        QCOMPARE(data->MessGrid->model()->rowCount(), uploaded + 3); // header, rows, empty last row

        QString error;
        const QString txt = home() + QStringLiteral("table.TXT");
        QVERIFY2(data->saveTable(txt, &error), qPrintable(error));
        QFile t(txt);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll().count("\r\n"), uploaded + 2);
        QVERIFY(data->saveTable(home() + QStringLiteral("table.xml"), &error));
        QVERIFY(data->saveTable(home() + QStringLiteral("table.xls"), &error));
        QVERIFY(QFileInfo(home() + QStringLiteral("table.xls")).size() > 10000);
        QVERIFY(!data->saveTable(home() + QStringLiteral("table.csv"), &error));
        QVERIFY(!QFile::exists(home() + QStringLiteral("table.csv")));
        QVERIFY(!data->saveTable(home() + QStringLiteral("missing/table.txt"), &error));
        QVERIFY(error.contains(QStringLiteral("missing")));
        QVERIFY(DataTablePage::proposedName().startsWith(QStringLiteral("ORBANETable_") + orbane::ORBANE.ID));

        // An existing .xlsx is replaced only when the operator agrees; the old one is kept as backup.
        const QString xlsx = home() + QStringLiteral("table.xlsx");
        data->saveChosen(xlsx);
        QVERIFY(QFile::exists(xlsx));
        QVERIFY(!app.FrmMain->status(2).contains(QStringLiteral("kept")));
        const QByteArray first = readAll(xlsx);
        auto answer = [](QMessageBox::StandardButton b) {
            QTimer::singleShot(0, [b]() {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                    box->button(b)->click();
            });
        };
        answer(QMessageBox::No);
        data->saveChosen(xlsx);
        QVERIFY(!QFile::exists(home() + QStringLiteral("table.backup.xlsx")));
        answer(QMessageBox::Yes);
        data->saveChosen(xlsx);
        QCOMPARE(readAll(home() + QStringLiteral("table.backup.xlsx")), first);
        QVERIFY(app.FrmMain->status(2).contains(QStringLiteral("table.backup.xlsx")));

        data->ClearMessGrid->click();
        QCOMPARE(app.MessGrid.resultCount(), 0);
        QCOMPARE(app.DataChart.seriesCount(), 0);
        QCOMPARE(data->MessGrid->model()->rowCount(), 2);
        // Erasing the instrument's memory leaves an empty upload.
        data->ClearMembtn->click();
        data->MUpload->click();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 20000);
        QCOMPARE(app.MessGrid.resultCount(), 0);
    }

    void missingLanguageFileEndsWithExitCodeOne() {
        // A program folder whose language folder lacks the configured language (English by default).
        QTemporaryDir other;
        QDir().mkpath(other.path() + QStringLiteral("/Language"));
        QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/Language/Deutsch.txt"),
                    other.path() + QStringLiteral("/Language/Deutsch.txt"));
        QProcess p;
        p.setProgram(QStringLiteral(ORBANECONNECT_EXE));
        p.setArguments(
            {QStringLiteral("--home"), other.path(), QStringLiteral("-platform"), QStringLiteral("offscreen")});
        p.start();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("missing!"));
    }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
