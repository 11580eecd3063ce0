#pragma once

// The device-link window's "SLP" page: connects the linear stage on a port of its own, moves it by
// hand, reads its position and runs measurement cycles (test measurements of the spectrometer with a
// stage step between them). It is a view over the application's stage::StageControl: the stage link's
// receive log, the driver's operations and the cycle with its table. Every failed operation is shown
// in the window's status line.

#include "result.h"

#include <QString>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QSlider;
class QTableView;

namespace orbane::gui {

class Application;
class RSFormWindow;

class StagePage : public QWidget {
    Q_OBJECT

public:
    StagePage(Application *app, RSFormWindow *window);

    // The stage's port: items 0..7 "com1".."com8", then the demo stage.
    QButtonGroup *Comgrp = nullptr;
    static constexpr int kDemoItem = 8;
    QPushButton *ConnectRSBtn = nullptr, *GetSLPIDbtn = nullptr, *POSbtn = nullptr, *GetEncoderbtn = nullptr;
    QPushButton *MoveHomebtn = nullptr, *Leftbtn = nullptr, *Stopbtn = nullptr, *Rightbtn = nullptr;
    QPushButton *Gotoposbtn = nullptr, *GoToEncoderbtn = nullptr;
    QPushButton *Messzyklus = nullptr, *Stopmesszyklus = nullptr, *SaveCyclebtn = nullptr;
    QLabel *PosLabel = nullptr;
    QSlider *Speedbar = nullptr;
    QLineEdit *SPEEDEdit = nullptr, *POSEdit = nullptr, *EncoderEdit = nullptr, *AnzahlMess = nullptr;
    // "IU", "IW", "IF": the test measurement of the cycle.
    QButtonGroup *IUIWIFbx = nullptr;
    QListView *SLPMemo = nullptr;
    QTableView *CycleGrid = nullptr;
    QProgressBar *CycleProgress = nullptr;
    // Asks for the file the cycle table is saved to (empty: cancelled); a test may answer in its place.
    std::function<QString()> chooseCycleFile;
    // Asks whether the unsaved spectra of the last cycle may be discarded for a new one; a test may answer.
    std::function<bool(const QString &question)> confirmDiscard;

    // The device path of a port item ("" when none is assigned), the demo stage's name for kDemoItem.
    QString portPath(int item) const;
    // The manual movement power: the track bar's position scaled to 0..1023.
    int movePower() const;

    void ConnectRSBtnClick();
    void GetSLPIDbtnClick();
    void LeftbtnClick();
    void RightbtnClick();
    void StopbtnClick();
    void MoveHomebtnClick();
    void GotoposbtnClick();
    void GoToEncoderbtnClick();
    void POSbtnClick();
    void GetEncoderbtnClick();
    void MesszyklusClick();
    void StopmesszyklusClick();
    void SaveCyclebtnClick();
    // True while the table holds spectra that were not saved since they were measured.
    bool unsavedSpectra() const { return m_unsaved; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *portBox();
    QWidget *commandBox();
    QWidget *cycleBox();
    // Until the operator picks a port: the demo stage when the spectrometer is the demo instrument,
    // else "com2". Also refreshes the items' tool tips with their paths.
    void updatePorts();
    void setStatus(const QString &text);
    // Shows a failed operation as "what: why"; true when it went well.
    bool shown(const Result &r, const QString &what);

    Application *m_app;
    RSFormWindow *m_window;
    bool m_portChosen = false;
    bool m_unsaved = false;
};

} // namespace orbane::gui
