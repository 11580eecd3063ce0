#pragma once

// What a command family sees of the simulated instrument: its state, surroundings and physical
// model, the way out for lines that a step builds when it runs, and the faults a command consumes.
// SimInstrument (the engine) provides it; the families never see the engine itself.

#include "simmodel.h"
#include "simstate.h"

#include <QByteArray>
#include <QList>

namespace orbane::sim {

class CommandContext {
public:
    virtual ~CommandContext() = default;

    virtual SimState &state() = 0;
    virtual Environment &environment() = 0;
    virtual SimModel &model() = 0;
    // Firmware version of the banner, 6 characters.
    virtual QByteArray firmwareVersion() const = 0;
    // Sends lines now, through the output faults and the pacing of the line.
    virtual void send(const QList<QByteArray> &lines) = 0;
    // The instrument state changed: a state file should keep it.
    virtual void changed() = 0;
    // True once after "fault ledpower": the next LED power calibration fails.
    virtual bool takeLedPowerFault() = 0;
};

// Records the measurement memory holds at the most.
constexpr int kMemoryCapacity = 2000;

} // namespace orbane::sim
