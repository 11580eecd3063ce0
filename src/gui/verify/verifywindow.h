#pragma once

// The verification window: connect the instrument, choose the target by its serial number, measure
// F256, F365 and VIS, compare with the target (grids, dE, chart), then the certificate and the history
// row. The "History" page shows the stored verifications. The window is a view over a
// verify::Verification and the core's procedures; it holds no protocol logic.

#include "result.h"
#include "verify/historystore.h"
#include "verify/verification.h"
#include "verify/verifyprocedures.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QFrame;

namespace orbane::gui {

class Application;
class ChartView;

class TVerifyFrm : public QWidget {
    Q_OBJECT

public:
    explicit TVerifyFrm(Application *app);
    ~TVerifyFrm() override;

    verify::Verification &data() { return m_v; }
    verify::VerifyPauses pauses;

    // The "Verify" menu item: opens the history and shows the window. False (and a message) when the
    // history cannot be opened; the window is shown all the same, its "Report" keeps the certificate.
    bool openFromMenu();

    void SetLanguage();
    void ClearGrid() { m_v.ClearGrid(); }
    Result ReadVerifyXML(const QString &fn);
    Result WriteVerifyXML(const QString &fn);
    Result AddToDBGrid(const QString &reportfn, const QString &device, const QDateTime &adt);

    void ORBANEConnectbtnClick();
    void ClearGraphbtnClick();
    void MeasurebtnClick();
    void VerifyPDFbtnClick();
    void KonfigPeakbtnClick();
    void SaveChartbtnClick();
    void measureButton(int led);
    void OpenPDFClick();
    // Re-reads the history into the grid.
    void refreshHistory();

    // Replaceable for tests: the serial-number question (empty: cancelled) and the viewer.
    std::function<QString(const QString &current)> askSerial;
    // The viewer returns false when no viewer could be started.
    std::function<bool(const QString &file)> openDocument;
    // Puts the instrument's spectral settings back when the program ends while connected.
    void restoreOnExit();

    // The last certificate written and the last outcome shown.
    QString lastReport;
    QLabel *VerifyStatus = nullptr;

    QTabWidget *PageControl = nullptr;
    ChartView *ResChart = nullptr;
    QTableWidget *PeakGrid256 = nullptr, *PeakGrid365 = nullptr, *VISGrid = nullptr, *VerifyGrid = nullptr;
    QLabel *dE256 = nullptr, *dE365 = nullptr, *dEVIS = nullptr;
    QLabel *CurrentDeviceLabel = nullptr, *TARGETLabel = nullptr, *DeviceLabel = nullptr, *BatStatus = nullptr;
    QLabel *VerdictLabel = nullptr, *BatteryCaption = nullptr;
    QPushButton *ORBANEConnectbtn = nullptr, *ClearGraphbtn = nullptr, *Measurebtn = nullptr, *VerifyPDFbtn = nullptr,
                *KonfigPeakbtn = nullptr, *Closebtn = nullptr, *SaveChartbtn = nullptr, *MessWhitebtn = nullptr,
                *MessF256btn = nullptr, *MessF365btn = nullptr, *OpenPDF = nullptr;
    QFrame *FactoryPanel = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void showData();
    void showResult(const Result &r, const QString &done = QString());
    void setStatus(const QString &text);
    void enableSteps();
    Result openHistory();
    void openInViewer(const QString &file);

    Application *m_app;
    verify::Verification m_v;
    std::unique_ptr<verify::HistoryStore> m_history;
    bool m_connected = false;
    bool m_targetChosen = false;
    bool m_measured = false;     // a measurement came since the connect
    bool m_closeAfterStop = false; // closed while a procedure ran: close once it has ended
};

} // namespace orbane::gui
