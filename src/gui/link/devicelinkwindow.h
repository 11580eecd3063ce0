#pragma once

// The device-link window: the receive log and the service console's pages. It is a view of the
// core's device link; the link itself lives in the application.

#include <QWidget>

class QButtonGroup;
class QLineEdit;
class QListView;
class QTabWidget;

namespace orbane::gui {

class Application;

class RSFormWindow : public QWidget {
    Q_OBJECT

public:
    explicit RSFormWindow(Application *app);

    QListView *RxMemo = nullptr;
    QTabWidget *Pages = nullptr;
    QLineEdit *FreeText = nullptr;
    QButtonGroup *COMRadiogrp = nullptr;

    // COM page: connect to the port chosen in the page's radio group and identify once.
    void FindCOMbtnClick();

private:
    QWidget *commandPage();
    QWidget *comPage();
    Application *m_app;
};

} // namespace orbane::gui
