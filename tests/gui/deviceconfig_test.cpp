// The device configuration window on the offscreen platform against the demo instrument: the main
// window's configuration button fills every page, an edited grid cell is written and read back with
// the window's clamps, a wrong service password writes nothing, and every text row finds its control.

#include "guifixture.h"

#include "app/windowtexts.h"
#include "config/useritems.h"
#include "demoinstrument.h"
#include "device/devicewindow.h"
#include "device/languagepage.h"
#include "link/eeprommap.h"
#include "settings/language.h"
#include "settings/languagekeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace orbane;
using namespace orbane::gui;
using namespace orbane::link;

// Each slot builds its own program through start() or startRead(), drives the window's controls,
// and then checks the controls, the instrument's EEPROM or the program's status text. Two globals
// are shared between the tests and the window: ORBANE.USEREE, the program's copy of the EEPROM
// words, which putWord and deviceWord overwrite, and FULLFUNC, the factory mode flag. Tests that
// turn FULLFUNC on set it back to false, and those that depend on it check that first. Clicks are
// followed by checks without a wait, so a button's work has to be over when the click returns.
class DeviceConfigTest : public QObject, protected GuiFixture {
    Q_OBJECT

    RunningApplication start() {
        auto app = startApplication("[ORBANE]\r\n");
        // QVERIFY returns without a value and so cannot stand in this helper; a failed start is
        // passed on as a null pointer, which the calling slot has to check first.
        if (app)
            app->FrmMain->FormActivate();
        return app;
    }

    // The program with the configuration window shown and read from the demo instrument.
    RunningApplication startRead() {
        auto app = start();
        if (app) {
            app->DeviceFrm->show();
            // A failed read also gives null, so the slot stops at its own check instead of
            // comparing cells that were not filled.
            if (!app->DeviceFrm->identifyAndReadAll())
                return nullptr;
        }
        return app;
    }

    // Writes a word into the demo instrument's EEPROM behind the window's back.
    static bool putWord(Application &app, int item, int value) {
        // writeUserWord takes only the item, so the value has to be in USEREE before the call. The
        // cast keeps the low 16 bits: 0x5A51 stays as it is, while 0xFFFF would be stored as -1.
        ORBANE.USEREE.set(item, std::int16_t(value));
        return bool(app.link().writeUserWord(item));
    }
    // The word the demo instrument holds now.
    static int deviceWord(Application &app, int item) {
        // The result of the read is ignored. The planted -999 makes a failed read show up in the
        // caller's comparison, where the old copy could have passed for the instrument's word.
        ORBANE.USEREE.set(item, std::int16_t(-999));
        app.link().readUserWord(item);
        return ORBANE.USEREE[item];
    }

private slots:
    void configButtonOpensTheWindowAndFillsEveryPage() {
        auto app = start();
        QVERIFY(app);
        QVERIFY(app->link().openPort());
        QVERIFY(putWord(*app, EE_FIRSTPEAK, 333));
        QVERIFY(putWord(*app, EE_PEAKMINHEIGHT, 7));
        QVERIFY(putWord(*app, EE_UVDLEVEL, 25));
        QVERIFY(putWord(*app, EE_TOLdE, 15));
        QVERIFY(putWord(*app, EE_DEVNAME, 0x5A51));
        QVERIFY(putWord(*app, EE_FUNCL, 0x0005));
        QVERIFY(putWord(*app, EE_FUNCH, 0x0001));
        QVERIFY(putWord(*app, EE_WLRES, 1));
        // This has to come after the last putWord, because each of those calls also left its value
        // in USEREE; cells filled from that copy would look right without any read.
        resetDeviceState();
        TDeviceFrm *w = app->DeviceFrm;
        QVERIFY(w && !w->isVisible());
        // Starting from false makes the later check fail in two cases: the window stayed enabled,
        // or no procedure named "configuration" was started.
        bool disabledWhileReading = false;
        connect(&app->session(), &session::InstrumentSession::procedureStarted, w, [&](session::Procedure *p) {
            if (p->name() == QLatin1String("configuration"))
                disabledWhileReading = !w->isEnabled();
        });
        QVERIFY(click(app->FrmMain, "Configbtn"));
        QVERIFY(w->isVisible());
        QVERIFY(disabledWhileReading);
        QVERIFY(w->isEnabled());
        // The same kind of word is scaled differently by row: 333 is shown in whole nm, 7 in
        // hundredths as 0.07, 25 in tenths as 2.50 and 15 in tenths as 1.5. The name word holds
        // two characters, high byte first: 0x5A is Z and 0x51 is Q.
        QCOMPARE(w->PeakGrid->item(0, 1)->text(), QStringLiteral("333nm"));
        QCOMPARE(w->PeakGrid->item(8, 1)->text(), QStringLiteral("0.07"));
        QCOMPARE(w->DullnessGrid->item(2, 1)->text(), QStringLiteral("2.50"));
        QCOMPARE(w->TOLGrid->item(0, 1)->text(), QStringLiteral("1.5"));
        QCOMPARE(w->DevIDEdit->text(), QStringLiteral("ZQ"));
        QCOMPARE(w->ResGrp->itemIndex(), 1);
        // No word was planted for this group, so the check asks only that some entry is selected.
        QVERIFY(w->nmCalgrp->itemIndex() >= 0);
        QVERIFY(!w->DeviceSNLabel->text().isEmpty());
        // The language's 17 entries: bits 0, 2 and 16 (entry 16 is the high word's bit 0).
        QCOMPARE(w->Konfigbx->count(), 17);
        QCOMPARE(w->functionWord(), 0x00010005u);
        QCOMPARE(w->Konfigbx->item(16)->checkState(), Qt::Checked);
        // The threshold curve follows the dullness grid.
        QCOMPARE(app->session().DullnessChart.series(0).points.size(), 4);
    }

    void editedPeakCellsAreWrittenClampedAndReadBack() {
        auto app = startRead();
        QVERIFY(app);
        TDeviceFrm *w = app->DeviceFrm;
        // A noise level in thousandths is shown with two decimals; left as shown it keeps its word.
        ORBANE.USEREE.set(EE_PEAKNOISE, std::int16_t(15));
        QVERIFY(app->link().writeUserWord(EE_PEAKNOISE));
        QVERIFY(click(w, "ReadPeakbtn"));
        // The shown 0.01 stands for the word 15. Converting the text back would store 10, which
        // the check on EE_PEAKNOISE after the write would catch.
        QCOMPARE(w->PeakGrid->item(10, 1)->text(), QStringLiteral("0.01"));
        // The inputs lie outside the limits and also vary in form: without unit, with unit, and
        // with a decimal comma. 200 is raised to 310, 950 lowered to 880, 9 lowered to 5, and 0,01
        // raised to 0.05, which is the word 5.
        w->PeakGrid->item(0, 1)->setText(QStringLiteral("200"));
        w->PeakGrid->item(1, 1)->setText(QStringLiteral("950nm"));
        w->PeakGrid->item(2, 1)->setText(QStringLiteral("9"));
        w->PeakGrid->item(8, 1)->setText(QStringLiteral("0,01"));
        QVERIFY(click(w, "KonfigPeakbtn"));
        QCOMPARE(deviceWord(*app, EE_FIRSTPEAK), 310);
        QCOMPARE(deviceWord(*app, EE_PEAKMINHEIGHT), 5);
        QCOMPARE(deviceWord(*app, EE_PEAKNOISE), 15);
        // Overwriting the whole column proves that the texts compared below come from the second
        // read and were not left over from the write.
        for (int r = 0; r < w->PeakGrid->rowCount(); ++r)
            w->PeakGrid->item(r, 1)->setText(QStringLiteral("?"));
        QVERIFY(click(w, "ReadPeakbtn"));
        QCOMPARE(w->PeakGrid->item(0, 1)->text(), QStringLiteral("310nm"));
        QCOMPARE(w->PeakGrid->item(1, 1)->text(), QStringLiteral("880nm"));
        QCOMPARE(w->PeakGrid->item(2, 1)->text(), QStringLiteral("5"));
        QCOMPARE(w->PeakGrid->item(8, 1)->text(), QStringLiteral("0.05"));
    }

    void wrongPasswordWritesNothingAndReadsTheGroupsBack() {
        auto app = startRead();
        QVERIFY(app);
        // Factory mode skips the password, so with it on the dialog this test answers would not
        // appear.
        QVERIFY(!FULLFUNC);
        TDeviceFrm *w = app->DeviceFrm;
        const int wlres = w->ResGrp->itemIndex();
        QVERIFY(wlres >= 0);
        // The index is 0 or 1, so 1 - wlres selects the other entry; a write that slipped through
        // would change the stored word. An index of -1 would give 2, hence the check before.
        w->ResGrp->setItemIndex(1 - wlres);
        answerModals({[](QWidget *dlg) {
            auto *pw = qobject_cast<TPasswordfrm *>(dlg);
            if (!pw)
                return false;
            pw->Password->setText(QStringLiteral("not the password"));
            // Accepting is queued so that the dialog closes from its event loop, after this
            // handler has returned. Returning false above leaves a dialog of another type
            // unanswered.
            QMetaObject::invokeMethod(pw, &QDialog::accept, Qt::QueuedConnection);
            return true;
        }});
        QVERIFY(click(w, "SpectralCurveConfigbtn"));
        QCOMPARE(deviceWord(*app, EE_WLRES), wlres);
        QCOMPARE(w->ResGrp->itemIndex(), wlres); // read back from the instrument
        // The typed text must not remain in the dialog for the next time it is opened.
        QVERIFY(app->Passwordfrm->Password->text().isEmpty());
    }

    void everyTextRowFindsItsControl() {
        auto app = start();
        QVERIFY(app);
        TDeviceFrm *w = app->DeviceFrm;
        // The control's name is the failure message, so a broken row can be found without a
        // debugger.
        for (const settings::WindowText &t : settings::kDeviceFrmTexts)
            QVERIFY2(textControl(w, t), t.control);
        w->show();
        // The fixed part of the title is 15 characters long, including the trailing space; what
        // follows it is left out of the comparison.
        QCOMPARE(w->windowTitle().left(15), QStringLiteral("ORBANE Spectro "));
        QVERIFY(w->SprachePage && w->SprachePage->objectName() == QLatin1String("SprachePage"));
        // isVisible() is false for every child of a hidden window, so this check says something
        // only after the show() above.
        QVERIFY(!w->FittingGrp->isVisible());
        QVERIFY(!w->SaveConfigbtn->isVisible());
    }

    void dullnessPageMeasuresIntoItsChartAndRedrawsOnEnter() {
        auto app = startRead();
        QVERIFY(app);
        TDeviceFrm *w = app->DeviceFrm;
        ChartModel &chart = app->session().DullnessChart;
        w->DullnessGrid->item(2, 1)->setText(QStringLiteral("3,25"));
        w->DullnessGrid->setFocus();
        // Setting the cell's text stands for the edit, and Return in the grid triggers the redraw.
        // Row 2 gives the height of the first threshold point, and its decimal comma is accepted:
        // "3,25" becomes 3.25.
        QTest::keyClick(w->DullnessGrid, Qt::Key_Return);
        QCOMPARE(chart.series(0).points.value(0).y(), 3.25);
        // Counted before the measurement, so the last comparison can show that the main chart's
        // curve kept its size.
        const int mainPoints = app->ResChart.series(0).points.size();
        QVERIFY(click(w, "MessF365btn"));
        QVERIFY(chart.series(1).points.size() >= kSpectrumPoints); // 310..880 nm and what the block adds
        QCOMPARE(chart.series(0).points.size(), 4);                // the threshold stays
        QCOMPARE(app->ResChart.series(0).points.size(), mainPoints);
    }

    void instrumentPulledOutDuringReadAllLeavesTheWindowUsable() {
        auto app = startRead();
        QVERIFY(app);
        TDeviceFrm *w = app->DeviceFrm;
        // The fault is set only after startRead has succeeded, so it strikes the second read, with
        // a window that is already filled.
        app->demoInstrument()->control(QStringLiteral("fault disconnect 3"));
        const Result r = w->ReadOutAll();
        QVERIFY(!r);
        QVERIFY(w->isEnabled());
        QVERIFY(!app->FrmMain->status(2).isEmpty());
    }

    void cellsWithoutANumberAndAnEmptyDeviceNameAreNamedInTheStatus() {
        auto app = startRead();
        QVERIFY(app);
        TDeviceFrm *w = app->DeviceFrm;
        // A unit without digits gives no number. The row then stores 5 and the status names it by
        // the caption in column 0.
        w->PeakGrid->item(6, 1)->setText(QStringLiteral("nm"));
        QVERIFY(click(w, "KonfigPeakbtn"));
        QCOMPARE(deviceWord(*app, EE_PEAKMINDISTANCE), 5);
        const QString status = app->FrmMain->status(2);
        // Only the beginning is compared, so further text may follow this message in the status.
        QVERIFY2(status.startsWith(
                     QStringLiteral("Peak row '%1': no number, 5nm stored").arg(w->PeakGrid->item(6, 0)->text())),
                 qPrintable(status));
        // The window shows it too, under its pages.
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("StatusLine"))->text(), status);
        w->DevIDEdit->setText(QString());
        QVERIFY(click(w, "KonfigFunctionSetbtn"));
        // An empty name is stored as two letters A, 0x41 in each byte.
        QCOMPARE(deviceWord(*app, EE_DEVNAME), 0x4141);
        QVERIFY2(app->FrmMain->status(2).contains(QStringLiteral("\"AA\" stored")),
                 qPrintable(app->FrmMain->status(2)));
    }

    void deviceNameWithControlCharacterIsRefusedNotWritten() {
        auto app = startRead();
        QVERIFY(app);
        TDeviceFrm *w = app->DeviceFrm;
        const int before = deviceWord(*app, EE_DEVNAME);
        w->DevIDEdit->setText(QStringLiteral("A\n")); // as a banner could set it; typing cannot
        QVERIFY(click(w, "KonfigFunctionSetbtn"));
        QCOMPARE(deviceWord(*app, EE_DEVNAME), before);
        QVERIFY(app->FrmMain->status(2).contains(QStringLiteral("printable ASCII")));
        QTemporaryDir dir;
        // The same name also stops the settings file: the check is not limited to the write to the
        // instrument.
        QVERIFY(!w->WriteSettingToXML(dir.filePath(QStringLiteral("s.xml"))));
        w->DevIDEdit->clear();
        QTest::keyClicks(w->DevIDEdit, QStringLiteral("\tQ"));
        QCOMPARE(w->DevIDEdit->text(), QStringLiteral("Q"));
    }

    void windowSavesTheSettingsFileFromTheScreenWithTheCalibrationCode() {
        auto app = startRead();
        QVERIFY(app);
        TDeviceFrm *w = app->DeviceFrm;
        // Entries 0 to 15 set the low 16 bits and entry 16 stays clear, which gives 0000FFFF in
        // the file. The ampersand in the name below tests the XML escaping.
        for (int i = 0; i < w->Konfigbx->count(); ++i)
            w->Konfigbx->item(i)->setCheckState(i < 16 ? Qt::Checked : Qt::Unchecked);
        w->DevIDEdit->setText(QStringLiteral("Q&"));
        w->nmCalgrp->setItemIndex(1);
        w->FittingGrp->setItemIndex(1);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.xml"));
        QVERIFY(w->WriteSettingToXML(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        QVERIFY2(xml.contains("<CONFIG>0000FFFF</CONFIG>\r\n<DEVNAME>Q&amp;</DEVNAME>\r\n"), xml.constData());
        // After the save, ORBANE.HL holds the code for the two group indexes chosen above, both 1.
        QCOMPARE(ORBANE.HL, config::spectralCode(1, 1));
    }

    void passwordIsSkippedByNopasswordAndByFactoryModeAndAskedOnlyWithTheLinkOpen() {
        auto app = startRead();
        QVERIFY(app);
        QVERIFY(!FULLFUNC);
        TDeviceFrm *w = app->DeviceFrm;
        int asked = 0;
        bool openWhenAsked = false;
        // This replaces the dialog with a counter that accepts, so an unexpected question is
        // counted and does not block the test.
        w->askPassword = [&] {
            ++asked;
            openWhenAsked = app->link().isOpen();
            return true;
        };
        // Each pass turns on just one of the two ways round the password: first nopassword with
        // FULLFUNC off, then the reverse. Each pass also flips the stored word, so both writes can
        // be seen.
        for (const bool factory : {false, true}) {
            w->nopassword = !factory;
            FULLFUNC = factory;
            const int wlres = deviceWord(*app, EE_WLRES);
            w->ResGrp->setItemIndex(1 - wlres);
            QVERIFY(click(w, "SpectralCurveConfigbtn"));
            QCOMPARE(deviceWord(*app, EE_WLRES), 1 - wlres);
        }
        QCOMPARE(asked, 0);
        FULLFUNC = false;
        w->nopassword = false;
        // With both exemptions off and the port closed, the click has to open the link before it
        // asks; openWhenAsked records the state at that moment.
        app->link().RSDisconnect();
        QVERIFY(!app->link().isOpen());
        QVERIFY(click(w, "SpectralCurveConfigbtn"));
        QCOMPARE(asked, 1);
        QVERIFY(openWhenAsked);
    }

    void activatingAnOpenWindowAgainRefreshesItsPerActivationState() {
        auto app = start();
        QVERIFY(app);
        QVERIFY(!FULLFUNC);
        TDeviceFrm *w = app->DeviceFrm;
        w->show();
        QVERIFY(!w->LabUeFObx->isChecked());
        QVERIFY(app->ini().setLabUeFOUVDullness(true));
        // The ini entry and this flag are both changed while the window is open, so only the
        // activation can bring the box up to date and clear the flag.
        w->nopassword = true;
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(w, &activate);
        QVERIFY(w->LabUeFObx->isChecked());
        // isHidden() tells whether the widget itself was hidden, whatever page is in front, which
        // isVisible() would not.
        QVERIFY(!w->nopassword);
        // The factory menu reaches the open window at once.
        QVERIFY(w->FittingGrp->isHidden());
        app->FrmMain->HALVO1Click();
        QVERIFY(!w->FittingGrp->isHidden());
        QVERIFY(!w->SubstrateTypegrp->isHidden());
        // The flag is global and outlives this program; left on, it would fail later slots that
        // start by checking it.
        FULLFUNC = false;
    }

    void failedIdentificationStillRunsReadAll() {
        auto app = start();
        QVERIFY(app);
        TDeviceFrm *w = app->DeviceFrm;
        w->show();
        QVERIFY(app->link().openPort());
        QStringList procedures;
        connect(&app->session(), &session::InstrumentSession::procedureStarted, w,
                [&](session::Procedure *p) { procedures << p->name(); });
        app->demoInstrument()->control(QStringLiteral("fault disconnect 0"));
        QVERIFY(!w->identifyAndReadAll()); // no instrument: read-all reports it too
        // Both names in this order show that the failed identification did not cut the sequence
        // short.
        QCOMPARE(procedures, (QStringList{QStringLiteral("identification"), QStringLiteral("configuration")}));
        QVERIFY(w->isEnabled());
    }

    void hiddenReadUDefaultsOnTheDullnessPageRereadsTheWords() {
        auto app = startRead();
        QVERIFY(app);
        TDeviceFrm *w = app->DeviceFrm;
        auto *b = w->DullnessPage->findChild<QPushButton *>(QStringLiteral("ReadUDefaults"));
        QVERIFY(b && b->isHidden());
        QVERIFY(putWord(*app, EE_UVDSTART, 420));
        // The button's own click() needs it enabled but not visible, so it works on this hidden
        // one. putWord has changed the word but not the cell, which follows only through this
        // click.
        b->click();
        QCOMPARE(w->DullnessGrid->item(0, 1)->text(), QStringLiteral("420nm"));
    }

    void deviceNameLabelComesFromTheLanguage() {
        auto app = start();
        QVERIFY(app);
        TDeviceFrm *w = app->DeviceFrm;
        w->show();
        for (const auto &[language, caption] : {std::pair{"Deutsch", QStringLiteral("Gerätename")},
                                                std::pair{"English", QStringLiteral("Device name")}}) {
            QVERIFY(settings::LoadLanguage(home(), QLatin1String(language)));
            // Loading changes the texts, and the window takes them over in this call. Two
            // languages are compared because a fixed caption would pass for one of them.
            w->SetLanguage();
            QCOMPARE(w->findChild<QLabel *>(QStringLiteral("DevIDLabel"))->text(), caption);
        }
    }

    void labUeFOOptionGoesToTheIniAtOnce() {
        auto app = start();
        QVERIFY(app);
        TDeviceFrm *w = app->DeviceFrm;
        w->show();
        QVERIFY(!w->LabUeFObx->isChecked());
        w->LabUeFObx->click();
        // The value is read while the window is still open, so saving it only on closing would
        // fail here.
        QCOMPARE(app->ini().labUeFOUVDullness(), 1);
    }
};

// The macro creates the QApplication the widgets need and runs the private slots on one test
// object, in the order they are declared.
QTEST_MAIN(DeviceConfigTest)
#include "deviceconfig_test.moc"
