#pragma once

// The running program: its folder and configuration, the device link, the demo instrument and the
// windows, created once at start in their fixed order and alive until the end.

#include "session/instrumentsession.h"

#include <QObject>
#include <QPointer>
#include <QAbstractButton>
#include <QAction>
#include <QWidget>
#include <QString>

#include <functional>
#include <memory>

namespace orbane::sim {
class DemoInstrument;
} // namespace orbane::sim
namespace orbane::stage {
class StageControl;
} // namespace orbane::stage

namespace orbane::gui {

class TFrmMain;
class TSelectComPort;
class RSFormWindow;
class TScreenShotFrm;
class TSoftwareFrm;
class TPasswordfrm;
class TFrmAbout;
class TDeviceFrm;
class TVerifyFrm;
class TVerifySPFrm;
class TCalibFrm;

class Application : public QObject {
    Q_OBJECT

    // Declared first: the chart references below refer into the session.
    QString m_home;
    QString m_override;
    session::InstrumentSession m_session;

public:
    // homedir with trailing '/'. portOverride: --port PATH or "demo" (empty: the INI's port); it makes
    // the first connection only, a port chosen later wins.
    Application(const QString &homedir, const QString &portOverride);
    ~Application() override;

    // Creates the windows (main window first) and shows the main window. Returns false when the
    // language file is missing: the caller ends the program with exit code 1.
    bool start();

    const QString &Homedir() const { return m_home; }
    QString Inifile() const { return m_home + QLatin1String(settings::kConnectIniName); }
    QString CalIni() const { return m_home + QLatin1String(settings::kCalIniName); }
    // The instrument: link, readers, table and chart models, procedures.
    session::InstrumentSession &session() { return m_session; }
    const settings::ConnectIni &ini() const { return m_session.ini(); }
    const settings::IniFile &iniFile() const { return m_session.iniFile(); }
    link::TRSFrm &link() { return m_session.link(); }
    acquisition::SpectralReader &reader() { return m_session.reader(); }
    acquisition::MemoryReader &memoryReader() { return m_session.memory(); }

    // Chart data of the windows (the session's).
    ChartModel &ResChart;
    ChartModel &FreqChart;
    ChartModel &RSChart;
    ChartModel &UVDChart;
    ChartModel &VISRELChart;
    ChartModel &PHFChart;
    // The measurement table of the "Data" page and the spectra of uploaded measurements.
    acquisition::MeasurementTable &MessGrid;
    ChartModel &DataChart;

    // Puts the link on the port of index 0..6 (INI "COM" numbering), the operator's choice: from now on
    // the --port value is no longer used.
    void usePort(int index);
    void usePath(const QString &path);
    // A transport for a port path; "demo" is the in-process simulated instrument.
    std::unique_ptr<link::Transport> makeTransport(const QString &path) { return m_session.makeTransport(path); }
    // Sample under the demo instrument (a simulator sample name).
    void setDemoSample(const QString &name);
    // The in-process demo instrument, for its control lines ("fault noreply 3") and its state.
    sim::DemoInstrument *demoInstrument() const { return m_demo; }
    QString currentPath() const { return m_session.currentPath(); }
    // The linear stage of the device-link window's "SLP" page: its link, driver, cycle table and
    // measurement cycle on the session. One for the program.
    stage::StageControl &stage() { return *m_stage; }
    bool portOverridden() const { return !m_override.isEmpty(); }

    TFrmMain *FrmMain = nullptr;
    TSelectComPort *SelectComPort = nullptr;
    RSFormWindow *RSFrmWindow = nullptr;
    TScreenShotFrm *ScreenShotFrm = nullptr;
    TCalibFrm *CalibFrm = nullptr;
    TSoftwareFrm *SoftwareFrm = nullptr;
    TDeviceFrm *DeviceFrm = nullptr;
    TPasswordfrm *Passwordfrm = nullptr;
    TVerifySPFrm *VerifySPFrm = nullptr;
    TFrmAbout *FrmAbout = nullptr;
    TVerifyFrm *VerifyFrm = nullptr;

    // Empties the device-link window's chart: every curve cleared, titled with its index and shown; the
    // next curve of the target chart starts again; the averaging store is emptied.
    void clearConsoleChart();

    // A control that starts a device action: disabled while a procedure runs, so no second action
    // interleaves with it.
    void deviceAction(QWidget *control);
    void deviceAction(QAction *action);
    // Runs a device action in the background (the screen's automatic refresh): the controls stay
    // enabled meanwhile, and a button pressed during it is held and clicked as soon as it ends, so
    // the operator's click is neither lost nor interleaved with the background action.
    void runInBackground(const std::function<void()> &action);
    bool actionPending() const { return !m_pending.isNull(); }
    // Shows a failed result in the status bar (panel 2) and, unless it was the operator's stop or
    // notice is false (a message box told it already), in the main window's notice bar; every failure
    // also goes to the message log. Nothing for success.
    void report(const Result &result, bool notice = true);

    // Shows a message to the operator; on a display-less platform it goes to the log instead. It is
    // kept in the message log (View > Messages) either way.
    static void showMessage(const QString &text, bool critical = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enableDeviceActions(bool enabled);
    QList<QPointer<QWidget>> m_deviceActions;
    QList<QPointer<QAction>> m_deviceMenuActions;
    sim::DemoInstrument *m_demo = nullptr;
    // After the session: it runs its cycle on the session and goes first.
    std::unique_ptr<stage::StageControl> m_stage;
    bool m_background = false;
    QPointer<QAbstractButton> m_pending;
};

extern Application *App;

} // namespace orbane::gui
