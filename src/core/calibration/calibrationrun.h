#pragma once

// The run context of the factory calibration: what every calibration procedure shares. It holds the
// instrument session (and so the device link and its records), the values of the current run
// (`CalWProtocol`), the protocol lines the run has written, the step check lists, the averaging count
// and the folder for protocol files. Procedures run through run(): one at a time as session
// procedures, so the operator's stop ("Stop Process") ends the running wait at once and no later wait
// starts, and their progress and step texts reach whoever shows them. A procedure family adds a file
// of its own with free functions taking a CalibrationRun.

#include "calibration/checklists.h"
#include "result.h"
#include "session/instrumentsession.h"
#include "session/procedure.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

namespace orbane::calibration {

// Values of the current calibration run; zero-filled when the run context is made and at the start
// of the white-tile sequence.
struct TCalWProtocol {
    std::array<int, 3> LEDPWR{};          // LED power per LED number
    std::array<double, 3> IT{};           // signal per LED
    std::array<double, 3> ITUV{};         // UV integration value per LED
    std::array<std::uint8_t, 288> SPIT{}; // white integration-time step per sensor pixel
    std::array<double, 2> noise{};        // noise of the averaged white, deviation of the check
    double TempVis = 0;                   // instrument temperature during the white calibration
    std::array<int, 301> CALF{};          // white factor x 10^8 per nm from 400 nm
};

class CalibrationRun : public QObject {
    Q_OBJECT

public:
    explicit CalibrationRun(session::InstrumentSession &session, QObject *parent = nullptr);

    session::InstrumentSession &session() { return m_session; }
    link::TRSFrm &link() { return m_session.link(); }

    TCalWProtocol CalWProtocol;
    StepCheckLists &checkLists() { return m_checks; }

    // Lines of the calibration protocol written by the procedures of this run, in order.
    const QStringList &protocol() const { return m_protocol; }
    void addProtocolLine(const QString &line);
    void clearProtocol() { m_protocol.clear(); }

    // Readings every averaging calibration step takes ("Avg:", 1..10, 3 by default).
    int averaging() const { return m_averaging; }
    void setAveraging(int n);

    // The folder of protocol files and pictures: the program folder + "FACTORYCALIBRATION".
    QString protocolFolder() const;
    // Creates it when missing; false when it cannot be created.
    bool makeProtocolFolder() const;

    // The chart picture of a protocol step (SaveCalImg): set by the front end, which draws the main result
    // chart into folder + serial + suffix and returns the file name; empty when none was saved.
    std::function<QString(int index)> saveCalImg;
    // The serial number of the protocol file names as the operator's field shows it (SNEdit); empty:
    // the connected instrument's.
    QString snEdit;

    // The time of the last connect (shown as "yyyy.MM.dd-hh:mm:ss"); invalid before the first.
    const QDateTime &connectTime() const { return m_connectTime; }

    // Runs body as the calibration procedure `name`. Refused while another procedure of the session
    // runs. The result of a stopped run is the stop.
    Result run(const QString &name, const std::function<Result(session::Procedure &)> &body);
    // The operator's "Stop Process": the running procedure's wait ends now, later waits do not start.
    void stop();
    bool running() const { return m_current != nullptr; }

    // Connect and identify; when the port is open afterwards the connect time is taken and every
    // check-list item unticked.
    Result connect();

signals:
    void progressChanged(int value, int maximum);
    void statusChanged(const QString &text);
    void finished(const QString &name, const Result &result);

private:
    session::InstrumentSession &m_session;
    StepCheckLists m_checks;
    QStringList m_protocol;
    int m_averaging = 3;
    QDateTime m_connectTime;
    session::Procedure *m_current = nullptr;
};

// The time of a connect as the protocol page shows it.
QString connectTimeText(const QDateTime &t);

} // namespace orbane::calibration
