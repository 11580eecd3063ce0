#pragma once

// Small steps shared by the white-tile and LED power procedures: pauses that honour the stop and the
// loss of the port, the port check, the main chart's range at the start of a step.

#include "acquisition/mainchart.h"
#include "acquisition/spectralreader.h"
#include "calibration/calibrationrun.h"
#include "link/wait.h"

namespace orbane::calibration::steps {

// The failure of a lost port, naming the step that was running.
constexpr const char *kLostDuring = "the instrument was lost during \"";
inline Result portLost(const QString &step) {
    return Result::failure(QLatin1String(kLostDuring) + QStringLiteral("%1\"; nothing more was written").arg(step),
                           {step});
}
// True for the failure of a lost port: the front end has told the operator already.
inline bool isPortLoss(const Result &r) {
    return !r.ok && r.error.startsWith(QLatin1String(kLostDuring));
}

// A pause of the procedure; the stop or a lost port end it (and the step).
inline Result pause(link::TRSFrm &link, int ms, const QString &step) {
    const link::WaitEnd e = link.pause(ms);
    if (e == link::WaitEnd::Aborted)
        return Result::stop();
    if (link.lostInProcedure() || !link.isOpen())
        return portLost(step);
    return Result::success();
}

// Opens the port unless it was lost during the running procedure.
inline bool portOpen(link::TRSFrm &link) {
    return !link.lostInProcedure() && (link.isOpen() || link.openPort());
}
// The failure of a step that found no open port: lost during the procedure, or never opened.
inline Result noPort(link::TRSFrm &link, const QString &step) {
    return link.lostInProcedure() ? portLost(step)
                                  : Result::failure(QStringLiteral("the port is not open; nothing was sent"), {step});
}

// The last status of a procedure that did not finish: a stop, or the instrument lost on the way.
inline void endStatus(link::TRSFrm &link, session::Procedure &p, const Result &r) {
    if (r.stopped)
        p.setStatus(QStringLiteral("Process interrupted."));
    else if (!r.ok && link.lostInProcedure())
        p.setStatus(QStringLiteral("Connection lost: the run ended."));
}

// Graph selection 0 with its range shown again, left axis automatic.
inline void fullRangeAutomatic(CalibrationRun &run) {
    acquisition::DisplayGraphRange(run.session().ResChart, 0);
    run.session().ResChart.left.automaticMinimum = run.session().ResChart.left.automaticMaximum = true;
    run.session().ResChart.flush();
}

// A series of the main chart shown in the legend, active and titled (emptied first when clear).
void showSeries(ChartModel &c, int i, const QString &title, bool clear);

// One point-by-point reading (`command`: "FC1", "FC2", "FC4"), waited for by its block's end (counted,
// so a block that is over before the wait starts is still seen), at most two 80 s phases. A stop, a lost
// port or no block end the step; `curve` names the curve in the message ("F365", "white").
Result readPointCurve(CalibrationRun &run, const QByteArray &command, const QString &curve, const QString &step);

// What is wrong with the point-by-point reading just taken, empty when it is whole: every one of the
// sensor's pixels came once, each value read as a finite number.
QString readingDamage(const acquisition::SpectralReader &reader);

} // namespace orbane::calibration::steps
