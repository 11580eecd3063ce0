/*
 * Writes the link's polynomial grids into the instrument's configuration slots and has the
 * instrument reload them. The two resets first put neutral values into the grid and announce the
 * change, then send it through the same slot writer as an ordinary write. Each step runs only if
 * the one before it succeeded, and checklist items are ticked after the confirmations.
 */
#include "calibration/polynomials.h"

#include "analysis/numeric.h"
#include "calibration/eeaccess.h"
#include "link/commands.h"
#include "link/eeprommap.h"
#include "records/devicerecords.h"

namespace orbane::calibration {

namespace {

// The non-empty cells of a three-row grid into slots 0..2 of block, each confirmed within timeoutMs,
// 200 ms apart; a failed slot ends the write.
Result writeSlots(link::TRSFrm &link, std::uint32_t block, const QStringList &cells, int timeoutMs) {
    for (int r = 0; r < cells.size() && r < 3; ++r) {
        // An empty cell is skipped without closing the gap: with only the second cell filled, slot
        // 1 is written and slots 0 and 2 are not sent.
        if (cells[r].trimmed().isEmpty())
            continue;
        const QString item = QStringLiteral("%1 slot %2").arg(QString::fromLatin1(link::cmd::hex(block, 5))).arg(r);
        const Result w = sendConfirmed(link, link::cmd::eeConfigSlot(block, r, analysis::GetVal(cells[r])),
                                       QStringLiteral("EE_CONF"), timeoutMs, item);
        if (!w)
            return w;
        if (link.pause(200) == link::WaitEnd::Aborted)
            return Result::stop();
    }
    return Result::success();
}

Result reload(link::TRSFrm &link) {
    return sendConfirmed(link, link::cmd::eeReload(), QStringLiteral("ER"), 10000, QStringLiteral("ER"));
}

} // namespace

Result writeLocalPolynomial(CalibrationRun &run, session::Procedure &p) {
    p.setStatus(QStringLiteral("LUMILASS Polynom schreiben..."));
    Result r = writeSlots(run.link(), kLocalPolyBlock, run.link().polynomials().local, 30000);
    // Reloaded only after the slot writes succeeded. A failure part way sends no "ER", although
    // earlier slots have already been confirmed.
    if (r)
        r = reload(run.link());
    if (!r)
        return r;
    run.checkLists().tick(CheckList::Lumilass, LumilassWritten);
    p.setStatus(QStringLiteral("LUMILASS EEPROM fertig beschrieben."));
    return r;
}

Result resetLocalPolynomial(CalibrationRun &run, session::Procedure &p) {
    // The grid is changed before anything is sent and is not put back if the write fails.
    run.link().polynomials().local = {QStringLiteral("0.0"), QStringLiteral("1.0"), QStringLiteral("0.0")};
    emit run.link().polynomialsChanged();
    const Result r = writeLocalPolynomial(run, p);
    // Comes on top of the item that writeLocalPolynomial ticks, so a successful reset sets both.
    if (r)
        run.checkLists().tick(CheckList::Lumilass, LumilassReset);
    return r;
}

Result resetPeakPolynomial(CalibrationRun &run, session::Procedure &p) {
    link::TRSFrm &link = run.link();
    p.setStatus(QStringLiteral("Peak Polynom reset..."));
    link.polynomials().peak = {QStringLiteral("0.0"), QStringLiteral("0.0"), QStringLiteral("1.0")};
    emit link.polynomialsChanged();
    Result r = writeSlots(link, kPeakPolyBlock, link.polynomials().peak, 10000);
    if (r && link.pause(200) == link::WaitEnd::Aborted)
        r = Result::stop();
    if (r)
        r = reload(link);
    if (r) {
        // WriteSubstrateValue takes no argument, so the value has to be in USEREE before the call.
        ORBANE.USEREE.set(link::EE_SUBSTRATE, 1);
        r = link.WriteSubstrateValue();
    }
    if (r && link.pause(200) == link::WaitEnd::Aborted)
        r = Result::stop();
    if (r)
        run.checkLists().tick(CheckList::White, WhitePeakPolyReset);
    return r;
}

} // namespace orbane::calibration
