/*
 * Builds the window that sends an instrument its service commands, with tabbed pages of controls
 * on the left and the live receive log on the right. A click reads the controls at that moment,
 * forms a command text and hands it either straight to the link or to the session, which runs the
 * longer procedures and returns a result for the application to report. The log view shows a model
 * that belongs to the link, so received data does not pass through the page code. Measuring
 * commands also leave their text in the global LASTMESSSTRING before they are sent. The page
 * builders read the stored application pointer, and the click handlers rely on controls that the
 * constructor has already created.
 */
#include "link/devicelinkwindow.h"

#include "acquisition/measurement.h"
#include "records/devicerecords.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "device/devicewindow.h"
#include "link/commands.h"
#include "link/porttable.h"
#include "link/stagepage.h"
#include "settings/language.h"
#include "stage/stagecontrol.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orbane::gui {

namespace cmd = link::cmd;

// The window has no parent widget, so Qt does not delete it along with another window; its creator
// is responsible for it. The initializer list sets m_app first because the page builders called
// below already use it.
RSFormWindow::RSFormWindow(Application *app) : QWidget(nullptr, Qt::Window), m_app(app) {
    setObjectName(QStringLiteral("RSFrm"));
    setWindowTitle(QStringLiteral("ORBANE device link"));
    resize(1000, 660);
    auto *split = new QSplitter(Qt::Horizontal, this);
    Pages = new QTabWidget(split);
    Pages->setObjectName(QStringLiteral("RSPages"));
    // The command page stacks ten rows of buttons and four more rows of controls, which can
    // outgrow the 660 pixel window. The scroll area keeps the lower rows reachable, and the
    // resizable setting lets the page follow the available width.
    auto *commandScroll = new QScrollArea(Pages);
    commandScroll->setObjectName(QStringLiteral("CommandScroll"));
    commandScroll->setWidgetResizable(true);
    commandScroll->setFrameShape(QFrame::NoFrame);
    commandScroll->setWidget(commandPage());
    Pages->addTab(commandScroll, QStringLiteral("Commands"));
    Pages->addTab(comPage(), QStringLiteral("COM"));
    Pages->addTab(chartPage(), QStringLiteral("Chart"));
    Pages->addTab(labPage(), QStringLiteral("Lab"));
    SLPpage = new StagePage(app, this);
    Pages->addTab(SLPpage, QStringLiteral("SLP"));
    auto *logBox = new QWidget(split);
    auto *lv = new QVBoxLayout(logBox);
    lv->setContentsMargins(0, 0, 0, 0);
    RxMemo = new QListView(logBox);
    RxMemo->setObjectName(QStringLiteral("RxMemo"));
    // The view does not take ownership of the model. The link must therefore outlive this view,
    // and the clear button below empties the link's own log rather than just this display.
    RxMemo->setModel(&app->link().RxMemo());
    // Lets the view measure one row and use that height for the others, which matters with
    // thousands of lines. It holds only while all rows have the same height, as they do with one
    // font and single-line entries.
    RxMemo->setUniformItemSizes(true);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    RxMemo->setFont(mono);
    lv->addWidget(RxMemo, 1);
    auto *clear = new QPushButton(QStringLiteral("Clear log"), logBox);
    clear->setObjectName(QStringLiteral("RxMemoClearbtn"));
    lv->addWidget(clear);
    connect(clear, &QPushButton::clicked, this, [app]() { app->link().RxMemo().clear(); });
    RxMemo->setTextElideMode(Qt::ElideNone);
    // While data streams in (a memory upload is thousands of lines), the log is repainted a few
    // times a second instead of once per received piece; each repaint lays out every visible line.
    auto *settle = new QTimer(this);
    // The first change starts this timer and later changes do not restart it, so a steady stream
    // cannot postpone the repaint forever. Changes at 0, 10 and 250 ms appear together at about
    // 300 ms; one at 310 ms starts the next wait and appears at about 610 ms.
    settle->setSingleShot(true);
    settle->setInterval(300);
    auto hold = [this, settle]() {
        if (settle->isActive())
            return;
        // Only painting stops here; the model keeps accepting rows. The timeout handler is the
        // counterpart that turns painting on again, so the timer must be started whenever updates
        // are switched off.
        RxMemo->viewport()->setUpdatesEnabled(false);
        settle->start();
    };
    connect(settle, &QTimer::timeout, this, [this]() {
        RxMemo->viewport()->setUpdatesEnabled(true);
        // Jumps to the newest line after each burst, even if the user had scrolled up to read
        // older ones.
        RxMemo->scrollToBottom();
        RxMemo->viewport()->update();
    });
    const link::ReceiveLog *log = &app->link().RxMemo();
    // New rows, changes to existing rows and a model reset each need the hold. Leaving one out
    // would let that kind of change repaint at once and skip the jump to the end.
    connect(log, &QAbstractItemModel::rowsInserted, this, hold);
    connect(log, &QAbstractItemModel::dataChanged, this, hold);
    connect(log, &QAbstractItemModel::modelReset, this, hold);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // The initial widths add up to the window's 1000 pixels. The stretch factors of 3 to 2 act
    // later, when a resize has extra width to share out.
    split->setSizes({680, 320});
    auto *l = new QVBoxLayout(this);
    l->addWidget(split, 1);
    // The main window must already exist when this window is constructed, because its status
    // mirror is created here.
    l->addWidget(app->FrmMain->statusMirror(this));
    // The console chart starts as its Clear button leaves it: curves titled with their index.
    app->clearConsoleChart();
}

QWidget *RSFormWindow::commandPage() {
    // Created without a parent: the scroll area in the constructor takes ownership through
    // setWidget.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("CommandPage"));
    auto *grid = new QGridLayout(page);
    struct Button {
        const char *name, *caption, *command;
        bool repeated = false; // sent as often as the AVG box says, 5 s apart
    };
    // Single commands of the console; each sends its text framed by ESC and CR LF.
    const Button buttons[] = {
        {"Ibtn", "I", "I"},
        {"ibtn", "i", "i"},
        {"Bbtn", "B", "B"},
        {"Tbtn", "T", "T"},
        {"Dbtn", "D", "D"},
        {"Sbtn", "S", "S"},
        {"pbtn", "p", "p"},
        {"nbtn", "n", "n"},
        {"Qbtn", "Q", "Q"},
        {"Q0Abtn", "Q0A", "Q0A"},
        {"Rdbtn", "Rd", "Rd10"},
        {"FR1btn", "FR1", "FR1"},
        {"FF1000btn", "FF", "FF1000", true},
        {"FC0btn", "FC0", "FC0"},
        {"FC1btn", "FC1", "FC1"},
        {"FC2btn", "FC2", "FC2"},
        {"FC3btn", "FC3", "FC3"},
        {"FC4btn", "FC4", "FC4"},
        {"FS24000btn", "FS24000", "FS24000"},
        {"F256btn", "F256", "FS00000"},
        {"F365btn", "F365", "FS10000"},
        {"VISbtn", "VIS", "FS20000"},
        {"KR101btn", "KR 101", "KR 101", true},
        {"KR000btn", "KR 000", "KR 000"},
        {"KR100btn", "KR 100", "KR 100"},
        {"KR200btn", "KR 200", "KR 200"},
        {"KMAbtn", "TA", "KM A"},
        {"KMBbtn", "TB", "KM B"},
        {"KMCbtn", "TC", "KM C"},
        {"KMDbtn", "TD", "KM D"},
        {"KMMbtn", "TM", "KM M"},
        {"CI0btn", "CI0", "CI0"},
        {"CI1btn", "CI1", "CI1"},
        {"CI2btn", "CI2", "CI2"},
        {"CE2btn", "CE2", "CE2"},
        {"CU0btn", "CU0", "CU0"},
        {"CU1btn", "CU1", "CU1"},
        {"CU2btn", "CU2", "CU2"},
        {"Cebtn", "Ce", "Ce"},
        {"KAbtn", "KA", "KA"},
        {"Kfbtn", "Kf", "Kf"},
        {"RVbtn", "RV", "RV"},
        {"RDbtn", "RD", "RD"},
        {"MRbtn", "MR", "MR"},
        {"MCbtn", "MC", "MC"},
        {"MDbtn", "MD", "MD"},
        {"MSbtn", "MS", "MS"},
        {"Ecbtn", "Ec", "Ec"},
        {"EDbtn", "ED", "ED"},
        {"Edbtn", "Ed", "Ed"},
        {"EH0btn", "EH0", "EH0"},
        {"EH1btn", "EH1", "EH1"},
        {"EH9btn", "EH9", "EH9"},
        {"ERbtn", "ER", "ER"},
        {"EU1btn", "EU1", "EU1"},
        {"Evbtn", "EE25m02->EE9504", "Ev"},
    };
    // Kept out of the table because it runs the session's identify procedure instead of sending a
    // fixed text.
    auto *gi = new QPushButton(QStringLiteral("GI"), page);
    gi->setObjectName(QStringLiteral("GetIDbtn"));
    grid->addWidget(gi, 0, 0);
    connect(gi, &QPushButton::clicked, this, [this]() { m_app->session().identify(); });
    m_app->deviceAction(gi);
    // Cell 0 holds the GI button, so the table starts at 1. With six columns, index 8 lands in row
    // 1, column 2.
    int i = 1;
    for (const Button &b : buttons) {
        auto *btn = new QPushButton(QString::fromUtf8(b.caption), page);
        btn->setObjectName(QString::fromLatin1(b.name));
        grid->addWidget(btn, i / 6, i % 6);
        // The click handler runs long after the local table is gone, so it captures its own copies
        // of the command and the flag instead of a reference to the entry.
        const QByteArray c(b.command);
        const bool repeated = b.repeated;
        connect(btn, &QPushButton::clicked, this, [this, c, repeated]() {
            // The test looks at the command, not the caption: F256, F365 and VIS qualify because
            // they send FS texts. The match is case-sensitive, and FF1000 does not qualify.
            if (c.startsWith("FS"))
                orbane::LASTMESSSTRING = QString::fromLatin1(c);
            if (repeated)
                sendRepeated(c);
            else
                m_app->link().RSSendString(c);
        });
        m_app->deviceAction(btn);
        ++i;
    }
    // First row below the buttons. The 56 table entries leave i at 57, and 57 / 6 + 1 gives row
    // 10, while the last button sits in row 9. Adding buttons moves the rows below without further
    // changes.
    int row = i / 6 + 1;
    grid->addWidget(consoleBox(page), row++, 0, 1, 6);
    grid->addWidget(testMeasurements(page), row++, 0, 1, 6);
    grid->addWidget(argumentCommands(page), row++, 0, 1, 6);
    auto *free = new QHBoxLayout;
    FreeText = new QLineEdit(QStringLiteral("FT001F"), page);
    FreeText->setObjectName(QStringLiteral("FreeTextEdit"));
    auto *send = new QPushButton(QStringLiteral("Send"), page);
    send->setObjectName(QStringLiteral("SendFreeTextbtn"));
    free->addWidget(new QLabel(QStringLiteral("ESC +"), page));
    free->addWidget(FreeText, 1);
    free->addWidget(send);
    grid->addLayout(free, row++, 0, 1, 6);
    // By now row is one past the free-text line, 14 with the present table. This empty row takes
    // the spare height, so the controls stay packed at the top.
    grid->setRowStretch(row, 1);
    // Shared by the Send button and the Return key, so both read the field when triggered. The
    // text should stay within Latin-1, since other characters cannot survive the conversion.
    auto sendFree = [this]() { m_app->link().RSSendString(FreeText->text().toLatin1()); };
    connect(send, &QPushButton::clicked, this, sendFree);
    m_app->deviceAction(send);
    m_app->deviceAction(FreeText);
    connect(FreeText, &QLineEdit::returnPressed, this, sendFree);
    return page;
}

QWidget *RSFormWindow::testMeasurements(QWidget *page) {
    auto *box = new QGroupBox(QStringLiteral("Test measurements"), page);
    auto *rows = new QVBoxLayout(box);
    auto *h = new QHBoxLayout;
    auto *buttons = new QHBoxLayout;
    rows->addLayout(h);
    rows->addLayout(buttons);
    auto label = [box, h](const char *text) { h->addWidget(new QLabel(QString::fromUtf8(text), box)); };
    label("AVG");
    // This count also serves the FF and KR 101 buttons of the command table, which reach it
    // through sendRepeated. The range allows 0, and that value is passed on unchanged.
    AVGEdit = new QSpinBox(box);
    AVGEdit->setObjectName(QStringLiteral("AVGEdit"));
    AVGEdit->setRange(0, 999);
    AVGEdit->setValue(1);
    AVGEdit->setToolTip(QStringLiteral("How often IU, IW, IF, IK, KR 101 and FF send their command, 5 s apart"));
    h->addWidget(AVGEdit);
    label("Curve");
    CurveNum = new QSpinBox(box);
    CurveNum->setObjectName(QStringLiteral("CurveNum"));
    CurveNum->setRange(0, 16);
    CurveNum->setToolTip(QStringLiteral("0=IT suchen, 1 bis 14 feste IT"));
    h->addWidget(CurveNum);
    label("Gain");
    GainEdit = new QSpinBox(box);
    GainEdit->setObjectName(QStringLiteral("GainEdit"));
    GainEdit->setRange(0, 7);
    h->addWidget(GainEdit);
    // The point-by-point measurement per light source; the LED codes are the instrument's.
    struct Cvi {
        const char *name, *caption;
        int led;
    };
    const Cvi cvis[] = {
        {"IUbtn", "IU", 1}, // UV 365 nm
        {"IWbtn", "IW", 2}, // white
        {"IFbtn", "IF", 0}, // UV 256 nm
        {"IKbtn", "IK", 4}, // dark
    };
    for (const Cvi &c : cvis) {
        auto *b = new QPushButton(QString::fromLatin1(c.caption), box);
        b->setObjectName(QString::fromLatin1(c.name));
        buttons->addWidget(b);
        const int led = c.led;
        connect(b, &QPushButton::clicked, this, [this, led]() {
            // The command is formed once per click. Changing the curve, channel or power while the
            // repetitions run therefore affects the next click, not the series under way.
            const QByteArray command = testCommand(led);
            orbane::LASTMESSSTRING = QString::fromLatin1(command);
            sendRepeated(command);
        });
        m_app->deviceAction(b);
    }
    buttons->addStretch(1);
    h->addStretch(1);
    return box;
}

QWidget *RSFormWindow::argumentCommands(QWidget *page) {
    auto *box = new QWidget(page);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("Colour mode"), box));
    ColorModeEdit = new QSpinBox(box);
    ColorModeEdit->setObjectName(QStringLiteral("ColorModeEdit"));
    ColorModeEdit->setRange(0, 15);
    // Changes only how the number is shown and typed, so 0 to 15 fit one hexadecimal digit.
    // value() still returns a plain integer, for example 10 when the box shows a.
    ColorModeEdit->setDisplayIntegerBase(16);
    h->addWidget(ColorModeEdit);
    auto *kr = new QPushButton(QStringLiteral("KR"), box);
    kr->setObjectName(QStringLiteral("KRbtn"));
    h->addWidget(kr);
    h->addSpacing(16);
    h->addWidget(new QLabel(QStringLiteral("Function set"), box));
    FunctionSetEdit = new QLineEdit(box);
    FunctionSetEdit->setObjectName(QStringLiteral("FunctionSetEdit"));
    // Empty: the function set checked in the configuration window.
    FunctionSetEdit->setPlaceholderText(QStringLiteral("from config."));
    // Eight hexadecimal digits are the most a 32-bit function set can hold. The pattern needs at
    // least one digit, but Qt treats an empty field as unfinished input, so it can still be left
    // blank to use the configuration.
    FunctionSetEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{1,8}")), FunctionSetEdit));
    FunctionSetEdit->setMaximumWidth(100);
    h->addWidget(FunctionSetEdit);
    auto *kf = new QPushButton(QStringLiteral("KF"), box);
    kf->setObjectName(QStringLiteral("KFbtn"));
    kf->setToolTip(QStringLiteral("Writes the function set to the instrument"));
    h->addWidget(kf);
    h->addSpacing(16);
    auto *fp = new QPushButton(QStringLiteral("FP1050A20"), box);
    fp->setObjectName(QStringLiteral("FP1050A20btn"));
    fp->setToolTip(QStringLiteral("Phosphorescence spectrum series; waits for the spectrum"));
    h->addWidget(fp);
    h->addStretch(1);
    connect(kr, &QPushButton::clicked, this,
            [this]() { m_app->link().RSSendString(link::cmd::colourModeRecord(ColorModeEdit->value())); });
    connect(kf, &QPushButton::clicked, this, [this]() {
        // An empty field counts as valid from the start and takes the configuration window's word.
        // Otherwise toUInt overwrites ok with its own verdict: 1F gives 31. The condition reads ok
        // before toUInt writes to it.
        bool ok = FunctionSetEdit->text().isEmpty();
        const std::uint32_t set =
            ok ? m_app->DeviceFrm->functionWord() : FunctionSetEdit->text().toUInt(&ok, 16);
        // The validator limits typing but not text set from code, so the conversion is still
        // checked. On failure nothing is sent.
        if (!ok) {
            m_app->FrmMain->setStatus(2, QStringLiteral("KF: the function set is 1 to 8 hexadecimal digits"));
            return;
        }
        m_app->link().RSSendString(link::cmd::writeFunctions(set));
    });
    connect(fp, &QPushButton::clicked, this, [this]() {
        // Goes through the session's measure procedure instead of a bare send, because this series
        // has a spectrum to wait for and a result to report. The peak setting is read from the
        // link at each click.
        acquisition::MeasureRequest request;
        request.command = link::cmd::phosphorescence("20");
        request.showPeaks = m_app->link().ShowPeaks;
        request.accumulate = true;
        request.acceptRecord = false;
        request.remember = false;
        m_app->report(m_app->session().measure(request));
    });
    for (QWidget *w : {static_cast<QWidget *>(kr), static_cast<QWidget *>(kf), static_cast<QWidget *>(fp)})
        m_app->deviceAction(w);
    return box;
}

// Reads the controls without changing them, and needs KanalEdit, DiffZero and PowerEdit to exist.
// The channel is passed as the list index, not the displayed text. An empty or non-numeric power
// becomes 0, because toInt returns 0 when it fails.
QByteArray RSFormWindow::testCommand(int led) const {
    return link::cmd::consoleCvi(led, CurveNum->value(), KanalEdit->currentIndex(), DiffZero->isChecked(),
                                 PowerEdit->text().toInt());
}

void RSFormWindow::sendRepeated(const QByteArray &command) {
    // The repetition count is read once here, so later edits of the AVG box do not alter a series
    // already started.
    m_app->report(m_app->session().repeatCommand(command, AVGEdit->value()));
}

QWidget *RSFormWindow::comPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("COMPage"));
    auto *v = new QVBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral("Port"), page);
    box->setObjectName(QStringLiteral("COMRadiogrp"));
    auto *bl = new QVBoxLayout(box);
    COMRadiogrp = new QButtonGroup(box);
    for (int i = 0; i < link::PortTable::kCount; ++i) {
        auto *r = new QRadioButton(link::PortTable::comName(i), box);
        // The button id is the port's index in the table, which lets FindCOMbtnClick pass
        // checkedId on without a lookup.
        COMRadiogrp->addButton(r, i);
        bl->addWidget(r);
    }
    // Preselecting a port keeps checkedId from returning -1, since a click cannot clear the choice
    // in an exclusive group. It requires at least one entry in the port table.
    COMRadiogrp->button(0)->setChecked(true);
    v->addWidget(box);
    auto *find = new QPushButton(QStringLiteral("Connect"), page);
    find->setObjectName(QStringLiteral("FindCOMbtn"));
    auto *burn = new QPushButton(QStringLiteral("LED einbrennen"), page);
    burn->setObjectName(QStringLiteral("ORBANEWarmingUpbtn"));
    auto *off = new QPushButton(QStringLiteral("Abschalten"), page);
    off->setObjectName(QStringLiteral("BitBtn1"));
    v->addWidget(find);
    v->addWidget(burn);
    v->addWidget(off);
    v->addStretch(1);
    connect(find, &QPushButton::clicked, this, &RSFormWindow::FindCOMbtnClick);
    // Both LED commands go directly to the link, so unlike Connect they put no session result
    // through report.
    connect(burn, &QPushButton::clicked, this, [this]() { m_app->link().RSSendString(cmd::led(5, 0xFF)); });
    connect(off, &QPushButton::clicked, this, [this]() { m_app->link().RSSendString(cmd::led(0, 0)); });
    for (QWidget *w : {static_cast<QWidget *>(find), static_cast<QWidget *>(burn), static_cast<QWidget *>(off)})
        m_app->deviceAction(w);
    return page;
}

void RSFormWindow::FindCOMbtnClick() {
    link::TRSFrm &l = m_app->link();
    m_app->FrmMain->setStatus(1, settings::GetMessageString(5));
    const int index = COMRadiogrp->checkedId();
    // The choice is stored before the connection is tried and is not taken back here if reconnect
    // fails.
    m_app->FrmMain->Com = index;
    // The old port is closed before the new one is selected, so reconnect does not start with the
    // previous port still held. Choosing the same port again takes the same path.
    l.closePort();
    m_app->usePort(index);
    m_app->report(m_app->session().reconnect());
}

void RSFormWindow::closeEvent(QCloseEvent *event) {
    // The cycle is only asked to stop; the close is neither refused nor delayed, so the current
    // step may still be finishing after the window has gone.
    if (m_app->stage().cycle.running())
        m_app->stage().cycle.endAfterStep();
    QWidget::closeEvent(event);
}

} // namespace orbane::gui
