#pragma once

// The factory's reference-glass window: the three Lumilass glasses and the white D65 measurement,
// each drawn in the main window's result chart, saved as a calibration picture and shown here with
// peak 1 of the instrument next to its target; the calibration certificate from what it shows. The
// measurements are the core's procedures (verify/referenceglass.h).

#include "report/pdfreports.h"
#include "result.h"
#include "verify/referenceglass.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <array>
#include <functional>

class QDateTimeEdit;
class QLabel;
class QPushButton;

namespace orbane::gui {

class Application;

class TVerifySPFrm : public QWidget {
    Q_OBJECT

public:
    explicit TVerifySPFrm(Application *app);

    void CANDOVIRbtnClick();
    void LumilassBbtnClick() { measureGlass(verify::Glass::B); }
    void LumilassG9Click() { measureGlass(verify::Glass::G9); }
    void LumilassR7btnClick() { measureGlass(verify::Glass::R7); }
    void VISBtnClick();
    void CertificatebtnClick();
    void ClosebtnClick() { close(); }
    // Production date := now; the target heights again from the calibration INI file.
    void FormActivate();

    // The certificate writer and the viewer that opens the finished file; tests replace them so no
    // viewer starts.
    std::function<Result(const QString &, const report::ReportInfo &, const report::CalibrationReportContent &)>
        createReport = report::createCalibrationReport;
    std::function<void(const QString &)> openDocument;

    // The four pictures as loaded from their files (B, G9, R7, VIS); null until measured.
    const QImage &picture(int k) const { return m_pictures[static_cast<size_t>(k)]; }

    // Pass (1) and fail (2) symbols of the verification window and the certificates; 0 is blank.
    QList<QImage> TolIcons;

    QPushButton *CANDOVIRbtn = nullptr, *LumilassBbtn = nullptr, *LumilassG9 = nullptr, *LumilassR7btn = nullptr,
                *VISBtn = nullptr, *Certificatebtn = nullptr, *Closebtn = nullptr;
    QDateTimeEdit *Fertigungsdatum = nullptr;
    QLabel *LumiLassBImg = nullptr, *LumilassG9Img = nullptr, *LumilassR7Img = nullptr, *VISImg = nullptr;
    QLabel *nmBLabel = nullptr, *nmG9Label = nullptr, *nmR7Label = nullptr;
    QLabel *AUBLabel = nullptr, *AUG9Label = nullptr, *AUR7Label = nullptr;
    QLabel *LumiBRef = nullptr, *LumiGRef = nullptr, *LumiRRef = nullptr;
    // Fixed target texts ("405nm ±1nm" ...).
    std::array<QLabel *, 3> targetLabels{};
    QLabel *StatusLine = nullptr;

    // Size of the picture controls (the saved pictures are stretched proportionally into them).
    static constexpr QSize kPictureSize{200, 137};

protected:
    bool event(QEvent *e) override;

private:
    void measureGlass(verify::Glass g);
    // The target heights from the calibration INI file.
    void reloadTargets();
    // The main chart on its VIS range, as the measurements leave it.
    // False (and the reason shown) until the instrument has identified itself.
    bool identified();
    void prepareMainChart();
    // Saves the main chart as calibration picture `index` and shows it in slot k; the file name, or
    // empty when it could not be saved.
    QString keepPicture(int index, int k);
    void setStatus(const QString &text);

    Application *m_app;
    std::array<QLabel *, 4> m_pictureLabels{};
    std::array<QImage, 4> m_pictures;
};

} // namespace orbane::gui
