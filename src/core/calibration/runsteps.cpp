/*
 * Holds the chart set-up, the point-by-point reading and the check of that reading which
 * calibration procedures share. The points are not returned but stand in the global ORBANE.CVI,
 * with their counters in the reader. So readingDamage belongs after a successful readPointCurve
 * and before the next reading is started.
 */
#include "calibration/runsteps.h"

#include "records/devicerecords.h"

#include <cmath>

namespace orbane::calibration::steps {

namespace {
constexpr int kCviBlockMs = 160000; // the two 80 s phases of a point-by-point wait
}

void showSeries(ChartModel &c, int i, const QString &title, bool clear) {
    if (!c.isSeries(i))
        return;
    if (clear)
        c.clearSeries(i);
    c.setTitle(i, title);
    c.series(i).inLegend = true;
    c.series(i).active = true;
}

Result readPointCurve(CalibrationRun &run, const QByteArray &command, const QString &curve, const QString &step) {
    link::TRSFrm &link = run.link();
    int ended = 0;
    // Connected before the command goes out, so no block end is missed. The lambda refers to the
    // local counter, so the connection must be cut before any return.
    const QMetaObject::Connection c =
        QObject::connect(&run.session().reader(), &acquisition::SpectralReader::cviEnded, [&] { ++ended; });
    link.SPCON = link.CVIOn = false;
    link.RSSendString(command);
    const link::WaitEnd e = link::Wait(
                                link.waits(), [&] { return ended > 0; }, kCviBlockMs)
                                .run();
    QObject::disconnect(c);
    if (e == link::WaitEnd::Aborted)
        return Result::stop();
    // The link's own loss flag counts even when the wait reports Done: a curve received just
    // before the port went does not let the step go on.
    if (e == link::WaitEnd::PortLost || link.lostInProcedure())
        return portLost(step);
    if (e != link::WaitEnd::Done)
        return Result::failure(QStringLiteral("no point-by-point %1 curve (\"%2\") came")
                                   .arg(curve, QString::fromLatin1(command)),
                               {step});
    return Result::success();
}

QString readingDamage(const acquisition::SpectralReader &reader) {
    if (reader.damagedPoints > 0)
        return QStringLiteral("%1 point value(s) could not be read").arg(reader.damagedPoints);
    if (reader.CVICount != kSensorPixels)
        return QStringLiteral("%1 points instead of %2").arg(reader.CVICount).arg(kSensorPixels);
    for (int s = 0; s < kSensorPixels; ++s) {
        const TCVIPoint pt = ORBANE.CVI.get(s);
        if (!std::isfinite(pt.value) || !std::isfinite(pt.nm))
            return QStringLiteral("point %1 is not a finite number").arg(s);
    }
    return QString();
}

} // namespace orbane::calibration::steps
