#include "link/devicelink.h"

#include "analysis/numeric.h"
#include "link/commands.h"
#include "link/eeprommap.h"
#include "records/chartmodel.h"
#include "settings/configfiles.h"
#include "settings/language.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <cmath>

Q_LOGGING_CATEGORY(lcLink, "orbane.link")

namespace orbane::link {

using analysis::GetVal;
using analysis::StrToIntEmpty;

TRSFrm *RSFrm = nullptr;

TRSFrm::TRSFrm(QObject *parent) : QObject(parent) {
    // Clearing the log from outside drops the half-received line with it.
    connect(&m_log, &ReceiveLog::cleared, this, [this]() {
        if (!m_feeding)
            m_assembler.clear();
    });
}

TRSFrm::~TRSFrm() = default;

void TRSFrm::setTransport(std::unique_ptr<Transport> transport) {
    const bool wasOpen = isOpen();
    if (m_transport)
        m_transport->close();
    m_transport = std::move(transport);
    m_waits.portOpened();
    if (wasOpen)
        showConnection();
    if (!m_transport)
        return;
    connect(m_transport.get(), &Transport::received, this, &TRSFrm::RSReceiveData);
    connect(m_transport.get(), &Transport::lost, this, &TRSFrm::onLost);
}

bool TRSFrm::openPort() {
    if (!m_transport)
        return false;
    if (m_transport->isOpen())
        return true;
    const bool ok = m_transport->open();
    if (ok) {
        m_waits.portOpened();
        showConnection();
    } else {
        qCInfo(lcLink) << "cannot open" << m_transport->name() << m_transport->errorString();
    }
    return ok;
}

void TRSFrm::beginProcedure() {
    if (m_procedureDepth++ == 0)
        m_lostInProcedure = false;
}

void TRSFrm::endProcedure() {
    if (m_procedureDepth > 0 && --m_procedureDepth == 0)
        m_lostInProcedure = false;
}

bool TRSFrm::openForSend() {
    return !m_lostInProcedure && openPort();
}

void TRSFrm::closePort() {
    // A wait for a reply ends when the program itself closes the port (Disconnect, the port scan).
    if (closeTransport(m_transport.get(), m_waits))
        showConnection();
}

void TRSFrm::showConnection() {
    // Any send opens the port and a disconnect or a failed identification closes it: panel 0 follows
    // every change, so it never names a closed port. The scan's probes of other ports do not count.
    if (!m_scanning) {
        emit statusText(0, connectionText());
        emit portStateChanged(isOpen());
    }
}

QString TRSFrm::portName() const {
    return m_transport ? m_transport->name() : QStringLiteral("none chosen");
}

QString TRSFrm::cannotOpenText() const {
    QString text = QStringLiteral("cannot open the port ") + portName();
    const QString reason = m_transport ? m_transport->errorString() : QString();
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    return text;
}

QString TRSFrm::connectionText() const {
    if (!isOpen())
        return QStringLiteral("ORBANE NC");
    return m_portIndex >= 0 ? QStringLiteral("ORBANE COM%1").arg(m_portIndex + 1)
                            : QStringLiteral("ORBANE ") + m_transport->name();
}

void TRSFrm::onLost(const QString &reason) {
    // The device went away: every wait ends at once, what was received stays in the log and the
    // records, and the operator can connect again without restarting.
    qCWarning(lcLink) << "connection lost:" << reason;
    SPCON = CVIOn = ADCon = MBufferOn = false;
    QMScreenOn = 0;
    emit statusText(0, QStringLiteral("ORBANE NC"));
    if (m_procedureDepth > 0)
        m_lostInProcedure = true;
    emit connectionLost(reason);
    m_waits.portLost();
}

// ---------------------------------------------------------------------------------------------
// Line assembly

void TRSFrm::RSReceiveData(const QByteArray &bytes) {
    m_feeding = true;
    for (const LineAssembler::Line &l : m_assembler.feed(bytes)) {
        m_log.appendLine(l.text);
        if (l.cut)
            continue;
        dispatch(l.text, m_log.lineCount() - 1);
        emit activityToggled();
        if (m_log.lineCount() > MaxMemoLines)
            m_log.clear();
    }
    m_feeding = false;
    m_log.setPartial(m_assembler.partial());
}

void TRSFrm::dispatch(const QString &s, int line) {
    if (m_curveParser && m_curveParser->parse(*this, s, line)) {
    } else if (ParseScreen(s)) {
    } else if (m_memoryParser && m_memoryParser->parse(*this, s, line)) {
    } else if (ParseADC(s)) {
    } else {
        ParseString(s);
    }
    emit lineProcessed(s);
    m_waits.changed();
}

namespace {
int hexDigit(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// A display row is 25 bytes as 50 hexadecimal digits at the start of the line.
bool isScreenRow(const QString &s) {
    if (s.size() < 50)
        return false;
    for (int i = 0; i < 50; ++i)
        if (hexDigit(s.at(i)) < 0)
            return false;
    return true;
}
} // namespace

bool TRSFrm::ParseScreen(const QString &s) {
    if (s.startsWith(QLatin1String("ENDSCREEN"))) {
        QMScreenOn = 0;
        Response = s;
        WaitResponse = false;
        emit screenChanged();
        return true;
    }
    if (s.startsWith(QLatin1String("SCREEN"))) {
        QMScreenOn = 96;
        m_screen.startDump();
        return true;
    }
    if (QMScreenOn < 1)
        return false;
    // Rows arrive bottom row first; the first byte's top bit is the rightmost pixel.
    --QMScreenOn;
    const int y = QMScreenOn + 1;
    if (!isScreenRow(s)) {
        // A damaged row (cut short on the way, other characters) still takes its place, so the rows
        // above stay where they belong. It is not drawn: the row shows the picture's background
        // rather than a half row or what an earlier capture left there. The line itself goes on to
        // the other parsers, as it may be a status line sent in the middle of the dump.
        m_screen.drawn[static_cast<size_t>(y - 1)] = false;
        m_screen.damaged[static_cast<size_t>(y - 1)] = true;
        emit screenChanged();
        return false;
    }
    for (int j = 0; j < 25; ++j) {
        const int byte = hexDigit(s.at(2 * j)) * 16 + hexDigit(s.at(2 * j + 1));
        for (int k = 0; k < 8; ++k)
            m_screen.set(201 - 8 * j - k, y, (byte & (0x80 >> k)) != 0);
    }
    m_screen.drawn[static_cast<size_t>(y - 1)] = true;
    ++m_screen.rows;
    emit screenChanged();
    return true;
}

bool TRSFrm::ParseADC(const QString &s) {
    Response = s;
    if (s.startsWith(QLatin1String("ADCSTART"))) {
        GCurve = ((GCurve + 1) % 19 + 19) % 19;
        m_adc[GCurve].clear();
        if (adcChart)
            adcChart->clearSeries(GCurve);
        ADCon = true;
        emit adcChanged(GCurve);
        return true;
    }
    if (s.startsWith(QLatin1String("ADCEND"))) {
        ADCon = false;
        if (adcChart)
            adcChart->flush();
        return true;
    }
    if (s.startsWith(QLatin1String("ADC"))) {
        const double x = GetVal(columns(s, 4, 7)) / 40.0;
        const double y = GetVal(columns(s, 9, 16));
        // An ADC series holds at most as many points as a chart curve; a peer that keeps sending ADC
        // lines cannot fill the memory.
        if (GCurve >= 0 && GCurve < m_adc.size() && m_adc[GCurve].size() < ChartModel::kMaxPointsPerSeries)
            m_adc[GCurve].append(QPointF(x, y));
        if (adcChart)
            adcChart->addPoint(GCurve, x, y);
        if (MaxMemoLines > orbane::kDefaultMaxMemoLines && m_log.lineCount() > 0)
            m_log.removeLine(m_log.lineCount() - 1);
        return true;
    }
    return false;
}

void TRSFrm::ParseString(const QString &s) {
    Response = s;
    auto starts = [&s](const char *m) { return s.startsWith(QLatin1String(m)); };
    if (starts("ORBA NE")) {
        const BannerFields b = decodeBanner(s);
        ORBANE.RESPONSE = b.response;
        ORBANE.sn = b.serial;
        ORBANE.version = b.version;
        ORBANE.ID = b.id;
        ORBANE.UID = b.uid;
        // The serial is remembered once per instrument, not per banner (a flood of banners would
        // rewrite the configuration file thousands of times), and only a well-formed one.
        if (m_ini && isWellFormedSerial(b.serial) && b.serial != m_lastSerialStored) {
            if (m_ini->lastOrbane() == b.serial || m_ini->setLastOrbane(b.serial))
                m_lastSerialStored = b.serial;
            else
                emit statusText(2, QStringLiteral("LASTORBANE could not be stored in ORBANEConnect.INI"));
        }
        emit statusText(1, b.response);
        emit identified(b);
    } else if (starts("FCONEND")) {
        WaitResponse = false;
        emit userConfigReceived();
        emit busyChanged(false);
    } else if (starts("FCON")) {
        for (const auto &[item, word] : decodeFcon(s)) {
            ORBANE.USEREE.set(item, word);
            m_fconSeen.set(static_cast<size_t>(item));
        }
    } else if (starts("EE_GET") || starts("FUNCTIONS")) {
        // Only Response: the EEPROM procedures read it.
    } else if (starts("LUMILASS") || starts("PEAKPOLY") || starts("SENSOR")) {
        const PolyLine p = decodePolyLine(s);
        QStringList &grid = p.kind == PolyLine::Sensor  ? m_polys.sensor
                            : p.kind == PolyLine::Local ? m_polys.local
                                                        : m_polys.peak;
        if (p.row >= 0 && p.row < grid.size()) {
            grid[p.row] = p.value;
            emit polynomialsChanged();
        }
    } else if (starts("MKR") || starts("MKB") || starts("MKD")) {
        const bool colour = starts("MKR");
        if (!colour && !FULLFUNC)
            return; // BiFl and dRef records only in factory mode
        const RecordRow row = decodeRecord(s, m_decimalPoint);
        if (colour) {
            // The integrals of the record are kept for the calibrations that read them after a measurement.
            ORBANE.INT = row.integralVisible;
            ORBANE.UINT = row.integralUv;
        }
        const bool enter = FULLFUNC || (colour && AcceptMKR);
        MKreceived = true;
        if (colour)
            AcceptMKR = false;
        emit recordReceived(row, enter);
    } else if (starts("FSFINISH")) {
        FSFinish = true;
        emit fsFinished();
    } else if (starts("IT Calibration done")) {
        ITCALDone = true;
    } else if (starts("Battery")) {
        const BatteryFields f = decodeBattery(s);
        ORBANE.Battery = f.battery;
        ORBANE.Temp = f.temperature;
    }
}

// ---------------------------------------------------------------------------------------------
// Sending and waiting

void TRSFrm::RSSendString(const QByteArray &AString, const TWaitfunc &Waitfunc) {
    if (!openForSend())
        return;
    m_transport->write(cmd::frame(AString));
    if (Waitfunc)
        Waitfunc();
}

bool TRSFrm::RSSendWaitStr(const QByteArray &s, const QString &w, int TimeOut, WaitEnd *end) {
    return sendWaitAny(s, {w}, TimeOut, end) == 0;
}

int TRSFrm::sendWaitAny(const QByteArray &s, const QStringList &texts, int timeOut, WaitEnd *end) {
    emit busyChanged(true);
    Response.clear();
    WaitString.clear();
    int result = -1;
    WaitEnd e = WaitEnd::PortLost;
    if (openForSend()) {
        WaitResponse = true;
        m_transport->write(s);
        result = waitAny(texts, timeOut, &e);
    }
    if (end)
        *end = e;
    emit busyChanged(false);
    return result;
}

WaitEnd TRSFrm::waitFor(const std::function<bool()> &done, int timeoutMs, bool blink) {
    if (done())
        return WaitEnd::Done;
    if (!isOpen())
        return WaitEnd::PortLost;
    Wait w(m_waits, done, timeoutMs);
    if (blink)
        w.withTick([this]() { emit activityToggled(); }, 500);
    return w.run();
}

bool TRSFrm::RSWaitResponse(const QString &s, int TimeOut, WaitEnd *end) {
    return waitAny({s}, TimeOut, end) == 0;
}

int TRSFrm::waitAny(const QStringList &texts, int TimeOut, WaitEnd *end) {
    WaitResponse = true;
    int matched = -1;
    QString matchedLine;
    // Several lines can arrive in one receive event: the match is taken when the matching line is
    // the last reply, before later lines of the same event replace it. Only this wait's own text ends
    // it: a nested wait that succeeds meanwhile does not.
    const WaitEnd e = waitFor(
        [&]() {
            for (int i = 0; matched < 0 && i < texts.size(); ++i)
                if (Response.contains(texts[i])) {
                    matched = i;
                    matchedLine = Response;
                    WaitString = Response;
                }
            return matched >= 0;
        },
        TimeOut);
    if (end)
        *end = e;
    if (matched >= 0) {
        // A wait nested in this one (a battery query) may have set WaitString meanwhile: the caller
        // reads its own reply.
        WaitString = matchedLine;
        WaitResponse = false;
    }
    return matched;
}

void TRSFrm::abortWait() {
    WaitResponse = false;
    m_waits.abortAll();
}

WaitEnd TRSFrm::waitBlock(const bool &flag) {
    const WaitEnd started = waitFor([&flag]() { return flag; }, 80000, true);
    if (started != WaitEnd::Done)
        return started;
    return waitFor([&flag]() { return !flag; }, 80000, true);
}

WaitEnd TRSFrm::WaitFSCurve() {
    return waitBlock(SPCON);
}

WaitEnd TRSFrm::WaitCVICurve() {
    return waitBlock(CVIOn);
}

WaitEnd TRSFrm::WaitMK() {
    MKreceived = false;
    return waitFor([this]() { return MKreceived; }, 6000);
}

WaitEnd TRSFrm::pause(int ms) {
    return Wait::pause(m_waits, ms);
}

bool TRSFrm::RSDisconnect() {
    if (QMScreenOn > 0 || TMTDon || SPCON || CVIOn || (ITCALDone && m_awaitingITCal) || ADCon)
        return false;
    closePort();
    return true;
}

bool TRSFrm::identifyOnce(int timeoutMs) {
    return RSSendWaitStr(cmd::frame(cmd::identify()), QStringLiteral("ORBA NE"), timeoutMs);
}

bool TRSFrm::reopenPort() {
    // Opening the port again on purpose is the procedure's own decision.
    m_lostInProcedure = false;
    closePort();
    const bool open = openPort();
    if (open)
        m_transport->purge();
    QMScreenOn = 0;
    m_log.clear();
    return open;
}

bool TRSFrm::GetIDbtnClick(const std::function<void(int attempt)> &attempt) {
    const QString connecting = settings::GetMessageString(5);
    if (attempt)
        attempt(0);
    emit statusText(1, connecting);
    if (!reopenPort()) {
        emit messageRequested(2);
        emit statusText(0, QStringLiteral("ORBANE NC"));
        emit statusText(2, QString());
        return false;
    }
    pause(1500);
    bool ok = identifyOnce();
    for (int retry = 1; !ok && retry < kIdentifyAttempts && !m_waits.stopped(); ++retry) {
        if (attempt)
            attempt(retry);
        emit statusText(1, connecting + QStringLiteral("(%1)").arg(retry));
        closePort();
        pause(2000);
        if (openPort())
            m_transport->purge();
        m_log.clear();
        ok = identifyOnce();
    }
    if (!ok) {
        // The operator's cancel is no failed connection: no message for it.
        if (!m_waits.stopped())
            emit messageRequested(1);
        closePort();
        emit statusText(0, QStringLiteral("ORBANE NC"));
    }
    emit statusText(2, QString());
    return ok;
}

QList<TRSFrm::ScanResult>
TRSFrm::FindCOM(const QStringList &paths,
                const std::function<std::unique_ptr<Transport>(const QString &)> &makeTransport,
                const ScanStep &next) {
    closePort();
    QMScreenOn = 0;
    m_scanning = true;
    std::unique_ptr<Transport> own = std::move(m_transport);
    if (own)
        disconnect(own.get(), nullptr, this, nullptr);
    QList<ScanResult> results;
    for (int i = 0; i < paths.size(); ++i) {
        const QString &path = paths[i];
        if ((next && !next(i, path)) || m_waits.stopped())
            break;
        ScanResult r = ScanResult::Missing;
        if (!path.isEmpty()) {
            setTransport(makeTransport(path));
            if (openPort()) {
                pause(500);
                // The banner starts with "ORBA NE"; waiting for it here (not for another text) lets
                // the scan find every instrument the identification accepts.
                const bool ok = identifyOnce() || identifyOnce();
                r = ok ? ScanResult::Answering : ScanResult::Silent;
                closePort();
                // A port whose probe was cut short by the stop is not known to be silent.
                if (!ok && m_waits.stopped())
                    break;
            }
        }
        results << r;
    }
    setTransport(std::move(own));
    m_scanning = false;
    return results;
}

// ---------------------------------------------------------------------------------------------
// Configuration blocks of the user EEPROM

namespace {
QString itemName(int item) {
    return item >= 0 && item < kUserEepromCount ? QLatin1String(SUSEREEPROM[static_cast<size_t>(item)])
                                                : QStringLiteral("item %1").arg(item);
}

Result notOpen() {
    return Result::failure(QStringLiteral("the port is not open"));
}
} // namespace

Result TRSFrm::confirm(const QByteArray &command, const QString &w, int timeoutMs, const QString &item,
                       bool refusable) {
    WaitEnd end = WaitEnd::TimedOut;
    QStringList texts{w};
    if (refusable)
        texts << QStringLiteral("EE_ERR");
    const int got = sendWaitAny(cmd::frame(command), texts, timeoutMs, &end);
    if (got == 0)
        return Result::success();
    if (got == 1)
        return Result::failure(QStringLiteral("refused by the instrument (\"EE_ERR\")"), {item});
    if (end == WaitEnd::Aborted)
        return Result::stop();
    if (end == WaitEnd::PortLost)
        return Result::failure(QStringLiteral("the port was lost"), {item});
    return Result::failure(QStringLiteral("no \"%1\" reply (%2)").arg(w, waitEndText(end)), {item});
}

Result TRSFrm::readUserWord(int item) {
    Result r = confirm(cmd::eeGet(userEepromAddress(item)), QStringLiteral("EE_GET"), 1000, itemName(item));
    if (r) {
        // The word stands in columns 17-20 of the reply line that confirmed the read.
        const auto word = analysis::HexStrToWord(columns(WaitString, 17, 20).trimmed());
        if (word && *word <= 0xFFFF)
            ORBANE.USEREE.set(item, static_cast<std::int16_t>(static_cast<std::uint16_t>(*word)));
        else
            r = Result::failure(QStringLiteral("unreadable \"EE_GET\" reply"), {itemName(item)});
    }
    // A word that was not read keeps its value: the image is written back by the configuration window.
    if (!r.stopped)
        pause(100);
    return r;
}

Result TRSFrm::writeUserWord(int item, const QString &confirmText, int timeoutMs) {
    return confirm(cmd::eePut(userEepromAddress(item), ORBANE.USEREE[item]), confirmText, timeoutMs, itemName(item),
                   true);
}

std::optional<std::uint32_t> TRSFrm::readLong(std::uint32_t address) {
    emit busyChanged(true);
    Response.clear();
    WaitString.clear();
    bool matched = false;
    if (openForSend()) {
        WaitResponse = true;
        m_transport->write(cmd::frame(cmd::eeGetLong(address)));
        waitFor(
            [&]() {
                if (!matched &&
                    (Response.contains(QLatin1String("EE_GEL")) || Response.contains(QLatin1String("EE_REL")))) {
                    matched = true;
                    WaitString = Response;
                }
                return matched;
            },
            1000);
        if (matched)
            WaitResponse = false;
    }
    emit busyChanged(false);
    if (!matched)
        return std::nullopt;
    const auto v = analysis::HexStrToWord(columns(WaitString, 17, 24).trimmed());
    if (!v)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

namespace {
// Reads items in order, going on after a failed one; stops at once on the operator's stop.
template <typename Read> Result readItems(const QList<int> &items, Read read) {
    Result all;
    for (int item : items) {
        const Result r = read(item);
        all.add(r);
        if (r.stopped)
            break;
    }
    if (!all.ok && !all.stopped)
        all.error = QStringLiteral("not read from the instrument");
    return all;
}

QList<int> range(int first, int last) {
    QList<int> items;
    for (int i = first; i <= last; ++i)
        items << i;
    return items;
}
} // namespace

Result TRSFrm::writeUserWords(int first, int last) {
    Result all;
    for (int item = first; item <= last; ++item) {
        const Result r = writeUserWord(item);
        all.add(r);
        if (!r.ok) {
            // Nothing more is sent after a write that was refused or not confirmed.
            for (int rest = item + 1; rest <= last && !r.stopped; ++rest)
                all.failedItems << itemName(rest);
            break;
        }
        pause(100);
    }
    RSSendString(cmd::display());
    return all;
}

Result TRSFrm::GetFunctionSet() {
    if (!isOpen())
        return notOpen();
    return readItems({EE_FUNCH, EE_FUNCL, EE_DEVNAME}, [this](int i) { return readUserWord(i); });
}

Result TRSFrm::WriteFunctionSet() {
    if (!isOpen())
        return notOpen();
    Result r = confirm(cmd::eeWriteBlock(kUserEepromBase,
                                         {ORBANE.USEREE[EE_FUNCL], ORBANE.USEREE[EE_FUNCH], ORBANE.USEREE[EE_DEVNAME]}),
                       QStringLiteral("EE_PUT Block"), 1000, QStringLiteral("EE_FUNCL..EE_DEVNAME"), true);
    pause(100);
    RSSendString(cmd::display());
    return r;
}

Result TRSFrm::GetPeakValues() {
    if (!isOpen())
        return notOpen();
    return readItems(range(EE_FIRSTPEAK, EE_PEAKSEARCH), [this](int i) { return readUserWord(i); });
}

Result TRSFrm::WritePeakValues() {
    if (!isOpen())
        return notOpen();
    QList<int> first, second;
    for (int item = EE_FIRSTPEAK; item <= EE_PEAKMINWIDTH; ++item)
        first << ORBANE.USEREE[item];
    for (int item = EE_PEAKMINHEIGHT; item <= EE_PEAKSEARCH; ++item)
        second << ORBANE.USEREE[item];
    Result all;
    all.add(confirm(cmd::eeWriteBlock(userEepromAddress(EE_FIRSTPEAK), first), QStringLiteral("EE_PUT Block"), 1000,
                    QStringLiteral("EE_FIRSTPEAK..EE_PEAKMINWIDTH"), true));
    if (all) {
        pause(100);
        all.add(confirm(cmd::eeWriteBlock(userEepromAddress(EE_PEAKMINHEIGHT), second), QStringLiteral("EE_PUT Block"),
                        1000, QStringLiteral("EE_PEAKMINHEIGHT..EE_PEAKSEARCH"), true));
        pause(100);
    } else if (!all.stopped) {
        all.failedItems << QStringLiteral("EE_PEAKMINHEIGHT..EE_PEAKSEARCH");
    }
    RSSendString(cmd::display());
    return all;
}

Result TRSFrm::GetDullnessValues() {
    if (!isOpen())
        return notOpen();
    return readItems(range(EE_UVDSTART, EE_UVDREST), [this](int i) { return readUserWord(i); });
}

Result TRSFrm::WriteDullnessValues() {
    if (!isOpen())
        return notOpen();
    return writeUserWords(EE_UVDSTART, EE_UVDREST);
}

Result TRSFrm::GetTOLValues() {
    if (!isOpen())
        return notOpen();
    return readItems(range(EE_TOLdE, EE_TOLPval), [this](int i) { return readUserWord(i); });
}

Result TRSFrm::WriteTOLValues() {
    if (!isOpen())
        return notOpen();
    return writeUserWords(EE_TOLdE, EE_TOLPval);
}

Result TRSFrm::GetWLResValue(QString *reply) {
    if (!isOpen())
        return notOpen();
    Result r = readUserWord(EE_WLRES);
    if (r.stopped)
        return r;
    const Result eh = confirm(cmd::wavelengthCalibration(9), QStringLiteral("Wavelength calibration"), 2000,
                              QStringLiteral("EH9"));
    if (eh && reply)
        *reply = WaitString;
    return r.add(eh);
}

Result TRSFrm::WriteWLResValue() {
    if (!isOpen())
        return notOpen();
    const Result r = writeUserWord(EE_WLRES, QStringLiteral("EE_PUTU"), 2000);
    pause(100);
    RSSendString(cmd::display());
    return r;
}

Result TRSFrm::GetSubstrateValue() {
    if (!isOpen())
        return notOpen();
    return readUserWord(EE_SUBSTRATE);
}

Result TRSFrm::WriteSubstrateValue() {
    if (!isOpen())
        return notOpen();
    const Result r = writeUserWord(EE_SUBSTRATE, QStringLiteral("EE_PUTU"), 2000);
    pause(100);
    RSSendString(cmd::display());
    return r;
}

Result TRSFrm::GetAllUserConfig() {
    if (!isOpen())
        return notOpen();
    m_fconSeen.reset();
    const Result r = confirm(cmd::readUserConfig(), QStringLiteral("FCONEND"), 6000, QStringLiteral("KA"));
    if (r.stopped)
        return r;
    if (!r)
        pause(1000);
    // Every item must have come in an FCON line; the others keep their values and are named.
    QStringList missing;
    for (int i = 0; i < kUserEepromCount; ++i)
        if (!m_fconSeen.test(static_cast<size_t>(i)))
            missing << itemName(i);
    if (r && missing.isEmpty())
        return Result::success();
    if (r)
        return Result::failure(QStringLiteral("not read from the instrument"), missing);
    // Without FCONEND the block may have been cut: what came stays in the image, but it is no full read.
    if (missing.isEmpty())
        return Result::failure(QStringLiteral("no FCONEND: the user configuration may be cut"));
    return Result::failure(QStringLiteral("no FCONEND: the user configuration did not arrive; not read"), missing);
}

Result TRSFrm::SetEEText(int add, const QByteArray &instr) {
    if (!isOpen())
        return notOpen();
    int chunk = 0;
    for (const QByteArray &c : cmd::SetEETextCommands(add, instr)) {
        const std::uint32_t address = kDeviceTextBase + static_cast<std::uint32_t>(add) + 16u * chunk++;
        const Result r = confirm(c, QStringLiteral("EE_PUT"), 10000,
                                 QStringLiteral("text chunk ") + QString::fromLatin1(cmd::hex(address, 5)), true);
        if (!r)
            return r; // a chunk that was not written leaves the text incomplete: nothing more is sent
        pause(100);
    }
    return Result::success();
}

} // namespace orbane::link
