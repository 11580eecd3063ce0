#pragma once

// The UV glass share of the "Spectral Calibration" page (group "Spektralkalibration UV LED"): the UV365H
// spectral calibration, the UV256 intensity calibration, the two instrument buttons "I" (keep the last
// F365 integral as the emission reference) and "R" (report the calibrated LED power), and the fields the
// procedures fill. And the White page's UV365 peak: the F365 emission on the white tile. Both bind
// controls to the core's procedures (calibration/uvcalibration.h) and show their results.

#include "calibration/uvcalibration.h"

#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace orbane::gui {

class Application;

class UvGlassPanel : public QWidget {
    Q_OBJECT

public:
    UvGlassPanel(Application &app, calibration::CalibrationRun &run, QWidget *parent = nullptr);

    // A failed run's message: a message box unless replaced (tests).
    std::function<void(const QString &text)> showMessage;

    void UV365HCalibrationbtnClick();
    void UV256SpektralkalibrationbtnClick();
    void SaveF365EmissionbtnClick();
    void GetCALLEDPWRbtnClick();

    // What the group shows; the UV sequence fills the same fields.
    calibration::UvOutputs &outputs() { return m_out; }
    void showOutputs();

    QGroupBox *UvLedGroup = nullptr;
    QPushButton *UV365HCalibrationbtn = nullptr;
    QPushButton *UV256Spektralkalibrationbtn = nullptr;
    QToolButton *SaveF365Emissionbtn = nullptr;
    QToolButton *GetCALLEDPWRbtn = nullptr;
    QLineEdit *Temp365Edit = nullptr;
    QLineEdit *Temp256Edit = nullptr;
    QLineEdit *IntVisF365Edit = nullptr;
    QLineEdit *IntVis256Edit = nullptr;
    QLineEdit *IntGlasEdit = nullptr;
    QLineEdit *F256zuF365Edit = nullptr;

private:
    void finish(const Result &r);

    Application &m_app;
    calibration::CalibrationRun &m_run;
    calibration::UvOutputs m_out;
};

// The content of the White page's group "UV365 Peak": its button and the integral field.
class Uv365PeakBox : public QWidget {
    Q_OBJECT

public:
    Uv365PeakBox(Application &app, calibration::CalibrationRun &run, QWidget *parent = nullptr);

    // The operator's answer to "ORBANE auf Weiß Probe positionieren und YES klicken.": a Yes/No box
    // unless replaced (tests).
    std::function<bool()> askPositioned;
    std::function<void(const QString &text)> showMessage;

    void UV365PeakbtnClick();
    const calibration::UvOutputs &outputs() const { return m_out; }

    QPushButton *UV365Peakbtn = nullptr;
    QLineEdit *IntWEdit = nullptr;

private:
    Application &m_app;
    calibration::CalibrationRun &m_run;
    calibration::UvOutputs m_out;
};

} // namespace orbane::gui
