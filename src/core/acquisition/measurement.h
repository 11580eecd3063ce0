#pragma once

// Measuring: the measurement modes with their commands, and the one sequence every measurement button
// and the command line use to measure a spectrum into a chart and wait for it.

#include "records/chartmodel.h"
#include "result.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace orbane::link {
class TRSFrm;
}
namespace orbane::settings {
class ConnectIni;
}

namespace orbane::acquisition {

class SpectralReader;

enum class MeasureMode { F256, F365, VIS, PH365, TRANS, UVD256, UVD365 };

struct ModeInfo {
    MeasureMode mode;
    const char *name;  // as the buttons and the command line name it
    bool showPeaks;    // peak areas drawn for this mode
};

const std::array<ModeInfo, 7> &measureModes();
const ModeInfo &modeInfo(MeasureMode m);
std::optional<MeasureMode> modeByName(const QString &name); // case-insensitive
// "F256, F365, VIS, PH365, TRANS, UVD256, UVD365" for usage lines.
QString modeNames();

// The command of a mode. TRANS takes its integration step (TRANSIT) and UV dullness its variant
// (LabUeFO) from the configuration; a TRANSIT that is not an integer is an error.
std::optional<QByteArray> measureCommand(MeasureMode m, const settings::ConnectIni &ini, QString *error = nullptr);

struct MeasureRequest {
    QByteArray command;        // without ESC and CR LF
    QString name;              // what the operator calls it ("F365"); the command when empty
    ChartModel *target = nullptr; // the chart the spectrum is drawn into
    bool showPeaks = true;
    bool accumulate = false;      // keep the curve counter and the scale (successive curves)
    bool acceptRecord = true;     // enter the instrument's colour record into the table
    bool remember = true;         // becomes the last measurement command (repeated by the device test)
    int timeoutMs = 160000;       // the two 80 s phases of the spectral wait
};

struct MeasureResult : Result {
    int curve = -1; // the curve the spectrum went to
    MeasureResult() = default;
    MeasureResult(const Result &r) : Result(r) {}
};

// Selects the target, sends the command and waits until the spectral block it starts has ended (not
// first for the start: a fast instrument's block may be over before the wait begins). Fails when the
// port cannot be opened, no block ends in time, the port is lost or the waits are stopped.
// How messages name a measurement: "F365 (FS10000)", or the command alone when it has no other name.
QString measurementName(const MeasureRequest &request);
MeasureResult measureSpectrum(link::TRSFrm &link, SpectralReader &reader, const MeasureRequest &request);

} // namespace orbane::acquisition
