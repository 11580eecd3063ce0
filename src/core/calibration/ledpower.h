#pragma once

// LED power on the white tile: the instrument restores every calibration group to its defaults ("ED 3F",
// one confirmation line per group) and then finds, per LED ("CU1" the 365 nm LED, "CU2" the white LED),
// the largest usable drive power; its "CALLEDPOWER" line reports power, signal and UV integral in fixed
// columns. The F365 integration-time offset (-4..4) is written to EE_BASE365 before each LED. Results go
// into the LEDPwrGrid model and CalWProtocol. A "CALLEDPOWER FAILED!" reply fails the step: the
// sequence it belongs to stops and the reply line is shown.

#include "calibration/calibrationrun.h"
#include "calibration/eepromimage.h"

#include <QObject>
#include <QString>

#include <array>

namespace orbane::calibration {

constexpr int kLedF365 = 1;
constexpr int kLedWhite = 2;

// The grid "LEDPwrGrid": 3 rows x 4 columns of text; row 0 the captions, row 1 "365", row 2 "White"
// (SetLEDPwrGridValues), columns 1..3 PWR, SIGNAL, UVInt of the LED of that row.
class LEDPwrGrid : public QObject {
    Q_OBJECT

public:
    static constexpr int kRows = 3;
    static constexpr int kColumns = 4;

    explicit LEDPwrGrid(QObject *parent = nullptr);

    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    // Writes the captions: "", "PWR", "SIGNAL", "UVInt" and the row labels "365", "White".
    void SetLEDPwrGridValues();

signals:
    void changed();

private:
    std::array<std::array<QString, kColumns>, kRows> m_cells;
};

// The fields of a "CALLEDPOWER" line: characters 16..19 power, 22..37 signal, 40..55 UV integral.
struct LedPowerReply {
    QString pwr, signal, uvInt;
};
LedPowerReply parseLedPowerReply(const QString &line);
// The name of the first field ("PWR", "SIGNAL", "UVInt") that does not read as a finite number; empty
// when all do.
QString unreadableField(const LedPowerReply &reply);
// The offset as the word written to EE_BASE365 (16-bit two's complement): -1 -> 0xFFFF.
quint16 offsetWord(int offset);

// One LED (LEDPwrCalibration) inside the caller's procedure: 2000 ms, the offset word, 500 ms, "CU" + led
// (30000 ms for "CALLEDPOWER"). A failed LED, a missing reply, the stop or a lost port end it.
Result LEDPwrCalibration(CalibrationRun &run, session::Procedure &p, LEDPwrGrid &grid, int f365Offset, int aLED,
                         const QString &LEDName);
// LED maximum power (UVPowerCalbtnClick) inside the caller's procedure: "ED 3F" with the five group
// confirmations (each with its own limit; a limit that runs out moves on), 1000 ms, both LEDs, the
// LED power log (SaveMemo(0)). White item 1 is ticked once the first LED was reached.
Result ledMaximumPowerSteps(CalibrationRun &run, session::Procedure &p, LEDPwrGrid &grid, int f365Offset);

// The buttons as calibration procedures of their own: "Maximale LED Power auf Weißkachel " and
// "LEDPWR Kalibration" (the 365 nm LED alone; ticks White item 2).
Result UVPowerCalibration(CalibrationRun &run, LEDPwrGrid &grid, int f365Offset);
Result LEDPWRCalibration(CalibrationRun &run, LEDPwrGrid &grid, int f365Offset);

} // namespace orbane::calibration
