/*
 * Builds three measurement pages and runs their actions, each showing a chart model of the
 * application through a ChartView. A click becomes a session request, the curve goes to the chart
 * named in it, and the outcome goes to report(). The phosphorescence page measures into RSChart,
 * copies two spectra out of the shared ORBANE buffers, analyses them and draws into its own chart;
 * a later change of time step or colour space redraws from that stored analysis without a new
 * measurement. The "ALL" box and the integration-time label belong to the spectral page, which
 * must exist before a button here is used.
 */
#include "views/measurepages.h"

#include "acquisition/curvefiles.h"
#include "records/devicerecords.h"
#include "acquisition/mainchart.h"
#include "acquisition/measurement.h"
#include "acquisition/spectralreader.h"
#include "analysis/colorimetry.h"
#include "analysis/numeric.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "link/commands.h"
#include "link/eeprommap.h"
#include "views/chartview.h"
#include "views/spectralpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbane::gui {

using orbane::ORBANE;
namespace cmd = link::cmd;

namespace {

void pilotButtons(Application *app, QWidget *parent, QLayout *layout, const char *suffix);

// The parent widget owns the button and the layout only places it, so the returned pointer must
// not be deleted by the caller.
QPushButton *button(QWidget *parent, QLayout *layout, const char *name, const char *caption) {
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    layout->addWidget(b);
    return b;
}

// The spectral page's "ALL" box, in the bar below all pages.
bool accumulating(Application *app) {
    // Goes through FrmMain to the spectral page, so it may be called from click handlers but not
    // while the main window is still building its pages.
    return app->FrmMain->SpectralCurvePage->Cyclebx->isChecked();
}

// What the "Clear" buttons of the VIS-REL and phosphorescence pages do before clearing their chart,
// as the spectral page's does.
void resetCurveState(Application *app) {
    acquisition::resetCurveCounter(app->link().GCurve, app->reader().zyklisch, accumulating(app));
}

// The suffix keeps the object names distinct, since several pages carry the same pair: "UVD" gives
// "PilotLEDOnUVD" and "PilotLEDOffUVD". The joined QByteArray is a temporary that lives until
// button() returns, by which time the name has been copied into a QString.
void pilotButtons(Application *app, QWidget *parent, QLayout *layout, const char *suffix) {
    auto *on = button(parent, layout, (QByteArray("PilotLEDOn") + suffix).constData(), "LED on");
    auto *off = button(parent, layout, (QByteArray("PilotLEDOff") + suffix).constData(), "LED off");
    // The parent page is the context object, so the connection ends with the page. The command is
    // sent only when openPort() succeeds; otherwise the click has no effect on the instrument.
    QObject::connect(on, &QPushButton::clicked, parent, [app] {
        if (app->link().openPort())
            app->link().RSSendString(cmd::led(2, 0x20));
    });
    QObject::connect(off, &QPushButton::clicked, parent, [app] {
        if (app->link().openPort())
            app->link().RSSendString(cmd::led(0, 0));
    });
    app->deviceAction(on);
    app->deviceAction(off);
}

} // namespace

UVDullnessPage::UVDullnessPage(Application *app, QWidget *parent) : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("UVDullnesspage"));
    auto *h = new QHBoxLayout(this);
    auto *panel = new QVBoxLayout;
    UVD256btn = button(this, panel, "UVD256btn", "UVD256");
    UVD365btn = button(this, panel, "UVD365btn", "UVD365");
    auto *clear = button(this, panel, "ClearUVDChartbtn", "Clear");
    auto *save = button(this, panel, "SaveUVDbtn", "SAVE");
    auto *ref = button(this, panel, "UVDRefbtn", "REF");
    pilotButtons(app, this, panel, "UVD");
    UVDColorPatch = new QLabel(this);
    UVDColorPatch->setObjectName(QStringLiteral("UVDColorPatch"));
    UVDColorPatch->setFixedSize(60, 40);
    UVDColorPatch->setStyleSheet(QStringLiteral("background: black; border: 1px solid #888;"));
    panel->addWidget(UVDColorPatch);
    // Reacts to each record the link receives that has a patch, not just to those measured from
    // this page. The colour is padded to six hex digits because a style sheet needs the full form:
    // 0x0000FF becomes "#0000ff", whereas unpadded it would be "#ff", which is no valid colour.
    connect(&app->link(), &link::TRSFrm::recordReceived, this, [this](const link::RecordRow &row, bool) {
        if (row.hasPatch)
            UVDColorPatch->setStyleSheet(
                QStringLiteral("background: #%1; border: 1px solid #888;").arg(row.patch, 6, 16, QLatin1Char('0')));
    });
    panel->addStretch(1);
    h->addLayout(panel);
    UVDChart = new ChartView(&app->UVDChart, this);
    h->addWidget(UVDChart, 1);
    connect(UVD256btn, &QPushButton::clicked, this, [this] { measure(false); });
    app->deviceAction(UVD256btn);
    app->deviceAction(UVD365btn);
    connect(UVD365btn, &QPushButton::clicked, this, [this] { measure(true); });
    connect(clear, &QPushButton::clicked, this, [this] { acquisition::ClearUVDChart(m_app->UVDChart); });
    connect(save, &QPushButton::clicked, this, [this] {
        m_app->link().MainSeries = 0;
        saveChartToChosenFile(m_app, this, m_app->UVDChart, 14);
    });
    connect(ref, &QPushButton::clicked, this, [this] { chooseReferenceCurve(m_app, this, m_app->UVDChart); });
}

// Both buttons come here with just the mode differing. The "ALL" box is read at the moment of the
// click, so changing it affects the next measurement.
void UVDullnessPage::measure(bool uv365) {
    using acquisition::MeasureMode;
    m_app->report(m_app->session().measure(uv365 ? MeasureMode::UVD365 : MeasureMode::UVD256, &m_app->UVDChart,
                                           accumulating(m_app)));
}

// With the link closed this returns without a message and leaves the chart as it is, because a
// mere page change should not raise an error.
void UVDullnessPage::showWindow() {
    link::TRSFrm &l = m_app->link();
    if (!l.isOpen())
        return;
    // The settings are read before anything is drawn, since the window is built from five entries
    // of ORBANE.USEREE. If the read fails, the error is reported and the window is not redrawn
    // from values that may be out of date.
    if (const Result r = m_app->session().run(QStringLiteral("UV-dullness settings"),
                                              [&l](session::Procedure &) { return l.GetDullnessValues(); });
        !r.ok) {
        m_app->report(r);
        return;
    }
    const auto &u = ORBANE.USEREE;
    acquisition::UVDullnessWindow(m_app->UVDChart, u[link::EE_UVDSTART], u[link::EE_UVDEND], u[link::EE_UVDLEVEL],
                                  u[link::EE_UVDDECAY], u[link::EE_UVDREST]);
}

VisRelPage::VisRelPage(Application *app, QWidget *parent) : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("SpectroVISRELpage"));
    auto *h = new QHBoxLayout(this);
    auto *panel = new QVBoxLayout;
    MeasureVISRELbtn = button(this, panel, "MeasureVISRELbtn", "VIS-REL\nF365");
    auto *clear = button(this, panel, "ClearVISRELbtn", "Clear");
    auto *save = button(this, panel, "SaveVISRELChart", "SAVE");
    pilotButtons(app, this, panel, "VISREL");
    panel->addStretch(1);
    h->addLayout(panel);
    VISRELChart = new ChartView(&app->VISRELChart, this);
    h->addWidget(VISRELChart, 1);
    connect(MeasureVISRELbtn, &QPushButton::clicked, this, &VisRelPage::MeasureVISRELbtnClick);
    app->deviceAction(MeasureVISRELbtn);
    // The curve counter is reset together with the chart, so that numbering and displayed curves
    // stay in step.
    connect(clear, &QPushButton::clicked, this, [this] {
        resetCurveState(m_app);
        acquisition::ClearNumberedChart(m_app->VISRELChart);
    });
    connect(save, &QPushButton::clicked, this, [this] { saveChartToChosenFile(m_app, this, m_app->VISRELChart, 14); });
}

void VisRelPage::MeasureVISRELbtnClick() {
    // The curve is received into this page's chart (sent to the device-link chart it would never
    // be seen here), scaled to this curve, not to what an earlier measurement left in MaxVIS.
    m_app->VISRELChart.clearSeries(0);
    // Both series are emptied and the maximum is made automatic before the request goes out, so
    // the axis follows the new points as they come in.
    m_app->VISRELChart.clearSeries(1);
    m_app->VISRELChart.left.automaticMaximum = true;
    acquisition::MeasureRequest request;
    request.command = cmd::visRelative();
    request.name = QStringLiteral("VIS REL");
    request.target = &m_app->VISRELChart;
    // Peaks follow the switch on the spectral page, which stores its state in the link.
    request.showPeaks = m_app->link().ShowPeaks;
    request.acceptRecord = false;
    request.remember = false;
    m_app->report(m_app->session().measure(request));
}

PhosphorescencePage::PhosphorescencePage(Application *app, QWidget *parent) : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("PHSpectroPage"));
    auto *h = new QHBoxLayout(this);
    auto *panel = new QVBoxLayout;
    PHSpectrumbtn = button(this, panel, "PHSpectrumbtn", "PH365");
    auto *clear = button(this, panel, "ClearPHFChartbtn", "Clear");
    auto *save = button(this, panel, "SavePHChart", "SAVE");
    pilotButtons(app, this, panel, "PH");
    PHCTiming = new QComboBox(this);
    PHCTiming->setObjectName(QStringLiteral("PHCTiming"));
    PHCTiming->addItems({QStringLiteral("0.025ms"), QStringLiteral("0.050ms"), QStringLiteral("0.075ms"),
                         QStringLiteral("0.100ms"), QStringLiteral("0.125ms"), QStringLiteral("0.150ms"),
                         QStringLiteral("0.175ms"), QStringLiteral("0.200ms"), QStringLiteral("0.300ms"),
                         QStringLiteral("0.400ms"), QStringLiteral("0.500ms")});
    CSpacebx = new QComboBox(this);
    CSpacebx->setObjectName(QStringLiteral("CSpacebx"));
    CSpacebx->addItems(analysis::colourSpaceNames());
    // Filling the boxes and choosing an entry both change the current index. This happens before
    // the signals are connected further down, so no redraw runs while the page has neither a chart
    // view nor a measurement.
    CSpacebx->setCurrentIndex(1);
    panel->addWidget(PHCTiming);
    panel->addWidget(CSpacebx);
    ColorShadingImg = new QLabel(this);
    ColorShadingImg->setObjectName(QStringLiteral("ColorShadingImg"));
    ColorShadingImg->setFixedSize(60, 150);
    // The strip image is 16 by 15 pixels and is stretched to the label's 60 by 150, so each of its
    // 15 rows appears as a band 10 pixels high.
    ColorShadingImg->setScaledContents(true);
    panel->addWidget(ColorShadingImg);
    panel->addStretch(1);
    h->addLayout(panel);
    PHFChart = new ChartView(&app->PHFChart, this);
    h->addWidget(PHFChart, 1);
    connect(PHSpectrumbtn, &QPushButton::clicked, this, &PhosphorescencePage::PHSpectrumbtnClick);
    app->deviceAction(PHSpectrumbtn);
    connect(clear, &QPushButton::clicked, this, [this] {
        resetCurveState(m_app);
        acquisition::ClearNumberedChart(m_app->PHFChart);
    });
    connect(save, &QPushButton::clicked, this, [this] { saveChartToChosenFile(m_app, this, m_app->PHFChart, 14); });
    // Both boxes share one slot, which ignores the index in the signal and reads the current state
    // of the two boxes itself.
    connect(PHCTiming, &QComboBox::currentIndexChanged, this, &PhosphorescencePage::PHCTimingChange);
    connect(CSpacebx, &QComboBox::currentIndexChanged, this, &PhosphorescencePage::PHCTimingChange);
}

// Measures into RSChart, not into this page's chart: PHFChart shows the analysed result, drawn by
// PHCTimingChange() at the end. The code after measure() reads the ORBANE buffers straight away,
// so it relies on that call returning after the block has been received.
void PhosphorescencePage::PHSpectrumbtnClick() {
    m_app->RSChart.clearSeries(0);
    m_app->RSChart.clearSeries(1);
    acquisition::MeasureRequest request;
    request.command = cmd::phosphorescence("01");
    request.name = QStringLiteral("PH");
    request.target = &m_app->RSChart;
    request.showPeaks = m_app->link().ShowPeaks;
    request.accumulate = true; // the block itself names its two curves
    request.acceptRecord = false;
    request.remember = false;
    const acquisition::MeasureResult r = m_app->session().measure(request);
    // Leaves before the model is touched, so the previous analysis and its drawing stay in place;
    // RSChart has already been emptied.
    if (!r.ok) {
        m_app->report(r);
        return;
    }
    model.PHiT = analysis::PHSAnalysis::integrationTimeMs(ORBANE.IT);
    analysis::PHSpectrum F{}, D{};
    // Copies the two curves of the block, 571 samples each with indices 0 to 570, out of the
    // shared buffer. The model then works on its own data, and a later measurement that overwrites
    // ORBANE.Spektrum does not change what is redrawn here.
    for (int i = 0; i < 571; ++i) {
        F[static_cast<size_t>(i)] = ORBANE.Spektrum[0][i];
        D[static_cast<size_t>(i)] = ORBANE.Spektrum[1][i];
    }
    model.PHSpektrumAnalysis(F, D, model.PHiT, 1);
    // Into the integration-time label of the bar below the pages, after the reader's own text.
    const QChar point = m_app->reader().decimalPoint;
    // ORBANE.Temp holds hundredths of a degree, so 2345 is shown as 23.45. The time is the same
    // PHiT that went into the analysis.
    m_app->FrmMain->SpectralCurvePage->ITLabel->setText(
        QStringLiteral("IT:") + analysis::formatFixed(model.PHiT, 3, point) + QStringLiteral("ms ") +
        analysis::formatFixed(ORBANE.Temp / 100.0, 2, point) + QStringLiteral("\u00B0C"));
    PHCTimingChange();
}

// Takes the time step from the text of the chosen entry, so the number in "0.025ms" is itself the
// value used and a new entry needs no further table. The drawing call also fills m_X, m_Y and m_Z;
// when it returns false, the colour strip keeps its earlier content.
void PhosphorescencePage::PHCTimingChange() {
    const double it = analysis::GetVal(PHCTiming->currentText());
    if (!acquisition::PHSpectrumDraw(model, m_app->PHFChart, it, m_X, m_Y, m_Z))
        return;
    // The index of the box is passed on directly, so the order of colourSpaceNames() must match
    // the colour spaces FillColorShading() expects.
    const auto rows = acquisition::FillColorShading(m_X, m_Y, m_Z, CSpacebx->currentIndex());
    QImage strip(16, 15, QImage::Format_RGB32);
    // One colour per row, repeated over 16 pixels. The alpha byte is set to opaque: 0x336699
    // becomes 0xFF336699.
    for (int j = 0; j < 15; ++j)
        for (int x = 0; x < 16; ++x)
            strip.setPixel(x, j, 0xFF000000u | rows[static_cast<size_t>(j)]);
    ColorShadingImg->setPixmap(QPixmap::fromImage(strip));
}

} // namespace orbane::gui
