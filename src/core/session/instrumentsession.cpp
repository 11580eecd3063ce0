/*
 * Ties the link, the readers, the charts and the table of one instrument together and lets one
 * device procedure at a time use them. The constructor wires the objects by pointers and signals,
 * so a reply read by the link reaches charts and table without the procedure that waits for it.
 * Device work passes through run(), which holds the single slot m_running, lends the procedure the
 * link's waits and announces start and end. The connection state follows the port through
 * followPort(), except while m_connecting is set, when the running connect decides it.
 */
#include "session/instrumentsession.h"

#include "acquisition/mainchart.h"
#include "link/commands.h"
#include "link/porttable.h"
#include "link/wait.h"
#include "records/devicerecords.h"
#include "settings/language.h"

#include <cmath>

#include <QLocale>

namespace orbane::session {

InstrumentSession::InstrumentSession(const QString &homedir, QObject *parent)
    : QObject(parent), m_home(homedir), m_iniFile(homedir + QLatin1String(settings::kConnectIniName)),
      m_ini(homedir + QLatin1String(settings::kConnectIniName)) {
    m_link.setConnectIni(&m_ini);
    // The signal's bool is ignored: followPort() asks the link itself, so this slot and the call
    // at the end of run() share one rule.
    connect(&m_link, &link::TRSFrm::portStateChanged, this, [this](bool) { followPort(); });
    // A loss during a connect is not shown, because the connect sets the final state itself.
    // Otherwise Lost is set here and followPort() keeps it while the port stays closed.
    connect(&m_link, &link::TRSFrm::connectionLost, this, [this](const QString &) {
        if (!m_connecting)
            setConnection(ConnectionState::Lost);
    });
    acquisition::setUpSpectralChart(ResChart);
    acquisition::setUpSpectralChart(UVDChart);
    UVDChart.left.automaticMaximum = true;
    for (ChartModel *c : {&VISRELChart, &PHFChart}) {
        for (int i = 0; i < c->seriesCount(); ++i) {
            c->series(i).title = QString::number(i + 1);
            // The index starts at entry 1 and wraps after 23: series 0 takes entry 1, series 14,
            // the last of these charts, takes entry 15. Entry 0 is not used.
            c->series(i).colour = acquisition::Farbtabelle[static_cast<size_t>(1 + i % 23)];
        }
        c->bottom.setFixed(400, 700);
        c->bottom.title = QStringLiteral("nm");
    }
    VISRELChart.left.title = QStringLiteral("%");
    PHFChart.left.title = QStringLiteral("AU");
    FreqChart.left.title = QStringLiteral("AU");
    RSChart.left.title = QStringLiteral("counts");
    DataChart.left.title = QStringLiteral("AU");
    DullnessChart.left.title = QStringLiteral("AU");
    FreqChart.series(0).title = QStringLiteral("Photon density F365");
    FreqChart.series(1).kind = ChartSeries::Area;
    FreqChart.series(1).inLegend = false;
    FreqChart.series(0).colour = 0x1010FF;
    FreqChart.series(1).colour = 0x50C0FF;
    FreqChart.bottom.title = QStringLiteral("THz");
    FreqChart.bottom.setFixed(340, 970);
    DataChart.bottom.setFixed(400, 700);
    DataChart.bottom.title = QStringLiteral("nm");

    // The reader keeps plain pointers to these charts. They are members declared before m_reader
    // and so are destroyed after it; keep that order when moving members.
    m_reader.targets.mainChart = &ResChart;
    m_reader.targets.freqChart = &FreqChart;
    m_reader.targets.linkChart = &RSChart;
    m_reader.targets.dullnessChart = &DullnessChart;
    DullnessChart.series(0).penWidth = 2;
    DullnessChart.series(1).kind = ChartSeries::Area;
    DullnessChart.bottom.setFixed(kSpectrumFirstNm, kSpectrumLastNm);
    DullnessChart.left.minimum = 0;
    DullnessChart.left.automaticMinimum = false;
    m_link.setCurveParser(&m_reader);
    m_link.CChart = &ResChart;
    m_memory.resChart = &ResChart;
    m_memory.traceFolder = m_home;
    // Read once at construction: a later change of the default locale does not reach the readers
    // or the link.
    m_memory.decimalPoint = QLocale().decimalPoint().at(0);
    // Rows from records and from the memory upload share one table: one decimal separator.
    m_link.setDecimalPoint(m_memory.decimalPoint);
    m_reader.decimalPoint = m_memory.decimalPoint;
    m_link.setMemoryParser(&m_memory);
    MessGrid.setUp(FULLFUNC);
    // Stored-measurement records ("KR") that the dispatcher lets in become table rows numbered by position.
    connect(&m_link, &link::TRSFrm::recordReceived, this, [this](const link::RecordRow &row, bool enter) {
        if (!enter)
            return;
        // A copy, because the row belongs to the signal. Cell 0 gets the position in the table, so
        // with 4 rows present the new one is "5"; the row must have at least one cell.
        QStringList cells = row.cells;
        cells[0] = QString::number(MessGrid.resultCount() + 1);
        // When the table takes no more rows, the record is dropped and only the status text tells
        // the operator. requestRecord() notices the same case by the unchanged row count.
        if (!MessGrid.appendResult(cells))
            emit m_link.statusText(2, QStringLiteral("The table is full (%1 rows): clear it to take more records")
                                          .arg(acquisition::MeasurementTable::kMaxResults));
    });
    // This fires for every spectral block, whoever asked for it, so a measurement started by hand
    // also feeds the device test and can start its series.
    connect(&m_reader, &acquisition::SpectralReader::blockEnded, &m_deviceTest,
            [this](ChartModel *, int curve) { m_deviceTest.spectrumEnded(curve); });
    connect(&m_reader, &acquisition::SpectralReader::cviEnded, &m_deviceTest,
            [this]() { m_deviceTest.rawCurveEnded(); });
    m_link.adcChart = &RSChart;
    // The console chart: curve 19 and the integration-time codes on the top axis, the codes also on
    // the right axis (a scale of their own).
    const int it = acquisition::SpectralReader::ITSERIES(RSChart);
    for (int i = 0; i < RSChart.seriesCount(); ++i)
        RSChart.series(i).colour = acquisition::Farbtabelle[static_cast<size_t>(1 + i % 23)];
    RSChart.series(19).topAxis = true;
    RSChart.series(it).topAxis = true;
    RSChart.series(it).rightAxis = true;
    // Second slot on cviEnded: Qt calls slots in the order they were connected, so the device test
    // has handled the block before the statistics are computed.
    connect(&m_reader, &acquisition::SpectralReader::cviEnded, this, [this]() {
        if (Statbx)
            CalcCurveStat();
    });
    connect(&m_reader, &acquisition::SpectralReader::labRow, this, [this](const QStringList &fields) {
        LabGrid.addColourLine(fields, static_cast<double>(m_reader.Dens), static_cast<double>(m_reader.Densmax));
    });
}

void InstrumentSession::clearLinkChart() {
    // The restart value depends on the link's current target chart, not on RSChart: with ResChart
    // and its 26 series GCurve becomes 22. Without a target chart it keeps its value.
    if (m_link.CChart)
        m_link.GCurve = m_link.CChart->seriesCount() - 4;
    for (int i = 0; i < RSChart.seriesCount(); ++i) {
        RSChart.clearSeries(i);
        RSChart.setTitle(i, QString::number(i));
        RSChart.series(i).inLegend = true;
        RSChart.series(i).active = true;
    }
    // Both ends of the left axis return to automatic scaling, which drops a fixed range set since
    // the last clearing.
    RSChart.left.automaticMinimum = RSChart.left.automaticMaximum = true;
    CurveStat = TCurveStat();
    LabGrid.clear();
    m_reader.Dens = 0;
    m_reader.Densmax = 0;
    RSChart.flush();
}

QString connectionStateName(ConnectionState s) {
    switch (s) {
    case ConnectionState::Closed:
        return QStringLiteral("closed");
    case ConnectionState::Connecting:
        return QStringLiteral("connecting");
    case ConnectionState::Connected:
        return QStringLiteral("connected");
    case ConnectionState::Lost:
        return QStringLiteral("lost");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new state gets no name.
    return QString();
}

void InstrumentSession::setConnection(ConnectionState s) {
    if (s == m_connection)
        return;
    // Stored before the signal, so a slot that asks connectionState() or connectionText() sees the
    // new state. The test above keeps repeated calls from emitting again.
    m_connection = s;
    emit connectionStateChanged(s);
}

void InstrumentSession::followPort() {
    if (m_connecting)
        return;
    // An open port always means Connected. A closed one becomes Closed unless the state is Lost,
    // so the close that goes with a loss does not hide it.
    if (m_link.isOpen())
        setConnection(ConnectionState::Connected);
    else if (m_connection != ConnectionState::Lost)
        setConnection(ConnectionState::Closed);
}

QString InstrumentSession::connectionText() const {
    switch (m_connection) {
    case ConnectionState::Connected:
        return m_link.connectionText();
    case ConnectionState::Connecting:
        // The index counts from 0 and the name from 1: index 2 reads "ORBANE COM3 …". A negative
        // index means a port without a number, shown by its own name.
        return (m_link.portIndex() >= 0 ? QStringLiteral("ORBANE COM%1").arg(m_link.portIndex() + 1)
                                        : QStringLiteral("ORBANE ") + m_link.portName()) +
               QStringLiteral(" \u2026");
    case ConnectionState::Closed:
    case ConnectionState::Lost:
        break;
    }
    return QStringLiteral("ORBANE NC");
}

Result InstrumentSession::identify() {
    Procedure p(QStringLiteral("identification"));
    return identify(p);
}

Result InstrumentSession::identify(Procedure &p) {
    return run(p, [this](Procedure &p) {
        // The attempts open and close the port: the state is the connect's until it ends.
        m_connecting = true;
        setConnection(ConnectionState::Connecting);
        const int attempts = link::TRSFrm::kIdentifyAttempts;
        bool notOpened = false; // message 2: the port did not open
        // Remembers whether any attempt failed to open the port; once true it stays true. The
        // lambda holds a reference to a local variable, so the connection must be cut before this
        // body returns.
        const auto opened = connect(&m_link, &link::TRSFrm::messageRequested, this,
                                    [&notOpened](int number) { notOpened = notOpened || number == 2; });
        // Attempts count from 0: the first shows "attempt 1 of 5" with progress 0, so the bar
        // counts attempts already finished.
        const bool ok = m_link.GetIDbtnClick([&p, attempts](int attempt) {
            p.setStatus(QStringLiteral("connecting: attempt %1 of %2").arg(attempt + 1).arg(attempts));
            p.setProgress(attempt, attempts);
        });
        disconnect(opened);
        // Must be false before the body returns: run() calls followPort() afterwards, which does
        // nothing while the flag is set.
        m_connecting = false;
        p.setProgress(attempts, attempts);
        // A port that opened but gave no identification is closed again; left open, followPort()
        // would report it as Connected.
        if (!ok && m_link.isOpen())
            m_link.closePort();
        setConnection(ok && m_link.isOpen() ? ConnectionState::Connected : ConnectionState::Closed);
        if (ok)
            return Result::success();
        // The stop is tested first because a cancelled connect also ends without ok and would
        // otherwise be reported as a port error or a silent instrument.
        if (p.stopRequested())
            return p.stopped();
        if (notOpened)
            return Result::failure(m_link.cannotOpenText());
        return Result::failure(
            QStringLiteral("no identification from the instrument on %1").arg(m_link.portName()));
    });
}

Result InstrumentSession::reconnect() {
    return run(QStringLiteral("identification"), [this](Procedure &) {
        m_connecting = true;
        setConnection(ConnectionState::Connecting);
        // Each return of this body goes through done, so m_connecting is cleared on failure as
        // well as on success.
        const auto done = [this](const Result &r) {
            m_connecting = false;
            setConnection(r.ok && m_link.isOpen() ? ConnectionState::Connected : ConnectionState::Closed);
            return r;
        };
        if (!m_link.reopenPort())
            return done(Result::failure(m_link.cannotOpenText()));
        // One question after a wait of 1.5 s; unlike identify(), there are no further attempts.
        m_link.pause(1500);
        if (m_link.identifyOnce())
            return done(Result::success());
        return done(Result::failure(QStringLiteral("no identification from the instrument on %1").arg(m_link.portName())));
    });
}

PortSearchResult InstrumentSession::findPorts(Procedure &p, const QStringList &paths) {
    PortSearchResult out;
    const Result r = run(p, [&](Procedure &p) {
        const int n = static_cast<int>(paths.size());
        out.ports = m_link.FindCOM(
            paths, [this](const QString &path) { return makeTransport(path); },
            [&p, n](int index, const QString &path) {
                // Returning false ends the search before this path is tried. Ports tried earlier
                // stay in the result, which is then marked as stopped.
                if (p.stopRequested())
                    return false;
                p.setProgress(index, n);
                // An empty path is a place in the list without a port: index 2 of 7 shows "Port 3
                // of 7: none" at progress 2.
                p.setStatus(path.isEmpty() ? QStringLiteral("Port %1 of %2: none").arg(index + 1).arg(n)
                                           : QStringLiteral("Trying %1 (%2 of %3)")
                                                 .arg(link::PortTable::displayName(path))
                                                 .arg(index + 1)
                                                 .arg(n));
                return true;
            });
        if (p.stopRequested())
            return p.stopped();
        p.setProgress(n, n);
        return Result::success();
    });
    // Only the Result part is assigned, so the ports found so far are kept. If run() refused the
    // search, the list is empty and the error says why.
    static_cast<Result &>(out) = r;
    return out;
}

Result InstrumentSession::warmUp(Procedure &p) {
    return run(p, [this](Procedure &p) {
        if (!m_link.openPort())
            return Result::failure(m_link.cannotOpenText());
        const QString text = settings::GetMessageString(6);
        p.setStatus(text);
        Result all;
        // A missing battery reply is added to the result but does not end the loop; a closed port
        // or a stop does.
        for (int i = 0; i < 3 && m_link.isOpen() && !p.stopRequested(); ++i) {
            p.setProgress(i, 3);
            link::WaitEnd end = link::WaitEnd::Done;
            if (!m_link.RSSendWaitStr(link::cmd::frame(link::cmd::battery()), QStringLiteral("Battery"), 12000, &end))
                all.add(end == link::WaitEnd::Aborted ? p.stopped()
                                                      : Result::failure(QStringLiteral("no battery reply (%1)")
                                                                            .arg(link::waitEndText(end))));
            // The text below is built from what ORBANE holds after this pause. Battery counts up
            // to 3600 for full: 1800 gives 1800 * 100 / 3600 = 50 %.
            m_link.pause(2000);
            // Shown with the user's decimal separator.
            p.setStatus(text + QString::number(std::lround(ORBANE.Battery * 100.0 / 3600.0)) + QStringLiteral("% ") +
                        QLocale().toString(ORBANE.Temp, 'f', 2) + QChar(0x00B0));
        }
        // Sent after the loop however it ended, also when battery replies were missing.
        m_link.RSSendString(link::cmd::display());
        p.setProgress(3, 3);
        return all;
    });
}

InstrumentSession::~InstrumentSession() {
    if (m_running)
        m_running->stop();
    // The readers are declared after m_link and are destroyed before it, so the link must let go
    // of its pointers to them first.
    m_link.setCurveParser(nullptr);
    m_link.setMemoryParser(nullptr);
}

QString InstrumentSession::inifilePath() const {
    return m_home + QLatin1String(settings::kConnectIniName);
}

std::unique_ptr<link::Transport> InstrumentSession::makeTransport(const QString &path) {
    // Without an installed factory the demo path yields a null transport, which usePath() hands to
    // the link as it is.
    if (link::PortTable::isDemo(path))
        return m_demoFactory ? m_demoFactory(path) : nullptr;
    return std::make_unique<link::SerialTransport>(path);
}

// The transport is replaced before the state is read, so the state describes the new port. This
// also ends a Lost state, which followPort() alone keeps while the port is closed. During a
// connect the state is left alone.
void InstrumentSession::usePath(const QString &path) {
    m_path = path;
    m_link.setTransport(makeTransport(path));
    // Another port: whatever the last one did, this one is not open yet.
    if (!m_connecting)
        setConnection(m_link.isOpen() ? ConnectionState::Connected : ConnectionState::Closed);
}

void InstrumentSession::usePort(int index) {
    // The index is set first because connectionText() builds the name from it. usePath() called
    // directly does not change the index.
    m_link.setPortIndex(index);
    usePath(link::PortTable(&m_iniFile).path(index));
}

Result InstrumentSession::run(Procedure &p, const std::function<Result(Procedure &)> &body) {
    // The refusal also meets a nested call: a body that calls run(), measure() or requestRecord()
    // gets this error. Code inside a procedure must use the link or acquisition::measureSpectrum()
    // directly, as the device test does. A refused procedure emits no signals.
    if (m_running)
        return Result::failure(QStringLiteral("busy with %1: wait for it to end or stop it").arg(m_running->name()));
    m_running = &p;
    // Set before the signals, so that a slot which receives the procedure can already stop it; the
    // body is then skipped.
    p.m_hub = &m_link.waits();
    m_link.beginProcedure();
    emit busyChanged(true);
    emit procedureStarted(&p);
    Result r = p.stopRequested() ? p.stopped() : body(p);
    // A stop outranks success but not failure: a body that finished well after the stop was
    // requested still counts as stopped, while an error keeps its own text.
    if (p.stopRequested() && r.ok)
        r = p.stopped();
    // The caller owns p and may keep it after the run; without the hub, a late stop() on it cannot
    // reach the waits of the next procedure.
    p.m_hub = nullptr;
    m_link.endProcedure();
    // A procedure may have opened the port without a connect (a measurement does): the state says so.
    followPort();
    // The stop belongs to the link's waits, not to p; left set, it would carry over to the next
    // procedure's waits.
    m_link.waits().setStopped(false);
    // Freed before the signals, so slots see busy() false and may start the next procedure.
    // DeviceTestRun relies on this when it waits for busyChanged(false).
    m_running = nullptr;
    emit procedureFinished(&p, r);
    emit busyChanged(false);
    return r;
}

Result InstrumentSession::run(const QString &name, const std::function<Result(Procedure &)> &body) {
    // Lives only for this call: a slot that got the pointer from procedureStarted must drop it at
    // procedureFinished.
    Procedure p(name);
    return run(p, body);
}

void InstrumentSession::stop() {
    if (m_running)
        m_running->stop();
}

acquisition::MeasureResult InstrumentSession::measure(const acquisition::MeasureRequest &request) {
    acquisition::MeasureResult out;
    const Result r = run(QStringLiteral("measurement"), [&](Procedure &p) {
        // The text of the run before ("Spectral Measurement finished") must not stand while this one waits.
        const QString waiting = QStringLiteral("Measuring %1 \u2026")
                                    .arg(request.name.isEmpty() ? QString::fromLatin1(request.command) : request.name);
        p.setStatus(waiting);
        emit m_link.statusText(2, waiting);
        out = acquisition::measureSpectrum(m_link, m_reader, request);
        return static_cast<const Result &>(out);
    });
    // out starts as ok, so a body that never ran leaves it so and the error must come from r. The
    // same line applies when a stop arrives during a measurement that still succeeds: run()
    // returns stopped, and out must not claim success.
    if (!r.ok && out.ok)
        out = acquisition::MeasureResult(r); // refused: another procedure runs
    return out;
}

acquisition::MeasureResult InstrumentSession::measureDullness(const QByteArray &command, bool resetMaxVis) {
    acquisition::MeasureResult out;
    const Result r = run(QStringLiteral("measurement"), [&](Procedure &) {
        // The dullness chart keeps its curve: the reader does not pick one for it.
        DullnessChart.clearSeries(1);
        // Selects the measured spectrum's series; series 0 holds the threshold curve and must not
        // be overwritten.
        m_link.GCurve = 1;
        if (resetMaxVis)
            ORBANE.MaxVIS = 0;
        acquisition::MeasureRequest request;
        request.command = command;
        request.target = &DullnessChart;
        request.showPeaks = false;
        request.accumulate = true;
        request.remember = false;
        out = acquisition::measureSpectrum(m_link, m_reader, request);
        return static_cast<const Result &>(out);
    });
    // Same rule as in measure(): an outcome decided by run() replaces an untouched or successful
    // out.
    if (!r.ok && out.ok)
        out = acquisition::MeasureResult(r);
    return out;
}

acquisition::MeasureResult InstrumentSession::measure(acquisition::MeasureMode mode, ChartModel *target,
                                                      bool accumulate) {
    QString error;
    const auto command = acquisition::measureCommand(mode, m_ini, &error);
    // Fails before run() is entered: no procedure starts, and the session does not become busy.
    if (!command)
        return acquisition::MeasureResult(Result::failure(error));
    acquisition::MeasureRequest request;
    request.command = *command;
    request.target = target;
    request.name = QString::fromLatin1(acquisition::modeInfo(mode).name);
    request.showPeaks = acquisition::modeInfo(mode).showPeaks;
    request.accumulate = accumulate;
    return measure(request);
}

Result InstrumentSession::repeatCommand(const QByteArray &command, int times, int pauseMs) {
    return run(QString::fromLatin1(command), [&](Procedure &p) {
        MaxMemoLines = kDefaultMaxMemoLines;
        if (!m_link.openPort())
            return Result::failure(m_link.cannotOpenText());
        // Progress counts commands already sent. The pause also follows the last one: 3 times with
        // 5000 ms takes at least 15 s. With times 0 the port is opened, nothing is sent and the
        // result is success.
        for (int i = 0; i < times; ++i) {
            p.setProgress(i, times);
            m_link.RSSendString(command);
            if (m_link.pause(pauseMs) == link::WaitEnd::Aborted)
                return p.stopped();
            // Checked after the pause because the port can go away while the event loop runs; the
            // next command would then have no port.
            if (!m_link.isOpen())
                return Result::failure(QString::fromLatin1(command) + QStringLiteral(": the port was closed or lost"));
        }
        p.setProgress(times, times);
        return Result::success();
    });
}

Result InstrumentSession::requestRecord(const QByteArray &digits) {
    return run(QStringLiteral("record"), [&](Procedure &) {
        if (!m_link.openPort())
            return Result::failure(m_link.cannotOpenText());
        m_link.AcceptMKR = true;
        const QByteArray command = link::cmd::record(digits);
        // DeviceTestRun sends LASTMESSSTRING again in its series, so from here on it holds this
        // record command.
        LASTMESSSTRING = QString::fromLatin1(command);
        // Taken before sending: the row is appended by the recordReceived slot while WaitMK()
        // runs, not by this method.
        const int before = MessGrid.resultCount();
        m_link.RSSendString(command);
        const link::WaitEnd end = m_link.WaitMK();
        if (end == link::WaitEnd::Aborted)
            return Result::stop();
        // A wait that ended well is not enough. A record that was not let in, or that met a full
        // table, leaves the count unchanged and is reported as a failure.
        if (end != link::WaitEnd::Done || MessGrid.resultCount() == before)
            return Result::failure(QStringLiteral("no measurement record arrived (%1)").arg(link::waitEndText(end)));
        return Result::success();
    });
}

} // namespace orbane::session
