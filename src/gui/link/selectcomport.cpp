/*
 * Lets the user choose a port entry, edit the device path behind each one and search those paths
 * for an answering instrument. The entry index ties it all together: it is the radio button id,
 * the row in the grid and the index into the port table. Edits go straight to the table, and the
 * search reads its paths from there. While a search runs, m_scan points to its procedure, which is
 * how Cancel and closing the window reach it.
 */
#include "link/selectcomport.h"

#include "app/application.h"
#include "app/windowtexts.h"
#include "link/porttable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace orbane::gui {

TSelectComPort::TSelectComPort(Application *app) : QDialog(nullptr), m_app(app) {
    setObjectName(QStringLiteral("SelectComPort"));
    setWindowTitle(QStringLiteral("Select Com Port"));
    auto *grid = new QGridLayout(this);
    ComGrp = new QButtonGroup(this);
    ComGrp->setObjectName(QStringLiteral("ComGrp"));
    const link::PortTable table(&app->iniFile());
    for (int i = 0; i < link::PortTable::kCount; ++i) {
        auto *r = new QRadioButton(link::PortTable::comName(i), this);
        // The button id is the table index, so checkedId() can be used directly as the selected
        // entry.
        ComGrp->addButton(r, i);
        grid->addWidget(r, i, 0);
        Paths[i] = new QLineEdit(this);
        Paths[i]->setObjectName(QStringLiteral("PortPath%1").arg(i + 1));
        Paths[i]->setPlaceholderText(QStringLiteral("device path, or demo"));
#ifdef Q_OS_WIN
        Paths[i]->setReadOnly(true);
#endif
        grid->addWidget(Paths[i], i, 1);
        // Stored when the field is left or Enter is pressed, not on OK, so closing the window does
        // not take an edit back.
        connect(Paths[i], &QLineEdit::editingFinished, this,
                [this, i]() { link::PortTable(&m_app->iniFile()).setPath(i, Paths[i]->text().trimmed()); });
    }
    FindCOMbtn = new QPushButton(QStringLiteral("Search"), this);
    FindCOMbtn->setObjectName(QStringLiteral("FindCOMbtn"));
    Connectbtn = new QPushButton(QStringLiteral("OK"), this);
    Connectbtn->setObjectName(QStringLiteral("Connectbtn"));
    Connectbtn->setDefault(true);
    grid->addWidget(FindCOMbtn, link::PortTable::kCount, 0);
    grid->addWidget(Connectbtn, link::PortTable::kCount, 1);
    // The search: which port is tried, how far it is, and its Cancel.
    ScanStatus = new QLabel(this);
    ScanStatus->setObjectName(QStringLiteral("ScanStatus"));
    ScanProgress = new QProgressBar(this);
    ScanProgress->setObjectName(QStringLiteral("ScanProgress"));
    ScanProgress->setFormat(QStringLiteral("%v of %m"));
    ScanCancelbtn = new QPushButton(QStringLiteral("Cancel"), this);
    ScanCancelbtn->setObjectName(QStringLiteral("ScanCancelbtn"));
    grid->addWidget(ScanStatus, link::PortTable::kCount + 1, 0, 1, 2);
    grid->addWidget(ScanProgress, link::PortTable::kCount + 2, 1);
    grid->addWidget(ScanCancelbtn, link::PortTable::kCount + 2, 0);
    ScanProgress->hide();
    ScanCancelbtn->hide();
    connect(ScanCancelbtn, &QPushButton::clicked, this, &TSelectComPort::cancelScan);
    grid->setColumnStretch(1, 1);
    connect(FindCOMbtn, &QPushButton::clicked, this, &TSelectComPort::FindCOMbtnClick);
    connect(Connectbtn, &QPushButton::clicked, this, &QDialog::accept);
    resetItems();
    setSelectedIndex(0);
}

// The paths are read again at each showing, so changes made to the table since the last one appear
// in the fields.
void TSelectComPort::showEvent(QShowEvent *e) {
    applyWindowText(this, settings::kSelectComPortTitle);
    const link::PortTable table(&m_app->iniFile());
    for (int i = 0; i < link::PortTable::kCount; ++i)
        Paths[i]->setText(table.path(i));
    QDialog::showEvent(e);
}

void TSelectComPort::resetItems() {
    for (int i = 0; i < link::PortTable::kCount; ++i)
        ComGrp->button(i)->setText(link::PortTable::comName(i));
    FindCOMbtn->setVisible(true);
}

// Only asks the procedure to stop; the cleanup follows in FindCOMbtnClick once findPorts returns.
// Without a search it does nothing.
void TSelectComPort::cancelScan() {
    if (m_scan)
        m_scan->stop();
}

// Escape and the window's close button both end up here, so neither leaves a search running behind
// a closed window.
void TSelectComPort::reject() {
    cancelScan();
    QDialog::reject();
}

void TSelectComPort::FindCOMbtnClick() {
    // Cancel and close are handled while findPorts is still working, so this method could be
    // entered again; a second search would overwrite m_scan.
    if (m_scan)
        return;
    const link::PortTable table(&m_app->iniFile());
    const QStringList paths = table.paths();
    session::Procedure p(QStringLiteral("port search"));
    m_scan = &p;
    connect(&p, &session::Procedure::statusChanged, ScanStatus, &QLabel::setText);
    // The range is set before the value because QProgressBar ignores a value outside its current
    // range.
    connect(&p, &session::Procedure::progressChanged, ScanProgress, [this](int value, int maximum) {
        ScanProgress->setRange(0, maximum);
        ScanProgress->setValue(value);
    });
    ScanProgress->setValue(0);
    ScanProgress->show();
    ScanCancelbtn->show();
    FindCOMbtn->setEnabled(false);
    Connectbtn->setEnabled(false);
    const session::PortSearchResult r = m_app->session().findPorts(p, paths);
    // p lives on this stack frame, so the pointer is cleared before the method can return and
    // leave it dangling.
    m_scan = nullptr;
    ScanProgress->hide();
    ScanCancelbtn->hide();
    FindCOMbtn->setEnabled(true);
    Connectbtn->setEnabled(true);
    const auto &results = r.ports;
    QStringList found;
    for (int i = 0; i < results.size() && i < link::PortTable::kCount; ++i)
        if (results[i] == link::TRSFrm::ScanResult::Answering)
            found << link::PortTable::comName(i);
    // Tested before r.ok, so a cancelled search reports its count whatever r.ok says: 3 results
    // for 7 paths read "cancelled after 3 of 7 ports".
    if (r.stopped)
        ScanStatus->setText(QStringLiteral("Search cancelled after %1 of %2 ports").arg(results.size()).arg(paths.size()));
    else if (!r.ok)
        ScanStatus->setText(r.text());
    else if (found.isEmpty())
        ScanStatus->setText(QStringLiteral("No instrument answered"));
    else
        ScanStatus->setText(QStringLiteral("Instrument found on ") + found.join(QStringLiteral(", ")));
    // The buttons exclude each other, so the last answering port stays selected: with COM2 and
    // COM5 answering, the status names both and COM5 is checked. Entries without a result, or with
    // another one, keep their text.
    for (int i = 0; i < results.size() && i < link::PortTable::kCount; ++i) {
        if (results[i] == link::TRSFrm::ScanResult::Answering) {
            ComGrp->button(i)->setText(link::PortTable::comName(i));
            ComGrp->button(i)->setChecked(true);
        } else if (results[i] == link::TRSFrm::ScanResult::Silent) {
            ComGrp->button(i)->setText(link::PortTable::comName(i).toLower());
        }
    }
}

// checkedId() is -1 when nothing is checked; the first entry stands in for that.
int TSelectComPort::selectedIndex() const {
    return ComGrp->checkedId() < 0 ? 0 : ComGrp->checkedId();
}
// An index without a button leaves the selection as it is.
void TSelectComPort::setSelectedIndex(int index) {
    if (auto *b = ComGrp->button(index))
        b->setChecked(true);
}
QString TSelectComPort::itemText(int index) const {
    return ComGrp->button(index) ? ComGrp->button(index)->text() : QString();
}

} // namespace orbane::gui
