/*
 * Lets the operator pick a colour space, edit its RGB-to-XYZ matrix and send it to the instrument.
 * The list index goes through CSpacelistChange into the nine table cells and out as
 * colourSpaceChanged. The way to the instrument starts from the cells instead: SetCSpaceClick
 * reads their text back, parses it and hands the matrix to the core procedure, so hand-edited
 * values are sent as shown.
 */
#include "calibration/presettingspage.h"

#include "app/application.h"
#include "calibration/colour.h"
#include "calibration/runsteps.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orbane::gui {

PreSettingsPage::PreSettingsPage(Application &app, calibration::CalibrationRun &run, QWidget *parent)
    : QWidget(parent), m_app(app), m_run(run) {
    setObjectName(QStringLiteral("PreSettings"));
    showMessage = [this](const QString &text) { QMessageBox::critical(this, QStringLiteral("ORBANE Spectro"), text); };

    auto *group = new QGroupBox(QStringLiteral("RGB -> XYZ"), this);
    group->setObjectName(QStringLiteral("RGBXYZGroup"));
    CSpacelist = new QComboBox(group);
    CSpacelist->setObjectName(QStringLiteral("CSpacelist"));
    CSpacelist->setMinimumWidth(160);
    SetCSpace = new QPushButton(QStringLiteral("SET"), group);
    SetCSpace->setObjectName(QStringLiteral("SetCSpace"));
    XYZMatrix = new QTableWidget(3, 3, group);
    XYZMatrix->setObjectName(QStringLiteral("XYZMatrix"));
    XYZMatrix->horizontalHeader()->hide();
    XYZMatrix->verticalHeader()->hide();
    for (int c = 0; c < 3; ++c)
        XYZMatrix->setColumnWidth(c, 90);
    XYZMatrix->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    XYZMatrix->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    XYZMatrix->setFixedSize(3 * 90 + 2 * XYZMatrix->frameWidth(),
                            3 * XYZMatrix->verticalHeader()->defaultSectionSize() + 2 * XYZMatrix->frameWidth());
    // Every cell needs an item before InitTables runs below: QTableWidget::item returns null for a
    // cell never set, and CSpacelistChange and SetCSpaceClick dereference the result directly.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            XYZMatrix->setItem(r, c, new QTableWidgetItem);
    auto *note = new QLabel(QStringLiteral("Das ORBANE rechnet die Sensor RGB Werte mit diesem Farbmodell in XYZ um.\n"
                                           "WideGamutRGB verwenden!"),
                            group);
    note->setObjectName(QStringLiteral("CSpaceNote"));

    auto *row = new QHBoxLayout;
    row->addWidget(CSpacelist);
    row->addWidget(SetCSpace);
    row->addStretch(1);
    auto *g = new QVBoxLayout(group);
    g->addLayout(row);
    g->addWidget(XYZMatrix);
    g->addWidget(note);
    g->addStretch(1);
    auto *outer = new QHBoxLayout(this);
    outer->addWidget(group);
    outer->addStretch(1);

    app.deviceAction(SetCSpace);
    connect(CSpacelist, qOverload<int>(&QComboBox::currentIndexChanged), this, &PreSettingsPage::CSpacelistChange);
    connect(SetCSpace, &QPushButton::clicked, this, &PreSettingsPage::SetCSpaceClick);
    InitTables();
}

void PreSettingsPage::InitTables() {
    // Clearing, filling and selecting can fire currentIndexChanged and would run CSpacelistChange
    // on a half-built list. The blocker silences the combo box alone, so the explicit call at the
    // end still emits colourSpaceChanged, once.
    const QSignalBlocker block(CSpacelist);
    CSpacelist->clear();
    CSpacelist->addItems(analysis::colourSpaceNames());
    const int stored = m_app.ini().cspace();
    // A stored index outside the list selects nothing: with 17 entries, 16 is the last one taken
    // and 17 becomes -1.
    CSpacelist->setCurrentIndex(stored >= 0 && stored < CSpacelist->count() ? stored : -1);
    CSpacelistChange();
}

void PreSettingsPage::CSpacelistChange() {
    const int index = CSpacelist->currentIndex();
    // With no selection the cells keep their former text, yet the signal below still reports -1.
    if (index >= 0) {
        const analysis::T3x3Matrix m = calibration::rgbToXyzMatrix(index);
        // Row-major order: j = 5 fills row 1, column 2. SetCSpaceClick collects the cells in the
        // same order.
        for (int j = 0; j < 9; ++j)
            XYZMatrix->item(j / 3, j % 3)->setText(
                calibration::matrixCellText(m[static_cast<size_t>(j)], m_app.reader().decimalPoint));
    }
    emit colourSpaceChanged(index);
}

void PreSettingsPage::SetCSpaceClick() {
    QStringList cells;
    for (int j = 0; j < 9; ++j)
        cells << XYZMatrix->item(j / 3, j % 3)->text();
    QString why;
    const std::optional<analysis::T3x3Matrix> m = calibration::parseMatrixCells(cells, &why);
    // Cell texts that do not parse end here as a failure with the parser's reason, and
    // calibration::SetCSpace is not called.
    Result r = m ? calibration::SetCSpace(m_run, *m) : Result::failure(why + QStringLiteral("; nothing was written"));
    if (!r) {
        m_app.report(r);
        if (!r.stopped && !calibration::steps::isPortLoss(r))
            showMessage(r.text());
    }
}

} // namespace orbane::gui
