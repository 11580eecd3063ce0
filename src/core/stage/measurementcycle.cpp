/*
 * Runs a series of spectrum measurements with a stage move after each, and returns when the series
 * has ended. run checks the request, publishes a local procedure through m_procedure and lets the
 * session execute body, which does the steps and fills the table. Ending works through shared
 * state: endAfterStep clears Messzykluson, which the loop tests between steps, while stop and a
 * lost stage port stop the procedure, which body notices at its waits and checks. run then merges
 * the session's result with body's and resets the state.
 */
#include "stage/measurementcycle.h"

#include "link/commands.h"
#include "link/wait.h"
#include "records/devicerecords.h"
#include "session/instrumentsession.h"
#include "stage/cycletable.h"
#include "stage/slidorpro.h"
#include "stage/stagelink.h"

#include <QDateTime>

#include <algorithm>

namespace orbane::stage {

namespace {

// The console's test measurements: LED code of the point-by-point command.
int ledOf(const QString &test) {
    if (test == QLatin1String("IU"))
        return 1; // UV 365 nm
    if (test == QLatin1String("IW"))
        return 2; // white
    if (test == QLatin1String("IF"))
        return 0; // UV 256 nm
    // 0 is a valid LED code, so an unknown test needs a negative value; defaultCommand turns it
    // into an empty command, which run refuses.
    return -1;
}

} // namespace

MeasurementCycle::MeasurementCycle(session::InstrumentSession &session, StageLink &stage, TSLIDORPRO &driver,
                                   CycleTable &table, QObject *parent)
    : QObject(parent), m_session(session), m_stage(stage), m_driver(driver), m_table(table) {}

QByteArray MeasurementCycle::defaultCommand(const QString &test) {
    const int led = ledOf(test);
    // Curve 0 (the instrument searches the integration time), first channel, no zero flag, power 20:
    // the console's defaults.
    return led < 0 ? QByteArray() : link::cmd::consoleCvi(led, 0, 0, false, 20);
}

void MeasurementCycle::endAfterStep() {
    // The loop reads this flag only before a new step, so the current step still completes, its
    // stage move and settling time included.
    Messzykluson = false;
}

void MeasurementCycle::stop() {
    Messzykluson = false;
    // m_procedure is null between cycles. The stage link is aborted separately because position
    // reads and moves go through it and not through the instrument's link.
    if (m_procedure)
        m_procedure->stop();
    m_stage.abortWait();
}

CycleResult MeasurementCycle::run(const CycleRequest &request) {
    auto refuse = [](const QString &why) {
        CycleResult r;
        // The cast assigns only the Result part; stepsDone and endedEarly keep their values. The
        // same form is used throughout this class.
        static_cast<Result &>(r) = Result::failure(why);
        return r;
    };
    // Windows stay live while a cycle waits, so run can be called again from within itself; the
    // pointer doubles as the guard against that.
    if (m_procedure)
        return refuse(QStringLiteral("a measurement cycle is already running"));
    if (request.steps < 1)
        return refuse(QStringLiteral("the number of steps must be at least 1"));
    if (request.repeat < 1)
        return refuse(QStringLiteral("the test measurement must be sent at least once"));
    // With a command of its own the request may carry any test name; the name then serves only for
    // messages and the table.
    const QByteArray command = request.command.isEmpty() ? defaultCommand(request.test) : request.command;
    if (command.isEmpty())
        return refuse(QStringLiteral("unknown test measurement \"%1\": IU, IW or IF").arg(request.test));
    if (!m_stage.hasTransport())
        return refuse(QStringLiteral("no stage connected"));
    // Version 0 stands for a stage not identified yet and gets its own message. The minor number
    // is padded to two digits: 3 and 5 give "3.05".
    if (!m_driver.version().newer())
        return refuse(m_driver.SLVERSION == 0
                          ? QStringLiteral("the stage is not identified yet (Get ID): the cycle needs its encoder moves")
                          : QStringLiteral("stage firmware %1.%2 has no encoder moves: the cycle needs firmware 4 or later")
                                .arg(m_driver.SLVERSION)
                                .arg(m_driver.SLVERSIONL, 2, 10, QLatin1Char('0')));

    // p lives on this stack frame, so m_procedure and the connection below, which both refer to
    // it, must be cleared before run returns.
    session::Procedure p(QStringLiteral("measurement cycle"));
    CycleResult out;
    m_procedure = &p;
    // A stage that goes away ends the cycle at the next check: a spectrum after the loss would have
    // no known place.
    m_stageLost = false;
    const QMetaObject::Connection lost = connect(&m_stage, &StageLink::connectionLost, this, [this, &p] {
        m_stageLost = true;
        p.stop();
    });
    emit runningChanged(true);
    // The session returns a plain Result, so the full CycleResult with its step count is carried
    // out through the captured variable. If the session refuses, body does not run and out keeps
    // its initial state.
    const Result r = m_session.run(p, [&](session::Procedure &proc) {
        out = body(proc, request, command);
        return static_cast<const Result &>(out);
    });
    if (!r.ok && out.ok) // refused: another procedure runs
        static_cast<Result &>(out) = r;
    else if (r.stopped)
        static_cast<Result &>(out) = r;
    disconnect(lost);
    // A lost port reaches body as an ordinary stop; here that result is replaced by one that names
    // the cause and the step. A loss that no longer disturbed the cycle leaves its success
    // standing.
    if (m_stageLost && !out.ok)
        static_cast<Result &>(out) =
            Result::failure(QStringLiteral("step %1 of %2: the stage port was lost; the table keeps the steps measured before")
                                .arg(m_step)
                                .arg(request.steps));
    // Cleared before the signal, so that a slot sees running() as false and can start the next
    // cycle.
    m_procedure = nullptr;
    Messzykluson = false;
    emit runningChanged(false);
    return out;
}

CycleResult MeasurementCycle::body(session::Procedure &p, const CycleRequest &request, const QByteArray &command) {
    CycleResult out;
    auto fail = [&out](const QString &why) {
        static_cast<Result &>(out) = Result::failure(why);
        return out;
    };
    auto stopped = [&]() {
        static_cast<Result &>(out) = p.stopped();
        return out;
    };
    link::TRSFrm &link = m_session.link();
    acquisition::SpectralReader &reader = m_session.reader();

    // The table is emptied before the port is opened, so a failed opening leaves it empty; the
    // refusals in run come earlier and keep the old rows.
    m_table.clear();
    m_session.clearLinkChart();
    if (!link.openPort())
        return fail(QStringLiteral("cannot open the instrument's port"));
    if (request.identify) {
        p.setStatus(QStringLiteral("identification"));
        // A failed identification can also come from a stop during the wait, so the stop request
        // is asked first to report the right cause.
        if (!link.GetIDbtnClick())
            return p.stopRequested() ? stopped() : fail(QStringLiteral("no identification from the instrument"));
    }

    Messzykluson = true;
    int n = request.steps;
    emit remainingChanged(n);
    while (n > 0 && Messzykluson) {
        // k counts up while n counts down: after 3 of 200 steps k is 4, n is 197 and the progress
        // shows 3.
        const int k = out.stepsDone + 1;
        m_step = k;
        const QString step = QStringLiteral("step %1 of %2").arg(k).arg(request.steps);
        p.setProgress(k - 1, request.steps);
        p.setStatus(QStringLiteral("%1: %2 measurement").arg(step, request.test));

        // The test measurement, sent as the console sends it; its colour line ends the spectrum.
        reader.Spektralmessungende = false;
        // The end flag is cleared once before the first send. A flag left from the previous step
        // would end the wait at once, and clearing it inside the loop could lose a spectrum that
        // ends during a pause.
        for (int i = 0; i < request.repeat; ++i) {
            link.RSSendString(command);
            if (link.pause(kCommandPauseMs) == link::WaitEnd::Aborted)
                return stopped();
            if (!link.isOpen())
                return fail(QStringLiteral("%1: the instrument's port was lost").arg(step));
        }
        // The time limit starts after the last pause, so with one send the spectrum has 5 s + 80 s
        // from the command.
        const link::WaitEnd end =
            link::Wait(link.waits(), [&reader] { return reader.Spektralmessungende; }, kSpectrumTimeoutMs).run();
        if (end == link::WaitEnd::Aborted)
            return stopped();
        if (end == link::WaitEnd::PortLost)
            return fail(QStringLiteral("%1: the instrument's port was lost").arg(step));
        if (end == link::WaitEnd::TimedOut)
            return fail(QStringLiteral("%1: no %2 test spectrum within %3 s")
                            .arg(step, request.test)
                            .arg(kSpectrumTimeoutMs / 1000));

        CycleStep s;
        s.step = k;
        s.time = QDateTime::currentDateTime();
        s.test = request.test;
        // The curve of this step's block only: the chart's curve of a point-by-point measurement
        // keeps the points of every earlier block until the chart is cleared.
        const int points = std::min(reader.CVICount, kSensorPixels);
        s.spectrum.reserve(points);
        // The count is capped at kSensorPixels, so a larger CVICount cannot lead the reads past
        // that many points.
        for (int i = 0; i < points; ++i) {
            const TCVIPoint point = ORBANE.CVI.get(i);
            s.spectrum << QPointF(point.nm, point.value);
        }
        // Where this spectrum was measured; a stage that does not tell leaves the position empty.
        p.setStatus(QStringLiteral("%1: stage position").arg(step));
        double position = 0;
        bool endL = false, endR = false;
        int power = 0;
        // A failed read does not end the cycle; the step is kept with no position. The end
        // switches and power are fetched but not used here.
        if (m_driver.GetPos(&m_stage, position, endL, endR, power).ok)
            s.position = position;
        // If the port goes during the position read, this spectrum is dropped and the step is not
        // counted.
        if (m_stageLost) // measured, but where is not known any more
            return stopped();
        m_table.append(s);
        // Counted right after the row is added, so a stop or failed move further down still
        // reports this step as done.
        out.stepsDone = k;
        p.setProgress(k, request.steps);
        emit stepMeasured(k);
        // Catches a stop requested while the position was read or by a slot of stepMeasured,
        // before the stage is moved.
        if (p.stopRequested())
            return stopped();

        p.setStatus(QStringLiteral("%1: stage step of %2").arg(step).arg(request.encoderStep));
        // The move follows the last step too, so 200 steps at 22 ask for 4400 encoder counts in
        // all. A speed of 600 means 6 mm/s.
        const Result moved = m_driver.GoToEncoderShortD(&m_stage, request.encoderStep,
                                                        static_cast<std::uint16_t>(request.speed));
        if (!moved.ok)
            return fail(QStringLiteral("%1: the stage did not move: %2").arg(step, moved.text()));
        if (link.pause(kSettleMs) == link::WaitEnd::Aborted)
            return stopped();
        --n;
        emit remainingChanged(n);
    }
    p.setProgress(out.stepsDone, request.steps);
    // An end requested during the last step does not count as early, since n has reached 0 by
    // then.
    out.endedEarly = n > 0;
    p.setStatus(out.endedEarly ? QStringLiteral("measurement cycle ended after step %1").arg(out.stepsDone)
                               : QStringLiteral("measurement cycle done: %1 steps").arg(out.stepsDone));
    return out;
}

} // namespace orbane::stage
