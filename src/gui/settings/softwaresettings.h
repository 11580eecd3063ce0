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
    int TestCount = 0;

    // Device test, called after each complete spectrum (curve index) and each raw CVI curve: one
    // line per curve appended to the test files; with "AUTO Measurement" the last measurement is
    // repeated after the delay until the count is reached.
    void SaveSpektrumToDefault(int acurve);
    void SaveSpektrumRowToDefault(int aCurve);

private:
    // Unchecks "AUTO Measurement" once the count has been reached.
    void countCheck();
    void countSaved();
    void scheduleRepetition();
    void appendTestLine(const QString &path, const QByteArray &line);
    QWidget *languagePage();
    QWidget *reportPage();
    QWidget *transPage();
    QWidget *deviceTestPage();
    void updateIntegrationTime();
    Application *m_app;
    QTimer *m_repeat = nullptr;
};

} // namespace orbane::gui
