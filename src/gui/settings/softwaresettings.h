#pragma once

// Software settings: language, report settings, transmission integration time, device test.

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QTimer;

namespace orbane::gui {

class Application;

class TSoftwareFrm : public QWidget {
    Q_OBJECT

public:
    explicit TSoftwareFrm(Application *app);

    // Shows the window and runs what its activation does.
    void showAndActivate();
    // Activation: texts, TRANSIT into the scroll bar (false when it is not an integer), language entry.
    bool FormActivate();
    void SetLanguage();
    // Language change: INI, reload, texts of the open windows.
    void selectLanguage(const QString &name);
    void showRawData();
    // Loads a picture, fits it into 240 x 128 and saves it as "CUSTOMLOGO.jpg".
    bool loadLogo(const QString &file);

    QTabWidget *Settingspages = nullptr;
    QGroupBox *LanguageGrp = nullptr;
    QButtonGroup *LanguageButtons = nullptr;
    QLineEdit *TargetdirEdit = nullptr;
    QPlainTextEdit *BottomText = nullptr;
    QLabel *LogoImg = nullptr;
    QScrollBar *ITScrollbar = nullptr;
    QLabel *ITLabel = nullptr;
    QCheckBox *SaveSpektrumbx = nullptr, *RawDatabx = nullptr, *AutoMessbx = nullptr;
    QLineEdit *TestDelayEdit = nullptr, *CountEdit = nullptr, *DestFolderEdit = nullptr;
    QLabel *CountLabel = nullptr;
    // Saved device-test spectra since the last reset (the session's device test).
    int TestCount() const;

private:
    QWidget *languagePage();
    QWidget *reportPage();
    QWidget *transPage();
    QWidget *deviceTestPage();
    void updateIntegrationTime();
    Application *m_app;
};

} // namespace orbane::gui
