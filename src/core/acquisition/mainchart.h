#pragma once

// The main window's spectral charts as data: series roles, the curve colour table, display ranges,
// the clear operations and the CIE overlay. The window shows these models; the command line and the
// tests use them without a screen.

#include "acquisition/chartmodel.h"

#include <array>
#include <cstdint>

namespace orbane::acquisition {

// 24 curve colours (0xRRGGBB); entry 0 (white) is never used for curves.
extern const std::array<std::uint32_t, 24> Farbtabelle;

// Creates the 26 series of a spectral chart (ResChart or UVDChart) with their design titles and kinds.
void setUpSpectralChart(ChartModel &chart);
// Display ranges: 0 full (310..880, automatic), 1 VIS (400..700, 1.05 x MaxVIS or 1), 2 UV-VIS
// (310..700, automatic), 3 IR (650..880, 1.05 x MaxIR or 1). Returns the caption of the range button.
QString DisplayGraphRange(ChartModel &chart, int visGraph);
// Clear operations of the main window.
void ClearChart(ChartModel &resChart, ChartModel *freqChart, int visGraph);
void ClearUVDChart(ChartModel &uvdChart);
void ClearNumberedChart(ChartModel &chart); // VIS REL and phosphorescence charts: titles "1".."15"
// CIE overlay on or off (scaled once to the current left-axis maximum).
void CIEOverlay(ChartModel &resChart, bool on);
// The UV-dullness window from the user EEPROM values.
void UVDullnessWindow(ChartModel &uvdChart, int start, int end, int level, int decay, int rest);

} // namespace orbane::acquisition
