#pragma once

// The service password prompt. The text typed here is compared with the stored password hash by
// the window that asks (ServicePassword); nothing of it is logged or kept.

#include <QDialog>

class QLabel;
class QLineEdit;

namespace orbane::gui {

class Application;

class TPasswordfrm : public QDialog {
    Q_OBJECT

public:
    explicit TPasswordfrm(Application *app);

    QLabel *PasswordLabel = nullptr;
    QLineEdit *Password = nullptr;
    QLabel *Auge = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
};

} // namespace orbane::gui
