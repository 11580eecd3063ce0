#pragma once

// The captured display as a picture, for the capture window, the clipboard, the picture files and the
// command line. The picture is 204 x 99 pixels with the display's 200 x 96 pixels at x = 2..201,
// y = 1..96: set pixels black, clear ones white. The border and the rows no dump has drawn yet show
// the background colour.

#include "link/screenimage.h"
#include "result.h"

#include <QColor>
#include <QImage>
#include <QString>

namespace orbane::report {

constexpr int kScreenPictureWidth = 204, kScreenPictureHeight = 99;
// The picture's background until the operator chooses another one.
inline QColor defaultScreenBackground() {
    return QColor(0xC0, 0xC0, 0xC0);
}

QImage screenPicture(const link::ScreenImage &screen, const QColor &background = defaultScreenBackground());

// The file type a path asks for by its extension (either case): "png", "bmp", or empty for any other.
QString screenPictureFormat(const QString &path);
// Writes the picture as PNG or Windows bitmap (24 bits a pixel) by the path's extension, replacing
// the file as a whole; a failure names the path and the system's reason.
Result saveScreenPicture(const QImage &picture, const QString &path);

} // namespace orbane::report
