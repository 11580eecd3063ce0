#pragma once

// The "Spectral Curve" and "Photon Density" pages: measurement buttons, the result chart with its
// display ranges, peaks, CIE overlay and colour patch, and the photon-density chart.

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orbane::acquisition {
class ChartModel;
}

namespace orbane::gui {

class Application;
class ChartView;

class SpectralPage : public QWidget {
    Q_OBJECT

public:
    explicit SpectralPage(Application *app, QWidget *parent = nullptr);

    // The measurement buttons' common preparation and sending.
    void measure(const QByteArray &command, bool showPeaks);
    void ClearGraphbtnClick();
    void VISbtnClick();
    void AnalyzePeaksbtnClick();
    void SaveChartbtnClick();
    void XMLRefbtnClick();
    void showServiceButtons();
    void showCalibrationReferenceButton();

    ChartView *ResChart = nullptr;
    QPushButton *MessF256btn = nullptr, *MessF365btn = nullptr, *MessWhitebtn = nullptr, *MessF365PHbtn = nullptr,
                *MessTransbtn = nullptr, *ClearGraphbtn = nullptr, *SaveChartbtn = nullptr, *XMLRefbtn = nullptr,
                *PilotLEDOn = nullptr, *PilotLEDOff = nullptr, *VISbtn = nullptr, *ShowPeaksbtn = nullptr,
                *AnalyzePeaksbtn = nullptr, *ShowCalREfbtn = nullptr;
    QLabel *ColorPatch = nullptr;
    QCheckBox *Cyclebx = nullptr, *ColorSeriesbx = nullptr, *CIEbox = nullptr;
    QLabel *ITLabel = nullptr;

private:
    void colourNewCurve(acquisition::ChartModel *chart, int curve);
    Application *m_app;
    unsigned m_patch = 0;
};

class PhotonDensityPage : public QWidget {
    Q_OBJECT

public:
    PhotonDensityPage(Application *app, SpectralPage *spectral, QWidget *parent = nullptr);
    ChartView *FreqChart = nullptr;
    QLabel *PhotonLabel = nullptr;
};

} // namespace orbane::gui
