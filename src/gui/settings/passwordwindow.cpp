#include "settings/passwordwindow.h"

#include "app/windowtexts.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orbane::gui {

TPasswordfrm::TPasswordfrm(Application *) : QDialog(nullptr) {
    setObjectName(QStringLiteral("Passwordfrm"));
    setWindowTitle(QStringLiteral("KORVAN4X"));
    auto *grid = new QGridLayout(this);
    PasswordLabel = new QLabel(QStringLiteral("Password:"), this);
    PasswordLabel->setObjectName(QStringLiteral("PasswordLabel"));
    Password = new QLineEdit(QStringLiteral("Password"), this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    Auge = new QLabel(QStringLiteral("\U0001F441"), this);
    Auge->setObjectName(QStringLiteral("Auge"));
    Auge->setToolTip(QStringLiteral("Hold to show the password"));
    Auge->installEventFilter(this);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKbtn"));
    ok->setDefault(true);
    grid->addWidget(PasswordLabel, 0, 0, 1, 2);
    grid->addWidget(Password, 1, 0);
    grid->addWidget(Auge, 1, 1);
    grid->addWidget(ok, 2, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TPasswordfrm::showEvent(QShowEvent *e) {
    applyWindowText(this, settings::kPasswordLabel);
    QDialog::showEvent(e);
}

bool TPasswordfrm::eventFilter(QObject *o, QEvent *e) {
    if (o == Auge && e->type() == QEvent::MouseButtonPress)
        Password->setEchoMode(QLineEdit::Normal);
    else if (o == Auge && e->type() == QEvent::MouseButtonRelease)
        Password->setEchoMode(QLineEdit::Password);
    return QDialog::eventFilter(o, e);
}

} // namespace orbane::gui
