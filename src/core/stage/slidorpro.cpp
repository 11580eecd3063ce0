/*
 * Drives the stage by sending one command at a time and, where a reply matters, waiting until a
 * received line makes a condition true. Operations and `ParseString` meet in shared members:
 * `m_response` holds the last line, `MSTOP` tells whether a movement is pending and `EEREADEND`
 * marks the end of a dump. `listenTo` has to connect the link first, otherwise these members never
 * change and the waits run out. `GetID` should come next, because the version it stores selects
 * the command set for the later operations.
 */
#include "stage/slidorpro.h"

#include "link/wait.h"
#include "stage/stagelink.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStage, "orbane.stage")

namespace orbane::stage {

using link::Wait;
using link::WaitEnd;

namespace {

// Shared answer to a null link, given before anything is sent.
Result noLink() {
    return Result::failure(QStringLiteral("no stage link"));
}

// The command word of a framed command, for messages: "\x1bmP\r\n" gives "mP".
QString word(const QByteArray &framed) {
    // `mid(1)` drops the ESC and `trimmed` the CR LF; the hexadecimal fields stay, so an address
    // remains visible in the message.
    return QString::fromLatin1(framed.mid(1).trimmed());
}

// How a wait on the stage ended, as a result; timedOut says what did not come in time.
Result waitResult(WaitEnd end, const StageLink &RS, const QString &timedOut) {
    // An abort becomes `Result::stop()` and not a failure, which lets the multi-step EEPROM
    // operations tell the operator's stop from a missing reply and end early.
    switch (end) {
    case WaitEnd::Done:
        return Result::success();
    case WaitEnd::Aborted:
        return Result::stop();
    case WaitEnd::PortLost:
        return Result::failure(RS.errorString().isEmpty() ? QStringLiteral("the stage port was closed")
                                                          : RS.errorString());
    case WaitEnd::TimedOut:
        // Leaves the switch for the common return below, where the caller's text describes the
        // time-out.
        break;
    }
    return Result::failure(timedOut);
}

} // namespace

TSLIDORPRO::TSLIDORPRO(QObject *parent) : QObject(parent) {}

void TSLIDORPRO::listenTo(StageLink &link) {
    // Each call adds a connection, so listening twice to the same link would run `ParseString`
    // twice per line and emit its signals twice.
    connect(&link, &StageLink::lineReceived, this, &TSLIDORPRO::ParseString);
}

// ---------------------------------------------------------------------------------------------
// Sending and waiting

Result TSLIDORPRO::RSSendString(StageLink *RS, const QByteArray &s) {
    // An old reply must not satisfy the next wait. The clearing comes before the send because
    // afterwards it could wipe out an answer that has already arrived.
    m_response.clear();
    // The port is opened when it is closed; an open port is used as it is (closing and reopening it
    // for every command would throw away a stop line arriving meanwhile).
    if (!RS->send(s))
        return Result::failure(RS->errorString());
    return Result::success();
}

Result TSLIDORPRO::RSWaitResponse(StageLink *RS, const QString &s, int TimeOut, const QByteArray &sent) {
    // The condition looks at the last received line alone, not at a collected text, so s must
    // stand within a single line. The time-out message names both the command sent and the reply
    // expected.
    WaitResponse = true;
    const WaitEnd end = Wait(
                            RS->waits(), [this, &s]() { return m_response.contains(s); }, TimeOut)
                            .run();
    WaitResponse = false;
    return waitResult(
        end, *RS,
        QStringLiteral("the stage did not answer \"%1\" with \"%2\" within %3 ms").arg(word(sent), s).arg(TimeOut));
}

Result TSLIDORPRO::sendAndWait(StageLink *RS, const QByteArray &s, const QString &awaited, int TimeOut) {
    // A failed send returns its own error at once instead of running into the time-out.
    const Result sent = RSSendString(RS, s);
    if (!sent)
        return sent;
    return RSWaitResponse(RS, awaited, TimeOut, s);
}

Result TSLIDORPRO::needNewer(StageLink *RS, const char *what) const {
    if (!RS)
        return noLink();
    // The version test comes before the test for 0, which only chooses the message: "not
    // identified yet" tells the user to run Get ID, whereas a known older version is reported as
    // lacking the command.
    if (version().newer())
        return Result::success();
    if (SLVERSION == 0)
        return Result::failure(QStringLiteral("%1: the stage is not identified yet (Get ID)").arg(QLatin1String(what)));
    return notInCommandSet(what);
}

Result TSLIDORPRO::needOlder(StageLink *RS, const char *what) const {
    if (!RS)
        return noLink();
    // Version 0 counts as older, so these operations are allowed before identification.
    if (!version().newer())
        return Result::success();
    return notInCommandSet(what);
}

Result TSLIDORPRO::notInCommandSet(const char *what) const {
    // The minor number is padded to two digits: 3 and 7 read as "3.07", which keeps it distinct
    // from 3.70.
    return Result::failure(QStringLiteral("%1: not in the command set of stage firmware %2.%3")
                               .arg(QLatin1String(what))
                               .arg(SLVERSION)
                               .arg(SLVERSIONL, 2, 10, QLatin1Char('0')));
}

Result TSLIDORPRO::moveCommand(StageLink *RS, const QByteArray &s) {
    // `MSTOP` turns false only once the command has gone out. After a failed send it stays true,
    // so nobody waits for the end of a movement that was never ordered.
    MSTOP = true;
    const Result sent = RSSendString(RS, s);
    MSTOP = !sent.ok;
    return sent;
}

// ---------------------------------------------------------------------------------------------
// Operations

Result TSLIDORPRO::GetID(StageLink *RS, int &vh, int &vl, QString *line) {
    if (!RS)
        return noLink();
    // The former identity is dropped before sending, so a failure cannot leave another stage's
    // command set selected. A null link returns earlier and keeps it.
    DEVICE.clear();
    SLVERSION = SLVERSIONL = vh = vl = 0;
    const QByteArray s = cmd::getId();
    Result r = RSSendString(RS, s);
    if (!r)
        return r;
    // A PLIVONTERA stage does not name itself "S-LIDOR": either name ends the wait.
    WaitResponse = true;
    // The wait tests the decoded identification instead of one fixed reply text, so unrelated
    // lines arriving meanwhile do not end it.
    const WaitEnd end = Wait(
                            RS->waits(), [this]() { return decodeId(m_response).has_value(); }, kIdTimeoutMs)
                            .run();
    WaitResponse = false;
    // The line is decoded again after the wait, and a valid identification counts however the wait
    // ended; `end` is consulted only when there is none.
    const std::optional<StageId> id = decodeId(m_response);
    if (!id) {
        if (end == WaitEnd::Aborted)
            return Result::stop();
        if (end == WaitEnd::PortLost)
            return Result::failure(RS->errorString());
        return Result::failure(QStringLiteral("no stage answered \"GV\" within %1 ms").arg(kIdTimeoutMs));
    }
    // "S-LIDOR  v04.16" stores "SLIDOR", 4 and 16. From here on `version()` selects the newer set
    // and, as 416 is reached, the factory counters.
    DEVICE = id->device;
    SLVERSION = vh = id->major;
    SLVERSIONL = vl = id->minor;
    if (line)
        *line = m_response;
    qCInfo(lcStage) << "stage" << DEVICE << SLVERSION << SLVERSIONL;
    return Result::success();
}

Result TSLIDORPRO::InitSLP(StageLink *RS) {
    if (!RS)
        return noLink();
    // No reply is awaited, so success means only that the command was sent.
    return RSSendString(RS, cmd::init());
}

Result TSLIDORPRO::InitSLCounter(StageLink *RS, bool factory) {
    if (!RS)
        return noLink();
    // Before identification the version is 0, which selects the user counters even when factory is
    // set.
    return RSSendString(RS, cmd::initCounter(version(), factory));
}

Result TSLIDORPRO::ReadSLCounter(StageLink *RS, bool factory, std::uint32_t &time, std::uint32_t &distance,
                                 std::uint32_t &counter) {
    if (!RS)
        return noLink();
    const Result r = sendAndWait(RS, cmd::readCounter(version(), factory), QStringLiteral("AEC"), kReplyTimeoutMs);
    if (!r)
        return r;
    const Counters c = decodeCounters(m_response);
    // Tested before any assignment, so one unreadable count leaves all three of the caller's
    // values untouched.
    if (!c.unreadable.isEmpty())
        return Result::failure(QStringLiteral("counters: the stage's reply \"%1\" holds no readable count for %2")
                                   .arg(m_response.trimmed(), c.unreadable.join(QStringLiteral(", "))));
    // The caller's own value serves as the default, so the arguments must be initialised before
    // the call.
    time = c.time.value_or(time);
    distance = c.distance.value_or(distance);
    counter = c.counter.value_or(counter);
    return r;
}

Result TSLIDORPRO::SetLED(StageLink *RS, int i) {
    // The guard covers both the null link and the firmware generation, so no separate test of RS
    // is needed.
    if (Result n = needNewer(RS, "LED"); !n)
        return n;
    return RSSendString(RS, cmd::led(i));
}

Result TSLIDORPRO::MoveRight(StageLink *RS, std::uint16_t Power) {
    if (!RS)
        return noLink();
    // False selects the right-hand direction bit. Success means the movement was ordered, not
    // finished; its end shows in `MSTOP` and the `stopped` signal.
    return moveCommand(RS, cmd::move(version(), Power, false));
}

Result TSLIDORPRO::MoveLeft(StageLink *RS, std::uint16_t Power) {
    if (!RS)
        return noLink();
    return moveCommand(RS, cmd::move(version(), Power, true));
}

Result TSLIDORPRO::MoveSlidor(StageLink *RS, std::uint16_t Power, int Direction) {
    // A Direction of 0 moves right.
    return Direction < 0 ? MoveLeft(RS, Power) : MoveRight(RS, Power);
}

Result TSLIDORPRO::SetSpeed(StageLink *RS, std::uint16_t Power) {
    if (Result n = needNewer(RS, "speed"); !n)
        return n;
    // Sent without `moveCommand`, so `MSTOP` keeps its state and a movement under way still counts
    // as pending.
    return RSSendString(RS, cmd::speed(Power));
}

Result TSLIDORPRO::Stop(StageLink *RS) {
    if (!RS)
        return noLink();
    const QByteArray s = cmd::stop(version());
    // Going through `moveCommand` sets `MSTOP` to false even when the stage is already at rest.
    // Without that the wait below would see the old true and report a stop nobody confirmed.
    if (Result sent = moveCommand(RS, s); !sent)
        return sent;
    // The stage answers with a stop line ("STP…", older firmware "ASM0000"), which sets MSTOP.
    const WaitEnd end = Wait(
                            RS->waits(), [this]() { return MSTOP; }, kStopTimeoutMs)
                            .run();
    // A line with "EXTERNAL POWER ERROR" also sets `MSTOP` and therefore ends this wait with
    // success. After a time-out `MSTOP` remains false.
    return waitResult(end, *RS,
                      QStringLiteral("the stage did not report a stop within %1 s").arg(kStopTimeoutMs / 1000));
}

Result TSLIDORPRO::Home(StageLink *RS) {
    if (!RS)
        return noLink();
    // Also taken before identification; the command is then "SM83E8", power 1000 with the left
    // bit.
    if (!version().newer())
        return MoveLeft(RS, 1000);
    return moveCommand(RS, cmd::home());
}

Result TSLIDORPRO::GetPos(StageLink *RS, double &apos, bool &EndL, bool &EndR, int &pwr) {
    if (Result n = needNewer(RS, "position"); !n)
        return n;
    const Result r = sendAndWait(RS, cmd::position(), QStringLiteral("POS"), kReplyTimeoutMs);
    if (!r)
        return r;
    const PositionReply p = decodePosition(m_response);
    // Returns before the assignments, so the end switches and the power keep their old values too.
    if (!p.position) // a reply whose position cannot be read leaves apos as it was and says so
        return Result::failure(QStringLiteral("position: the stage's reply \"%1\" holds no readable position")
                                   .arg(m_response.trimmed()));
    apos = *p.position;
    EndL = p.endL;
    EndR = p.endR;
    // A reply without "PWR" leaves the caller's power as it was.
    pwr = p.power.value_or(pwr);
    return r;
}

Result TSLIDORPRO::GetEncoder(StageLink *RS) {
    if (Result n = needNewer(RS, "encoder"); !n)
        return n;
    // The report is not decoded here; after success `response()` holds the line until the next
    // command or line replaces it.
    return sendAndWait(RS, cmd::encoder(), QStringLiteral("Encoder:"), kReplyTimeoutMs);
}

Result TSLIDORPRO::GoToPos(StageLink *RS, int Position, int Speed, bool CheckRS) {
    if (Result n = needNewer(RS, "go to position"); !n)
        return n;
    // Position 1250 and speed 1000 are sent as "mG04E2 03E8", that is 12.5 mm at 10 mm/s.
    const Result sent = moveCommand(RS, cmd::goToPos(Position, Speed));
    // After a successful send `MSTOP` is false already, so this line only matters when the send
    // failed.
    if (!CheckRS)
        MSTOP = false;
    return sent;
}

Result TSLIDORPRO::GoToEncoder(StageLink *RS, int Position, std::uint16_t Power) {
    if (Result n = needNewer(RS, "go to encoder"); !n)
        return n;
    // Like the other movements this returns once the command is sent; the arrival is not awaited.
    return moveCommand(RS, cmd::goToEncoder(Position, Power));
}

Result TSLIDORPRO::GoToEncoderShortD(StageLink *RS, int Position, std::uint16_t Power) {
    if (Result n = needNewer(RS, "encoder step"); !n)
        return n;
    return moveCommand(RS, cmd::goToEncoderShortD(Position, Power));
}

Result TSLIDORPRO::SetEEDefaults(StageLink *RS) {
    if (!RS)
        return noLink();
    if (version().newer())
        return sendAndWait(RS, cmd::eeDefaults(), QStringLiteral("AED"), kReplyTimeoutMs);
    // Pairs of address and value. Each pair takes the five-step write, so a silent stage costs up
    // to 25 waits of 1000 ms.
    static const int defaults[][2] = {{10, 380}, {11, 850}, {12, 1000}, {13, 150}, {14, 1000}};
    Result all;
    for (const auto &d : defaults) {
        const Result r = WriteEEValue(RS, d[0], 0, d[1]);
        // Only the operator's stop ends the series; other failures are collected in `all`, so one
        // bad address does not keep the rest from being written.
        if (r.stopped)
            return r;
        all.add(r);
    }
    return all;
}

Result TSLIDORPRO::ReadEEDefaults(StageLink *RS) {
    if (!RS)
        return noLink();
    if (version().newer()) {
        // Cleared before sending, since the true left by an earlier dump would end the wait at
        // once.
        EEREADEND = false;
        const QByteArray s = cmd::eeDump();
        if (Result sent = RSSendString(RS, s); !sent)
            return sent;
        // The values do not pass through this function: `ParseString` stores each dump line in
        // `EE_values` during the wait. Elements the dump does not mention keep their former
        // content, also after a time-out.
        const WaitEnd end = Wait(
                                RS->waits(), [this]() { return EEREADEND; }, kDumpTimeoutMs)
                                .run();
        return waitResult(
            end, *RS,
            QStringLiteral("the stage's EEPROM dump did not end (\"AEGEND\") within %1 ms").arg(kDumpTimeoutMs));
    }
    // The position in this list is the element number, so address 10 lands in element 2 and
    // address 60 in element 8. The newer dump instead uses the word number, 10 for word 10, so
    // readers of `EE_values` must know the generation.
    static const int addresses[] = {0, 1, 10, 11, 12, 13, 14, 61, 60};
    Result all;
    for (int i = 0; i < 9; ++i) {
        int value = 0;
        const Result r = ReadEEValue(RS, addresses[i], 0, value);
        // Stored before the result is examined: `ReadEEValue` has set value to 0, so a failed read
        // overwrites an old number instead of leaving it to pass for a fresh one.
        EE_values[static_cast<std::size_t>(i)] = value;
        if (r.stopped)
            return r;
        // The address is attached as a detail, so the collected result can tell which reads
        // failed.
        all.add(r.ok ? r : Result::failure(r.error, {QString::number(addresses[i])}));
    }
    return all;
}

Result TSLIDORPRO::ReadEEValue(StageLink *RS, int add, int page, int &value) {
    // Set ahead of every return, including the one for a null link, so the caller never keeps an
    // earlier number.
    value = 0;
    if (!RS)
        return noLink();
    // The older command has no page field, so page is ignored here.
    if (!version().newer()) {
        const QByteArray s = cmd::eeReadOlder(add);
        Result r = sendAndWait(RS, s, QStringLiteral("ADR"), kReplyTimeoutMs);
        if (!r)
            return r;
        const auto v = decodeOlderEe(m_response);
        // The key word came but its field could not be read; the whole line goes into the message.
        if (!v)
            return Result::failure(
                QStringLiteral("the stage's reply to \"%1\" holds no value: %2").arg(word(s), m_response));
        value = *v;
        return r;
    }
    // `eeReadNewer` would turn any other page into page 1, so a wrong number has to be caught
    // before the command is built.
    if (page != 0 && page != 1)
        return Result::failure(QStringLiteral("the stage has no EEPROM page %1").arg(page));
    const QByteArray s = cmd::eeReadNewer(add, page);
    // The reply also passes through `ParseString`, so a single read updates `EE_values` as well
    // when its address lies in the dump's range.
    Result r = sendAndWait(RS, s, QStringLiteral("AEG"), kReplyTimeoutMs);
    if (!r)
        return r;
    const EeLine e = decodeNewerEe(m_response);
    if (!e.value)
        return Result::failure(
            QStringLiteral("the stage's reply to \"%1\" holds no value: %2").arg(word(s), m_response));
    value = *e.value;
    return r;
}

Result TSLIDORPRO::WriteEEValue(StageLink *RS, int add, int page, int value) {
    if (!RS)
        return noLink();
    if (version().newer()) {
        if (page != 0 && page != 1)
            return Result::failure(QStringLiteral("the stage has no EEPROM page %1").arg(page));
        // The value goes out as four hexadecimal digits, so only its low 16 bits reach the stage.
        return sendAndWait(RS, cmd::eeWriteNewer(add, page, value), QStringLiteral("AEP"), kReplyTimeoutMs);
    }
    // Older firmware: open the EEPROM, erase, write, close and reload; every step is sent, as the stage
    // expects the whole sequence, and the steps it did not confirm are named.
    Result all;
    for (const cmd::WriteStep &step : cmd::olderWriteSteps(add, value)) {
        const Result r = sendAndWait(RS, step.command, QLatin1String(step.ack), kReplyTimeoutMs);
        // The operator's stop is the one case that breaks off the sequence; the steps after it are
        // not sent.
        if (r.stopped)
            return r;
        // A send that failed is recorded the same way as a missing acknowledgement. The message is
        // the same for each step of an address and only the command word in the detail differs,
        // for example "DE000A".
        if (!r.ok) {
            Result named =
                Result::failure(QStringLiteral("the stage did not confirm every step of writing address %1").arg(add),
                                {word(step.command)});
            all.add(named);
        }
    }
    return all;
}

Result TSLIDORPRO::GetStopCondition(StageLink *RS, int Speed) {
    if (Result o = needOlder(RS, "stop condition"); !o)
        return o;
    return sendAndWait(RS, cmd::stopCondition(Speed), QStringLiteral("ASI"), kReplyTimeoutMs);
}

// ---------------------------------------------------------------------------------------------
// Received lines

void TSLIDORPRO::ParseString(const QString &s) {
    // Stored before the line is examined, so slots of the signals emitted below can already read
    // it through `response()`.
    m_response = s;
    if (s.contains(QLatin1String("STP"))) {
        // `MSTOP` is set before the signal, so a slot that looks at it finds the movement ended.
        MSTOP = true;
        emit stopped(fourthCharacter(s));
    } else if (s.contains(QLatin1String("ASM0000"))) {
        MSTOP = true;
        emit stopped(0);
    } else if (s.contains(QLatin1String("AEG"))) {
        // "AEGEND" contains "AEG", so the end mark is sorted out first and never decoded as a
        // value.
        if (s.contains(QLatin1String("AEGEND"))) {
            EEREADEND = true;
            emit eepromDumpEnded();
        } else {
            const EeLine e = decodeNewerEe(s);
            // Both parts are needed: a value without an address has no place to go. `eeElement`
            // gives 0 to 31 or nothing, which keeps the index inside the array.
            if (e.address && e.value)
                if (const auto i = eeElement(*e.address))
                    EE_values[static_cast<std::size_t>(*i)] = *e.value;
        }
    }
    // A test of its own and not another else branch: a line that holds both "STP" and this text
    // emits both signals.
    if (s.contains(QLatin1String("EXTERNAL POWER ERROR"))) {
        MSTOP = true;
        emit externalPowerError(fourthCharacter(s));
    }
}

} // namespace orbane::stage
