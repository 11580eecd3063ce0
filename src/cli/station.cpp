#include "station.h"

#include <QString>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace orbane::cli {

namespace {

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
    : run(c.session()), interrupt([this] {
          std::fputs("orbane-cli: stopping\n", stderr);
          run.stop();
      }) {
    reportSteps(run);
}

} // namespace orbane::cli
