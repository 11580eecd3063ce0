/*
 * Turns the core's generated C declarations into text the operator can copy. Either generator
 * button hands the core the application's Homedir and a list to fill, then passes result and lines
 * to show(), which replaces the memo and sets the red note in one go, so both describe the latest
 * run. The page keeps no result of its own: the memo holds the only copy, and the copy button
 * takes its text from there.
 */
#include "calibration/cfilespage.h"

#include "app/application.h"
#include "calibration/cfiles.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace orbane::gui {

CFilesPage::CFilesPage(Application &app, calibration::CalibrationRun &, QWidget *parent)
    : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("CreateCFiles"));
    CreateRGBbtn = new QPushButton(QStringLiteral("RGB .h"), this);
    CreateRGBbtn->setObjectName(QStringLiteral("CreateRGBbtn"));
    CreateXYZ = new QPushButton(QStringLiteral("xyz .h"), this);
    CreateXYZ->setObjectName(QStringLiteral("CreateXYZ"));
    Copyh_FileMemo = new QPushButton(QStringLiteral("Copy"), this);
    Copyh_FileMemo->setObjectName(QStringLiteral("Copyh_FileMemo"));
    CreatChbx = new QListWidget(this);
    CreatChbx->setObjectName(QStringLiteral("CreatChbx"));
    CreatChbx->setMaximumWidth(140);
    // The row number is the column number: CreateXYZClick reads row k as column k, so the list
    // must stay in the order of cieColumnNames(), unsorted and without extra rows.
    for (const char *name : calibration::cieColumnNames()) {
        auto *item = new QListWidgetItem(QString::fromLatin1(name), CreatChbx);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    h_fileMemo = new QPlainTextEdit(this);
    h_fileMemo->setObjectName(QStringLiteral("h_fileMemo"));
    h_fileMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    h_fileMemo->setFont(mono);
    CFilesNote = new QLabel(this);
    CFilesNote->setObjectName(QStringLiteral("CFilesNote"));
    CFilesNote->setWordWrap(true);
    CFilesNote->setStyleSheet(QStringLiteral("color: #b00000"));
    CFilesNote->hide();

    auto *l = new QGridLayout(this);
    l->addWidget(CreateRGBbtn, 0, 0);
    l->addWidget(CreateXYZ, 1, 0);
    l->addWidget(CreatChbx, 2, 0);
    l->addWidget(Copyh_FileMemo, 3, 0);
    l->addWidget(h_fileMemo, 0, 1, 4, 1);
    l->addWidget(CFilesNote, 4, 0, 1, 2);
    l->setRowStretch(2, 1);
    l->setColumnStretch(1, 1);

    connect(CreateRGBbtn, &QPushButton::clicked, this, &CFilesPage::CreateRGBbtnClick);
    connect(CreateXYZ, &QPushButton::clicked, this, &CFilesPage::CreateXYZClick);
    connect(Copyh_FileMemo, &QPushButton::clicked, this, &CFilesPage::Copyh_FileMemoClick);
}

void CFilesPage::show(const Result &r, const QStringList &lines) {
    // Set on failure too, so declarations from an earlier run never stay beside a new error.
    h_fileMemo->setPlainText(lines.join(QLatin1Char('\n')));
    CFilesNote->setText(r ? QString() : r.error);
    CFilesNote->setVisible(!r.ok);
    if (!r)
        m_app.report(r);
}

void CFilesPage::CreateRGBbtnClick() {
    QStringList lines;
    const Result r = calibration::CreateRGB(m_app.Homedir(), &lines);
    show(r, lines);
}

void CFilesPage::CreateXYZClick() {
    // The braces set every flag to false, and the loop stops at the shorter of flags and rows.
    // With 3 rows, flags 0 to 2 follow the check marks and any later ones stay false.
    std::array<bool, calibration::kCieColumns> checked{};
    for (int k = 0; k < calibration::kCieColumns && k < CreatChbx->count(); ++k)
        checked[static_cast<size_t>(k)] = CreatChbx->item(k)->checkState() == Qt::Checked;
    QStringList lines;
    const Result r = calibration::CreateXYZ(m_app.Homedir(), checked, &lines);
    show(r, lines);
}

void CFilesPage::Copyh_FileMemoClick() {
    // The selection is only visible feedback; the clipboard gets the whole text either way.
    h_fileMemo->selectAll();
    QApplication::clipboard()->setText(h_fileMemo->toPlainText());
}

} // namespace orbane::gui
