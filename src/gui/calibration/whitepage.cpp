/*
 * Runs the white tile calibrations, either as the whole CalibOnWhite sequence or as single steps,
 * and shows their outputs. The shared state is m_out: showOutputs copies its texts and LED power
 * grid into the widgets, called by handlers, by the changed callback or by the grid's changed
 * signal. Results pass through finish, which decides whether the operator sees a failure message.
 * CheckIT is different: its click is forwarded as the checkITRequested signal. The UV365 peak box
 * handles its own run and results.
 */
#include "calibration/whitepage.h"

#include "app/application.h"
#include "calibration/runsteps.h"
#include "calibration/uvglasspanel.h"
#include "views/chartimage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orbane::gui {

namespace {

QPushButton *button(QWidget *parent, const char *name, const QString &caption) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The failure is recognised by its text, so the core's error must keep this exact wording,
// capitals included. Otherwise finish would treat it as a general failure and CalibOnWhiteClick
// could leave out its closing message.
bool ledFailed(const Result &r) {
    return r.error.contains(QLatin1String("CALLEDPOWER FAILED!"));
}

} // namespace

WhitePage::WhitePage(Application &app, calibration::CalibrationRun &run, QWidget *parent)
    : QWidget(parent), m_app(app), m_run(run) {
    setObjectName(QStringLiteral("WhitePage"));
    showMessage = [this](const QString &text, bool critical) {
        if (critical)
            QMessageBox::critical(this, QStringLiteral("ORBANE Spectro"), text);
        else
            QMessageBox::information(this, QStringLiteral("ORBANE Spectro"), text);
    };
    // A hook already set in the run is left in place. The lambda holds app by reference, so app
    // must outlive the last call made through the run.
    if (!m_run.saveCalImg)
        m_run.saveCalImg = [&app](int index) { return gui::SaveCalImg(&app, index).fileName; };

    WhiteTileGroup = new QGroupBox(QStringLiteral("Weißreferenz Kachel"), this);
    WhiteTileGroup->setObjectName(QStringLiteral("WhiteTileGroup"));
    CalibOnWhite = button(WhiteTileGroup, "CalibOnWhite", QStringLiteral("Kalibration auf der Weißkachel (ca 3min)"));
    CalibOnWhite->setMinimumHeight(40);
    Memo3 = new QPlainTextEdit(WhiteTileGroup);
    Memo3->setObjectName(QStringLiteral("Memo3"));
    Memo3->setReadOnly(true);
    Memo3->setPlainText(QStringLiteral(
        "Die Kalibration auf der Weißkachel führt alle Schritte aus, die keinen Fluoreszenzstandard benötigen: "
        "Peak Polynom reset, maximale LED Power, Integrationszeit pro Messpunkt und Weiße LED Kalibration.\n"
        "Der UV365 Peak auf der Weißkachel wird nach der UV Kalibration automatisch abgefragt."));
    auto *tile = new QVBoxLayout(WhiteTileGroup);
    tile->addWidget(CalibOnWhite);
    tile->addWidget(Memo3);

    WhiteLedGroup = new QGroupBox(QStringLiteral("Spektralkalibration Weiße LED"), this);
    WhiteLedGroup->setObjectName(QStringLiteral("WhiteLedGroup"));
    ITCalbtn = button(WhiteLedGroup, "ITCalbtn", QStringLiteral("Weiße LED Integrationszeit"));
    Weisskalibratonbtn = button(WhiteLedGroup, "Weisskalibratonbtn", QStringLiteral("Weiße LED Kalibration"));
    CheckIT = button(WhiteLedGroup, "CheckIT", QStringLiteral("CheckIT"));
    TempVISEdit = new QLineEdit(WhiteLedGroup);
    TempVISEdit->setObjectName(QStringLiteral("TempVISEdit"));
    TempVISEdit->setMaximumWidth(80);
    auto *tempLabel = new QLabel(QStringLiteral("Temp"), WhiteLedGroup);
    tempLabel->setBuddy(TempVISEdit);
    NoiseLabel = new QLabel(m_out.NoiseLabel, WhiteLedGroup);
    NoiseLabel->setObjectName(QStringLiteral("NoiseLabel"));
    auto *led = new QGridLayout(WhiteLedGroup);
    led->addWidget(ITCalbtn, 0, 0, 1, 2);
    led->addWidget(Weisskalibratonbtn, 1, 0, 1, 2);
    led->addWidget(CheckIT, 2, 0, 1, 2);
    led->addWidget(tempLabel, 3, 0);
    led->addWidget(TempVISEdit, 3, 1);
    led->addWidget(NoiseLabel, 4, 0, 1, 2);

    LedPowerGroup = new QGroupBox(QStringLiteral("LED Power"), this);
    LedPowerGroup->setObjectName(QStringLiteral("LedPowerGroup"));
    UVPowerCalbtn = button(LedPowerGroup, "UVPowerCalbtn", QStringLiteral("Maximale LED Power auf Weißkachel "));
    LEDPWRCalbtn = button(LedPowerGroup, "LEDPWRCalbtn", QStringLiteral("LEDPWR Kalibration"));
    F365ITOffsetEdit = new QSpinBox(LedPowerGroup);
    F365ITOffsetEdit->setObjectName(QStringLiteral("F365ITOffsetEdit"));
    F365ITOffsetEdit->setRange(-4, 4);
    F365ITOffsetEdit->setValue(0);
    auto *note = new QLabel(QStringLiteral("Wenn F365 Power < 300 Integrationszeit +1, wenn F365 Power > 600 IT -1"),
                            LedPowerGroup);
    note->setWordWrap(true);
    LEDPwrGrid = new QTableWidget(calibration::LEDPwrGrid::kRows, calibration::LEDPwrGrid::kColumns, LedPowerGroup);
    LEDPwrGrid->setObjectName(QStringLiteral("LEDPwrGrid"));
    LEDPwrGrid->horizontalHeader()->hide();
    LEDPwrGrid->verticalHeader()->hide();
    LEDPwrGrid->setColumnWidth(0, 45);
    LEDPwrGrid->setColumnWidth(1, 45);
    LEDPwrGrid->horizontalHeader()->setStretchLastSection(true);
    LEDPwrGrid->setFixedHeight(3 * LEDPwrGrid->verticalHeader()->defaultSectionSize() + 4);
    auto *power = new QGridLayout(LedPowerGroup);
    power->addWidget(UVPowerCalbtn, 0, 0, 1, 2);
    power->addWidget(LEDPWRCalbtn, 1, 0, 1, 2);
    power->addWidget(new QLabel(QStringLiteral("F365 IT Offset"), LedPowerGroup), 2, 0);
    power->addWidget(F365ITOffsetEdit, 2, 1);
    power->addWidget(note, 3, 0, 1, 2);
    power->addWidget(LEDPwrGrid, 4, 0, 1, 2);

    UV365PeakGroup = new QGroupBox(QStringLiteral("UV365 Peak"), this);
    UV365PeakGroup->setObjectName(QStringLiteral("UV365PeakGroup"));
    auto *peak = new QVBoxLayout(UV365PeakGroup);
    // The group is the parent and owns the box; no pointer is kept, since the box connects its own
    // button and passes it to deviceAction itself.
    peak->addWidget(new Uv365PeakBox(app, run, UV365PeakGroup));

    auto *left = new QVBoxLayout;
    left->addWidget(WhiteTileGroup);
    left->addWidget(WhiteLedGroup);
    auto *right = new QVBoxLayout;
    right->addWidget(LedPowerGroup);
    right->addWidget(UV365PeakGroup, 1);
    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right, 1);

    for (QPushButton *b : {CalibOnWhite, ITCalbtn, Weisskalibratonbtn, CheckIT, UVPowerCalbtn, LEDPWRCalbtn})
        app.deviceAction(b);
    connect(CalibOnWhite, &QPushButton::clicked, this, &WhitePage::CalibOnWhiteClick);
    connect(ITCalbtn, &QPushButton::clicked, this, &WhitePage::ITCalbtnClick);
    connect(Weisskalibratonbtn, &QPushButton::clicked, this, &WhitePage::WeisskalibratonbtnClick);
    connect(UVPowerCalbtn, &QPushButton::clicked, this, &WhitePage::UVPowerCalbtnClick);
    connect(LEDPWRCalbtn, &QPushButton::clicked, this, &WhitePage::LEDPWRCalbtnClick);
    connect(CheckIT, &QPushButton::clicked, this, &WhitePage::checkITRequested);
    // valueChanged fires on a change only, so the initial 0 of the spin box is not copied into
    // m_out here; CalibOnWhiteClick copies the value again before its run.
    connect(F365ITOffsetEdit, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { m_out.f365ItOffset = v; });
    connect(&m_out.grid, &calibration::LEDPwrGrid::changed, this, &WhitePage::showOutputs);
    m_out.changed = [this] { showOutputs(); };
    showOutputs();
}

void WhitePage::showOutputs() {
    NoiseLabel->setText(m_out.NoiseLabel);
    TempVISEdit->setText(m_out.TempVISEdit);
    for (int r = 0; r < calibration::LEDPwrGrid::kRows; ++r)
        for (int c = 0; c < calibration::LEDPwrGrid::kColumns; ++c) {
            auto *item = LEDPwrGrid->item(r, c);
            // The pointer is null until a cell is first filled; the table then owns the new item,
            // and later calls just replace its text.
            if (!item)
                LEDPwrGrid->setItem(r, c, item = new QTableWidgetItem);
            item->setText(m_out.grid.cell(r, c));
        }
}

void WhitePage::finish(const Result &r) {
    if (r.ok)
        return;
    m_app.report(r);
    // Tested before the stop flag, so an LED failure opens its box even when the result is also
    // marked as stopped. It shows r.error alone, where the other branch shows r.text().
    if (ledFailed(r))
        showMessage(r.error, true);
    else if (!r.stopped && !calibration::steps::isPortLoss(r)) // the lost connection has its own message
        showMessage(r.text(), true);
}

void WhitePage::CalibOnWhiteClick() {
    m_out.f365ItOffset = F365ITOffsetEdit->value();
    const calibration::SequenceResult r = calibration::CalibOnWhite(m_run, m_out);
    // The refresh comes before finish, so outputs of the steps completed before a failure are on
    // screen when its box opens.
    showOutputs();
    finish(r);
    if (r.ok)
        showMessage(QString::fromUtf8(calibration::kWhiteTileFinished), false);
    else if (r.stopped || ledFailed(r))
        showMessage(QString::fromUtf8(calibration::kProcessStopped), false);
}

void WhitePage::ITCalbtnClick() {
    // ITCalibration receives no outputs, so there is nothing to refresh here.
    finish(calibration::ITCalibration(m_run));
}

void WhitePage::WeisskalibratonbtnClick() {
    const Result r = calibration::PerformWhiteCalibration(m_run, m_out);
    showOutputs();
    finish(r);
}

void WhitePage::UVPowerCalbtnClick() {
    // The procedure gets the grid alone, not m_out; the table follows through the grid's changed
    // signal, without a showOutputs call. The offset is read from the spin box at the click.
    finish(calibration::UVPowerCalibration(m_run, m_out.grid, F365ITOffsetEdit->value()));
}

void WhitePage::LEDPWRCalbtnClick() {
    // Works on the same grid object as UVPowerCalibration, so what one run leaves there is what
    // the next one is given.
    finish(calibration::LEDPWRCalibration(m_run, m_out.grid, F365ITOffsetEdit->value()));
}

} // namespace orbane::gui
