#include "app/application.h"
#include "verify/verifywindow.h"

#include "acquisition/mainchart.h"
#include "calibration/calibwindow.h"
#include "app/mainwindow.h"
#include "device/devicewindow.h"
#include "link/devicelinkwindow.h"
#include "link/porttable.h"
#include "link/screenshotwindow.h"
#include "link/selectcomport.h"
#include "settings/aboutwindow.h"
#include "settings/language.h"
#include "settings/passwordwindow.h"
#include "settings/softwaresettings.h"
#include "stage/stagecontrol.h"
#include "verify/verifyspwindow.h"
#include "demoinstrument.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <initializer_list>

Q_LOGGING_CATEGORY(lcApp, "orbane.gui.app")

namespace orbane::gui {

Application *App = nullptr;

Application::Application(const QString &homedir, const QString &portOverride)
    : m_home(homedir), m_override(portOverride), m_session(homedir), ResChart(m_session.ResChart),
      FreqChart(m_session.FreqChart), RSChart(m_session.RSChart), UVDChart(m_session.UVDChart),
      VISRELChart(m_session.VISRELChart), PHFChart(m_session.PHFChart), MessGrid(m_session.MessGrid),
      DataChart(m_session.DataChart) {
    App = this;
    link::RSFrm = &m_session.link();
    m_demo = sim::DemoInstrument::install(m_session);
    m_stage = std::make_unique<stage::StageControl>(m_session);
    m_session.reader().targets.dullnessChart = nullptr;
    reader().graphMode = [this]() { return FrmMain ? static_cast<int>(FrmMain->VISGraph) : 1; };
    // While a procedure runs, the controls that would start another device action are disabled;
    // a background action leaves them enabled (their clicks wait for it, see eventFilter).
    connect(&m_session, &session::InstrumentSession::busyChanged, this,
            [this](bool busy) { enableDeviceActions(!busy || m_background); });
}

void Application::enableDeviceActions(bool enabled) {
    for (const QPointer<QWidget> &w : std::as_const(m_deviceActions))
        if (w)
            w->setEnabled(enabled);
    for (const QPointer<QAction> &a : std::as_const(m_deviceMenuActions))
        if (a)
            a->setEnabled(enabled);
}

void Application::runInBackground(const std::function<void()> &action) {
    m_background = true;
    action();
    m_background = false;
    enableDeviceActions(!m_session.busy());
    if (QPointer<QAbstractButton> b = m_pending) {
        m_pending.clear();
        QTimer::singleShot(0, b, [b]() {
            if (b)
                b->click();
        });
    }
}

bool Application::eventFilter(QObject *watched, QEvent *event) {
    // A window opens centred over the main window, unless it was placed on purpose (the calibration
    // layout) or has been shown before (the operator's place is kept). The windows are watched for
    // this only.
    if (auto *w = qobject_cast<QWidget *>(watched); w && w->isWindow()) {
        if (event->type() == QEvent::Show && FrmMain && w != FrmMain && !w->testAttribute(Qt::WA_Moved)) {
            QRect r(QPoint(), w->frameGeometry().size());
            r.moveCenter(FrmMain->frameGeometry().center());
            if (const QScreen *screen = FrmMain->screen()) {
                const QRect avail = screen->availableGeometry();
                r.moveLeft(std::clamp(r.left(), avail.left(), std::max(avail.left(), avail.right() - r.width())));
                r.moveTop(std::clamp(r.top(), avail.top(), std::max(avail.top(), avail.bottom() - r.height())));
            }
            w->move(r.topLeft());
        }
        return false;
    }
    // A press on a device button while a background action runs is held until that action ends.
    if (m_background && m_session.busy()) {
        bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        if (press) {
            m_pending = qobject_cast<QAbstractButton *>(watched);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

Application::~Application() {
    // The windows go first, in the reverse order of their creation: each keeps a pointer to this
    // object, and a pending first activation must not reach a deleted Application.
    const QList<QWidget *> windows{VerifyFrm, FrmAbout,    VerifySPFrm, Passwordfrm,   SoftwareFrm, DeviceFrm, CalibFrm, ScreenShotFrm,
                                   RSFrmWindow, SelectComPort, FrmMain};
    for (QWidget *w : windows)
        delete w;
    link::RSFrm = nullptr;
    App = nullptr;
}

void Application::clearConsoleChart() {
    m_session.clearLinkChart();
}

void Application::deviceAction(QWidget *control) {
    m_deviceActions << control;
    if (qobject_cast<QAbstractButton *>(control))
        control->installEventFilter(this);
    control->setEnabled(!m_session.busy());
}

void Application::deviceAction(QAction *action) {
    m_deviceMenuActions << action;
    action->setEnabled(!m_session.busy());
}

void Application::report(const Result &result, bool notice) {
    if (result.ok)
        return;
    const QString text = result.text();
    if (result.stopped)
        m_session.messages().message(text);
    else
        m_session.messages().error(text);
    if (!FrmMain)
        return;
    FrmMain->setStatus(2, text);
    if (notice && !result.stopped)
        FrmMain->showNotice(text);
}

void Application::showMessage(const QString &text, bool critical) {
    if (App) {
        if (critical)
            App->m_session.messages().error(text);
        else
            App->m_session.messages().message(text);
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal")) {
        qCWarning(lcApp).noquote() << text;
        return;
    }
    if (critical)
        QMessageBox::critical(nullptr, QStringLiteral("ORBANEConnect"), text);
    else
        QMessageBox::information(nullptr, QStringLiteral("ORBANEConnect"), text);
}

bool Application::start() {
    // Main window first: its creation loads the language and must not touch the other windows.
    FrmMain = new TFrmMain(this);
    if (!FrmMain->FormCreate())
        return false;
    SelectComPort = new TSelectComPort(this);
    RSFrmWindow = new RSFormWindow(this);
    ScreenShotFrm = new TScreenShotFrm(this);
    CalibFrm = new TCalibFrm(this);
    DeviceFrm = new TDeviceFrm(this);
    SoftwareFrm = new TSoftwareFrm(this);
    Passwordfrm = new TPasswordfrm(this);
    VerifySPFrm = new TVerifySPFrm(this);
    FrmAbout = new TFrmAbout(this);
    VerifyFrm = new TVerifyFrm(this);
    for (QWidget *w : std::initializer_list<QWidget *>{SelectComPort, RSFrmWindow, ScreenShotFrm, CalibFrm, DeviceFrm,
                                                      SoftwareFrm, Passwordfrm, VerifySPFrm, FrmAbout, VerifyFrm})
        w->installEventFilter(this);
    // Escape closes the small windows as it closes a dialog (the dialogs do it themselves).
    for (QWidget *w : std::initializer_list<QWidget *>{SoftwareFrm, FrmAbout, ScreenShotFrm}) {
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), w);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, w, &QWidget::close);
    }
    // Ending the program from the main window still gives the instrument its own settings back.
    connect(qApp, &QCoreApplication::aboutToQuit, VerifyFrm, &TVerifyFrm::restoreOnExit);
    if (!m_override.isEmpty())
        usePath(m_override);
    FrmMain->show();
    // The first activation runs once all windows exist, also where no window manager activates
    // windows (remote desktops, test displays).
    QTimer::singleShot(0, FrmMain, [this]() { FrmMain->FormActivate(); });
    return true;
}

void Application::setDemoSample(const QString &name) {
    if (!name.isEmpty())
        m_demo->control(QStringLiteral("sample ") + name);
}

void Application::usePath(const QString &path) {
    m_session.usePath(path);
}

void Application::usePort(int index) {
    // A port the operator chooses wins from now on: --port only chose the first connection.
    m_override.clear();
    m_session.usePort(index);
}

} // namespace orbane::gui
