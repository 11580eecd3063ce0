#include "chartpicture.h"

namespace orbane::report {

QImage chartPicture(const ChartModel &, const ChartPictureOptions &options) {
    QImage img(options.size, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

} // namespace orbane::report
