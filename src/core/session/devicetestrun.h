#pragma once

// The device test: after each complete spectrum (or raw CVI curve) a line is appended to the test
// files, and with automatic measurement the last measurement command is repeated after the delay
// until the count is reached. The repetitions run as one procedure of the session ("device test":
// progress = the counter, stopped by switching automatic measurement off), so no other device action
// interleaves with the series, not even during its delay. The window only binds its controls to the
// settings below and shows the counter.

#include "result.h"

#include <QObject>
#include <QString>
#include <QPointer>
#include <QTimer>

namespace orbane::session {

class InstrumentSession;
class Procedure;

class DeviceTestRun : public QObject {
    Q_OBJECT

public:
    explicit DeviceTestRun(InstrumentSession &session, QObject *parent = nullptr);

    // The window's controls.
    bool saveSpectrum = false;   // "Save Spectrum to file SpektrumTest.txt"
    bool rawData = false;        // "Raw Data"
    double delaySeconds = 10;    // delay before a repetition
    double count = 50;           // repetitions end when the counter reaches it
    QString destination;         // folder of "SpektrumTest.txt" (empty: the program folder)

    bool autoMeasure() const { return m_auto; }
    // "AUTO Measurement"; switching it off during the delay ends the series.
    void setAutoMeasure(bool on);
    int testCount() const { return m_count; }
    void resetCount();

    // Called when a spectral block / a CVI block has ended.
    void spectrumEnded(int curve);
    void rawCurveEnded();

signals:
    void countChanged(int count);
    // Automatic measurement was switched off by the count check.
    void autoMeasureChanged(bool on);
    // A file could not be written or a repetition failed.
    void problem(const QString &text);

private:
    void counted();
    void countCheck();
    void append(const QString &path, const QByteArray &line);
    // Starts the series once the session is free (the measurement that ended is still running).
    void startSeries();
    void runSeries();

    InstrumentSession &m_session;
    bool m_auto = false;
    int m_count = 0;
    bool m_starting = false;
    Procedure *m_series = nullptr;
};

} // namespace orbane::session
