/*
 * Runs the spectral measurements and the photon density view on chart models held by the
 * application. A mode button calls measure(), which finds the command, drops the old colour values
 * and hands a request to the session. The reader's signals then drive the page: a block start
 * clears the colour flag, XYZ values fill the labels, the block end colours the curve, and a
 * record may supply the patch. Changes of ResChart lead to updateComparison(). The photon density
 * page measures through the spectral page and adds its own integral, while the functions for
 * saving a chart and choosing a reference also serve other pages.
 */
#include "views/spectralpage.h"

#include "acquisition/curvefiles.h"
#include "records/devicerecords.h"
#include "acquisition/mainchart.h"
#include "acquisition/measurementtable.h"
#include "acquisition/spectralreader.h"
#include "analysis/numeric.h"
#include "analysis/peakanalysis.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "link/commands.h"
#include "link/eeprommap.h"
#include "settings/language.h"
#include "settings/programfolder.h"
#include "views/chartview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbane::gui {

using orbane::ORBANE;
namespace cmd = link::cmd;

namespace {
// The button belongs to the parent widget, while the layout merely positions it. The object name
// is plain Latin-1, the caption may hold UTF-8.
QPushButton *button(QWidget *parent, QLayout *layout, const char *name, const char *caption) {
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    layout->addWidget(b);
    return b;
}
} // namespace

// Creates the controls first and connects them afterwards, so setting initial texts and entries
// triggers no slot. The lambdas use this page as context and stop with it.
SpectralPage::SpectralPage(Application *app, QWidget *parent) : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("SpectralCurvePage"));
    auto *h = new QHBoxLayout(this);
    auto *panel = new QVBoxLayout;
    MessF256btn = button(this, panel, "MessF256btn", "F256");
    MessF365btn = button(this, panel, "MessF365btn", "F365");
    MessWhitebtn = button(this, panel, "MessWhitebtn", "VIS");
    MessF365PHbtn = button(this, panel, "MessF365PHbtn", "PH365");
    MessTransbtn = button(this, panel, "MessTransbtn", "TRANS");
    panel->addSpacing(8);
    ClearGraphbtn = button(this, panel, "ClearGraphbtn", "Clear");
    SaveChartbtn = button(this, panel, "SaveChartbtn", "SAVE");
    XMLRefbtn = button(this, panel, "XMLRefbtn", "REF");
    PilotLEDOn = button(this, panel, "PilotLEDOn", "LED on");
    PilotLEDOff = button(this, panel, "PilotLEDOff", "LED off");
    AnalyzePeaksbtn = button(this, panel, "AnalyzePeaksbtn", "pks");
    // This button and the two below start hidden; showServiceButtons() and
    // showCalibrationReferenceButton() reveal them.
    AnalyzePeaksbtn->setVisible(false);
    spkbtn = button(this, panel, "spkbtn", "spk");
    spkbtn->setVisible(false);
    ShowCalREfbtn = button(this, panel, "ShowCalREfbtn", "Ref");
    ShowCalREfbtn->setVisible(false);
    ColorPatch = new QLabel(this);
    ColorPatch->setObjectName(QStringLiteral("ColorPatch"));
    ColorPatch->setFixedSize(60, 40);
    ColorPatch->setStyleSheet(QStringLiteral("background: black; border: 1px solid #888;"));
    panel->addWidget(ColorPatch);
    ColourValuesLabel = new QLabel(this);
    ColourValuesLabel->setObjectName(QStringLiteral("ColourValuesLabel"));
    ColourValuesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    {
        QFont f = ColourValuesLabel->font();
        f.setPointSize(8);
        ColourValuesLabel->setFont(f);
    }
    panel->addWidget(ColourValuesLabel);
    panel->addStretch(1);
    h->addLayout(panel);

    auto *right = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    VISbtn = button(this, top, "VISbtn", "VIS");
    ShowPeaksbtn = button(this, top, "ShowPeaksbtn", "Peaks");
    top->addSpacing(12);
    CompareModebx = new QComboBox(this);
    CompareModebx->setObjectName(QStringLiteral("CompareModebx"));
    CompareModebx->addItems({QStringLiteral("Curves"), QStringLiteral("Difference to REF"),
                             QStringLiteral("Ratio to REF")});
    CompareModebx->setToolTip(QStringLiteral("Show the measured curves against the reference curve"));
    // Stays disabled until updateComparison() finds a reference curve to compare with.
    CompareModebx->setEnabled(false);
    top->addWidget(CompareModebx);
    DeltaELabel = new QLabel(this);
    DeltaELabel->setObjectName(QStringLiteral("DeltaELabel"));
    top->addWidget(DeltaELabel);
    top->addStretch(1);
    right->addLayout(top);
    ResChart = new ChartView(&app->ResChart, this);
    right->addWidget(ResChart, 1);
    h->addLayout(right, 1);
    // The bar is created here but not added to this page's layout, because it is shown below all
    // pages. Its "ALL" box and its label are therefore used by the other measurement pages as
    // well.
    bottomBar = new QWidget(this);
    bottomBar->setObjectName(QStringLiteral("BottomBar"));
    auto *bottom = new QHBoxLayout(bottomBar);
    bottom->setContentsMargins(4, 0, 4, 0);
    Cyclebx = new QCheckBox(QStringLiteral("ALL"), bottomBar);
    Cyclebx->setObjectName(QStringLiteral("Cyclebx"));
    ColorSeriesbx = new QCheckBox(QStringLiteral("True Color"), bottomBar);
    ColorSeriesbx->setObjectName(QStringLiteral("ColorSeriesbx"));
    CIEbox = new QCheckBox(QStringLiteral("CIE D65 10\u00B0"), bottomBar);
    CIEbox->setObjectName(QStringLiteral("CIEbox"));
    ITLabel = new QLabel(bottomBar);
    ITLabel->setObjectName(QStringLiteral("ITLabel"));
    bottom->addWidget(Cyclebx);
    bottom->addWidget(ColorSeriesbx);
    bottom->addWidget(CIEbox);
    bottom->addStretch(1);
    bottom->addWidget(ITLabel);

    using acquisition::MeasureMode;
    connect(MessF256btn, &QPushButton::clicked, this, [this] { measure(MeasureMode::F256); });
    connect(MessF365btn, &QPushButton::clicked, this, [this] { measure(MeasureMode::F365); });
    // Reflectance comes in percent, so the axis is fixed before the measurement at 0 to 120, which
    // leaves room above a 100 % curve.
    connect(MessWhitebtn, &QPushButton::clicked, this, [this] {
        m_app->ResChart.left.setFixed(0, 120);
        measure(MeasureMode::VIS);
    });
    connect(MessF365PHbtn, &QPushButton::clicked, this, [this] { measure(MeasureMode::PH365); });
    connect(MessTransbtn, &QPushButton::clicked, this, [this] { measure(MeasureMode::TRANS); });
    for (QWidget *w : {MessF256btn, MessF365btn, MessWhitebtn, MessF365PHbtn, MessTransbtn, PilotLEDOn, PilotLEDOff,
                       AnalyzePeaksbtn})
        app->deviceAction(w);
    connect(ClearGraphbtn, &QPushButton::clicked, this, &SpectralPage::ClearGraphbtnClick);
    connect(VISbtn, &QPushButton::clicked, this, &SpectralPage::VISbtnClick);
    // Flips the flag in the link, which later measurements read as well, and applies it at once to
    // the up to six series from the first peak series on. A series without points stays hidden and
    // out of the legend even when peaks are switched on; the test against seriesCount() keeps the
    // loop inside the chart.
    connect(ShowPeaksbtn, &QPushButton::clicked, this, [this] {
        link::TRSFrm &l = m_app->link();
        l.ShowPeaks = !l.ShowPeaks;
        auto &c = m_app->ResChart;
        const int p = acquisition::SpectralReader::PEAKSERIES(c);
        for (int i = p; i < p + 6 && i < c.seriesCount(); ++i) {
            c.series(i).active = l.ShowPeaks && !c.series(i).points.isEmpty();
            c.series(i).inLegend = c.series(i).active;
        }
        c.flush();
    });
    connect(AnalyzePeaksbtn, &QPushButton::clicked, this, &SpectralPage::AnalyzePeaksbtnClick);
    connect(ShowCalREfbtn, &QPushButton::clicked, this, [this] {
        // A program folder made before the reference was shipped gets it from beside the program.
        settings::seedReferenceFiles(m_app->Homedir(), QCoreApplication::applicationDirPath());
        // The file name is appended without a separator, so Homedir() has to end with one.
        const QString path = m_app->Homedir() + QStringLiteral("ORBANEF365F256.txt");
        if (!acquisition::LoadCalibrationReference(m_app->ResChart, path))
            m_app->report(Result::failure(QStringLiteral("The calibration reference %1 was not found or cannot be read")
                                              .arg(QDir::toNativeSeparators(path))));
    });
    // Clicks on the legend, like those on the left axis below, take effect only in graph range 1;
    // in the other ranges they are ignored.
    connect(ResChart, &ChartView::legendClicked, this, [this] {
        if (m_app->FrmMain->VISGraph == 1)
            acquisition::LegendClick(m_app->ResChart);
    });
    connect(ResChart, &ChartView::leftAxisClicked, this, [this] {
        if (m_app->FrmMain->VISGraph == 1)
            acquisition::LeftAxisClick(m_app->ResChart);
    });
    connect(SaveChartbtn, &QPushButton::clicked, this,
            [this] { saveChartToChosenFile(m_app, this, m_app->ResChart, 14); });
    connect(XMLRefbtn, &QPushButton::clicked, this, &SpectralPage::XMLRefbtnClick);
    connect(spkbtn, &QPushButton::clicked, this, &SpectralPage::spkbtnClick);
    connect(PilotLEDOn, &QPushButton::clicked, this, [this] {
        if (m_app->link().openPort())
            m_app->link().RSSendString(cmd::led(2, 0x20));
    });
    connect(PilotLEDOff, &QPushButton::clicked, this, [this] {
        if (m_app->link().openPort())
            m_app->link().RSSendString(cmd::led(0, 0));
    });
    // The two boxes use clicked, which is emitted for the operator's action but not for
    // setChecked() from code.
    auto mirror = [this] {
        acquisition::mirrorAll(m_app->link().GCurve, m_app->reader().zyklisch, Cyclebx->isChecked());
    };
    connect(Cyclebx, &QCheckBox::clicked, this, mirror);
    connect(ColorSeriesbx, &QCheckBox::clicked, this, mirror);
    // Here toggled is needed instead of clicked: ClearGraphbtnClick() unchecks the box from code,
    // and that must take the overlay away too.
    connect(CIEbox, &QCheckBox::toggled, this, [this](bool on) { acquisition::CIEOverlay(m_app->ResChart, on); });
    connect(&app->reader(), &acquisition::SpectralReader::integrationLabel, ITLabel, &QLabel::setText);
    connect(&app->reader(), &acquisition::SpectralReader::blockEnded, this, &SpectralPage::curveEnded);
    connect(&app->link(), &link::TRSFrm::recordReceived, this,
            [this](const link::RecordRow &row, bool) { recordArrived(row); });
    // Each block starts without a colour of its own. If no XYZ values follow, the flag stays false
    // and recordArrived() may use the patch of the record.
    connect(&app->reader(), &acquisition::SpectralReader::blockStarted, this, [this] { m_blockColour = false; });
    connect(&app->reader(), &acquisition::SpectralReader::xyzReceived, this, &SpectralPage::colourArrived);
    // The index is cast straight to CompareMode, so the order of the three entries must match that
    // enumeration. The curves handed over are those numbered below the first peak series, which
    // leaves out the peaks and the reference.
    connect(CompareModebx, &QComboBox::currentIndexChanged, this, [this](int mode) {
        const int peaks = acquisition::SpectralReader::PEAKSERIES(m_app->ResChart);
        QVector<int> curves;
        for (int i = 0; i < peaks; ++i)
            curves << i;
        ResChart->setComparison(static_cast<analysis::CompareMode>(mode),
                                acquisition::SpectralReader::REFSERIES(m_app->ResChart), curves);
    });
    // Loading, clearing or hiding the reference changes the chart, so this one connection keeps
    // the comparison box and the dE label current.
    connect(&app->ResChart, &orbane::ChartModel::changed, this, &SpectralPage::updateComparison);
    VISbtn->setText(acquisition::DisplayGraphRange(app->ResChart, 1));
}

void SpectralPage::showServiceButtons() {
    AnalyzePeaksbtn->setVisible(true);
    spkbtn->setVisible(true);
}

void SpectralPage::showCalibrationReferenceButton() {
    ShowCalREfbtn->setVisible(true);
}

// Computes the colour values from the XYZ in ORBANE. When colourValues() yields nothing, the label
// is emptied and m_blockColour is false, which lets a following record set the patch; otherwise
// the patch is set here and recordArrived() leaves it alone. Both ways end in updateComparison(),
// since dE depends on the colour just stored or dropped.
void SpectralPage::colourArrived() {
    m_lastColour = analysis::colourValues(ORBANE.XYZ.get(0), ORBANE.XYZ.get(1), ORBANE.XYZ.get(2));
    m_blockColour = m_lastColour.has_value();
    if (!m_lastColour) {
        ColourValuesLabel->clear();
        updateComparison();
        return;
    }
    const analysis::ColourValues &c = *m_lastColour;
    const QChar point = m_app->reader().decimalPoint;
    // Uses the reader's decimal sign, so these values look the same as the other numbers on the
    // page.
    auto n = [point](double v, int decimals) { return analysis::formatFixed(v, decimals, point); };
    ColourValuesLabel->setText(QStringLiteral("X %1\nY %2\nZ %3\nx %4\ny %5\nL* %6\na* %7\nb* %8")
                                   .arg(n(c.X, 2), n(c.Y, 2), n(c.Z, 2), n(c.x, 4), n(c.y, 4), n(c.L, 2), n(c.a, 2),
                                        n(c.b, 2)));
    // The patch shows the measured colour itself (sRGB of its XYZ).
    ColorPatch->setStyleSheet(QStringLiteral("background: #%1; border: 1px solid #888;")
                                  .arg(analysis::displayColour(c), 6, 16, QLatin1Char('0')));
    updateComparison();
}

// Runs on each chart change and after each colour. A reference counts only if its series exists,
// is active and has points; isSeries() is tested first because the other two tests access the
// series.
void SpectralPage::updateComparison() {
    const orbane::ChartModel &c = m_app->ResChart;
    const int ref = acquisition::SpectralReader::REFSERIES(c);
    const bool haveRef = c.isSeries(ref) && c.series(ref).active && !c.series(ref).points.isEmpty();
    // The box goes back to "Curves" before it is disabled, otherwise the chart would stay in a
    // comparison the operator could no longer leave. Setting the index runs the handler that
    // resets the view; the test for 0 avoids doing this without need.
    if (!haveRef && CompareModebx->currentIndex() != 0)
        CompareModebx->setCurrentIndex(0);
    CompareModebx->setEnabled(haveRef);
    // The reference's colour is that of its curve read as a reflectance in percent.
    const std::optional<analysis::ColourValues> refColour =
        haveRef ? analysis::colourOfCurve(c.series(ref).points) : std::nullopt;
    // dE needs both colours. While a measurement is running m_lastColour is empty, so no
    // difference to the previous curve's colour is shown.
    if (m_lastColour && refColour)
        DeltaELabel->setText(QStringLiteral("dE %1 to REF")
                                 .arg(analysis::formatFixed(analysis::deltaE(*m_lastColour, *refColour), 2,
                                                            m_app->reader().decimalPoint)));
    else
        DeltaELabel->clear();
}

// Resets the patch, the labels and m_lastColour before the request goes out, so a measurement that
// fails or brings no XYZ does not appear with the colour of the one before. The peak setting comes
// from the caller, the "ALL" state from the box.
void SpectralPage::measure(const QByteArray &command, bool showPeaks, const QString &name) {
    ColorPatch->setStyleSheet(QStringLiteral("background: black; border: 1px solid #888;"));
    ColourValuesLabel->clear();
    m_lastColour.reset();
    DeltaELabel->clear();
    acquisition::MeasureRequest request;
    request.command = command;
    request.name = name;
    request.target = &m_app->ResChart;
    request.showPeaks = showPeaks;
    request.accumulate = Cyclebx->isChecked();
    m_app->report(m_app->session().measure(request));
}

// Looks up the command for the mode with the help of the ini settings. If there is none, the
// reason goes to the status bar and the method returns before the axis title or the old colour
// values are touched.
void SpectralPage::measure(acquisition::MeasureMode mode) {
    QString error;
    const auto command = acquisition::measureCommand(mode, m_app->ini(), &error);
    if (!command) {
        m_app->FrmMain->setStatus(2, error);
        return;
    }
    // Reflectance and transmission come in percent, the fluorescence modes in the instrument's units.
    m_app->ResChart.left.title = mode == acquisition::MeasureMode::VIS || mode == acquisition::MeasureMode::TRANS
                                     ? QStringLiteral("%")
                                     : QStringLiteral("AU");
    // TRANS keeps the peak display as it is.
    measure(*command, mode == acquisition::MeasureMode::TRANS ? m_app->link().ShowPeaks
                                                              : acquisition::modeInfo(mode).showPeaks,
            QString::fromLatin1(acquisition::modeInfo(mode).name));
}

// The reader reports blocks for other charts too, so anything but a measured curve of ResChart is
// ignored; peak series and those above them keep their colours. The palette index 1 + curve % 23
// runs from 1 to 23 and then repeats: curve 0 takes entry 1, curve 22 entry 23, and curve 23 entry
// 1 again. Entry 0 is not used here.
void SpectralPage::curveEnded(orbane::ChartModel *chart, int curve) {
    if (chart != &m_app->ResChart || !chart->isSeries(curve) ||
        curve >= acquisition::SpectralReader::PEAKSERIES(*chart))
        return;
    // The palette colour; with "True Color" the measured colour follows with the curve's own record,
    // which the instrument sends after the block.
    chart->series(curve).colour = acquisition::Farbtabelle[static_cast<size_t>(1 + curve % 23)];
    chart->flush();
    if (Cyclebx->isChecked())
        acquisition::coverShownCurves(*chart);
    // Applies the current graph range again now that the chart holds the new curve.
    acquisition::DisplayGraphRange(*chart, m_app->FrmMain->VISGraph);
}

// Does two separate things with the record's patch: it may colour the label, and it may colour the
// curve. A record without a patch changes neither.
void SpectralPage::recordArrived(const link::RecordRow &row) {
    if (!row.hasPatch)
        return;
    // The record's own patch only when the block brought no colour values of its own.
    if (!m_blockColour)
        ColorPatch->setStyleSheet(
            QStringLiteral("background: #%1; border: 1px solid #888;").arg(row.patch, 6, 16, QLatin1Char('0')));
    link::TRSFrm &l = m_app->link();
    orbane::ChartModel &c = m_app->ResChart;
    // The curve takes the measured colour only with both "ALL" and "True Color" checked, and only
    // while the link is drawing into this chart. GCurve is checked against both bounds, because it
    // may be negative and must not reach the peak series. This replaces the palette colour set in
    // curveEnded(), so the record has to come after the block end.
    if (Cyclebx->isChecked() && ColorSeriesbx->isChecked() && l.CChart == &c && l.GCurve >= 0 &&
        l.GCurve < acquisition::SpectralReader::PEAKSERIES(c)) {
        c.series(l.GCurve).colour = row.patch;
        c.flush();
    }
}

// Also serves the Clear button of the photon density page, which is why FreqChart is cleared along
// with ResChart. Unchecking the CIE box at the end removes the overlay through its toggled signal.
void SpectralPage::ClearGraphbtnClick() {
    acquisition::resetCurveCounter(m_app->link().GCurve, m_app->reader().zyklisch, Cyclebx->isChecked());
    acquisition::ClearChart(m_app->ResChart, &m_app->FreqChart, m_app->FrmMain->VISGraph);
    CIEbox->setChecked(false);
}

void SpectralPage::VISbtnClick() {
    // A reference into the main window, so the step is stored there and the other users of
    // VISGraph see it. The range cycles 0, 1, 2, 3 and back to 0.
    short &g = m_app->FrmMain->VISGraph;
    g = static_cast<short>((g + 1) % 4);
    // A zoom made in the old range is dropped before the new one is applied.
    ResChart->undoZoom();
    VISbtn->setText(acquisition::DisplayGraphRange(m_app->ResChart, g));
}

void SpectralPage::AnalyzePeaksbtnClick() {
    link::TRSFrm &l = m_app->link();
    // GCurve is the curve last received. It indexes both the chart and ORBANE.Spektrum below, so
    // the bounds and the presence of points are checked before the instrument is asked for
    // anything.
    const int curve = l.GCurve;
    if (curve < 0 || curve >= orbane::kChartCurves || m_app->ResChart.series(curve).points.isEmpty()) {
        m_app->FrmMain->setStatus(2, QStringLiteral("No curve received yet: measure first."));
        return;
    }
    if (const Result r = m_app->session().run(QStringLiteral("peak settings"), [&l](session::Procedure &) {
            return l.GetPeakValues();
        });
        !r.ok) {
        // Without the instrument's own settings the analysis would use stale or default ones.
        m_app->report(r);
        return;
    }
    const analysis::peaks::PeakSettings s = analysis::peaks::peakSettingsFrom(ORBANE.USEREE);
    // The analysis works on the received samples in ORBANE.Spektrum, not on the chart's points.
    analysis::PeakSpectrum S{};
    for (int i = 0; i < 571; ++i)
        S[static_cast<size_t>(i)] = ORBANE.Spektrum[curve][i];
    analysis::peaks::PeakAnalysis a(s);
    // The limits are set as wavelengths, while the spectrum is indexed from 0 at 310: a first peak
    // setting of 400 becomes index 90, and 880 becomes 570, the last sample.
    const int n = a.AnalyzePeaks(S, s.firstPeak - 310, s.lastPeak - 310, 30);
    // Sorting starts at three peaks; one or two are drawn in the order they were found.
    if (n > 2)
        a.SortPeaks(n);
    auto &c = m_app->ResChart;
    const int p = acquisition::SpectralReader::PEAKSERIES(c);
    // Empties the five series used below, so peaks of an earlier analysis do not remain beside the
    // new ones.
    for (int k = 0; k < 5; ++k)
        c.clearSeries(p + k);
    // Draws each peak as an outline over the range from HBLeft to HBRight. Five series are shared
    // in turn, so the sixth peak (g = 5) is appended to the first series again. The peaks are made
    // visible whatever the state of ShowPeaks.
    for (int g = 0; g < n; ++g) {
        const auto &pk = a.Peaks[static_cast<size_t>(g)];
        const int series = p + g % 5;
        c.series(series).active = c.series(series).inLegend = true;
        // A point at height 0 on either side brings the outline down to the base line, which also
        // separates two peaks sharing a series. Adding 310 turns the index back into a wavelength.
        // In between, the index is clamped to 0 to 570, so a range reaching past the spectrum
        // repeats the edge sample.
        c.addPoint(series, pk.HBLeft + 310, 0);
        for (int u = pk.HBLeft; u <= pk.HBRight; ++u)
            c.addPoint(series, u + 310, static_cast<double>(S[static_cast<size_t>(std::clamp(u, 0, 570))]));
        c.addPoint(series, pk.HBRight + 310, 0);
    }
    c.flush();
    m_app->FrmMain->setStatus(2, QStringLiteral("%1 peak(s) found").arg(n));
}

// Proposes a name made from the instrument's ID, its serial number and the current time, asks
// before replacing a file, and reports success or the error in the status bar. Cancelling at
// either question writes nothing. maxSeries is passed on to limit what is saved: the curve pages
// give 14, the photon density page 1.
void saveChartToChosenFile(Application *app, QWidget *parent, orbane::ChartModel &chart, int maxSeries) {
    const QString suggested =
        acquisition::defaultCurveFilePath(app->Homedir(), ORBANE.ID, ORBANE.sn, QDateTime::currentDateTime());
    QFileDialog dialog(parent, QString(), QFileInfo(suggested).path());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // asked below, in the program's own words
    const QString sheet = QStringLiteral("Excel Sheet (*.xls)");
    dialog.setNameFilters({QStringLiteral("Text file (*.txt)"), sheet, QStringLiteral("XML file (*.xml)")});
    // The filter shown matches the proposed name (a spreadsheet); choosing another one changes the
    // name's extension with it.
    dialog.selectNameFilter(sheet);
    // Just the name, because the dialog was already opened in the folder of the proposed path.
    dialog.selectFile(QFileInfo(suggested).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // The question carries the hint of the spectral page's save button as its caption.
    const QString caption = app->FrmMain->SpectralCurvePage->SaveChartbtn->toolTip();
    if (QFileInfo::exists(path) &&
        QMessageBox::question(parent, caption, settings::GetMessageString(3)) != QMessageBox::Yes)
        return;
    // The file takes the decimal sign of the default locale, not the reader's one used for the
    // labels.
    const auto r = acquisition::SaveChartToFile(chart, maxSeries, path, QLocale().decimalPoint().at(0));
    app->FrmMain->setStatus(2, r.ok ? QStringLiteral("Saved ") + QFileInfo(path).fileName() : r.error);
}

// Loads the chosen file into the reference series of the given chart. A cancelled dialog returns
// an empty path and ends without a message, as does a path that is not a file; a file that cannot
// be read is named in the status bar.
void chooseReferenceCurve(Application *app, QWidget *parent, orbane::ChartModel &chart) {
    const QString path = QFileDialog::getOpenFileName(parent, QString(), app->Homedir() + QStringLiteral("ORBANECURVE"),
                                                      QStringLiteral("XML (*.xml);;spk (*.spk)"));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    if (!acquisition::XMLLoadRefToChart(path, chart, acquisition::SpectralReader::REFSERIES(chart)))
        app->FrmMain->setStatus(2, QStringLiteral("%1 could not be read").arg(QFileInfo(path).fileName()));
}

void SpectralPage::XMLRefbtnClick() {
    chooseReferenceCurve(m_app, this, m_app->ResChart);
}

// The same loading as by the REF button but without dialog or message; the caller learns of a
// failure from the return value.
bool SpectralPage::loadReference(const QString &path) {
    return acquisition::XMLLoadRefToChart(path, m_app->ResChart,
                                          acquisition::SpectralReader::REFSERIES(m_app->ResChart));
}

void SpectralPage::spkbtnClick() {
    const QString path = QFileDialog::getOpenFileName(this, QString(), m_app->Homedir() + QStringLiteral("ORBANECURVE"),
                                                      QStringLiteral("spk (*.spk)"));
    if (path.isEmpty())
        return;
    if (!loadSpk(path))
        m_app->FrmMain->setStatus(2, QStringLiteral("%1 could not be read").arg(QFileInfo(path).fileName()));
}

// readSpk() returns a number that serves both as axis maximum and as status. A negative value
// means failure, 0 to 1 means loaded with the axis left alone, and above 1 the axis is fitted: 85
// keeps the current minimum and sets the maximum to 85.
bool SpectralPage::loadSpk(const QString &path) {
    const double m =
        acquisition::readSpk(path, m_app->ResChart, acquisition::SpectralReader::REFSERIES(m_app->ResChart));
    if (m > 1)
        m_app->ResChart.left.setFixed(m_app->ResChart.left.minimum, m);
    return m >= 0;
}

// Needs the spectral page already built, since F365 and Clear act on that page. Measuring from
// here therefore follows the same settings and also fills ResChart.
PhotonDensityPage::PhotonDensityPage(Application *app, SpectralPage *spectral, QWidget *parent)
    : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("FreqCurvetab"));
    auto *h = new QHBoxLayout(this);
    auto *panel = new QVBoxLayout;
    auto *f365 = button(this, panel, "BitBtn4", "F365");
    auto *clear = button(this, panel, "BitBtn2", "Clear");
    auto *save = button(this, panel, "SaveFreqChartbtn", "SAVE");
    // Makes one edit field for the integral's range. editingFinished comes with Enter or when the
    // field loses focus, so the integral is not recalculated at each keystroke.
    auto edit = [this, panel](const char *name, const char *value) {
        auto *e = new QLineEdit(QString::fromLatin1(value), this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(80);
        panel->addWidget(e);
        connect(e, &QLineEdit::editingFinished, this, &PhotonDensityPage::CalcPhDensityInt);
        return e;
    };
    SFreqedit = edit("SFreqedit", "400");
    EFreqEdit = edit("EFreqEdit", "880");
    // The reader takes the integral's range at the start of each block.
    auto number = [](QPointer<QLineEdit> e) { return [e]() { return e ? analysis::GetVal(e->text()) : 0.0; }; };
    // The reader keeps these functions and may call them after this page is gone. The QPointer
    // then reads as null and the function returns 0 instead of reaching into a deleted field.
    app->reader().startFrequency = number(SFreqedit);
    app->reader().endFrequency = number(EFreqEdit);
    PhDensIntbtn = button(this, panel, "PhDensIntbtn", "Integral");
    connect(PhDensIntbtn, &QPushButton::clicked, this, &PhotonDensityPage::CalcPhDensityInt);
    panel->addStretch(1);
    h->addLayout(panel);
    auto *right = new QVBoxLayout;
    FreqChart = new ChartView(&app->FreqChart, this);
    right->addWidget(FreqChart, 1);
    PhotonLabel = new QLabel(this);
    PhotonLabel->setObjectName(QStringLiteral("PhotonLabel"));
    right->addWidget(PhotonLabel);
    PHIntLabel = new QLabel(this);
    PHIntLabel->setObjectName(QStringLiteral("PHIntLabel"));
    right->addWidget(PHIntLabel);
    h->addLayout(right, 1);
    // The spectral page is the context of this connection, so it ends with that page and the
    // lambda cannot call a deleted one.
    connect(f365, &QPushButton::clicked, spectral, [spectral] { spectral->measure(acquisition::MeasureMode::F365); });
    app->deviceAction(f365);
    connect(clear, &QPushButton::clicked, spectral, &SpectralPage::ClearGraphbtnClick);
    connect(save, &QPushButton::clicked, this, [app, this] { saveChartToChosenFile(app, this, app->FreqChart, 1); });
    // This label shows the reader's own integral text, while PHIntLabel shows the one calculated
    // by CalcPhDensityInt().
    connect(&app->reader(), &acquisition::SpectralReader::photonIntegralText, PhotonLabel, &QLabel::setText);
}

// Recalculates from the points now in FreqChart with both limits read afresh, so changing a limit
// needs no new measurement. The result is shown in per mille with three decimals.
void PhotonDensityPage::CalcPhDensityInt() {
    const double sum = acquisition::CalcPhDensityInt(m_app->FreqChart, analysis::GetVal(SFreqedit->text()),
                                                     analysis::GetVal(EFreqEdit->text()));
    PHIntLabel->setText(QStringLiteral("Photon Density Integral = ") +
                        analysis::formatFixed(sum, 3, m_app->reader().decimalPoint) + QStringLiteral("\u2030"));
}

} // namespace orbane::gui
