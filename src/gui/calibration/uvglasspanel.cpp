/*
 * Binds the UV LED buttons and the UV365 peak button to their core procedures and shows the
 * resulting values. UvGlassPanel keeps the texts in m_out: a calibration fills it, showOutputs
 * copies it into the read-only fields, and finish reports a failure. The UV sequence can fill the
 * same m_out through outputs(), with the changed callback as the way to refresh the fields.
 * Uv365PeakBox has its own m_out, separate from the panel's, and updates its single field after
 * the run.
 */
#include "calibration/uvglasspanel.h"

#include "app/application.h"
#include "calibration/runsteps.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbane::gui {

namespace {

// Read-only, because the fields are pure displays: the next showOutputs or peak run overwrites
// their text, and no handler here reads it back.
QLineEdit *field(QWidget *parent, const char *name) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setMaximumWidth(110);
    return e;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The button is fixed at 28 pixels, room for a one-letter caption, so the tooltip carries the
// explanation; an empty hint shows no tooltip.
QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption, const QString &hint) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setFixedWidth(28);
    return b;
}

// A failure the operator has not been told of yet: not a stop, not the lost connection (its own message).
bool needsMessage(const Result &r) {
    // The callers run report before this test, so the failures filtered out here still reach the
    // application.
    return !r.ok && !r.stopped && !calibration::steps::isPortLoss(r);
}

} // namespace

UvGlassPanel::UvGlassPanel(Application &app, calibration::CalibrationRun &run, QWidget *parent)
    : QWidget(parent), m_app(app), m_run(run) {
    setObjectName(QStringLiteral("UvGlassPanel"));
    showMessage = [this](const QString &text) { QMessageBox::critical(this, QStringLiteral("ORBANE Spectro"), text); };

    UvLedGroup = new QGroupBox(QStringLiteral("Spektralkalibration UV LED"), this);
    UvLedGroup->setObjectName(QStringLiteral("UvLedGroup"));
    UV365HCalibrationbtn = button(UvLedGroup, "UV365HCalibrationbtn", QStringLiteral("UV365H  Spektral Kalibration"));
    UV256Spektralkalibrationbtn =
        button(UvLedGroup, "UV256Spektralkalibrationbtn", QStringLiteral("UV256  Intensität Kalibration"));
    SaveF365Emissionbtn = speedButton(UvLedGroup, "SaveF365Emissionbtn", QStringLiteral("I"),
                                      QStringLiteral("letzten spInt abspeichern - auf absolut weiss gemessen"));
    GetCALLEDPWRbtn = speedButton(UvLedGroup, "GetCALLEDPWRbtn", QStringLiteral("R"), QString());
    Temp365Edit = field(UvLedGroup, "Temp365Edit");
    Temp256Edit = field(UvLedGroup, "Temp256Edit");
    IntVisF365Edit = field(UvLedGroup, "IntVisF365Edit");
    IntVis256Edit = field(UvLedGroup, "IntVis256Edit");
    IntGlasEdit = field(UvLedGroup, "IntGlasEdit");
    F256zuF365Edit = field(UvLedGroup, "F256zuF365Edit");

    auto *g = new QGridLayout(UvLedGroup);
    g->addWidget(UV365HCalibrationbtn, 0, 0, 1, 2);
    g->addWidget(SaveF365Emissionbtn, 0, 2);
    g->addWidget(GetCALLEDPWRbtn, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Temp°"), UvLedGroup), 1, 0);
    g->addWidget(Temp365Edit, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Int Glas-White"), UvLedGroup), 2, 0);
    g->addWidget(IntGlasEdit, 2, 1);
    g->addWidget(UV256Spektralkalibrationbtn, 3, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Temp°"), UvLedGroup), 4, 0);
    g->addWidget(Temp256Edit, 4, 1);
    g->addWidget(new QLabel(QStringLiteral("Int VIS"), UvLedGroup), 5, 0);
    auto *ints = new QHBoxLayout;
    ints->addWidget(IntVisF365Edit);
    ints->addWidget(IntVis256Edit);
    g->addLayout(ints, 5, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("I256 = I365 2/3"), UvLedGroup), 6, 0);
    g->addWidget(F256zuF365Edit, 6, 1);
    g->setColumnStretch(1, 1);

    // One of three groups side by side on the page.
    setMaximumWidth(400);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(UvLedGroup);
    v->addStretch(1);

    // The element type is spelled out since the list mixes QPushButton and QToolButton pointers,
    // from which no common type is deduced.
    for (QWidget *b : std::initializer_list<QWidget *>{UV365HCalibrationbtn, UV256Spektralkalibrationbtn,
                                                       SaveF365Emissionbtn, GetCALLEDPWRbtn})
        app.deviceAction(b);
    connect(UV365HCalibrationbtn, &QPushButton::clicked, this, &UvGlassPanel::UV365HCalibrationbtnClick);
    connect(UV256Spektralkalibrationbtn, &QPushButton::clicked, this, &UvGlassPanel::UV256SpektralkalibrationbtnClick);
    connect(SaveF365Emissionbtn, &QToolButton::clicked, this, &UvGlassPanel::SaveF365EmissionbtnClick);
    connect(GetCALLEDPWRbtn, &QToolButton::clicked, this, &UvGlassPanel::GetCALLEDPWRbtnClick);
    // The callback captures this and lives inside m_out, so a copy of m_out that outlives the
    // panel must not call it.
    m_out.changed = [this] { showOutputs(); };
    showOutputs();
}

// Copies all six texts on each call, whichever procedure ran; a value that a run left untouched in
// m_out shows its earlier text again.
void UvGlassPanel::showOutputs() {
    Temp365Edit->setText(m_out.Temp365Edit);
    Temp256Edit->setText(m_out.Temp256Edit);
    IntVisF365Edit->setText(m_out.IntVisF365Edit);
    IntVis256Edit->setText(m_out.IntVis256Edit);
    IntGlasEdit->setText(m_out.IntGlasEdit);
    F256zuF365Edit->setText(m_out.F256zuF365Edit);
}

void UvGlassPanel::finish(const Result &r) {
    // The refresh comes before the result is tested, so values that a run set before it failed are
    // already in the fields when the modal message box opens.
    showOutputs();
    if (r.ok)
        return;
    m_app.report(r);
    if (needsMessage(r))
        showMessage(r.text());
}

void UvGlassPanel::UV365HCalibrationbtnClick() {
    finish(calibration::UV365HSpectralCalibration(m_run, m_out));
}

void UvGlassPanel::UV256SpektralkalibrationbtnClick() {
    finish(calibration::UV256IntensityCalibration(m_run, m_out));
}

// This procedure and GetCALLEDPWR do not receive m_out, so finish just rewrites the fields with
// the texts m_out already holds.
void UvGlassPanel::SaveF365EmissionbtnClick() {
    finish(calibration::SaveF365Emission(m_run));
}

void UvGlassPanel::GetCALLEDPWRbtnClick() {
    finish(calibration::GetCALLEDPWR(m_run));
}

Uv365PeakBox::Uv365PeakBox(Application &app, calibration::CalibrationRun &run, QWidget *parent)
    : QWidget(parent), m_app(app), m_run(run) {
    setObjectName(QStringLiteral("Uv365PeakBox"));
    // Yes alone returns true; No and closing the box both return false.
    askPositioned = [this] {
        return QMessageBox::question(this, QString::fromUtf8(calibration::kUvPeakTitle),
                                     QString::fromUtf8(calibration::kUvPeakQuestion),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    showMessage = [this](const QString &text) { QMessageBox::critical(this, QStringLiteral("ORBANE Spectro"), text); };
    UV365Peakbtn = button(this, "UV365Peakbtn", QStringLiteral("UV365 Peak"));
    IntWEdit = field(this, "IntWEdit");
    auto *g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(UV365Peakbtn, 0, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Int"), this), 1, 0);
    g->addWidget(IntWEdit, 1, 1);
    g->setColumnStretch(1, 1);
    // An empty stretching row takes the spare height, so the button and the field stay at the top.
    g->setRowStretch(2, 1);
    app.deviceAction(UV365Peakbtn);
    connect(UV365Peakbtn, &QPushButton::clicked, this, &Uv365PeakBox::UV365PeakbtnClick);
}

void Uv365PeakBox::UV365PeakbtnClick() {
    const Result r = calibration::UV365Peak(m_run, askPositioned, m_out);
    // No changed callback is set for this m_out, so IntWEdit is updated once, after UV365Peak
    // returns, and also when the run failed or was stopped.
    IntWEdit->setText(m_out.IntWEdit);
    if (r.ok)
        return;
    m_app.report(r);
    if (needsMessage(r))
        showMessage(r.text());
}

} // namespace orbane::gui
