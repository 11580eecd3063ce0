#pragma once

// The device-link window: the receive log and the service console's pages. It is a view of the
// core's device link; the link itself lives in the application.

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListView;
class QSpinBox;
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
    // Arguments of the console's test commands.
    QSpinBox *AVGEdit = nullptr, *CurveNum = nullptr, *ColorModeEdit = nullptr;
    QLineEdit *PowerEdit = nullptr, *FunctionSetEdit = nullptr;
    QComboBox *KanalEdit = nullptr;
    QCheckBox *DiffZero = nullptr;

    // COM page: connect to the port chosen in the page's radio group and identify once.
    void FindCOMbtnClick();

private:
    QWidget *commandPage();
    // The CVI test measurements (IU, IW, IF, IK) with their arguments and the AVG repetition count.
    QWidget *testMeasurements(QWidget *page);
    // "KR" with a colour mode, "KF" with a function set and the phosphorescence series "FP1050A20".
    QWidget *argumentCommands(QWidget *page);
    // Sends a command as often as AVGEdit says, 5 s apart, as one procedure of the session.
    void sendRepeated(const QByteArray &command);
    QWidget *comPage();
    Application *m_app;
};

} // namespace orbane::gui
