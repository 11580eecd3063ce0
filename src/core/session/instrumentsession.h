#pragma once

// The instrument session: everything one connected spectrometer needs, built once and shared by the
// windows, the command line and the tests: the program folder and its configuration, the device link,
// the spectral and memory readers, the measurement table and the chart data models. It chooses the
// transport for a port (the in-process demo instrument through a factory the front end installs) and
// runs the device procedures: one at a time, a second one is refused while busyChanged(true) holds.

#include "acquisition/console.h"
#include "acquisition/measurement.h"
#include "acquisition/measurementtable.h"
#include "acquisition/memoryreader.h"
#include "acquisition/spectralreader.h"
#include "link/devicelink.h"
#include "records/chartmodel.h"
#include "result.h"
#include "session/devicetestrun.h"
#include "session/messagelog.h"
#include "session/procedure.h"
#include "settings/configfiles.h"
#include "settings/inifile.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orbane::session {

// Where an upload goes: into an emptied table and data chart, or after the rows and curves they hold.
enum class UploadInto { Replace, Append };

struct UploadLimits {
    int idleMs = 10000;       // longest wait for the next record (and for the first)
    qint64 totalMs = 600000;  // the whole upload: 2000 records with spectra take about 80 s on the line
};

// The averaged F365 measurement of the console: how many measurements were asked for and how many
// arrived within their waits (only those are averaged).
struct Avg365Result : Result {
    int requested = 0;
    int arrived = 0;
};

// The console's ADC series arguments (the LED radio group, the two channel boxes, power, delay, count).
struct AdcRequest {
    int led = 0;
    int channel = 0;
    int channel2 = 0;
    int power = 0;
    int delay = 0;
    int count = 5;
};

struct UploadResult : Result {
    int records = 0;
    std::optional<int> expected;       // what the instrument reported as stored ("MC"), if it did
    QList<std::uint32_t> missing;      // markers missing from the consecutive sequence
    bool totalLimitReached = false;
};

// The connection to the instrument as the operator sees it. Closed: no port open (at start, after a
// disconnect, a failed connect or a cancel). Connecting: a connect runs (the port opens and closes
// between its attempts; that is no change of state). Connected: the port is open, however it was
// opened: the connect, or a measurement that opened it on its own. Lost: the port went away while open,
// until it is opened again or closed on purpose.
enum class ConnectionState { Closed, Connecting, Connected, Lost };
QString connectionStateName(ConnectionState s);

// The port search: one entry for each port tried, in the order of the paths.
struct PortSearchResult : Result {
    QList<link::TRSFrm::ScanResult> ports;
};

struct ScreenCaptureResult : Result {
    int rows = 0; // intact display rows this capture brought (96 for a whole dump)
};

class InstrumentSession : public QObject {
    Q_OBJECT

public:
    // homedir: the program folder with a trailing '/'.
    explicit InstrumentSession(const QString &homedir, QObject *parent = nullptr);
    ~InstrumentSession() override;

    const QString &homedir() const { return m_home; }
    QString inifilePath() const;
    const settings::ConnectIni &ini() const { return m_ini; }
    const settings::IniFile &iniFile() const { return m_iniFile; }
    link::TRSFrm &link() { return m_link; }
    acquisition::SpectralReader &reader() { return m_reader; }
    acquisition::MemoryReader &memory() { return m_memory; }

    // Chart data of the windows.
    ChartModel ResChart{QStringLiteral("ResChart"), 26};
    ChartModel FreqChart{QStringLiteral("FreqChart"), 2};
    ChartModel RSChart{QStringLiteral("RSChart"), 22};
    ChartModel UVDChart{QStringLiteral("UVDChart"), 26};
    ChartModel VISRELChart{QStringLiteral("VISRELChart"), 15};
    ChartModel PHFChart{QStringLiteral("PHFChart"), 15};
    // The configuration window's dullness chart: 0 the threshold curve, 1 the measured spectrum.
    ChartModel DullnessChart{QStringLiteral("DullnessChart"), 2};
    // The measurement table and the spectra of uploaded measurements.
    acquisition::MeasurementTable MessGrid;
    ChartModel DataChart{QStringLiteral("DataChart"), 0};

    // --- ports ---
    using TransportFactory = std::function<std::unique_ptr<link::Transport>(const QString &path)>;
    // How "demo" is reached (the simulator in-process); without one, "demo" cannot be opened.
    void setDemoFactory(TransportFactory factory) { m_demoFactory = std::move(factory); }
    // A transport for a port path: a serial port, or the demo instrument for "demo".
    std::unique_ptr<link::Transport> makeTransport(const QString &path);
    void usePath(const QString &path);
    // The port of index 0..6 (INI "COM" numbering) from the port table.
    void usePort(int index);
    const QString &currentPath() const { return m_path; }

    // --- connection ---
    ConnectionState connectionState() const { return m_connection; }
    // Status panel 0 for the state: "ORBANE COMn" (the port's own name without an index) while
    // connected, "ORBANE COMn …" while connecting, "ORBANE NC" when closed or lost.
    QString connectionText() const;
    // The errors and messages of this run.
    MessageLog &messages() { return m_messages; }

    // --- procedures ---
    bool busy() const { return m_running != nullptr; }
    // Runs body as procedure p: refused with an error while another procedure runs. The waits of the
    // link are stopped for p when p.stop() is called.
    Result run(Procedure &p, const std::function<Result(Procedure &)> &body);
    // A short procedure by name (a measurement, a configuration read).
    Result run(const QString &name, const std::function<Result(Procedure &)> &body);
    // Stops the running procedure (the operator's Stop).
    void stop();

    // Measures a spectrum with the measurement sequence of the buttons (see acquisition::measureSpectrum).
    acquisition::MeasureResult measure(const acquisition::MeasureRequest &request);
    // While the spectrum is awaited, status panel 2 reads "Measuring F365 …" (the request's name, else
    // its command); a spectrum that does not come within the wait fails naming both and the wait.
    // A mode into a chart; the command comes from the mode table and the configuration.
    acquisition::MeasureResult measure(acquisition::MeasureMode mode, ChartModel *target, bool accumulate = false);
    // The configuration window's measurement into series 1 of DullnessChart, peaks off: "FS10001" with
    // MaxVIS reset first, or "Rd10" with MaxVIS left as it is.
    acquisition::MeasureResult measureDullness(const QByteArray &command, bool resetMaxVis);
    // One stored-measurement record ("KR" + digits) as a new table row.
    Result requestRecord(const QByteArray &digits);
    // A test command of the device-link console sent `times` times as one procedure, the event loop
    // running pauseMs after each so its replies arrive and show; the receive-log limit goes back to
    // its default first. Ends early when stopped or the port is lost.
    Result repeatCommand(const QByteArray &command, int times, int pauseMs = 5000);
    // Connect and identify (five attempts, messages and status texts as the connect button shows).
    // As procedure p: its progress counts the attempts (k of 5), its stop cancels the connect at once.
    Result identify();
    Result identify(Procedure &p);
    // The port search: each path is tried in turn (see TRSFrm::FindCOM), the procedure's status names
    // the port being tried and its progress counts the ports ("k of n"); its stop ends the search at
    // once, leaving the ports not tried out of the result. The link's own port is closed and left closed.
    PortSearchResult findPorts(Procedure &p, const QStringList &paths);
    // The COM page's connect: reopen the port and ask for the banner once.
    Result reconnect();
    // The measurement memory ("MR") into the table and the data chart, as procedure p. Leftovers of an
    // earlier dump are drained first; the result reports records missing from the marker sequence or
    // fewer records than the instrument reported, an endless or overlong dump, a lost port. Table and
    // chart are emptied first (Replace) or keep what they hold (Append); both alike. p's progress is
    // records arrived of the count the instrument reported (0: not reported). A stop keeps the records
    // that arrived and drops the rest of the dump.
    UploadResult uploadMemory(Procedure &p, const UploadLimits &limits = UploadLimits(),
                              UploadInto into = UploadInto::Append);
    // "MC": the number of stored measurements, if the instrument reports it.
    std::optional<int> storedRecordCount();
    // The instrument's display into the link's screen image ("S", up to "ENDSCREEN"). A dump that stops
    // ends at the time-out with the rows that arrived drawn and the others as before; the result says
    // how many came.
    static constexpr int kScreenCaptureMs = 10000; // a capture asked for once
    static constexpr int kScreenRefreshMs = 3000;  // the automatic refresh
    ScreenCaptureResult captureScreen(int timeoutMs = kScreenCaptureMs);
    // Battery and temperature three times 2 s apart, then the display command (warming up the LEDs).
    Result warmUp(Procedure &p);

    // Empties the device-link chart as its clear button does: every curve cleared, titled with its
    // index and shown; the next curve of the target chart starts again; the averaging store is emptied.
    void clearLinkChart();

    // --- the device-link window's service console (console.cpp) ---
    // Colour values of the CVI measurements ("CVXYZ" lines), emptied by clearLinkChart().
    acquisition::LabTable LabGrid;
    // "Curve Mittelwert": the curve statistics are recomputed after every CVI block.
    bool Statbx = true;
    // The last curve-statistics text ("Rauschen").
    const QString &Rauschen() const { return m_rauschen; }
    // Recomputes the curve statistics over the stored CVI curves into the link chart's average series.
    void CalcCurveStat();
    // n F365 measurements ("FS10000") into the link chart, each waiting up to 1000 ms for its block to
    // start and 30000 ms for it to end. Only the measurements that arrived are averaged; the average
    // replaces curve 1 of ORBANE.Spektrum and fills curve `series` of the main chart, titled `title`.
    // Missing measurements are reported; with none arrived the curve and the main chart stay as they were.
    Avg365Result AVG365(Procedure &p, int n, int series, const QString &title);
    // Before an ADC series: clears the link chart's curve of the channel, empties the log and arms the
    // reply wait (the series itself goes to the link chart's next curve).
    void prepareAdcSeries(const AdcRequest &request);
    // One ADC series command; its replies are drawn as they come, nothing waits for them.
    Result GetADCInt(const AdcRequest &request);
    // The LED power sweep: the ADC series with the powers 0..maxPower, each waiting up to 10000 ms for
    // "ADCEND". A series that does not end in time does not stop the sweep; the stop and a lost port do.
    // The result counts the series that did not end.
    Result TestLEDPwrIn(Procedure &p, const AdcRequest &request, int maxPower);
    // The test-mode series: `rounds` times "KM M", 5000 ms, pauseMs, "KM D", 5000 ms. Sets TMTDon,
    // which stays set (the port stays open over a disconnect) until the console's button clears it.
    Result TMTD(Procedure &p, int rounds, int pauseMs);

    // The device test, fed by the end of every spectral and CVI block.
    DeviceTestRun &deviceTest() { return m_deviceTest; }

signals:
    void busyChanged(bool busy);
    void connectionStateChanged(orbane::session::ConnectionState state);
    void procedureStarted(Procedure *p);
    void procedureFinished(Procedure *p, const Result &result);
    // The curve statistics were recomputed (the "Rauschen" label).
    void curveStatisticsChanged(const QString &text);

private:
    void setConnection(ConnectionState s);
    // The state that the port shows, outside a connect.
    void followPort();

    QString m_home;
    QString m_path;
    settings::IniFile m_iniFile;
    settings::ConnectIni m_ini;
    link::TRSFrm m_link;
    acquisition::SpectralReader m_reader{m_link};
    acquisition::MemoryReader m_memory{m_link, MessGrid, DataChart};
    TransportFactory m_demoFactory;
    DeviceTestRun m_deviceTest{*this};
    Procedure *m_running = nullptr;
    ConnectionState m_connection = ConnectionState::Closed;
    bool m_connecting = false;
    MessageLog m_messages;
    QString m_rauschen = QStringLiteral("Rauschen...");
};

} // namespace orbane::session
