#pragma once

// The "White" page of the calibration window: the white-tile sequence, the integration time per pixel,
// the white calibration, the LED power steps and their grid. The page binds controls to the core's
// procedures (calibration/white.h, calibration/ledpower.h) and shows their results; it runs nothing of
// its own. "CheckIT" reads the integration-time table, which the window wires (checkITRequested()).

#include "calibration/white.h"

#include <QString>
#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace orbane::gui {

class Application;

class WhitePage : public QWidget {
    Q_OBJECT

public:
    WhitePage(Application &app, calibration::CalibrationRun &run, QWidget *parent = nullptr);

    // The messages of the sequence ("Prozess wurde abgebrochen.", the finish message, a failed LED's
    // reply line): a message box unless replaced (tests).
    std::function<void(const QString &text, bool critical)> showMessage;

    // The buttons' actions.
    void CalibOnWhiteClick();
    void ITCalbtnClick();
    void WeisskalibratonbtnClick();
    void UVPowerCalbtnClick();
    void LEDPWRCalbtnClick();

    const calibration::WhiteOutputs &outputs() const { return m_out; }

    QGroupBox *WhiteTileGroup = nullptr;
    QPushButton *CalibOnWhite = nullptr;
    QGroupBox *WhiteLedGroup = nullptr;
    QPushButton *ITCalbtn = nullptr;
    QPushButton *Weisskalibratonbtn = nullptr;
    QPushButton *CheckIT = nullptr;
    QLineEdit *TempVISEdit = nullptr;
    QLabel *NoiseLabel = nullptr;
    QPlainTextEdit *Memo3 = nullptr;
    QGroupBox *LedPowerGroup = nullptr;
    QPushButton *UVPowerCalbtn = nullptr;
    QPushButton *LEDPWRCalbtn = nullptr;
    QSpinBox *F365ITOffsetEdit = nullptr;
    QTableWidget *LEDPwrGrid = nullptr;
    // Room for the UV365 peak on the white tile.
    QGroupBox *UV365PeakGroup = nullptr;

signals:
    void checkITRequested();

private:
    void showOutputs();
    // Shows a failed or stopped result: the status bar, and the LED's reply line in a box.
    void finish(const Result &r);

    Application &m_app;
    calibration::CalibrationRun &m_run;
    calibration::WhiteOutputs m_out;
};

} // namespace orbane::gui
