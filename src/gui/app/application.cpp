#include "app/application.h"

#include "acquisition/mainchart.h"
#include "app/mainwindow.h"
#include "link/devicelinkwindow.h"
#include "link/porttable.h"
#include "link/selectcomport.h"
#include "settings/aboutwindow.h"
#include "settings/language.h"
#include "settings/passwordwindow.h"
#include "settings/softwaresettings.h"
#include "demoinstrument.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>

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
    m_session.reader().targets.dullnessChart = nullptr;
    // Device test: each complete spectrum, or each raw curve when only raw data is asked for.
    connect(&reader(), &acquisition::SpectralReader::blockEnded, this, [this](ChartModel *, int curve) {
        if (SoftwareFrm && SoftwareFrm->SaveSpektrumbx->isChecked())
            SoftwareFrm->SaveSpektrumToDefault(curve);
    });
    connect(&reader(), &acquisition::SpectralReader::cviEnded, this, [this]() {
        if (SoftwareFrm && !SoftwareFrm->SaveSpektrumbx->isChecked() && SoftwareFrm->RawDatabx->isChecked())
            SoftwareFrm->SaveSpektrumRowToDefault(link().GCurve);
    });
    reader().graphMode = [this]() { return FrmMain ? static_cast<int>(FrmMain->VISGraph) : 1; };
}

Application::~Application() {
    link::RSFrm = nullptr;
    App = nullptr;
}

void Application::clearConsoleChart() {
    if (link().CChart)
        link().GCurve = link().CChart->seriesCount() - 4;
    for (int i = 0; i < RSChart.seriesCount(); ++i) {
        RSChart.clearSeries(i);
        RSChart.setTitle(i, QString::number(i));
        RSChart.series(i).inLegend = true;
        RSChart.series(i).active = true;
    }
    RSChart.left.automaticMinimum = RSChart.left.automaticMaximum = true;
    orbane::CurveStat = orbane::TCurveStat();
    RSChart.flush();
}

void Application::showMessage(const QString &text, bool critical) {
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
    SoftwareFrm = new TSoftwareFrm(this);
    Passwordfrm = new TPasswordfrm(this);
    FrmAbout = new TFrmAbout(this);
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
    if (!m_override.isEmpty()) {
        link().setPortIndex(index);
        usePath(m_override);
        return;
    }
    m_session.usePort(index);
}

} // namespace orbane::gui
