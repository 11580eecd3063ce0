#pragma once

// The "UV-Dullness", "Spectral VIS REL" and "Phosphorescence Spectro" pages.

#include "analysis/phosphorescence.h"

#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;

namespace orbane::gui {

class Application;
class ChartView;

class UVDullnessPage : public QWidget {
    Q_OBJECT

public:
    explicit UVDullnessPage(Application *app, QWidget *parent = nullptr);
    // Page change: read the dullness values (when connected) and draw the window.
    void showWindow();
    void measure(bool uv365);
    ChartView *UVDChart = nullptr;
    QPushButton *UVD256btn = nullptr, *UVD365btn = nullptr;
    QLabel *UVDColorPatch = nullptr;

private:
    Application *m_app;
};

class VisRelPage : public QWidget {
    Q_OBJECT

public:
    explicit VisRelPage(Application *app, QWidget *parent = nullptr);
    void MeasureVISRELbtnClick();
    ChartView *VISRELChart = nullptr;
    QPushButton *MeasureVISRELbtn = nullptr;

private:
    Application *m_app;
};

class PhosphorescencePage : public QWidget {
    Q_OBJECT

public:
    explicit PhosphorescencePage(Application *app, QWidget *parent = nullptr);
    void PHSpectrumbtnClick();
    // Redraw with the selected time step and colour space.
    void PHCTimingChange();
    ChartView *PHFChart = nullptr;
    QPushButton *PHSpectrumbtn = nullptr;
    QComboBox *PHCTiming = nullptr, *CSpacebx = nullptr;
    QLabel *ColorShadingImg = nullptr;
    analysis::PHSAnalysis model;

private:
    Application *m_app;
    std::array<double, 15> m_X{}, m_Y{}, m_Z{};
};

} // namespace orbane::gui
