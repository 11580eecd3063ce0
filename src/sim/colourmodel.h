#pragma once

// The instrument's colour channels under UV excitation. The colour sensor sees the emitted light through
// three overlapping filters, each channel with a gain of its own that differs between the two UV LEDs. The firmware scales each raw signal by the stored slope of the excitation
// (10000 = 1.0) and reports that as rgb, and reports XYZ = stored matrix (EE_RGB00 .. EE_RGB22, signed
// words x 10000) x rgb. So the matrix and the slopes the program writes decide the reported colour: with
// the matching matrix and slopes the glass reads its target XYZ.

#include "simmodel.h"

#include <array>

namespace orbane::sim::colour {

// Raw (unscaled) channel signals of light with tristimulus values xyz; never below 0.
std::array<double, 3> sensorSignals(const std::array<double, 3> &xyz, Light light);

struct Report {
    std::array<double, 3> rgb{}, xyz{};
};
// What the firmware reports for a UV measurement of light with tristimulus values xyz.
Report firmwareColour(const SimState &s, const std::array<double, 3> &xyz, Light light);

} // namespace orbane::sim::colour
