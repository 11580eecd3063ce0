#pragma once

// The screen capture: the instrument's display (200 x 96 pixels) as a picture, captured once or every
// second, saved as a bitmap or PNG, copied, zoomed, on a chosen background colour. The capture is the
// session's procedure; the picture comes from the link's screen image while the dump arrives.

#include "result.h"

#include <QImage>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace orbane::gui {

class Application;

class TScreenShotFrm : public QWidget {
    Q_OBJECT

public:
    explicit TScreenShotFrm(Application *app);

    // Sizes of the picture and heights of the window, normal and zoomed.
    static constexpr QSize kNormalPicture{204, 99}, kZoomedPicture{604, 290};
    static constexpr int kNormalHeight = 300, kZoomedHeight = 510;
    static constexpr int kRefreshMs = 1000;

    void GetScreenClick();
    void Timer1Timer();
    void BitBtn1Click();
    void SaveScreenClick();
    void CopyScreenClick();
    void ColorBox1Change();
    void ZoombtnClick();
    void UnzoombtnClick();

    // The picture at its own size (204 x 99), as saved and copied.
    const QImage &picture() const { return m_picture; }
    QColor background() const;
    // Writes the picture to path (.bmp or .png); the result is also shown.
    Result saveTo(const QString &path);

    QLabel *QMImage = nullptr;
    QComboBox *ColorBox1 = nullptr;
    QPushButton *GetScreen = nullptr, *SaveScreen = nullptr, *CopyScreen = nullptr, *Zoombtn = nullptr,
                *Unzoombtn = nullptr, *BitBtn1 = nullptr, *Closebtn = nullptr;
    QTimer *Timer1 = nullptr;
    // The outcome of the last capture or save.
    QLabel *ScreenStatus = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void capture(int timeoutMs);
    void redraw();
    void showResult(const Result &r, const QString &done = QString());
    void setPictureSize(QSize size, int windowHeight);

    Application *m_app;
    QImage m_picture;
    QTimer *m_redraw = nullptr;
};

} // namespace orbane::gui
