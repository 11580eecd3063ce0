#pragma once

// The running program: its folder and configuration, the device link, the demo instrument and the
// windows, created once at start in their fixed order and alive until the end.

#include "acquisition/chartmodel.h"
#include "acquisition/measurementtable.h"
#include "acquisition/memoryreader.h"
#include "acquisition/spectralreader.h"
#include "link/devicelink.h"
#include "settings/configfiles.h"
#include "settings/inifile.h"

#include <QObject>
#include <QString>

#include <memory>

namespace orbane::sim {
class SimInstrument;
class SimPort;
} // namespace orbane::sim

namespace orbane::gui {

class TFrmMain;
class TSelectComPort;
class RSFormWindow;
class TSoftwareFrm;
class TPasswordfrm;
class TFrmAbout;

class Application : public QObject {
    Q_OBJECT

public:
    // homedir with trailing '/'. portOverride: --port PATH or "demo" (empty: the INI's port).
    Application(const QString &homedir, const QString &portOverride);
    ~Application() override;

    // Creates the windows (main window first) and shows the main window. Returns false when the
    // language file is missing: the caller ends the program with exit code 1.
    bool start();

    const QString &Homedir() const { return m_home; }
    QString Inifile() const { return m_home + QLatin1String(settings::kConnectIniName); }
    QString CalIni() const { return m_home + QLatin1String(settings::kCalIniName); }
    const settings::ConnectIni &ini() const { return m_ini; }
    const settings::IniFile &iniFile() const { return m_iniFile; }
    link::TRSFrm &link() { return m_link; }
    acquisition::SpectralReader &reader() { return m_reader; }
    acquisition::MemoryReader &memoryReader() { return m_memory; }

    // Chart data of the windows.
    acquisition::ChartModel ResChart{QStringLiteral("ResChart"), 26};
    acquisition::ChartModel FreqChart{QStringLiteral("FreqChart"), 2};
    acquisition::ChartModel RSChart{QStringLiteral("RSChart"), 22};
    acquisition::ChartModel UVDChart{QStringLiteral("UVDChart"), 26};
    acquisition::ChartModel VISRELChart{QStringLiteral("VISRELChart"), 15};
    acquisition::ChartModel PHFChart{QStringLiteral("PHFChart"), 15};
    // The measurement table of the "Data" page and the spectra of uploaded measurements.
    acquisition::MeasurementTable MessGrid;
    acquisition::ChartModel DataChart{QStringLiteral("DataChart"), 0};

    // Puts the link on the port of index 0..6 (INI "COM" numbering) or on the --port path.
    void usePort(int index);
    void usePath(const QString &path);
    // A transport for a port path; "demo" is the in-process simulated instrument.
    std::unique_ptr<link::Transport> makeTransport(const QString &path);
    // Sample under the demo instrument (a simulator sample name); empty keeps the white tile.
    void setDemoSample(const QString &name) { m_demoSample = name; }
    QString currentPath() const { return m_path; }
    bool portOverridden() const { return !m_override.isEmpty(); }

    TFrmMain *FrmMain = nullptr;
    TSelectComPort *SelectComPort = nullptr;
    RSFormWindow *RSFrmWindow = nullptr;
    TSoftwareFrm *SoftwareFrm = nullptr;
    TPasswordfrm *Passwordfrm = nullptr;
    TFrmAbout *FrmAbout = nullptr;

    // Empties the device-link window's chart: every curve cleared, titled with its index and shown; the
    // next curve of the target chart starts again; the averaging store is emptied.
    void clearConsoleChart();

    // Shows a message to the operator; on a display-less platform it goes to the log instead.
    static void showMessage(const QString &text, bool critical = false);

private:
    QString m_home;
    QString m_override;
    QString m_path;
    QString m_demoSample;
    settings::IniFile m_iniFile;
    settings::ConnectIni m_ini;
    link::TRSFrm m_link;
    acquisition::SpectralReader m_reader{m_link};
    acquisition::MemoryReader m_memory{m_link, MessGrid, DataChart};
    std::unique_ptr<sim::SimInstrument> m_demo;
    std::unique_ptr<sim::SimPort> m_demoPort;
};

extern Application *App;

} // namespace orbane::gui
