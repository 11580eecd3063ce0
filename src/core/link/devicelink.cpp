#include "link/devicelink.h"

#include "analysis/numeric.h"
#include "link/commands.h"
#include "link/eeprommap.h"
#include "settings/configfiles.h"
#include "settings/language.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <cmath>

Q_LOGGING_CATEGORY(lcLink, "orbane.link")

namespace orbane::link {

using acquisition::MaxMemoLines;
using acquisition::ORBANE;
using analysis::GetVal;
using analysis::StrToIntEmpty;

TRSFrm *RSFrm = nullptr;

TRSFrm::TRSFrm(QObject *parent) : QObject(parent) {}

TRSFrm::~TRSFrm() = default;

void TRSFrm::setTransport(std::unique_ptr<Transport> transport) {
    if (m_transport)
        m_transport->close();
    m_transport = std::move(transport);
    m_lost = false;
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
    if (ok)
        m_lost = false;
    return ok;
}

void TRSFrm::closePort() {
    if (m_transport)
        m_transport->close();
}

void TRSFrm::onLost(const QString &reason) {
    // The device went away: every wait ends at once, what was received stays in the log and the
    // records, and the operator can connect again without restarting.
    m_lost = true;
    qCWarning(lcLink) << "connection lost:" << reason;
    SPCON = CVIOn = ADCon = MBufferOn = false;
    QMScreenOn = 0;
    emit statusText(0, QStringLiteral("ORBANE NC"));
    emit connectionLost(reason);
}

// ---------------------------------------------------------------------------------------------
// Line assembly

void TRSFrm::RSReceiveData(const QByteArray &bytes) {
    QString s = m_log.partial();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 10) {
            if (m_skipToLineEnd) {
                m_skipToLineEnd = false;
                s.clear();
                continue;
            }
            s += QLatin1String("[10]");
            m_log.appendLine(s);
            const int line = m_log.lineCount() - 1;
            const QString finished = s;
            s.clear();
            dispatch(finished, line);
            emit activityToggled();
            if (m_log.lineCount() > MaxMemoLines)
                m_log.clear();
            continue;
        }
        if (m_skipToLineEnd)
            continue;
        if (b == 8) {
            s.chop(1);
        } else if (b == 13) {
            s += QLatin1String("[13]");
        } else if (b < 32 || b > 126) {
            s += QLatin1Char('[') + QString::number(b) + QLatin1Char(']');
        } else {
            s += QLatin1Char(static_cast<char>(b));
        }
        if (s.size() > kMaxLineLength) {
            // A line without end would grow without bound: keep its start, flag it, and skip the rest.
            m_log.appendLine(s.left(200) + QStringLiteral(" ... [line cut: over 64 KiB without line end]"));
            s.clear();
            m_skipToLineEnd = true;
        }
    }
    m_log.setPartial(s);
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
}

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
        return true;
    }
    if (QMScreenOn < 1)
        return false;
    --QMScreenOn;
    const int y = QMScreenOn + 1;
    for (int j = 0; j < 25; ++j) {
        const int byte = StrToIntEmpty(QStringLiteral("$") + s.mid(2 * j, 2)) & 0xFF;
        for (int k = 0; k < 8; ++k)
            m_screen.set(201 - 8 * j - k, y, (byte & (0x80 >> k)) != 0);
    }
    if (QMScreenOn == 0)
        emit screenChanged();
    return true;
}

bool TRSFrm::ParseADC(const QString &s) {
    Response = s;
    if (s.startsWith(QLatin1String("ADCSTART"))) {
        GCurve = ((GCurve + 1) % 19 + 19) % 19;
        m_adc[GCurve].clear();
        ADCon = true;
        emit adcChanged(GCurve);
        return true;
    }
    if (s.startsWith(QLatin1String("ADCEND"))) {
        ADCon = false;
        return true;
    }
    if (s.startsWith(QLatin1String("ADC"))) {
        const double x = GetVal(columns(s, 4, 7)) / 40.0;
        const double y = GetVal(columns(s, 9, 16));
        if (GCurve >= 0 && GCurve < m_adc.size())
            m_adc[GCurve].append(QPointF(x, y));
        if (MaxMemoLines > acquisition::kDefaultMaxMemoLines && m_log.lineCount() > 0)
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
        if (m_ini && !m_ini->setLastOrbane(b.serial))
            qCWarning(lcLink) << "cannot store LASTORBANE";
        emit statusText(1, b.response);
        emit identified(b);
    } else if (starts("FCONEND")) {
        WaitResponse = false;
        emit userConfigReceived();
        emit busyChanged(false);
    } else if (starts("FCON")) {
        for (const auto &[item, word] : decodeFcon(s))
            ORBANE.USEREE.set(item, word);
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
        if (!colour && !acquisition::FULLFUNC)
            return; // BiFl and dRef records only in factory mode
        const RecordRow row = decodeRecord(s);
        const bool enter = acquisition::FULLFUNC || (colour && AcceptMKR);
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
    if (!openPort())
        return;
    m_transport->write(cmd::frame(AString));
    if (Waitfunc)
        Waitfunc();
}

bool TRSFrm::RSSendWaitStr(const QByteArray &s, const QString &w, int TimeOut) {
    emit busyChanged(true);
    Response.clear();
    WaitString.clear();
    bool result = false;
    if (openPort()) {
        WaitResponse = true;
        m_transport->write(s);
        result = RSWaitResponse(w, TimeOut);
    }
    emit busyChanged(false);
    return result;
}

bool TRSFrm::waitFor(const std::function<bool()> &done, int timeoutMs, bool blink) {
    if (done())
        return true;
    if (m_lost || !isOpen())
        return false;
    QEventLoop loop;
    bool ok = false;
    auto check = [&]() {
        if (!ok && done()) {
            ok = true;
            loop.quit();
        }
    };
    connect(this, &TRSFrm::lineProcessed, &loop, check);
    connect(this, &TRSFrm::waitAborted, &loop, &QEventLoop::quit);
    connect(this, &TRSFrm::connectionLost, &loop, &QEventLoop::quit);
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(scaled(timeoutMs));
    QTimer blinker;
    if (blink) {
        connect(&blinker, &QTimer::timeout, this, &TRSFrm::activityToggled);
        blinker.start(500);
    }
    ++m_waitDepth;
    loop.exec();
    --m_waitDepth;
    return ok || done();
}

bool TRSFrm::RSWaitResponse(const QString &s, int TimeOut) {
    WaitResponse = true;
    bool matched = false;
    // Several lines can arrive in one receive event: the match is taken when the matching line is
    // the last reply, before later lines of the same event replace it.
    waitFor(
        [&]() {
            if (!matched && Response.contains(s)) {
                matched = true;
                WaitString = Response;
            }
            return matched || !WaitResponse;
        },
        TimeOut);
    if (matched) {
        WaitResponse = false;
        return true;
    }
    return false;
}

void TRSFrm::abortWait() {
    WaitResponse = false;
    emit waitAborted();
}

void TRSFrm::WaitFSCurve() {
    if (waitFor([this]() { return SPCON; }, 80000, true))
        waitFor([this]() { return !SPCON; }, 80000, true);
}

void TRSFrm::WaitCVICurve() {
    if (waitFor([this]() { return CVIOn; }, 80000, true))
        waitFor([this]() { return !CVIOn; }, 80000, true);
}

void TRSFrm::WaitMK() {
    MKreceived = false;
    waitFor([this]() { return MKreceived; }, 6000);
}

int TRSFrm::scaled(int ms) const {
    return static_cast<int>(std::lround(std::max(0, ms) * m_timeScale));
}

void TRSFrm::pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(scaled(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

bool TRSFrm::RSDisconnect() {
    if (QMScreenOn > 0 || TMTDon || SPCON || CVIOn || ITCALDone || ADCon)
        return false;
    closePort();
    return true;
}

bool TRSFrm::identifyOnce(int timeoutMs) {
    return RSSendWaitStr(cmd::frame(cmd::identify()), QStringLiteral("ORBA NE"), timeoutMs);
}

bool TRSFrm::GetIDbtnClick() {
    const QString connecting = settings::GetMessageString(5);
    emit statusText(1, connecting);
    closePort();
    const bool open = openPort();
    if (open)
        m_transport->purge();
    QMScreenOn = 0;
    m_log.clear();
    if (!open) {
        emit messageRequested(2);
        emit statusText(0, QStringLiteral("ORBANE NC"));
        emit statusText(2, QString());
        return false;
    }
    emit statusText(0, m_portIndex >= 0 ? QStringLiteral("ORBANE COM%1").arg(m_portIndex + 1)
                                        : QStringLiteral("ORBANE ") + m_transport->name());
    pause(1500);
    bool ok = identifyOnce();
    for (int retry = 1; !ok && retry < kIdentifyAttempts; ++retry) {
        emit statusText(1, connecting + QStringLiteral("(%1)").arg(retry));
        closePort();
        pause(2000);
        if (openPort())
            m_transport->purge();
        m_log.clear();
        ok = identifyOnce();
    }
    if (!ok) {
        emit messageRequested(1);
        closePort();
        emit statusText(0, QStringLiteral("ORBANE NC"));
    }
    emit statusText(2, QString());
    return ok;
}

QList<TRSFrm::ScanResult>
TRSFrm::FindCOM(const QStringList &paths,
                const std::function<std::unique_ptr<Transport>(const QString &)> &makeTransport) {
    closePort();
    QMScreenOn = 0;
    std::unique_ptr<Transport> own = std::move(m_transport);
    if (own)
        disconnect(own.get(), nullptr, this, nullptr);
    QList<ScanResult> results;
    for (const QString &path : paths) {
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
            }
        }
        results << r;
    }
    setTransport(std::move(own));
    return results;
}

// ---------------------------------------------------------------------------------------------
// Configuration blocks of the user EEPROM

void TRSFrm::readUserWord(int item) {
    RSSendWaitStr(cmd::frame(cmd::eeGet(userEepromAddress(item))), QStringLiteral("EE_GET"), 1000);
    // After a time-out Response is empty (or stale) and the word reads as that: 0 for empty text.
    const int word = StrToIntEmpty(QStringLiteral("$") + columns(Response, 17, 20));
    ORBANE.USEREE.set(item, static_cast<std::int16_t>(static_cast<std::uint16_t>(word)));
    pause(100);
}

std::uint32_t TRSFrm::readLong(std::uint32_t address, bool *ok) {
    emit busyChanged(true);
    Response.clear();
    WaitString.clear();
    bool matched = false;
    if (openPort()) {
        WaitResponse = true;
        m_transport->write(cmd::frame(cmd::eeGetLong(address)));
        waitFor(
            [&]() {
                if (!matched &&
                    (Response.contains(QLatin1String("EE_GEL")) || Response.contains(QLatin1String("EE_REL")))) {
                    matched = true;
                    WaitString = Response;
                }
                return matched || !WaitResponse;
            },
            1000);
        if (matched)
            WaitResponse = false;
    }
    emit busyChanged(false);
    if (ok)
        *ok = matched;
    return static_cast<std::uint32_t>(
        analysis::HexStrToWord(columns(matched ? WaitString : Response, 17, 24).trimmed()).value_or(0));
}

void TRSFrm::writeUserWords(int first, int last) {
    for (int item = first; item <= last; ++item) {
        RSSendWaitStr(cmd::frame(cmd::eePut(userEepromAddress(item), ORBANE.USEREE[item])), QStringLiteral("EE_PUT"),
                      1000);
        pause(100);
    }
    RSSendString(cmd::display());
}

void TRSFrm::GetFunctionSet() {
    if (!isOpen())
        return;
    for (int item : {EE_FUNCH, EE_FUNCL, EE_DEVNAME})
        readUserWord(item);
}

void TRSFrm::WriteFunctionSet() {
    if (!isOpen())
        return;
    RSSendWaitStr(cmd::frame(cmd::eeWriteBlock(
                      kUserEepromBase, {ORBANE.USEREE[EE_FUNCL], ORBANE.USEREE[EE_FUNCH], ORBANE.USEREE[EE_DEVNAME]})),
                  QStringLiteral("EE_PUT Block"), 1000);
    pause(100);
    RSSendString(cmd::display());
}

void TRSFrm::GetPeakValues() {
    if (!isOpen())
        return;
    for (int item = EE_FIRSTPEAK; item <= EE_PEAKSEARCH; ++item)
        readUserWord(item);
}

void TRSFrm::WritePeakValues() {
    if (!isOpen())
        return;
    QList<int> first, second;
    for (int item = EE_FIRSTPEAK; item <= EE_PEAKMINWIDTH; ++item)
        first << ORBANE.USEREE[item];
    for (int item = EE_PEAKMINHEIGHT; item <= EE_PEAKSEARCH; ++item)
        second << ORBANE.USEREE[item];
    RSSendWaitStr(cmd::frame(cmd::eeWriteBlock(userEepromAddress(EE_FIRSTPEAK), first)), QStringLiteral("EE_PUT Block"),
                  1000);
    pause(100);
    RSSendWaitStr(cmd::frame(cmd::eeWriteBlock(userEepromAddress(EE_PEAKMINHEIGHT), second)),
                  QStringLiteral("EE_PUT Block"), 1000);
    pause(100);
    RSSendString(cmd::display());
}

void TRSFrm::GetDullnessValues() {
    if (!isOpen())
        return;
    for (int item = EE_UVDSTART; item <= EE_UVDREST; ++item)
        readUserWord(item);
}

void TRSFrm::WriteDullnessValues() {
    if (!isOpen())
        return;
    writeUserWords(EE_UVDSTART, EE_UVDREST);
}

void TRSFrm::GetTOLValues() {
    if (!isOpen())
        return;
    for (int item = EE_TOLdE; item <= EE_TOLPval; ++item)
        readUserWord(item);
}

void TRSFrm::WriteTOLValues() {
    if (!isOpen())
        return;
    writeUserWords(EE_TOLdE, EE_TOLPval);
}

QString TRSFrm::GetWLResValue() {
    if (!isOpen())
        return QString();
    readUserWord(EE_WLRES);
    if (!RSSendWaitStr(cmd::frame(cmd::wavelengthCalibration(9)), QStringLiteral("Wavelength calibration"), 2000))
        return QString();
    return Response;
}

void TRSFrm::WriteWLResValue() {
    if (!isOpen())
        return;
    RSSendWaitStr(cmd::frame(cmd::eePut(userEepromAddress(EE_WLRES), ORBANE.USEREE[EE_WLRES])),
                  QStringLiteral("EE_PUTU"), 2000);
    pause(100);
    RSSendString(cmd::display());
}

void TRSFrm::GetSubstrateValue() {
    if (!isOpen())
        return;
    readUserWord(EE_SUBSTRATE);
}

void TRSFrm::WriteSubstrateValue() {
    if (!isOpen())
        return;
    RSSendWaitStr(cmd::frame(cmd::eePut(userEepromAddress(EE_SUBSTRATE), ORBANE.USEREE[EE_SUBSTRATE])),
                  QStringLiteral("EE_PUTU"), 2000);
    pause(100);
    RSSendString(cmd::display());
}

void TRSFrm::GetAllUserConfig() {
    if (!isOpen())
        return;
    if (!RSSendWaitStr(cmd::frame(cmd::readUserConfig()), QStringLiteral("FCONEND"), 6000))
        pause(1000);
}

void TRSFrm::SetEEText(int add, const QByteArray &instr) {
    if (!isOpen())
        return;
    for (const QByteArray &c : cmd::SetEETextCommands(add, instr)) {
        RSSendWaitStr(cmd::frame(c), QStringLiteral("EE_PUT"), 10000);
        pause(100);
    }
}

} // namespace orbane::link
