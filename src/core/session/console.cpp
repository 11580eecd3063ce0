// The service console's device sequences: the averaged F365 measurement, the ADC series and the LED
// power sweep, the test-mode series, and the curve statistics after each point-by-point block.

#include "session/instrumentsession.h"

#include "link/commands.h"
#include "link/wait.h"
#include "records/devicerecords.h"

#include <QVector>

namespace orbane::session {

namespace {
constexpr int kSpcOnMs = 1000;     // an F365 block starts within a second of the command
constexpr int kSpcOffMs = 30000;   // and ends within half a minute
constexpr int kAdcEndMs = 10000;   // one ADC series of the power sweep
constexpr int kTestModeMs = 5000;  // the instrument's settling time after "KM M" and "KM D"
constexpr int kF365Curve = 1;      // the curve an F365 block fills
} // namespace

// Works on all curves gathered in CurveStat, draws into RSChart and keeps the result in m_rauschen
// before announcing it.
void InstrumentSession::CalcCurveStat() {
    m_rauschen = acquisition::CalcCurveStat(CurveStat, &RSChart, m_reader.decimalPoint);
    emit curveStatisticsChanged(m_rauschen);
}

// Requests the spectra one after another, sums those that arrive and puts their mean into the
// given series of ResChart. Missing blocks make the result a failure even though the average is
// still stored and shown: with 4 of 5 arrived, the sums are divided by 4 and the text reports 1
// missing.
Avg365Result InstrumentSession::AVG365(Procedure &p, int n, int series, const QString &title) {
    Avg365Result out;
    out.requested = std::max(0, n);
    const Result r = run(p, [&](Procedure &) -> Result {
        if (!m_link.openPort())
            return Result::failure(QStringLiteral("AVG365: ") + m_link.cannotOpenText());
        // The blocks go to the console chart for the time of the series only.
        ScopedValue<ChartModel *> target(m_link.CChart, &RSChart);
        RSChart.clearSeries(kF365Curve);
        QVector<double> sum(kSpectrumPoints, 0.0);
        int ended = 0;
        // The lambda refers to the local counter while the connection belongs to this object,
        // which outlives the call. The loop is therefore left by break and not by return, so that
        // the disconnect below is reached.
        auto counter = connect(&m_reader, &acquisition::SpectralReader::blockEnded, this,
                               [&ended](ChartModel *, int) { ++ended; });
        Result body;
        for (int i = 0; i < out.requested; ++i) {
            p.setProgress(i, out.requested);
            // Cleared before sending, so that a flag left over from an earlier block is not taken
            // for the start of this one.
            m_link.SPCON = false;
            const int before = ended;
            m_link.RSSendString(link::cmd::spectral(10000));
            // A block can start and end within one received chunk: the count of ended blocks says so.
            link::WaitEnd end =
                link::Wait(m_link.waits(), [&] { return m_link.SPCON || ended > before; }, kSpcOnMs).run();
            // The end is awaited only once a start was seen, so an instrument that stays silent
            // costs one second and not thirty. If the block has already ended, this wait returns
            // at once.
            if (end == link::WaitEnd::Done)
                end = link::Wait(m_link.waits(), [&] { return !m_link.SPCON && ended > before; }, kSpcOffMs).run();
            if (end == link::WaitEnd::Aborted) {
                body = p.stopped();
                break;
            }
            if (end == link::WaitEnd::PortLost) {
                body = Result::failure(QStringLiteral("AVG365: the port was lost after %1 of %2 measurements")
                                           .arg(i)
                                           .arg(out.requested));
                break;
            }
            if (end != link::WaitEnd::Done)
                continue; // did not arrive: left out of the average
            ++out.arrived;
            // The sums are taken before the next command goes out, because the next block fills
            // the same curve of ORBANE.
            for (int k = 0; k < kSpectrumPoints; ++k)
                sum[k] += static_cast<double>(ORBANE.spectrumPoint(kF365Curve, kSpectrumFirstNm + k));
        }
        disconnect(counter);
        p.setProgress(out.requested, out.requested);
        // After a stop or a lost port the partial sums are dropped and ResChart keeps its old
        // curve.
        if (!body.ok)
            return body;
        // Also guards the division below; a request for 0 or fewer measurements ends here too.
        if (out.arrived == 0)
            return Result::failure(QStringLiteral("AVG365: none of the %1 measurements arrived; the chart is unchanged")
                                       .arg(out.requested));
        ChartModel &main = ResChart;
        main.clearSeries(series);
        for (int k = 0; k < kSpectrumPoints; ++k) {
            const double v = sum[k] / out.arrived;
            // The mean replaces the last single spectrum in the device record, so that record and
            // chart agree.
            ORBANE.setSpectrumPoint(kF365Curve, kSpectrumFirstNm + k, v);
            main.addPoint(series, kSpectrumFirstNm + k, v);
        }
        main.setTitle(series, title);
        main.flush();
        const int missing = out.requested - out.arrived;
        if (missing > 0)
            return Result::failure(QStringLiteral("AVG365: %1 of %2 measurements did not arrive; the average is over %3")
                                       .arg(missing)
                                       .arg(out.requested)
                                       .arg(out.arrived));
        p.setStatus(QStringLiteral("AVG365: average of %1 measurements").arg(out.arrived));
        return Result::success();
    });
    // Assigns only the Result part, so the requested and arrived counts survive.
    static_cast<Result &>(out) = r;
    return out;
}

// Must run before the command is sent, or it would wipe out replies of the new series.
void InstrumentSession::prepareAdcSeries(const AdcRequest &request) {
    // Channels 1, 2 and 3 map to series 2, 3 and 4; channel 0 wraps round to series 4.
    RSChart.clearSeries(2 + (request.channel + 2) % 3);
    RSChart.flush();
    m_link.RxMemo().clear();
    m_link.Response.clear();
    m_link.WaitResponse = true;
}

// Returns as soon as the command has been passed on: success says nothing about the replies, which
// come in later.
Result InstrumentSession::GetADCInt(const AdcRequest &request) {
    return run(QStringLiteral("ADC series"), [&](Procedure &) {
        prepareAdcSeries(request);
        if (!m_link.openPort())
            return Result::failure(QStringLiteral("ADC series: ") + m_link.cannotOpenText());
        m_link.RSSendString(link::cmd::adc(request.led, request.channel, request.channel2, request.power,
                                           request.delay, request.count));
        return Result::success();
    });
}

// Runs one ADC series for each power from 0 to maxPower inclusive, so maxPower 3 makes four steps.
// The power in the request is not used. The chart is cleared once, before the first step.
Result InstrumentSession::TestLEDPwrIn(Procedure &p, const AdcRequest &request, int maxPower) {
    return run(p, [&](Procedure &) {
        // Nothing to sweep: the old curve stays and the port is not opened.
        if (maxPower < 0)
            return Result::success();
        prepareAdcSeries(request);
        if (!m_link.openPort())
            return Result::failure(QStringLiteral("Test Pwr In: ") + m_link.cannotOpenText());
        QStringList unfinished;
        for (int power = 0; power <= maxPower; ++power) {
            p.setProgress(power, maxPower + 1);
            p.setStatus(QStringLiteral("Test Pwr In: power %1 of %2").arg(power).arg(maxPower));
            const QByteArray command =
                link::cmd::adc(request.led, request.channel, request.channel2, power, request.delay, request.count);
            link::WaitEnd end = link::WaitEnd::Done;
            m_link.RSSendWaitStr(link::cmd::frame(command), QStringLiteral("ADCEND"), kAdcEndMs, &end);
            if (end == link::WaitEnd::Aborted)
                return p.stopped();
            // The port is also checked directly, so that a closed port ends the sweep here instead
            // of being listed as one unfinished power after another.
            if (end == link::WaitEnd::PortLost || !m_link.isOpen())
                return Result::failure(
                    QStringLiteral("Test Pwr In: the port was lost at power %1 of %2").arg(power).arg(maxPower));
            // A power without ADCEND does not end the sweep; it is noted and reported at the end,
            // for example as "2, 5" after the message.
            if (end != link::WaitEnd::Done)
                unfinished << QString::number(power);
        }
        p.setProgress(maxPower + 1, maxPower + 1);
        if (!unfinished.isEmpty())
            return Result::failure(QStringLiteral("Test Pwr In: no ADCEND within %1 s for the powers").arg(kAdcEndMs / 1000),
                                   unfinished);
        return Result::success();
    });
}

// Sends the two test-mode commands in turn for the given number of rounds and pauses after each.
// No reply is awaited, so success means that the commands were issued and the pauses ran out. With
// 0 rounds the port is still opened, but nothing is sent.
Result InstrumentSession::TMTD(Procedure &p, int rounds, int pauseMs) {
    return run(p, [&](Procedure &) {
        m_link.TMTDon = true;
        if (!m_link.openPort())
            return Result::failure(QStringLiteral("Test series: ") + m_link.cannotOpenText());
        for (int i = 0; i < rounds; ++i) {
            p.setProgress(i, rounds);
            p.setStatus(QStringLiteral("Test series: round %1 of %2").arg(i + 1).arg(rounds));
            // The extra pause follows M only: with pauseMs 2000 a round waits 7000 ms after M and
            // 5000 ms after D. A negative pauseMs counts as 0, so the settling time is never cut
            // short by it.
            for (const auto &[mode, wait] : {std::pair{'M', kTestModeMs + std::max(0, pauseMs)}, {'D', kTestModeMs}}) {
                m_link.RSSendString(link::cmd::testMode(mode));
                const link::WaitEnd end = m_link.pause(wait);
                if (end == link::WaitEnd::Aborted)
                    return p.stopped();
                // Checked after each pause, so a port lost after M is reported before D is sent.
                if (end == link::WaitEnd::PortLost || !m_link.isOpen())
                    return Result::failure(QStringLiteral("Test series: the port was lost in round %1").arg(i + 1));
            }
        }
        p.setProgress(rounds, rounds);
        return Result::success();
    });
}

} // namespace orbane::session
