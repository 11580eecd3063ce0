// orbane-cli stage and cycle: the motorised linear stage on its own serial port, and the measurement
// cycle that steps it under the instrument. Every argument is checked before a port is opened; the
// stage is identified first, as every operation depends on its firmware generation.

#include "command.h"
#include "interrupt.h"

#include "link/wait.h"
#include "stage/protocol.h"
#include "stage/stagecontrol.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace orbane::cli {

namespace {

// The stage's port must not be the spectrometer's (the same device or a link to it).
bool isInstrumentPort(const Context &c) {
    // With either path missing there is nothing to compare; a missing --stage-port is reported by
    // the callers before they ask.
    if (c.opt.port.isEmpty() || c.opt.stagePort.isEmpty())
        return false;
    // canonicalFilePath follows symbolic links, so a link under /dev and the device it points to
    // compare equal. It is empty for a path that does not exist, hence the test of a: two
    // different missing paths would otherwise count as the same port.
    const QString a = QFileInfo(c.opt.port).canonicalFilePath(), b = QFileInfo(c.opt.stagePort).canonicalFilePath();
    return c.opt.port == c.opt.stagePort || (!a.isEmpty() && a == b);
}


using stage::StageLink;
using stage::TSLIDORPRO;

// 600 steps of 0.01 mm/s are 6 mm/s.
constexpr int kDefaultSpeed = 600; // 0.01 mm/s, the stage page's default
// How long a finite movement (goto, encoder, home) may take until its stop line: the whole travel
// at a slow speed fits; --timeout MS chooses another limit.
constexpr int kMoveTimeoutMs = 120000;
// A command of a dozen bytes leaves at 9600 baud in about 12 ms.
constexpr int kDrainMs = 2000;

// The whole text must be one integer within low and high, both included. Empty text also gives
// nullopt, so an option that was not given fails unless the caller tests for that first. With
// limits 0 and 65535, "65535" passes and "65536" does not.
std::optional<int> number(const QString &text, int low, int high) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

// commandName must be a name findCommand knows, since its result is dereferenced without a test.
int usageError(const QString &why, const char *commandName) {
    return Context::fail(kUsageError, why + QLatin1Char('\n') + usage(*findCommand(QLatin1String(commandName))));
}

// The line as the stage sent it, without the receive log's line-end marks.
QString bareLine(QString line) {
    // The marks are tried in this order because a line ends in "[13][10]": "X[13][10]" loses
    // "[10]" first, which brings "[13]" to the end for the second pass.
    for (const char *mark : {"[10]", "[13]"})
        if (line.endsWith(QLatin1String(mark)))
            line.chop(static_cast<int>(qstrlen(mark)));
    return line.trimmed();
}

// The second number is padded to two digits: 3 and 7 give "3.07", which keeps it apart from 3 and
// 70.
QString versionText(const TSLIDORPRO &slp) {
    return QStringLiteral("%1.%2").arg(slp.SLVERSION).arg(slp.SLVERSIONL, 2, 10, QLatin1Char('0'));
}

// The stage link on --stage-port, opened and identified; 0 or the exit status.
int openStage(Context &c, StageLink &link, TSLIDORPRO &slp, QString *idLine) {
    // The time scale is set before the port opens, so the identification that follows already
    // waits by it.
    link.setTimeScale(Context::timeScale());
    link.usePath(c.opt.stagePort);
    if (!link.open())
        return c.fail(kDeviceError, link.errorString());
    // The two numbers are needed only for the call. Later code reads the firmware generation from
    // slp, so openStage must succeed before slp.version() or versionText is used. idLine may be
    // null, as cycle passes it.
    int vh = 0, vl = 0;
    const Result id = slp.GetID(&link, vh, vl, idLine);
    if (!id)
        return c.fail(kDeviceError, QStringLiteral("no identification from the stage on %1: %2")
                                        .arg(c.opt.stagePort, id.text()));
    return 0;
}

// Waits for the stop line of a movement the stage ends by itself; Ctrl+C stops the stage instead.
int waitForStop(Context &c, StageLink &link, TSLIDORPRO &slp, int timeoutMs, const QString &what) {
    // -1 means that no stop signal has come. The two signals below only record what arrived; what
    // is reported is decided after the wait.
    int stopCode = -1;
    bool powerError = false;
    // These lambdas write to locals of this function while slp belongs to the caller, so both
    // connections are cut below before any return.
    const QMetaObject::Connection onStop =
        QObject::connect(&slp, &TSLIDORPRO::stopped, [&stopCode](int code) { stopCode = code; });
    const QMetaObject::Connection onPower =
        QObject::connect(&slp, &TSLIDORPRO::externalPowerError, [&powerError](int) { powerError = true; });
    link::WaitEnd end;
    {
        // The inner block ends the Interrupt as soon as the wait is over. Ctrl+C during the wait
        // only aborts it; during the Stop command below, the previous signal handling is in force
        // again.
        Interrupt interrupt([&link] { link.abortWait(); });
        end = link::Wait(link.waits(), [&slp] { return slp.MSTOP; }, timeoutMs).run();
    }
    QObject::disconnect(onStop);
    QObject::disconnect(onPower);
    // Aborting the wait does not halt the movement, so Stop is sent here. If that fails too, the
    // message carries its error instead of saying that the stage was stopped.
    if (end == link::WaitEnd::Aborted) {
        const Result stopped = slp.Stop(&link);
        return c.fail(kDeviceError, stopped ? QStringLiteral("%1 interrupted: the stage was stopped").arg(what)
                                            : QStringLiteral("%1 interrupted: %2").arg(what, stopped.text()));
    }
    if (end == link::WaitEnd::PortLost)
        return c.fail(kDeviceError, QStringLiteral("%1: the stage port was lost: %2").arg(what, link.errorString()));
    // The message gives the limit after the time scale is applied, in seconds: a scaled limit of
    // 120000 ms reads as 120 s.
    if (end == link::WaitEnd::TimedOut)
        return c.fail(kDeviceError, QStringLiteral("%1: no stop line from the stage within %2 s")
                                        .arg(what)
                                        .arg(link.waits().scaled(timeoutMs) / 1000.0));
    // A power error can accompany a wait that ended normally, so it is tested after the other ends
    // and before the movement is reported as done.
    if (powerError)
        return c.fail(kDeviceError, QStringLiteral("%1: the stage reported an external power error").arg(what));
    // A positive code is printed as the character with that number, 65 as "A"; with no code or
    // code 0 the output is "stopped=0".
    c.out(QStringLiteral("stopped=") + (stopCode > 0 ? QString(QChar(stopCode)) : QStringLiteral("0")));
    return 0;
}

int printPosition(Context &c, StageLink &link, TSLIDORPRO &slp) {
    double position = 0;
    bool endL = false, endR = false;
    int power = 0;
    const Result r = slp.GetPos(&link, position, endL, endR, power);
    if (!r)
        return c.fail(kDeviceError, QStringLiteral("stage position: ") + r.text());
    // Both end switches print as 0 or 1 and the position with two decimals, 12.5 as "12.50", so
    // the line keeps one form for scripts.
    c.out(QStringLiteral("position=%1 left_end=%2 right_end=%3 power=%4")
              .arg(QString::number(position, 'f', 2))
              .arg(endL ? 1 : 0)
              .arg(endR ? 1 : 0)
              .arg(power));
    return 0;
}

} // namespace

// Runs one stage operation in three parts: the options are checked, the stage is opened and
// identified, then the branch for the operation sends its command and prints NAME=VALUE lines. A
// new operation that takes a number needs its check in the first part, before the port opens.
int stage(Context &c) {
    const QString op = c.args.value(0);
    // Filled for move, goto and encoder only; the branches below that read *value are the ones for
    // these same names.
    std::optional<int> value; // POWER, POS or STEP
    if (op == QLatin1String("move")) {
        value = number(c.args.value(2), 0, 16383);
        if (!value)
            return usageError(QStringLiteral("POWER must be a number from 0 to 16383"), "stage");
    } else if (op == QLatin1String("goto")) {
        value = number(c.args.value(1), 0, 65535);
        if (!value)
            return usageError(QStringLiteral("POS must be a number from 0 to 65535 (0.01 mm)"), "stage");
    } else if (op == QLatin1String("encoder")) {
        value = number(c.args.value(1), -32768, 32767);
        if (!value)
            return usageError(QStringLiteral("STEP must be a number of encoder counts from -32768 to 32767"), "stage");
    }
    std::optional<int> speed = kDefaultSpeed;
    // The assignment sits inside the condition on purpose: without --speed the default stays, and
    // with it the parsed number replaces the default. A bad number leaves nullopt and returns
    // here, so *speed holds a value from here on.
    if (!c.opt.speed.isEmpty() && !(speed = number(c.opt.speed, 1, 65535)))
        return usageError(QStringLiteral("--speed must be a number from 1 to 65535 (0.01 mm/s)"), "stage");
    std::optional<int> moveTimeout = kMoveTimeoutMs;
    // The upper limit is one day, 86400000 ms, which still fits an int.
    if (!c.opt.timeout.isEmpty() && !(moveTimeout = number(c.opt.timeout, 1, 24 * 3600 * 1000)))
        return usageError(QStringLiteral("--timeout must be a number of milliseconds"), "stage");
    if (c.opt.stagePort.isEmpty())
        return usageError(QStringLiteral("no stage port: give --stage-port PATH"), "stage");
    if (isInstrumentPort(c))
        return usageError(QStringLiteral("--stage-port %1 is the spectrometer's port (--port)").arg(c.opt.stagePort),
                          "stage");

    // The link is declared before slp, so slp is destroyed first, while the link it listens to
    // still exists. listenTo comes before openStage, so slp already hears the answer to the
    // identification.
    StageLink link;
    TSLIDORPRO slp;
    slp.listenTo(link);
    QString idLine;
    if (const int status = openStage(c, link, slp, &idLine))
        return status;

    auto failed = [&c](const QString &what, const Result &r) {
        return c.fail(kDeviceError, QStringLiteral("stage %1: %2").arg(what, r.text()));
    };
    if (op == QLatin1String("id")) {
        c.out(QStringLiteral("id=") + bareLine(idLine));
        c.out(QStringLiteral("device=%1 version=%2").arg(slp.device(), versionText(slp)));
        return 0;
    }
    if (op == QLatin1String("pos"))
        return printPosition(c, link, slp);
    if (op == QLatin1String("stop")) {
        int stopCode = -1;
        QObject::connect(&slp, &TSLIDORPRO::stopped, [&stopCode](int code) { stopCode = code; });
        if (const Result r = slp.Stop(&link); !r)
            return failed(op, r);
        c.out(QStringLiteral("stopped=") + (stopCode > 0 ? QString(QChar(stopCode)) : QStringLiteral("0")));
        return 0;
    }
    if (op == QLatin1String("move")) {
        // The direction is -1 for "left" and 1 for any other word. The power was limited to 0 to
        // 16383 above, so the cast to 16 bits loses nothing.
        const bool left = c.args.value(1) == QLatin1String("left");
        const Result r = slp.MoveSlidor(&link, static_cast<std::uint16_t>(*value), left ? -1 : 1);
        if (!r)
            return failed(op, r);
        // A movement to an end switch or a stop: the command returns once the stage has it.
        if (!link.drain(kDrainMs))
            return c.fail(kDeviceError, QStringLiteral("stage move: the command did not leave the port %1")
                                            .arg(c.opt.stagePort));
        c.out(QStringLiteral("moving=%1 power=%2").arg(c.args.value(1)).arg(*value));
        return 0;
    }
    // These three movements end by themselves, so the command waits for the stop line. --speed
    // applies to goto and encoder; home takes no speed.
    if (op == QLatin1String("goto") || op == QLatin1String("encoder") || op == QLatin1String("home")) {
        Result r;
        if (op == QLatin1String("goto"))
            r = slp.GoToPos(&link, *value, *speed, true);
        else if (op == QLatin1String("encoder"))
            r = slp.GoToEncoderShortD(&link, *value, static_cast<std::uint16_t>(*speed));
        else
            r = slp.Home(&link);
        if (!r)
            return failed(op, r);
        // A non-zero status has already been reported by waitForStop and is only passed on.
        if (const int status = waitForStop(c, link, slp, *moveTimeout, QStringLiteral("stage ") + op))
            return status;
        // The position after the movement is printed for newer firmware only; with older firmware
        // the "stopped=" line is the last output.
        return slp.version().newer() ? printPosition(c, link, slp) : 0;
    }
    if (op == QLatin1String("counters")) {
        std::uint32_t time = 0, distance = 0, moves = 0;
        if (const Result r = slp.ReadSLCounter(&link, c.opt.factory, time, distance, moves); !r)
            return failed(op, r);
        c.out(QStringLiteral("time=%1 distance=%2 moves=%3").arg(time).arg(distance).arg(moves));
        return 0;
    }
    if (op == QLatin1String("eeprom")) {
        // Which words of the dump came: every "AEG" line with an address of the 32 words.
        quint32 received = 0;
        // Each word takes two addresses, so half the offset is its bit number: 0x30006 sets bit 3.
        // The 64 addresses below 0x30040 give bits 0 to 31, which just fill the mask. The
        // connection must stand before the read starts, or the first lines would be missed.
        const QMetaObject::Connection seen = QObject::connect(&link, &StageLink::lineReceived, [&](const QString &line) {
            const stage::EeLine e = stage::decodeNewerEe(line);
            if (e.address && *e.address >= 0x30000 && *e.address < 0x30040 && e.value)
                received |= 1u << ((*e.address - 0x30000) / 2);
        });
        // r is not judged at once: a read that was stopped ends here, but a partly failed one may
        // still have words to print on the older firmware.
        const Result r = slp.ReadEEDefaults(&link);
        QObject::disconnect(seen);
        if (r.stopped)
            return failed(QStringLiteral("eeprom read"), r);
        // Newer firmware dumps the words 0 .. 31; the older one is asked for these nine addresses.
        static const int olderAddresses[] = {0, 1, 10, 11, 12, 13, 14, 61, 60};
        if (slp.version().newer()) {
            if (!r)
                return failed(QStringLiteral("eeprom read"), r);
            // A word the dump did not bring is "not read", never a value.
            QStringList missing;
            // The loop prints the words that came even when others are missing, and the error with
            // their numbers follows after it. EE_values may be read for word i only if bit i is
            // set.
            for (int i = 0; i < 32; ++i) {
                const bool came = (received >> i) & 1u;
                if (!came)
                    missing << QString::number(i);
                c.out(QStringLiteral("ee%1=%2").arg(i).arg(came ? QString::number(slp.EE_values[static_cast<std::size_t>(i)])
                                                                : QStringLiteral("not read")));
            }
            if (!missing.isEmpty())
                return c.fail(kDeviceError, QStringLiteral("stage eeprom read: the dump did not bring word(s) %1")
                                                .arg(missing.join(QStringLiteral(", "))));
            return 0;
        }
        // EE_values is indexed by the place in olderAddresses, not by the address: i = 7 prints as
        // "ee61" and takes EE_values[7]. The limit 9 must match the length of that list.
        for (int i = 0; i < 9; ++i) {
            const QString address = QString::number(olderAddresses[i]);
            c.out(QStringLiteral("ee%1=%2").arg(address, r.failedItems.contains(address)
                                                              ? QStringLiteral("not read")
                                                              : QString::number(slp.EE_values[static_cast<std::size_t>(i)])));
        }
        return r ? 0 : failed(QStringLiteral("eeprom read"), r);
    }
    if (op == QLatin1String("defaults")) {
        if (const Result r = slp.SetEEDefaults(&link); !r)
            return failed(op, r);
        c.out(QStringLiteral("defaults=written"));
        return 0;
    }
    return usageError(QStringLiteral("unknown operation \"%1\"").arg(op), "stage");
}

// Steps the stage under the instrument and measures at each stop. Options are checked first, then
// the instrument is connected, then the stage; the cycle runs until it is done, fails or is
// interrupted. What was measured is saved in each of these cases, and only then is the exit status
// chosen.
int cycle(Context &c) {
    stage::CycleRequest request;
    // --steps and --step have no default: number refuses the empty text of a missing option.
    // --speed and --repeat are tested for empty text first and fall back to 600 and 1.
    const std::optional<int> steps = number(c.opt.steps, 1, 1000000);
    if (!steps)
        return usageError(QStringLiteral("--steps must be a number of steps, at least 1"), "cycle");
    request.steps = *steps;
    if (stage::MeasurementCycle::defaultCommand(c.opt.test).isEmpty())
        return usageError(QStringLiteral("--test must be IU, IW or IF"), "cycle");
    request.test = c.opt.test;
    const std::optional<int> step = number(c.opt.step, -32768, 32767);
    if (!step)
        return usageError(QStringLiteral("--step must be a number of encoder counts from -32768 to 32767"), "cycle");
    request.encoderStep = *step;
    std::optional<int> speed = kDefaultSpeed;
    if (!c.opt.speed.isEmpty() && !(speed = number(c.opt.speed, 1, 65535)))
        return usageError(QStringLiteral("--speed must be a number from 1 to 65535 (0.01 mm/s)"), "cycle");
    request.speed = *speed;
    std::optional<int> repeat = 1;
    if (!c.opt.repeat.isEmpty() && !(repeat = number(c.opt.repeat, 1, 100)))
        return usageError(QStringLiteral("--repeat must be a number from 1 to 100"), "cycle");
    request.repeat = *repeat;
    // The suffix is compared in lower case, so "RUN.XLSX" passes. Without --out no file is written
    // and the suffix does not matter.
    const QString suffix = QFileInfo(c.opt.out).suffix().toLower();
    if (!c.opt.out.isEmpty() && suffix != QLatin1String("txt") && suffix != QLatin1String("xlsx"))
        return usageError(QStringLiteral("--out must name a .txt or .xlsx file"), "cycle");
    if (c.opt.stagePort.isEmpty())
        return usageError(QStringLiteral("no stage port: give --stage-port PATH"), "cycle");
    if (isInstrumentPort(c))
        return usageError(QStringLiteral("--stage-port %1 is the spectrometer's port (--port)").arg(c.opt.stagePort),
                          "cycle");
    // A file that cannot be written would be found only after the whole cycle: its folder is checked first.
    if (!c.opt.out.isEmpty()) {
        // absolutePath gives the folder part, so a bare "run.txt" tests the current directory.
        const QFileInfo folder(QFileInfo(c.opt.out).absolutePath());
        if (!folder.isDir() || !folder.isWritable())
            return usageError(QStringLiteral("--out: the folder %1 does not exist or cannot be written")
                                  .arg(QDir::toNativeSeparators(folder.filePath())),
                              "cycle");
    }

    if (const int status = c.connect())
        return status;
    stage::StageControl control(c.session());
    if (const int status = openStage(c, control.link, control.SLP, nullptr))
        return status;

    // The step's row is the last one in the table when the signal comes, so the lambda reads it
    // from there. Progress goes to stderr to keep stdout for the result lines, and is flushed so
    // that a reader behind a pipe sees each step as it ends.
    QObject::connect(&control.cycle, &stage::MeasurementCycle::stepMeasured, [&](int k) {
        const stage::CycleStep &s = control.table.at(control.table.size() - 1);
        std::fprintf(stderr, "step %d/%d position=%s %s\n", k, request.steps,
                     qPrintable(s.position ? QString::number(*s.position, 'f', 2) : QStringLiteral("none")),
                     qPrintable(s.test));
        std::fflush(stderr);
    });
    // Ctrl+C: the cycle's "Stop" (ends after the step being measured); a second one stops at once.
    int interrupts = 0;
    // This runs from the event loop, not inside the signal handler, so it may call the cycle's
    // methods. The counter is raised after the comparison: 0 on the first Ctrl+C asks for an
    // orderly end, 1 or more on later ones stops at once.
    Interrupt interrupt([&] {
        if (interrupts++ == 0) {
            std::fputs("orbane-cli: ending after the current step (Ctrl+C again stops at once)\n", stderr);
            control.cycle.endAfterStep();
        } else {
            std::fputs("orbane-cli: stopping\n", stderr);
            control.cycle.stop();
        }
    });
    const stage::CycleResult r = control.cycle.run(request);

    c.out(QStringLiteral("steps=%1 of %2").arg(r.stepsDone).arg(request.steps));
    QString saveError;
    // A cycle that ended early or failed still has its finished rows saved; an empty table writes
    // no file. A failed save is kept in saveError, so that it does not hide how the cycle itself
    // ended.
    if (!c.opt.out.isEmpty() && control.table.size() > 0) {
        if (const Result saved = control.table.save(c.opt.out))
            c.out(QStringLiteral("file=") + c.opt.out);
        else
            saveError = saved.text();
    }
    // The order matters: a stop at once is named as such before r is tested as a failure, and an
    // early end is looked at only when r is a success.
    QString why;
    if (r.stopped)
        why = QStringLiteral("measurement cycle stopped at once after %1 of %2 steps").arg(r.stepsDone).arg(request.steps);
    else if (!r)
        why = QStringLiteral("measurement cycle failed: ") + r.text();
    else if (r.endedEarly)
        why = QStringLiteral("measurement cycle ended after step %1 of %2").arg(r.stepsDone).arg(request.steps);
    // Both reasons share one line when both apply: the cycle's own text, "; ", then the save
    // error.
    if (!saveError.isEmpty())
        why += (why.isEmpty() ? QString() : QStringLiteral("; ")) + saveError;
    if (why.isEmpty())
        return c.lost() ? c.portLost() : 0;
    // An end asked for with Ctrl+C returns this status as well, so a script can tell a short cycle
    // from a complete one.
    return c.fail(kDeviceError, why);
}

} // namespace orbane::cli
