#pragma once

// The device link: the only reader of the spectrometer's port. It assembles received bytes into lines
// in the receive log, offers every finished line to the parsers in their fixed order (spectral blocks,
// screen dump, memory dump, ADC series, reply dispatcher), holds the public flags the parsers set, and
// offers the three ways to talk to the instrument: send and go on (RSSendString without a wait), send
// and run a wait procedure, send and wait for a text (RSSendWaitStr).
//
// Waits run a local event loop until their condition, their time-out, an abort or the loss of the
// port; replies are parsed and buttons keep working meanwhile, and no wait ever spins.

#include "records/devicerecords.h"
#include "link/lineassembler.h"
#include "link/receivelog.h"
#include "link/replies.h"
#include "link/screenimage.h"
#include "link/transport.h"
#include "link/wait.h"
#include "result.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>
#include <bitset>
#include <memory>
#include <optional>

namespace orbane::settings {
class ConnectIni;
}
namespace orbane {
class ChartModel;
}

namespace orbane::link {

class TRSFrm;

// A parser in the chain; returns true when it has taken the line. `line` is the index of the finished
// line in the receive log, so that a parser can remove it.
class LineParser {
public:
    virtual ~LineParser() = default;
    virtual bool parse(TRSFrm &link, const QString &s, int line) = 0;
};

// Polynomial grids filled from the instrument's listing (SENSOR, LUMILASS, PEAKPOLY lines).
struct PolynomialGrids {
    QStringList sensor = QStringList(QList<QString>(6));
    QStringList local = QStringList(QList<QString>(3));
    QStringList peak = QStringList(QList<QString>(3));
};

using TWaitfunc = std::function<void()>;

class TRSFrm : public QObject {
    Q_OBJECT

public:
    explicit TRSFrm(QObject *parent = nullptr);
    ~TRSFrm() override;

    // The port the link talks through (owned). Closes the previous one.
    void setTransport(std::unique_ptr<Transport> transport);
    Transport *transport() const { return m_transport.get(); }
    bool isOpen() const { return m_transport && m_transport->isOpen(); }
    // Opens the port if needed; false when it cannot be opened.
    bool openPort();
    void closePort();
    // A running procedure (nested calls count): a port lost while one runs stays closed for the sends
    // of that procedure, so it cannot carry on against an instrument that was unplugged and came back.
    // Without a procedure, a send opens the port again as before.
    void beginProcedure();
    void endProcedure();
    bool lostInProcedure() const { return m_lostInProcedure; }
    // Zero-based port index shown as "ORBANE COM" + (index + 1).
    void setPortIndex(int index) { m_portIndex = index; }
    int portIndex() const { return m_portIndex; }
    // The name of the port the link is on ("none chosen" without one), and the failure text of a port
    // that does not open: "cannot open the port /dev/ttyUSB0: Permission denied".
    QString portName() const;
    QString cannotOpenText() const;
        // Status panel 0 for the port as it is: "ORBANE COMn" (the port's own name when it has no index)
    // while open, "ORBANE NC" while closed.
    QString connectionText() const;
    // Decimal separator of the numbers in record rows (the user's; '.' unless told).
    void setDecimalPoint(QChar point) { m_decimalPoint = point; }
    // Configuration file for "LASTORBANE" (not owned; may be null).
    void setConnectIni(const settings::ConnectIni *ini) { m_ini = ini; }

    // Parsers plugged in by the acquisition code (spectral blocks, memory dump).
    void setCurveParser(LineParser *p) { m_curveParser = p; }
    void setMemoryParser(LineParser *p) { m_memoryParser = p; }

    // --- public link fields ---
    QString Response;
    QString WaitString;
    bool WaitResponse = false;
    int QMScreenOn = 0;
    bool FSFinish = false;
    bool MKreceived = false;
    bool TMTDon = false;
    bool SPCON = false;
    bool CVIOn = false;
    bool ITCALDone = false;
    bool ADCon = false;
    bool AcceptMKR = false;
    bool MBufferOn = false;
    int GCurve = 0;
    // Target of spectral data: the chart and whether peak areas are drawn.
    orbane::ChartModel *CChart = nullptr;
    bool ShowPeaks = true;
    int MainSeries = 0;
    // The device-link window's chart: ADC series are drawn into its curve GCurve (may be null).
    orbane::ChartModel *adcChart = nullptr;

    ReceiveLog &RxMemo() { return m_log; }
    ScreenImage &screen() { return m_screen; }
    const ScreenImage &screen() const { return m_screen; }
    PolynomialGrids &polynomials() { return m_polys; }
    // ADC series by curve (19 curves), x = sample / 40, y = millivolts.
    const QVector<QVector<QPointF>> &adcCurves() const { return m_adc; }

    // --- sending and waiting ---
    // The waits of this link (time scale, stop, port loss); a procedure holds it stopped to end them.
    WaitHub &waits() { return m_waits; }
    // Scales every time-out and pause (1 = as the instrument needs; tests use less).
    void setTimeScale(double f) { m_waits.setTimeScale(f); }

    // Opens the port if needed; sends ESC + AString + CR LF, then runs Waitfunc (if any).
    void RSSendString(const QByteArray &AString, const TWaitfunc &Waitfunc = TWaitfunc());
    // Sends s unchanged (already framed) and waits for a reply containing w; false on time-out, when
    // the port cannot be opened, when the port is lost or the wait is stopped. *end says which.
    bool RSSendWaitStr(const QByteArray &s, const QString &w, int TimeOut, WaitEnd *end = nullptr);
    // Sends s (already framed) and waits for a reply holding one of texts (a confirmation or the
    // instrument's refusal); the index of the one that came, -1 when none. WaitString then holds the
    // line that matched. *end says how the wait ended.
    int sendWaitAny(const QByteArray &s, const QStringList &texts, int timeOut, WaitEnd *end);
    // Waits until a reply line contains s, the time-out passes, the port is lost or the waits are
    // aborted. Ends on its own condition only: another wait's success does not end it.
    bool RSWaitResponse(const QString &s, int TimeOut, WaitEnd *end = nullptr);
    // Waits, without sending, for a reply holding one of texts; the index of the one that came, -1
    // when none. WaitString then holds the line that matched.
    int waitAny(const QStringList &texts, int timeOut, WaitEnd *end);
    // Ends every running wait (the operator's stop).
    void abortWait();
    // The spectral wait: up to 80 s for the block to start, then up to 80 s for it to end; the
    // activity lamp blinks every 500 ms meanwhile. Done when a block started and ended.
    WaitEnd WaitFSCurve();
    WaitEnd WaitCVICurve();
    // Waits up to 6 s for one stored-measurement record.
    WaitEnd WaitMK();
    // Lets the event loop run for ms milliseconds (the "process messages for ..." pauses); ends early
    // when the waits are stopped or the port is lost.
    WaitEnd pause(int ms);
    // Closes the port unless a multi-line transfer is running; true when closed.
    bool RSDisconnect();
    // "IT Calibration done" counts as a running transfer only while someone waits for it.
    void setAwaitingITCalibration(bool on) { m_awaitingITCal = on; }

    // Connect and identify: five attempts with status texts; false when no banner came. attempt, when
    // given, hears the number (0..4) of every attempt as it starts. A stop of the waits ends the
    // attempts at once, without the message of a failed connection.
    bool GetIDbtnClick(const std::function<void(int attempt)> &attempt = {});
    // One identification attempt on the current port (the port scan and the COM page).
    bool identifyOnce(int timeoutMs = 5000);
    // Closes and opens the port, purges both buffers, empties the log and shows "ORBANE COMn";
    // false when the port does not open.
    bool reopenPort();

    // Port scan of the selection window: each path is opened, asked for its banner twice (5000 ms
    // each, after 500 ms) and closed again. The link's own port is closed first and left closed.
    // next, when given, hears each port before it is tried (its index and path) and ends the scan by
    // returning false; the ports not tried are left out of the result. A stop of the waits ends the
    // port being tried at once.
    enum class ScanResult { Missing, Silent, Answering };
    using ScanStep = std::function<bool(int index, const QString &path)>;
    QList<ScanResult> FindCOM(const QStringList &paths,
                              const std::function<std::unique_ptr<Transport>(const QString &)> &makeTransport,
                              const ScanStep &next = {});

    // The bytes received from the port (the receive event).
    void RSReceiveData(const QByteArray &bytes);

    // Limit of a line without line end: longer input is cut and flagged in the log.
    static constexpr int kMaxLineLength = LineAssembler::kDefaultMaxLineLength;
    static constexpr int kIdentifyAttempts = 5;

    // --- configuration blocks of the user EEPROM ---
    // Reads go item by item and go on after a failed item; a word that was not read keeps its previous
    // value. Writes send every block or word, then the display command "D". The result names the items
    // that were not read or not confirmed.
    Result GetFunctionSet();
    Result WriteFunctionSet();
    Result GetPeakValues();
    Result WritePeakValues();
    Result GetDullnessValues();
    Result WriteDullnessValues();
    Result GetTOLValues();
    Result WriteTOLValues();
    // Reads EE_WLRES and the active wavelength calibration; *reply receives the "EH9" reply.
    Result GetWLResValue(QString *reply = nullptr);
    Result WriteWLResValue();
    Result GetSubstrateValue();
    Result WriteSubstrateValue();
    // "KA": the whole image in FCON lines up to FCONEND (6000 ms; on a time-out a 1000 ms pause). Fails
    // naming the items no FCON line brought, and when FCONEND did not come (the block may be cut).
    Result GetAllUserConfig();
    // "Et" writes of the text in 16-byte chunks, each confirmed by "EE_PUT" (10000 ms); stops at the
    // first chunk refused ("EE_ERR") or not confirmed and names its address.
    Result SetEEText(int add, const QByteArray &instr);
    // One "EG" read of a user item into ORBANE.USEREE (1000 ms, then 100 ms pause); on failure the
    // item keeps its value.
    Result readUserWord(int item);
    // One "EP" write of a user item, waiting for confirm (1000 ms unless given); an "EE_ERR" reply
    // refuses it at once.
    Result writeUserWord(int item, const QString &confirm = QStringLiteral("EE_PUT"), int timeoutMs = 1000);
    // One "Eg" long read (1000 ms). The instrument confirms long reads as "EE_GEL" or "EE_REL"; both
    // are accepted, so no read runs into its time-out. Empty when no reply came.
    std::optional<std::uint32_t> readLong(std::uint32_t address);

signals:
    // Status bar texts: panel 0 connection, 1 progress / identification, 2 battery and transfers.
    void statusText(int panel, const QString &text);
    // A numbered message of the language file for a message box.
    void messageRequested(int number);
    // The port went away while open.
    void connectionLost(const QString &reason);
    // The link's own port was opened or closed (the scan's probes of other ports do not count).
    void portStateChanged(bool open);
    void lineProcessed(const QString &line);
    // The activity lamp flips once per received line and every 500 ms while a spectrum is awaited.
    void activityToggled();
    void busyChanged(bool busy);
    void identified(const BannerFields &banner);
    void userConfigReceived();
    void polynomialsChanged();
    void recordReceived(const RecordRow &row, bool enterIntoTable);
    void fsFinished();
    // A screen-dump row was drawn, or the dump ended.
    void screenChanged();
    void adcChanged(int curve);

private:
    void dispatch(const QString &s, int line);
    bool ParseScreen(const QString &s);
    bool ParseADC(const QString &s);
    void ParseString(const QString &s);
    WaitEnd waitFor(const std::function<bool()> &done, int timeoutMs, bool blink = false);
    WaitEnd waitBlock(const bool &flag);
    void onLost(const QString &reason);
    // Status panel 0 after the port opened or closed.
    void showConnection();
    // "EP" writes of the user items first..last, 100 ms apart, then the display command; stops at the
    // first write not confirmed and names it with the items left unwritten.
    Result writeUserWords(int first, int last);
    // Sends one framed command and waits for the confirmation; the failure names the item. A write
    // (refusable) also ends at once on an "EE_ERR" reply, as refused.
    Result confirm(const QByteArray &command, const QString &w, int timeoutMs, const QString &item,
                   bool refusable = false);
    // openPort() unless the port was lost during the running procedure.
    bool openForSend();

    std::unique_ptr<Transport> m_transport;
    int m_portIndex = -1;
    const settings::ConnectIni *m_ini = nullptr;
    LineParser *m_curveParser = nullptr;
    LineParser *m_memoryParser = nullptr;
    ReceiveLog m_log;
    LineAssembler m_assembler;
    bool m_feeding = false;
    bool m_awaitingITCal = false;
    bool m_scanning = false; // FindCOM probes other ports through the link
    int m_procedureDepth = 0;
    bool m_lostInProcedure = false;
    QString m_lastSerialStored;
    QChar m_decimalPoint = QLatin1Char('.');
    std::bitset<kUserEepromWords> m_fconSeen; // user items that came in FCON lines since "KA"
    WaitHub m_waits;
    ScreenImage m_screen;
    PolynomialGrids m_polys;
    QVector<QVector<QPointF>> m_adc = QVector<QVector<QPointF>>(19);
};

// The program-wide device link (created by the front end at start).
extern TRSFrm *RSFrm;

} // namespace orbane::link
