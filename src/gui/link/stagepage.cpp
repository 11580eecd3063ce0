/*
 * Builds the page that operates the motorised stage and runs measurement cycles, in which a test
 * measurement alternates with a stage step. The stage link, its command set, the cycle and the
 * spectra table all belong to the application's StageControl; the page holds only widgets, the
 * flag for an explicit port choice and the flag for unsaved spectra. A click reads the edits,
 * sends one command over the link and reports the outcome in the main window's status line.
 * Connecting has to succeed before commands can reach a stage. A cycle fills the table through its
 * model, and saving the table clears the unsaved flag.
 */
#include "link/stagepage.h"

#include "app/application.h"
#include "app/mainwindow.h"
#include "demoinstrument.h"
#include "link/devicelinkwindow.h"
#include "link/porttable.h"
#include "records/devicerecords.h"
#include "stage/stagecontrol.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace orbane::gui {

namespace {

// The page's edits are read as decimal integers; anything else reads as 0.
int integer(const QLineEdit *e) {
    // toInt refuses an empty field, "12.5" and a number too large for int alike, so each of them
    // gives 0 and a caller cannot tell them from a typed 0.
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The point-by-point test measurements of the cycle with the LED code the console's buttons send.
struct TestKind {
    const char *caption;
    int led;
};
// The row number is the id of the radio button made in cycleBox and the index MesszyklusClick
// looks up, so reordering rows moves captions and codes together. The loop in cycleBox expects
// three rows.
const TestKind kTests[] = {{"IU", 1}, {"IW", 2}, {"IF", 0}};

} // namespace

// The boxes are built first because updatePorts at the end works on the port buttons that portBox
// creates.
StagePage::StagePage(Application *app, RSFormWindow *window) : m_app(app), m_window(window) {
    setObjectName(QStringLiteral("SLPpage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    top->addWidget(portBox());
    top->addWidget(commandBox(), 1);
    v->addLayout(top);
    v->addWidget(cycleBox());

    // The cycle's spectra by position beside the stage's receive log.
    auto *split = new QSplitter(Qt::Horizontal, this);
    auto *tableBox = new QWidget(split);
    auto *tv = new QVBoxLayout(tableBox);
    tv->setContentsMargins(0, 0, 0, 0);
    stage::StageControl &s = m_app->stage();
    CycleGrid = new QTableView(tableBox);
    CycleGrid->setObjectName(QStringLiteral("CycleGrid"));
    // The view does not own its model: table and log live in the stage control and keep their
    // contents independently of this page.
    CycleGrid->setModel(&s.table);
    CycleGrid->verticalHeader()->hide();
    CycleGrid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    CycleGrid->resizeColumnsToContents();
    // Every row has the same shape: the first row of a cycle sets the column widths.
    connect(&s.table, &QAbstractItemModel::rowsInserted, CycleGrid, [this](const QModelIndex &, int first) {
        if (first == 0)
            CycleGrid->resizeColumnsToContents();
    });
    CycleGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv->addWidget(CycleGrid, 1);
    SaveCyclebtn = new QPushButton(QStringLiteral("Save cycle\u2026"), tableBox);
    SaveCyclebtn->setObjectName(QStringLiteral("SaveCyclebtn"));
    SaveCyclebtn->setToolTip(
        QStringLiteral("Writes the cycle's spectra by position as text (.txt) or workbook (.xlsx)"));
    auto *sh = new QHBoxLayout;
    sh->addWidget(SaveCyclebtn);
    sh->addStretch(1);
    tv->addLayout(sh);

    SLPMemo = new QListView(split);
    SLPMemo->setObjectName(QStringLiteral("SLPMemo"));
    SLPMemo->setModel(&s.link.log());
    // Lets the view measure one line and reuse its height for the rest, which keeps a long log
    // quick to lay out; it relies on all lines being equally high.
    SLPMemo->setUniformItemSizes(true);
    SLPMemo->setTextElideMode(Qt::ElideNone);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    SLPMemo->setFont(mono);
    SLPMemo->setToolTip(QStringLiteral("Receive log of the stage"));
    // The stage says little; the newest line (or the one being received) stays in sight.
    const link::ReceiveLog *log = &s.link.log();
    // Both signals are needed: rowsInserted covers a new line, dataChanged a line that is still
    // growing as characters arrive.
    auto follow = [this]() { SLPMemo->scrollToBottom(); };
    connect(log, &QAbstractItemModel::rowsInserted, this, follow);
    connect(log, &QAbstractItemModel::dataChanged, this, follow);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 350});
    v->addWidget(split, 1);

    connect(SaveCyclebtn, &QPushButton::clicked, this, &StagePage::SaveCyclebtnClick);
    // A stage unplugged between commands says so at once, not only at the next command.
    connect(&s.link, &stage::StageLink::connectionLost, this, &StagePage::setStatus);
    updatePorts();
}

// Creates the port choice and the two connection buttons. The button ids run from 0 to kDemoItem,
// the last one being the simulated stage, and portPath and ConnectRSBtnClick interpret them in
// that sense.
QWidget *StagePage::portBox() {
    auto *column = new QWidget(this);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(QStringLiteral("Serial Interface "), column);
    box->setObjectName(QStringLiteral("Comgrp"));
    auto *g = new QGridLayout(box);
    g->setVerticalSpacing(2);
    Comgrp = new QButtonGroup(box);
    Comgrp->setObjectName(QStringLiteral("Comgrp"));
    for (int i = 0; i <= kDemoItem; ++i) {
        const QString caption =
            i == kDemoItem ? QString::fromLatin1(sim::DemoInstrument::kStageName) : link::PortTable::stageItemName(i);
        auto *r = new QRadioButton(caption, box);
        r->setObjectName(QStringLiteral("Comgrp%1").arg(i));
        // The id is the item index, which the grid position follows: item 0 goes to row 0, column
        // 0, and item 3 to row 1, column 1.
        Comgrp->addButton(r, i);
        // Two columns, item index = port number - 1 read row by row; the demo stage on a row of its own.
        if (i == kDemoItem)
            g->addWidget(r, i / 2, 0, 1, 2);
        else
            g->addWidget(r, i / 2, i % 2);
    }
    Comgrp->button(1)->setChecked(true);
    // idClicked comes only from a user's click, not from setChecked, so the automatic preselection
    // in updatePorts does not count as a choice.
    connect(Comgrp, &QButtonGroup::idClicked, this, [this]() { m_portChosen = true; });
    v->addWidget(box);

    auto *h = new QHBoxLayout;
    ConnectRSBtn = new QPushButton(QStringLiteral("Connect"), column);
    ConnectRSBtn->setObjectName(QStringLiteral("ConnectRSBtn"));
    ConnectRSBtn->setToolTip(QStringLiteral("Opens the chosen port and identifies the stage"));
    GetSLPIDbtn = new QPushButton(QStringLiteral("Get ID"), column);
    GetSLPIDbtn->setObjectName(QStringLiteral("GetSLPIDbtn"));
    GetSLPIDbtn->setDefault(true);
    h->addWidget(ConnectRSBtn);
    h->addWidget(GetSLPIDbtn);
    v->addLayout(h);
    v->addStretch(1);
    connect(ConnectRSBtn, &QPushButton::clicked, this, &StagePage::ConnectRSBtnClick);
    connect(GetSLPIDbtn, &QPushButton::clicked, this, &StagePage::GetSLPIDbtnClick);
    return column;
}

QWidget *StagePage::commandBox() {
    auto *box = new QGroupBox(QStringLiteral("S-LIDOR-PRO Commands"), this);
    box->setObjectName(QStringLiteral("SLPCommands"));
    auto *g = new QGridLayout(box);
    g->setVerticalSpacing(4);
    // The reference parameter stores the new button in the page's member, and the return value
    // lets it be placed in the grid in the same expression. The box is the parent and deletes it.
    auto button = [box](QPushButton *&b, const char *name, const char *caption, const char *hint) {
        b = new QPushButton(QString::fromLatin1(caption), box);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    auto edit = [box](QLineEdit *&e, const char *name, const char *text) {
        e = new QLineEdit(QString::fromLatin1(text), box);
        e->setObjectName(QString::fromLatin1(name));
        // Room for seven digits plus a small margin, whatever the font.
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
        return e;
    };
    auto label = [box](const char *text) { return new QLabel(QString::fromLatin1(text), box); };

    button(POSbtn, "POSbtn", "POS", "Reads the stage's position (mm; L, R: end switch closed)");
    PosLabel = new QLabel(QStringLiteral("POS"), box);
    PosLabel->setObjectName(QStringLiteral("PosLabel"));
    // Reserves the width of the longest expected reading, so the neighbouring widgets do not shift
    // when an end switch letter appears.
    PosLabel->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000.00LR")) + 8);
    button(GetEncoderbtn, "GetEncoderbtn", "Encoder", "Asks for the encoder report (shown in the log)");
    g->addWidget(POSbtn, 0, 0);
    g->addWidget(PosLabel, 0, 1);
    g->addWidget(GetEncoderbtn, 0, 3);

    Speedbar = new QSlider(Qt::Horizontal, box);
    Speedbar->setObjectName(QStringLiteral("Speedbar"));
    // The slider's own scale, not the value sent; movePower converts it.
    Speedbar->setRange(0, 1000);
    Speedbar->setTickInterval(50);
    Speedbar->setPageStep(50);
    Speedbar->setTickPosition(QSlider::TicksBelow);
    Speedbar->setValue(400);
    Speedbar->setToolTip(QStringLiteral("Power of the manual movements"));
    g->addWidget(Speedbar, 1, 0, 1, 4);

    auto *moves = new QHBoxLayout;
    button(MoveHomebtn, "MoveHomebtn", "|<", "Home");
    button(Leftbtn, "Leftbtn", "<", "Moves left");
    button(Stopbtn, "Stopbtn", "||", "Stops the stage");
    button(Rightbtn, "Rightbtn", ">", "Moves right");
    for (QPushButton *b : {MoveHomebtn, Leftbtn, Stopbtn, Rightbtn})
        moves->addWidget(b);
    g->addLayout(moves, 2, 0, 1, 4);

    g->addWidget(edit(SPEEDEdit, "SPEEDEdit", "600"), 3, 0);
    g->addWidget(label("0.01mm /sec"), 3, 1, 1, 2);
    g->addWidget(edit(POSEdit, "POSEdit", "5000"), 4, 0);
    g->addWidget(label("0.01mm"), 4, 1, 1, 2);
    g->addWidget(button(Gotoposbtn, "Gotoposbtn", ">|", "Goes to the position at the speed"), 4, 3);
    g->addWidget(edit(EncoderEdit, "EncoderEdit", "22"), 5, 0);
    g->addWidget(label("encoder"), 5, 1, 1, 2);
    g->addWidget(button(GoToEncoderbtn, "GoToEncoderbtn", "E>|", "Moves by the encoder step (the cycle's step)"), 5, 3);
    g->setColumnStretch(2, 1);
    g->setRowStretch(6, 1);

    connect(POSbtn, &QPushButton::clicked, this, &StagePage::POSbtnClick);
    connect(GetEncoderbtn, &QPushButton::clicked, this, &StagePage::GetEncoderbtnClick);
    connect(MoveHomebtn, &QPushButton::clicked, this, &StagePage::MoveHomebtnClick);
    connect(Leftbtn, &QPushButton::clicked, this, &StagePage::LeftbtnClick);
    connect(Stopbtn, &QPushButton::clicked, this, &StagePage::StopbtnClick);
    connect(Rightbtn, &QPushButton::clicked, this, &StagePage::RightbtnClick);
    connect(Gotoposbtn, &QPushButton::clicked, this, &StagePage::GotoposbtnClick);
    connect(GoToEncoderbtn, &QPushButton::clicked, this, &StagePage::GoToEncoderbtnClick);
    return box;
}

QWidget *StagePage::cycleBox() {
    auto *box = new QGroupBox(QStringLiteral("Measurement cycle"), this);
    box->setObjectName(QStringLiteral("CycleBox"));
    auto *h = new QHBoxLayout(box);
    h->addWidget(new QLabel(QStringLiteral("Anzahl Schritte: "), box));
    AnzahlMess = new QLineEdit(QStringLiteral("200"), box);
    AnzahlMess->setObjectName(QStringLiteral("AnzahlMess"));
    AnzahlMess->setMaximumWidth(AnzahlMess->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    AnzahlMess->setToolTip(QStringLiteral("Number of cycle steps: a test measurement, then a stage step"));
    h->addWidget(AnzahlMess);
    auto *tests = new QWidget(box);
    tests->setObjectName(QStringLiteral("IUIWIFbx"));
    tests->setToolTip(QStringLiteral("Test measurement of each step, with the console's arguments and AVG count"));
    auto *th = new QHBoxLayout(tests);
    th->setContentsMargins(0, 0, 0, 0);
    IUIWIFbx = new QButtonGroup(tests);
    IUIWIFbx->setObjectName(QStringLiteral("IUIWIFbx"));
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(QString::fromLatin1(kTests[i].caption), tests);
        r->setObjectName(QStringLiteral("IUIWIFbx%1").arg(i));
        IUIWIFbx->addButton(r, i);
        th->addWidget(r);
    }
    IUIWIFbx->button(1)->setChecked(true);
    h->addWidget(tests);
    Messzyklus = new QPushButton(QStringLiteral("Messzyklus"), box);
    Messzyklus->setObjectName(QStringLiteral("Messzyklus"));
    Stopmesszyklus = new QPushButton(QStringLiteral("Stop"), box);
    Stopmesszyklus->setObjectName(QStringLiteral("Stopmesszyklus"));
    Stopmesszyklus->setToolTip(QStringLiteral("Ends the cycle after the step being measured"));
    Stopmesszyklus->setEnabled(false);
    h->addWidget(Messzyklus);
    h->addWidget(Stopmesszyklus);
    CycleProgress = new QProgressBar(box);
    CycleProgress->setObjectName(QStringLiteral("CycleProgress"));
    // A range of 0 to 0 would make QProgressBar show a busy animation, so the idle bar gets 0 to
    // 1.
    CycleProgress->setRange(0, 1);
    CycleProgress->setValue(0);
    CycleProgress->setFormat(QStringLiteral("%v / %m"));
    CycleProgress->setTextVisible(false); // until a cycle runs
    h->addWidget(CycleProgress, 1);

    connect(Messzyklus, &QPushButton::clicked, this, &StagePage::MesszyklusClick);
    connect(Stopmesszyklus, &QPushButton::clicked, this, &StagePage::StopmesszyklusClick);
    // The cycle is a procedure of the instrument session: "Messzyklus" waits while any procedure runs.
    m_app->deviceAction(Messzyklus);
    stage::MeasurementCycle &cycle = m_app->stage().cycle;
    // Runs at both the start and the end of a cycle. The buttons switch each time, while the
    // progress bar is reset and connected only at the start, so the final count remains visible
    // afterwards. The procedure is fetched here because it is the running cycle's own and supplies
    // both the progress and the status texts.
    connect(&cycle, &stage::MeasurementCycle::runningChanged, this, [this, &cycle](bool running) {
        Stopmesszyklus->setEnabled(running);
        // A new port in the middle of a cycle would cut its stage steps off.
        ConnectRSBtn->setEnabled(!running);
        session::Procedure *p = cycle.procedure();
        if (!running || !p)
            return;
        CycleProgress->setRange(0, 1);
        CycleProgress->setValue(0);
        CycleProgress->setTextVisible(true);
        connect(p, &session::Procedure::progressChanged, CycleProgress, [this](int value, int maximum) {
            // At least 1, so that a maximum of 0 does not turn the bar into a busy animation.
            CycleProgress->setRange(0, std::max(1, maximum));
            CycleProgress->setValue(value);
        });
        connect(p, &session::Procedure::statusChanged, this, &StagePage::setStatus);
    });
    return box;
}

// The demo stage has no entry in the port table, so its name serves as the path. For the other
// items the table is read anew each time, and an empty result means that no port is assigned.
QString StagePage::portPath(int item) const {
    if (item == kDemoItem)
        return QString::fromLatin1(sim::DemoInstrument::kStageName);
    return link::PortTable(&m_app->iniFile()).stagePath(item);
}

// Scales the slider's position to 0..1023 and rounds: the initial 400 of 1000 gives 409.2 and so
// 409, the right end gives 1023. The result always fits the 16 bits the move commands take. The
// lower limit of 1 on the maximum rules out a division by zero.
int StagePage::movePower() const {
    return static_cast<int>(std::lround(Speedbar->value() * 1023.0 / std::max(1, Speedbar->maximum())));
}

// The port assignments and the instrument's current port may have changed while the page was
// hidden, so tooltips and preselection are refreshed before it appears.
void StagePage::showEvent(QShowEvent *event) {
    updatePorts();
    QWidget::showEvent(event);
}

void StagePage::updatePorts() {
    for (int i = 0; i < kDemoItem; ++i) {
        const QString path = portPath(i);
        Comgrp->button(i)->setToolTip(path.isEmpty() ? QStringLiteral("No port assigned (%1 in the PORTS section "
                                                                      "of ORBANEConnect.INI)")
                                                           .arg(link::PortTable::comName(i))
                                                     : path);
    }
    Comgrp->button(kDemoItem)->setToolTip(QStringLiteral("The simulated stage beside the demo instrument"));
    // Until the user clicks a port, the selection follows the instrument: the demo stage when the
    // demo instrument is the current port, otherwise item 1. After a click the choice is left
    // alone.
    if (!m_portChosen)
        Comgrp->button(link::PortTable::isDemo(m_app->currentPath()) ? kDemoItem : 1)->setChecked(true);
}

// Writes to the main window's status line. It also serves as the slot for a lost connection and
// for the cycle's own status texts, so the latest message replaces the one before.
void StagePage::setStatus(const QString &text) {
    m_app->FrmMain->setStatus(2, text);
}

// Reports a failure as "what: reason" and passes r.ok on, so that the command handlers write their
// success text only when the command went through.
bool StagePage::shown(const Result &r, const QString &what) {
    if (!r.ok)
        setStatus(what + QStringLiteral(": ") + r.text());
    return r.ok;
}

// Closes the current connection and empties the log before the new choice is examined. A refused
// choice or a failed open therefore leaves the page without a connection, not with the previous
// one.
void StagePage::ConnectRSBtnClick() {
    stage::StageLink &link = m_app->stage().link;
    link.close();
    link.log().clear();
    const int item = Comgrp->checkedId();
    if (item == kDemoItem) {
        // The simulated stage comes from the demo instrument as a ready transport, so none of the
        // path checks below apply to it.
        link.setTransport(m_app->demoInstrument()->stageTransport());
    } else {
        const QString path = portPath(item);
        // The demo instrument is a spectrometer too: its path never leads to a stage.
#ifdef Q_OS_WIN
        const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
        // Paths are compared the way the platform names its ports: on Windows "com3" and "COM3"
        // are the same port, elsewhere case makes a different device.
        const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
        // The port the instrument itself uses is refused, because opening it for the stage would
        // put two users on one serial line.
        if (item < 0 || link::PortTable::isDemo(path) || path.compare(m_app->currentPath(), cs) == 0) {
            Application::showMessage(QStringLiteral("Com%1 bereits f\u00FCr ORBANE verwendet.").arg(item + 1));
            return;
        }
        if (path.isEmpty()) {
            const QString text = QStringLiteral("%1: no serial port is assigned to %2 (PORTS section of "
                                                "ORBANEConnect.INI)")
                                     .arg(link::PortTable::stageItemName(item), link::PortTable::comName(item));
            setStatus(text);
            Application::showMessage(text);
            return;
        }
        // Only sets the path; the port is opened by the common open() below, which serves the demo
        // transport as well.
        link.usePath(path);
    }
    if (!link.open()) {
        setStatus(QStringLiteral("Stage: ") + link.errorString());
        return;
    }
    // An open port does not prove that a stage is attached. Asking for the ID at once shows either
    // the firmware or the error in the status line.
    GetSLPIDbtnClick();
}

// The minor version is padded to two digits, so vh = 1 and vl = 5 read as "1.05" and cannot be
// mistaken for 1.5.
void StagePage::GetSLPIDbtnClick() {
    stage::StageControl &s = m_app->stage();
    int vh = 0, vl = 0;
    if (shown(s.SLP.GetID(&s.link, vh, vl), QStringLiteral("Get ID")))
        setStatus(QStringLiteral("Stage %1 firmware %2.%3 on %4")
                      .arg(s.SLP.device())
                      .arg(vh)
                      .arg(vl, 2, 10, QLatin1Char('0'))
                      .arg(s.link.portName()));
}

void StagePage::LeftbtnClick() {
    stage::StageControl &s = m_app->stage();
    // Read once, so that the status names the same power that was sent even if the slider moves
    // meanwhile.
    const int power = movePower();
    if (shown(s.SLP.MoveLeft(&s.link, static_cast<std::uint16_t>(power)), QStringLiteral("Move left")))
        setStatus(QStringLiteral("Stage moving left, power %1").arg(power));
}

void StagePage::RightbtnClick() {
    stage::StageControl &s = m_app->stage();
    const int power = movePower();
    if (shown(s.SLP.MoveRight(&s.link, static_cast<std::uint16_t>(power)), QStringLiteral("Move right")))
        setStatus(QStringLiteral("Stage moving right, power %1").arg(power));
}

void StagePage::StopbtnClick() {
    stage::StageControl &s = m_app->stage();
    if (shown(s.SLP.Stop(&s.link), QStringLiteral("Stop")))
        setStatus(QStringLiteral("Stage stopped"));
}

void StagePage::MoveHomebtnClick() {
    stage::StageControl &s = m_app->stage();
    if (shown(s.SLP.Home(&s.link), QStringLiteral("Home")))
        setStatus(QStringLiteral("Stage moving home"));
}

// Both edits are in hundredths: 5000 stands for 50 mm and 600 for 6 mm/s. The status repeats the
// numbers as integer() read them, which shows what was really sent.
void StagePage::GotoposbtnClick() {
    stage::StageControl &s = m_app->stage();
    const int position = integer(POSEdit);
    const int speed = integer(SPEEDEdit);
    if (shown(s.SLP.GoToPos(&s.link, position, speed, true), QStringLiteral("Go to position")))
        setStatus(QStringLiteral("Stage going to %1 (0.01 mm) at %2 (0.01 mm/s)").arg(position).arg(speed));
}

// Uses the same encoder step and speed edits as the cycle, so a single step can be tried here
// before a cycle is started with it.
void StagePage::GoToEncoderbtnClick() {
    stage::StageControl &s = m_app->stage();
    const int step = integer(EncoderEdit);
    if (shown(s.SLP.GoToEncoderShortD(&s.link, step, static_cast<std::uint16_t>(integer(SPEEDEdit))),
              QStringLiteral("Encoder step")))
        setStatus(QStringLiteral("Stage moving by %1 encoder counts").arg(step));
}

// On success the label shows the position with two decimals in the user's locale, followed by L or
// R for each closed end switch: 12.34 mm at the left end reads "12.34L". A failed query leaves the
// previous reading in the label. The power that GetPos also returns is not displayed.
void StagePage::POSbtnClick() {
    stage::StageControl &s = m_app->stage();
    double position = 0;
    bool endL = false, endR = false;
    int power = 0;
    if (!shown(s.SLP.GetPos(&s.link, position, endL, endR, power), QStringLiteral("POS")))
        return;
    PosLabel->setText(QLocale().toString(position, 'f', 2) + (endL ? QStringLiteral("L") : QString()) +
                      (endR ? QStringLiteral("R") : QString()));
    setStatus(QStringLiteral("Stage position %1 mm").arg(PosLabel->text()));
}

// Success means only that the request went through; the report itself is read in the receive log.
void StagePage::GetEncoderbtnClick() {
    stage::StageControl &s = m_app->stage();
    if (shown(s.SLP.GetEncoder(&s.link), QStringLiteral("Encoder")))
        setStatus(QStringLiteral("Encoder report in the stage's log"));
}

// Checks the step count, asks about unsaved spectra, gathers the settings into a request and runs
// the cycle. Each refusal returns before the request is made, so the table and LASTMESSSTRING stay
// untouched. The call to run comes back only when the cycle is over, with its outcome.
void StagePage::MesszyklusClick() {
    // The number of steps, rounded; a decimal comma is read as well as a point.
    bool ok = false;
    const double n = AnzahlMess->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    const long long steps = ok && std::isfinite(n) ? std::llround(n) : 0;
    if (steps < 1 || steps > 1000000) {
        const QString text =
            QStringLiteral("Anzahl Schritte: \"%1\" is not a number of steps from 1 to 1000000; no cycle started")
                .arg(AnzahlMess->text());
        setStatus(text);
        Application::showMessage(text);
        return;
    }
    // A new cycle empties the table: spectra not saved yet are not thrown away without a question.
    if (m_unsaved && m_app->stage().table.size() > 0) {
        const QString question =
            QStringLiteral("The cycle table holds %1 spectra that were not saved. Start a new cycle and discard them?")
                .arg(m_app->stage().table.size());
        // When confirmDiscard is set, it answers in place of the message box, so the question can
        // be settled without a dialog. Any reply in the box other than Yes keeps the spectra.
        const bool discard = confirmDiscard ? confirmDiscard(question)
                                            : QMessageBox::question(this, QStringLiteral("Messzyklus"), question) ==
                                                  QMessageBox::Yes;
        if (!discard)
            return;
    }
    // checkedId() is -1 if no test is checked, which would index before the start of kTests.
    const int test = std::max(0, IUIWIFbx->checkedId());
    // The settings are copied at the start, so edits made on the page during a run take effect
    // with the next cycle.
    stage::CycleRequest request;
    request.steps = static_cast<int>(steps);
    request.test = QString::fromLatin1(kTests[test].caption);
    request.command = m_window->testCommand(kTests[test].led);
    request.repeat = m_window->AVGEdit->value();
    request.encoderStep = integer(EncoderEdit);
    request.speed = integer(SPEEDEdit);
    // Set before the run, so it already names the command while the cycle is measuring.
    LASTMESSSTRING = QString::fromLatin1(request.command);
    const stage::CycleResult r = m_app->stage().cycle.run(request);
    // Taken from the table and not from the result: a cycle that failed or was stopped after some
    // steps leaves spectra worth a question too, while an empty table needs none.
    m_unsaved = m_app->stage().table.size() > 0;
    // Three endings are told apart: all steps done, ended early on request, and failed. The last
    // two also give the number of steps completed, so the user knows how much the table covers.
    if (r.ok && !r.endedEarly)
        setStatus(QStringLiteral("Measurement cycle done: %1 steps").arg(r.stepsDone));
    else if (r.ok)
        setStatus(QStringLiteral("Measurement cycle ended after step %1 of %2").arg(r.stepsDone).arg(request.steps));
    else
        setStatus(QStringLiteral("Measurement cycle: %1 (%2 of %3 steps measured)")
                      .arg(r.text())
                      .arg(r.stepsDone)
                      .arg(request.steps));
}

// Asks the cycle to end after the current step, so that step's measurement is still completed. The
// message appears only while a cycle is running; the final text comes from MesszyklusClick when
// run returns.
void StagePage::StopmesszyklusClick() {
    m_app->stage().cycle.endAfterStep();
    if (m_app->stage().cycle.running())
        setStatus(QStringLiteral("Measurement cycle: ends after this step"));
}

// Gets a file name from chooseCycleFile if that is set, otherwise from the file dialog. An empty
// path means the choice was cancelled, and nothing is written or reported.
void StagePage::SaveCyclebtnClick() {
    QString path;
    if (chooseCycleFile) {
        path = chooseCycleFile();
    } else {
        QString filter;
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Save cycle"), m_app->Homedir(),
                                            QStringLiteral("Text file (*.txt);;Excel workbook (*.xlsx)"), &filter);
        // Only a name without a suffix is completed, according to the chosen filter: "run1"
        // becomes "run1.xlsx" under the workbook filter. A name such as "run.1" already has a
        // suffix and stays as typed.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += filter.contains(QLatin1String("xlsx")) ? QStringLiteral(".xlsx") : QStringLiteral(".txt");
    }
    if (path.isEmpty())
        return;
    // Passes on the locale's decimal sign, so numbers can be written the way the user's other
    // programs expect them.
    const Result r = m_app->stage().table.save(path, QLocale().decimalPoint().at(0));
    if (!r.ok) {
        setStatus(QStringLiteral("Save cycle: ") + r.text());
        Application::showMessage(r.text(), true);
        return;
    }
    // Reached only after a successful save. A failed one keeps the flag, so the next cycle still
    // asks before it empties the table.
    m_unsaved = false;
    setStatus(QStringLiteral("Saved ") + QDir::toNativeSeparators(path));
}

} // namespace orbane::gui
