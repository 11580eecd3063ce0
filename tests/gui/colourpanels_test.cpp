// The colour calibration's widgets on the offscreen platform over the demo instrument at speed 0: the
// PreSettings page (list from "CSPACE", the matrix shown, an edited negative element written as its two's
// complement, another space recomputing the slope targets), the slope panel ("Messen 365" fills the grid
// with the slopes the instrument now holds and the temperature; a garbage INI target is shown and nothing
// is written) and the CreateCFiles page (RGB and CIE tables into the memo, Copy, a file with wrong
// columns named).

#include "guifixture.h"

#include "calibration/cfilespage.h"
#include "calibration/colour.h"
#include "calibration/colourslopepanel.h"
#include "calibration/presettingspage.h"
#include "sim/demoinstrument.h"
#include "sim/siminstrument.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace orbane;
using namespace orbane::gui;

// Each test builds a Bench of its own, so edits to the matrix and words written to the instrument
// do not reach the next test.
class ColourPanelsTest : public QObject, protected GuiFixture {
    Q_OBJECT

    // The two colour widgets wired as the calibration window wires them, in a window of their own.
    struct Bench {
        // The order of these members matters: the window and its widgets refer to the run and the
        // application, so they are declared later and destroyed earlier.
        RunningApplication app;
        std::unique_ptr<calibration::CalibrationRun> run;
        std::unique_ptr<QWidget> window;
        // Plain pointers to children of the window, which deletes them.
        PreSettingsPage *pre = nullptr;
        ColourSlopePanel *panel = nullptr;
        CFilesPage *cfiles = nullptr;
        QStringList messages;

        // Reads the word straight from the simulated instrument, so a test sees what was really
        // stored and not what a page believes it wrote.
        int word(int index) { return app->demoInstrument()->instrument().state().factoryWord(index); }
    };
    // Returns null as soon as a step of the set-up fails; each test therefore checks the result
    // before using it.
    std::unique_ptr<Bench> bench(const QByteArray &calIni = QByteArray()) {
        auto b = std::make_unique<Bench>();
        b->app = startApplication("[ORBANE]\r\nFULLFUNC=1\r\nCSPACE=2\r\n", QStringLiteral("uv-glass"));
        if (!b->app)
            return nullptr;
        // Written before the run and the panels exist, so the settings are in place whenever they
        // are read. An incomplete write ends the set-up.
        if (!calIni.isEmpty()) {
            QFile f(home() + QStringLiteral("ORBANECAL.INI"));
            if (!f.open(QIODevice::WriteOnly) || f.write(calIni) != calIni.size())
                return nullptr;
        }
        b->app->demoInstrument()->instrument().setSpeed(0);
        b->app->link().setTimeScale(0.05);
        b->run = std::make_unique<calibration::CalibrationRun>(b->app->session());
        b->window = std::make_unique<QWidget>();
        b->panel = new ColourSlopePanel(*b->app, *b->run, b->window.get());
        b->pre = new PreSettingsPage(*b->app, *b->run, b->window.get());
        b->cfiles = new CFilesPage(*b->app, *b->run, b->window.get());
        // The lambdas keep this plain pointer because the unique_ptr is moved out on return, while
        // the Bench itself stays where it is on the heap.
        Bench *raw = b.get();
        // Choosing a space on one widget changes the targets on the other. Connected before
        // InitTables(), so a change announced while the tables fill is not lost.
        connect(b->pre, &PreSettingsPage::colourSpaceChanged, b->panel, [raw](int index) {
            raw->panel->setColourSpace(index);
            raw->panel->SetSlopeGridValues();
        });
        // Messages are collected instead of opening a dialog that would wait for an operator; an
        // empty list later means that no complaint was made.
        b->panel->showMessage = [raw](const QString &text) { raw->messages << text; };
        b->pre->showMessage = [raw](const QString &text) { raw->messages << text; };
        auto *l = new QVBoxLayout(b->window.get());
        l->addWidget(b->panel);
        l->addWidget(b->pre);
        l->addWidget(b->cfiles);
        b->window->resize(1024, 700);
        b->window->show();
        b->pre->InitTables();
        if (!b->run->connect())
            return nullptr;
        return b;
    }

private slots:
    void presettingsShowTheSpaceAndWriteTheEditedMatrix() {
        auto b = bench();
        QVERIFY(b);
        QCOMPARE(b->pre->CSpacelist->count(), 17);
        QCOMPARE(b->pre->CSpacelist->currentText(), QStringLiteral("WideGamutRGB"));
        QCOMPARE(b->pre->XYZMatrix->item(0, 0)->text(), QStringLiteral("0.7161046"));
        QCOMPARE(b->pre->XYZMatrix->item(2, 0)->text(), QStringLiteral("0.0000000"));
        // The slope targets follow the space: R of (31.54, 32.97, 59) in wide gamut.
        QCOMPARE(b->panel->SlopeGrid->item(1, 0)->text(), QStringLiteral("23.8811"));

        // The decimal comma is accepted. -0.2743606 x 10000 + 0.5 = -2743.106, rounded to -2743,
        // and 65536 - 2743 = 62793 = 0xF549, the word checked below.
        b->pre->XYZMatrix->item(0, 2)->setText(QStringLiteral("-0,2743606"));
        QVERIFY(click(b->pre, "SetCSpace"));
        QVERIFY(b->messages.isEmpty());
        // The matrix starts at word 45, so the third element of its first row is two words further
        // on.
        QCOMPARE(b->word(45 + 2), 0xF549);
        QCOMPARE(b->word(45), 7162); // 0.7161046 x 10000 + 0.5, rounded

        // 7.5 would become 75000, more than a 16-bit word holds. The message must name the element
        // by row and column, both 1.
        b->pre->XYZMatrix->item(1, 1)->setText(QStringLiteral("7,5"));
        QVERIFY(click(b->pre, "SetCSpace"));
        QCOMPARE(b->messages.size(), 1);
        QVERIFY2(b->messages[0].contains(QLatin1String("EE_RGB11")), qPrintable(b->messages[0]));

        // Selecting another space replaces the edited matrix with that space's own values, and the
        // signal wired in bench() moves the slope target along with it.
        b->pre->CSpacelist->setCurrentIndex(1);
        QCOMPARE(b->pre->XYZMatrix->item(0, 0)->text(), QStringLiteral("0.4124564"));
        QCOMPARE(b->panel->SlopeGrid->item(1, 0)->text(), QStringLiteral("22.1111")); // sRGB R of the target
    }

    void slopeButtonFillsTheGridWithWhatTheInstrumentHolds() {
        auto b = bench();
        QVERIFY(b);
        QCOMPARE(b->panel->title(), QStringLiteral("ORBANE Anpassung RGB Kalibration"));
        QCOMPARE(b->panel->SlopeGrid->item(0, 4)->text(), QStringLiteral("PWR"));
        QCOMPARE(b->panel->Slope255Grid->item(0, 4)->text(), QStringLiteral("RGB-A"));
        QCOMPARE(b->panel->SlopeGrid->item(2, 3)->text(), QStringLiteral("10000"));
        QVERIFY(click(b->panel, "Mess365calbtn"));
        QVERIFY2(b->messages.isEmpty(), qPrintable(b->messages.join('\n')));
        // Row 0 holds the headings, so channel c is in row c + 1. Its slope cell is compared with
        // word 42 + c of the instrument, which ties the display to what was actually written.
        for (int c = 0; c < 3; ++c) {
            QVERIFY(!b->panel->SlopeGrid->item(c + 1, 2)->text().isEmpty());
            QCOMPARE(b->panel->SlopeGrid->item(c + 1, 3)->text(), QString::number(b->word(42 + c)));
        }
        // Rules out that grid and instrument agree merely because neither ever left the starting
        // value.
        QVERIFY(b->word(42) != calibration::kSlopeOne);
        QCOMPARE(b->panel->EETEMP0Edit->text(), QStringLiteral("2450"));
        QVERIFY(b->run->checkLists().checked(calibration::CheckList::Spectral, calibration::kSpectralItemF365Slopes));
    }

    void garbageTargetIsShownAndNothingWritten() {
        // Two decimal points make the target unreadable as a number.
        auto b = bench("[ORBANE]\r\nF256_Y=22.54.1\r\n");
        QVERIFY(b);
        QVERIFY(b->panel->TargetNote->isVisible());
        QVERIFY2(b->panel->TargetNote->text().contains(QLatin1String("F256_Y=\"22.54.1\" is not a number")),
                 qPrintable(b->panel->TargetNote->text()));
        // The cell stays empty rather than showing 0 or the 22.54 that a lenient reading would
        // find.
        QCOMPARE(b->panel->Slope255Grid->item(1, 0)->text(), QString());
        QVERIFY(click(b->panel, "Mess256calbtn"));
        QCOMPARE(b->messages.size(), 1);
        QVERIFY2(b->messages[0].contains(QLatin1String("nothing was written")), qPrintable(b->messages[0]));
        // The word still holds the starting slope: the button refused before anything reached the
        // instrument.
        QCOMPARE(b->word(39), calibration::kSlopeOne);
        // The F365 target is fine and stays usable.
        QVERIFY(!b->panel->SlopeGrid->item(1, 0)->text().isEmpty());
    }

    void cfilesIntoTheMemoAndWrongColumnsNamed() {
        auto b = bench();
        QVERIFY(b);
        QVERIFY(click(b->cfiles, "CreateRGBbtn"));
        // The file does not exist yet, so the memo has to stay empty and the note says which one
        // is wanted.
        QVERIFY(b->cfiles->h_fileMemo->toPlainText().isEmpty());
        QVERIFY(b->cfiles->CFilesNote->text().contains(QLatin1String("ORBANEHamamatsuRGB.txt")));

        QFile rgb(home() + QStringLiteral("ORBANEHamamatsuRGB.txt"));
        QVERIFY(rgb.open(QIODevice::WriteOnly));
        // One heading line and two rows of data, which is where the [2][3] in the generated
        // declaration comes from.
        rgb.write("S11059\r\n380\t0.1\t0.2\t0.3\r\n381\t0.1\t0.2\t0.3\r\n");
        rgb.close();
        QVERIFY(click(b->cfiles, "CreateRGBbtn"));
        QVERIFY(!b->cfiles->CFilesNote->isVisible());
        QCOMPARE(b->cfiles->h_fileMemo->toPlainText().split('\n').value(1),
                 QStringLiteral("const double QMRGB[2][3] = {"));

        QFile cie(home() + QStringLiteral("CIE Kurven.txt"));
        QVERIFY(cie.open(QIODevice::WriteOnly));
        cie.write("nm\tA\tD65\tVM\tV\tx2\ty2\tz2\tx10\ty10\tz10\r\n380\t9.8\t49.9755\t0\t0\t0\t0\t0\t0\t0\t0\r\n"
                  "381\t9.8\t50\t0\t0\t0\t0\t0\t0\t0\r\n");
        cie.close();
        // Entries 0 and 2 are the wavelength and D65 columns, as the output below shows; the
        // others are switched off so that the table has two columns.
        for (int k = 0; k < b->cfiles->CreatChbx->count(); ++k)
            b->cfiles->CreatChbx->item(k)->setCheckState(k == 0 || k == 2 ? Qt::Checked : Qt::Unchecked);
        QVERIFY(click(b->cfiles, "CreateXYZ"));
        QVERIFY(b->cfiles->h_fileMemo->toPlainText().isEmpty()); // line 3 has ten fields
        QVERIFY2(b->cfiles->CFilesNote->text().contains(QLatin1String("CIE Kurven.txt, line 3")),
                 qPrintable(b->cfiles->CFilesNote->text()));
        // Append mode keeps the old content, so the file is cut to zero length before the
        // corrected text is written.
        QVERIFY(cie.open(QIODevice::Append));
        cie.resize(0);
        cie.write("nm\tA\tD65\tVM\tV\tx2\ty2\tz2\tx10\ty10\tz10\r\n380\t9.8\t49.9755\t0\t0\t0\t0\t0\t0\t0\t0\r\n");
        cie.close();
        QVERIFY(click(b->cfiles, "CreateXYZ"));
        // One row and two chosen columns give [1][2], with the numbers written to eight decimals.
        QCOMPARE(b->cfiles->h_fileMemo->toPlainText().split('\n').mid(0, 3),
                 (QStringList{"// nm  CIE D65  ", "const double CIESpectrum[1][2] = {", "{380.00000000, 49.97550000}"}));
        QVERIFY(click(b->cfiles, "Copyh_FileMemo"));
        QCOMPARE(QApplication::clipboard()->text(), b->cfiles->h_fileMemo->toPlainText());
    }
};

QTEST_MAIN(ColourPanelsTest)
#include "colourpanels_test.moc"
