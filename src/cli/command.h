#pragma once

// orbane-cli: the command table and what every command gets to work with. Each command family lives in
// a file of its own (device.cpp, config.cpp, measure.cpp, analysis.cpp, language.cpp, screen.cpp,
// history.cpp, calibrate.cpp, stage.cpp); the table in
// commands.cpp is the one place that names the commands, their usage and their argument counts.
//
// Exit status: 0 success, 2 bad usage, 3 the port cannot be opened, a reply did not come, the port was
// lost or a value did not reach the instrument (the failed items are named on stderr).

#include "result.h"
#include "session/instrumentsession.h"
#include "settings/configfiles.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace orbane::cli {

constexpr int kUsageError = 2;
constexpr int kDeviceError = 3;

struct Options {
    QString port;     // --port PATH|demo
    QString home;     // --home DIR
    QString wait;     // raw --wait TEXT
    QString timeout;  // raw, upload --timeout MS (empty: the command's default)
    QString out;      // --out FILE
    QString settings; // analyze-peaks --settings LIST
    QString space;    // raw, language --space N
    QString csv;      // history --csv FILE
    QString since;    // history --since DATE
    QString target;   // verify --target SERIAL
    QString report;   // verify --report FILE.pdf
    bool create = false; // verify --create: measure and write the target file
    QString serial;          // calibrate identity --serial N
    QString unitId;          // calibrate identity --unit-id N
    QString productionDate;  // calibrate identity --production-date YYYY-MM-DD
    QString calibrationDate; // calibrate identity --calibration-date YYYY-MM-DD
    bool yes = false;        // calibrate defaults --yes: the operator's confirmation
    QString targets;         // calibrate lumilass --targets B,G,R
    QString avg;             // calibrate white|uv365h|uv256|uv-dullness --avg N (raw)
    QString f365Offset;      // calibrate white|led-power --f365-offset N (raw)
    QString stagePort;       // stage, cycle --stage-port PATH
    QString speed;           // stage goto|encoder, cycle --speed S (raw, 0.01 mm/s)
    bool factory = false;    // stage counters --factory
    QString steps;           // cycle --steps N (raw)
    QString test;            // cycle --test IU|IW|IF
    QString step;            // cycle --step ENC (raw, encoder counts)
    QString repeat;          // cycle --repeat R (raw)
};

class Context {
public:
    Context(const QStringList &args, const Options &options, const QString &homedir);
    ~Context();

    const QStringList args; // the command's arguments (without its name)
    const Options opt;
    const QString homedir;
    const settings::ConnectIni ini;

    // ORBANE_TIME_SCALE: scales the program's own pauses and time-outs, for tests and demonstrations
    // against a simulator that answers at once (1, also when unset or not a positive number).
    static double timeScale();

    // Opens the port (--port, else the stored one) in a new session; 0 or the exit status.
    int connect();
    session::InstrumentSession &session() { return *m_session; }
    link::TRSFrm &link() { return m_session->link(); }
    bool connected() const { return m_session != nullptr; }
    const QString &portPath() const { return m_port; }

    // Writes a line to stdout.
    static void out(const QString &line);
    static void outBytes(const QByteArray &bytes);
    // Writes "orbane-cli: message" to stderr and returns code.
    static int fail(int code, const QString &message);
    // A failed result as exit status 3 with its items (or the lost port); 0 for success.
    int fail(const Result &r) const;
    // The port went away during the command: status 3.
    int portLost() const;
    bool lost() const { return m_lost; }

private:
    std::unique_ptr<session::InstrumentSession> m_session;
    QString m_port;
    bool m_lost = false;
    QString m_lostReason;
};

struct Command {
    const char *name;
    const char *usage;   // arguments and options after the name
    const char *summary; // one line for "help"
    int minArgs;
    int maxArgs;         // -1: any number
    bool needsPort;      // false: the command opens the port itself if it wants one
    std::function<int(Context &)> run;
    // Sub-commands checked by the command itself (e.g. "eeprom get|put").
    std::function<bool(const QStringList &)> argsOk = nullptr;
};

const QList<Command> &commands();
const Command *findCommand(const QString &name);
QString usage();                       // the whole usage text
QString usage(const Command &command); // "usage: orbane-cli [...] NAME ARGS"

// Command families.
int identify(Context &c);
int battery(Context &c);
int raw(Context &c);
int eeprom(Context &c);
int config(Context &c);
int measure(Context &c);
int record(Context &c);
int upload(Context &c);
int screen(Context &c);
int analyzePeaks(Context &c);
int language(Context &c);
int history(Context &c);
int verify(Context &c);
int calibrate(Context &c);
int calibrateLumilass(Context &c); // calibrate_lumilass.cpp
int calibrateWhite(Context &c); // calibrate white | it | led-power
int stage(Context &c);          // stage.cpp: the linear stage alone
int cycle(Context &c);          // stage.cpp: the measurement cycle
int calibrateProtocol(Context &c); // calibrate uv-dullness | protocol | curves
int calibrateColour(Context &c); // calibrate_colour.cpp
int calibrateUv(Context &c);    // calibrate uv365h | uv256 | uv-peak

} // namespace orbane::cli
