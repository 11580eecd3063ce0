// The memory upload as a procedure: "MR" and the dump up to its end, with completeness checks.

#include "acquisition/memoryreader.h"
#include "link/commands.h"
#include "link/wait.h"
#include "session/instrumentsession.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace orbane::session {

// Gives no value both when the answer does not come within 2 s and when it has no number after the
// marker, so a caller can tell "unknown" from a stored count of 0.
std::optional<int> InstrumentSession::storedRecordCount() {
    // "MC" answers with the marker and the number of stored measurements.
    if (!m_link.RSSendWaitStr(link::cmd::frame(link::cmd::markerCounter()), QStringLiteral("COUNT"), 2000))
        return std::nullopt;
    // Nine digits at most keep the number inside an int: 999999999 is below 2147483647.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("COUNT\\s+(\\d{1,9})")).match(m_link.WaitString);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

// Asks for the count, requests the dump, waits while the reader's signals update local flags, then
// judges what arrived. The counts and missing markers are filled in before the outcome is decided,
// so a failed or stopped upload still reports them once the dump was requested.
UploadResult InstrumentSession::uploadMemory(Procedure &p, const UploadLimits &limits, UploadInto into) {
    UploadResult out;
    const Result r = run(p, [&](Procedure &p) -> Result {
        if (!m_link.openPort())
            return Result::failure(QStringLiteral("cannot open the port"));
        acquisition::MemoryReader &memory = m_memory;
        // What is still arriving from an earlier, aborted dump must not end or fill this one.
        m_link.transport()->purge();
        m_link.MBufferOn = false;
        // The pause lets bytes already on their way come in, and the second purge drops them too.
        link::Wait::pause(m_link.waits(), 50);
        m_link.transport()->purge();
        out.expected = storedRecordCount();
        // A stop during the count request also leaves the count empty, so it is checked here,
        // before the old data is cleared.
        if (p.stopRequested())
            return p.stopped();
        // A count of 0 still gives a limit of 1, and an unknown count gives 65536.
        memory.maxRecords = out.expected ? std::max(*out.expected, 1) : 65536;
        if (into == UploadInto::Replace) {
            MessGrid.clear();
            DataChart.removeAllSeries();
        }
        // An unknown count is passed on as a maximum of 0.
        p.setProgress(0, out.expected.value_or(0));
        bool ended = false;
        bool overflow = false;
        int records = 0;
        QElapsedTimer total;
        total.start();
        // Connected before the request goes out, so no early signal is missed. The handlers write
        // to local variables by reference and must be disconnected before this function returns.
        QMetaObject::Connection c1 = connect(&memory, &acquisition::MemoryReader::blockEnded, this,
                                             [&](int n) { ended = true, records = n; });
        QMetaObject::Connection c2 = connect(&memory, &acquisition::MemoryReader::overflowed, this,
                                             [&](int n) { overflow = true, records = n; });
        QMetaObject::Connection c3 = connect(&memory, &acquisition::MemoryReader::recordsArrived, &p, [&](int n) {
            records = n;
            p.setProgress(n, out.expected.value_or(0));
        });
        m_link.RSSendString(link::cmd::memoryUpload());
        p.setStatus(QStringLiteral("Upload: requested"));
        link::WaitEnd end = link::WaitEnd::Done;
        // The idle time-out restarts with every record; the whole upload has its own limit, so an
        // endless dump cannot keep it alive.
        while (!ended && !overflow) {
            // Remembering the count lets the wait below end as soon as another record arrives,
            // which starts the next round with a fresh idle time.
            const int seen = records;
            const qint64 left = limits.totalMs - total.elapsed();
            if (left <= 0) {
                end = link::WaitEnd::TimedOut;
                out.totalLimitReached = true;
                break;
            }
            // The shorter of the two limits applies: with 2000 ms left in total and an idle limit
            // of 5000 ms, this wait lasts 2000 ms at most.
            end = link::Wait(m_link.waits(), [&]() { return ended || overflow || records != seen; },
                       static_cast<int>(std::min<qint64>(left, limits.idleMs)))
                      .run();
            if (end != link::WaitEnd::Done)
                break;
        }
        // The loop is left by its condition or by break, not by return, so each way out passes
        // these calls.
        disconnect(c1);
        disconnect(c2);
        disconnect(c3);
        // Taken from the markers the reader holds, not from the number last signalled.
        out.records = m_memory.markers().size();
        out.missing = m_memory.missingMarkers();
        if (end == link::WaitEnd::Aborted) {
            // The instrument goes on sending its dump; what still comes is no longer this upload's.
            m_link.MBufferOn = false;
            DataChart.flush();
            MessGrid.flush();
            return p.stopped();
        }
        // Overflow is tested before the missing end, since an overflow also leaves the loop
        // without one.
        if (overflow)
            return Result::failure(QStringLiteral("the upload brought more records than the instrument holds (%1); "
                                                  "it was ended after them")
                                       .arg(out.records));
        if (!ended)
            return Result::failure(
                out.totalLimitReached
                    ? QStringLiteral("the memory upload did not end within %1 s (%2 records arrived)")
                          .arg(limits.totalMs / 1000)
                          .arg(out.records)
                    : QStringLiteral("the memory upload did not end (%1; %2 records arrived)")
                          .arg(link::waitEndText(end))
                          .arg(out.records));
        // Markers are shown as eight upper-case hex digits: 0x1A2B becomes "00001A2B".
        auto names = [](const QList<std::uint32_t> &markers) {
            QStringList l;
            for (std::uint32_t m : markers)
                l << QString::number(m, 16).toUpper().rightJustified(8, QLatin1Char('0'));
            return l;
        };
        const QStringList missing = names(out.missing);
        // Repeats are reported first because they raise the record count and could hide a
        // shortfall in the comparison below.
        if (const QList<std::uint32_t> twice = m_memory.repeatedMarkers(); !twice.isEmpty())
            return Result::failure(QStringLiteral("records arrived more than once (markers)"), names(twice));
        // Covers records that left no gap between markers: 10 expected, 8 arrived and none known
        // as missing gives "8 of 10". With gaps, the next check names the markers instead; without
        // an expected count this one is skipped.
        if (out.expected && *out.expected > out.records && missing.isEmpty())
            return Result::failure(
                QStringLiteral("%1 of %2 stored records arrived").arg(out.records).arg(*out.expected));
        if (!missing.isEmpty())
            return Result::failure(QStringLiteral("records missing from the upload (markers)"), missing);
        return Result::success();
    });
    // Assigns just the Result part, so the counts gathered in out stay.
    static_cast<Result &>(out) = r;
    return out;
}

} // namespace orbane::session
