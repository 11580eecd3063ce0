#pragma once

// The "PreSettings" page of the calibration window: the colour space with which the instrument converts
// its sensor RGB to XYZ. The list selects one of the 17 spaces (initialised from "CSPACE"); its
// RGB-to-XYZ matrix is shown in XYZMatrix, where it may be edited, and "SET" writes it into the
// instrument (calibration/colour.h).

#include "calibration/calibrationrun.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace orbane::gui {

class Application;

class PreSettingsPage : public QWidget {
    Q_OBJECT

public:
    PreSettingsPage(Application &app, calibration::CalibrationRun &run, QWidget *parent = nullptr);

    // The list refilled and set to "CSPACE", then CSpacelistChange.
    void InitTables();
    void CSpacelistChange();
    void SetCSpaceClick();

    // A refused or failed write: a message box unless replaced (tests).
    std::function<void(const QString &text)> showMessage;

    QComboBox *CSpacelist = nullptr;
    QPushButton *SetCSpace = nullptr;
    QTableWidget *XYZMatrix = nullptr;

signals:
    // The list's index (-1: none selected); the slope grids convert their targets with it.
    void colourSpaceChanged(int index);

private:
    Application &m_app;
    calibration::CalibrationRun &m_run;
};

} // namespace orbane::gui
