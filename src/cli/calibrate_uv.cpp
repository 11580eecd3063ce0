// orbane-cli calibrate uv | uv365h | uv256 | uv-peak: the UV glass sequence, its procedures and the UV365
// peak on the white tile without the window. The step logs and chart pictures go into FACTORYCALIBRATION as the window
// writes them; the chart picture is the session's result chart drawn without a window.

#include "command.h"
#include "station.h"

#include "calibration/protocolfiles.h"
#include "calibration/uvcalibration.h"
#include "calibration/uvsequence.h"
#include "files/atomicfile.h"
#include "settings/configfiles.h"

#include <QBuffer>
#include <QImage>

#include <cstdio>
#include <unistd.h>

namespace orbane::cli {

namespace {

// Leaves *value untouched on failure, so the caller's default survives. "1" and "10" pass; "0",
// "11" and "3x" do not.
bool parseAvg(const QString &text, int *value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < 1 || v > 10)
        return false;
    *value = v;
    return true;
}

} // namespace

int calibrateUv(Context &c) {
    const QString what = c.args.value(0);
    // Three readings unless --avg is given; an empty option skips the parser instead of failing in
    // it.
    int avg = 3;
    if (!c.opt.avg.isEmpty() && !parseAvg(c.opt.avg, &avg))
        return c.fail(kUsageError, QStringLiteral("--avg: a number of readings from 1 to 10"));
    if (c.args.size() != 1)
        return c.fail(kUsageError, QStringLiteral("calibrate %1 takes no further argument").arg(what));
    // The whole sequence measures the colour slopes too: their targets must be numbers before anything is sent.
    calibration::SlopeGrids grids;
    // Only the whole sequence uses the grids; for the other sub-commands they stay unfilled and
    // are not read.
    if (what == QLatin1String("uv")) {
        const settings::CalIniFile calIni(c.homedir + QLatin1String(settings::kCalIniName));
        // The parsed targets are thrown away: this pass only proves that both lights have usable
        // ones, so a bad entry ends the command before the port is opened.
        for (calibration::SlopeLight light : {calibration::SlopeLight::F365, calibration::SlopeLight::F256}) {
            std::array<double, 3> target{};
            if (const Result t = calibration::readColourTarget(calIni, light, &target); !t)
                return c.fail(kUsageError, t.error);
        }
        grids.SetSlopeGridValues(calIni, calibration::colourSpaceOrdinal(c.ini.cspace()));
    }
    if (const int status = c.connect())
        return status;
    Station station(c);
    calibration::CalibrationRun &run = station.run;
    // Hands the number of readings to the station and must succeed before any of the procedures
    // below starts.
    if (const int status = station.identify(avg))
        return status;
    // Shared by all branches. Each procedure fills in the texts it got as far as measuring, and an
    // empty text means there is nothing to print.
    calibration::UvOutputs out;
    Result r;
    if (what == QLatin1String("uv")) {
        calibration::UvSequenceHooks hooks;
        const bool yes = c.opt.yes;
        // With --yes the test stops at its first operand, so the terminal is not read. The lambda
        // refers to run, which outlives the call that uses the hook.
        hooks.askPositioned = [&] { return yes || askOnTerminal(run, QString::fromUtf8(calibration::kUvPeakQuestion) + QStringLiteral(" (Enter)")); };
        // Progress goes to stderr so that stdout carries only the results.
        hooks.elapsed = [](const QString &t) { std::fprintf(stderr, "elapsed %s\n", qPrintable(t)); };
        const calibration::UvSequenceResult seq = calibration::UVCalibration(run, grids, hooks, &out);
        // Keeps the plain result for the common exit below; seq itself is still needed for the
        // elapsed time.
        r = seq;
        // Runs after a failed sequence too, so the values obtained before the failure are not
        // lost.
        for (const auto &[key, value] :
             {std::pair{"temperature-f365", out.Temp365Edit}, {"glass-integral", out.IntGlasEdit},
              {"f365-integral", out.IntVisF365Edit}, {"f256-integral", out.IntVis256Edit},
              {"temperature-f256", out.Temp256Edit}, {"ratio", out.F256zuF365Edit}, {"white-integral", out.IntWEdit}})
            if (!value.isEmpty())
                Context::out(QLatin1String(key) + QLatin1Char('=') + value);
        const char *channels[] = {"R", "G", "B"};
        // A slope (column 3) is printed only if its channel has a signal (column 2). Row 1 of the
        // F365 grid, for example, becomes f365-slope-R=.
        for (calibration::SlopeLight light : {calibration::SlopeLight::F365, calibration::SlopeLight::F256})
            for (int row = 1; row <= 3; ++row)
                if (!grids.cell(light, row, 2).isEmpty())
                    Context::out(QStringLiteral("%1-slope-%2=%3")
                                     .arg(light == calibration::SlopeLight::F365 ? QStringLiteral("f365")
                                                                                 : QStringLiteral("f256"),
                                          QLatin1String(channels[row - 1]), grids.cell(light, row, 3)));
        if (r)
            Context::out(QStringLiteral("UV Calibration finished: ") + calibration::elapsedText(seq.elapsedMs));
    } else if (what == QLatin1String("uv365h")) {
        // The result is held while the temperature and the integral are printed, so a failed run
        // still shows what it measured.
        r = calibration::UV365HSpectralCalibration(run, out);
        if (!out.Temp365Edit.isEmpty())
            Context::out(QStringLiteral("temperature=") + out.Temp365Edit);
        if (!out.IntGlasEdit.isEmpty())
            Context::out(QStringLiteral("glass-integral=") + out.IntGlasEdit);
    } else if (what == QLatin1String("uv256")) {
        r = calibration::UV256IntensityCalibration(run, out);
        if (!out.IntVisF365Edit.isEmpty())
            Context::out(QStringLiteral("f365-integral=") + out.IntVisF365Edit);
        if (!out.IntVis256Edit.isEmpty())
            Context::out(QStringLiteral("f256-integral=") + out.IntVis256Edit);
        if (!out.Temp256Edit.isEmpty())
            Context::out(QStringLiteral("temperature=") + out.Temp256Edit);
        // Unlike the integrals and the temperature, the ratio is also tied to success: after a
        // failure it is left out even if the field has text.
        if (r && !out.F256zuF365Edit.isEmpty())
            Context::out(QStringLiteral("ratio=") + out.F256zuF365Edit);
    } else {
        // Reached by uv-peak and by any other name, since this function does not reject unknown
        // ones.
        const bool yes = c.opt.yes;
        r = calibration::UV365Peak(
            run, [&] { return yes || askOnTerminal(run, QString::fromUtf8(calibration::kUvPeakQuestion) + QStringLiteral(" (Enter)")); }, out);
        if (!out.IntWEdit.isEmpty())
            Context::out(QStringLiteral("white-integral=") + out.IntWEdit);
    }
    // Adds a line on stdout for a stopped run; the exit status still comes from the result below.
    if (r.stopped)
        Context::out(QString::fromUtf8("Prozess wurde abgebrochen."));
    return c.fail(r);
}

} // namespace orbane::cli
