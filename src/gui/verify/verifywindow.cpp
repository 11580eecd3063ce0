/*
 * Drives the verification of a spectral instrument: connect, choose a target, measure, then write
 * the certificate and its history row. The click handlers pass the session and the shared state
 * m_v to procedures of the verify namespace, and m_v's changed signal brings the new values back
 * through showData. Three flags, m_connected, m_targetChosen and m_measured, record how far the
 * user has come, and enableSteps turns them into enabled buttons. Showing the window points the
 * link's chart and m_v's listener at this window; hiding ends the listening, and closing gives
 * back the chart and the instrument's spectral settings.
 */
#include "verify/verifywindow.h"

#include "app/application.h"
#include "app/mainwindow.h"
#include "app/windowresult.h"
#include "files/atomicfile.h"
#include "link/devicelinkwindow.h"
#include "report/pdfreports.h"
#include "report/verifyreport.h"
#include "settings/language.h"
#include "views/chartimage.h"
#include "views/chartview.h"
#include "views/namedwidgets.h"
#include "views/spectralpage.h"

#include <QBuffer>
#include <QChart>
#include <QLegend>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace orbane::gui {

namespace {

QLabel *label(QWidget *parent, const char *name, const QString &text = QString()) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The table has a fixed size with both scroll bars off, so its cells must fit: the columns take
// 150 + 72 + 80 = 302 pixels and 4 are left over, giving 306. Eight rows of 20 make a height of
// 164, four rows 84. A wider column or another row height needs the sum changed with it.
QTableWidget *grid(QWidget *parent, const char *name, int rows) {
    auto *g = new QTableWidget(rows, 3, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    // Wide enough for the longest caption of the language files ("Peak position ±2nm").
    g->setColumnWidth(0, 150);
    g->setColumnWidth(1, 72);
    g->setColumnWidth(2, 80);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setFixedSize(306, rows * 20 + 4);
    return g;
}

// A language text, or the fallback when the loaded language has no such section.
QString languageText(const char *section, int offset, const QString &fallback) {
    // The offset counts from the index at which the section is found; a negative index means it
    // was not found. Trimming serves the blank test alone, so a text that is used keeps its own
    // spaces.
    const int k = settings::IndexOf(QString::fromLatin1(section));
    const QString t = k < 0 ? QString() : settings::GetLanguageString(k + offset);
    return t.trimmed().isEmpty() ? fallback : t;
}

const QColor kHighlight(255, 128, 128);

} // namespace

// Builds both pages first and makes the connections after that. SetLanguage and enableSteps come
// last because they write to buttons and the factory panel through their pointers, which must be
// set by then.
TVerifyFrm::TVerifyFrm(Application *app) : QWidget(nullptr, Qt::Window), m_app(app) {
    setObjectName(QStringLiteral("VerifyFrm"));
    setWindowTitle(QStringLiteral("Verify"));
    // Takes the first character of the default locale's decimal separator, for example a comma
    // under a German locale. It is read once here, so a later change of locale does not reach m_v.
    m_v.decimalPoint = QLocale().decimalPoint().at(0);
    // Cancel and a blank entry both come back as an empty string, and the callers treat the two
    // alike. The function is a replaceable member, so callers also test that it is set.
    askSerial = [this](const QString &current) {
        bool ok = false;
        const QString s = QInputDialog::getText(this, QStringLiteral("ORBANE Spectro TARGET"),
                                                QStringLiteral("Serial Number:"), QLineEdit::Normal, current, &ok);
        return ok ? s : QString();
    };
    // The returned bool says whether a viewer could be launched; openInViewer turns false into a
    // status text.
    openDocument = [](const QString &file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };

    auto *outer = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    outer->addWidget(PageControl);

    // --- "Verify" page ---
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("VerifyPage"));
    auto *pl = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    ORBANEConnectbtn = namedButton(page, "ORBANEConnectbtn", "ORBANE");
    ClearGraphbtn = namedButton(page, "ClearGraphbtn", "Clear");
    Measurebtn = namedButton(page, "Measurebtn", "ALL");
    VerifyPDFbtn = namedButton(page, "VerifyPDFbtn", "Report");
    KonfigPeakbtn = namedButton(page, "KonfigPeakbtn", "Re-Config");
    Closebtn = namedButton(page, "Closebtn", "Close");
    for (QPushButton *b : {ORBANEConnectbtn, ClearGraphbtn, Measurebtn, VerifyPDFbtn, KonfigPeakbtn})
        top->addWidget(b);
    FactoryPanel = new QFrame(page);
    FactoryPanel->setObjectName(QStringLiteral("FactoryPanel"));
    FactoryPanel->setFrameShape(QFrame::StyledPanel);
    auto *fl = new QHBoxLayout(FactoryPanel);
    fl->setContentsMargins(4, 2, 4, 2);
    SaveChartbtn = namedButton(FactoryPanel, "SaveChartbtn", "SAVE");
    MessWhitebtn = namedButton(FactoryPanel, "MessWhitebtn", "VIS");
    MessF256btn = namedButton(FactoryPanel, "MessF256btn", "F256");
    MessF365btn = namedButton(FactoryPanel, "MessF365btn", "F365");
    for (QPushButton *b : {SaveChartbtn, MessF256btn, MessF365btn, MessWhitebtn})
        fl->addWidget(b);
    top->addWidget(FactoryPanel);
    top->addStretch(1);
    top->addWidget(Closebtn);
    pl->addLayout(top);

    auto *labels = new QGridLayout;
    CurrentDeviceLabel = label(page, "CurrentDeviceLabel", QStringLiteral("..."));
    TARGETLabel = label(page, "TARGETLabel", QStringLiteral("..."));
    DeviceLabel = label(page, "DeviceLabel", QStringLiteral("..."));
    BatStatus = label(page, "BatStatus");
    labels->addWidget(new QLabel(QStringLiteral("Device:")), 0, 0);
    labels->addWidget(CurrentDeviceLabel, 0, 1);
    labels->addWidget(new QLabel(QStringLiteral("ORBANE TARGET:")), 0, 2);
    labels->addWidget(TARGETLabel, 0, 3);
    labels->addWidget(new QLabel(QStringLiteral("Reference Device:")), 0, 4);
    labels->addWidget(DeviceLabel, 0, 5);
    BatteryCaption = new QLabel(QStringLiteral("Battery:"));
    labels->addWidget(BatteryCaption, 0, 6);
    labels->addWidget(BatStatus, 0, 7);
    labels->setColumnStretch(8, 1);
    pl->addLayout(labels);

    auto *body = new QHBoxLayout;
    // The view draws the chart model held in m_v, the same one that showEvent hands to the link
    // and the reader.
    ResChart = new ChartView(&m_v.ResChart, page);
    ResChart->setObjectName(QStringLiteral("ResChart"));
    ResChart->setMinimumSize(420, 300);
    ResChart->chart()->legend()->setAlignment(Qt::AlignBottom);
    ResChart->setLegendCheckBoxes(true); // a hidden measured curve is left out of a target file
    ResChart->setRubberBand(QChartView::NoRubberBand); // no panning or zooming: the scale is the target's
    body->addWidget(ResChart, 1);
    auto *right = new QVBoxLayout;
    PeakGrid256 = grid(page, "PeakGrid256", 8);
    PeakGrid365 = grid(page, "PeakGrid365", 8);
    VISGrid = grid(page, "VISGrid", 4);
    // Adds one block to the right column: a bold title, the dE value with its limit caption, and
    // the grid below. The label is created here and stored through de, so the caller passes the
    // address of the member that showData later writes to.
    auto addMode = [&](const char *title, QTableWidget *g, QLabel **de, const char *deName, const char *caption) {
        auto *row = new QHBoxLayout;
        auto *t = new QLabel(QString::fromLatin1(title));
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
        row->addWidget(t);
        *de = label(page, deName, QStringLiteral("0.0"));
        (*de)->setFont(f);
        row->addStretch(1);
        row->addWidget(*de);
        row->addWidget(new QLabel(QString::fromLatin1(caption)));
        right->addLayout(row);
        right->addWidget(g);
    };
    addMode("F256", PeakGrid256, &dE256, "dE256", "dE <1.5");
    addMode("F365", PeakGrid365, &dE365, "dE365", "dE  <1.5");
    addMode("VIS", VISGrid, &dEVIS, "dEVIS", "dE <1.5");
    VerdictLabel = label(page, "VerdictLabel");
    QFont vf = VerdictLabel->font();
    vf.setBold(true);
    vf.setPointSize(vf.pointSize() + 4);
    VerdictLabel->setFont(vf);
    right->addWidget(VerdictLabel);
    right->addStretch(1);
    body->addLayout(right);
    pl->addLayout(body, 1);
    PageControl->addTab(page, QStringLiteral("Verify"));

    // --- "History" page ---
    auto *history = new QWidget;
    history->setObjectName(QStringLiteral("HistoryPage"));
    auto *hl = new QVBoxLayout(history);
    // Column count and captions come from the same list, so they cannot drift apart. OpenPDFClick
    // takes the last column as the certificate's path, so a column added at the end of that list
    // would break it.
    VerifyGrid = new QTableWidget(0, verify::historyColumns().size(), history);
    VerifyGrid->setObjectName(QStringLiteral("VerifyGrid"));
    VerifyGrid->setHorizontalHeaderLabels(verify::historyColumns());
    VerifyGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VerifyGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    VerifyGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    VerifyGrid->setSortingEnabled(true);
    VerifyGrid->horizontalHeader()->setSectionsClickable(true);
    VerifyGrid->horizontalHeader()->setHighlightSections(true);
    hl->addWidget(VerifyGrid, 1);
    auto *hb = new QHBoxLayout;
    OpenPDF = namedButton(history, "OpenPDF", "Open PDF");
    hb->addWidget(OpenPDF);
    hb->addStretch(1);
    hl->addLayout(hb);
    PageControl->addTab(history, QStringLiteral("History"));
    // One status line below both pages.
    VerifyStatus = label(this, "VerifyStatus");
    VerifyStatus->setWordWrap(true);
    outer->addWidget(VerifyStatus);

    connect(ORBANEConnectbtn, &QPushButton::clicked, this, &TVerifyFrm::ORBANEConnectbtnClick);
    connect(ClearGraphbtn, &QPushButton::clicked, this, &TVerifyFrm::ClearGraphbtnClick);
    connect(Measurebtn, &QPushButton::clicked, this, &TVerifyFrm::MeasurebtnClick);
    connect(VerifyPDFbtn, &QPushButton::clicked, this, &TVerifyFrm::VerifyPDFbtnClick);
    connect(KonfigPeakbtn, &QPushButton::clicked, this, &TVerifyFrm::KonfigPeakbtnClick);
    connect(Closebtn, &QPushButton::clicked, this, &QWidget::close);
    connect(SaveChartbtn, &QPushButton::clicked, this, &TVerifyFrm::SaveChartbtnClick);
    // The numbers 0, 1 and 2 stand for F256, F365 and VIS. The same order is used by the names in
    // measureButton and by the grids in showData, so all three places must change together.
    connect(MessF256btn, &QPushButton::clicked, this, [this] { measureButton(0); });
    connect(MessF365btn, &QPushButton::clicked, this, [this] { measureButton(1); });
    connect(MessWhitebtn, &QPushButton::clicked, this, [this] { measureButton(2); });
    connect(OpenPDF, &QPushButton::clicked, this, &TVerifyFrm::OpenPDFClick);
    connect(VerifyGrid, &QTableWidget::cellDoubleClicked, this, [this] { OpenPDFClick(); });
    connect(&m_v, &verify::Verification::changed, this, &TVerifyFrm::showData);
    for (QWidget *w : {static_cast<QWidget *>(ORBANEConnectbtn), static_cast<QWidget *>(ClearGraphbtn),
                       static_cast<QWidget *>(Measurebtn), static_cast<QWidget *>(VerifyPDFbtn),
                       static_cast<QWidget *>(KonfigPeakbtn), static_cast<QWidget *>(SaveChartbtn),
                       static_cast<QWidget *>(MessWhitebtn), static_cast<QWidget *>(MessF256btn),
                       static_cast<QWidget *>(MessF365btn)})
        m_app->deviceAction(w);
    // The steps open in order: connect, then target, then measure.
    connect(&m_app->session(), &session::InstrumentSession::busyChanged, this, [this](bool busy) {
        // The start of a procedure needs nothing here; its end recomputes the buttons, because
        // enableSteps asks the session whether it is busy.
        if (busy)
            return;
        enableSteps();
        if (m_closeAfterStop) {
            // Closed while a procedure ran: now that it has ended, close for real (and restore).
            m_closeAfterStop = false;
            // The zero timer lets this signal finish before closeEvent runs again from the event
            // loop, this time with the session idle. The flag is cleared beforehand so that the
            // end of the restoring procedure does not schedule another close.
            QTimer::singleShot(0, this, &QWidget::close);
        }
    });
    // The steps of every procedure started while the window is shown appear in its status line.
    connect(&m_app->session(), &session::InstrumentSession::procedureStarted, this, [this](session::Procedure *p) {
        // Visibility is tested when the procedure starts, so one started while the window is
        // hidden stays unconnected even if the window appears later. Qt drops the connection when
        // the procedure object is destroyed.
        if (isVisible())
            connect(p, &session::Procedure::statusChanged, this, &TVerifyFrm::setStatus);
    });
    resize(1000, 660);
    SetLanguage();
    enableSteps();
}

TVerifyFrm::~TVerifyFrm() = default;

// Works out the buttons afresh from the session and the three flags, so it has to be called after
// a change to any of them. With an instrument connected but no target chosen, F256, F365, VIS and
// SAVE are open while ALL stays closed. The connect button is not touched here, so this function
// does not bar a new connection.
void TVerifyFrm::enableSteps() {
    const bool idle = !m_app->session().busy();
    ClearGraphbtn->setEnabled(idle && m_connected);
    KonfigPeakbtn->setEnabled(idle && m_connected);
    Measurebtn->setEnabled(idle && m_connected && m_targetChosen);
    // A certificate needs something measured on a connected instrument.
    VerifyPDFbtn->setEnabled(idle && m_connected && m_measured);
    for (QPushButton *b : {MessF256btn, MessF365btn, MessWhitebtn, SaveChartbtn})
        b->setEnabled(idle && m_connected);
}

void TVerifyFrm::SetLanguage() {
    setWindowTitle(languageText("MAINMENU", 16, QStringLiteral("Verify")));
    ClearGraphbtn->setText(languageText("MAINMENU", 9, QStringLiteral("Clear")));
    Measurebtn->setText(languageText("MAINMENU", 17, QStringLiteral("ALL")));
    // The captions c starts with double as the fallbacks, so a language without a VERIFYFRM
    // section leaves them as they were. The offsets 1 to 5 must match the order of the lines in
    // that section.
    verify::VerifyCaptions c;
    c.peaksHeader = languageText("VERIFYFRM", 1, c.peaksHeader);
    c.height = languageText("VERIFYFRM", 2, c.height);
    c.position = languageText("VERIFYFRM", 3, c.position);
    c.target = languageText("VERIFYFRM", 4, c.target);
    c.measured = languageText("VERIFYFRM", 5, c.measured);
    m_v.SetLanguage(c);
    // This hides the panel as a whole; its buttons stay connected and enableSteps still sets their
    // state.
    FactoryPanel->setVisible(m_app->ini().factoryMode() || FULLFUNC);
}

// Copies the whole of m_v to the widgets, whatever part of it changed. It runs on m_v's changed
// signal and is also called directly after a target was read or cleared and when the window is
// shown.
void TVerifyFrm::showData() {
    auto fill = [this](QTableWidget *w, const verify::ResultGrid &g, int led) {
        // The row count comes from the result grid, while the widgets were built with 8, 8 and 4
        // rows. A result grid with more rows than its widget would not show the rest.
        for (int r = 0; r < g.rows(); ++r)
            for (int c = 0; c < 3; ++c) {
                QTableWidgetItem *item = w->item(r, c);
                // A cell gets its item at the first fill and keeps it, so later calls change text
                // and format in place. That is why bold, background and alignment are set again
                // each time.
                if (!item) {
                    item = new QTableWidgetItem;
                    w->setItem(r, c, item);
                }
                item->setText(g.cell(c, r));
                QFont f = item->font();
                f.setBold(r == 0);
                item->setFont(f);
                // Just the third column can be highlighted; led picks the mode and r the row that
                // m_v judges.
                const bool hot = c == 2 && m_v.highlighted(led, r);
                // The empty brush is needed to take away a highlight left on the reused item by
                // earlier values.
                item->setBackground(hot ? QBrush(kHighlight) : QBrush());
                item->setTextAlignment(c == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
            }
    };
    fill(PeakGrid256, m_v.PeakGrid256, 0);
    fill(PeakGrid365, m_v.PeakGrid365, 1);
    fill(VISGrid, m_v.VISGrid, 2);
    VerdictLabel->clear(); // the values changed: the verdict shown belongs to the values before
    dE256->setText(m_v.dE256);
    dE365->setText(m_v.dE365);
    dEVIS->setText(m_v.dEVIS);
    CurrentDeviceLabel->setText(m_v.CurrentDeviceLabel.isEmpty() ? QStringLiteral("...") : m_v.CurrentDeviceLabel);
    TARGETLabel->setText(m_v.TARGETLabel);
    DeviceLabel->setText(m_v.DeviceLabel);
    BatStatus->setText(m_v.BatStatus);
}

// Writes to this window's status line and to the main window's status field 1. The running
// procedures are connected to this slot, so their steps show up in both places.
void TVerifyFrm::setStatus(const QString &text) {
    VerifyStatus->setText(text);
    m_app->FrmMain->setStatus(1, text);
}

void TVerifyFrm::showResult(const Result &r, const QString &done) {
    showWindowResult(*m_app, r, [this](const QString &text) { setStatus(text); }, done);
}

void TVerifyFrm::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // On every activation: captions, no target serial, spectra of the instrument into this chart.
    SetLanguage();
    m_v.sn.clear();
    // The link has one chart pointer shared with the rest of the program. It is turned to this
    // window here and given back to the application's own chart in closeEvent.
    m_app->link().CChart = &m_v.ResChart;
    m_app->reader().targets.verifyChart = &m_v.ResChart;
    // Pairs with listen(nullptr) in hideEvent, so m_v follows the link again after each hiding.
    m_v.listen(&m_app->link());
    PageControl->setCurrentIndex(0);
    showData();
}

void TVerifyFrm::hideEvent(QHideEvent *e) {
    // Colour records and spectra reach the grids only while the window is visible.
    m_v.listen(nullptr);
    QWidget::hideEvent(e);
}

// Closing during a procedure takes two passes. The first asks the session to stop and refuses the
// event; when busyChanged reports the end, the constructor's handler closes again, and that second
// pass reaches the restoring below.
void TVerifyFrm::closeEvent(QCloseEvent *e) {
    if (m_app->session().busy()) {
        // A measurement or setting still runs: stop it, and close once it has ended, so the settings
        // below are put back on an instrument that is no longer busy.
        m_closeAfterStop = true;
        setStatus(QStringLiteral("Stopping, then restoring the spectral settings..."));
        m_app->session().stop();
        e->ignore();
        return;
    }
    // The instrument gets its own spectral settings back (the peak search goes back with "Re-Config").
    if (m_v.spectralSaved && m_app->link().isOpen()) {
        setStatus(QStringLiteral("Restoring the spectral settings..."));
        const Result r = verify::restoreSpectralSettings(m_app->session(), m_v);
        showResult(r, QStringLiteral("Spectral settings restored."));
        // A failed restore does not keep the window open. The message box is there because the
        // status line disappears with the window.
        if (!r.ok)
            Application::showMessage(QStringLiteral("The instrument's spectral settings were not restored: ") +
                                         r.text(),
                                     true);
    }
    // The pointer is given back only if it still points at this chart, so a chart set by someone
    // else in the meantime is left alone.
    if (m_app->link().CChart == &m_v.ResChart)
        m_app->link().CChart = &m_app->ResChart;
    // The next opening starts from the beginning: until a new connection is made, enableSteps
    // keeps the later steps closed.
    m_connected = false;
    m_targetChosen = false;
    m_measured = false;
    enableSteps();
    QWidget::closeEvent(e);
}

// The short form of closeEvent's restoring, without status texts or a message. Stopping may not
// end the procedure at once, so busy is asked again, and the settings are left as they are if it
// is still running.
void TVerifyFrm::restoreOnExit() {
    if (m_app->session().busy())
        m_app->session().stop();
    if (m_v.spectralSaved && m_app->link().isOpen() && !m_app->session().busy())
        verify::restoreSpectralSettings(m_app->session(), m_v);
}

void TVerifyFrm::openInViewer(const QString &file) {
    // An unset openDocument means no viewer is wanted and counts as no error; the status text
    // appears when a set one returns false.
    if (openDocument && !openDocument(file))
        setStatus(QStringLiteral("No PDF viewer could be started for %1").arg(file));
}

// ---------------------------------------------------------------------------------------------

void TVerifyFrm::ORBANEConnectbtnClick() {
    // A new connection may bring another instrument, so the target choice and the measurements of
    // the previous one no longer count, and their buttons are locked before the connecting starts.
    m_connected = m_targetChosen = m_measured = false;
    enableSteps();
    setStatus(settings::messageText(5, QStringLiteral("Connecting...")));
    const Result r = verify::connectForVerification(m_app->session(), m_v, pauses);
    // Connected when the instrument identified itself (the label is set then) on an open port.
    m_connected = m_app->link().isOpen() && !m_v.CurrentDeviceLabel.isEmpty();
    // The decision rests on the port and the label, not on r. If r reports success but no
    // instrument identified itself, a "No connection" failure is shown in its place; otherwise r's
    // own reason is kept.
    if (!m_connected) {
        showResult(r.ok ? Result::failure(settings::messageText(2, QStringLiteral("No connection"))) : r);
        enableSteps();
        return;
    }
    // r can still hold a failure although the instrument is connected, so it goes through
    // showResult rather than a plain "Ready.".
    showResult(r, settings::messageText(10, QStringLiteral("Ready.")));
    enableSteps();
}

// Clears the old target and asks for the next one. Of the possible answers, an unusable serial
// number or an unreadable file counts as refused; an empty answer or a serial number without a
// file does not.
void TVerifyFrm::ClearGraphbtnClick() {
    m_v.clearTarget();
    SetLanguage();
    VerdictLabel->clear();
    const QString typed = askSerial ? askSerial(m_v.sn) : QString();
    bool refused = false;
    if (!typed.isEmpty()) {
        const QString serial = verify::targetSerial(typed);
        if (serial.isEmpty()) {
            refused = true;
            setStatus(QStringLiteral("A target serial number has letters and digits only: \"%1\"").arg(typed));
        } else {
            m_v.sn = serial;
            const QString fn = verify::targetFilePath(m_app->Homedir(), serial);
            // A missing file is no error: the serial number stays in m_v.sn, no reference values
            // are read, and the status ends as "Ready for measurement.".
            if (QFileInfo::exists(fn)) {
                setStatus(QStringLiteral("Read TARGET reference values..."));
                const Result r = ReadVerifyXML(fn);
                if (r.ok) {
                    m_v.TARGETLabel = QStringLiteral("ORBANETARGET sn") + serial;
                } else {
                    refused = true;
                    showResult(r);
                }
            }
        }
    }
    // Set whatever the answer was, so measuring with ALL is possible without reference values too,
    // for example after Cancel.
    m_targetChosen = true;
    // Cyclic measurement would send the next spectra elsewhere.
    if (m_app->RSFrmWindow && m_app->RSFrmWindow->zyklisch)
        m_app->RSFrmWindow->zyklisch->setChecked(false);
    if (m_app->FrmMain && m_app->FrmMain->SpectralCurvePage && m_app->FrmMain->SpectralCurvePage->Cyclebx)
        m_app->FrmMain->SpectralCurvePage->Cyclebx->setChecked(false);
    showData();
    enableSteps();
    // Leaves the reason for a refusal readable, which this text would otherwise overwrite at once.
    if (!refused)
        setStatus(QStringLiteral("Ready for measurement."));
}

Result TVerifyFrm::ReadVerifyXML(const QString &fn) {
    const Result r = m_v.ReadVerifyXML(fn);
    // Runs after a failed read as well, so the window shows what m_v holds now and not what it
    // held before the attempt.
    showData();
    return r;
}

Result TVerifyFrm::WriteVerifyXML(const QString &fn) {
    return m_v.WriteVerifyXML(fn, QStringLiteral("ORBANE ") + ORBANE.ID + ORBANE.sn);
}

void TVerifyFrm::measureButton(int led) {
    // Set again for each measurement, since the shared pointer may have been moved after the
    // window was shown.
    m_app->link().CChart = &m_v.ResChart;
    // The main window's colour patch waits for the colour record of this measurement.
    if (m_app->FrmMain && m_app->FrmMain->SpectralCurvePage && m_app->FrmMain->SpectralCurvePage->ColorPatch)
        m_app->FrmMain->SpectralCurvePage->ColorPatch->setStyleSheet(QStringLiteral("background: black"));
    const Result r = verify::measureVerification(m_app->session(), m_v, led, pauses);
    // led indexes this array directly, so it must be 0, 1 or 2, as the three buttons pass it.
    static const char *names[3] = {"F256", "F365", "VIS"};
    // One success is enough and is not taken back: if F256 was measured and F365 then fails, the
    // certificate button stays open.
    m_measured = m_measured || r.ok;
    showResult(r, QStringLiteral("%1 measured.").arg(QLatin1String(names[led])));
    enableSteps();
}

void TVerifyFrm::MeasurebtnClick() {
    // The previous verdict goes before measuring starts, so it does not stand next to values that
    // are being replaced.
    VerdictLabel->clear();
    // One procedure object is handed to the whole run and its status texts go to setStatus. It
    // lives on the stack, which works because the call returns its result only when the run is
    // over.
    session::Procedure p(QStringLiteral("verification"));
    connect(&p, &session::Procedure::statusChanged, this, &TVerifyFrm::setStatus);
    const Result r = verify::measureAllVerification(m_app->session(), m_v, p, pauses);
    m_measured = m_measured || r.ok;
    showResult(r, QStringLiteral("Measurment finished."));
    enableSteps();
}

void TVerifyFrm::KonfigPeakbtnClick() {
    // None of the step flags change here, so measuring and the certificate stay available
    // afterwards.
    showResult(verify::restorePeakConfig(m_app->session(), m_v), QStringLiteral("Peak configuration restored."));
}

void TVerifyFrm::SaveChartbtnClick() {
    const QString typed = askSerial ? askSerial(QString()) : QString();
    if (typed.isEmpty())
        return;
    const QString serial = verify::targetSerial(typed);
    if (serial.isEmpty()) {
        setStatus(QStringLiteral("A target serial number has letters and digits only: \"%1\"").arg(typed));
        return;
    }
    // This is the same path that ClearGraphbtnClick builds, so a target saved under a serial
    // number is found when that number is entered there.
    const QString fn = verify::targetFilePath(m_app->Homedir(), serial);
    showResult(WriteVerifyXML(fn), QStringLiteral("Target written: ") + fn);
}

// The order matters: the chart picture is written first because the certificate reads it, the
// history row needs to know whether the certificate was made, and the viewer comes last.
void TVerifyFrm::VerifyPDFbtnClick() {
    // The chart as the certificate shows it.
    const QImage chart = chartImage(ResChart).convertToFormat(QImage::Format_RGB888);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    chart.save(&buffer, "BMP");
    const QString chartFile = m_app->Homedir() + QStringLiteral("VERIFYIMG.bmp");
    const files::WriteResult savedChart = files::writeFile(chartFile, bmp);

    // The verdict is taken once and used for the label, the certificate and the status text, so
    // the three cannot disagree.
    const verify::Verdict verdict = m_v.verdict();
    VerdictLabel->setText(verdict.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    VerdictLabel->setStyleSheet(verdict.pass ? QStringLiteral("color: #107010") : QStringLiteral("color: #c01010"));

    // One moment serves both the file name and the certificate's content, so they agree even if
    // the clock moves on while the report is made.
    const QDateTime at = QDateTime::currentDateTime();
    const QString device = verify::certificateDevice(ORBANE.sn);
    const QString fn = verify::certificatePath(m_app->Homedir(), ORBANE.sn, at);
    Result made;
    if (fn.isEmpty()) {
        made = Result::failure(QStringLiteral("the instrument's serial number cannot name a certificate file"));
    } else if (!QDir().mkpath(QFileInfo(fn).absolutePath())) {
        made = Result::failure(QStringLiteral("cannot create the folder %1").arg(QFileInfo(fn).absolutePath()));
    } else {
        // If the chart file could not be written, an empty picture is passed. Loading the file
        // regardless could put the chart of an earlier certificate into this one.
        made = report::createVerifyReport(
            fn,
            report::reportInfo(m_app->iniFile(), m_app->ini().brand(), m_app->Homedir(), device, at,
                               m_app->ini().sprache()),
            report::verifyReportContent(m_v, savedChart.ok ? QImage(chartFile) : QImage(), verdict.pass));
    }
    // A failed attempt leaves lastReport at the previous finished certificate.
    if (made.ok)
        lastReport = fn;
    // The history row is kept whatever became of the certificate (its path then stays empty).
    const Result stored = AddToDBGrid(made.ok ? fn : QString(), device, at);
    // Joins both outcomes, so a history row that could not be stored is reported even when the
    // certificate itself was made.
    Result all = made;
    all.add(stored);
    showResult(all, (verdict.pass ? QStringLiteral("PASS: ") : QStringLiteral("FAIL: ")) + fn);
    // Opened after the result is shown, so a message that no viewer started replaces the PASS or
    // FAIL line in the status and stays readable.
    if (made.ok)
        openInViewer(fn);
}

// An open store is reused. Otherwise a new one is built from the current settings and replaces the
// old, so after a failed opening the next call tries again with whatever the settings are then.
Result TVerifyFrm::openHistory() {
    if (m_history && m_history->isOpen())
        return Result::success();
    m_history = std::make_unique<verify::HistoryStore>(verify::historyConfig(m_app->ini(), m_app->Homedir()));
    return m_history->open();
}

Result TVerifyFrm::AddToDBGrid(const QString &reportfn, const QString &device, const QDateTime &) {
    Result r = openHistory();
    if (r.ok)
        r = m_history->append(m_v.historyEntry(device, reportfn));
    // The table is read again once the row is stored. If that reading fails, refreshHistory shows
    // the reason itself, and the result returned here still tells of the stored row.
    if (r.ok)
        refreshHistory();
    return r;
}

void TVerifyFrm::refreshHistory() {
    if (!m_history || !m_history->isOpen())
        return;
    QList<verify::HistoryRow> rows;
    const Result r = m_history->read(&rows);
    if (!r.ok) {
        showResult(r);
        return;
    }
    // With sorting on, Qt would move a row as soon as its cell in the sorted column is set, and
    // the remaining cells would land in other rows.
    VerifyGrid->setSortingEnabled(false);
    VerifyGrid->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < rows[i].cells.size(); ++c) {
            auto *item = new QTableWidgetItem;
            const QVariant &cell = rows[i].cells[c];
            // Values that are not strings keep their type, so numbers sort as numbers: 9 comes
            // before 10, while as text "10" would come first. Column 0 is the exception; it is
            // turned into text by cellText and sorts as text.
            if (cell.typeId() == QMetaType::QString)
                item->setText(cell.toString());
            else
                item->setData(Qt::DisplayRole, c == 0 ? QVariant(verify::cellText(cell)) : cell);
            VerifyGrid->setItem(i, c, item);
        }
    // Switching sorting back on sorts at once, so the row selected below is the bottom one as
    // displayed.
    VerifyGrid->setSortingEnabled(true);
    VerifyGrid->resizeColumnsToContents();
    if (!rows.isEmpty())
        VerifyGrid->selectRow(VerifyGrid->rowCount() - 1);
}

void TVerifyFrm::OpenPDFClick() {
    const int row = VerifyGrid->currentRow();
    // The current row is -1 while none has been chosen, for example in an empty table.
    if (row < 0)
        return;
    const QTableWidgetItem *item = VerifyGrid->item(row, VerifyGrid->columnCount() - 1);
    const QString file = item ? item->text() : QString();
    // An empty path belongs to a row whose certificate was not made. In that case, or when the
    // file has since been moved or deleted, the click does nothing.
    if (!file.isEmpty() && QFileInfo(file).isFile())
        openInViewer(file);
}

// The window opens even if the history does not, since connecting and measuring do not depend on
// it. The returned value therefore tells whether the history could be opened, not whether the
// window is shown.
bool TVerifyFrm::openFromMenu() {
    const Result r = openHistory();
    if (r.ok)
        refreshHistory();
    show();
    raise();
    activateWindow();
    // Reported after show(), so the status line is already visible and the message box appears
    // with the window in place.
    if (!r.ok) {
        showResult(r);
        Application::showMessage(QStringLiteral("The verification history cannot be opened: ") + r.text(), true);
    }
    return r.ok;
}

} // namespace orbane::gui
