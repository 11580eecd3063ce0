#include "session/devicetestrun.h"

#include "acquisition/devicetest.h"
#include "files/atomicfile.h"
#include "records/devicerecords.h"
#include "session/instrumentsession.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace orbane::session {

DeviceTestRun::DeviceTestRun(InstrumentSession &session, QObject *parent) : QObject(parent), m_session(session) {}

void DeviceTestRun::setAutoMeasure(bool on) {
    if (m_auto == on)
        return;
    m_auto = on;
    // Switching it off ends a running series at once, in its delay or in its measurement.
    if (!on && m_series)
        m_series->stop();
    emit autoMeasureChanged(on);
}

void DeviceTestRun::resetCount() {
    m_count = 0;
    emit countChanged(0);
}

void DeviceTestRun::countCheck() {
    if (count <= m_count)
        setAutoMeasure(false);
}

void DeviceTestRun::counted() {
    ++m_count;
    emit countChanged(m_count);
    if (m_series)
        m_series->setProgress(m_count, static_cast<int>(count));
    countCheck();
}

void DeviceTestRun::append(const QString &path, const QByteArray &line) {
    if (const files::WriteResult r = files::appendToFile(path, line); !r)
        emit problem(QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(path), r.error));
}

void DeviceTestRun::spectrumEnded(int curve) {
    if (saveSpectrum) {
        const QDateTime now = QDateTime::currentDateTime();
        const QChar point = QLocale().decimalPoint().at(0);
        counted();
        append(acquisition::spectrumTestPath(destination, m_session.homedir()),
               acquisition::spectrumTestLine(now, curve, point));
        if (rawData)
            append(m_session.homedir() + QStringLiteral("SpektrumTestRaw.txt"), acquisition::rawTestLine(now, point));
        startSeries();
    } else if (m_auto && !rawData) {
        // Automatic measurement without saving still repeats the measurement, counted like a saved one
        // so that the series ends at the count.
        counted();
        startSeries();
    }
}

void DeviceTestRun::rawCurveEnded() {
    if (saveSpectrum || !rawData)
        return;
    counted();
    append(m_session.homedir() + QStringLiteral("SpektrumCVITest.txt"),
           acquisition::rawTestLine(QDateTime::currentDateTime(), QLocale().decimalPoint().at(0)));
    startSeries();
}

void DeviceTestRun::startSeries() {
    if (!m_auto || m_series || m_starting)
        return;
    // The measurement that ended the block is still a running procedure: the series starts when the
    // session is free, from the event loop (never inside the reader's signal).
    m_starting = true;
    auto start = [this]() {
        m_starting = false;
        if (m_auto && !m_series)
            runSeries();
    };
    if (!m_session.busy()) {
        QTimer::singleShot(0, this, start);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&m_session, &InstrumentSession::busyChanged, this, [this, connection, start](bool busy) {
        if (busy)
            return;
        disconnect(*connection);
        QTimer::singleShot(0, this, start);
    });
}

void DeviceTestRun::runSeries() {
    Procedure p(QStringLiteral("device test"));
    m_series = &p;
    const Result r = m_session.run(p, [this](Procedure &p) {
        // Each round: the delay, the device-link chart emptied as its clear button does, the last
        // command sent again with the spectral wait. The block's end saves the line and counts it.
        while (m_auto && !p.stopRequested()) {
            if (m_session.link().pause(static_cast<int>(std::lround(std::clamp(delaySeconds, 0.0, 86400.0) * 1000))) !=
                link::WaitEnd::Done)
                break;
            if (!m_auto || LASTMESSSTRING.isEmpty())
                break;
            m_session.clearLinkChart();
            acquisition::MeasureRequest request;
            request.command = LASTMESSSTRING.toLatin1();
            request.target = nullptr; // where the last measurement went
            request.showPeaks = m_session.link().ShowPeaks;
            request.accumulate = true;
            request.acceptRecord = false;
            const acquisition::MeasureResult m =
                acquisition::measureSpectrum(m_session.link(), m_session.reader(), request);
            if (!m.ok)
                return static_cast<const Result &>(m);
            countCheck();
        }
        return Result::success();
    });
    m_series = nullptr;
    if (!r.ok && !r.stopped)
        emit problem(r.text());
}

} // namespace orbane::session
