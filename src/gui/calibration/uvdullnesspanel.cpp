/*
 * Runs the UV dullness calibration from one button and shows how many pixels it wrote. The click
 * hands the core procedure the run, the repositioning question and m_out, which receives the
 * results and stays readable through outputs(). Both dialogs are replaceable callbacks, set in the
 * constructor before the button can be clicked.
 */
#include "calibration/uvdullnesspanel.h"

#include "app/application.h"
#include "calibration/runsteps.h"

#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbane::gui {

UvDullnessPanel::UvDullnessPanel(Application &app, calibration::CalibrationRun &run, QWidget *parent)
    : QWidget(parent), m_app(app), m_run(run) {
    setObjectName(QStringLiteral("UvDullnessPanel"));
    askPositioned = [this](int reading, int of) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("ORBANE Spectro"),
                        QStringLiteral("Gerät neu Positionieren."), QMessageBox::Ok | QMessageBox::Cancel, this);
        // Progress under the question, for instance "2 / 5" for the second of five readings.
        box.setInformativeText(QStringLiteral("%1 / %2").arg(reading).arg(of));
        // Just OK continues; closing the box counts as its Cancel button and so returns false.
        return box.exec() == QMessageBox::Ok;
    };
    showMessage = [this](const QString &text) { QMessageBox::critical(this, QStringLiteral("ORBANE Spectro"), text); };

    UVDullnessGroup = new QGroupBox(QStringLiteral("UVDullness Calibration"), this);
    UVDullnessGroup->setObjectName(QStringLiteral("UVDullnessGroup"));
    UVDullnessKalibrationbtn = new QPushButton(QStringLiteral("UVDullness auf weißem Sicherheitspapier"), UVDullnessGroup);
    UVDullnessKalibrationbtn->setObjectName(QStringLiteral("UVDullnessKalibrationbtn"));
    UVDullnessKalibrationbtn->setMinimumHeight(34);
    UVDullnessLabel = new QLabel(UVDullnessGroup);
    UVDullnessLabel->setObjectName(QStringLiteral("UVDullnessLabel"));
    UVDullnessLabel->setWordWrap(true);
    UVDullnessLabel->setText(QStringLiteral("Referenz: %1 im Programmordner; Avg: Anzahl der Positionen.")
                                 .arg(QLatin1String(calibration::kUVDullnessFile)));
    auto *g = new QVBoxLayout(UVDullnessGroup);
    g->addWidget(UVDullnessKalibrationbtn);
    g->addWidget(UVDullnessLabel);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(UVDullnessGroup);

    app.deviceAction(UVDullnessKalibrationbtn);
    connect(UVDullnessKalibrationbtn, &QPushButton::clicked, this, &UvDullnessPanel::UVDullnessKalibrationbtnClick);
}

void UvDullnessPanel::UVDullnessKalibrationbtnClick() {
    const Result r = calibration::UVDullnessCalibration(m_run, askPositioned, &m_out);
    // The count is shown before the result is tested, so after a failed or stopped run the label
    // still tells what m_out.written holds.
    UVDullnessLabel->setText(QStringLiteral("%1 Pixel geschrieben.").arg(m_out.written));
    if (r.ok)
        return;
    m_app.report(r);
    // Stops and a lost connection go to report alone; other failures also open the message box.
    if (!r.stopped && !calibration::steps::isPortLoss(r))
        showMessage(r.text());
}

} // namespace orbane::gui
