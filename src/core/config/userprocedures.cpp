/*
 * Chains the link's block procedures into complete reads and writes of the user configuration.
 * Ordinary failures are gathered in one Result while the sequence goes on; a stopped step ends it
 * at once. The full read and the spectral write both finish with readSpectral, so the caller's
 * state comes from the instrument's own reply.
 */
#include "config/userprocedures.h"

#include "link/commands.h"
#include "link/devicelink.h"
#include "link/eeprommap.h"

namespace orbane::config {

using namespace link;

Result readSpectral(TRSFrm &link, SpectralState *spectral) {
    QString reply;
    Result r = link.GetWLResValue(&reply);
    // Set before the stop test, so an unreadable or missing reply clears an earlier calibration
    // instead of leaving it to look current.
    if (spectral)
        spectral->calibration = parseWavelengthCalibration(reply);
    if (r.stopped)
        return r;
    return r.add(link.GetSubstrateValue());
}

Result readAll(TRSFrm &link, SpectralState *spectral) {
    Result r = link.GetAllUserConfig();
    if (r.stopped || !link.isOpen())
        return r;
    return r.add(readSpectral(link, spectral));
}

Result ReadUDefaults(TRSFrm &link) {
    if (!link.isOpen())
        return Result::failure(QStringLiteral("the port is not open"));
    Result all;
    for (int item = EE_PEAKMINDISTANCE; item <= EE_SUBSTRATE; ++item) {
        const Result r = link.readUserWord(item);
        all.add(r);
        if (r.stopped)
            return all;
    }
    // One common text replaces the errors of the single words. A stopped read returns above and
    // keeps its own.
    if (!all.ok)
        all.error = QStringLiteral("not read from the instrument");
    return all;
}

Result writeSpectralSettings(TRSFrm &link, int code, bool authorised, SpectralState *spectral) {
    if (!link.openPort())
        return Result::failure(QStringLiteral("the port cannot be opened"));
    Result written;
    if (authorised) {
        written.add(link.WriteWLResValue());
        if (!written.stopped)
            written.add(link.WriteSubstrateValue());
        // Only a stop skips the calibration; a refused write before it does not.
        if (!written.stopped) {
            WaitEnd end = WaitEnd::TimedOut;
            const QByteArray eh = cmd::wavelengthCalibration(code);
            if (!link.RSSendWaitStr(cmd::frame(eh), QStringLiteral("Wavelength calibration"), 5000, &end)) {
                // An abort ends everything here, without the extra second, the read-back or the
                // display command.
                if (end == WaitEnd::Aborted)
                    return written.add(Result::stop());
                written.add(
                    Result::failure(QStringLiteral("no \"Wavelength calibration\" reply"), {QString::fromLatin1(eh)}));
                // The instrument may still be switching its calibration: give it another second.
                link.pause(1000);
            }
        }
        if (written.stopped)
            return written;
    }
    const Result read = readSpectral(link, spectral);
    link.RSSendString(cmd::display());
    if (!authorised)
        return Result::failure(QStringLiteral("wrong service password: nothing written")).add(read);
    return written.add(read);
}

} // namespace orbane::config
