#pragma once

// The calibration window's "Lumilass" page: the local wavelength polynomial fitted through the peaks of
// the blue, green and red Lumilass glasses. A view over a calibration::Lumilass (chart and peak table)
// and the link's polynomial grids; every button starts a core procedure of calibration/wavelength.h.

#include "calibration/calibrationrun.h"
#include "calibration/wavelength.h"
#include "result.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QTableWidget;
class QTableView;
class QPlainTextEdit;

namespace orbane::gui {

class Application;
class ChartView;

class LumilassPage : public QWidget {
    Q_OBJECT

public:
    LumilassPage(Application &app, calibration::CalibrationRun &run, QWidget *parent = nullptr);

    calibration::Lumilass &data() { return m_lumi; }

    // Shows a message to the operator (a message box); replaceable for tests.
    std::function<void(const QString &text, bool critical)> showMessage;

    void HamamatsubtnClick();
    void LumilessbtnClick();
    void GetWavelengthbtnClick();
    void measureGlass(int glass); // BlaubtnClick, GruenbtnClick, RotbtnClick
    void CalcbtnClick();
    void ResetLocalPolybtnClick();
    void WriteLocalPolyToEEClick();
    void ClearGraphbtnClick();
    void Button3Click();
    void PeakPolyResetbtnClick();

    QPushButton *Hamamatsubtn = nullptr, *Lumilessbtn = nullptr, *GetWavelengthbtn = nullptr, *Blaubtn = nullptr,
                *Gruenbtn = nullptr, *Rotbtn = nullptr, *Calcbtn = nullptr, *ResetLocalPolybtn = nullptr,
                *WriteLocalPolyToEE = nullptr, *ClearGraphbtn = nullptr, *Button3 = nullptr,
                *PeakPolyResetbtn = nullptr;
    QTableWidget *PolyLocalGrid = nullptr, *PeakPolyGrid = nullptr;
    QTableView *PeakGrid = nullptr;
    ChartView *LumiChart = nullptr;
    QPlainTextEdit *Memo4 = nullptr;

private:
    // The link's grids into the tables, and an edited cell back.
    void showPolynomials();
    void cellEdited(QTableWidget *grid, int row);
    // A failure (not a stop) as a message and in the status bar; a success message when given.
    void finish(const Result &r, const QString &done = QString());

    Application &m_app;
    calibration::CalibrationRun &m_run;
    calibration::Lumilass m_lumi;
    bool m_showing = false;
};

} // namespace orbane::gui
