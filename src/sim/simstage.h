#pragma once

// The simulated linear stage on its own serial line. It speaks both command generations: firmware
// below 4 the older set ("SM", "DR", "DW", ...), 4 and above the newer set ("mM", "mG", "eFG", ...);
// 4.16 and later also know the factory counters. Movements take the time their distance and speed
// need and end with an "STP" line.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

namespace orbane::sim {

class SimStage : public QObject {
    Q_OBJECT

public:
    explicit SimStage(QObject *parent = nullptr);

    // "3.05", "4.15", "4.16", ...
    bool setFirmware(const QString &version);
    int major() const { return m_major; }
    int minor() const { return m_minor; }
    void setSpeed(double speed) { m_speed = speed < 0 ? 0 : speed; }

    void receive(const QByteArray &bytes);
    // Position in mm (0 .. kTravel), encoder counts.
    double position() const;
    bool moving() const { return m_moveTimer.isActive(); }

    // Faults: the next movement ends with "EXTERNAL POWER ERROR".
    void failPower() { m_powerFault = true; }

    // The stage's control lines (after "stage "): power, received, noreply N, raw HEX, garbage N,
    // long N, unplug. Answers "ok ..." or "error: ...".
    QString control(const QString &line);
    static QString controlHelp();
    // The commands received since the last call (without ESC and line end), oldest first.
    QList<QByteArray> takeReceived();

    static constexpr double kTravel = 300.0;
    static constexpr double kCountsPerMm = 100.0;

signals:
    void transmit(const QByteArray &bytes);
    // "stage unplug": the cable is pulled (the endpoint drops the device and offers it again later).
    void unplugRequested();

private:
    void handle(const QByteArray &cmd);
    void send(const QByteArray &line);
    void startMove(double target, double mmPerSecond);
    void finishMove();
    void stopNow(char reason);
    int eeValue(int page, int address) const;
    QByteArray countersLine(int which) const;

    int m_major = 4, m_minor = 16;
    double m_speed = 1.0;
    QByteArray m_line;
    double m_pos = 150.0;
    double m_from = 150.0, m_target = 150.0, m_mmPerSecond = 0;
    QElapsedTimer m_moveClock;
    QTimer m_moveTimer;
    int m_moveMs = 0;
    int m_motorSpeed = 400;
    int m_led = 0;
    bool m_powerFault = false;
    int m_ignoreCommands = 0;
    QByteArray m_ignorePrefix; // empty: any command
    QList<QByteArray> m_received;
    QRandomGenerator m_rng{20261215};
    QMap<int, int> m_ee[2];
    quint64 m_counters[2][3] = {{123456, 987654, 4321}, {2345, 6789, 120}}; // factory, user: s, mm, moves
};

} // namespace orbane::sim
