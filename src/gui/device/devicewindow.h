#pragma once

// The device configuration window: the user configuration of the instrument as a function list, the
// peak, dullness and tolerance grids and the spectral radio groups, read from and written to the
// instrument's EEPROM. Every shown <-> stored mapping is the core's (config/useritems.h); every
// device sequence runs as a session procedure. Created once by Application, kept until the end.

#include "config/userprocedures.h"
#include "result.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace orbane::link {
struct BannerFields;
}

namespace orbane::gui {

class Application;
class ChartView;
class LanguagePage;

// A captioned group of radio buttons whose checked item is an index, as the instrument stores it.
class RadioGroup : public QWidget {
    Q_OBJECT
public:
    RadioGroup(const char *objectName, const QString &caption, const QStringList &items, QWidget *parent);
    int itemIndex() const;
    void setItemIndex(int index);
    void setCaption(const QString &caption);
    void setItems(const QStringList &items);

private:
    QGroupBox *m_box;
    QButtonGroup *m_group;
};

class TDeviceFrm : public QWidget {
    Q_OBJECT

public:
    explicit TDeviceFrm(Application *app);

    // Skips the service password before the spectral settings are written (the verification sets it;
    // every activation clears it).
    bool nopassword = false;

    // --- controls (objectNames as the product names them) ---
    QPushButton *ORBANEConnectbtn, *ReadOutAllbtn, *SaveConfigbtn, *Closebtn;
    QLabel *DeviceSNLabel;
    QRadioButton *RSLED;
    QTabWidget *DevicePages;
    QWidget *KonfigPage, *PeakPage, *DullnessPage, *TolerancePage, *SpectralCurvePage;
    // The "Sprache" page: left empty here; its contents are a widget of their own.
    LanguagePage *SprachePage;
    QListWidget *Konfigbx;
    QLineEdit *DevIDEdit;
    QPushButton *Allebtn, *Keinebtn, *ReadFunctionSetbtn, *KonfigFunctionSetbtn;
    QLabel *PeakLabel;
    QTableWidget *PeakGrid;
    QPushButton *ReadPeakbtn, *KonfigPeakbtn, *BitBtn2;
    QLabel *DullnessLabel;
    QTableWidget *DullnessGrid;
    ChartView *DullnessChart;
    QPushButton *ReadDullnessbtn, *KonfigDullnessbtn, *RedrawUVDRefbtn, *MessF365btn, *DullnessCurvebtn;
    QPushButton *ReadUDefaultsbtn; // hidden, as BitBtn2 on the peak page
    QCheckBox *LabUeFObx;
    QLabel *TOLLabel;
    QTableWidget *TOLGrid;
    QPushButton *TOLReadbtn, *TOLConfigbtn;
    RadioGroup *ResGrp, *nmCalgrp, *FittingGrp, *SubstrateTypegrp;
    QPushButton *SpectralCurveReadbtn, *SpectralCurveConfigbtn;

    // --- record <-> screen (ORBANE.USEREE) ---
    void SetFunctionSet();
    // The function word and the device name into the image; false (nothing taken) when the name has
    // characters other than printable ASCII.
    bool ReadFunctionSet();
    void SetPeakValues();
    void ReadPeakValues();
    void SetDullnessValues();
    void ReadDullnessValues();
    void RedrawDullnessChart();
    void SetTOLValues();
    void ReadTOLValues();
    void SetWLRESValue();
    void ReadWLRESValue();
    // EE_SUBSTRATE from "Substrate type".
    void ReadSubstrateValue();
    void SetLanguage();
    // The settings file from what the window shows; the result names the file when it cannot be written.
    Result WriteSettingToXML(const QString &fn);

    // The factory controls ("Fitting base", "Substrate type", the Sprache page's) for factory mode on
    // or off; the main window's factory menu calls it while the window is open.
    void setFactoryMode(bool on);

    // The function word of the current Konfigbx checks.
    quint32 functionWord() const;

    // --- device actions (session procedures; the result is also shown in the status bar) ---
    // Read-all with the window disabled meanwhile.
    Result ReadOutAll();
    // The main window's configuration button: identify, 500 ms, read-all.
    Result identifyAndReadAll();
    Result ReadUDefaults();
    // Sends the instrument's user-defaults command "Ed" (no control of the window is bound to it).
    void UserDefaultsClick();
    // Writes the spectral settings after the password check, then reads them back.
    Result writeSpectralSettings();
    // The F365 measurement into the dullness chart ("Rd10" for the hidden dullness button).
    Result measureDullness(bool dullnessCommand = false);

    // Answers the service password prompt; true when the password was right. Replaceable by tests.
    std::function<bool()> askPassword;

protected:
    void showEvent(QShowEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QWidget *buildKonfigPage();
    QWidget *buildPeakPage();
    QWidget *buildDullnessPage();
    QWidget *buildTolerancePage();
    QWidget *buildSpectralPage();
    QTableWidget *makeGrid(const char *name, config::Grid grid, int captionWidth);
    void fillGrid(QTableWidget *t, config::Grid grid);
    void readGrid(QTableWidget *t, config::Grid grid);
    void setRowCaptions(QTableWidget *t, int firstOffset);
    void showCalibration(const config::SpectralState &s);
    void onIdentified(const link::BannerFields &b);
    Result action(const QString &name, const std::function<Result()> &body);
    bool passwordOk();
    // Texts, password state, LabUeFO option and factory controls, on every activation.
    void activate();
    // Shows the notes of the last reading of the screen (cells without a number, empty device name)
    // with the outcome of the write that followed.
    void showNotes(const Result &written);

    QStringList m_notes;

    Application *m_app;
};

} // namespace orbane::gui
