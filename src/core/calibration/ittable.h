#pragma once

// The white integration-time table as the spectral page and the White page use it: 72 longs at
// 0x726B0, one byte per sensor pixel with the integration-time step in its low nibble, the lowest pixel
// of a long in its least significant byte. Read whole ("CheckIT"), one pixel's step read, one pixel's
// step written back into its long. A long that was not read is never written back: the write of a
// step reads its long first and sends nothing when that read fails.

#include "calibration/calibrationrun.h"
#include "calibration/eepromimage.h"

#include <optional>

namespace orbane::calibration {

constexpr int kWhiteITLongs = kWhiteITPixels / 4;
constexpr int kMaxITStep = 15;

// The long that holds pixel p.
std::uint32_t itLongAddress(int pixel);
// The step of pixel p in the long that holds it.
int itStep(std::uint32_t longValue, int pixel);
// The long with pixel p's byte replaced by step (its high nibble becomes 0).
std::uint32_t withITStep(std::uint32_t longValue, int pixel, int step);
// A step as typed: a whole number 0..15 (a decimal comma or point is rounded). Empty, with *why set,
// for anything else; a step is never clipped to its nibble.
std::optional<int> itStepValue(const QString &text, QString *why);

// "CheckIT": the 72 longs one by one; each read long sets its four pixels in the image and the
// integration-time curve of the link chart (points pixel, step). A long that does not come leaves its
// pixels marked as not read; five silent reads in a row, a stop or a lost port end it.
Result readITTable(CalibrationRun &run, EepromImage &image);
// "Read IT": the step of pixel p from its long.
Result readITStep(CalibrationRun &run, EepromImage &image, int pixel, int *step);
// "WriteIT": reads pixel p's long, replaces its byte by step and writes the long back.
Result writeITStep(CalibrationRun &run, EepromImage &image, int pixel, int step);

} // namespace orbane::calibration
