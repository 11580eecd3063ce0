#pragma once

// The "Sprache" page of the device configuration window: uploads a language text file into one of the
// instrument's four language memory spaces and, in factory mode, all four standard languages at once,
// chooses the space the instrument shows and turns a language file into the firmware's text table.
// The page only binds controls; loading, checking and the upload itself are core code
// (config/languagetexts.h) run as session procedures.

#include "result.h"

#include <QString>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace orbane::session {
class Procedure;
}

namespace orbane::gui {

class Application;

class LanguagePage : public QWidget {
    Q_OBJECT

public:
    LanguagePage(Application &app, QWidget *parent = nullptr);

    // Shows the factory controls (C_Panel, AlleSprachenladen, SelectLanguagebtn).
    void setFactoryMode(bool on);
    // The memory space chosen in MemSpaceGrp: 0..3 (shown as "1".."4").
    int selectedSpace() const;
    void setSelectedSpace(int apos);

    // How a file is chosen: (title, initial folder, filter) -> path, empty when cancelled. A file dialog
    // unless replaced (tests).
    using FileChooser = std::function<QString(const QString &title, const QString &folder, const QString &filter)>;
    void setFileChooser(FileChooser chooser) { m_choose = std::move(chooser); }

    // The buttons' actions.
    void LadenClick();
    void AlleSprachenladenClick();
    void SelectLanguagebtnClick();
    void TexteClick();
    // Loads fn into C_Memo and uploads it into memory space apos (the second half of LadenClick).
    Result uploadFile(const QString &fn, int apos);

    QGroupBox *MemSpaceGrp = nullptr;
    QButtonGroup *MemSpaceButtons = nullptr;
    QPushButton *Laden = nullptr;
    QPushButton *AlleSprachenladen = nullptr;
    QPushButton *SelectLanguagebtn = nullptr;
    QPlainTextEdit *C_Memo = nullptr;
    QGroupBox *C_Panel = nullptr;
    QPushButton *Texte = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QProgressBar *Progress = nullptr;
    QLabel *StatusLabel = nullptr;

signals:
    // An upload, an upload of all four languages or a space selection has ended.
    void finished(const orbane::Result &result);

private:
    QString languageFolder() const;
    QString chooseFile(const QString &title);
    // Reopens the port as the buttons do before an upload; the screen-dump count starts again.
    void reopenPort();
    void showProgress(session::Procedure &p);
    void done(const Result &r, const QString &success);

    Application &m_app;
    FileChooser m_choose;
};

} // namespace orbane::gui
