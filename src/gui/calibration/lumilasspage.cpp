/*
 * Guides the Lumilass wavelength correction: reset, measure the blue, green and red glasses, fit,
 * write to the EEPROM. Two stores lie behind the widgets: m_lumi holds the peak table and the
 * chart, which the views show directly, while the polynomial texts belong to the run's link and
 * are copied into two small grids. The link's polynomialsChanged signal refreshes those grids, and
 * operator edits go back into the link's lists. Apart from clearing the graph, the button actions
 * pass their result to finish().
 */
#include "calibration/lumilasspage.h"

#include "app/application.h"
#include "calibration/sensorpoly.h"
#include "views/chartview.h"
#include "views/headerrowproxy.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orbane::gui {

namespace {

// A one-column coefficient grid with its row labels, every row visible without scrolling.
QTableWidget *coefficientGrid(const char *name, const QStringList &rows, QWidget *parent) {
    auto *g = new QTableWidget(static_cast<int>(rows.size()), 1, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setVerticalHeaderLabels(rows);
    g->horizontalHeader()->hide();
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The height set below reads this section size back, so it has to be set first. With a font
    // height of 16 a row is 24 pixels, and three rows with a 1-pixel frame need 3 * 24 + 2 = 74.
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 8);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setFixedHeight(g->verticalHeader()->defaultSectionSize() * static_cast<int>(rows.size()) + 2 * g->frameWidth());
    // showPolynomials() and cellEdited() use item(row, 0) without a null check, so every row needs
    // its item from the start.
    for (int r = 0; r < rows.size(); ++r)
        g->setItem(r, 0, new QTableWidgetItem);
    return g;
}

} // namespace

LumilassPage::LumilassPage(Application &app, calibration::CalibrationRun &run, QWidget *parent)
    : QWidget(parent), m_app(app), m_run(run) {
    setObjectName(QStringLiteral("Lumilasstab"));
    // finish() passes true for a failure and false for a success text. The page calls it only
    // through this member, so another function can take its place.
    showMessage = [](const QString &text, bool critical) { Application::showMessage(text, critical); };

    // Captions are decoded as UTF-8 because one contains an umlaut, which fromLatin1() would
    // garble; the object names are plain ASCII.
    auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    Hamamatsubtn = button("Hamamatsubtn", "H");
    Lumilessbtn = button("Lumilessbtn", "L");
    GetWavelengthbtn = button("GetWavelengthbtn", "?");
    Button3 = button("Button3", "Ec");
    Blaubtn = button("Blaubtn", "Blau");
    Gruenbtn = button("Gruenbtn", "Grün");
    Rotbtn = button("Rotbtn", "Rot");
    Calcbtn = button("Calcbtn", "Berechnen");
    ResetLocalPolybtn = button("ResetLocalPolybtn", "RESET");
    WriteLocalPolyToEE = button("WriteLocalPolyToEE", "EEPORM beschreiben");
    ClearGraphbtn = button("ClearGraphbtn", "Clear");
    PeakPolyResetbtn = button("PeakPolyResetbtn", "Peak Polynom reset");
    Hamamatsubtn->setToolTip(QStringLiteral("EH0: sensor wavelength polynomial alone"));
    Lumilessbtn->setToolTip(QStringLiteral("EH1: sensor polynomial with the Lumilass correction"));
    GetWavelengthbtn->setToolTip(QStringLiteral("EH9: the instrument names its wavelength calibration"));
    Button3->setToolTip(QStringLiteral("EEPROM Lesen: the polynomials as the instrument holds them"));

    auto *buttons = new QGridLayout;
    buttons->addWidget(Hamamatsubtn, 0, 0);
    buttons->addWidget(Lumilessbtn, 0, 1);
    buttons->addWidget(GetWavelengthbtn, 0, 2);
    buttons->addWidget(Button3, 0, 3);
    buttons->addWidget(Blaubtn, 1, 0, 1, 2);
    buttons->addWidget(Gruenbtn, 1, 2, 1, 2);
    buttons->addWidget(Rotbtn, 1, 4, 1, 2);
    buttons->addWidget(ResetLocalPolybtn, 0, 4, 1, 2);
    buttons->addWidget(Calcbtn, 2, 0, 1, 3);
    buttons->addWidget(ClearGraphbtn, 2, 3, 1, 3);
    buttons->addWidget(WriteLocalPolyToEE, 3, 0, 1, 6);
    Blaubtn->setStyleSheet(QStringLiteral("color: #0000c0"));
    Gruenbtn->setStyleSheet(QStringLiteral("color: #007000"));
    Rotbtn->setStyleSheet(QStringLiteral("color: #c00000"));

    PeakGrid = new QTableView(this);
    PeakGrid->setObjectName(QStringLiteral("PeakGrid"));
    // PeakGrid's first row is its header: shown as one.
    PeakGrid->setModel(new HeaderRowProxy(&m_lumi.PeakGrid, QApplication::palette().button(), this));
    PeakGrid->horizontalHeader()->hide();
    PeakGrid->verticalHeader()->hide();
    PeakGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    PeakGrid->verticalHeader()->setDefaultSectionSize(PeakGrid->fontMetrics().height() + 8);
    PeakGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PeakGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the scroll bars off and the height fixed at kRows rows, a model with more rows would be
    // cut off at the bottom.
    PeakGrid->setFixedHeight(PeakGrid->verticalHeader()->defaultSectionSize() * calibration::PeakTable::kRows +
                             2 * PeakGrid->frameWidth());

    PolyLocalGrid = coefficientGrid("PolyLocalGrid", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                                    this);
    PeakPolyGrid = coefficientGrid("PeakPolyGrid", {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")},
                                   this);
    auto *localBox = new QGroupBox(QStringLiteral("Lumilass Polynom"), this);
    auto *localLayout = new QVBoxLayout(localBox);
    localLayout->addWidget(PolyLocalGrid);
    localLayout->addStretch(1);
    auto *peakBox = new QGroupBox(QStringLiteral("Peak Polynom"), this);
    auto *peakLayout = new QVBoxLayout(peakBox);
    peakLayout->addWidget(PeakPolyGrid);
    peakLayout->addWidget(PeakPolyResetbtn);
    auto *polys = new QHBoxLayout;
    polys->addWidget(localBox, 2); // the fitted coefficients take up to 17 digits
    polys->addWidget(peakBox, 1);

    Memo4 = new QPlainTextEdit(this);
    Memo4->setObjectName(QStringLiteral("Memo4"));
    Memo4->setReadOnly(true);
    Memo4->setPlainText(QStringLiteral("1. RESET\n"
                                       "2. ORBANE auf das blaue Lumilass-Glas setzen, Blau drücken\n"
                                       "3. Dasselbe für Grün und Rot\n"
                                       "4. Berechnen\n"
                                       "5. EEPROM beschreiben"));
    // Room for the five steps and one spare line.
    Memo4->setMinimumHeight(Memo4->fontMetrics().lineSpacing() * 6);

    auto *left = new QVBoxLayout;
    left->addLayout(buttons);
    left->addWidget(PeakGrid);
    left->addLayout(polys);
    left->addWidget(Memo4, 1);
    auto *leftPanel = new QWidget(this);
    leftPanel->setLayout(left);
    // The left side keeps its width, so extra window width goes to the chart, which has the
    // stretch factor.
    leftPanel->setFixedWidth(400);
    left->setContentsMargins(0, 0, 0, 0);

    // The view works on the chart inside m_lumi, the same object the measuring, fitting and
    // clearing calls receive, so no data is copied to the widget here.
    LumiChart = new ChartView(&m_lumi.LumiChart, this);
    LumiChart->setObjectName(QStringLiteral("LumiChart"));
    LumiChart->setLegendCheckBoxes(true);

    auto *h = new QHBoxLayout(this);
    h->addWidget(leftPanel);
    h->addWidget(LumiChart, 1);

    connect(Hamamatsubtn, &QPushButton::clicked, this, &LumilassPage::HamamatsubtnClick);
    connect(Lumilessbtn, &QPushButton::clicked, this, &LumilassPage::LumilessbtnClick);
    connect(GetWavelengthbtn, &QPushButton::clicked, this, &LumilassPage::GetWavelengthbtnClick);
    connect(Blaubtn, &QPushButton::clicked, this, [this] { measureGlass(calibration::GlassBlue); });
    connect(Gruenbtn, &QPushButton::clicked, this, [this] { measureGlass(calibration::GlassGreen); });
    connect(Rotbtn, &QPushButton::clicked, this, [this] { measureGlass(calibration::GlassRed); });
    connect(Calcbtn, &QPushButton::clicked, this, &LumilassPage::CalcbtnClick);
    connect(ResetLocalPolybtn, &QPushButton::clicked, this, &LumilassPage::ResetLocalPolybtnClick);
    connect(WriteLocalPolyToEE, &QPushButton::clicked, this, &LumilassPage::WriteLocalPolyToEEClick);
    connect(ClearGraphbtn, &QPushButton::clicked, this, &LumilassPage::ClearGraphbtnClick);
    connect(Button3, &QPushButton::clicked, this, &LumilassPage::Button3Click);
    connect(PeakPolyResetbtn, &QPushButton::clicked, this, &LumilassPage::PeakPolyResetbtnClick);
    for (QPushButton *b : {Hamamatsubtn, Lumilessbtn, GetWavelengthbtn, Button3, Blaubtn, Gruenbtn, Rotbtn, Calcbtn,
                           ResetLocalPolybtn, WriteLocalPolyToEE, ClearGraphbtn, PeakPolyResetbtn})
        m_app.deviceAction(b);

    // The polynomials belong to the link, which others holding the same run can change too.
    // Listening to the link keeps the grids current whoever made the change.
    connect(&m_run.link(), &link::TRSFrm::polynomialsChanged, this, &LumilassPage::showPolynomials);
    connect(PolyLocalGrid, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem *item) { cellEdited(PolyLocalGrid, item->row()); });
    connect(PeakPolyGrid, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem *item) { cellEdited(PeakPolyGrid, item->row()); });
    // The signal tells only of later changes, so the first fill has to be made by hand.
    showPolynomials();
}

// Copies the link's texts into both grids. value(r) gives an empty string for an index the list
// lacks, so a short list shows blank cells. m_showing is held throughout because each setText()
// triggers itemChanged, and cellEdited() would otherwise store the text again.
void LumilassPage::showPolynomials() {
    m_showing = true;
    link::PolynomialGrids &p = m_run.link().polynomials();
    for (int r = 0; r < 3; ++r) {
        PolyLocalGrid->item(r, 0)->setText(p.local.value(r));
        PeakPolyGrid->item(r, 0)->setText(p.peak.value(r));
    }
    m_showing = false;
}

// Stores an edited cell as typed, without checking that it is a number. Editing row B of
// PolyLocalGrid, for example, replaces p.local[1]. No signal is sent from here, as the grid
// already shows the text.
void LumilassPage::cellEdited(QTableWidget *grid, int row) {
    if (m_showing || row < 0 || row >= 3)
        return;
    link::PolynomialGrids &p = m_run.link().polynomials();
    // This must stay a reference: with a copy the edit would change a local list and never reach
    // the link.
    QStringList &cells = grid == PolyLocalGrid ? p.local : p.peak;
    cells[row] = grid->item(row, 0)->text();
}

// A failure is always reported to the application and also gets a critical message, unless the
// operator stopped the run. The success text appears only after a good result, and an empty one
// means success is silent.
void LumilassPage::finish(const Result &r, const QString &done) {
    if (!r.ok) {
        m_app.report(r);
        if (!r.stopped)
            showMessage(r.text(), true);
        return;
    }
    if (!done.isEmpty())
        showMessage(done, false);
}

void LumilassPage::HamamatsubtnClick() {
    finish(calibration::selectHamamatsu(m_run));
}

void LumilassPage::LumilessbtnClick() {
    finish(calibration::selectLumilass(m_run));
}

void LumilassPage::GetWavelengthbtnClick() {
    QString reply;
    finish(calibration::askWavelengthCalibration(m_run, &reply));
}

// The three colour buttons share this method and differ only in the glass constant. The namespace
// prefix is needed, since a plain measureGlass would find this member instead of the core
// function.
void LumilassPage::measureGlass(int glass) {
    finish(calibration::measureGlass(m_run, m_lumi, glass));
}

// Fits from what the glass measurements left in m_lumi, so those come first. New coefficients
// reach PolyLocalGrid through the link's signal and not from here.
void LumilassPage::CalcbtnClick() {
    finish(calibration::fitLocalPoly(m_run, m_lumi));
}

void LumilassPage::ResetLocalPolybtnClick() {
    finish(calibration::resetLocalPoly(m_run, m_lumi), QString::fromUtf8(calibration::kLocalPolyResetMessage));
}

// The core call gets the run but not m_lumi, so measured peaks have no effect on what is written
// until the fit has turned them into coefficients.
void LumilassPage::WriteLocalPolyToEEClick() {
    finish(calibration::writeLocalPoly(m_run), QString::fromUtf8(calibration::kLocalPolyWrittenMessage));
}

// The one button action that skips finish(), so it ends without any message.
void LumilassPage::ClearGraphbtnClick() {
    calibration::clearGraph(m_run, m_lumi);
}

// The grids are not filled here; they follow when the link signals that its polynomials changed.
void LumilassPage::Button3Click() {
    finish(calibration::readSensorPolynomial(m_run));
}

// Works without m_lumi, so the measured peaks and the graph stay, unlike in the local reset, which
// is handed both stores.
void LumilassPage::PeakPolyResetbtnClick() {
    finish(calibration::resetPeakPoly(m_run));
}

} // namespace orbane::gui
