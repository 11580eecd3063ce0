#pragma once

// The calibration window: the factory workstation for one instrument. A view over a
// calibration::CalibrationRun (identity, dates, EEPROM defaults, languages, configuration bits, the
// sensor wavelength polynomial, the step check lists) and a calibration::EepromImage (the EEPROM
// pages); every device action is a core procedure started here and reported in the status bar. The
// White and Lumilass pages are widgets of their own; this window holds their places.

#include "calibration/calibrationrun.h"
#include "calibration/eepromimage.h"
#include "calibration/protocoltext.h"
#include "records/chartmodel.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QToolButton;

namespace orbane::gui {

class Application;
class ChartView;
class ColourSlopePanel;
class PreSettingsPage;
class UvGlassPanel;

class TCalibFrm : public QWidget {
    Q_OBJECT

public:
    explicit TCalibFrm(Application *app);
    ~TCalibFrm() override;

    calibration::CalibrationRun &run() { return m_run; }
    calibration::EepromImage &image() { return m_image; }

    // The calibration menu item: tables prepared, Start page selected, shown non-modally.
    void openFromMenu();
    // Every grid back to its names and addresses, nothing read.
    void InitTables();

    // Access mode of the spectral page's single-value editor (calibration::EEGridMode).
    int EEGrid = calibration::EEGridAddress;

    // Replaceable for tests: the operator's yes/no answer to a question, a message, the desktop's
    // "open" of a file.
    std::function<bool(const QString &question)> ask;
    std::function<void(const QString &text)> inform;
    std::function<bool(const QString &file)> openDocument;

    // Top panel.
    void CANDOVIRbtnClick();
    void ReadOutAllbtnClick();
    void StopProcessbtnClick();
    void InfobtnClick();
    // "Protokoll": the internal calibration protocol PDF of the pictures in FACTORYCALIBRATION, opened.
    void CertificatebtnClick();
    // The UV glass sequence: UV365H, UV256, the F365 and F256 colour slopes, the UV365 peak on white.
    void UVCalibbtnClick();
    // Start page.
    // "SAVE": the text protocol of every table and field of the window.
    void SaveChartbtnClick();
    // "Kalibrationskurven": the white reference on the main result chart.
    void CalibCurvesClick();
    void SetSnbtnClick();
    void SETMDatebtnClick();
    void SetEDatebtnClick();
    void EEDefaultbtnClick();
    void LadenClick();
    void ConfigbtnClick();
    // Sensor page.
    void EECONREADbtnClick();
    void PastePolybtnClick();
    void EEPROMbtnClick();
    void ESPECTRALDefaultClick();
    void RedrawWLCALClick();
    void SensorEichdatenbtnClick();
    // EEPROM pages.
    void ReadAllUserClick();
    void ReadEEUserClick();
    void PutEEUserClick();
    void UEEDefaultsClick();
    void ReadAllInternClick();
    void ReadEEInternClick();
    void PutEEInternClick();
    void EE_defaultsClick();
    void Button2Click();
    void ReadCalInternbtnClick();
    void ReadEESpektrumClick();
    void PutEESpektrumClick();
    void UV256CalResetClick();
    void UV365CalResetClick();
    void WCalResetClick();
    void ReadITbtnClick();
    void WriteITbtnClick();
    // The White page's "CheckIT": the whole white integration-time table.
    Q_SLOT void CheckITClick();

    // Controls (objectNames as named).
    QTabWidget *PageControl1 = nullptr;
    QWidget *Startpage = nullptr, *Sensor = nullptr, *WhitePage = nullptr, *HALVOTab = nullptr, *Lumilasstab = nullptr,
            *Protokoll = nullptr, *UEEPROM = nullptr, *EEPROM = nullptr, *SPECTRALCALtab = nullptr,
            *CreateCFiles = nullptr, *PreSettings = nullptr;
    // The colour calibration's panel of the spectral page and the colour-space page.
    ColourSlopePanel *colourPanel = nullptr;
    UvGlassPanel *uvPanel = nullptr;
    // "Kalibration auf UV Glas Referenz (ca 10min)": the whole UV glass sequence.
    QPushButton *UVCalibbtn = nullptr;
    PreSettingsPage *presettings = nullptr;
    QPushButton *CANDOVIRbtn = nullptr, *ReadOutAllbtn = nullptr, *Certificatebtn = nullptr, *StopProcessbtn = nullptr,
                *Closebtn = nullptr, *Infobtn = nullptr;
    QProgressBar *EEProgress = nullptr, *CalProgress = nullptr;
    QLabel *StatusBar1[3] = {nullptr, nullptr, nullptr};
    // Start page.
    QLineEdit *SNEdit = nullptr, *IDEdit = nullptr;
    QDateEdit *Fertigungsdatum = nullptr, *Eichdatum = nullptr;
    QPushButton *SaveChartbtn = nullptr, *CalibCurves = nullptr;
    QPushButton *SetSnbtn = nullptr, *SETMDatebtn = nullptr, *SetEDatebtn = nullptr, *EEDefaultbtn = nullptr,
                *Laden = nullptr, *Configbtn = nullptr;
    QListWidget *Konfigbx = nullptr;
    QSpinBox *AVGEdit = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    // Sensor page.
    QTableWidget *SensorPolgrid = nullptr;
    QToolButton *PastePolybtn = nullptr;
    QPushButton *EECONREADbtn = nullptr, *EEPROMbtn = nullptr, *ESPECTRALDefault = nullptr, *RedrawWLCAL = nullptr,
                *SensorEichdatenbtn = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    ChartView *WLCalChart = nullptr;
    // Protokoll page.
    QLabel *ORBANETime = nullptr;
    QList<QListWidget *> checkLists;
    // UEEPROM and EEPROM pages.
    QTableWidget *UEEPROMGrid = nullptr, *EEPROMGrid = nullptr;
    QLabel *UEEAddress = nullptr, *EEAddress = nullptr;
    QLineEdit *EEUserAddress = nullptr, *EEUserValue = nullptr, *EEInternAddress = nullptr, *EEInternValue = nullptr;
    QPushButton *ReadAllUser = nullptr, *ReadEEUser = nullptr, *PutEEUser = nullptr, *UEEDefaults = nullptr,
                *ReadAllIntern = nullptr, *ReadEEIntern = nullptr, *PutEEIntern = nullptr, *EE_defaults = nullptr,
                *Button2 = nullptr;
    // EESPEKTRAL page.
    QTableWidget *CALDataGrid = nullptr, *UV365HCalGrid = nullptr, *UV365LCalGrid = nullptr, *WCalGrid = nullptr,
                 *WITGrid = nullptr;
    QLabel *Label256 = nullptr, *Label365 = nullptr, *LabelVIS = nullptr, *LabelIT = nullptr, *CALDataLabel = nullptr;
    QLineEdit *EESpektrumAddress = nullptr, *EESpektrumValue = nullptr;
    QPushButton *ReadCalInternbtn = nullptr, *ReadEESpektrum = nullptr, *PutEESpektrum = nullptr,
                *UV256CalReset = nullptr, *UV365CalReset = nullptr, *WCalReset = nullptr, *ReadITbtn = nullptr,
                *WriteITbtn = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    QWidget *buildTopPanel();
    void buildStartPage();
    void buildSensorPage();
    void buildProtokollPage();
    void buildUserPages();
    void buildSpectralPage();
    void connectSignals();
    // The text protocol's content as the window's grids and fields hold it now.
    calibration::ProtocolContent protocolContent() const;

    // Shows a procedure's result: a failure in panel 2 and the main window's status; success text in
    // panel 2 when given.
    void showResult(const Result &r, const QString &done = QString());
    void setStatus(const QString &text);
    // Runs an EEPROM read-out with EEProgress shown.
    Result eepromRead(const std::function<Result()> &read);

    // Views of the core's data.
    void showImage();
    void showArea(calibration::ImageArea area);
    void showIdentityFromImage();
    void showSensorGrid();
    void showCheckLists();
    void selectSpectralCell(calibration::ImageArea area, int row);
    void highlightLabel(QLabel *blue);
    QTableWidget *gridOf(calibration::ImageArea area) const;
    void passF365Offset();

    Application *m_app;
    calibration::CalibrationRun m_run;
    calibration::EepromImage m_image;
    ChartModel m_wlModel{QStringLiteral("WLCalChart"), 1};
    bool m_readTried = false; // a read ran since InitTables: an empty value then shows "not read"
    bool m_eeRead = false;    // an EEPROM read-out runs: progress on EEProgress
    bool m_fillingAddress = false;
    bool m_fillingSensor = false;
};

} // namespace orbane::gui
