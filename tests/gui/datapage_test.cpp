// The "Data" page on the offscreen platform: live records and the memory upload into the table, the
// table files and the backup of a replaced workbook, clearing the table and the instrument's memory.

#include "guifixture.h"

#include "acquisition/measurementtable.h"
#include "acquisition/memoryreader.h"
#include "demoinstrument.h"
#include "settings/language.h"
#include "settings/safepath.h"
#include "siminstrument.h"
#include "views/datapage.h"
#include "views/spectralpage.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace orbane;
using namespace orbane::gui;

// Each test starts an application of its own, so table, chart and simulated memory begin afresh.
class DataPageTest : public QObject, protected GuiFixture {
    Q_OBJECT

private slots:
    void dataPageCollectsLiveRecordsAndTheUploadAndSavesThem() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-b"));
        QVERIFY(app);
        app->FrmMain->FormActivate();
        DataTablePage *data = app->FrmMain->DataPage;
        QCOMPARE(data->MessGrid->model()->columnCount(), 32); // without factory mode
        // Row 0 holds the column headers and is drawn as a header; the rows below are not.
        const QAbstractItemModel *grid = data->MessGrid->model();
        QVERIFY(grid->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(grid->index(0, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(200, 200, 200));
        QVERIFY(!grid->index(1, 1).data(Qt::FontRole).value<QFont>().bold());
        // A measurement's stored record becomes row 1, numbered by position.
        QVERIFY(click(data, "MKR365"));
        // The measurement runs through the event loop, so the row appears some time after the
        // click and has to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(app->MessGrid.resultCount(), 1, kDemoTimeoutMs);
        QCOMPARE(app->MessGrid.result(0)[0], QStringLiteral("1"));
        QCOMPARE(app->MessGrid.result(0)[1], QStringLiteral("F365"));
        // Appended to the table's row: one row and one curve per stored measurement.
        data->askUploadInto = []() { return std::optional(session::UploadInto::Append); };
        // The spy is set up before the click so that the end of the upload cannot be missed.
        QSignalSpy ended(&app->memoryReader(), &acquisition::MemoryReader::blockEnded);
        QVERIFY(click(data, "MUpload"));
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kDemoTimeoutMs);
        // One row was there already from the live measurement; the rest came from the upload.
        const int uploaded = app->MessGrid.resultCount() - 1;
        QCOMPARE(app->FrmMain->status(2), QStringLiteral("Upload complete: %1 records").arg(uploaded));
        QCOMPARE(app->DataChart.seriesCount(), uploaded);
        // The live row has index 0, so this index is the last uploaded row. Uploaded rows carry an
        // eight-digit marker where the live one has its position, "1".
        QCOMPARE(app->MessGrid.result(uploaded)[0].size(), 8);       // the marker in hexadecimal
        QCOMPARE(data->MessGrid->model()->rowCount(), uploaded + 3); // header, rows, empty last row

        QString error;
        const QString txt = home() + QStringLiteral("table.TXT");
        QVERIFY2(data->saveTable(txt, &error), qPrintable(error));
        QFile t(txt);
        QVERIFY(t.open(QIODevice::ReadOnly));
        // One line for the headings, one for the live row and one for each uploaded record.
        QCOMPARE(t.readAll().count("\r\n"), uploaded + 2);
        QVERIFY(data->saveTable(home() + QStringLiteral("table.xml"), &error));
        QVERIFY(data->saveTable(home() + QStringLiteral("table.xls"), &error));
        QVERIFY(QFileInfo(home() + QStringLiteral("table.xls")).size() > 10000);
        // An extension the page does not know is refused, and no file may be left behind under
        // that name.
        QVERIFY(!data->saveTable(home() + QStringLiteral("table.csv"), &error));
        QVERIFY(!QFile::exists(home() + QStringLiteral("table.csv")));
        QVERIFY(!data->saveTable(home() + QStringLiteral("missing/table.txt"), &error));
        QVERIFY(error.contains(QStringLiteral("missing")));
        QVERIFY(DataTablePage::proposedName().startsWith(QStringLiteral("ORBANETable_") + orbane::ORBANE.ID));

        // An existing .xlsx is replaced only when the operator agrees; the old one is kept as backup.
        const QString xlsx = home() + QStringLiteral("table.xlsx");
        // The first save finds no file of that name, so it asks no question and keeps no backup.
        data->saveChosen(xlsx);
        QVERIFY(QFile::exists(xlsx));
        QVERIFY(!app->FrmMain->status(2).contains(QStringLiteral("kept")));
        // The bytes are kept because the backup is compared with them after the second save.
        const QByteArray first = readAll(xlsx);
        // The click is queued before the box exists. The box runs an event loop of its own while
        // it waits, and the timer fires there; called after saveChosen() it would come too late.
        // Each call answers one question.
        auto answer = [](QMessageBox::StandardButton b) {
            QTimer::singleShot(0, [b]() {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                    box->button(b)->click();
            });
        };
        answer(QMessageBox::No);
        data->saveChosen(xlsx);
        // "No" must not even create the backup.
        QVERIFY(!QFile::exists(home() + QStringLiteral("table.backup.xlsx")));
        answer(QMessageBox::Yes);
        data->saveChosen(xlsx);
        // The backup holds the bytes of the first save, not those of the new workbook.
        QCOMPARE(readAll(home() + QStringLiteral("table.backup.xlsx")), first);
        QVERIFY(app->FrmMain->status(2).contains(QStringLiteral("table.backup.xlsx")));

        QVERIFY(click(data, "ClearMessGrid"));
        QCOMPARE(app->MessGrid.resultCount(), 0);
        QCOMPARE(app->DataChart.seriesCount(), 0);
        // What remains is the header row and the empty last row.
        QCOMPARE(data->MessGrid->model()->rowCount(), 2);
        // Erasing the instrument's memory leaves an empty upload.
        data->confirm = [](const QString &, const QString &) { return true; };
        QVERIFY(click(data, "ClearMembtn"));
        QVERIFY(click(data, "MUpload"));
        // The spy counts from the start of the test, so the second upload brings it to 2.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, kDemoTimeoutMs);
        QCOMPARE(app->MessGrid.resultCount(), 0);
    }
    void uploadButtonSentMRWithoutTheUploadProcedure() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-b"));
        QVERIFY(app);
        app->FrmMain->FormActivate();
        DataTablePage *data = app->FrmMain->DataPage;
        // The instrument lost one stored measurement: its marker is missing from the dump.
        auto &memory = app->demoInstrument()->instrument().state().memory;
        // Leaves records on both sides of the one removed next. A gap at either end of the dump
        // could not be told from a shorter memory.
        QVERIFY(memory.size() >= 5);
        // Takes out the third record, so the first two rows of the upload still have consecutive
        // markers.
        memory.removeAt(2);
        const int stored = static_cast<int>(memory.size());
        QStringList progress;
        // The procedure exists only once the upload starts, so its progress signal is connected
        // from here. The status line is noted at every step because the final message replaces it.
        connect(&app->session(), &session::InstrumentSession::procedureStarted, this, [&](session::Procedure *p) {
            connect(p, &session::Procedure::progressChanged, this, [&]() { progress << app->FrmMain->status(2); });
        });
        QVERIFY(click(data, "MUpload"));
        // The session may not be busy yet right after the click; asking for rows as well keeps the
        // wait from ending before the upload has begun.
        QTRY_VERIFY_WITH_TIMEOUT(!app->session().busy() && app->MessGrid.resultCount() > 0, kDemoTimeoutMs);
        QVERIFY(!progress.isEmpty());
        // The total is the number the instrument still holds, so the last progress text counts
        // every record that arrived.
        QCOMPARE(progress.last(),
                 QStringLiteral("Upload: %1 of %2 records").arg(app->MessGrid.resultCount()).arg(stored));
        // The marker after the second row's is the one missing.
        bool ok = false;
        // Row 1 is the second row. If its marker reads 00000002, the missing one is 00000003;
        // toUInt() reads the text as hexadecimal.
        const uint lost = app->MessGrid.result(1)[0].toUInt(&ok, 16) + 1;
        QVERIFY(ok);
        // The marker is written as in the table: upper case and filled with zeros to eight digits.
        QCOMPARE(app->FrmMain->status(2),
                 QStringLiteral("records missing from the upload (markers): %1")
                     .arg(QString::number(lost, 16).toUpper().rightJustified(8, QLatin1Char('0'))));
        QVERIFY(data->MUpload->isEnabled());
    }

    // The erase cannot be undone: the question names the count the instrument reports, "No" is the
    // default and sends nothing.
    void clearMemoryAsksNamingTheStoredCountAndNoErasesNothing() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        DataTablePage *data = app->FrmMain->DataPage;
        sim::SimInstrument &demo = app->demoInstrument()->instrument();
        // A copy, so the original count is still known after "Yes" has emptied the memory.
        const auto stored = demo.state().memory;
        QVERIFY(stored.size() >= 2);
        // "No" has to come first, because after "Yes" there would be no measurements left to ask
        // about.
        struct Case {
            QMessageBox::StandardButton answer;
            qsizetype left;
        } cases[] = {{QMessageBox::No, stored.size()}, {QMessageBox::Yes, 0}};
        for (const Case &c : cases) {
            demo.control(QStringLiteral("received")); // forget what came before
            QString question;
            bool defaultNo = false;
            // The handler returns false for a window that is not a message box and true once it
            // has given its answer.
            answerModals({[&](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                if (!box)
                    return false;
                question = box->text();
                defaultNo = box->defaultButton() == box->button(QMessageBox::No);
                // Queued, so the box closes only after the handler has returned and no longer uses
                // it.
                QMetaObject::invokeMethod(box->button(c.answer), "click", Qt::QueuedConnection);
                return true;
            }});
            QVERIFY(click(data, "ClearMembtn"));
            QVERIFY2(question.contains(QStringLiteral("Erase the %1 measurements").arg(stored.size())),
                     qPrintable(question));
            QVERIFY(defaultNo);
            QTRY_VERIFY_WITH_TIMEOUT(!app->session().busy(), kDemoTimeoutMs);
            const QString received = demo.control(QStringLiteral("received"));
            // The command may be among the received ones exactly when the answer was "Yes".
            // Looking only at the memory would not show a command that was sent but had no effect.
            QCOMPARE(received.contains(QStringLiteral("MD")), c.answer == QMessageBox::Yes);
            QCOMPARE(demo.state().memory.size(), c.left);
        }
        QCOMPARE(app->FrmMain->status(2), QStringLiteral("Instrument memory erased"));
    }

    // Every table format asks before it replaces a file, with the curve saves' question; "No" leaves
    // the file as it was, byte for byte.
    void tableSaveOverAnExistingFileAsksAndNoKeepsItByteIdentical() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-b"));
        QVERIFY(app);
        app->FrmMain->FormActivate();
        DataTablePage *data = app->FrmMain->DataPage;
        QVERIFY(click(data, "MKR365"));
        QTRY_COMPARE_WITH_TIMEOUT(app->MessGrid.resultCount(), 1, kDemoTimeoutMs);
        // Content that none of the table formats would produce, so any write to the file shows up
        // in the comparison.
        const QByteArray old("an earlier table\r\n");
        for (const char *ext : {"txt", "xls", "xml", "xlsx"}) {
            const QString path = home() + QStringLiteral("table.") + QLatin1String(ext);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
            f.close();
            // "No" goes first: it leaves the old file in place for the "Yes" pass, which then
            // replaces it.
            for (const bool yes : {false, true}) {
                QString caption, question;
                // Takes the place of the question, keeps its wording for the checks and answers
                // with the value of this pass.
                data->confirm = [&](const QString &c, const QString &q) {
                    caption = c;
                    question = q;
                    return yes;
                };
                data->saveChosen(path);
                QVERIFY2(question.startsWith(settings::GetMessageString(3)), ext);
                QCOMPARE(caption, app->FrmMain->SpectralCurvePage->SaveChartbtn->toolTip());
                // The file equals the old bytes exactly when the answer was "No", so this covers
                // the refusal and the replacement alike.
                QCOMPARE(readAll(path) == old, !yes);
            }
        }
        // A new name is written without a question.
        bool asked = false;
        // The assignment is also the return value: a question would be noted and agreed to, and
        // the check on asked would then fail.
        data->confirm = [&](const QString &, const QString &) { return asked = true; };
        data->saveChosen(home() + QStringLiteral("new.txt"));
        QVERIFY(!asked);
        QVERIFY(QFile::exists(home() + QStringLiteral("new.txt")));
    }

    // Regression: a second upload appended the same records to the table while the chart was replaced.
    void secondUploadAsksAndTableAndChartFollowTheSameChoice() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-b"));
        QVERIFY(app);
        app->FrmMain->FormActivate();
        DataTablePage *data = app->FrmMain->DataPage;
        const int stored = static_cast<int>(app->demoInstrument()->instrument().state().memory.size());
        QVERIFY(stored > 0);
        int asked = 0;
        // Starts without a value, which stands for an operator who backs out of the question.
        std::optional<session::UploadInto> choice;
        // Captured by reference, so setting choice in the loop below changes the next answer.
        data->askUploadInto = [&]() {
            ++asked;
            return choice;
        };
        // Gives false if the click fails or the session is still busy when the time runs out.
        auto upload = [&]() {
            if (!click(data, "MUpload"))
                return false;
            return QTest::qWaitFor([&]() { return !app->session().busy(); }, kDemoTimeoutMs);
        };
        QVERIFY(upload()); // into an empty table: nothing to ask
        QCOMPARE(asked, 0);
        QCOMPARE(app->MessGrid.resultCount(), stored);
        // The cases build on one another. With 5 stored records the table goes from 5 to 10 by
        // appending, back to 5 by replacing, and stays at 5 when the question is dismissed.
        struct Case {
            std::optional<session::UploadInto> choice;
            int rows;
        } cases[] = {{session::UploadInto::Append, 2 * stored},
                     {session::UploadInto::Replace, stored},
                     {std::nullopt, stored}};
        for (const Case &c : cases) {
            choice = c.choice;
            const int before = asked;
            QVERIFY(upload());
            QCOMPARE(asked, before + 1);
            QCOMPARE(app->MessGrid.resultCount(), c.rows);
            // The chart must hold one curve per row after each choice, including the one that
            // uploads nothing.
            QCOMPARE(app->DataChart.seriesCount(), c.rows);
        }
        // Dismissing the last question started no upload, so the text of the completed one before
        // it is still there.
        QCOMPARE(data->UploadProgress->text(), QStringLiteral("Upload complete: %1 records").arg(stored));
    }

    // Cancel stops the running upload: the records that arrived stay, the rest of the dump is dropped
    // and the page says it was cancelled.
    void cancelStopsARunningUploadKeepingTheRecordsThatArrived() {
        auto app = startApplication("[ORBANE]\r\n", QStringLiteral("glass-b"));
        QVERIFY(app);
        app->FrmMain->FormActivate();
        DataTablePage *data = app->FrmMain->DataPage;
        sim::SimInstrument &demo = app->demoInstrument()->instrument();
        demo.control(QStringLiteral("memory clear"));
        // 200 records make the dump long enough to be interrupted while most of it is still on the
        // way.
        QCOMPARE(demo.control(QStringLiteral("memory fill 200")).trimmed(), QStringLiteral("ok memory 200"));
        QStringList shown;
        connect(&app->session(), &session::InstrumentSession::procedureStarted, this, [&](session::Procedure *p) {
            // Cancels from within the progress signal of the third record, a fixed point in the
            // upload that does not depend on timing. The button is clicked only if it is shown and
            // enabled, as an operator would need it to be.
            connect(p, &session::Procedure::progressChanged, this, [&](int n) {
                shown << data->UploadProgress->text();
                if (n == 3 && !data->CancelUpload->isHidden() && data->CancelUpload->isEnabled())
                    data->CancelUpload->click();
            });
        });
        QVERIFY(click(data, "MUpload"));
        QTRY_VERIFY_WITH_TIMEOUT(!app->session().busy(), kDemoTimeoutMs);
        QVERIFY(shown.contains(QStringLiteral("Upload: 3 of 200 records")));
        const int kept = app->MessGrid.resultCount();
        // At least the three records counted before the click are kept. The exact number is left
        // open, as a few more may arrive before the stop takes hold.
        QVERIFY2(kept >= 3 && kept < 200, qPrintable(QString::number(kept)));
        QCOMPARE(app->DataChart.seriesCount(), kept);
        QVERIFY(data->CancelUpload->isHidden());
        QCOMPARE(data->UploadProgress->text(),
                 QStringLiteral("Upload cancelled: %1 of 200 records arrived and stay in the table").arg(kept));
        QCOMPARE(app->FrmMain->status(2), data->UploadProgress->text());
        // The rest of the dump still comes from the instrument; none of it becomes a row.
        demo.setSpeed(0);
        // Waits until the instrument has sent everything; the rows counted before this would prove
        // nothing about the late records.
        QTRY_VERIFY_WITH_TIMEOUT(!demo.busy(), kDemoTimeoutMs);
        // Delivers data that is still queued, so that a record wrongly turned into a row would be
        // there to count.
        QCoreApplication::processEvents();
        QCOMPARE(app->MessGrid.resultCount(), kept);
        QCOMPARE(app->DataChart.seriesCount(), kept);
        QVERIFY(data->MUpload->isEnabled());
    }

    void tableSaveProposedANameWithTheInstrumentsRawText() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        DataTablePage *data = app->FrmMain->DataPage;
        // Fragments of a path in place of the identification and the serial number: used unchanged
        // in a file name, they could lead out of the chosen folder.
        orbane::ORBANE.ID = QStringLiteral("..");
        orbane::ORBANE.sn = QStringLiteral("/../.");
        QVERIFY(settings::isPlainFileName(DataTablePage::proposedName()));
        QVERIFY(!DataTablePage::proposedName().contains(QStringLiteral("..")));
        const QString folder = QDir(home() + QStringLiteral("ORBANECURVE")).absolutePath();
        QString proposed;
        QStringList filters;
        // Reads the proposal and the filters while the dialog is open, then has it rejected
        // through the queue, so no file is written here.
        answerModals({[&](QWidget *modal) {
            auto *d = qobject_cast<QFileDialog *>(modal);
            if (!d)
                return false;
            proposed = d->selectedFiles().value(0);
            filters = d->nameFilters();
            QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
            return true;
        }});
        QVERIFY(click(data, "SaveTableToFile"));
        // The folder is compared on its own, which shows that the raw text did not move the
        // proposal elsewhere.
        QCOMPARE(QFileInfo(proposed).absolutePath(), folder);
        QVERIFY2(QFileInfo(proposed).fileName().startsWith(QStringLiteral("ORBANETable_")), qPrintable(proposed));
        // The .xls entry says how much of each spectrum the format holds (32 columns: 400..623 nm).
        QCOMPARE(data->MessGrid->model()->columnCount(), 32);
        // An .xls sheet has 256 columns. With 32 taken by the table, 224 remain for the spectrum,
        // one per nanometre from 400 to 623.
        const QStringList xls = filters.filter(QStringLiteral("(*.xls)"));
        QCOMPARE(xls.size(), 1);
        QVERIFY2(xls[0].contains(QStringLiteral("623")), qPrintable(xls[0]));
        data->saveChosen(home() + QStringLiteral("table.xls"));
        QVERIFY(QFile::exists(home() + QStringLiteral("table.xls")));
        const QString status = app->FrmMain->status(2);
        // After the save the status repeats the limit and names the format that does not have it.
        QVERIFY2(status.contains(QStringLiteral("623")) && status.contains(QStringLiteral(".xlsx")),
                 qPrintable(status));
        data->saveChosen(home() + QStringLiteral("table.txt"));
        // A text file has no such column limit, so the remark must not appear, nor remain from the
        // save before.
        QVERIFY(!app->FrmMain->status(2).contains(QStringLiteral("623")));
    }
};

QTEST_MAIN(DataPageTest)
#include "datapage_test.moc"
