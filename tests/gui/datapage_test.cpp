// The "Data" page on the offscreen platform: live records and the memory upload into the table, the
// table files and the backup of a replaced workbook, clearing the table and the instrument's memory.

#include "guifixture.h"

#include "acquisition/measurementtable.h"
#include "acquisition/memoryreader.h"
#include "demoinstrument.h"
#include "settings/safepath.h"
#include "siminstrument.h"
#include "views/datapage.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace orbane;
using namespace orbane::gui;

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
        QTRY_COMPARE_WITH_TIMEOUT(app->MessGrid.resultCount(), 1, kDemoTimeoutMs);
        QCOMPARE(app->MessGrid.result(0)[0], QStringLiteral("1"));
        QCOMPARE(app->MessGrid.result(0)[1], QStringLiteral("F365"));
        // The upload appends (the table is not cleared) one row and one curve per stored measurement.
        QSignalSpy ended(&app->memoryReader(), &acquisition::MemoryReader::blockEnded);
        QVERIFY(click(data, "MUpload"));
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kDemoTimeoutMs);
        const int uploaded = app->MessGrid.resultCount() - 1;
        QCOMPARE(app->FrmMain->status(2), QStringLiteral("Upload complete: %1 records").arg(uploaded));
        QCOMPARE(app->DataChart.seriesCount(), uploaded);
        QCOMPARE(app->MessGrid.result(uploaded)[0].size(), 8);       // the marker in hexadecimal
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
        QVERIFY(!app->FrmMain->status(2).contains(QStringLiteral("kept")));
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
        QVERIFY(app->FrmMain->status(2).contains(QStringLiteral("table.backup.xlsx")));

        QVERIFY(click(data, "ClearMessGrid"));
        QCOMPARE(app->MessGrid.resultCount(), 0);
        QCOMPARE(app->DataChart.seriesCount(), 0);
        QCOMPARE(data->MessGrid->model()->rowCount(), 2);
        // Erasing the instrument's memory leaves an empty upload.
        QVERIFY(click(data, "ClearMembtn"));
        QVERIFY(click(data, "MUpload"));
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
        QVERIFY(memory.size() >= 5);
        memory.removeAt(2);
        QStringList progress;
        connect(&app->session(), &session::InstrumentSession::procedureStarted, this, [&](session::Procedure *p) {
            connect(p, &session::Procedure::progressChanged, this, [&]() { progress << app->FrmMain->status(2); });
        });
        QVERIFY(click(data, "MUpload"));
        QTRY_VERIFY_WITH_TIMEOUT(!app->session().busy() && app->MessGrid.resultCount() > 0, kDemoTimeoutMs);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), QStringLiteral("Upload: %1 records").arg(app->MessGrid.resultCount()));
        // The marker after the second row's is the one missing.
        bool ok = false;
        const uint lost = app->MessGrid.result(1)[0].toUInt(&ok, 16) + 1;
        QVERIFY(ok);
        QCOMPARE(app->FrmMain->status(2),
                 QStringLiteral("records missing from the upload (markers): %1")
                     .arg(QString::number(lost, 16).toUpper().rightJustified(8, QLatin1Char('0'))));
        QVERIFY(data->MUpload->isEnabled());
    }

    void tableSaveProposedANameWithTheInstrumentsRawText() {
        auto app = startApplication("[ORBANE]\r\n");
        QVERIFY(app);
        app->FrmMain->FormActivate();
        DataTablePage *data = app->FrmMain->DataPage;
        orbane::ORBANE.ID = QStringLiteral("..");
        orbane::ORBANE.sn = QStringLiteral("/../.");
        QVERIFY(settings::isPlainFileName(DataTablePage::proposedName()));
        QVERIFY(!DataTablePage::proposedName().contains(QStringLiteral("..")));
        const QString folder = QDir(home() + QStringLiteral("ORBANECURVE")).absolutePath();
        QString proposed;
        QStringList filters;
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
        QCOMPARE(QFileInfo(proposed).absolutePath(), folder);
        QVERIFY2(QFileInfo(proposed).fileName().startsWith(QStringLiteral("ORBANETable_")), qPrintable(proposed));
        // The .xls entry says how much of each spectrum the format holds (32 columns: 400..623 nm).
        QCOMPARE(data->MessGrid->model()->columnCount(), 32);
        const QStringList xls = filters.filter(QStringLiteral("(*.xls)"));
        QCOMPARE(xls.size(), 1);
        QVERIFY2(xls[0].contains(QStringLiteral("623")), qPrintable(xls[0]));
        data->saveChosen(home() + QStringLiteral("table.xls"));
        QVERIFY(QFile::exists(home() + QStringLiteral("table.xls")));
        const QString status = app->FrmMain->status(2);
        QVERIFY2(status.contains(QStringLiteral("623")) && status.contains(QStringLiteral(".xlsx")),
                 qPrintable(status));
        data->saveChosen(home() + QStringLiteral("table.txt"));
        QVERIFY(!app->FrmMain->status(2).contains(QStringLiteral("623")));
    }
};

QTEST_MAIN(DataPageTest)
#include "datapage_test.moc"
