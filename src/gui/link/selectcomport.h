#pragma once

// The port selection window: seven entries COM1..COM7, each with the device it stands for (editable
// except on Windows), and the scan that marks answering ports ("COMn") and silent ones ("comn").

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace orbane::gui {

class Application;

class TSelectComPort : public QDialog {
    Q_OBJECT

public:
    explicit TSelectComPort(Application *app);

    // Resets the entries to "COM1".."COM7" and shows the scan button.
    void resetItems();
    // Scans every entry's port for an answering instrument.
    void FindCOMbtnClick();
    int selectedIndex() const;
    void setSelectedIndex(int index);
    QString itemText(int index) const;

    QButtonGroup *ComGrp = nullptr;
    QLineEdit *Paths[7] = {};
    QPushButton *FindCOMbtn = nullptr;
    QPushButton *Connectbtn = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    Application *m_app;
};

} // namespace orbane::gui
