// The calibration window on the offscreen platform over the demo instrument: opened from the menu on
// its Start page, the connect filling serial number and ID and unticking the check lists, identity
// writes and their refusals, the EEPROM defaults' question, the languages, the sensor data sheet, the
// configuration word, "Alles  auslesen" filling every page and ending on Start, the spectral editor's
// access modes, the integration-time step write, unread values and pasted garbage, and "Stop Process"
// during a long read.

#include "guifixture.h"

#include "analysis/numeric.h"
#include "transportspy.h"

#include "calibration/calibwindow.h"
#include "calibration/checklists.h"
#include "calibration/uvglasspanel.h"
#include "calibration/uvsequence.h"
#include "sim/demoinstrument.h"

#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

using namespace orbane;
using namespace orbane::gui;
using orbane::calibration::CheckList;

class CalibWindowTest : public QObject, protected GuiFixture {
    Q_OBJECT

    // The program in factory mode on a fast demo instrument, with m_spy between link and instrument,
    // the calibration window opened from the menu and its questions and messages captured.
    RunningApplication startCalibration() {
        auto app = startApplication("[ORBANE]\r\nFULLFUNC=1\r\n");
        if (!app)
            return nullptr;
        app->FrmMain->FormActivate();
        app->demoInstrument()->control(QStringLiteral("speed 0"));
        app->link().setTimeScale(0.2);
        auto t = std::make_unique<TransportSpy>(app->makeTransport(QStringLiteral("demo")));
        m_spy = t.get();
        app->link().setTransport(std::move(t));
        m_w = app->CalibFrm;
        m_w->ask = [this](const QString &q) {
            m_asked << q;
            return m_answer;
        };
        m_w->inform = [this](const QString &text) { m_informed << text; };
        app->FrmMain->Calibration1->trigger();
        return app;
    }

    // Clicks the button and gives the commands it sent; the click returns when its procedure is over.
    QByteArrayList sentBy(const char *button) {
        m_spy->clear();
        if (!click(m_w, button))
            return {QByteArray("no enabled button ") + button};
        return m_spy->commands();
    }

    static QString cell(QTableWidget *g, int row, int col) {
        const QTableWidgetItem *i = g->item(row, col);
        return i ? i->text() : QString();
    }
    static bool ticked(QListWidget *list, int item) { return list->item(item)->checkState() == Qt::Checked; }
    static bool blue(QLabel *l) { return l->styleSheet().contains(QLatin1String("blue")); }

    TransportSpy *m_spy = nullptr;
    TCalibFrm *m_w = nullptr;
    QStringList m_asked, m_informed;
    bool m_answer = false;

private slots:
    void menuOpensStartPageAndConnectFillsIdentityAndUnticksTheLists() {
        auto app = startCalibration();
        QVERIFY(app);
        QVERIFY(m_w->isVisible());
        QCOMPARE(m_w->objectName(), QStringLiteral("CalibFrm"));
        QCOMPARE(m_w->PageControl1->currentWidget(), m_w->Startpage);
        const QStringList captions{"Start",      "Sensor nm Kalibration",
                                   "White",      "Spectral Calibration",
                                   "Lumilass",   "Protokoll",
                                   "UEEPROM",    "EEPROM",
                                   "EESPEKTRAL", "CreateCFiles",
                                   "PreSettings"};
        QCOMPARE(m_w->PageControl1->count(), captions.size());
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(m_w->PageControl1->tabText(i), captions[i]);
        QCOMPARE(m_w->PageControl1->widget(2)->objectName(), QStringLiteral("WhitePage"));
        QCOMPARE(m_w->PageControl1->widget(4)->objectName(), QStringLiteral("Lumilasstab"));
        QVERIFY(m_w->Certificatebtn->isEnabled()); // the protocol PDF (uvdullness_test)
        QVERIFY(!m_w->Certificatebtn->toolTip().isEmpty());

        // The lists are views of the run's model.
        m_w->run().checkLists().tick(CheckList::White, 3);
        m_w->run().checkLists().tick(CheckList::Start, 0);
        QListWidget *white = child<QListWidget>(m_w, "ProtokollCheckListWhite");
        QVERIFY(white && ticked(white, 3));
        m_w->SNEdit->setText(QStringLiteral("1"));
        QVERIFY(sentBy("CANDOVIRbtn").contains("I"));
        QCOMPARE(m_w->SNEdit->text(), ORBANE.sn.trimmed());
        QCOMPARE(m_w->IDEdit->text(), QString::number(ORBANE.UID));
        QVERIFY(!ORBANE.sn.trimmed().isEmpty());
        QVERIFY(m_w->ORBANETime->text().contains(QLatin1Char('-')));
        for (QListWidget *list : m_w->checkLists)
            for (int i = 0; i < list->count(); ++i)
                QVERIFY2(!ticked(list, i), qPrintable(list->objectName()));

        // The menu opens the one window again on its Start page; a page change empties panel 2.
        m_w->StatusBar1[2]->setText(QStringLiteral("x"));
        m_w->PageControl1->setCurrentWidget(m_w->EEPROM);
        QVERIFY(m_w->StatusBar1[2]->text().isEmpty());
        app->FrmMain->Calibration1->trigger();
        QCOMPARE(m_w->PageControl1->currentWidget(), m_w->Startpage);
        QCOMPARE(app->CalibFrm, m_w);
    }

    void startPageWritesIdentityDatesAndConfigurationAndRefusesWhatDoesNotFit() {
        auto app = startCalibration();
        QVERIFY(app);
        QVERIFY(click(m_w, "CANDOVIRbtn"));

        // 123456 does not fit the serial word: refused with a message, nothing written.
        m_w->SNEdit->setText(QStringLiteral("123456"));
        QCOMPARE(sentBy("SetSnbtn"), QByteArrayList());
        QCOMPARE(m_informed.size(), 1);
        QVERIFY2(m_informed[0].contains(QLatin1String("123456")), qPrintable(m_informed[0]));
        m_w->SNEdit->setText(QStringLiteral("42"));
        m_w->IDEdit->setText(QStringLiteral("25x"));
        QCOMPARE(sentBy("SetSnbtn"), QByteArrayList());
        m_w->IDEdit->setText(QStringLiteral("251"));
        QCOMPARE(sentBy("SetSnbtn"), (QByteArrayList{"EP 70000 00FB", "EP 70002 002A", "D"}));
        QListWidget *start = child<QListWidget>(m_w, "ProtokollCheckListStart");
        QVERIFY(ticked(start, 2));

        m_w->Fertigungsdatum->setDate(QDate(2023, 3, 7));
        QCOMPARE(sentBy("SETMDatebtn"), (QByteArrayList{"EP 70004 2E67", "D"}));
        QVERIFY(ticked(start, 3));

        // "No" to the defaults question sends and shows nothing.
        m_informed.clear();
        m_answer = false;
        QCOMPARE(sentBy("EEDefaultbtn"), QByteArrayList());
        QCOMPARE(m_asked, QStringList{QStringLiteral("Sicher alle EEPROM Daten löschen und neu konfigurieren???")});
        QVERIFY(m_informed.isEmpty());
        QVERIFY(!ticked(start, 0));
        // "Yes": memory, defaults, references, both polynomials neutral; the reset says so, then the end.
        m_answer = true;
        const QByteArrayList defaults = sentBy("EEDefaultbtn");
        QCOMPARE(defaults.mid(0, 3), (QByteArrayList{"MD", "ED 3F", "RD"}));
        QCOMPARE(m_informed, (QStringList{QStringLiteral("Lumilass Polynom wurde zurückgesetzt."),
                                          QStringLiteral("Defaultwerte wurden in den EEPROM geschrieben.")}));
        QVERIFY(ticked(start, 0));
        m_informed.clear();
        m_answer = false;

        // "Sprachen": the four standard files, then space 1 shown, item 1 ticked and the message.
        QVERIFY(QDir().mkpath(home() + QStringLiteral("Sprachen")));
        for (const char *lang : {"English", "Deutsch", "Francais", "Italiano"})
            QVERIFY(QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/Sprachen/%1.txt").arg(QLatin1String(lang)),
                                home() + QStringLiteral("Sprachen/%1.txt").arg(QLatin1String(lang))));
        const QByteArrayList languages = sentBy("Laden");
        QCOMPARE(languages.mid(languages.size() - 3), (QByteArrayList{"EP 57F06 0001", "ER", "D"}));
        QVERIFY(ticked(start, 1));
        QCOMPARE(m_informed, QStringList{QStringLiteral("Alle Sprachen wurden in den EEPROM geladen.")});

        // The sensor data sheet opens only when it is there.
        QStringList opened;
        m_w->openDocument = [&](const QString &f) {
            opened << f;
            return true;
        };
        QVERIFY(click(m_w, "SensorEichdatenbtn"));
        QVERIFY(opened.isEmpty());
        QVERIFY(QDir().mkpath(home() + QStringLiteral("Eichdaten-Sensoren")));
        QFile sheet(home() + QStringLiteral("Eichdaten-Sensoren/Sensorkalibration.xls"));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        sheet.close();
        QVERIFY(click(m_w, "SensorEichdatenbtn"));
        QCOMPARE(opened, QStringList{sheet.fileName()});

        m_w->Konfigbx->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(sentBy("Configbtn"), (QByteArrayList{"EC 7FF60 1 FFFE000000000000", "D"}));
        m_w->AVGEdit->setValue(5);
        QCOMPARE(m_w->run().averaging(), 5);
    }

    void readEverythingFillsThePagesEndsOnStartAndSelectionsSetTheEditorsMode() {
        auto app = startCalibration();
        QVERIFY(app);
        QList<QWidget *> shown;
        connect(m_w->PageControl1, &QTabWidget::currentChanged, this,
                [&](int i) { shown << m_w->PageControl1->widget(i); });
        bool progressShown = false;
        connect(&m_w->run(), &calibration::CalibrationRun::progressChanged, this,
                [&]() { progressShown = progressShown || m_w->EEProgress->isVisible(); });
        QVERIFY(click(m_w, "ReadOutAllbtn"));
        QCOMPARE(m_w->PageControl1->currentWidget(), m_w->Startpage);
        QCOMPARE(shown.mid(0, 4), (QList<QWidget *>{m_w->Sensor, m_w->UEEPROM, m_w->EEPROM, m_w->SPECTRALCALtab}));
        QVERIFY(progressShown);
        QVERIFY(!m_w->EEProgress->isVisible());
        QVERIFY2(m_w->StatusBar1[2]->text() == QStringLiteral("Alles ausgelesen."),
                 qPrintable(m_w->StatusBar1[2]->text()));
        // The serial word in decimal, hex, and in the serial edit with five digits.
        const QString serial = cell(m_w->EEPROMGrid, 1, 1);
        QCOMPARE(cell(m_w->EEPROMGrid, 1, 0), QStringLiteral("EE_SERIAL"));
        QCOMPARE(cell(m_w->EEPROMGrid, 1, 2),
                 QStringLiteral("%1").arg(serial.toInt(), 4, 16, QLatin1Char('0')).toUpper());
        QCOMPARE(m_w->SNEdit->text(), QStringLiteral("%1").arg(serial.toInt(), 5, 10, QLatin1Char('0')));
        for (QTableWidget *g :
             {m_w->UEEPROMGrid, m_w->EEPROMGrid, m_w->UV365HCalGrid, m_w->UV365LCalGrid, m_w->WCalGrid, m_w->WITGrid})
            for (int r = 0; r < g->rowCount(); r += 37) {
                bool number = false;
                cell(g, r, 1).toUInt(&number);
                QVERIFY2(number, qPrintable(g->objectName() + QStringLiteral(" row %1: ").arg(r) + cell(g, r, 1)));
            }
        QVERIFY(!cell(m_w->SensorPolgrid, 0, 0).isEmpty());

        // A selection sets address and mode and turns its table's title blue; typing sets mode 0.
        m_w->WITGrid->setCurrentCell(5, 0);
        QCOMPARE(m_w->EESpektrumAddress->text(), QStringLiteral("726B6"));
        QCOMPARE(m_w->EEGrid, 4);
        QVERIFY(blue(m_w->LabelIT) && !blue(m_w->Label256) && !blue(m_w->CALDataLabel));
        m_w->CALDataGrid->setCurrentCell(3, 0);
        QCOMPARE(m_w->EESpektrumAddress->text(), QStringLiteral("718F4"));
        QCOMPARE(m_w->EEGrid, 9);
        QVERIFY(blue(m_w->CALDataLabel) && !blue(m_w->LabelIT));
        QTest::keyClicks(m_w->EESpektrumAddress, QStringLiteral("0"));
        QCOMPARE(m_w->EEGrid, 0);
        QVERIFY(!blue(m_w->CALDataLabel));
        m_w->EEPROMGrid->setCurrentCell(3, 1);
        QCOMPARE(m_w->EEInternAddress->text(), QStringLiteral("70006"));
        QCOMPARE(m_w->EEAddress->text(), QStringLiteral("EE_CALDATE"));

        // "WriteIT": a step that is no nibble sends nothing; 5 for pixel 6 changes only its byte.
        m_w->WITGrid->setCurrentCell(6, 0);
        m_w->EESpektrumValue->setText(QStringLiteral("abc"));
        QCOMPARE(sentBy("WriteITbtn"), QByteArrayList());
        m_w->EESpektrumValue->setText(QStringLiteral("16"));
        QCOMPARE(sentBy("WriteITbtn"), QByteArrayList());
        m_w->EESpektrumValue->setText(QStringLiteral("5"));
        const QByteArrayList written = sentBy("WriteITbtn");
        QCOMPARE(written.size(), 2);
        QCOMPARE(written[0], QByteArray("Eg 726B4"));
        QVERIFY(written[1].startsWith("Ep 726B4 ") && written[1].mid(11, 2) == "05");
        QCOMPARE(cell(m_w->WITGrid, 6, 1), QStringLiteral("5"));
        QCOMPARE(m_w->EESpektrumAddress->text(), QStringLiteral("726B4"));
        QCOMPARE(m_w->EEGrid, 0);
        m_w->CheckITClick();
        QCOMPARE(cell(m_w->WITGrid, 6, 1), QStringLiteral("5"));

        // A read that gets no reply shows "not read", never the value before.
        m_w->UV365HCalGrid->setCurrentCell(2, 1);
        app->demoInstrument()->control(QStringLiteral("fault noreply 1"));
        QCOMPARE(sentBy("ReadEESpektrum"), QByteArrayList{"Eg 71008"});
        QCOMPARE(cell(m_w->UV365HCalGrid, 2, 1), QStringLiteral("not read"));
        QCOMPARE(m_w->EESpektrumValue->text(), QStringLiteral("not read"));
        QVERIFY(!m_w->StatusBar1[2]->text().isEmpty());

        // Pasted garbage is never written.
        QGuiApplication::clipboard()->setText(QStringLiteral("300,5\tabc\t-0,001"));
        m_w->SensorPolgrid->setCurrentCell(0, 0);
        QVERIFY(click(m_w, "PastePolybtn"));
        QCOMPARE(cell(m_w->SensorPolgrid, 0, 0), QStringLiteral("300.5"));
        QCOMPARE(cell(m_w->SensorPolgrid, 1, 0), QStringLiteral("abc"));
        QCOMPARE(sentBy("EEPROMbtn"), QByteArrayList());
        QVERIFY2(m_w->StatusBar1[2]->text().contains(QLatin1String("not a number")),
                 qPrintable(m_w->StatusBar1[2]->text()));
        // "Default" shows what the instrument holds afterwards, so a following write cannot undo it.
        m_answer = true;
        QCOMPARE(sentBy("ESPECTRALDefault"), (QByteArrayList{"ED 40", "Ec"}));
        QVERIFY(analysis::GetVal(cell(m_w->SensorPolgrid, 1, 0)) > 1);
        m_answer = false;
    }

    void readEverythingOfASilentInstrumentOnlyConnectsAndStopProcessEndsALongRead() {
        auto app = startCalibration();
        QVERIFY(app);
        // No instrument answers: the status reads "ORBANE NC" and nothing but the connect is sent.
        app->demoInstrument()->control(QStringLiteral("fault noreply 1000"));
        m_w->PageControl1->setCurrentWidget(m_w->EEPROM);
        const QByteArrayList sent = sentBy("ReadOutAllbtn");
        QCOMPARE(app->FrmMain->status(0), QStringLiteral("ORBANE NC"));
        for (const QByteArray &c : sent)
            QVERIFY2(c == "I", c.constData());
        QCOMPARE(m_w->PageControl1->currentWidget(), m_w->Startpage);
        app->demoInstrument()->control(QStringLiteral("fault noreply 0"));

        // "Stop Process" while the factory words are read: the read ends there, what was not read
        // says so.
        connect(&m_w->run(), &calibration::CalibrationRun::progressChanged, this, [this](int value) {
            if (value == 40 && m_w->StopProcessbtn->isEnabled())
                m_w->StopProcessbtn->click();
        });
        m_spy->clear();
        QVERIFY(click(m_w, "ReadOutAllbtn"));
        QVERIFY2(m_w->StatusBar1[2]->text().contains(QLatin1String("stopped")), qPrintable(m_w->StatusBar1[2]->text()));
        bool number = false;
        cell(m_w->EEPROMGrid, 2, 1).toUInt(&number); // the polynomial, 35 user words, 4 factory words
        QVERIFY(number);
        QCOMPARE(cell(m_w->EEPROMGrid, 10, 1), QStringLiteral("not read"));
        QCOMPARE(cell(m_w->WCalGrid, 0, 1), QStringLiteral("not read"));
        for (const QByteArray &c : m_spy->commands())
            QVERIFY2(!c.startsWith("Er "), c.constData());
        QCOMPARE(m_w->PageControl1->currentWidget(), m_w->Startpage);
    }

    void uvSequenceButtonRunsEveryStepAndEndsOnTheWhitePageWithItsMessage() {
        auto app = startCalibration();
        QVERIFY(app);
        app->link().setTimeScale(0.05);
        app->demoInstrument()->control(QStringLiteral("sample uv-glass"));
        QVERIFY(QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/ORBANEF365F256.txt"),
                            app->session().homedir() + QStringLiteral("ORBANEF365F256.txt")));
        QVERIFY(click(m_w, "CANDOVIRbtn"));
        auto *peak = m_w->WhitePage->findChild<Uv365PeakBox *>();
        QVERIFY(peak);
        QWidget *pageAtQuestion = nullptr;
        peak->askPositioned = [&] {
            pageAtQuestion = m_w->PageControl1->currentWidget();
            app->demoInstrument()->control(QStringLiteral("sample white"));
            return true;
        };
        m_w->PageControl1->setCurrentWidget(m_w->HALVOTab);
        m_informed.clear();
        QVERIFY(click(m_w, "UVCalibbtn"));
        QCOMPARE(m_informed, QStringList{calibration::uvSequenceDoneMessage()});
        QCOMPARE(pageAtQuestion, m_w->WhitePage);
        QVERIFY2(m_w->StatusBar1[2]->text().startsWith(QLatin1String("UV Calibration finished: ")),
                 qPrintable(m_w->StatusBar1[2]->text()));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+:\\d+$")).match(m_w->StatusBar1[0]->text()).hasMatch(),
                 qPrintable(m_w->StatusBar1[0]->text()));
        QVERIFY(!peak->IntWEdit->text().isEmpty());
        QVERIFY(m_w->findChild<QLineEdit *>(QStringLiteral("F256zuF365Edit"))->text().toInt() > 0);
        QVERIFY(m_w->findChild<QPushButton *>(QStringLiteral("UVCalibbtn"))->isEnabled());

        // Stopped at the question: the sequence says so and nothing is announced as done.
        peak->askPositioned = [] { return false; };
        app->demoInstrument()->control(QStringLiteral("sample uv-glass"));
        m_informed.clear();
        QVERIFY(click(m_w, "UVCalibbtn"));
        QCOMPARE(m_informed, QStringList{calibration::uvSequenceStoppedMessage()});
    }
};

QTEST_MAIN(CalibWindowTest)
#include "calibwindow_test.moc"
