#pragma once

// The port selection window: seven entries COM1..COM7, each with the device it stands for (editable
// except on Windows), and the scan that marks answering ports ("COMn") and silent ones ("comn").

#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace orbane::session {
class Procedure;
}

namespace orbane::gui {

class Application;

class TSelectComPort : public QDialog {
    Q_OBJECT

public:
    explicit TSelectComPort(Application *app);

    // Resets the entries to "COM1".."COM7" and shows the scan button.
    void resetItems();
    // Scans every entry's port for an answering instrument, showing the port being tried and "k of n";
    // Cancel (ScanCancelbtn) or closing the window ends the scan at once.
    void FindCOMbtnClick();
    bool scanning() const { return m_scan != nullptr; }
    // Ends a running scan (Cancel).
    void cancelScan();
    int selectedIndex() const;
    void setSelectedIndex(int index);
    QString itemText(int index) const;

    QButtonGroup *ComGrp = nullptr;
    QLineEdit *Paths[7] = {};
    QPushButton *FindCOMbtn = nullptr;
    QPushButton *Connectbtn = nullptr;
    QLabel *ScanStatus = nullptr;
    QProgressBar *ScanProgress = nullptr;
    QPushButton *ScanCancelbtn = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    Application *m_app;
    session::Procedure *m_scan = nullptr;
};

} // namespace orbane::gui
