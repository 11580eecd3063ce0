/*
 * Builds the main window in code and ties it to the instrument session. The constructor creates
 * menus, button panel, pages, status bar, notice bar and connection display, and signals of the
 * link and the session keep them current from then on. FormCreate must follow: it loads the
 * language and can refuse the start, and the first activation of the window then selects the
 * stored port and applies the INI's factory mode. Menu actions and buttons reach the other windows
 * through the pointers in Application. The global FULLFUNC holds the factory mode for the port
 * choice, the measurement table and the service entries.
 */
#include "app/mainwindow.h"
#include "verify/verifywindow.h"

#include "records/devicerecords.h"
#include "app/application.h"
#include "app/messageswindow.h"
#include "app/statuspanel.h"
#include "app/windowtexts.h"
#include "demoinstrument.h"
#include "siminstrument.h"
#include "calibration/calibwindow.h"
#include "device/devicewindow.h"
#include "link/commands.h"
#include "link/devicelinkwindow.h"
#include "link/porttable.h"
#include "link/screenshotwindow.h"
#include "link/selectcomport.h"
#include "settings/aboutwindow.h"
#include "settings/appinfo.h"
#include "settings/language.h"
#include "settings/softwaresettings.h"
#include "verify/verifyspwindow.h"
#include "views/datapage.h"
#include "views/measurepages.h"
#include "views/spectralpage.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace orbane::gui {

using orbane::FULLFUNC;
using settings::GetMessageString;

namespace {

// The logo of the top panel, drawn rather than loaded so the program needs no picture files.
QPixmap logoPixmap() {
    QPixmap pm(180, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient spans the full pixmap width, so its stops 0, 0.5 and 1 lie at x = 0, 90 and
    // 180. The plate is 40 px high and starts at y = 4, which leaves 4 px transparent above and
    // below.
    QLinearGradient g(0, 0, 180, 0);
    g.setColorAt(0, QColor(0x3a, 0x1c, 0x8c));
    g.setColorAt(0.5, QColor(0x1e, 0x6f, 0xd9));
    g.setColorAt(1, QColor(0x11, 0xa3, 0x8c));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 4, 180, 40), 8, 8);
    QFont f = p.font();
    f.setBold(true);
    f.setPointSize(18);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 4, 180, 40), Qt::AlignCenter, QStringLiteral("ORBANE"));
    return pm;
}

// QLabel has no clicked signal. A callback member supplies one without a new signal and the
// meta-object code it would need.
class ClickableLabel : public QLabel {
public:
    std::function<void()> onClick;
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent *e) override {
        // An empty std::function throws when it is called, so a label without a callback has to be
        // skipped here. The base class gets the event in either case.
        if (e->button() == Qt::LeftButton && onClick)
            onClick();
        QLabel::mousePressEvent(e);
    }
};

// Gives each entry without a mnemonic the first letter of its caption that no sibling uses yet, so
// the menus open with Alt+letter; the caption's text stays as it is.
void addMnemonics(const QList<QAction *> &actions) {
    // Two passes are needed: the marked letters of all entries are collected first, so that an
    // unmarked entry cannot take the letter of a marked one further on. With "Verify" before
    // "&View", v is already taken and "Verify" becomes "V&erify".
    QSet<QChar> taken;
    for (const QAction *a : actions) {
        const QString t = a->text();
        const qsizetype i = t.indexOf(QLatin1Char('&'));
        // "&&" is Qt's way of writing a plain ampersand, so it reserves no letter.
        if (i >= 0 && i + 1 < t.size() && t[i + 1] != QLatin1Char('&'))
            taken.insert(t[i + 1].toLower());
    }
    for (QAction *a : actions) {
        const QString t = a->text();
        // An entry that already has an ampersand is left alone, so a second run over the same
        // captions does not add another one.
        if (a->isSeparator() || t.contains(QLatin1Char('&')))
            continue;
        for (qsizetype i = 0; i < t.size(); ++i) {
            // Letters are compared in lower case because Alt+letter makes no difference between
            // cases. If every letter of a caption is taken, the loop ends without a change and the
            // entry stays without a mnemonic.
            if (t[i].isLetterOrNumber() && !taken.contains(t[i].toLower())) {
                taken.insert(t[i].toLower());
                a->setText(t.left(i) + QLatin1Char('&') + t.mid(i));
                break;
            }
        }
    }
}

} // namespace

TFrmMain::TFrmMain(Application *app) : m_app(app) {
    setObjectName(QStringLiteral("FrmMain"));
    // The order of the three calls is fixed. buildPanel() registers the ORBANEUSB1 action that
    // buildMenus() creates, and buildPages() fills the tab widget and the central layout that
    // buildPanel() creates. buildNoticeBar() further down needs that layout too.
    buildMenus();
    buildPanel();
    buildPages();
    auto *sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
    // The panels share the bar as 300 : 500 : 100 px do, whatever their texts, so all three stay in
    // sight down to the smallest window (the window's minimum does not count the status bar's).
    const int widths[3] = {300, 500, 100};
    for (int i = 0; i < 3; ++i) {
        StatusBar1[i] = new StatusPanel(sb);
        StatusBar1[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        // The minimum widths come out as 60, 100 and 20 px and the stretch factors below as 3, 5
        // and 1. The Ignored policy keeps a long text from asking for more room than its share.
        StatusBar1[i]->setMinimumWidth(widths[i] / 5);
        StatusBar1[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        StatusBar1[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        sb->addWidget(StatusBar1[i], widths[i] / 100);
    }
    setStatus(0, QStringLiteral("NC"));
    // 1024 x 699 where the screen has room for it with its title bar; on a 1024 x 700 screen the
    // window is a little lower, so the status bar stays in sight.
    QSize size(1024, 699);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(0, 40));
    resize(size);

    buildNoticeBar();
    buildConnectionIndicator();
    // Manual1Click() opens files and tells its failures only through these two members, so
    // replacing them redirects both.
    openDocument = [](const QString &file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
    showMessage = [](const QString &text) { Application::showMessage(text); };
    // The manual folders are searched in this order: the program folder, the folder of the
    // executable, then the shared folder of an installation. With the executable in /opt/x/bin/
    // the last one is /opt/x/share/orbaneconnect/MANUAL/. cleanPath() removes the ".." and any
    // trailing slash, so the slash is added again afterwards.
    const QString exe = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    ManualFolders = QStringList{m_app->Homedir() + QStringLiteral("MANUAL/"), exe + QStringLiteral("MANUAL/"),
                                QDir::cleanPath(exe + QStringLiteral("../share/orbaneconnect/MANUAL")) +
                                    QLatin1Char('/')};
    // The program folder can be the executable's own folder. Without this the same files would be
    // tried twice and listed twice in the message of Manual1Click().
    ManualFolders.removeDuplicates();

    link::TRSFrm &l = m_app->link();
    // Panel 0 follows the session's connection state (buildConnectionIndicator), not the port's openings.
    connect(&l, &link::TRSFrm::statusText, this, [this](int panel, const QString &text) {
        if (panel != 0)
            setStatus(panel, text);
    });
    // The link sends only a number. The text is looked up when the signal arrives, so it comes
    // from the language loaded at that moment.
    connect(&l, &link::TRSFrm::messageRequested, this, [](int n) { Application::showMessage(GetMessageString(n)); });
    // The signal carries no state: each one flips the box, so traffic on the link shows as
    // blinking.
    connect(&l, &link::TRSFrm::activityToggled, this, [this]() { RSLED->setChecked(!RSLED->isChecked()); });
    connect(&l, &link::TRSFrm::connectionLost, this, [](const QString &reason) {
        Application::showMessage(QStringLiteral("The connection to the instrument was lost (%1).\n"
                                                "Everything received so far is kept. Reconnect with the ORBANE button.")
                                     .arg(reason),
                                 true);
    });
    // Qt keeps override cursors on a stack, so every start of a busy phase needs exactly one
    // restore at its end, or the wait cursor would stay. The check covers an end that arrives when
    // no override cursor is set.
    connect(&l, &link::TRSFrm::busyChanged, this, [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    });
}

void TFrmMain::buildMenus() {
    QMenuBar *mb = menuBar();
    auto action = [this](const char *name, const char *caption) {
        auto *a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    InterfaceMenu = mb->addMenu(QStringLiteral("Interface"));
    Interface1 = InterfaceMenu->menuAction();
    Interface1->setObjectName(QStringLiteral("Interface1"));
    ORBANEUSB1 = action("ORBANEUSB1", "ORBANE USB");
    InterfaceMenu->addAction(ORBANEUSB1);
    connect(ORBANEUSB1, &QAction::triggered, this, &TFrmMain::ORBANEUSB1Click);
    // The demo instrument's sample, one of the simulator's (its "target" stands for a target file's
    // sample and is not offered).
    DemoSampleMenu = InterfaceMenu->addMenu(QStringLiteral("Demo sample"));
    DemoSampleMenu->menuAction()->setObjectName(QStringLiteral("DemoSampleMenu"));
    DemoSamples = new QActionGroup(this);
    DemoSamples->setExclusive(true);
    for (const QString &name : sim::sampleNames()) {
        if (name == QLatin1String("target"))
            continue;
        QAction *a = DemoSampleMenu->addAction(name);
        a->setObjectName(QStringLiteral("DemoSample_") + name);
        a->setCheckable(true);
        // The sample name is kept as data beside the caption, and both the choice and the tick
        // marks go by it, not by the shown text.
        a->setData(name);
        DemoSamples->addAction(a);
    }
    connect(DemoSamples, &QActionGroup::triggered, this,
            [this](QAction *a) { m_app->setDemoSample(a->data().toString()); });
    // The path and the sample can change without this menu being involved, so its state is worked
    // out anew each time the Interface menu opens. The direct call below sets the state for the
    // start.
    connect(InterfaceMenu, &QMenu::aboutToShow, this, &TFrmMain::updateDemoSampleMenu);
    updateDemoSampleMenu();
    Display1 = action("Display1", "Display");
    mb->addAction(Display1);
    // The window pointers are read when the action is triggered, not captured now: this window is
    // created first, so the others are still null at this point.
    connect(Display1, &QAction::triggered, this, [this]() {
        // Only the minimized flag is cleared, so a maximized window comes back maximized. show()
        // alone would leave a minimized window in the task bar.
        m_app->ScreenShotFrm->setWindowState(m_app->ScreenShotFrm->windowState() & ~Qt::WindowMinimized);
        m_app->ScreenShotFrm->show();
        m_app->ScreenShotFrm->raise();
        m_app->ScreenShotFrm->activateWindow();
    });
    SoftwareSettings1 = action("SoftwareSettings1", "Software Settings");
    mb->addAction(SoftwareSettings1);
    connect(SoftwareSettings1, &QAction::triggered, this, [this]() { m_app->SoftwareFrm->showAndActivate(); });
    VerifyMenu = mb->addMenu(QStringLiteral("Verify"));
    Verify1 = VerifyMenu->menuAction();
    Verify1->setObjectName(QStringLiteral("Verify1"));
    Verify2 = action("Verify2", "Verify");
    FactoryCertificate1 = action("FactoryCertificate1", "Factory Certificate");
    VerifyMenu->addAction(Verify2);
    connect(Verify2, &QAction::triggered, this, [this]() { m_app->VerifyFrm->openFromMenu(); });
    VerifyMenu->addAction(FactoryCertificate1);
    connect(FactoryCertificate1, &QAction::triggered, this, [this]() {
        m_app->VerifySPFrm->show();
        m_app->VerifySPFrm->raise();
        m_app->VerifySPFrm->activateWindow();
    });
    Calibration1 = action("Calibration1", "Calibration");
    mb->addAction(Calibration1);
    connect(Calibration1, &QAction::triggered, this, [this]() { m_app->CalibFrm->openFromMenu(); });
    ViewMenu = mb->addMenu(QStringLiteral("&View"));
    View1 = ViewMenu->menuAction();
    View1->setObjectName(QStringLiteral("View1"));
    Messages1 = action("Messages1", "&Messages");
    ViewMenu->addAction(Messages1);
    connect(Messages1, &QAction::triggered, this, [this]() {
        MessagesWindow *w = messagesWindow();
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->show();
        w->raise();
        w->activateWindow();
    });
    HelpMenu = mb->addMenu(QStringLiteral("Help"));
    Help1 = HelpMenu->menuAction();
    Help1->setObjectName(QStringLiteral("Help1"));
    Info1 = action("Info1", "Info");
    Manual1 = action("Manual1", "Manual");
    HelpMenu->addAction(Info1);
    HelpMenu->addAction(Manual1);
    connect(Info1, &QAction::triggered, this, [this]() { m_app->FrmAbout->show(); });
    connect(Manual1, &QAction::triggered, this, &TFrmMain::Manual1Click);
    // The service menu is never shown; its entries work through their shortcuts, which belong to
    // the window so that they work while the menu is hidden.
    HalvoMenu = mb->addMenu(QStringLiteral("HALVO"));
    HALVO1 = HalvoMenu->menuAction();
    HALVO1->setObjectName(QStringLiteral("HALVO1"));
    HALVO1->setVisible(false);
    // Ctrl+P sits on an action of its own, since HALVO1 is the action of the hidden menu itself.
    // This one is added to the window only and has no entry in the menu.
    auto *halvo = action("HALVOShortcut", "HALVO");
    halvo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    CalibrationOn1 = action("CalibrationOn1", "CalibrationOn");
    CalibrationOn1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    HalvoMenu->addAction(CalibrationOn1);
    addAction(halvo);
    addAction(CalibrationOn1);
    connect(halvo, &QAction::triggered, this, &TFrmMain::HALVO1Click);
    connect(CalibrationOn1, &QAction::triggered, this, &TFrmMain::CalibrationOn1Click);
}

void TFrmMain::buildPanel() {
    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(4, 4, 4, 0);
    auto *panel = new QWidget(central);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    // Creates a button and appends it to the row, so the order of the calls below is the order
    // from left to right. Two buttons carry the caption ORBANE and differ only by object name
    // until SetLanguage() has run.
    auto button = [panel, h](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), panel);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumHeight(36);
        h->addWidget(b);
        return b;
    };
    ORBANEConnectbtn = button("ORBANEConnectbtn", "ORBANE");
    Disconnectbtn = button("Disconnectbtn", "Disconnect");
    ORBANEWarmingUpbtn = button("ORBANEWarmingUpbtn", "ORBANE");
    Configbtn = button("Configbtn", "Einstellung");
    Closebtn = button("Closebtn", "EXIT");
    h->addStretch(1);
    RSLED = new QCheckBox(panel);
    RSLED->setObjectName(QStringLiteral("RSLED"));
    // Disabled so that the operator cannot tick it. The box is an indicator that the link's
    // activity signal alone switches.
    RSLED->setEnabled(false);
    h->addWidget(RSLED);
    auto *logo = new ClickableLabel(panel);
    logo->setObjectName(QStringLiteral("LogoImg"));
    logo->setPixmap(logoPixmap());
    logo->onClick = [this]() { LogoImgClick(); };
    LogoImg = logo;
    h->addWidget(logo);
    v->addWidget(panel);
    SPPages = new QTabWidget(central);
    SPPages->setObjectName(QStringLiteral("SPPages"));
    v->addWidget(SPPages, 1);
    setCentralWidget(central);

    // The failure was told by its message box already: the status bar and the log only.
    connect(ORBANEConnectbtn, &QPushButton::clicked, this,
            [this]() { m_app->report(m_app->session().identify(), false); });
    connect(Disconnectbtn, &QPushButton::clicked, this, &TFrmMain::DisconnectbtnClick);
    connect(ORBANEWarmingUpbtn, &QPushButton::clicked, this, &TFrmMain::ORBANEWarmingUpbtnClick);
    connect(Configbtn, &QPushButton::clicked, this, [this]() {
        m_app->DeviceFrm->setWindowState(m_app->DeviceFrm->windowState() & ~Qt::WindowMinimized);
        m_app->DeviceFrm->show();
        m_app->DeviceFrm->raise();
        m_app->DeviceFrm->identifyAndReadAll();
    });
    // Disconnect and the port choice would pull the port from under a running procedure.
    for (QWidget *w : {static_cast<QWidget *>(ORBANEConnectbtn), static_cast<QWidget *>(ORBANEWarmingUpbtn),
                       static_cast<QWidget *>(Configbtn), static_cast<QWidget *>(Disconnectbtn)})
        m_app->deviceAction(w);
    m_app->deviceAction(ORBANEUSB1);
    connect(Closebtn, &QPushButton::clicked, this, []() { QApplication::exit(0); });
}

void TFrmMain::buildPages() {
    // This page has to exist first: PhotonDensityPage takes it as an argument, and its bottom bar
    // is placed under the tabs at the end, where the central widget becomes the bar's parent.
    SpectralCurvePage = new SpectralPage(m_app, SPPages);
    SPPages->addTab(SpectralCurvePage, QStringLiteral("Spectral Curve"));
    FreqCurvetab = new PhotonDensityPage(m_app, SpectralCurvePage, SPPages);
    SPPages->addTab(FreqCurvetab, QStringLiteral("Photon Density"));
    UVDullnesspage = new UVDullnessPage(m_app, SPPages);
    SPPages->addTab(UVDullnesspage, QStringLiteral("UV-Dullness"));
    SpectroVISRELpage = new VisRelPage(m_app, SPPages);
    SPPages->addTab(SpectroVISRELpage, QStringLiteral("Spectral VIS REL"));
    PHSpectroPage = new PhosphorescencePage(m_app, SPPages);
    SPPages->addTab(PHSpectroPage, QStringLiteral("Phosphorescence Spectro"));
    DataPage = new DataTablePage(m_app, SPPages);
    SPPages->addTab(DataPage, QStringLiteral("Data"));
    // The bar below the pages ("ALL", "True Color", CIE overlay, integration time) serves them all.
    centralWidget()->layout()->addWidget(SpectralCurvePage->bottomBar);
    // The page itself is compared and not its index, so the tabs can be reordered without touching
    // this.
    connect(SPPages, &QTabWidget::currentChanged, this, [this](int index) {
        if (SPPages->widget(index) == UVDullnesspage)
            UVDullnesspage->showWindow();
    });
}

bool TFrmMain::FormCreate() {
    // Arms FormActivate(), which does its work once, at the first activation of the window.
    FirstActivate = true;
    setWindowTitle(QStringLiteral("ORBANEConnect v") + settings::programVersion());
    settings::CreateLanguage();
    // Kept as a member because manualCandidates() builds the manual's file name from it.
    ActSprache = m_app->ini().sprache();
    const QString path = settings::languageFilePath(m_app->Homedir(), ActSprache);
    // The file is checked before loading so that the message can name it. When no path was found,
    // the expected one is put together instead: for home /x/ and English it is
    // /x/Language/English.txt.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        const QString shown = path.isEmpty()
                                  ? m_app->Homedir() + QStringLiteral("Language/") + ActSprache + QStringLiteral(".txt")
                                  : path;
        Application::showMessage(
            QStringLiteral("Language File ") + QDir::toNativeSeparators(shown) + QStringLiteral(" missing!"), true);
        return false;
    }
    QString error;
    // A file that exists but cannot be loaded ends the start as well, with the loader's own error
    // text.
    if (!settings::LoadLanguage(m_app->Homedir(), ActSprache, &error)) {
        Application::showMessage(error, true);
        return false;
    }
    SetLanguage();
    VISGraph = 1;
    SPPages->setCurrentIndex(0);
    Brand = m_app->ini().brand();
    return true;
}

bool TFrmMain::event(QEvent *e) {
    const bool r = QMainWindow::event(e);
    // The port and the factory mode wait for the first activation and are not handled in the
    // constructor, because FormActivate() uses RSFrmWindow, which is created after this window.
    if (e->type() == QEvent::WindowActivate && FirstActivate)
        FormActivate();
    return r;
}

void TFrmMain::FormActivate() {
    if (!FirstActivate)
        return;
    // Cleared before the work starts: showing another window below can move the activation away
    // and back, and that must not run the setup a second time.
    FirstActivate = false;
    Com = m_app->ini().com();
    // usePort() counts as the operator's choice and ends the use of --port, so it is skipped while
    // an override is set. A stored index outside 0 to kCount - 1 selects no port here.
    if (Com >= 0 && Com < link::PortTable::kCount && !m_app->portOverridden())
        m_app->usePort(Com);
    // Has to be set before the lines below, since the table layout, the extra window and the two
    // menu entries all follow it.
    FULLFUNC = m_app->ini().factoryMode();
    m_app->MessGrid.setUp(FULLFUNC);
    if (FULLFUNC)
        m_app->RSFrmWindow->show();
    Calibration1->setVisible(FULLFUNC);
    FactoryCertificate1->setVisible(FULLFUNC);
}

// The mnemonics come after the captions because they are picked from the letters of the final
// texts. The menu bar and each menu are handled separately, as a letter has to be unique only
// among entries that are open together. Entries of submenus are not visited.
void TFrmMain::SetLanguage() {
    for (const settings::WindowText &t : settings::kMainWindowTexts)
        applyWindowText(this, t);
    addMnemonics(menuBar()->actions());
    for (QAction *top : menuBar()->actions())
        if (QMenu *m = top->menu())
            addMnemonics(m->actions());
}

void TFrmMain::updateDemoSampleMenu() {
    const bool demo = link::PortTable::isDemo(m_app->currentPath());
    DemoSampleMenu->menuAction()->setVisible(demo);
    // The path can be the demo's while no demo instrument exists yet. The menu is then visible,
    // but the tick marks stay as they were.
    if (!demo || !m_app->demoInstrument())
        return;
    // The sample is asked from the simulator and not remembered from the last click, so one set
    // with --demo-sample is ticked too. setChecked() does not emit triggered, so this does not
    // lead back into setDemoSample().
    const QString current = sim::sampleName(m_app->demoInstrument()->instrument().environment().sample);
    for (QAction *a : DemoSamples->actions())
        a->setChecked(a->data().toString() == current);
}

void TFrmMain::closeEvent(QCloseEvent *e) {
    session::InstrumentSession &s = m_app->session();
    if (s.busy()) {
        const QString question = QStringLiteral("A transfer with the instrument is running.\n"
                                                "Stop it and end ORBANEConnect?");
        // When confirmEndWhileBusy is set, it answers in place of the message box. Any answer but
        // Yes ignores the event, which keeps the window open and the transfer running. No is the
        // default button, so a hasty Enter does not stop a transfer.
        if (!(confirmEndWhileBusy ? confirmEndWhileBusy(question)
                                  : QMessageBox::question(this, windowTitle(), question,
                                                          QMessageBox::Yes | QMessageBox::No,
                                                          QMessageBox::No) == QMessageBox::Yes)) {
            e->ignore();
            return;
        }
        s.stop();
    }
    e->accept();
    // Every other window goes with it (their own close handlers run), then the program ends as with
    // EXIT.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->close();
    QApplication::exit(0);
}

void TFrmMain::setStatus(int panel, const QString &text) {
    // A panel number outside 0 to 2 is ignored, and no signal is sent for it.
    if (panel >= 0 && panel < 3) {
        StatusBar1[panel]->setText(text);
        StatusBar1[panel]->setToolTip(text); // the whole text where the panel cuts it
        emit statusChanged(panel, text);
    }
}

// Gives another window a line that follows panel 2. The label belongs to the parent passed in.
QLabel *TFrmMain::statusMirror(QWidget *parent) {
    auto *line = new QLabel(parent);
    line->setObjectName(QStringLiteral("StatusLine"));
    line->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Copies the present text, because the signal reports later changes only.
    line->setText(StatusBar1[2]->text());
    // The label is the context object of the connection, so Qt drops the connection when the label
    // is deleted, even though this window lives on.
    connect(this, &TFrmMain::statusChanged, line, [line](int panel, const QString &text) {
        if (panel == 2) {
            line->setText(text);
            line->setToolTip(text);
        }
    });
    return line;
}

QString TFrmMain::status(int panel) const {
    return panel >= 0 && panel < 3 ? StatusBar1[panel]->text() : QString();
}

void TFrmMain::buildNoticeBar() {
    NoticeBar = new QFrame(centralWidget());
    NoticeBar->setObjectName(QStringLiteral("NoticeBar"));
    NoticeBar->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    // The #NoticeBar selector limits the style to the frame. Without it the label and the button
    // inside would get the border and background as well.
    NoticeBar->setStyleSheet(QStringLiteral("#NoticeBar { background: #fff3cd; border: 1px solid #d4a017; }"));
    auto *h = new QHBoxLayout(NoticeBar);
    h->setContentsMargins(8, 4, 4, 4);
    NoticeText = new QLabel(NoticeBar);
    NoticeText->setObjectName(QStringLiteral("NoticeText"));
    NoticeText->setWordWrap(true);
    NoticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    h->addWidget(NoticeText, 1);
    auto *close = new QToolButton(NoticeBar);
    close->setObjectName(QStringLiteral("NoticeClosebtn"));
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(QStringLiteral("Close this notice"));
    close->setAutoRaise(true);
    h->addWidget(close, 0, Qt::AlignTop);
    // Closing only hides the bar. The text stays in the label, which is why notice() looks at the
    // hidden state first.
    connect(close, &QToolButton::clicked, NoticeBar, &QWidget::hide);
    NoticeBar->hide();
    // Between the button panel and the pages, where the operator looks after pressing a button.
    static_cast<QVBoxLayout *>(centralWidget()->layout())->insertWidget(1, NoticeBar);
}

void TFrmMain::showNotice(const QString &text) {
    // A new notice replaces the one on display; there is no queue.
    NoticeText->setText(text);
    NoticeBar->show();
}

QString TFrmMain::notice() const {
    // isHidden() is true only when the bar itself was hidden. isVisible() would also be false
    // while the main window is not shown, and the notice would then seem to be gone.
    return NoticeBar->isHidden() ? QString() : NoticeText->text();
}

MessagesWindow *TFrmMain::messagesWindow() {
    // Created at the first request and reused afterwards. The main window is its parent and
    // deletes it; the messages themselves belong to the session and do not depend on this window.
    if (!m_messages)
        m_messages = new MessagesWindow(m_app->session().messages(), this);
    return m_messages;
}

void TFrmMain::buildConnectionIndicator() {
    ConnectProgress = new QProgressBar(statusBar());
    ConnectProgress->setObjectName(QStringLiteral("ConnectProgress"));
    ConnectProgress->setMaximumWidth(120);
    // Shows steps and not a percentage, for example "3 of 7".
    ConnectProgress->setFormat(QStringLiteral("%v of %m"));
    ConnectCancelbtn = new QPushButton(QStringLiteral("Cancel"), statusBar());
    ConnectCancelbtn->setObjectName(QStringLiteral("ConnectCancelbtn"));
    ConnectCancelbtn->setToolTip(QStringLiteral("Stop connecting"));
    statusBar()->addPermanentWidget(ConnectProgress);
    statusBar()->addPermanentWidget(ConnectCancelbtn);
    ConnectProgress->hide();
    ConnectCancelbtn->hide();
    connect(ConnectCancelbtn, &QPushButton::clicked, this, [this]() { m_app->session().stop(); });
    session::InstrumentSession &s = m_app->session();
    // Each procedure is connected as it starts, and the connection ends when the procedure object
    // is destroyed. Other procedures than connecting move the bar too, but it is hidden then.
    connect(&s, &session::InstrumentSession::procedureStarted, this, [this](session::Procedure *p) {
        connect(p, &session::Procedure::progressChanged, ConnectProgress, [this](int value, int maximum) {
            // The range goes first because QProgressBar ignores a value outside its range: with 0
            // to 4 still set, a step 6 of 8 would be lost. A maximum of 0 turns the bar into a
            // busy indicator.
            ConnectProgress->setRange(0, maximum);
            ConnectProgress->setValue(value);
        });
    });
    connect(&s, &session::InstrumentSession::connectionStateChanged, this,
            [this](session::ConnectionState state) {
                // The bar and its Cancel button are visible in this one state. The value is set
                // back first, so the bar does not open with the progress of an earlier procedure.
                const bool connecting = state == session::ConnectionState::Connecting;
                if (connecting)
                    ConnectProgress->setValue(0);
                ConnectProgress->setVisible(connecting);
                ConnectCancelbtn->setVisible(connecting);
                setStatus(0, m_app->session().connectionText());
                // A connect that failed or was cancelled, a disconnect, a lost port: the progress texts
                // of the connect and the identification of the port before do not stay.
                if (state == session::ConnectionState::Closed || state == session::ConnectionState::Lost)
                    setStatus(1, QString());
                // Has to come after setStatus(0, ...), which sets the panel's tooltip to the
                // panel's own text and would overwrite this one.
                if (state == session::ConnectionState::Lost)
                    StatusBar1[0]->setToolTip(QStringLiteral("The connection to the instrument was lost"));
            });
}

void TFrmMain::ORBANEUSB1Click() {
    link::TRSFrm &l = m_app->link();
    // The port is closed before the dialog opens and stays closed while the operator chooses; it
    // is opened again only after OK.
    l.closePort();
    TSelectComPort *sel = m_app->SelectComPort;
    sel->resetItems();
    // The search starts by itself in factory mode or when the INI holds no usable index. Otherwise
    // the dialog waits for the operator.
    const int stored = m_app->ini().com();
    // The search runs in the shown window, with its progress and Cancel.
    if (FULLFUNC || stored < 0 || stored >= link::PortTable::kCount)
        QTimer::singleShot(0, sel, [sel]() {
            // exec() below blocks in its own event loop, and the zero timer fires there, once the
            // dialog is up. If the dialog is already closed by then, no search is started.
            if (sel->isVisible())
                sel->FindCOMbtnClick();
        });
    if (sel->exec() == QDialog::Accepted) {
        Com = sel->selectedIndex();
        m_app->usePort(Com);
        // The index is written to the INI only if the port opens, so a failed choice does not
        // replace the stored port. The link stays on the new choice for this run either way.
        if (l.openPort())
            m_app->ini().setCom(Com);
    }
    // The port was closed above: a window closed without OK leaves it closed, and panel 0 says so.
    setStatus(0, m_app->session().connectionText());
}

void TFrmMain::HALVO1Click() {
    // Turns factory mode on for the running program; neither this method nor CalibrationOn1Click()
    // turns it off again. This one adds the raw data and the Verify menu, the other one the
    // factory certificate and the calibration reference button.
    FULLFUNC = true;
    m_app->RSFrmWindow->show();
    m_app->SoftwareFrm->showRawData();
    SpectralCurvePage->showServiceButtons();
    Calibration1->setVisible(true);
    Verify1->setVisible(true);
    if (m_app->DeviceFrm)
        m_app->DeviceFrm->setFactoryMode(FULLFUNC);
}

void TFrmMain::CalibrationOn1Click() {
    FULLFUNC = true;
    Calibration1->setVisible(true);
    move(1, 1);
    // The local variable hides the method of the same name even in its own initializer, hence the
    // this->. The fixed rectangle stands in when the window has no screen.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    RSFormWindow *rs = m_app->RSFrmWindow;
    // The main window starts at x = 1, so x = its width + 1 is the first column to its right.
    // Vertically the lower edge ends 30 px above the screen height: with 1080 and a window 400 px
    // high, y is 650.
    rs->move(frameGeometry().width() + 1, screen.height() - rs->frameGeometry().height() - 30);
    rs->show();
    SpectralCurvePage->showServiceButtons();
    SpectralCurvePage->showCalibrationReferenceButton();
    FactoryCertificate1->setVisible(true);
    if (m_app->DeviceFrm)
        m_app->DeviceFrm->setFactoryMode(FULLFUNC);
}

void TFrmMain::DisconnectbtnClick() {
    link::TRSFrm &l = m_app->link();
    l.RSDisconnect();
    // The state of the port after the attempt decides which message is shown. The identification
    // in panel 1 is cleared only when the port is really closed; panel 0 follows the session's own
    // signal.
    if (l.isOpen()) {
        Application::showMessage(GetMessageString(11));
    } else {
        Application::showMessage(GetMessageString(12));
        setStatus(1, QString());
    }
}

void TFrmMain::ORBANEWarmingUpbtnClick() {
    // The procedure can live on the stack because warmUp() returns only with the final result. The
    // connection to panel 2 ends with it.
    session::Procedure p(QStringLiteral("warming up"));
    connect(&p, &session::Procedure::statusChanged, this, [this](const QString &text) { setStatus(2, text); });
    const Result r = m_app->session().warmUp(p);
    // Cleared before report(), which writes a failure into this same panel. The other way round
    // the error would be wiped at once.
    setStatus(2, QString());
    m_app->report(r);
}

QStringList TFrmMain::manualCandidates() const {
    QStringList files;
    // Each folder offers the manual in the current language first and then the English one, so an
    // English manual in an earlier folder wins over a translated one in a later folder. Three
    // folders give six paths, or three when the language is English.
    for (const QString &folder : ManualFolders) {
        files << folder + QStringLiteral("ORBANE SPECTRO ") + ActSprache + QStringLiteral(".pdf");
        if (ActSprache != QLatin1String("English"))
            files << folder + QStringLiteral("ORBANE SPECTRO English.pdf");
    }
    return files;
}

void TFrmMain::Manual1Click() {
    const QStringList candidates = manualCandidates();
    for (const QString &file : candidates) {
        if (!QFileInfo::exists(file))
            continue;
        // The first file that exists settles the matter. If it cannot be opened, the others are
        // not tried, as they are PDF files too and would need the same viewer.
        if (!openDocument(file))
            showMessage(QStringLiteral("The manual %1 could not be opened: no program to show PDF files was found.")
                            .arg(QDir::toNativeSeparators(file)));
        return;
    }
    // Reached only when none of the candidates exists. The message lists every path tried, so the
    // operator can see where a manual would be found.
    QStringList where;
    for (const QString &file : candidates)
        where << QDir::toNativeSeparators(file);
    showMessage(QStringLiteral("No manual was found. Looked for:\n") + where.join(QLatin1Char('\n')));
}

void TFrmMain::LogoImgClick() {
    // The same size the constructor starts from, so a click on the logo undoes any resizing by the
    // operator.
    resize(1024, 699);
}

} // namespace orbane::gui
