#pragma once

// The group "ORBANE Anpassung RGB Kalibration" of the "Spectral Calibration" page: the colour slopes of
// the reference glass for F365 and F256. The grids show the core's SlopeGrids (targets from
// ORBANECAL.INI converted with the chosen colour space, signals and slopes after a measurement); the
// operator may edit the XYZ column and recompute the targets. The buttons run the core's slope
// measurements (calibration/colour.h).

#include "calibration/colour.h"

#include <QGroupBox>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace orbane::gui {

class Application;

class ColourSlopePanel : public QGroupBox {
    Q_OBJECT

public:
    ColourSlopePanel(Application &app, calibration::CalibrationRun &run, QWidget *parent = nullptr);

    // The colour space of the target conversion (the PreSettings page's list).
    void setColourSpace(int index);
    int colourSpace() const { return m_space; }
    calibration::SlopeGrids &grids() { return m_grids; }

    // Fills both grids from ORBANECAL.INI; a target that is not a number is shown in TargetNote.
    void SetSlopeGridValues();
    void UpdateSignalsClick();
    void Mess365calClick();
    void Mess256calClick();

    // A failed measurement's message: a message box unless replaced (tests).
    std::function<void(const QString &text)> showMessage;

    QTableWidget *SlopeGrid = nullptr, *Slope255Grid = nullptr;
    QPushButton *Mess365calbtn = nullptr, *Mess256calbtn = nullptr;
    QToolButton *UpdateSignals = nullptr;
    QLineEdit *EETEMP0Edit = nullptr, *EETemp1Edit = nullptr;
    QLabel *TargetNote = nullptr;

private:
    void showGrids();
    void finish(const Result &r);

    Application &m_app;
    calibration::CalibrationRun &m_run;
    calibration::SlopeGrids m_grids;
    int m_space = calibration::kDefaultColourSpace;
    bool m_showing = false;
};

} // namespace orbane::gui
