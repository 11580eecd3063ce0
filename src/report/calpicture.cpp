/*
 * Renders the run's result chart, encodes it as BMP in memory and passes the bytes to the file
 * writer only when the encoding succeeded.
 */
#include "report/calpicture.h"

#include "calibration/protocolfiles.h"
#include "files/atomicfile.h"
#include "report/chartpicture.h"

#include <QBuffer>

namespace orbane::report {

QImage calibrationPicture(const ChartModel &chart) {
    ChartPictureOptions o;
    o.size = QSize(1024, 600);
    o.xMin = 310;
    o.xMax = 880;
    // A yMax left at 0 makes chartPicture find the maximum from the data.
    if (!chart.left.automaticMaximum)
        o.yMax = chart.left.maximum;
    return chartPicture(chart, o).convertToFormat(QImage::Format_RGB888);
}

QString saveCalibrationPicture(calibration::CalibrationRun &run, int index) {
    const QString path = calibration::calImgPath(run, index);
    if (path.isEmpty() || !run.makeProtocolFolder())
        return QString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!calibrationPicture(run.session().ResChart).save(&buffer, "BMP") || !files::writeFile(path, bytes))
        return QString();
    return path;
}

void installCalibrationPictures(calibration::CalibrationRun &run) {
    // The lambda keeps a reference to the run that stores it, so that run must stay at its address
    // while the callback can be called.
    run.saveCalImg = [&run](int index) { return saveCalibrationPicture(run, index); };
}

} // namespace orbane::report
