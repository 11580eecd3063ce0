// The "Data" page on the offscreen platform: live records and the memory upload into the table, the
// table files and the backup of a replaced workbook, clearing the table and the instrument's memory.

#include "guifixture.h"

#include "acquisition/measurementtable.h"
#include "acquisition/memoryreader.h"
#include "views/datapage.h"

#include <QApplication>
#include <QFileInfo>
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
};

QTEST_MAIN(DataPageTest)
#include "datapage_test.moc"
