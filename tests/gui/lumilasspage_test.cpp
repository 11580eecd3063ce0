// The calibration window's Lumilass page on the offscreen platform over the demo instrument: RESET,
// the three glasses, the fit and the write by its buttons, the controls held while a glass is measured,
// a glass that never arrives and the fit it refuses, Clear and the read-back of the polynomials.
// With ORBANE_SHOT_DIR set, the page is shown in a 1024 x 700 window and pictured there (lumilass.png), and
// once more in the room a calibration window page has (lumilass-page.png).

#include "guifixture.h"

#include "analysis/numeric.h"
#include "calibration/calibrationrun.h"
#include "calibration/lumilasspage.h"
#include "calibration/polynomials.h"
#include "sim/demoinstrument.h"
#include "sim/siminstrument.h"
#include "views/chartview.h"

#include <QApplication>
#include <QBrush>
#include <QChart>
#include <QFont>
#include <QLegend>
#include <QLegendMarker>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace orbane;
using namespace orbane::gui;

// Drives the page through its own buttons and checks what reaches the grids, the chart model, the
// message list and the demo instrument's state. Each test opens its own Station, with an
// application, a calibration run and a page. A glass is placed on the instrument before its button
// is clicked, and the three curves have to be in before Berechnen can fit them. The write then
// carries the grid's polynomial to the instrument, and Ec reads it back. Messages are collected
// instead of shown, so an empty list is the sign that a step passed without complaint.
class LumilassPageTest : public QObject, protected GuiFixture {
    Q_OBJECT

    struct Message {
        QString text;
        // True where the page reports a failed measurement or a refused fit, false for a notice
        // such as the finished write.
        bool critical;
    };

    // The row must hold an item: item() returns null for an unset cell, and the result is
    // dereferenced here without a test.
    static QString cell(QTableWidget *g, int row) { return g->item(row, 0)->text(); }
    static QString peakCell(LumilassPage *page, int row, int column) {
        // Row 0 is the header, so glass k stands in row k + 1. Columns 2 and 3 hold the peaks
        // found on the measured and on the corrected curve.
        return page->PeakGrid->model()->index(row, column).data().toString();
    }

    // The page in a window of its own, as the calibration window holds it.
    struct Station {
        // The order of the members matters. They are destroyed from the last to the first, so the
        // host takes the page with it while the run and the application the page refers to still
        // exist.
        RunningApplication app;
        std::unique_ptr<calibration::CalibrationRun> run;
        std::unique_ptr<QWidget> host;
        // Owned by host through its Qt parent, so it is not deleted separately. It stays null if
        // open() fails, which is why the tests verify open() before they touch it.
        LumilassPage *page = nullptr;
        QList<Message> messages;
    };
    bool open(Station &s) {
        s.app = startApplication("[ORBANE]\r\nFULLFUNC=6629\r\n", QStringLiteral("glass-b"));
        if (!s.app)
            return false;
        s.app->demoInstrument()->control(QStringLiteral("speed 0"));
        // The run is built on the application's session and the page on both, so the order is
        // application, run, page.
        s.run = std::make_unique<calibration::CalibrationRun>(s.app->session());
        s.host = std::make_unique<QWidget>();
        s.host->resize(1024, 700);
        auto *layout = new QVBoxLayout(s.host.get());
        s.page = new LumilassPage(*s.app, *s.run, s.host.get());
        layout->addWidget(s.page);
        // The hook keeps a reference to the Station, so the Station must stay where it is as long
        // as the page can report something. The tests hold it as a local variable and pass it by
        // reference.
        s.page->showMessage = [&s](const QString &text, bool critical) { s.messages << Message{text, critical}; };
        return true;
    }
    static void place(Station &s, const char *sample) {
        s.app->demoInstrument()->control(QStringLiteral("sample ") + QLatin1String(sample));
    }

private slots:
    void controlsCarryTheirNamesAndCaptions() {
        Station s;
        QVERIFY(open(s));
        const struct {
            const char *name, *caption;
        } buttons[] = {{"Hamamatsubtn", "H"},       {"Lumilessbtn", "L"},         {"GetWavelengthbtn", "?"},
                       {"Blaubtn", "Blau"},         {"Gruenbtn", "Grün"},         {"Rotbtn", "Rot"},
                       {"Calcbtn", "Berechnen"},    {"ResetLocalPolybtn", "RESET"}, {"ClearGraphbtn", "Clear"},
                       {"WriteLocalPolyToEE", "EEPORM beschreiben"}, {"Button3", "Ec"}};
        for (const auto &b : buttons) {
            QAbstractButton *button = child(s.page, b.name);
            // Checked before the caption is read, since a missing button would be a null pointer
            // there. The name as message tells which entry of the table failed.
            QVERIFY2(button, b.name);
            QCOMPARE(button->text(), QString::fromUtf8(b.caption));
        }
        QVERIFY(child(s.page, "PeakPolyResetbtn"));
        QCOMPARE(s.page->objectName(), QStringLiteral("Lumilasstab"));
        QVERIFY(child<QTableWidget>(s.page, "PolyLocalGrid") && child<QTableWidget>(s.page, "PeakPolyGrid"));
        QVERIFY(child<QPlainTextEdit>(s.page, "Memo4")->toPlainText().contains(QStringLiteral("Berechnen")));
        const QStringList header{"nm", "Target", "Hamamatsu", "Lumilass"};
        for (int c = 0; c < 4; ++c)
            QCOMPARE(peakCell(s.page, 0, c), header[c]);
        QCOMPARE(peakCell(s.page, 1, 0), QStringLiteral("B"));
        QCOMPARE(peakCell(s.page, 3, 1), QStringLiteral("610"));
        // The targets are the operator's to edit; what the instrument found is not.
        QAbstractItemModel *m = s.page->PeakGrid->model();
        // The header row is drawn as one, on the buttons' colour; the rows below are not.
        QVERIFY(m->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!m->index(1, 1).data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(m->index(0, 1).data(Qt::BackgroundRole).value<QBrush>(), QApplication::palette().button());
        // Three cells stand for three cases: (2, 1) is the green target and takes an edit, (2, 2)
        // is a measured peak and does not, and (0, 1) is the header of the editable column and
        // stays fixed too.
        QVERIFY(m->flags(m->index(2, 1)) & Qt::ItemIsEditable);
        QVERIFY(!(m->flags(m->index(2, 2)) & Qt::ItemIsEditable));
        QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsEditable));
        QCOMPARE(s.page->LumiChart->model()->bottom.minimum, 380.0);
        QCOMPARE(s.page->LumiChart->model()->bottom.maximum, 700.0);
    }

    void resetGlassesFitAndWriteByTheButtons() {
        Station s;
        QVERIFY(open(s));
        // An unset and an empty variable both count as no pictures wanted. With an empty one the
        // path would otherwise begin at the root folder.
        if (!qEnvironmentVariableIsEmpty("ORBANE_SHOT_DIR"))
            s.host->show();
        QVERIFY(click(s.page, "ResetLocalPolybtn"));
        QCOMPARE(s.messages.size(), 1);
        QCOMPARE(s.messages[0].text, QStringLiteral("Lumilass Polynom wurde zurückgesetzt."));
        QCOMPARE(cell(s.page->PolyLocalGrid, 1), QStringLiteral("1.0"));
        // Emptied so that the checks after the measurements and the fit see just what those steps
        // report.
        s.messages.clear();

        // While a glass is measured no other control starts: the fit cannot take a curve still arriving.
        QStringList heldDuringMeasurement;
        // The buttons are looked at inside the signal, because they are enabled again by the time
        // click() returns. The status text with FS11000 marks the moment at which a glass is being
        // measured.
        QObject::connect(s.run.get(), &calibration::CalibrationRun::statusChanged, s.page, [&](const QString &t) {
            if (t.contains(QLatin1String("FS11000")))
                for (QPushButton *b : {s.page->Calcbtn, s.page->Gruenbtn, s.page->WriteLocalPolyToEE})
                    if (!b->isEnabled())
                        heldDuringMeasurement << b->objectName();
        });
        // The index k ties things together: sample k belongs to button k, its measured curve is
        // series k, its corrected curve series k + 3, and its peaks are in row k + 1.
        const char *const samples[3] = {"glass-b", "glass-g9", "glass-r7"};
        const char *const glassButtons[3] = {"Blaubtn", "Gruenbtn", "Rotbtn"};
        for (int k = 0; k < 3; ++k) {
            place(s, samples[k]);
            QVERIFY(click(s.page, glassButtons[k]));
            // The button returns with its curve in.
            QVERIFY2(s.page->LumiChart->model()->series(k).points.size() > 300, glassButtons[k]);
        }
        // Three buttons held for each of three glasses give 9 entries. A smaller number means that
        // a button stayed enabled during a measurement.
        QCOMPARE(heldDuringMeasurement.size(), 9);
        QVERIFY2(s.messages.isEmpty(), qPrintable(s.messages.value(0).text));

        QVERIFY(click(s.page, "Calcbtn"));
        QVERIFY2(s.messages.isEmpty(), qPrintable(s.messages.value(0).text));
        // RESET left 1.0 in this row, so a different text shows that the fit has replaced the
        // coefficient.
        QVERIFY(cell(s.page->PolyLocalGrid, 1) != QStringLiteral("1.0"));
        for (int k = 0; k < 3; ++k) {
            QVERIFY(!peakCell(s.page, k + 1, 2).isEmpty());
            // The polynomial has three coefficients and is fitted to three peaks, so it can meet
            // each target exactly. The target is brought to one decimal first, because the grid
            // holds it as 610 while the corrected peak is shown with a decimal.
            QCOMPARE(peakCell(s.page, k + 1, 3),
                     analysis::formatFixed(analysis::GetVal(peakCell(s.page, k + 1, 1)), 1));
            // The correction moves the points of a curve but drops none, so both curves of a glass
            // have the same length.
            QCOMPARE(s.page->LumiChart->model()->series(k + 3).points.size(),
                     s.page->LumiChart->model()->series(k).points.size());
        }
        // The legend shows all six curves with check boxes.
        QTRY_COMPARE(s.page->LumiChart->chart()->legend()->markers().size(), 6);
        QVERIFY(s.page->LumiChart->chart()->legend()->markers().first()->label().contains(QStringLiteral("B(H)")));

        if (!qEnvironmentVariableIsEmpty("ORBANE_SHOT_DIR")) {
            // Lets the event loop finish the pending layout and chart painting before the picture
            // is taken.
            QTest::qWait(300);
            QVERIFY(s.host->grab().save(qEnvironmentVariable("ORBANE_SHOT_DIR") + QStringLiteral("/lumilass.png")));
            // The room the calibration window leaves its pages at 1024 x 700.
            s.host->resize(1000, 540);
            QTest::qWait(300);
            QVERIFY(s.host->grab().save(qEnvironmentVariable("ORBANE_SHOT_DIR") + QStringLiteral("/lumilass-page.png")));
        }

        QVERIFY(click(s.page, "WriteLocalPolyToEE"));
        QCOMPARE(s.messages.size(), 1);
        QCOMPARE(s.messages[0].text, QStringLiteral("Lumilass Polynom wurde in den EEPROM geschrieben."));
        QVERIFY(!s.messages[0].critical);
        // Read from the demo instrument itself and not through the page, so the comparison shows
        // that the write arrived. The coefficients are doubles of 8 bytes in a row: r = 0, 1 and 2
        // lie at offsets 0, 8 and 16 of the block.
        const sim::SimState &state = s.app->demoInstrument()->instrument().state();
        for (int r = 0; r < 3; ++r)
            QCOMPARE(state.readDouble(calibration::kLocalPolyBlock + 8u * static_cast<unsigned>(r)),
                     analysis::GetVal(cell(s.page->PolyLocalGrid, r)));

        // "Ec" shows what the instrument holds, whatever the grid showed.
        s.page->PolyLocalGrid->item(0, 0)->setText(QStringLiteral("99"));
        // The edit has gone through to the link's own copy of the polynomial. Ec therefore cannot
        // restore the value from that copy and has to ask the instrument.
        QCOMPARE(s.app->link().polynomials().local[0], QStringLiteral("99"));
        QVERIFY(click(s.page, "Button3"));
        QCOMPARE(analysis::GetVal(cell(s.page->PolyLocalGrid, 0)),
                 state.readDouble(calibration::kLocalPolyBlock));
        // The peak polynomial is laid out in the same way, so row 2 is the double at offset 16.
        QCOMPARE(cell(s.page->PeakPolyGrid, 2).toDouble(), state.readDouble(calibration::kPeakPolyBlock + 16));

        QVERIFY(click(s.page, "ClearGraphbtn"));
        QVERIFY(!s.page->LumiChart->model()->hasPoints());
    }

    void glassThatNeverArrivesIsShownAndTheFitRefused() {
        Station s;
        QVERIFY(open(s));
        const QString before = cell(s.page->PolyLocalGrid, 1);
        // Shortens the wait for a glass, so that the missing one is given up soon. It has to be
        // set before the measurement starts.
        s.page->data().glassWaitMs = 500;
        place(s, "glass-b");
        QVERIFY(click(s.page, "Blaubtn"));
        QVERIFY(s.messages.isEmpty());
        // Set after the blue glass is in, so the failure falls on the green one and the fit finds
        // a mixed state: one curve present, two missing.
        s.app->demoInstrument()->control(QStringLiteral("fault noreply 1 FS"));
        QVERIFY(click(s.page, "Gruenbtn"));
        QCOMPARE(s.messages.size(), 1);
        QVERIFY(s.messages[0].critical);
        QVERIFY2(s.messages[0].text.startsWith(QStringLiteral("green glass not measured")),
                 qPrintable(s.messages[0].text));
        QVERIFY(click(s.page, "Calcbtn"));
        QCOMPARE(s.messages.size(), 2);
        QVERIFY2(s.messages[1].text.contains(QStringLiteral("glass not measured")), qPrintable(s.messages[1].text));
        // A refused fit leaves nothing half done. The polynomial keeps its old text, and even the
        // blue glass, whose curve did arrive, gets no peak in the table.
        QCOMPARE(cell(s.page->PolyLocalGrid, 1), before);
        QVERIFY(peakCell(s.page, 1, 2).isEmpty());
    }

    void peakFarFromItsTargetIsRefusedByBerechnenAndADamagedCurveIsNotKept() {
        Station s;
        QVERIFY(open(s));
        const QString before = cell(s.page->PolyLocalGrid, 1);
        const char *const samples[3] = {"glass-b", "glass-g9", "glass-r7"};
        const char *const glassButtons[3] = {"Blaubtn", "Gruenbtn", "Rotbtn"};
        for (int k = 0; k < 3; ++k) {
            place(s, samples[k]);
            QVERIFY(click(s.page, glassButtons[k]));
        }
        QVERIFY2(s.messages.isEmpty(), qPrintable(s.messages.value(0).text));
        // Row 3 is the red glass, whose target starts at 610. Moving it by 10 nm, twice the 5 nm
        // named in the message, separates target and peak without touching the measured curves.
        s.page->data().PeakGrid.setCell(3, calibration::PeakTable::ColumnTarget, QStringLiteral("620"));
        QVERIFY(click(s.page, "Calcbtn"));
        QCOMPARE(s.messages.size(), 1);
        QVERIFY(s.messages[0].critical);
        QVERIFY2(s.messages[0].text.contains(QStringLiteral("red glass")), qPrintable(s.messages[0].text));
        QVERIFY2(s.messages[0].text.contains(QStringLiteral("more than 5 nm")), qPrintable(s.messages[0].text));
        // The blue and green glasses would have fitted, but one peak out of range holds back the
        // whole result.
        QCOMPARE(cell(s.page->PolyLocalGrid, 1), before);
        QVERIFY(peakCell(s.page, 3, 2).isEmpty());

        // One line of the blue glass's block cut in half: the curve is not kept.
        s.app->demoInstrument()->control(QStringLiteral("fault cut SPC 1"));
        // The red glass was placed last, so the blue one has to be put back before its button is
        // clicked.
        place(s, "glass-b");
        QVERIFY(click(s.page, "Blaubtn"));
        QCOMPARE(s.messages.size(), 2);
        QVERIFY2(s.messages[1].text.startsWith(QStringLiteral("blue glass not measured: the curve arrived damaged")),
                 qPrintable(s.messages[1].text));
        // Series 0 held a good curve from the first round. It has to be empty now, so that an
        // older curve does not pass for the failed measurement.
        QVERIFY(s.page->LumiChart->model()->series(0).points.isEmpty());
    }

    // The white-tile sequence and the EEPROM defaults reset the polynomials from other pages; the
    // grids showed what they held before until the next "Ec".
    void polynomialsResetElsewhereAreShown() {
        Station s;
        QVERIFY(open(s));
        // Both resets run as one procedure of the calibration run, past the page's own buttons. If
        // the first fails, the second is not started and the first result is returned.
        const Result r = s.run->run(QStringLiteral("reset"), [&](session::Procedure &p) {
            Result a = calibration::resetPeakPolynomial(*s.run, p);
            return a ? calibration::resetLocalPolynomial(*s.run, p) : a;
        });
        QVERIFY2(r.ok, qPrintable(r.text()));
        // Neither Ec nor RESET was clicked here, so the texts can have changed only because the
        // page follows the polynomials by itself.
        QCOMPARE(cell(s.page->PeakPolyGrid, 2), QStringLiteral("1.0"));
        QCOMPARE(cell(s.page->PolyLocalGrid, 1), QStringLiteral("1.0"));
    }
};

// Supplies main() with a QApplication. The moc output is included below because the class with
// Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(LumilassPageTest)
#include "lumilasspage_test.moc"
