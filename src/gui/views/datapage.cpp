/*
 * Lays out a page with a table of measurement records above a chart, and runs the actions behind
 * its buttons: measure, upload, erase the instrument's memory, clear the table, save it. The
 * records and curves live in models owned by the application object, so the page's own widgets
 * only display them. Work on the instrument goes through the session, and outcomes are mostly
 * shown in the status bar's panel 2. Questions to the user go through two function members,
 * confirm and askUploadInto, which the constructor fills with message boxes and which must be set
 * before the handlers that call them run.
 */
#include "views/datapage.h"

#include "records/devicerecords.h"
#include "acquisition/measurementtable.h"
#include "acquisition/tablexlsx.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "link/commands.h"
#include "settings/language.h"
#include "views/headerrowproxy.h"
#include "views/spectralpage.h"
#include "views/spectraview.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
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
    // Buttons appear from left to right in the order of these calls. The first argument becomes
    // the object name, the second the visible caption.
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
    // The stretch takes up the spare width, so the progress label and Cancel, added after it, sit
    // at the right edge.
    buttons->addStretch(1);
    UploadProgress = new QLabel(this);
    UploadProgress->setObjectName(QStringLiteral("UploadProgress"));
    buttons->addWidget(UploadProgress);
    CancelUpload = button("CancelUpload", "Cancel");
    CancelUpload->hide();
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
    // Both widgets already have the splitter as parent; adding them here fixes their order, table
    // on top and chart below.
    split->addWidget(MessGrid);
    split->addWidget(DataChart);
    DataChart->setMinimumHeight(200);
    // The sizes act as weights of 3 to 2: with 1000 pixels to share, the table gets about 600 and
    // the chart 400, as long as the chart keeps its minimum of 200.
    split->setSizes({480, 320});
    v->addWidget(split, 1);

    // The digits travel as text, so "000" keeps all three characters.
    connect(MKR256, &QPushButton::clicked, this, [this]() { measureRecord("000"); });
    connect(MKR365, &QPushButton::clicked, this, [this]() { measureRecord("100"); });
    connect(MKRVIS, &QPushButton::clicked, this, [this]() { measureRecord("200"); });
    connect(MUpload, &QPushButton::clicked, this, &DataTablePage::MUploadClick);
    connect(ClearMembtn, &QPushButton::clicked, this, &DataTablePage::ClearMembtnClick);
    connect(ClearMessGrid, &QPushButton::clicked, this, &DataTablePage::ClearMessGridClick);
    connect(SaveTableToFile, &QPushButton::clicked, this, &DataTablePage::SaveTableToFileClick);
    // Cancel is no device action: it must stay enabled while the upload runs.
    connect(CancelUpload, &QPushButton::clicked, this, [this]() {
        // The pointer is set only while MUploadClick is waiting for the session. The click gets
        // through because that wait runs the event loop; at other times there is nothing to stop.
        if (m_upload)
            m_upload->stop();
    });
    // Clear and SAVE are left out of this list because they work on the program's own table and
    // need no instrument.
    for (QWidget *w : {MKR256, MKR365, MKRVIS, MUpload, ClearMembtn})
        app->deviceAction(w);
    // How far a memory dump has come, in the status bar (whoever asked for it); the upload button
    // adds its outcome.
    connect(&app->memoryReader(), &acquisition::MemoryReader::recordsArrived, this,
            [this](int n) { m_app->FrmMain->setStatus(2, QStringLiteral("Upload: %1 records").arg(n)); });
    // Keep the newest row in sight while records arrive.
    connect(&app->MessGrid, &QAbstractItemModel::rowsInserted, MessGrid, [this]() { MessGrid->scrollToBottom(); });

    // No is the default button, so a hasty Enter does not go ahead. Any result other than Yes,
    // closing the box included, counts as a refusal.
    confirm = [this](const QString &caption, const QString &question) {
        return QMessageBox::question(this, caption, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
    // Returns no value when the user cancels or closes the box, which the caller must treat as "do
    // not upload". Append is the default button, so Enter keeps the rows already in the table.
    askUploadInto = [this]() -> std::optional<session::UploadInto> {
        QMessageBox box(QMessageBox::Question, MUpload->text(),
                        QStringLiteral("The table already holds %1 records.\n"
                                       "Replace them with the instrument's memory, or append the memory to them?")
                            .arg(m_app->MessGrid.resultCount()),
                        QMessageBox::Cancel, this);
        QPushButton *replace = box.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
        QPushButton *append = box.addButton(QStringLiteral("Append"), QMessageBox::AcceptRole);
        box.setDefaultButton(append);
        box.exec();
        // Buttons added with a caption of their own have no standard code to compare, so the
        // answer is found by the button's pointer.
        if (box.clickedButton() == replace)
            return session::UploadInto::Replace;
        if (box.clickedButton() == append)
            return session::UploadInto::Append;
        return std::nullopt;
    };
}

void DataTablePage::MUploadClick() {
    // A second upload would otherwise add the same records again.
    session::UploadInto into = session::UploadInto::Replace;
    // An empty table has nothing to lose or duplicate, so the question is skipped and Replace
    // stands.
    if (m_app->MessGrid.resultCount() > 0) {
        const std::optional<session::UploadInto> chosen = askUploadInto();
        if (!chosen)
            return;
        into = *chosen;
    }
    // The session's upload: earlier leftovers drained, completeness checked, the dump bounded. Its
    // waits run the event loop, so the window stays usable while records arrive.
    session::Procedure p(QStringLiteral("upload"));
    connect(&p, &session::Procedure::progressChanged, this, &DataTablePage::showUploadProgress);
    // The procedure is a local object, so this pointer has to be reset before the function
    // returns; otherwise a later click on Cancel would reach a destroyed object.
    m_upload = &p;
    UploadProgress->clear();
    CancelUpload->show();
    const session::UploadResult r = m_app->session().uploadMemory(p, session::UploadLimits(), into);
    m_upload = nullptr;
    CancelUpload->hide();
    QString text;
    // Cancelling is checked before success or failure, so a stopped upload gets its own text
    // whatever r.ok says. The total may be unknown: 12 records without a total read "12 of ?
    // records".
    if (r.stopped)
        text = QStringLiteral("Upload cancelled: %1 of %2 records arrived and stay in the table")
                   .arg(r.records)
                   .arg(r.expected ? QString::number(*r.expected) : QStringLiteral("?"));
    else
        text = r.ok ? QStringLiteral("Upload complete: %1 records").arg(r.records) : r.text();
    UploadProgress->setText(text);
    UploadProgress->setToolTip(text);
    m_app->FrmMain->setStatus(2, text);
}

// Called through the procedure's signal while the upload runs. A total of zero or less means
// unknown: (3, 10) gives "3 of 10 records", (3, 0) gives just "3 records". MUploadClick overwrites
// the text with the outcome at the end.
void DataTablePage::showUploadProgress(int records, int expected) {
    const QString text = expected > 0 ? QStringLiteral("Upload: %1 of %2 records").arg(records).arg(expected)
                                      : QStringLiteral("Upload: %1 records").arg(records);
    UploadProgress->setText(text);
    m_app->FrmMain->setStatus(2, text);
}

void DataTablePage::measureRecord(const QByteArray &digits) {
    m_app->report(m_app->session().requestRecord(digits));
}

// Works in three steps: read the count in one procedure, ask the user, erase in a second
// procedure. The question lies between the two runs, so no procedure is open while the box waits
// for an answer. A failed first step ends here, before anything is asked or erased.
void DataTablePage::ClearMembtnClick() {
    // The erase cannot be undone (nor on the demo instrument): the question names what is lost, as the
    // instrument counts it.
    session::InstrumentSession &s = m_app->session();
    link::TRSFrm &l = m_app->link();
    // Stays empty when the instrument gives no number, which is not the same as zero. The
    // procedure still succeeds then, and the question says that the count is unknown.
    std::optional<int> count;
    const Result counted = s.run(QStringLiteral("memory count"), [&](session::Procedure &) {
        if (!l.openPort())
            return Result::failure(QStringLiteral("cannot open the port"));
        count = s.storedRecordCount();
        return Result::success();
    });
    if (!counted.ok) {
        m_app->report(counted);
        return;
    }
    // The empty case must be tested first, since the later branches read the value.
    const QString lost =
        !count ? QStringLiteral("Erase all measurements stored in the instrument? It did not report how many it holds.")
        : *count == 0 ? QStringLiteral("The instrument reports no stored measurements. Erase its memory anyway?")
        : *count == 1 ? QStringLiteral("Erase the 1 measurement stored in the instrument?")
                      : QStringLiteral("Erase the %1 measurements stored in the instrument?").arg(*count);
    if (!confirm(ClearMembtn->text(),
                 lost + QStringLiteral("\nThey cannot be recovered; upload them first to keep them.")))
        return;
    // Success depends on the instrument's confirmation text; without it the status bar shows the
    // failure text. Rows already uploaded to the table are left alone either way.
    const Result erased = s.run(QStringLiteral("clear memory"), [&](session::Procedure &) {
        if (!l.RSSendWaitStr(link::cmd::frame(link::cmd::deleteMemory()), QStringLiteral("DATA MEMORY DELETED"), 2000))
            return Result::failure(QStringLiteral("the instrument did not confirm that its memory was erased"));
        return Result::success();
    });
    m_app->FrmMain->setStatus(2, erased.ok ? QStringLiteral("Instrument memory erased") : erased.text());
}

// Empties the table and the chart model without asking. The instrument's memory is not touched, so
// records still stored there can be uploaded again.
void DataTablePage::ClearMessGridClick() {
    m_app->MessGrid.clear();
    m_app->DataChart.removeAllSeries();
    UploadProgress->clear();
}

QString DataTablePage::proposedName() {
    return acquisition::defaultTableFileName(ORBANE.ID, ORBANE.sn, QDateTime::currentDateTime());
}

// The error pointer must be valid, since it is written on success too; the backup pointer may be
// null. Numbers get the decimal sign of the user's locale, for example a comma under German
// settings.
bool DataTablePage::saveTable(const QString &path, QString *error, QString *backup) {
    const auto r =
        acquisition::SaveTableToFile(m_app->MessGrid, path, QLocale().decimalPoint().at(0));
    *error = r.error;
    if (backup)
        *backup = r.backup;
    return r.ok;
}

// Asks only if the file exists, and a refusal leaves it untouched. Suffixes are compared in lower
// case, so "RUN.XLSX" is treated like "run.xlsx". A failed save shows the error and leaves the
// status bar as it was.
void DataTablePage::saveChosen(const QString &path) {
    if (QFileInfo::exists(path)) {
        // The curve saves' question and caption, so every save asks alike.
        QString question = settings::GetMessageString(3);
        if (QFileInfo(path).suffix().toLower() == QLatin1String("xlsx"))
            question += QStringLiteral("\nThe old file is kept as %1.")
                            .arg(QFileInfo(acquisition::xlsxBackupPath(path)).fileName());
        if (!confirm(m_app->FrmMain->SpectralCurvePage->SaveChartbtn->toolTip(), question))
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
    // Names the backup that the save actually reported, not the name predicted in the question.
    if (!backup.isEmpty())
        status += QStringLiteral(" (old file kept as %1)").arg(QFileInfo(backup).fileName());
    m_app->FrmMain->setStatus(2, status);
}

// Creates the proposed folder first, so that the dialog can open in it; creating one that already
// exists does no harm.
void DataTablePage::SaveTableToFileClick() {
    const QString folder = m_app->Homedir() + QStringLiteral("ORBANECURVE");
    QDir().mkpath(folder);
    QFileDialog dialog(this, QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // asked in the program's own words (saveChosen)
    // The .xls sheet has 256 columns: beside the table they hold the spectra only up to some 620 nm.
    dialog.setNameFilters({QStringLiteral("Text file (*.txt)"),
                           QStringLiteral("Excel Table only, spectra 400-%1 nm (*.xls)")
                               .arg(acquisition::xlsLastWavelength(m_app->MessGrid)),
                           QStringLiteral("Excel Table and curves (*.xlsx)"), QStringLiteral("XML file (*.xml)")});
    dialog.setDefaultSuffix(QStringLiteral("txt")); // a name typed without extension
    dialog.selectFile(proposedName() + QStringLiteral(".txt"));
    // Only the path is handed on, not the chosen filter, so the steps after this go by the file
    // name's extension.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        saveChosen(dialog.selectedFiles().constFirst());
}

} // namespace orbane::gui
