/*
 * Restores the instrument's EEPROM defaults, has it find the drive power of one LED after the
 * other, and stores each reply in the grid model, in CalWProtocol and as a protocol line.
 * LEDPwrCalibration is the shared step for a single LED; ledMaximumPowerSteps puts the defaults in
 * front of it and runs it for both LEDs, while LEDPWRCalibration runs it for the 365 nm LED alone.
 * A reply must pass parseLedPowerReply and unreadableField before its values are stored, so a
 * rejected one leaves earlier results as they were.
 */
#include "calibration/ledpower.h"

#include "analysis/numeric.h"
#include "calibration/eeaccess.h"
#include "calibration/protocolfiles.h"
#include "calibration/runsteps.h"
#include "link/commands.h"
#include "link/replies.h"
#include "records/devicerecords.h"

#include <cmath>
#include <utility>

namespace orbane::calibration {

LEDPwrGrid::LEDPwrGrid(QObject *parent) : QObject(parent) {
    SetLEDPwrGridValues();
}

QString LEDPwrGrid::cell(int row, int column) const {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns)
        return QString();
    return m_cells[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

// A write outside the grid is dropped without a signal. An accepted one emits changed() even when
// the text is the same, so the result of one LED emits it three times.
void LEDPwrGrid::setCell(int row, int column, const QString &text) {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns)
        return;
    m_cells[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
    emit changed();
}

// Only the caption row and the first column are written; measured values in the other cells stay.
void LEDPwrGrid::SetLEDPwrGridValues() {
    m_cells[0] = {QString(), QStringLiteral("PWR"), QStringLiteral("SIGNAL"), QStringLiteral("UVInt")};
    m_cells[1][0] = QStringLiteral("365");
    m_cells[2][0] = QStringLiteral("White");
    emit changed();
}

// Trimming removes the padding of the fixed columns, so a blank field becomes an empty string,
// which unreadableField then rejects.
LedPowerReply parseLedPowerReply(const QString &line) {
    return {link::columns(line, 16, 19).trimmed(), link::columns(line, 22, 37).trimmed(),
            link::columns(line, 40, 55).trimmed()};
}

QString unreadableField(const LedPowerReply &reply) {
    const std::pair<const char *, const QString *> fields[] = {
        {"PWR", &reply.pwr}, {"SIGNAL", &reply.signal}, {"UVInt", &reply.uvInt}};
    for (const auto &[name, text] : fields) {
        bool ok = false;
        // A decimal comma is accepted: "12,5" is read as 12.5.
        const double v = QString(*text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return QLatin1String(name);
    }
    return QString();
}

// The step through qint16 keeps the sign in the 16-bit word: -4 becomes 0xFFFC, 4 becomes 0x0004.
quint16 offsetWord(int offset) {
    return static_cast<quint16>(static_cast<qint16>(offset));
}

Result LEDPwrCalibration(CalibrationRun &run, session::Procedure &p, LEDPwrGrid &grid, int f365Offset, int aLED,
                         const QString &LEDName) {
    link::TRSFrm &link = run.link();
    const QString step = QStringLiteral("Calibrate %1 LED Power").arg(LEDName);
    Result r = steps::pause(link, 2000, step);
    if (r)
        r = writeValue(link, Access::Word, kBase365Address, offsetWord(f365Offset), QStringLiteral("EE_BASE365"));
    if (r)
        r = steps::pause(link, 500, step);
    // A stop is handed on as it is. Another failure is reported as a lost port if the link was
    // lost during the procedure, so that the operator sees the cause and not its consequence.
    if (!r)
        return r.stopped || !link.lostInProcedure() ? r : steps::portLost(step);
    p.setStatus(QStringLiteral("Calibrate ") + LEDName + QStringLiteral(" LED Power..."));
    link::WaitEnd end = link::WaitEnd::TimedOut;
    const bool came = link.RSSendWaitStr(link::cmd::frame("CU" + QByteArray::number(aLED)),
                                         QStringLiteral("CALLEDPOWER"), 30000, &end);
    // The stop is tested before the missing reply, otherwise an aborted wait could be reported as
    // a timeout.
    if (end == link::WaitEnd::Aborted)
        return Result::stop();
    if (!came)
        return end == link::WaitEnd::PortLost
                   ? steps::portLost(step)
                   : Result::failure(QStringLiteral("no \"CALLEDPOWER\" reply within 30 s"), {step});
    // Only the text before the first "[" is used; without one the whole line is kept.
    const QString reply = link.WaitString.section(QLatin1Char('['), 0, 0);
    // The failure line contains the awaited text too, so it ends the wait like a good reply and
    // has to be sorted out before the columns are read.
    if (reply.contains(QLatin1String("CALLEDPOWER FAILED!"))) {
        p.setStatus(QStringLiteral("Process failed."));
        return Result::failure(reply.trimmed(), {step});
    }
    const LedPowerReply f = parseLedPowerReply(reply);
    // A line cut short or garbled must not fill the grid and the record with blanks and zeros.
    const QString bad = unreadableField(f);
    if (!bad.isEmpty()) {
        p.setStatus(QStringLiteral("Process failed."));
        return Result::failure(
            QStringLiteral("the \"CALLEDPOWER\" reply has no number in its field %1: \"%2\"").arg(bad, reply.trimmed()),
            {step});
    }
    // The LED number is also the grid row: 1 fills the row "365", 2 the row "White".
    grid.setCell(aLED, 1, f.pwr);
    grid.setCell(aLED, 2, f.signal);
    grid.setCell(aLED, 3, f.uvInt);
    const auto i = static_cast<size_t>(aLED);
    if (i < run.CalWProtocol.LEDPWR.size()) {
        // The record holds the power as a whole number, rounded to the nearest (12.6 gives 13);
        // the grid and the protocol line keep the text as received.
        run.CalWProtocol.LEDPWR[i] = static_cast<int>(std::lround(analysis::GetVal(f.pwr)));
        run.CalWProtocol.IT[i] = analysis::GetVal(f.signal);
        run.CalWProtocol.ITUV[i] = analysis::GetVal(f.uvInt);
    }
    run.addProtocolLine(QStringLiteral("LED %1: PWR %2 SIGNAL %3 UVInt %4").arg(LEDName, f.pwr, f.signal, f.uvInt));
    return Result::success();
}

Result ledMaximumPowerSteps(CalibrationRun &run, session::Procedure &p, LEDPwrGrid &grid, int f365Offset) {
    link::TRSFrm &link = run.link();
    const QString step = QStringLiteral("Set EEPROM Defaults");
    steps::fullRangeAutomatic(run);
    if (!steps::portOpen(link))
        return steps::noPort(link, step);
    link.RxMemo().clear();
    // Lives until the function has returned, so the SaveMemo call in the last line still runs
    // within its scope.
    session::ScopedValue<int> memo(MaxMemoLines, kServiceMaxMemoLines);
    p.setStatus(QStringLiteral("Set EEPROM Defaults..."));
    p.setProgress(0, 100000);

    // The groups confirm one line each; lines that arrive together are all seen, whichever is awaited.
    const struct {
        const char *text;
        int limitMs;
        const char *status;
    } groups[] = {
        {"Factory Default Saved to EEPROM", 10000, "Factory Default Saved. Set EEPROM Defaults..."},
        {"User Default Saved to EEPROM", 10000, "User Default Saved. Set EEPROM Defaults..."},
        {"UV 365H Calib Data Default Saved to EEPROM", 30000, "UV365H Calib Default Saved. Set EEPROM Defaults..."},
        {"UV 365L Calib Data Default Saved to EEPROM", 30000, "UV365H Calib Default Saved. Set EEPROM Defaults..."},
        {"VIS Calib Default Saved to EEPROM", 30000, "VIS-Calib Saved. Calibrate LED Power..."},
    };
    constexpr int kGroups = 5;
    std::array<bool, kGroups> seen{};
    // Connected before the command goes out, so that an early confirmation is not missed. The
    // lambda refers to local variables, so the loop below ends through r and not by a return,
    // which would skip the disconnect.
    const QMetaObject::Connection watch = QObject::connect(&link, &link::TRSFrm::lineProcessed, [&](const QString &l) {
        for (int g = 0; g < kGroups; ++g)
            if (l.contains(QLatin1String(groups[g].text)))
                seen[static_cast<size_t>(g)] = true;
    });
    link.RSSendString(link::cmd::eeDefaults(0x3F));
    int rounds = 0;
    Result r;
    // The limits run one after another: with no confirmation at all the loop waits about 10 + 10 +
    // 30 + 30 + 30 = 110 s and still goes on to the LEDs. Only a stop or a lost port makes r
    // false.
    for (int g = 0; g < kGroups && r; ++g) {
        // A flag set during an earlier wait stays set, so a group that confirmed ahead of its turn
        // meets this condition from the start.
        link::Wait w(
            link.waits(), [&] { return seen[static_cast<size_t>(g)]; }, groups[g].limitMs);
        w.withTick([&] { p.setProgress(++rounds, 100000); }, 10);
        const link::WaitEnd e = w.run();
        if (e == link::WaitEnd::Aborted)
            r = Result::stop();
        else if (e == link::WaitEnd::PortLost)
            r = steps::portLost(step);
        else
            p.setStatus(QLatin1String(groups[g].status)); // a limit that runs out moves on
    }
    QObject::disconnect(watch);
    if (r)
        r = steps::pause(link, 1000, step);
    if (!r)
        return r;
    p.setProgress(2, 4);
    r = LEDPwrCalibration(run, p, grid, f365Offset, kLedF365, QStringLiteral("F365"));
    // Ticked before the result is looked at, so the item is set even when the first LED fails.
    run.checkLists().tick(CheckList::White, WhiteLedMaxPower);
    if (!r)
        return r;
    p.setProgress(3, 4);
    r = LEDPwrCalibration(run, p, grid, f365Offset, kLedWhite, QStringLiteral("WHITE"));
    if (!r)
        return r;
    p.setStatus(QStringLiteral("LED Power Calibration finished."));
    p.setProgress(4, 4);
    // The log is saved only after both LEDs succeeded, and a failure to save becomes the result of
    // the whole step.
    return SaveMemo(run, 0);
}

Result UVPowerCalibration(CalibrationRun &run, LEDPwrGrid &grid, int f365Offset) {
    return run.run(QStringLiteral("Maximale LED Power auf Weißkachel"),
                   [&](session::Procedure &p) {
                       // Checked first, so that a serial number or folder that would make SaveMemo
                       // fail at the end stops the run before the defaults are restored.
                       Result r = checkProtocolFolder(run);
                       if (r)
                           r = ledMaximumPowerSteps(run, p, grid, f365Offset);
                       steps::endStatus(run.link(), p, r);
                       return r;
                   });
}

// Restores no defaults and saves no step log, so the protocol folder is not checked here.
Result LEDPWRCalibration(CalibrationRun &run, LEDPwrGrid &grid, int f365Offset) {
    return run.run(QStringLiteral("LEDPWR Kalibration"), [&](session::Procedure &p) {
        if (!steps::portOpen(run.link()))
            return steps::noPort(run.link(), QStringLiteral("LEDPWR Kalibration"));
        const Result r = LEDPwrCalibration(run, p, grid, f365Offset, kLedF365, QStringLiteral("F365"));
        if (r) {
            p.setStatus(QStringLiteral("LED Power Calibration finished."));
            run.checkLists().tick(CheckList::White, WhiteLedPower);
        }
        steps::endStatus(run.link(), p, r);
        return r;
    });
}

} // namespace orbane::calibration
