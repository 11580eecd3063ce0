#pragma once

// The "CreateCFiles" page of the calibration window: C declarations for the instrument firmware made from
// the sensor's RGB filter curves ("RGB .h") and from chosen columns of the CIE table ("xyz .h", columns
// checked in CreatChbx), shown in h_fileMemo; "Copy" puts the memo on the clipboard. The generators are
// the core's (calibration/cfiles.h).

#include "calibration/calibrationrun.h"

#include <QWidget>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QLabel;

namespace orbane::gui {

class Application;

class CFilesPage : public QWidget {
    Q_OBJECT

public:
    CFilesPage(Application &app, calibration::CalibrationRun &run, QWidget *parent = nullptr);

    void CreateRGBbtnClick();
    void CreateXYZClick();
    void Copyh_FileMemoClick();

    QPushButton *CreateRGBbtn = nullptr, *CreateXYZ = nullptr, *Copyh_FileMemo = nullptr;
    QListWidget *CreatChbx = nullptr;
    QPlainTextEdit *h_fileMemo = nullptr;
    // Why the memo stayed empty (a missing file, a line with wrong columns).
    QLabel *CFilesNote = nullptr;

private:
    void show(const Result &r, const QStringList &lines);

    Application &m_app;
};

} // namespace orbane::gui
