#pragma once

// The main window's spectral charts as data: series roles, the curve colour table, display ranges,
// the clear operations and the CIE overlay. The window shows these models; the command line and the
// tests use them without a screen.

#include "records/chartmodel.h"
#include "analysis/phosphorescence.h"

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
// With accumulated curves ("ALL") the VIS and IR ranges follow `MaxVIS` and `MaxIR`, which a reference
// load or a reset leaves at the newest curve only: raises them to the largest values of every shown
// measured curve (strictly between 400 and 700 nm, above 651 nm), so that no older curve is clipped.
void coverShownCurves(ChartModel &chart);
// "ALL" into the curve counter (the "ALL" and "True Color" boxes): the reader's cyclic flag follows
// it, and the counter is 0 when curves accumulate (the next one goes to curve 1), else -1 (the next
// measurement starts again).
void mirrorAll(int &gCurve, bool &zyklisch, bool all);
// What the "Clear" buttons of the spectral, VIS-REL and phosphorescence pages do before they clear
// their chart: MaxVIS := 0, then mirrorAll.
void resetCurveCounter(int &gCurve, bool &zyklisch, bool all);
// Clear operations of the main window.
void ClearChart(ChartModel &resChart, ChartModel *freqChart, int visGraph);
void ClearUVDChart(ChartModel &uvdChart);
void ClearNumberedChart(ChartModel &chart); // VIS REL and phosphorescence charts: titles "1".."15"
// CIE overlay on or off (scaled once to the current left-axis maximum).
void CIEOverlay(ChartModel &resChart, bool on);
// The UV-dullness window from the user EEPROM values.
void UVDullnessWindow(ChartModel &uvdChart, int start, int end, int level, int decay, int rest);

// Legend click (VIS range): MaxVIS := the largest y with x > 400 nm over the active series; the left
// axis goes to 1.05 x MaxVIS (1 when MaxVIS <= 1) and the range to VIS.
void LegendClick(ChartModel &resChart);
// Click on the left axis (VIS range): its maximum := 1.1 x the largest y with 400 <= x <= 700 nm.
void LeftAxisClick(ChartModel &resChart);
// The calibration reference curve ("ORBANEF365F256.txt"): into the UV-dullness series, titled "REF",
// visible even when the file cannot be read (then empty). False when the file could not be opened.
bool LoadCalibrationReference(ChartModel &resChart, const QString &path);

// The phosphorescence page: the model spectrum at 15 times q * it (q = 0..14) into the 15 series of
// the chart (400..700 nm), and their colour values X, Y, Z (weighted with W and the 10-degree
// functions, divided by the largest value at t = 0). False (nothing drawn) when that value is not
// positive.
bool PHSpectrumDraw(const analysis::PHSAnalysis &model, ChartModel &phfChart, double it, std::array<double, 15> &X,
                    std::array<double, 15> &Y, std::array<double, 15> &Z);
// The 15 rows of the colour strip (0xRRGGBB), top row = end of excitation.
std::array<std::uint32_t, 15> FillColorShading(const std::array<double, 15> &X, const std::array<double, 15> &Y,
                                               const std::array<double, 15> &Z, int colourSpace);

} // namespace orbane::acquisition
