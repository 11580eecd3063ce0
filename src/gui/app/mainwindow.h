#pragma once

// The main window: title, top button panel, menus, status bar and the measurement pages.

#include <QMainWindow>

#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QCheckBox;
class QFrame;
class QProgressBar;

namespace orbane::gui {

class Application;
class SpectralPage;
class PhotonDensityPage;
class UVDullnessPage;
class VisRelPage;
class PhosphorescencePage;
class DataTablePage;
class MessagesWindow;

class TFrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TFrmMain(Application *app);

    // Creation: title, language (false when its file is missing), pages. Runs before any other
    // window exists.
    bool FormCreate();
    // First activation (after all windows exist): port index, factory mode, menus.
    void FormActivate();
    // Applies the language texts to menus, buttons, hints and page captions, and gives the menus their
    // keyboard mnemonics.
    void SetLanguage();
    // The demo instrument's samples in the Interface menu: shown while the demo is the port, the
    // demo's current sample checked.
    void updateDemoSampleMenu();

    // Asked when the window is closed while a transfer runs (true: stop it and end the program);
    // replaceable in tests.
    std::function<bool(const QString &question)> confirmEndWhileBusy;

    void setStatus(int panel, const QString &text);
    // The whole text of a panel (what it shows may be cut, see StatusPanel).
    QString status(int panel) const;
    // A notice above the pages that stays until the operator closes it or the next one replaces it;
    // nothing waits for it (a failure the operator must see without a modal box).
    void showNotice(const QString &text);
    QString notice() const;
    // "View > Messages", created on first use.
    MessagesWindow *messagesWindow();
    // A status line under another window that repeats panel 2 (results and failures), so they are
    // seen where the operator works.
    QLabel *statusMirror(QWidget *parent);

signals:
    void statusChanged(int panel, const QString &text);

public:
    // Connect through the Interface menu.
    void ORBANEUSB1Click();
    void HALVO1Click();
    void CalibrationOn1Click();
    void DisconnectbtnClick();
    void ORBANEWarmingUpbtnClick();
    void Manual1Click();
    // The folders the manual is looked for in, in this order: the program folder's MANUAL folder, the
    // one beside the program (where the build puts it) and the shared data folder of an installation.
    QStringList ManualFolders;
    // The manual's candidates in the order they are tried: in each folder the manual in the language in
    // use, then the English one.
    QStringList manualCandidates() const;
    // How the manual is opened and how its absence is told (replaceable in tests).
    std::function<bool(const QString &file)> openDocument;
    std::function<void(const QString &text)> showMessage;
    void LogoImgClick();

    int Com = -1;
    bool FirstActivate = true;
    short VISGraph = 1;
    QString ActSprache;
    int Brand = 0;

    QAction *Interface1 = nullptr, *ORBANEUSB1 = nullptr, *Display1 = nullptr, *SoftwareSettings1 = nullptr,
            *Verify1 = nullptr, *Verify2 = nullptr, *FactoryCertificate1 = nullptr, *Calibration1 = nullptr,
            *Help1 = nullptr, *Info1 = nullptr, *Manual1 = nullptr, *HALVO1 = nullptr, *CalibrationOn1 = nullptr,
            *View1 = nullptr, *Messages1 = nullptr;
    QMenu *InterfaceMenu = nullptr, *VerifyMenu = nullptr, *HelpMenu = nullptr, *HalvoMenu = nullptr,
          *ViewMenu = nullptr;
    QMenu *DemoSampleMenu = nullptr;
    QActionGroup *DemoSamples = nullptr;
    QPushButton *ORBANEConnectbtn = nullptr, *Disconnectbtn = nullptr, *ORBANEWarmingUpbtn = nullptr,
                *Configbtn = nullptr, *Closebtn = nullptr;
    QLabel *LogoImg = nullptr;
    QCheckBox *RSLED = nullptr;
    QTabWidget *SPPages = nullptr;
    QLabel *StatusBar1[3] = {nullptr, nullptr, nullptr};
    SpectralPage *SpectralCurvePage = nullptr;
    PhotonDensityPage *FreqCurvetab = nullptr;
    UVDullnessPage *UVDullnesspage = nullptr;
    VisRelPage *SpectroVISRELpage = nullptr;
    PhosphorescencePage *PHSpectroPage = nullptr;
    DataTablePage *DataPage = nullptr;
    // The notice bar (NoticeBar, its text NoticeText, its close button NoticeClosebtn).
    QFrame *NoticeBar = nullptr;
    QLabel *NoticeText = nullptr;
    // The connect's progress and its Cancel, in the status bar while a connect runs.
    QProgressBar *ConnectProgress = nullptr;
    QPushButton *ConnectCancelbtn = nullptr;

protected:
    bool event(QEvent *e) override;
    // Closing the main window ends the program: the other windows close with it.
    void closeEvent(QCloseEvent *e) override;

private:
    void buildMenus();
    void buildPanel();
    void buildPages();
    void buildNoticeBar();
    void buildConnectionIndicator();
    Application *m_app;
    MessagesWindow *m_messages = nullptr;
};

} // namespace orbane::gui
