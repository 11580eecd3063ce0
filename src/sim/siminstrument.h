#pragma once

// The simulated ORBANE spectrometer's engine: reads ESC-framed commands, looks each up in the command
// table and runs the script its family's handler returns, paces the output at the 256000-baud line
// rate and applies the output faults. A control channel chooses the sample, battery and temperature
// and injects faults. The program never sends control commands; they come from tests, the demo
// set-up or the standard input of orbane-sim. The commands themselves live in one class per family
// (identity, measurement, memory, EEPROM, calibration), registered in the table.

#include "calibrationcommands.h"
#include "commandcontext.h"
#include "commandtable.h"
#include "eepromcommands.h"
#include "identitycommands.h"
#include "measurementcommands.h"
#include "memorycommands.h"
#include "simmodel.h"
#include "simstate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

namespace orbane::sim {

class SimInstrument : public QObject, private CommandContext {
    Q_OBJECT

public:
    explicit SimInstrument(QObject *parent = nullptr);

    SimState &state() override { return m_state; }
    const SimState &state() const { return m_state; }
    Environment &environment() override { return m_env; }

    // Time scale: 1 = real time (256000 baud, measurement times), 2 = twice as fast, 0 = no delays.
    void setSpeed(double speed);
    double speed() const { return m_speed; }
    // Firmware version shown in the banner (6 characters).
    void setFirmwareVersion(const QByteArray &v) { m_firmware = v.left(6).leftJustified(6, ' '); }

    // Bytes from the program.
    void receive(const QByteArray &bytes);
    // True while a command is executed or output is pending.
    bool busy() const;

    // Faults. Counts apply to the next lines (or commands); "split" stays on until switched off.
    void injectGarbage(int bytes);
    void setSplitOutput(bool on) { m_split = on; }
    void dropLines(int n) { m_dropLines = n; }
    // Leaves out the next n reply lines that begin with prefix (other lines go out).
    void omitLines(const QByteArray &prefix, int n) {
        m_omitPrefix = prefix;
        m_omitLines = n;
    }
    void truncateLines(int n) { m_truncateLines = n; }
    // Cuts in half (spoil false), or puts an "x" at three quarters of (spoil true), the next n reply
    // lines that begin with prefix: one damaged line amid good ones.
    void damageLines(const QByteArray &prefix, int n, bool spoil) {
        m_damagePrefix = prefix;
        m_damageLines = n;
        m_damageSpoils = spoil;
    }
    // The next point line ("CVi") carries text (blank for "none") in its value field instead of the value.
    void damagePointValue(const QByteArray &text) { m_pointValue = text; m_damagePoint = true; }
    void stall(int ms);
    // Ignores the next n commands, or with a prefix the next n commands that begin with it (the others
    // are answered): an instrument that never starts a measurement, say.
    void ignoreCommands(int n, const QByteArray &prefix = QByteArray()) {
        m_ignoreCommands = n;
        m_ignorePrefix = prefix;
    }
    void disconnectAfterLines(int n) { m_disconnectAfter = n; }
    void failLedPower(bool on) { m_failLedPower = on; }

    // One line of the text control channel ("sample white", "fault drop 2", ...). Returns the answer.
    QString control(const QString &line);
    static QString controlHelp();

signals:
    // Bytes to the program.
    void transmit(const QByteArray &bytes);
    // A fault pulled the cable: the transport must drop the connection.
    void disconnectRequested();
    // Something changed that a state file should keep.
    void stateChanged();

private:
    void handleLine(const QByteArray &line);
    void startNext();
    void runStep();
    void queueLines(const QList<QByteArray> &lines);
    void pump();
    int scaled(int ms) const;
    Script execute(const QByteArray &command);

    // What the command families see.
    SimModel &model() override { return m_model; }
    QByteArray firmwareVersion() const override { return m_firmware; }
    void send(const QList<QByteArray> &lines) override { queueLines(lines); }
    void changed() override { emit stateChanged(); }
    bool takeLedPowerFault() override;

    SimState m_state;
    Environment m_env;
    SimModel m_model;
    double m_speed = 1.0;
    QByteArray m_firmware = "04.21a";

    QByteArray m_inLine;
    bool m_overflow = false;
    QList<QByteArray> m_commands;
    Script m_script;
    bool m_running = false;
    QTimer m_stepTimer;

    QByteArray m_out;
    QTimer m_pumpTimer;
    QElapsedTimer m_clock;
    qint64 m_lastPump = 0;
    double m_credit = 0;
    qint64 m_stallUntil = 0;

    int m_dropLines = 0;
    QByteArray m_omitPrefix;
    int m_omitLines = 0;
    int m_truncateLines = 0;
    QByteArray m_damagePrefix;
    int m_damageLines = 0;
    bool m_damageSpoils = false;
    bool m_damagePoint = false;
    QByteArray m_pointValue;
    int m_ignoreCommands = 0;
    QByteArray m_ignorePrefix;
    int m_disconnectAfter = -1;
    bool m_split = false;
    bool m_failLedPower = false;
    // The last commands received (without ESC and line end), for the "received" control line.
    QList<QByteArray> m_received;

    CommandTable m_table;
    IdentityCommands m_identity{*this};
    MeasurementCommands m_measurement{*this};
    MemoryCommands m_memory{*this};
    EepromCommands m_eeprom{*this};
    CalibrationCommands m_calibration{*this};
};

} // namespace orbane::sim
