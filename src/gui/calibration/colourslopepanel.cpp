/*
 * Lets the operator edit, recompute and measure the colour slopes held in one SlopeGrids model,
 * m_grids. The two tables and the temperature fields only mirror it: its changed signal leads to
 * showGrids(), and typed cells go back through setCell(). Measurements get the run and the same
 * model, and finish() decides how a failure is told. The colour space index is merely stored until
 * targets are next loaded or recomputed.
 */
#include "calibration/colourslopepanel.h"

#include "app/application.h"
#include "calibration/runsteps.h"
#include "views/chartimage.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace orbane::gui {

namespace {

// Builds a table that shows all its cells at a fixed size. Each cell gets an item here because
// showGrids() calls setText() on item(r, c) without a null check, and an unfilled QTableWidget
// cell returns null.
QTableWidget *slopeGrid(const char *name, int columns, QWidget *parent) {
    auto *g = new QTableWidget(calibration::SlopeGrids::kRows, columns, parent);
    g->setObjectName(QLatin1String(name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    for (int c = 0; c < columns; ++c)
        g->setColumnWidth(c, 62);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bars are off, so the size must cover every cell plus the frame on both sides.
    // With 4 columns and a 1-pixel frame the width is 4 * 62 + 2 = 250 pixels. A change of the
    // column width has to be made here as well.
    g->setFixedSize(columns * 62 + 2 * g->frameWidth(),
                    calibration::SlopeGrids::kRows * g->verticalHeader()->defaultSectionSize() + 2 * g->frameWidth());
    for (int r = 0; r < calibration::SlopeGrids::kRows; ++r)
        for (int c = 0; c < columns; ++c)
            g->setItem(r, c, new QTableWidgetItem);
    return g;
}

} // namespace

ColourSlopePanel::ColourSlopePanel(Application &app, calibration::CalibrationRun &run, QWidget *parent)
    : QGroupBox(QStringLiteral("ORBANE Anpassung RGB Kalibration"), parent), m_app(app), m_run(run) {
    setObjectName(QStringLiteral("ColourSlopePanel"));
    showMessage = [this](const QString &text) { QMessageBox::critical(this, QStringLiteral("ORBANE Spectro"), text); };
    // A handler already set on the run is kept. The lambda holds the application by reference and
    // not this panel, so it does not depend on the panel's lifetime, but the application must
    // outlive its use.
    if (!m_run.saveCalImg)
        m_run.saveCalImg = [&app](int index) { return gui::SaveCalImg(&app, index).fileName; };

    SlopeGrid = slopeGrid("SlopeGrid", calibration::SlopeGrids::columns(calibration::SlopeLight::F365), this);
    Slope255Grid = slopeGrid("Slope255Grid", calibration::SlopeGrids::columns(calibration::SlopeLight::F256), this);
    Mess365calbtn = new QPushButton(QStringLiteral("Messen 365"), this);
    Mess365calbtn->setObjectName(QStringLiteral("Mess365calbtn"));
    Mess256calbtn = new QPushButton(QStringLiteral("Messen 256"), this);
    Mess256calbtn->setObjectName(QStringLiteral("Mess256calbtn"));
    UpdateSignals = new QToolButton(this);
    UpdateSignals->setObjectName(QStringLiteral("UpdateSignals"));
    UpdateSignals->setText(QStringLiteral("XYZ → RGB"));
    UpdateSignals->setToolTip(QStringLiteral("Ziel-RGB aus den XYZ-Werten neu berechnen"));
    EETEMP0Edit = new QLineEdit(this);
    EETEMP0Edit->setObjectName(QStringLiteral("EETEMP0Edit"));
    EETemp1Edit = new QLineEdit(this);
    EETemp1Edit->setObjectName(QStringLiteral("EETemp1Edit"));
    // Read-only because these values flow one way, from the model to the fields; no edit is
    // carried back.
    for (QLineEdit *e : {EETEMP0Edit, EETemp1Edit}) {
        e->setReadOnly(true);
        e->setMaximumWidth(60);
    }
    TargetNote = new QLabel(this);
    TargetNote->setObjectName(QStringLiteral("TargetNote"));
    TargetNote->setWordWrap(true);
    TargetNote->setStyleSheet(QStringLiteral("color: #b00000"));
    TargetNote->hide();

    auto *l = new QGridLayout(this);
    l->addWidget(new QLabel(QStringLiteral("t0°*100"), this), 0, 2);
    l->addWidget(UpdateSignals, 0, 3, Qt::AlignRight);
    l->addWidget(Mess365calbtn, 1, 0);
    l->addWidget(SlopeGrid, 1, 1);
    l->addWidget(EETEMP0Edit, 1, 2, Qt::AlignTop);
    l->addWidget(Mess256calbtn, 2, 0);
    l->addWidget(Slope255Grid, 2, 1);
    l->addWidget(EETemp1Edit, 2, 2, Qt::AlignTop);
    l->addWidget(TargetNote, 3, 0, 1, 4);
    l->setColumnStretch(4, 1);

    for (QWidget *b : std::initializer_list<QWidget *>{Mess365calbtn, Mess256calbtn})
        app.deviceAction(b);
    connect(Mess365calbtn, &QPushButton::clicked, this, &ColourSlopePanel::Mess365calClick);
    connect(Mess256calbtn, &QPushButton::clicked, this, &ColourSlopePanel::Mess256calClick);
    connect(UpdateSignals, &QToolButton::clicked, this, &ColourSlopePanel::UpdateSignalsClick);
    connect(&m_grids, &calibration::SlopeGrids::changed, this, &ColourSlopePanel::showGrids);
    // The operator's edits go into the model (the XYZ column of SlopeGrid is meant to be edited).
    for (auto [grid, light] : {std::pair{SlopeGrid, calibration::SlopeLight::F365},
                               std::pair{Slope255Grid, calibration::SlopeLight::F256}})
        connect(grid, &QTableWidget::itemChanged, this, [this, light](QTableWidgetItem *item) {
            // itemChanged also fires for setText() in code. Without this test showGrids() would
            // write each cell it fills straight back into the model.
            if (!m_showing)
                m_grids.setCell(light, item->row(), item->column(), item->text());
        });
    showGrids();
}

// Nothing is recomputed here. The tables keep targets of the former space until
// SetSlopeGridValues() or UpdateSignalsClick() runs, so set the space before calling either.
void ColourSlopePanel::setColourSpace(int index) {
    m_space = index;
}

void ColourSlopePanel::showGrids() {
    // The flag must cover the whole refill, as itemChanged is delivered inside each setText()
    // call; clearing it earlier would let the remaining cells count as operator edits.
    m_showing = true;
    for (auto [grid, light] : {std::pair{SlopeGrid, calibration::SlopeLight::F365},
                               std::pair{Slope255Grid, calibration::SlopeLight::F256}})
        for (int r = 0; r < calibration::SlopeGrids::kRows; ++r)
            for (int c = 0; c < grid->columnCount(); ++c)
                grid->item(r, c)->setText(m_grids.cell(light, r, c));
    EETEMP0Edit->setText(m_grids.EETEMP0Edit);
    EETemp1Edit->setText(m_grids.EETemp1Edit);
    m_showing = false;
}

void ColourSlopePanel::SetSlopeGridValues() {
    // Cells hold text, so the conversion needs the reader's decimal point. UpdateSignalsClick()
    // passes the same one, which keeps both ways of computing targets on one number format.
    const Result r = m_grids.SetSlopeGridValues(settings::CalIniFile(m_app.CalIni()), m_space,
                                                m_app.reader().decimalPoint);
    TargetNote->setText(r ? QString() : r.error);
    // Shown on the panel (the tables are set up whenever the window opens); a measurement refuses the
    // missing target with a message of its own.
    TargetNote->setVisible(!r.ok);
}

// Recomputes from what the model holds now, including typed XYZ values, without reading the ini
// file again. A failure here answers a click, so it gets a message box and leaves TargetNote as it
// was.
void ColourSlopePanel::UpdateSignalsClick() {
    const Result r = m_grids.UpdateSignals(m_space, m_app.reader().decimalPoint);
    if (!r) {
        m_app.report(r);
        showMessage(r.text());
    }
}

// Success is silent. A failure is always reported to the application, but the box is left out when
// the run was stopped or the port was lost: a stop gives a report only, a failed measurement gives
// both.
void ColourSlopePanel::finish(const Result &r) {
    if (r.ok)
        return;
    m_app.report(r);
    if (!r.stopped && !calibration::steps::isPortLoss(r)) // the lost connection has its own message
        showMessage(r.text());
}

void ColourSlopePanel::Mess365calClick() {
    finish(calibration::Mess365cal(m_run, m_grids));
}

void ColourSlopePanel::Mess256calClick() {
    finish(calibration::Mess256cal(m_run, m_grids));
}

} // namespace orbane::gui
