#pragma once

// The "Spectral Curve" and "Photon Density" pages: measurement buttons, the result chart with its
// display ranges, peaks, CIE overlay and colour patch, and the photon-density chart.

#include "acquisition/measurement.h"
#include "analysis/comparison.h"
#include "link/replies.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orbane {
class ChartModel;
}

namespace orbane::gui {

class Application;
class ChartView;

// The reference-curve dialog of the "REF" buttons (curve XML or spk, from the curve folder) into
// the chart's reference series.
void chooseReferenceCurve(Application *app, QWidget *parent, orbane::ChartModel &chart);
// The save dialog of every chart's "SAVE" button: series 0..maxSeries as text, spreadsheet or XML by
// the extension chosen, in the curve folder under the default curve-file name; an existing file is
// replaced only after the operator agrees (message 3). The outcome goes to the status bar.
void saveChartToChosenFile(Application *app, QWidget *parent, orbane::ChartModel &chart, int maxSeries);

class SpectralPage : public QWidget {
    Q_OBJECT

public:
    explicit SpectralPage(Application *app, QWidget *parent = nullptr);

    // The measurement buttons' common preparation and sending.
    // name: what the status texts and messages call it ("F365"); the command when empty.
    void measure(const QByteArray &command, bool showPeaks, const QString &name = QString());
    void measure(acquisition::MeasureMode mode);
    void ClearGraphbtnClick();
    void VISbtnClick();
    void AnalyzePeaksbtnClick();
    void XMLRefbtnClick();
    // A reference curve into the reference series: curve 1 of a curve XML file or an "spk" file
    // (the spk maximum becomes MaxVIS, 0 for XML). False when the file cannot be read.
    bool loadReference(const QString &path);
    void spkbtnClick();
    // An "spk" file into the reference series; a maximum above 1 becomes the left axis' maximum.
    bool loadSpk(const QString &path);
    void showServiceButtons();
    void showCalibrationReferenceButton();

    ChartView *ResChart = nullptr;
    QPushButton *MessF256btn = nullptr, *MessF365btn = nullptr, *MessWhitebtn = nullptr, *MessF365PHbtn = nullptr,
                *MessTransbtn = nullptr, *ClearGraphbtn = nullptr, *SaveChartbtn = nullptr, *XMLRefbtn = nullptr,
                *PilotLEDOn = nullptr, *PilotLEDOff = nullptr, *VISbtn = nullptr, *ShowPeaksbtn = nullptr,
                *AnalyzePeaksbtn = nullptr, *ShowCalREfbtn = nullptr, *spkbtn = nullptr;
    QLabel *ColorPatch = nullptr;
    // The colour values of the last spectral measurement (its XYZ line): XYZ, x y and L*a*b*.
    QLabel *ColourValuesLabel = nullptr;
    // Compare against the reference curve: the curves as they are, as difference or as ratio to it;
    // enabled while a reference curve is loaded.
    QComboBox *CompareModebx = nullptr;
    // dE of the last measurement's colour to the reference's, when both have colour values.
    QLabel *DeltaELabel = nullptr;
    // The bar below the pages, shared by all measurement pages: "ALL", "True Color", the CIE overlay
    // and the integration-time label. Built here, placed by the main window.
    QWidget *bottomBar = nullptr;
    QCheckBox *Cyclebx = nullptr, *ColorSeriesbx = nullptr, *CIEbox = nullptr;
    QLabel *ITLabel = nullptr;

private:
    // End of a spectral block: the new curve's palette colour and the display range.
    void curveEnded(orbane::ChartModel *chart, int curve);
    // A measurement record: the colour patch, and with "ALL" the current curve's colour.
    void recordArrived(const link::RecordRow &row);
    // An XYZ line: the colour values beside the patch, the patch in the measured colour.
    void colourArrived();
    // The compare box and the dE label follow the reference curve and the last colour.
    void updateComparison();
    Application *m_app;
    std::optional<analysis::ColourValues> m_lastColour;
    bool m_blockColour = false; // the block being read brought its XYZ line
};

class PhotonDensityPage : public QWidget {
    Q_OBJECT

public:
    PhotonDensityPage(Application *app, SpectralPage *spectral, QWidget *parent = nullptr);
    // The photon-density integral between the values of SFreqedit and EFreqEdit, shown in PHIntLabel.
    void CalcPhDensityInt();
    ChartView *FreqChart = nullptr;
    QLabel *PhotonLabel = nullptr, *PHIntLabel = nullptr;
    QLineEdit *SFreqedit = nullptr, *EFreqEdit = nullptr;
    QPushButton *PhDensIntbtn = nullptr;

private:
    Application *m_app;
};

} // namespace orbane::gui
