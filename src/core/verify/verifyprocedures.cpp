#include "verify/verifyprocedures.h"
#include "settings/safepath.h"

#include "acquisition/measurement.h"
#include "analysis/numeric.h"
#include "config/useritems.h"
#include "config/userprocedures.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "link/eeprommap.h"
#include "session/instrumentsession.h"
#include "session/procedure.h"
#include "settings/language.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>

namespace orbane::verify {

using link::WaitEnd;

namespace {

// The message of the language table for the status line, or a plain text when the table has none.
QString message(int number, const char *fallback) {
    return settings::messageText(number, QString::fromUtf8(fallback));
}

int bit(std::uint16_t word, int b) {
    return (word >> b) & 1;
}

// Writes resolution, substrate and the wavelength calibration (reference + 2 x fitting).
Result writeSpectral(link::TRSFrm &link, int resolution, int substrate, int reference, int fitting) {
    ORBANE.USEREE.set(link::EE_WLRES, static_cast<std::int16_t>(resolution));
    ORBANE.USEREE.set(link::EE_SUBSTRATE, static_cast<std::int16_t>(substrate));
    ORBANE.HL = config::spectralCode(reference, fitting);
    return config::writeSpectralSettings(link, ORBANE.HL, true);
}

} // namespace

Result connectForVerification(session::InstrumentSession &s, Verification &v, const VerifyPauses &pauses) {
    v.ClearGrid();
    v.CurrentDeviceLabel.clear();
    v.BatStatus.clear();
    session::Procedure p(QStringLiteral("verification connect"));
    return s.run(p, [&](session::Procedure &p) -> Result {
        link::TRSFrm &link = s.link();
        p.setStatus(message(5, "Connecting..."));
        if (!link.GetIDbtnClick() || !link.isOpen()) {
            if (p.stopRequested())
                return p.stopped();
            p.setStatus(message(2, "No connection"));
            return Result::failure(QStringLiteral("no identification from the instrument"));
        }
        v.CurrentDeviceLabel = QStringLiteral("ORBANE ") + ORBANE.ID + ORBANE.sn;
        v.listen(&link);
        p.setStatus(message(7, "Connected."));
        WaitEnd end = WaitEnd::TimedOut;
        if (link.RSSendWaitStr(link::cmd::frame(link::cmd::battery()), QStringLiteral("Battery"), pauses.batteryMs,
                               &end)) {
            v.BatStatus = QString::number(std::lround(ORBANE.Battery * 100.0 / 3600.0)) + QStringLiteral("% ") +
                          analysis::formatFixed(ORBANE.Temp, 2, v.decimalPoint) + QStringLiteral("°");
        } else {
            if (end == WaitEnd::Aborted)
                return p.stopped();
            // A battery reply that does not come is only shown; the verification goes on.
            v.BatStatus = QStringLiteral("no battery reply");
        }
        emit v.changed();

        // Save the peak search (unless an earlier connect saved the instrument's own and it was not
        // written back since), then write the verification's.
        Result r;
        p.setStatus(message(8, "Peak settings..."));
        if (!v.peaksSaved) {
            const Result peaks = link.GetPeakValues();
            if (peaks.stopped)
                return peaks;
            if (!peaks.ok)
                return Result::failure(QStringLiteral("the peak settings of the instrument were not read; "
                                                      "nothing was changed"),
                                       peaks.failedItems);
            for (int k = 0; k < kPeakConfigWords; ++k)
                v.PeakConfig[static_cast<size_t>(k)] = ORBANE.USEREE[link::EE_FIRSTPEAK + k];
            v.peaksSaved = true;
        } else {
            // The fixed peaks keep the instrument's values.
            for (int k = 0; k < kPeakConfigWords; ++k)
                ORBANE.USEREE.set(link::EE_FIRSTPEAK + k, v.PeakConfig[static_cast<size_t>(k)]);
        }
        for (const PeakSetting &ps : verificationPeakSettings())
            ORBANE.USEREE.set(ps.item, ps.value);
        const Result wrotePeaks = link.WritePeakValues();
        link.pause(100);
        if (wrotePeaks.stopped)
            return wrotePeaks;
        r.add(wrotePeaks);

        // Save the spectral settings as the instrument holds them, then write the verification's.
        p.setStatus(message(9, "Spectral settings..."));
        if (!v.spectralSaved) {
            config::SpectralState spectral;
            const Result read = config::readSpectral(link, &spectral);
            if (read.stopped)
                return read;
            if (!read.ok || !spectral.calibration) {
                // Without them the close could not put them back: leave the instrument's settings alone.
                r.add(Result::failure(QStringLiteral("the spectral settings of the instrument were not read; they "
                                                     "were left as they are"),
                                      read.failedItems));
                p.setStatus(r.text());
                emit v.changed();
                return r;
            }
            v.Status = static_cast<std::uint16_t>((ORBANE.USEREE[link::EE_WLRES] & 0xFF) |
                                                  ((ORBANE.USEREE[link::EE_SUBSTRATE] & 1) << 8) |
                                                  ((spectral.calibration->reference & 1) << 9) |
                                                  ((spectral.calibration->fitting & 1) << 10));
            v.spectralSaved = true;
        }
        const Result wrote = writeSpectral(link, 0, 0, 1, 0);
        if (wrote.stopped)
            return wrote;
        r.add(wrote);
        p.setStatus(r.ok ? message(10, "Ready.") : r.text());
        emit v.changed();
        return r;
    });
}

namespace {

// Waits for the end of a measurement the instrument may still be running (one that was stopped).
void awaitMeasurementEnd(link::TRSFrm &link, Verification &v) {
    if (v.awaitingEnd && !link.FSFinish)
        link::Wait(link.waits(), [&]() { return link.FSFinish; }, kMeasurementEndMs).run();
    v.awaitingEnd = false;
}

} // namespace

Result restoreSpectralSettings(session::InstrumentSession &s, Verification &v) {
    if (!v.spectralSaved || !s.link().isOpen())
        return Result::success();
    const Result r = s.run(QStringLiteral("restore spectral settings"), [&](session::Procedure &) {
        awaitMeasurementEnd(s.link(), v);
        return writeSpectral(s.link(), v.Status & 0xFF, bit(v.Status, 8), bit(v.Status, 9), bit(v.Status, 10));
    });
    if (r.ok)
        v.spectralSaved = false;
    return r;
}

Result restorePeakConfig(session::InstrumentSession &s, Verification &v) {
    if (!v.peaksSaved)
        return Result::failure(QStringLiteral("no peak configuration was saved at connect"));
    const Result r = s.run(QStringLiteral("restore peak configuration"), [&](session::Procedure &) {
        awaitMeasurementEnd(s.link(), v);
        for (int k = 0; k < kPeakConfigWords; ++k)
            ORBANE.USEREE.set(link::EE_FIRSTPEAK + k, v.PeakConfig[static_cast<size_t>(k)]);
        return s.link().WritePeakValues();
    });
    if (r.ok)
        v.peaksSaved = false;
    return r;
}

namespace {

Result measureOne(session::InstrumentSession &s, Verification &v, int led, const VerifyPauses &pauses,
                  session::Procedure &p) {
    static const char *names[3] = {"F256", "F365", "VIS"};
    static const char *commands[3] = {"FS00000", "FS10000", "FS20000"};
    link::TRSFrm &link = s.link();
    if (!link.isOpen())
        return Result::failure(QStringLiteral("the port is not open: connect first"));
    p.setStatus(QStringLiteral("Measure %1...").arg(QLatin1String(names[led])));
    if (led < 2) {
        link.RSSendString(led == 0 ? QByteArrayLiteral("L 3 100") : QByteArrayLiteral("L 5 100"));
        if (link.pause(pauses.ledMs) == WaitEnd::Aborted)
            return p.stopped();
    }
    // The spectrum goes to series led (its block names the curve); the verification's chart keeps
    // the other curves, and its listener enters peaks and the colour record.
    // Nothing of an earlier measurement of this mode stays and counts.
    v.clearMeasured(led);
    session::ScopedValue<ChartModel *> limited(s.reader().targets.verifyChart, &v.ResChart);
    if (!v.listening())
        v.listen(&link);
    acquisition::MeasureRequest request;
    request.command = commands[led];
    request.target = &v.ResChart;
    request.showPeaks = false;
    request.accumulate = true;
    link.FSFinish = false;
    v.awaitingEnd = true;
    const Result r = acquisition::measureSpectrum(link, s.reader(), request);
    if (!r.ok)
        return r;
    // The colour record follows the spectrum, and a fluorescence measurement's peaks come with the
    // instrument's end of the measurement ("FSFINISH"): wait for both, each only as long as the pause
    // the instrument is given for them.
    const bool peaks = led < 2;
    const WaitEnd end =
        link::Wait(link.waits(), [&]() { return v.measured(led) && (!peaks || link.FSFinish); }, pauses.betweenMs)
            .run();
    if (end == WaitEnd::Aborted)
        return p.stopped();
    QStringList missing;
    if (!v.measured(led))
        missing << QStringLiteral("colour record (MKR)");
    if (peaks && !link.FSFinish)
        missing << QStringLiteral("end of measurement (FSFINISH) with the peaks");
    if (!missing.isEmpty())
        return Result::failure(QStringLiteral("%1: the instrument did not send its %2")
                                   .arg(QLatin1String(names[led]), missing.join(QStringLiteral(" and "))),
                               {QLatin1String(names[led])});
    p.setStatus(QStringLiteral("%1 measured.").arg(QLatin1String(names[led])));
    return r;
}

} // namespace

Result measureVerification(session::InstrumentSession &s, Verification &v, int led, const VerifyPauses &pauses) {
    if (led < 0 || led > 2)
        return Result::failure(QStringLiteral("no such verification mode"));
    session::Procedure p(QStringLiteral("verification measurement"));
    return s.run(p, [&](session::Procedure &p) { return measureOne(s, v, led, pauses, p); });
}

Result measureAllVerification(session::InstrumentSession &s, Verification &v, session::Procedure &p,
                              const VerifyPauses &pauses) {
    return s.run(p, [&](session::Procedure &p) -> Result {
        for (int led = 0; led < 3; ++led) {
            p.setProgress(led, 3);
            const Result r = measureOne(s, v, led, pauses, p);
            if (!r.ok)
                return r;
        }
        p.setProgress(3, 3);
        p.setStatus(QStringLiteral("Measurment finished."));
        return Result::success();
    });
}

QString certificateDevice(const QString &sn) {
    return QStringLiteral("ORBANE Spectro sn") + deviceSerial(sn);
}

QString certificatePath(const QString &homedir, const QString &sn, const QDateTime &at) {
    const QString serial = deviceSerial(sn);
    if (!settings::isPlainSerial(serial))
        return QString();
    const QString base = homedir + QStringLiteral("VERIFY/") + serial + QStringLiteral("_ORBANE_") +
                         at.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral("_VERIFY_Certificate");
    // A second certificate in the same minute gets a number of its own: each history row keeps its own.
    QString fn = base + QStringLiteral(".pdf");
    for (int n = 2; QFileInfo::exists(fn) && n < 1000; ++n)
        fn = base + QStringLiteral("_%1.pdf").arg(n);
    return fn;
}

} // namespace orbane::verify
