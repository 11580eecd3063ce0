/*
 * Turns a chart view into a picture and writes it to disk, reporting problems as a failed result.
 * The picture is grabbed and encoded in memory before the file is written. The calibration variant
 * resolves its path first, so a refused index or serial number leaves the main window untouched.
 */
#include "views/chartimage.h"

#include "app/application.h"
#include "app/mainwindow.h"
#include "files/atomicfile.h"
#include "records/devicerecords.h"
#include "verify/referenceglass.h"
#include "views/chartview.h"
#include "views/spectralpage.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTabWidget>

namespace orbane::gui {

QImage chartImage(ChartView *view) {
    if (!view)
        return QImage();
    // Refreshes the curves and places the peak labels now; a plain refresh leaves the labels to a
    // timer, too late for this grab.
    view->prepareForPicture();
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

Result saveChartImage(ChartView *view, const QString &path) {
    const QImage image = chartImage(view);
    if (image.isNull())
        return Result::failure(QStringLiteral("no chart to save"));
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return Result::failure(QStringLiteral("cannot create the folder %1").arg(info.absolutePath()));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Only "png", in either case, selects PNG: "a.PNG" becomes PNG, while "a.jpg" or no suffix
    // gives BMP data.
    const QByteArray format = info.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0 ? "PNG" : "BMP";
    if (!image.save(&buffer, format.constData()))
        return Result::failure(QStringLiteral("cannot encode the picture %1").arg(path));
    const files::WriteResult w = files::writeFile(path, bytes);
    if (!w)
        return Result::failure(QStringLiteral("cannot write %1: %2").arg(path, w.error));
    return Result::success();
}

SavedPicture SaveCalImg(Application *app, int index) {
    const auto path = verify::calibrationPictureFile(app->Homedir(), ORBANE.sn, index);
    if (!path)
        return Result::failure(
            verify::calibrationPictureSuffix(index).isEmpty()
                ? QStringLiteral("no calibration picture %1").arg(index)
                : QStringLiteral("the serial number \"%1\" is not letters and digits: no picture saved").arg(ORBANE.sn));
    TFrmMain *main = app->FrmMain;
    // A maximised or full-screen window would not take the fixed size, so those states are cleared
    // before resizing.
    main->setWindowState(main->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    main->resize(kCalibrationWindowWidth, kCalibrationWindowHeight);
    main->SPPages->setCurrentWidget(main->SpectralCurvePage);
    SavedPicture out = saveChartImage(main->SpectralCurvePage->ResChart, *path);
    // The name is filled in only on success, so a failed result carries an empty one.
    if (out.ok)
        out.fileName = *path;
    return out;
}

} // namespace orbane::gui
