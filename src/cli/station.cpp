#include "station.h"

#include "link/wait.h"
#include "report/calpicture.h"

#include <QSocketNotifier>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace orbane::cli {

namespace {

// How long the station waits for the operator's Enter.
constexpr int kOperatorWaitMs = 30 * 60 * 1000;
// How long an ended input waits for the interrupt that may have ended it.
constexpr int kInterruptGraceMs = 300;

// The bar drawn on a terminal: 30 cells and the percentage, redrawn in place with a carriage return.
void drawBar(int percent) {
    const int cells = percent * 30 / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", QByteArray(cells, '#').constData(), QByteArray(30 - cells, '.').constData(),
                 percent);
    std::fflush(stderr);
}

} // namespace

void reportSteps(calibration::CalibrationRun &run) {
    struct State {
        int percent = 0;
        bool barShown = false;
    };
    auto s = std::make_shared<State>();
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    auto clearBar = [s] {
        if (s->barShown) {
            std::fputs("\r\033[K", stderr);
            s->barShown = false;
        }
    };
    QObject::connect(&run, &calibration::CalibrationRun::progressChanged, [s, terminal](int value, int maximum) {
        const int percent = maximum > 0 ? qBound(0, int(100LL * value / maximum), 100) : 0;
        if (terminal && percent != s->percent) {
            drawBar(percent);
            s->barShown = true;
        }
        s->percent = percent;
    });
    QObject::connect(&run, &calibration::CalibrationRun::finished, [s, clearBar] {
        clearBar();
        s->percent = 0;
    });
    QObject::connect(&run, &calibration::CalibrationRun::statusChanged, [s, terminal, clearBar](const QString &text) {
        clearBar();
        std::fprintf(stderr, "[%3d%%] %s\n", s->percent, qPrintable(text));
        if (terminal && s->percent > 0) {
            drawBar(s->percent);
            s->barShown = true;
        }
    });
}

Station::Station(Context &c)
    : context(c), run(c.session()), interrupt([this] {
          std::fputs("orbane-cli: stopping\n", stderr);
          run.stop();
      }) {
    reportSteps(run);
}

} // namespace orbane::cli

namespace orbane::cli {

int Station::identify(int averaging) {
    if (const Result id = run.connect(); !id)
        return context.fail(id);
    if (averaging > 0)
        run.setAveraging(averaging);
    report::installCalibrationPictures(run);
    return 0;
}

Result askOnTerminal(calibration::CalibrationRun &run, const QString &question) {
    std::fprintf(stderr, "%s\n", qPrintable(question));
    std::fflush(stderr);
    bool line = false, end = false, interrupted = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            // Ctrl+C arrived during the read: the operator's stop, not the end of the input.
            interrupted = true;
            input.setEnabled(false);
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else if (n <= 0) {
            end = true;
            input.setEnabled(false);
        } else if (std::memchr(buffer, '\n', static_cast<size_t>(n))) {
            line = true;
        }
        run.link().waits().changed();
    });
    const link::WaitEnd e =
        link::Wait(run.link().waits(), [&] { return line || end || interrupted; }, kOperatorWaitMs).run();
    if (e == link::WaitEnd::Aborted || interrupted)
        return Result::stop();
    if (e == link::WaitEnd::PortLost)
        return Result::failure(QStringLiteral("the port was lost while waiting for the operator"));
    if (e == link::WaitEnd::TimedOut)
        return Result::failure(
            QStringLiteral("no answer from the operator within %1 minutes").arg(kOperatorWaitMs / 60000));
    if (!line) {
        // Ctrl+C at a terminal also ends whatever feeds the input (the same process group): the end may
        // be read before the interrupt is. A stop that follows within a moment is the operator's stop.
        if (link::Wait(run.link().waits(), [] { return false; }, kInterruptGraceMs).run() == link::WaitEnd::Aborted)
            return Result::stop();
        return Result::failure(QStringLiteral("the input ended before the operator answered"));
    }
    return Result::success();
}

} // namespace orbane::cli
