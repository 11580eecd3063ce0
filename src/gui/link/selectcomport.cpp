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
        ComGrp->addButton(r, i);
        grid->addWidget(r, i, 0);
        Paths[i] = new QLineEdit(this);
        Paths[i]->setObjectName(QStringLiteral("PortPath%1").arg(i + 1));
        Paths[i]->setPlaceholderText(QStringLiteral("device path, or demo"));
#ifdef Q_OS_WIN
        Paths[i]->setReadOnly(true);
#endif
        grid->addWidget(Paths[i], i, 1);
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
    grid->setColumnStretch(1, 1);
    connect(FindCOMbtn, &QPushButton::clicked, this, &TSelectComPort::FindCOMbtnClick);
    connect(Connectbtn, &QPushButton::clicked, this, &QDialog::accept);
    resetItems();
    setSelectedIndex(0);
}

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

void TSelectComPort::FindCOMbtnClick() {
    link::TRSFrm &l = m_app->link();
    const link::PortTable table(&m_app->iniFile());
    QStringList paths = table.paths();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto results = l.FindCOM(paths, [this](const QString &p) { return m_app->makeTransport(p); });
    QApplication::restoreOverrideCursor();
    for (int i = 0; i < results.size() && i < link::PortTable::kCount; ++i) {
        if (results[i] == link::TRSFrm::ScanResult::Answering) {
            ComGrp->button(i)->setText(link::PortTable::comName(i));
            ComGrp->button(i)->setChecked(true);
        } else if (results[i] == link::TRSFrm::ScanResult::Silent) {
            ComGrp->button(i)->setText(link::PortTable::comName(i).toLower());
        }
    }
}

int TSelectComPort::selectedIndex() const {
    return ComGrp->checkedId() < 0 ? 0 : ComGrp->checkedId();
}
void TSelectComPort::setSelectedIndex(int index) {
    if (auto *b = ComGrp->button(index))
        b->setChecked(true);
}
QString TSelectComPort::itemText(int index) const {
    return ComGrp->button(index) ? ComGrp->button(index)->text() : QString();
}

} // namespace orbane::gui
