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
#include "siminstrument.h"
#include "simport.h"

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
    : m_home(homedir), m_override(portOverride), m_iniFile(homedir + QLatin1String(settings::kConnectIniName)),
      m_ini(homedir + QLatin1String(settings::kConnectIniName)) {
    App = this;
    link::RSFrm = &m_link;
    m_link.setConnectIni(&m_ini);
    acquisition::setUpSpectralChart(ResChart);
    acquisition::setUpSpectralChart(UVDChart);
    UVDChart.left.automaticMaximum = true;
    for (acquisition::ChartModel *c : {&VISRELChart, &PHFChart}) {
        for (int i = 0; i < c->seriesCount(); ++i) {
            c->series(i).title = QString::number(i + 1);
            c->series(i).colour = acquisition::Farbtabelle[static_cast<size_t>(1 + i % 23)];
        }
        c->bottom.setFixed(400, 700);
        c->bottom.title = QStringLiteral("nm");
    }
    FreqChart.series(0).title = QStringLiteral("Photon density F365");
    FreqChart.series(1).kind = acquisition::ChartSeries::Area;
    FreqChart.series(1).inLegend = false;
    FreqChart.series(0).colour = 0x1010FF;
    FreqChart.series(1).colour = 0x50C0FF;
    FreqChart.bottom.title = QStringLiteral("THz");
    FreqChart.bottom.setFixed(340, 970);
    m_reader.targets.mainChart = &ResChart;
    m_reader.targets.freqChart = &FreqChart;
    m_reader.targets.linkChart = &RSChart;
    m_reader.targets.dullnessChart = nullptr;
    m_link.setCurveParser(&m_reader);
    m_link.CChart = &ResChart;
    DataChart.bottom.setFixed(400, 700);
    DataChart.bottom.title = QStringLiteral("nm");
    m_memory.resChart = &ResChart;
    m_memory.traceFolder = m_home;
    m_memory.decimalPoint = QLocale().decimalPoint().at(0);
    m_link.setMemoryParser(&m_memory);
    // Stored-measurement records ("KR") the dispatcher lets in become table rows numbered by position.
    connect(&m_link, &link::TRSFrm::recordReceived, this, [this](const link::RecordRow &row, bool enter) {
        if (!enter)
            return;
        QStringList cells = row.cells;
        cells[0] = QString::number(MessGrid.resultCount() + 1);
        MessGrid.appendResult(cells);
    });
    // Device test: each complete spectrum, or each raw curve when only raw data is asked for.
    connect(&m_reader, &acquisition::SpectralReader::blockEnded, this, [this](acquisition::ChartModel *, int curve) {
        if (SoftwareFrm && SoftwareFrm->SaveSpektrumbx->isChecked())
            SoftwareFrm->SaveSpektrumToDefault(curve);
    });
    connect(&m_reader, &acquisition::SpectralReader::cviEnded, this, [this]() {
        if (SoftwareFrm && !SoftwareFrm->SaveSpektrumbx->isChecked() && SoftwareFrm->RawDatabx->isChecked())
            SoftwareFrm->SaveSpektrumRowToDefault(m_link.GCurve);
    });
    m_reader.graphMode = [this]() { return FrmMain ? static_cast<int>(FrmMain->VISGraph) : 1; };
}

Application::~Application() {
    link::RSFrm = nullptr;
    App = nullptr;
}

void Application::clearConsoleChart() {
    if (m_link.CChart)
        m_link.GCurve = m_link.CChart->seriesCount() - 4;
    for (int i = 0; i < RSChart.seriesCount(); ++i) {
        RSChart.clearSeries(i);
        RSChart.setTitle(i, QString::number(i));
        RSChart.series(i).inLegend = true;
        RSChart.series(i).active = true;
    }
    RSChart.left.automaticMinimum = RSChart.left.automaticMaximum = true;
    acquisition::CurveStat = acquisition::TCurveStat();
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

std::unique_ptr<link::Transport> Application::makeTransport(const QString &path) {
    if (!link::PortTable::isDemo(path))
        return std::make_unique<link::SerialTransport>(path);
    if (!m_demo) {
        m_demo = std::make_unique<sim::SimInstrument>();
        // The demo instrument keeps its state in the program folder, shared with orbane-cli.
        const QString statePath = m_home + QStringLiteral("DEMOINSTRUMENT.json");
        if (!m_demo->state().load(statePath))
            m_demo->state().save(statePath);
        connect(m_demo.get(), &sim::SimInstrument::stateChanged, this,
                [this, statePath]() { m_demo->state().save(statePath); });
        m_demoPort = std::make_unique<sim::SimPort>(m_demo.get());
        if (!m_demoSample.isEmpty())
            m_demo->control(QStringLiteral("sample ") + m_demoSample);
    }
    auto transport = std::make_unique<link::DeviceTransport>(m_demoPort.get(), link::PortTable::displayName(path));
    link::DeviceTransport *raw = transport.get();
    connect(m_demoPort.get(), &sim::SimPort::unpluggedWhileOpen, raw,
            [raw]() { raw->deviceLost(QStringLiteral("demo instrument unplugged")); });
    return transport;
}

void Application::usePath(const QString &path) {
    m_path = path;
    m_link.setTransport(makeTransport(path));
}

void Application::usePort(int index) {
    m_link.setPortIndex(index);
    if (!m_override.isEmpty()) {
        usePath(m_override);
        return;
    }
    usePath(link::PortTable(&m_iniFile).path(index));
}

} // namespace orbane::gui
