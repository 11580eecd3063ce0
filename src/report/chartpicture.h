#pragma once

// A chart model drawn as a picture without widgets, for documents made where no window shows the
// chart (the command line's certificates): white background, frame, axes with ticks and labels, each
// visible series in its colour (area series filled with their transparency), the legend below.

#include "records/chartmodel.h"

#include <QImage>
#include <QSize>

namespace orbane::report {

struct ChartPictureOptions {
    QSize size{640, 400};
    double xMin = 400, xMax = 700; // bottom axis
    double yMax = 0;               // left axis maximum; 0: the largest value drawn
    QString title;
};

QImage chartPicture(const ChartModel &chart, const ChartPictureOptions &options = ChartPictureOptions());

} // namespace orbane::report
