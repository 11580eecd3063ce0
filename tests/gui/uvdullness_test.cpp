// The UV dullness panel and the protocol outputs of the calibration window on the offscreen platform
// over the demo instrument at speed 0 with the security paper under it: the calibration from its button
// (the operator asked before each reading, Cancel stops it), "SAVE" (the text protocol, the serial padded
// in its field, a failure to write in the status panel), "Kalibrationskurven" and "Protokoll" (the PDF of
// the pictures, opened).

#include "guifixture.h"

#include "analysis/cietables.h"
#include "calibration/calibwindow.h"
#include "calibration/protocolfiles.h"
#include "calibration/uvdullnesspanel.h"
#include "sim/demoinstrument.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

using namespace orbane;
using namespace orbane::gui;

class UvDullnessTest : public QObject, protected GuiFixture {
    Q_OBJECT

    RunningApplication startCalibration() {
        auto app = startApplication("[ORBANE]\r\nFULLFUNC=1\r\n", QStringLiteral("security-paper"));
        if (!app)
            return nullptr;
        if (!QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/ORBANEUVDullnessCAL.txt"),
                         home() + QLatin1String(calibration::kUVDullnessFile)))
            return nullptr;
        app->FrmMain->FormActivate();
        app->demoInstrument()->control(QStringLiteral("speed 0"));
        app->link().setTimeScale(0.05);
        m_w = app->CalibFrm;
        m_w->openDocument = [this](const QString &f) {
            m_opened << f;
            return true;
        };
        app->FrmMain->Calibration1->trigger();
        m_panel = m_w->findChild<UvDullnessPanel *>();
        if (!m_panel)
            return nullptr;
        m_panel->showMessage = [this](const QString &t) { m_messages << t; };
        return app;
    }
    QString status() const { return m_w->findChild<QLabel *>(QStringLiteral("StatusBar1Panel2"))->text(); }
    QString folder() const { return home() + QStringLiteral("FACTORYCALIBRATION/"); }

    TCalibFrm *m_w = nullptr;
    UvDullnessPanel *m_panel = nullptr;
    QStringList m_opened, m_messages;

private slots:
    void calibrationAsksBeforeEachReadingAndWritesThePixels() {
        auto app = startCalibration();
        QVERIFY(app);
        QCOMPARE(m_panel->parentWidget(), m_w->HALVOTab);
        QCOMPARE(m_panel->UVDullnessGroup->title(), QStringLiteral("UVDullness Calibration"));
        m_w->CANDOVIRbtnClick();
        QList<int> asked;
        bool disabledWhileRunning = true;
        m_panel->askPositioned = [&](int reading, int of) {
            asked << reading << of;
            disabledWhileRunning = disabledWhileRunning && !m_panel->UVDullnessKalibrationbtn->isEnabled();
            return true;
        };
        QVERIFY(click(m_panel, "UVDullnessKalibrationbtn"));
        QCOMPARE(asked, (QList<int>{1, 3, 2, 3, 3, 3}));
        QVERIFY(disabledWhileRunning);
        QVERIFY(m_panel->UVDullnessKalibrationbtn->isEnabled());
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QCOMPARE(status(), QStringLiteral("UVDullness Calibration finished."));
        QVERIFY(m_panel->outputs().written > 100);
        QCOMPARE(m_panel->UVDullnessLabel->text(),
                 QStringLiteral("%1 Pixel geschrieben.").arg(m_panel->outputs().written));
        auto *uvd = m_w->findChild<QListWidget *>(calibration::StepCheckLists::listName(calibration::CheckList::UVD));
        QVERIFY(uvd);
        QCOMPARE(uvd->item(0)->checkState(), Qt::Checked);
        // The curves are on the main chart: the paper's reference and the calibrated average.
        const ChartModel &chart = app->session().ResChart;
        QCOMPARE(chart.series(18).title, QStringLiteral("Calibrated"));
        QVERIFY(!chart.series(18).points.isEmpty());
    }

    void cancelAtTheQuestionInterruptsWithoutAMessage() {
        auto app = startCalibration();
        QVERIFY(app);
        m_w->CANDOVIRbtnClick();
        m_panel->askPositioned = [](int reading, int) { return reading < 2; };
        QVERIFY(click(m_panel, "UVDullnessKalibrationbtn"));
        QCOMPARE(status(), QStringLiteral("Process interrupted."));
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(m_panel->outputs().written, 0);
    }

    void saveWritesTheTextProtocolAndPadsTheSerial() {
        auto app = startCalibration();
        QVERIFY(app);
        m_w->SNEdit->setText(QStringLiteral("11"));
        QVERIFY(click(m_w, "SaveChartbtn"));
        QCOMPARE(m_w->SNEdit->text(), QStringLiteral("00011"));
        const QStringList files = QDir(folder()).entryList({QStringLiteral("ORBANE_00011_*.txt")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^ORBANE_00011_\\d{12}\\.txt$")).match(files[0]).hasMatch());
        QVERIFY2(status().contains(files[0]), qPrintable(status()));
        const QByteArray text = readAll(folder() + files[0]);
        QVERIFY(text.startsWith(QByteArray(86, '-') + "\r\nORBANE CALIBRATION 00011\r\n"));
        QVERIFY(text.endsWith("CALIBRATION END\r\n"));
        // The LED grid of the White page is in it with its captions, a TAB after every cell.
        QVERIFY(text.contains("VIS LED Max Power Calibration\r\n\tPWR\tSIGNAL\tUVInt\t\r\n365\t\t\t\t\r\n"));
    }

    void failureToWriteIsShownInTheStatusPanel() {
        auto app = startCalibration();
        QVERIFY(app);
        // A file where the folder should be: nothing can be written into it.
        QFile blocker(home() + QStringLiteral("FACTORYCALIBRATION"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_w->SNEdit->setText(QStringLiteral("12345"));
        QVERIFY(click(m_w, "SaveChartbtn"));
        QVERIFY2(status().startsWith(QStringLiteral("cannot create the folder")), qPrintable(status()));
        // So is a picture that cannot be saved, and one outside the table is refused by name.
        QCOMPARE(calibration::SaveCalImg(m_w->run(), 2), QString());
        QVERIFY2(status().startsWith(QStringLiteral("cannot create the folder")), qPrintable(status()));
        QFile::remove(home() + QStringLiteral("FACTORYCALIBRATION"));
        QCOMPARE(calibration::SaveCalImg(m_w->run(), 12), QString());
        QCOMPARE(status(), QStringLiteral("no chart picture 12"));
        QVERIFY(!QFileInfo(home() + QStringLiteral("FACTORYCALIBRATION")).isFile());
    }

    void calibrationCurvesAndTheProtocolPdf() {
        auto app = startCalibration();
        QVERIFY(app);
        QVERIFY(click(m_w, "CalibCurves"));
        const ChartModel &chart = app->session().ResChart;
        const int ref = chart.seriesCount() - 6;
        QCOMPARE(chart.series(ref).title, QStringLiteral("REF"));
        QCOMPARE(chart.series(14).title, QStringLiteral("F"));
        QVERIFY(chart.series(14).points.isEmpty());
        const auto &pts = chart.series(ref).points;
        QCOMPARE(pts.first().x(), 400.0);
        QCOMPARE(pts.last().x(), 700.0);
        QCOMPARE(pts[160].y(), 99 * analysis::CIED65Spektrum[260]); // 560 nm

        // Two pictures of the chart, then the protocol: the PDF in the folder, opened.
        m_w->SNEdit->setText(QStringLiteral("11"));
        for (int k : {2, 9})
            QCOMPARE(calibration::SaveCalImg(m_w->run(), k), folder() + QStringLiteral("00011") +
                                                                 calibration::calImgSuffix(k));
        const QImage picture(folder() + QStringLiteral("00011_ORBANE_VIS.bmp"));
        QCOMPARE(picture.size(), QSize(1024, 600));
        QVERIFY(click(m_w, "Certificatebtn"));
        const QString pdf = folder() + QStringLiteral("00011_ORBANE Calibration Report.pdf");
        QCOMPARE(m_opened, QStringList{pdf});
        QVERIFY(readAll(pdf).startsWith("%PDF"));
    }
};

QTEST_MAIN(UvDullnessTest)
#include "uvdullness_test.moc"
