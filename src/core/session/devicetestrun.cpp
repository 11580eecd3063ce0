#include "session/devicetestrun.h"

#include "acquisition/devicetest.h"
#include "files/atomicfile.h"
#include "session/instrumentsession.h"
#include "records/devicerecords.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace orbane::session {

DeviceTestRun::DeviceTestRun(InstrumentSession &session, QObject *parent) : QObject(parent), m_session(session) {
    // The delay runs on a timer, so replies keep being read and the windows stay usable meanwhile.
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &DeviceTestRun::repeat);
}

void DeviceTestRun::setAutoMeasure(bool on) {
    if (m_auto == on)
        return;
    m_auto = on;
    if (!on)
        m_delay.stop();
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
        scheduleRepetition();
    } else if (m_auto && !rawData) {
        // Automatic measurement without saving still repeats the measurement, counted like a saved one
        // so that the series ends at the count.
        counted();
        scheduleRepetition();
    }
}

void DeviceTestRun::rawCurveEnded() {
    if (saveSpectrum || !rawData)
        return;
    counted();
    append(m_session.homedir() + QStringLiteral("SpektrumCVITest.txt"),
           acquisition::rawTestLine(QDateTime::currentDateTime(), QLocale().decimalPoint().at(0)));
    scheduleRepetition();
}

void DeviceTestRun::scheduleRepetition() {
    if (!m_auto)
        return;
    m_delay.start(static_cast<int>(std::lround(std::clamp(delaySeconds, 0.0, 86400.0) * 1000)));
}

void DeviceTestRun::repeat() {
    if (!m_auto || LASTMESSSTRING.isEmpty())
        return;
    // The device-link chart is emptied as its clear button does, then the last command is sent again
    // with the spectral wait.
    m_session.clearLinkChart();
    acquisition::MeasureRequest request;
    request.command = LASTMESSSTRING.toLatin1();
    request.target = nullptr; // where the last measurement went
    request.showPeaks = m_session.link().ShowPeaks;
    request.accumulate = true;
    request.acceptRecord = false;
    const Result r = m_session.measure(request);
    if (!r.ok && !r.stopped)
        emit problem(r.text());
    countCheck();
}

} // namespace orbane::session
