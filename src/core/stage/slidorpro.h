#pragma once

// TSLIDORPRO, the driver of the motorised linear stage (S-LIDOR, PLIVONTERA). It owns no port:
// every operation gets the stage link as its first argument and does nothing when it is null. It
// turns operations into commands of the stage's two firmware generations, waits for the replies
// with time-outs of their own, and reads every line the stage sends (ParseString, fed by the link
// it listens to).
//
// Generations: major version below 4 speaks the older set, 4 and above the newer one; 4.16 and later
// (v = major * 100 + minor >= 416) also keep factory counters. Until GetID has run the version is 0:
// the older set is used and operations of the newer set only send nothing and say so.
//
// Failures are returned as Result: a port that cannot be opened, a reply that did not come in time,
// a lost port, the operator's stop (StageLink::abortWait), an operation the firmware lacks.

#include "result.h"
#include "stage/protocol.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

namespace orbane::stage {

class StageLink;

class TSLIDORPRO : public QObject {
    Q_OBJECT

public:
    explicit TSLIDORPRO(QObject *parent = nullptr);

    // Time-outs of the replies, in ms (scaled by the link's time scale).
    static constexpr int kIdTimeoutMs = 2000;
    static constexpr int kReplyTimeoutMs = 1000;
    static constexpr int kDumpTimeoutMs = 5000;
    // Stop waits for the stage's stop line at most this long, so a silent stage cannot hold it.
    static constexpr int kStopTimeoutMs = 10000;

    // Reads the lines of this link (the stage's receive event).
    void listenTo(StageLink &link);

    // Identification ("GV", "S-LIDOR" or "PLIVONTERA" within 2000 ms): sets DEVICE, SLVERSION,
    // SLVERSIONL and vh, vl (all 0 and empty first, so a failed identification falls back to the
    // older set). *line gets the identification line when one came.
    Result GetID(StageLink *RS, int &vh, int &vl, QString *line = nullptr);
    Result InitSLP(StageLink *RS);
    // Resets the counters: the factory ones ("eUf") with firmware 4.16 and later when factory is
    // set, otherwise the user ones ("eUD").
    Result InitSLCounter(StageLink *RS, bool factory);
    // Reads the counters ("AEC" within 1000 ms); a key missing from the reply leaves its value.
    Result ReadSLCounter(StageLink *RS, bool factory, std::uint32_t &time, std::uint32_t &distance,
                         std::uint32_t &counter);
    // Newer set: 1 red, 2 yellow, 3 green, anything else off.
    Result SetLED(StageLink *RS, int i);

    // Movements; MSTOP is false from a successful send until the stage reports a stop.
    Result MoveRight(StageLink *RS, std::uint16_t Power);
    Result MoveLeft(StageLink *RS, std::uint16_t Power);
    // MoveLeft when Direction < 0, else MoveRight.
    Result MoveSlidor(StageLink *RS, std::uint16_t Power, int Direction);
    // Newer set only.
    Result SetSpeed(StageLink *RS, std::uint16_t Power);
    // Stops and waits for the stage's stop line (MSTOP), at most kStopTimeoutMs.
    Result Stop(StageLink *RS);
    // Newer set "mH"; the older set moves left at power 1000.
    Result Home(StageLink *RS);
    // Newer set: "POS" within 1000 ms; apos in mm (unchanged without "POS"), the end switches and
    // the motor power.
    Result GetPos(StageLink *RS, double &apos, bool &EndL, bool &EndR, int &pwr);
    // Newer set: asks for the encoder report ("Encoder:" within 1000 ms), which the operator reads
    // in the receive log.
    Result GetEncoder(StageLink *RS);
    // Newer set: to Position (0.01 mm) at Speed (0.01 mm/s). With CheckRS false MSTOP turns false
    // even when the command could not be sent.
    Result GoToPos(StageLink *RS, int Position, int Speed, bool CheckRS);
    Result GoToEncoder(StageLink *RS, int Position, std::uint16_t Power);
    Result GoToEncoderShortD(StageLink *RS, int Position, std::uint16_t Power);

    // Factory defaults of the stage's EEPROM: newer "eFD" ("AED" within 1000 ms); older, five writes
    // of page 0 (10 := 380, 11 := 850, 12 := 1000, 13 := 150, 14 := 1000).
    Result SetEEDefaults(StageLink *RS);
    // Newer: "eFR" and the dump's lines into EE_values until "AEGEND" (5000 ms). Older: addresses
    // 0, 1, 10, 11, 12, 13, 14, 61, 60 into elements 0 to 8 (0 for a value that did not come).
    Result ReadEEDefaults(StageLink *RS);
    // One value of page 0 or 1 (the older set has page 0 only); value is 0 when none came.
    Result ReadEEValue(StageLink *RS, int add, int page, int &value);
    // Newer: "eFP"/"eUP" confirmed by "AEP". Older: the five-step sequence DC, DE, DW, DX, GI, each
    // awaited (1000 ms); every step is sent even when an earlier one went unconfirmed, and the
    // unconfirmed ones are named.
    Result WriteEEValue(StageLink *RS, int add, int page, int value);
    // Older set: "SI" confirmed by "ASI".
    Result GetStopCondition(StageLink *RS, int Speed);

    // Interprets one received line (marks included):
    // 1. "STP" anywhere: MSTOP, stopped(code of the 4th character);
    // 2. else "ASM0000": MSTOP, stopped(0);
    // 3. else "AEG": "AEGEND" sets EEREADEND and emits eepromDumpEnded(); any other "AEG" line stores
    //    its value in EE_values when its address lies in 0x30000 .. 0x3003F;
    // 4. and in any case "EXTERNAL POWER ERROR": MSTOP, externalPowerError(code of the 4th character).
    void ParseString(const QString &s);

    // Kind of stage found by GetID ("SLIDOR", "PLIVONTERA"), empty before.
    const QString &device() const { return DEVICE; }
    // The last line received.
    const QString &response() const { return m_response; }
    StageVersion version() const { return {SLVERSION, SLVERSIONL}; }

    // True when no movement is pending.
    bool MSTOP = true;
    // The stage finished its EEPROM dump ("AEGEND").
    bool EEREADEND = false;
    std::array<std::int32_t, 33> EE_values{};
    std::int32_t SLVERSION = 0;
    std::int32_t SLVERSIONL = 0;

signals:
    // The stage reported a stop: the stop line's 4th character ("STPX ..." gives 'X') or 0 ("ASM0000").
    void stopped(int code);
    void eepromDumpEnded();
    // "EXTERNAL POWER ERROR" with the line's 4th character.
    void externalPowerError(int code);

private:
    Result RSSendString(StageLink *RS, const QByteArray &s);
    Result RSWaitResponse(StageLink *RS, const QString &s, int TimeOut, const QByteArray &sent);
    Result sendAndWait(StageLink *RS, const QByteArray &s, const QString &awaited, int TimeOut);
    // The stage link is there and the firmware speaks the operation's command set; otherwise the
    // operation is refused and nothing is sent (a newer-set one also before identification).
    Result needNewer(StageLink *RS, const char *what) const;
    Result needOlder(StageLink *RS, const char *what) const;
    Result notInCommandSet(const char *what) const;
    Result moveCommand(StageLink *RS, const QByteArray &s);

    QString m_response;
    bool WaitResponse = false;
    QString DEVICE;
};

} // namespace orbane::stage
