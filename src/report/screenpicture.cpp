/*
 * Turns a captured display into an image and stores it on disk. The path's extension picks the
 * encoder, the image is encoded completely in memory, and only then are the bytes handed to the
 * file writer.
 */
#include "report/screenpicture.h"

#include "files/atomicfile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

namespace orbane::report {

QImage screenPicture(const link::ScreenImage &screen, const QColor &background) {
    QImage img(kScreenPictureWidth, kScreenPictureHeight, QImage::Format_RGB32);
    img.fill(background);
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    for (int y = 1; y <= link::ScreenImage::kHeight; ++y) {
        if (!screen.rowDrawn(y))
            continue;
        // Display coordinates count from 1 and are used unshifted as image coordinates, so row 0
        // and column 0 keep the background. The cast relies on the 32-bit pixels of Format_RGB32.
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 2; x <= 201; ++x)
            line[x] = screen.at(x, y) ? black : white;
    }
    return img;
}

QString screenPictureFormat(const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Only the text after the last dot counts: "a.png.BMP" gives "bmp".
    return suffix == QLatin1String("png") || suffix == QLatin1String("bmp") ? suffix : QString();
}

Result saveScreenPicture(const QImage &picture, const QString &path) {
    const QString format = screenPictureFormat(path);
    if (format.isEmpty())
        return Result::failure(QStringLiteral("%1: a screen picture is saved as .png or .bmp").arg(path));
    // Encoding into a buffer lets an encoder error return before the target path is touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format.toLatin1());
    // Windows bitmaps without an alpha channel: 24 bits a pixel, as every viewer reads them.
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32)))
        return Result::failure(QStringLiteral("%1: %2").arg(path, writer.errorString()));
    const files::WriteResult w = files::writeFile(path, bytes);
    if (!w)
        return Result::failure(QStringLiteral("%1: %2").arg(path, w.error));
    return Result::success();
}

} // namespace orbane::report
