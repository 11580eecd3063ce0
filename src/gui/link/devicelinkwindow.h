#pragma once

// The device-link window: the receive log and the service console's pages. It is a view of the
// core's device link; the link itself lives in the application.

#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace orbane::gui {

class Application;
class ChartView;
class StagePage;

class RSFormWindow : public QWidget {
    Q_OBJECT

public:
    explicit RSFormWindow(Application *app);

    QListView *RxMemo = nullptr;
    QTabWidget *Pages = nullptr;
    QLineEdit *FreeText = nullptr;
    QButtonGroup *COMRadiogrp = nullptr;
    // Arguments of the console's test commands.
    QSpinBox *AVGEdit = nullptr, *CurveNum = nullptr, *ColorModeEdit = nullptr;
    QLineEdit *PowerEdit = nullptr, *FunctionSetEdit = nullptr;
    QComboBox *KanalEdit = nullptr;
    QCheckBox *DiffZero = nullptr;
    // The service console's controls.
    QButtonGroup *QMLEDGrp = nullptr;
    QLabel *pwrlabel = nullptr, *Rauschen = nullptr, *DensLabel = nullptr;
    QLineEdit *DelayEdit = nullptr, *CountEdit = nullptr, *AVGCEdit = nullptr, *LabelEdit = nullptr,
              *PeaknmEdit = nullptr, *FilterbreiteEdit = nullptr, *Edit1 = nullptr;
    QComboBox *CHn = nullptr;
    QSpinBox *GainEdit = nullptr, *SeriesEdit = nullptr;
    QCheckBox *Statbx = nullptr, *zyklisch = nullptr, *UseFilterbx = nullptr;
    QTableView *LabGrid = nullptr;
    QProgressBar *ConsoleProgress = nullptr;
    // Remaining steps of the stage page's measurement cycle (on the "Lab" page).
    QLabel *CounterLabel = nullptr;
    // The "SLP" page: the linear stage and its measurement cycles.
    StagePage *SLPpage = nullptr;
    // Asks before the test-mode series starts; a test may answer in its place.
    std::function<bool()> confirmTestSeries;

    // The point-by-point test command of an LED (1 "IU", 2 "IW", 0 "IF", 4 "IK") with the arguments
    // of the console's controls, as its buttons send it.
    QByteArray testCommand(int led) const;

    // COM page: connect to the port chosen in the page's radio group and identify once.
    void FindCOMbtnClick();
    // The console's operations.
    void AVG365Click();
    void TMTDbtnClick();
    void GetADCIntClick();
    void TestLEDPwrInbtnClick();
    void PowerEditChange();
    void SaveLabGridClick();
    void CopyLabTablebtnClick();
    void SpeedButton1Click();

protected:
    // A measurement cycle running when the window closes ends after its current step: without the
    // window its "Stop" could not be reached.
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *commandPage();
    // The CVI test measurements (IU, IW, IF, IK) with their arguments and the AVG repetition count.
    QWidget *testMeasurements(QWidget *page);
    // "KR" with a colour mode, "KF" with a function set and the phosphorescence series "FP1050A20".
    QWidget *argumentCommands(QWidget *page);
    // Sends a command as often as AVGEdit says, 5 s apart, as one procedure of the session.
    void sendRepeated(const QByteArray &command);
    QWidget *comPage();
    // The console's own controls on the command page (LED, ADC, averaging, statistics, filter).
    QWidget *consoleBox(QWidget *page);
    QWidget *chartPage();
    QWidget *labPage();
    // The ADC arguments from the console's controls.
    void adcArgs(int *led, int *channel, int *channel2, int *power, int *delay, int *count) const;
    Application *m_app;
    ChartView *m_consoleChart = nullptr;
    bool m_testSeriesRunning = false;
    bool m_saveAfterTestSeries = false; // the test series' button was pressed again while it ran
};

} // namespace orbane::gui
