#pragma once

// The group "UVDullness Calibration" of the "Spectral Calibration" page: the UV dullness calibration on
// white security paper (calibration/uvdullness.h). Before each reading the operator is asked to move the
// instrument to another spot of the paper ("Gerät neu Positionieren."); Cancel stops the procedure. The
// curves (reference, average, factor, calibrated) go to the main window's result chart; the panel shows
// how many pixels were written.

#include "calibration/uvdullness.h"

#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;

namespace orbane::gui {

class Application;

class UvDullnessPanel : public QWidget {
    Q_OBJECT

public:
    UvDullnessPanel(Application &app, calibration::CalibrationRun &run, QWidget *parent = nullptr);

    // The repositioning question: a modal message box (OK / Cancel) unless replaced (tests).
    calibration::AskPositioned askPositioned;
    // A failure's message: a message box unless replaced (tests).
    std::function<void(const QString &text)> showMessage;

    void UVDullnessKalibrationbtnClick();

    const calibration::UVDullnessOutputs &outputs() const { return m_out; }

    QGroupBox *UVDullnessGroup = nullptr;
    QPushButton *UVDullnessKalibrationbtn = nullptr;
    QLabel *UVDullnessLabel = nullptr;

private:
    Application &m_app;
    calibration::CalibrationRun &m_run;
    calibration::UVDullnessOutputs m_out;
};

} // namespace orbane::gui
