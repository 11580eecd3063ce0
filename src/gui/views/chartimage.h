#pragma once

// A chart view as a picture, as the operator sees it, and the chart pictures of the factory folder
// ("FACTORYCALIBRATION"): the main window's result chart saved under the instrument's serial number
// and the picture's suffix, so every picture of one instrument has the same size.

#include "result.h"

#include <QImage>
#include <QString>

namespace orbane::gui {

class Application;
class ChartView;

// The view redrawn from its model and grabbed at its current size.
QImage chartImage(ChartView *view);
// The picture written to path (the format follows the suffix: ".bmp" a 24-bit bitmap, ".png"),
// through a temporary file; the folder is created when missing.
Result saveChartImage(ChartView *view, const QString &path);

// Size of the main window while calibration pictures are taken.
constexpr int kCalibrationWindowWidth = 1024, kCalibrationWindowHeight = 699;

struct SavedPicture : Result {
    QString fileName;
    SavedPicture() = default;
    SavedPicture(const Result &r) : Result(r) {}
};
// The main window's result chart as calibration picture `index` (0..11, see
// verify::calibrationPictureSuffix) of the device record's serial number: the main window is set to
// 1024 x 699 with its spectral page shown, then the chart is saved as a bitmap. Fails for an index
// outside the table, a serial that is not letters and digits, or a file that cannot be written.
SavedPicture SaveCalImg(Application *app, int index);

} // namespace orbane::gui
