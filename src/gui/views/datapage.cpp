#include "views/datapage.h"

#include "records/devicerecords.h"
#include "acquisition/measurementtable.h"
#include "acquisition/tablexlsx.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "link/commands.h"
#include "views/headerrowproxy.h"
#include "views/spectraview.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace orbane::gui {

using orbane::ORBANE;

DataTablePage::DataTablePage(Application *app, QWidget *parent) : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("DataPage"));
    auto *v = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    MKR256 = button("MKR256", "F256");
    MKR365 = button("MKR365", "F365");
    MKRVIS = button("MKRVIS", "VIS");
    MUpload = button("MUpload", "Upload");
    ClearMembtn = button("ClearMembtn", "Clear memory");
    ClearMessGrid = button("ClearMessGrid", "Clear");
    SaveTableToFile = button("SaveTableToFile", "SAVE");
    buttons->addStretch(1);
    v->addLayout(buttons);
    auto *split = new QSplitter(Qt::Vertical, this);
    MessGrid = new QTableView(split);
    MessGrid->setObjectName(QStringLiteral("MessGrid"));
    // Row 0 carries the column headers (as in the exported files).
    MessGrid->setModel(new HeaderRowProxy(&app->MessGrid, QColor(200, 200, 200), MessGrid));
    MessGrid->horizontalHeader()->hide();
    MessGrid->verticalHeader()->hide();
    MessGrid->verticalHeader()->setDefaultSectionSize(MessGrid->fontMetrics().height() + 4);
    MessGrid->horizontalHeader()->setDefaultSectionSize(64);
    MessGrid->setColumnWidth(0, MessGrid->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
    MessGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataChart = new SpectraView(&app->DataChart, split);
    DataChart->setObjectName(QStringLiteral("DataChart"));
    split->addWidget(MessGrid);
    split->addWidget(DataChart);
    DataChart->setMinimumHeight(200);
    split->setSizes({480, 320});
    v->addWidget(split, 1);

    connect(MKR256, &QPushButton::clicked, this, [this]() { measureRecord("000"); });
    connect(MKR365, &QPushButton::clicked, this, [this]() { measureRecord("100"); });
    connect(MKRVIS, &QPushButton::clicked, this, [this]() { measureRecord("200"); });
    connect(MUpload, &QPushButton::clicked, this, &DataTablePage::MUploadClick);
    connect(ClearMembtn, &QPushButton::clicked, this, &DataTablePage::ClearMembtnClick);
    connect(ClearMessGrid, &QPushButton::clicked, this, &DataTablePage::ClearMessGridClick);
    connect(SaveTableToFile, &QPushButton::clicked, this, &DataTablePage::SaveTableToFileClick);
    for (QWidget *w : {MKR256, MKR365, MKRVIS, MUpload, ClearMembtn})
        app->deviceAction(w);
    // How far a memory dump has come, in the status bar (whoever asked for it); the upload button
    // adds its outcome.
    connect(&app->memoryReader(), &acquisition::MemoryReader::recordsArrived, this,
            [this](int n) { m_app->FrmMain->setStatus(2, QStringLiteral("Upload: %1 records").arg(n)); });
    // Keep the newest row in sight while records arrive.
    connect(&app->MessGrid, &QAbstractItemModel::rowsInserted, MessGrid, [this]() { MessGrid->scrollToBottom(); });
}

void DataTablePage::MUploadClick() {
    // The session's upload: earlier leftovers drained, completeness checked, the dump bounded. Its
    // waits run the event loop, so the window stays usable while records arrive.
    session::Procedure p(QStringLiteral("upload"));
    const session::UploadResult r = m_app->session().uploadMemory(p);
    m_app->FrmMain->setStatus(2, r.ok ? QStringLiteral("Upload complete: %1 records").arg(r.records) : r.text());
}

void DataTablePage::measureRecord(const QByteArray &digits) {
    m_app->report(m_app->session().requestRecord(digits));
}

void DataTablePage::ClearMembtnClick() {
    link::TRSFrm &l = m_app->link();
    if (l.openPort())
        l.RSSendString(link::cmd::deleteMemory());
}

void DataTablePage::ClearMessGridClick() {
    m_app->MessGrid.clear();
    m_app->DataChart.removeAllSeries();
}

QString DataTablePage::proposedName() {
    return acquisition::defaultTableFileName(ORBANE.ID, ORBANE.sn, QDateTime::currentDateTime());
}

bool DataTablePage::saveTable(const QString &path, QString *error, QString *backup) {
    const auto r =
        acquisition::SaveTableToFile(m_app->MessGrid, path, QLocale().decimalPoint().at(0));
    *error = r.error;
    if (backup)
        *backup = r.backup;
    return r.ok;
}

void DataTablePage::saveChosen(const QString &path) {
    if (QFileInfo(path).suffix().toLower() == QLatin1String("xlsx") && QFileInfo::exists(path)) {
        const QString text =
            QStringLiteral("%1 already exists.\nReplace it? The old file is kept as %2.")
                .arg(QFileInfo(path).fileName(), QFileInfo(acquisition::xlsxBackupPath(path)).fileName());
        if (QMessageBox::question(this, SaveTableToFile->text(), text) != QMessageBox::Yes)
            return;
    }
    QString error, backup;
    if (!saveTable(path, &error, &backup)) {
        Application::showMessage(error, true);
        return;
    }
    QString status = QStringLiteral("Saved ") + QFileInfo(path).fileName();
    // The note first: the status panel is narrow and a long file name would push it out of sight.
    if (QFileInfo(path).suffix().toLower() == QLatin1String("xls"))
        status = QStringLiteral("Spectra 400-%1 nm only (.xlsx, .txt: whole spectra). ")
                     .arg(acquisition::xlsLastWavelength(m_app->MessGrid)) +
                 status;
    if (!backup.isEmpty())
        status += QStringLiteral(" (old file kept as %1)").arg(QFileInfo(backup).fileName());
    m_app->FrmMain->setStatus(2, status);
}

void DataTablePage::SaveTableToFileClick() {
    const QString folder = m_app->Homedir() + QStringLiteral("ORBANECURVE");
    QDir().mkpath(folder);
    QFileDialog dialog(this, QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // only an existing .xlsx is asked about
    // The .xls sheet has 256 columns: beside the table they hold the spectra only up to some 620 nm.
    dialog.setNameFilters({QStringLiteral("Text file (*.txt)"),
                           QStringLiteral("Excel Table only, spectra 400-%1 nm (*.xls)")
                               .arg(acquisition::xlsLastWavelength(m_app->MessGrid)),
                           QStringLiteral("Excel Table and curves (*.xlsx)"), QStringLiteral("XML file (*.xml)")});
    dialog.setDefaultSuffix(QStringLiteral("txt")); // a name typed without extension
    dialog.selectFile(proposedName() + QStringLiteral(".txt"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        saveChosen(dialog.selectedFiles().constFirst());
}

} // namespace orbane::gui
