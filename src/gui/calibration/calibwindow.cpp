/*
 * Builds the calibration window and turns its button clicks into procedures on one shared
 * CalibrationRun. The constructor creates the pages, puts them into the tab widget and only then
 * connects the signals, because the connections use widgets from the pages. A click handler
 * usually collects the fields, calls a calibration function with m_run and hands the Result to
 * showResult, while progress, status and ticked check lists come back as signals of the run. The
 * sensor polynomial lives in the link, and the grid is an editable view of it, kept from writing
 * back during a refill by m_fillingSensor. The m_eeRead flag decides which of the two progress
 * bars shows the current work.
 */
#include "calibration/calibwindow.h"

#include "analysis/numeric.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "app/windowresult.h"
#include "calibration/identity.h"
#include "calibration/languages.h"
#include "calibration/sensorpoly.h"
#include "calibration/wavelength.h"
#include "calibration/lumilasspage.h"
#include "calibration/protocolfiles.h"
#include "calibration/uvdullnesspanel.h"
#include "calibration/cfilespage.h"
#include "calibration/colourslopepanel.h"
#include "calibration/presettingspage.h"
#include "calibration/whitepage.h"
#include "calibration/uvglasspanel.h"
#include "calibration/uvsequence.h"
#include "link/commands.h"
#include "records/devicerecords.h"
#include "report/calpicture.h"
#include "report/pdfreports.h"
#include "views/chartview.h"
#include "views/namedwidgets.h"

#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace orbane::gui {

using calibration::CheckList;

namespace {

// The widget is created without a parent. It gets its owner when the constructor adds it to
// PageControl1, since a QTabWidget takes over the pages it is given, so a page built here but
// never added would have none.
QWidget *page(const char *name) {
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

const char *const kMemo1 = "Reihenfolge:\n"
                           "1. Mit dem ORBANE Button verbinden (Seriennummer, Typ und Datum werden ausgelesen).\n"
                           "2. EEPROM mit EE-Default initialisieren.\n"
                           "3. Sprachen laden.\n"
                           "4. Seriennummer und Typ (250) setzen, falls noch nicht geschehen (SET SN+ID).\n"
                           "5. Fertigungsdatum und Eichdatum setzen (SET M Date, SET E Date).";

// The text holds umlauts in UTF-8, so it has to be decoded with QString::fromUtf8 as
// buildSensorPage does. With fromLatin1, as used for the plain ASCII captions, each umlaut would
// come out as two wrong characters.
const char *const kMemo2 = "Sensor nm Kalibration:\n"
                           "1. \"Eichdaten Sensoren\" öffnet die Tabelle der Sensorkalibrationsdaten.\n"
                           "2. Die Zeile des Sensors (Spalten B bis F) in die Zwischenablage kopieren.\n"
                           "3. Erste Zeile der Tabelle wählen und einfügen.\n"
                           "4. \"EEPROM beschreiben\", danach mit \"EEPROM Lesen\" prüfen.";

} // namespace

// The order of the steps matters here. Pages come first, then the tabs, then the progress bar and
// status panels, and connectSignals last, because it dereferences widgets of all of them. A null
// parent together with Qt::Window makes this a top-level window of its own.
TCalibFrm::TCalibFrm(Application *app) : QWidget(nullptr, Qt::Window), m_app(app), m_run(app->session()) {
    setObjectName(QStringLiteral("CalibFrm"));
    setWindowTitle(QStringLiteral("Calibration"));
    // ask, inform and openDocument are callables held as members. The handlers go through them
    // instead of calling the dialog or the desktop directly, so the interaction can be exchanged
    // in one place without touching a handler. ask returns true for Yes alone; closing the dialog
    // counts as No.
    ask = [this](const QString &question) {
        // Every question here precedes a destructive step: Enter means No.
        return QMessageBox::question(this, QStringLiteral("ORBANE Spectro"), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    inform = [](const QString &text) { Application::showMessage(text); };
    openDocument = [](const QString &file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);
    outer->addWidget(buildTopPanel());
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(PageControl1, 1);

    buildStartPage();
    buildSensorPage();
    // The pictures of the protocol folder are drawn from the result chart's model, as the command line's.
    report::installCalibrationPictures(m_run);
    // The White and Lumilass pages are widgets of their own.
    auto *white = new gui::WhitePage(*m_app, m_run);
    // WhitePage hides the class name gui::WhitePage inside this class, which is why the type is
    // written with its namespace. The typed local pointer white is kept for the checkITRequested
    // connection at the end, as the member is used as a plain widget.
    WhitePage = white;
    Lumilasstab = new gui::LumilassPage(*m_app, m_run);
    // The spectral calibration, firmware tables and colour space come with their procedures.
    HALVOTab = page("HALVOTab");
    // The "Spectral Calibration" page: the UV procedures on the left, the colour slopes on the right.
    auto *halvo = new QHBoxLayout(HALVOTab);
    auto *halvoLeft = new QVBoxLayout;
    halvo->addLayout(halvoLeft);
    UVCalibbtn = namedButton(HALVOTab, "UVCalibbtn", "Kalibration auf UV Glas Referenz (ca 10min)");
    halvoLeft->addWidget(UVCalibbtn, 0, Qt::AlignLeft | Qt::AlignTop);
    // The panel is also kept as a member because UVCalibbtnClick writes the results of the
    // sequence straight into its outputs. The dullness panel below is not needed later and is left
    // to its parent HALVOTab.
    uvPanel = new gui::UvGlassPanel(*m_app, m_run);
    halvoLeft->addWidget(uvPanel, 0, Qt::AlignLeft | Qt::AlignTop);
    halvoLeft->addWidget(new gui::UvDullnessPanel(*m_app, m_run, HALVOTab), 0, Qt::AlignLeft | Qt::AlignTop);
    halvoLeft->addStretch(1);
    colourPanel = new gui::ColourSlopePanel(*m_app, m_run);
    halvo->addWidget(colourPanel, 1, Qt::AlignTop);
    CreateCFiles = new gui::CFilesPage(*m_app, m_run);
    presettings = new gui::PreSettingsPage(*m_app, m_run);
    // PreSettings is the page as it goes into the tab table, presettings the typed pointer to the
    // same object that the signal connection needs.
    PreSettings = presettings;
    // The slope targets are converted with the colour space of the matrix the instrument is given.
    connect(presettings, &gui::PreSettingsPage::colourSpaceChanged, colourPanel, [this](int index) {
        colourPanel->setColourSpace(index);
        colourPanel->SetSlopeGridValues();
    });
    buildProtokollPage();
    buildUserPages();
    buildSpectralPage();
    // The array copies the page pointers as they are at this moment, so the build functions have
    // to run before it. A page built later would enter the table with a stale pointer. The order
    // of the entries is the order of the tabs.
    const std::pair<QWidget *, const char *> pages[] = {
        {Startpage, "Start"},           {Sensor, "Sensor nm Kalibration"},
        {WhitePage, "White"},           {HALVOTab, "Spectral Calibration"},
        {Lumilasstab, "Lumilass"},      {Protokoll, "Protokoll"},
        {UEEPROM, "UEEPROM"},           {EEPROM, "EEPROM"},
        {SPECTRALCALtab, "EESPEKTRAL"}, {CreateCFiles, "CreateCFiles"},
        {PreSettings, "PreSettings"}};
    for (const auto &[w, caption] : pages)
        PageControl1->addTab(w, QString::fromLatin1(caption));

    CalProgress = new QProgressBar(this);
    CalProgress->setObjectName(QStringLiteral("CalProgress"));
    CalProgress->setMaximumHeight(14);
    CalProgress->setTextVisible(false);
    // Hidden at the start; the busyChanged and progressChanged handlers in connectSignals decide
    // when it appears.
    CalProgress->hide();
    outer->addWidget(CalProgress);
    auto *sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("StatusBar1"));
    sb->setSizeGripEnabled(false);
    // These are minimum widths in pixels. The first two panels keep a stretch of 0 and the third
    // gets 1, so extra window width goes to the panel with the status text, which has the longest
    // content.
    const int widths[3] = {100, 100, 600};
    for (int i = 0; i < 3; ++i) {
        StatusBar1[i] = new QLabel(sb);
        StatusBar1[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        StatusBar1[i]->setMinimumWidth(widths[i]);
        StatusBar1[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        sb->addWidget(StatusBar1[i], i == 2 ? 1 : 0);
    }
    outer->addWidget(sb);

    // This comes after the tabs on purpose. Adding the first tab makes it current and emits
    // currentChanged, whose handler clears StatusBar1[2]; connected now, the handler sees later
    // page changes only, when the panels exist.
    connectSignals();
    // The White page asks for the integration-time table with its "CheckIT" button.
    connect(white, &gui::WhitePage::checkITRequested, this, &TCalibFrm::CheckITClick);
    // The grids are filled when the window is opened from the menu.
    resize(1000, 680);
}

TCalibFrm::~TCalibFrm() = default;

QWidget *TCalibFrm::buildTopPanel() {
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("TopPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *l = new QHBoxLayout(panel);
    l->setContentsMargins(4, 2, 4, 2);
    CANDOVIRbtn = namedButton(panel, "CANDOVIRbtn", "ORBANE");
    ReadOutAllbtn = namedButton(panel, "ReadOutAllbtn", "Alles  auslesen");
    Certificatebtn = namedButton(panel, "Certificatebtn", "Protokoll");
    Certificatebtn->setToolTip(QStringLiteral("Internes Kalibrationsprotokoll (PDF) der Bilder in FACTORYCALIBRATION"));
    StopProcessbtn = namedButton(panel, "StopProcessbtn", "Stop Process");
    Infobtn = namedButton(panel, "Infobtn", "i");
    Infobtn->setToolTip(QStringLiteral("Info Size auslesen"));
    Infobtn->setFixedWidth(28);
    Closebtn = namedButton(panel, "Closebtn", "EXIT");
    EEProgress = new QProgressBar(panel);
    EEProgress->setObjectName(QStringLiteral("EEProgress"));
    EEProgress->setOrientation(Qt::Vertical);
    EEProgress->setTextVisible(false);
    EEProgress->setFixedSize(12, 34);
    // Stays hidden except while eepromRead runs.
    EEProgress->hide();
    for (QPushButton *b : {CANDOVIRbtn, ReadOutAllbtn, Certificatebtn, StopProcessbtn, Infobtn})
        l->addWidget(b);
    l->addWidget(EEProgress);
    l->addStretch(1);
    l->addWidget(Closebtn);
    return panel;
}

void TCalibFrm::buildStartPage() {
    Startpage = page("Startpage");
    auto *l = new QHBoxLayout(Startpage);
    auto *left = new QGridLayout;
    // The preset serial and ID stand until an instrument identifies itself, when the identified
    // handler replaces both with the values of its banner.
    SNEdit = new QLineEdit(QStringLiteral("11"), Startpage);
    SNEdit->setObjectName(QStringLiteral("SNEdit"));
    IDEdit = new QLineEdit(QStringLiteral("250"), Startpage);
    IDEdit->setObjectName(QStringLiteral("IDEdit"));
    for (QLineEdit *e : {SNEdit, IDEdit})
        e->setMaximumWidth(90);
    // Both date fields start at today and are children of Startpage. Their values reach the
    // instrument only through SETMDatebtn and SetEDatebtn, but protocolContent reads them as they
    // stand, written or not.
    auto dateEdit = [this](const char *name) {
        auto *d = new QDateEdit(QDate::currentDate(), Startpage);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return d;
    };
    Fertigungsdatum = dateEdit("Fertigungsdatum");
    Eichdatum = dateEdit("Eichdatum");
    SetSnbtn = namedButton(Startpage, "SetSnbtn", "SET SN+ID");
    SETMDatebtn = namedButton(Startpage, "SETMDatebtn", "SET M Date");
    SetEDatebtn = namedButton(Startpage, "SetEDatebtn", "SET E Date");
    EEDefaultbtn = namedButton(Startpage, "EEDefaultbtn", "EE-Default");
    Laden = namedButton(Startpage, "Laden", "Sprachen");
    Configbtn = namedButton(Startpage, "Configbtn", "Config");
    SaveChartbtn = namedButton(Startpage, "SaveChartbtn", "SAVE");
    SaveChartbtn->setToolTip(QStringLiteral("Textprotokoll aller Tabellen in FACTORYCALIBRATION"));
    CalibCurves = namedButton(Startpage, "CalibCurves", "Kalibrationskurven");
    Konfigbx = new QListWidget(Startpage);
    Konfigbx->setObjectName(QStringLiteral("Konfigbx"));
    for (const QString &item : calibration::configurationItems()) {
        auto *i = new QListWidgetItem(item, Konfigbx);
        // The items can be ticked but not selected. An explicit check state is needed as well,
        // because Qt draws no check box for an item that has none. The item order must stay that
        // of configurationItems, since ConfigbtnClick passes the ticks on by position.
        i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        i->setCheckState(Qt::Unchecked);
    }
    Konfigbx->setMaximumHeight(60);
    AVGEdit = new QSpinBox(Startpage);
    AVGEdit->setObjectName(QStringLiteral("AVGEdit"));
    AVGEdit->setRange(1, 10);
    // The box takes its start value from the run before connectSignals ties valueChanged to
    // setAveraging, so filling it does not write back to the run.
    AVGEdit->setValue(m_run.averaging());
    AVGEdit->setMaximumWidth(60);

    int row = 0;
    left->addWidget(new QLabel(QStringLiteral("Seriennummer:")), row, 0);
    left->addWidget(SNEdit, row, 1);
    // The button spans two grid rows, those of the serial and the ID, because one click writes
    // both. The Expanding size policy set further down lets it fill that height.
    left->addWidget(SetSnbtn, row, 2, 2, 1);
    left->addWidget(new QLabel(QStringLiteral("ID:")), ++row, 0);
    left->addWidget(IDEdit, row, 1);
    left->addWidget(new QLabel(QStringLiteral("Fertigungsdatum:")), ++row, 0);
    left->addWidget(Fertigungsdatum, row, 1);
    left->addWidget(SETMDatebtn, row, 2);
    left->addWidget(new QLabel(QStringLiteral("Eichdatum:")), ++row, 0);
    left->addWidget(Eichdatum, row, 1);
    left->addWidget(SetEDatebtn, row, 2);
    left->addWidget(EEDefaultbtn, ++row, 1);
    left->addWidget(Laden, row, 2);
    left->addWidget(Konfigbx, ++row, 0, 1, 2);
    left->addWidget(Configbtn, row, 2, Qt::AlignTop);
    left->addWidget(new QLabel(QStringLiteral("Avg:")), ++row, 0);
    left->addWidget(AVGEdit, row, 1);
    left->addWidget(SaveChartbtn, ++row, 1);
    left->addWidget(CalibCurves, row, 2);
    // The rows count up from 0, so this is row 8, below SAVE in row 7. Being empty and the only
    // one with stretch, it takes the spare height and keeps the controls together at the top.
    left->setRowStretch(++row, 1);
    SetSnbtn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    Memo1 = new QPlainTextEdit(QString::fromUtf8(kMemo1), Startpage);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    l->addLayout(left, 0);
    l->addWidget(Memo1, 1);
}

void TCalibFrm::buildSensorPage() {
    Sensor = page("Sensor");
    auto *l = new QHBoxLayout(Sensor);
    auto *left = new QVBoxLayout;
    SensorPolgrid = new QTableWidget(calibration::kSensorPolyRows, 1, Sensor);
    SensorPolgrid->setObjectName(QStringLiteral("SensorPolgrid"));
    SensorPolgrid->horizontalHeader()->hide();
    // The six labels and the fixed height below, 6 * 22 + 4 = 136 pixels, both assume six
    // coefficients. They have to change together with kSensorPolyRows. Row r holds the cell with
    // index r of the link's polynomial, so c0 is the first entry of the list.
    SensorPolgrid->setVerticalHeaderLabels({QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("c2"),
                                            QStringLiteral("c3"), QStringLiteral("c4"), QStringLiteral("c5")});
    SensorPolgrid->setColumnWidth(0, 190);
    SensorPolgrid->verticalHeader()->setDefaultSectionSize(22);
    SensorPolgrid->setFixedSize(236, 6 * 22 + 4);
    SensorPolgrid->setSelectionMode(QAbstractItemView::SingleSelection);
    PastePolybtn = new QToolButton(Sensor);
    PastePolybtn->setObjectName(QStringLiteral("PastePolybtn"));
    PastePolybtn->setText(QStringLiteral("Paste"));
    PastePolybtn->setToolTip(QStringLiteral("Paste from the clipboard from the selected row on"));
    auto *gridRow = new QHBoxLayout;
    gridRow->addWidget(SensorPolgrid);
    gridRow->addWidget(PastePolybtn, 0, Qt::AlignTop);
    gridRow->addStretch(1);
    left->addLayout(gridRow);
    EECONREADbtn = namedButton(Sensor, "EECONREADbtn", "EEPROM Lesen");
    EEPROMbtn = namedButton(Sensor, "EEPROMbtn", "EEPROM beschreiben");
    ESPECTRALDefault = namedButton(Sensor, "ESPECTRALDefault", "Default");
    RedrawWLCAL = namedButton(Sensor, "RedrawWLCAL", "Redraw");
    SensorEichdatenbtn = namedButton(Sensor, "SensorEichdatenbtn", "Eichdaten Sensoren");
    auto *buttons = new QGridLayout;
    buttons->addWidget(EECONREADbtn, 0, 0);
    buttons->addWidget(EEPROMbtn, 0, 1);
    buttons->addWidget(ESPECTRALDefault, 1, 0);
    buttons->addWidget(RedrawWLCAL, 1, 1);
    buttons->addWidget(SensorEichdatenbtn, 2, 0, 1, 2);
    left->addLayout(buttons);
    Memo2 = new QPlainTextEdit(QString::fromUtf8(kMemo2), Sensor);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    left->addWidget(Memo2, 1);

    m_wlModel.title = QStringLiteral("wavelength calibration");
    m_wlModel.series(0).title = QStringLiteral("wavelength");
    m_wlModel.series(0).colour = 0x0000C0;
    m_wlModel.series(0).inLegend = false;
    // The view works on m_wlModel by pointer, the same model RedrawWLCALClick later fills. The
    // series title, colour and legend setting are therefore given to the model and not to the
    // chart.
    WLCalChart = new ChartView(&m_wlModel, Sensor);
    WLCalChart->setObjectName(QStringLiteral("WLCalChart"));
    WLCalChart->chart()->legend()->hide();
    l->addLayout(left, 0);
    l->addWidget(WLCalChart, 1);
}

void TCalibFrm::buildProtokollPage() {
    Protokoll = page("Protokoll");
    auto *l = new QGridLayout(Protokoll);
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(new QLabel(QStringLiteral("ORBANE verbunden")));
    ORBANETime = new QLabel(Protokoll);
    ORBANETime->setObjectName(QStringLiteral("ORBANETime"));
    timeRow->addWidget(ORBANETime);
    timeRow->addStretch(1);
    l->addLayout(timeRow, 0, 0, 1, 2);
    // The titles are matched to the CheckList values by position, as k is cast to the enum below.
    // A new list needs its title at the same index here, or a box would carry the name of another
    // list.
    const char *const titles[calibration::kCheckListCount] = {"Start",    "Sensor nm Kalibration", "White",
                                                              "Lumilass", "Spectral Calibration",  "UV Dullness"};
    for (int k = 0; k < calibration::kCheckListCount; ++k) {
        const auto list = static_cast<CheckList>(k);
        auto *box = new QGroupBox(QString::fromLatin1(titles[k]), Protokoll);
        auto *bl = new QVBoxLayout(box);
        bl->setContentsMargins(4, 2, 4, 2);
        auto *w = new QListWidget(box);
        w->setObjectName(calibration::StepCheckLists::listName(list));
        // A view of the run's lists: the procedures tick the items, the operator does not.
        for (const QString &text : calibration::StepCheckLists::items(list)) {
            auto *i = new QListWidgetItem(text, w);
            // Without ItemIsUserCheckable a click leaves the tick alone, while showCheckLists can
            // still set it from code.
            i->setFlags(Qt::ItemIsEnabled);
            i->setCheckState(Qt::Unchecked);
        }
        w->setSelectionMode(QAbstractItemView::NoSelection);
        bl->addWidget(w);
        // Appended in the order of the enum, since showCheckLists uses the index in checkLists as
        // the CheckList value.
        checkLists << w;
        // Two boxes go side by side below the time row. For k = 3, the Lumilass list, this gives
        // row 1 + 3 / 2 = 2 and column 3 % 2 = 1.
        l->addWidget(box, 1 + k / 2, k % 2);
    }
    // The spectral list's texts are the longest.
    l->setColumnStretch(0, 21);
    l->setColumnStretch(1, 19);
}

// Called once, at the end of construction. Besides the buttons it ties the serial field to the
// run, the sensor grid to the link, and the run's signals to the status panel, check lists and
// progress bars.
void TCalibFrm::connectSignals() {
    connect(CANDOVIRbtn, &QPushButton::clicked, this, &TCalibFrm::CANDOVIRbtnClick);
    connect(ReadOutAllbtn, &QPushButton::clicked, this, &TCalibFrm::ReadOutAllbtnClick);
    connect(StopProcessbtn, &QPushButton::clicked, this, &TCalibFrm::StopProcessbtnClick);
    connect(Infobtn, &QPushButton::clicked, this, &TCalibFrm::InfobtnClick);
    connect(Certificatebtn, &QPushButton::clicked, this, &TCalibFrm::CertificatebtnClick);
    connect(UVCalibbtn, &QPushButton::clicked, this, &TCalibFrm::UVCalibbtnClick);
    connect(SaveChartbtn, &QPushButton::clicked, this, &TCalibFrm::SaveChartbtnClick);
    connect(CalibCurves, &QPushButton::clicked, this, &TCalibFrm::CalibCurvesClick);
    // The serial of the protocol files is the operator's field; once a file was named after it, the field
    // shows it padded as the files have it.
    m_run.snEdit = SNEdit->text();
    connect(SNEdit, &QLineEdit::textChanged, this, [this](const QString &t) { m_run.snEdit = t; });
    connect(&m_run, &calibration::CalibrationRun::finished, this, [this]() {
        // Setting the text emits textChanged, which stores the same string in the run again and
        // ends there. The comparison spares the field a needless reset, which would move the
        // cursor to its end.
        if (SNEdit->text() != m_run.snEdit)
            SNEdit->setText(m_run.snEdit);
    });
    connect(Closebtn, &QPushButton::clicked, this, &QWidget::close);
    connect(SetSnbtn, &QPushButton::clicked, this, &TCalibFrm::SetSnbtnClick);
    connect(SETMDatebtn, &QPushButton::clicked, this, &TCalibFrm::SETMDatebtnClick);
    connect(SetEDatebtn, &QPushButton::clicked, this, &TCalibFrm::SetEDatebtnClick);
    connect(EEDefaultbtn, &QPushButton::clicked, this, &TCalibFrm::EEDefaultbtnClick);
    connect(Laden, &QPushButton::clicked, this, &TCalibFrm::LadenClick);
    connect(Configbtn, &QPushButton::clicked, this, &TCalibFrm::ConfigbtnClick);
    connect(AVGEdit, &QSpinBox::valueChanged, &m_run, &calibration::CalibrationRun::setAveraging);
    connect(EECONREADbtn, &QPushButton::clicked, this, &TCalibFrm::EECONREADbtnClick);
    connect(PastePolybtn, &QToolButton::clicked, this, &TCalibFrm::PastePolybtnClick);
    connect(EEPROMbtn, &QPushButton::clicked, this, &TCalibFrm::EEPROMbtnClick);
    connect(ESPECTRALDefault, &QPushButton::clicked, this, &TCalibFrm::ESPECTRALDefaultClick);
    connect(RedrawWLCAL, &QPushButton::clicked, this, &TCalibFrm::RedrawWLCALClick);
    connect(SensorEichdatenbtn, &QPushButton::clicked, this, &TCalibFrm::SensorEichdatenbtnClick);
    // Runs for edits in the grid and also for each text set by showSensorGrid. The flag tells the
    // two apart, so only edits are copied to the link.
    connect(SensorPolgrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // The grid is the operator's working copy of the link's sensor polynomial.
        if (m_fillingSensor)
            return;
        QStringList &cells = m_app->link().polynomials().sensor;
        // The row is checked against the size of the list, because the grid has a fixed number of
        // rows and the list may be shorter. With four cells, an edit in row c5 (index 5) is not
        // stored.
        if (item->row() >= 0 && item->row() < cells.size())
            cells[item->row()] = item->text();
    });
    connect(&m_app->link(), &link::TRSFrm::polynomialsChanged, this, &TCalibFrm::showSensorGrid);
    connect(&m_app->link(), &link::TRSFrm::identified, this, [this](const link::BannerFields &b) {
        // Setting the serial also passes it to m_run.snEdit through the textChanged connection, so
        // protocol files follow the instrument that has just been identified.
        SNEdit->setText(b.serial.trimmed());
        IDEdit->setText(QString::number(b.uid));
    });
    connect(&m_run.checkLists(), &calibration::StepCheckLists::changed, this, &TCalibFrm::showCheckLists);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this]() { StatusBar1[2]->clear(); });
    connect(&m_run, &calibration::CalibrationRun::statusChanged, this, &TCalibFrm::setStatus);
    connect(&m_run, &calibration::CalibrationRun::progressChanged, this, [this](int value, int maximum) {
        // An EEPROM read reports through the same signal as the other procedures. Only m_eeRead,
        // set by eepromRead, leads its steps to the small bar in the top panel.
        QProgressBar *bar = m_eeRead ? EEProgress : CalProgress;
        // A maximum of 0 would give the range 0 to 0, which Qt shows as an endless busy animation.
        // With at least 1 the bar stays an ordinary, empty one.
        bar->setRange(0, std::max(1, maximum));
        bar->setValue(value);
    });
    connect(&m_app->session(), &session::InstrumentSession::busyChanged, this, [this](bool busy) {
        // Busy alone is not enough, as the session can also be busy with work outside this
        // window's run. All three conditions have to hold, and the value returns to 0 when the
        // session is idle, so the next run starts with an empty bar.
        CalProgress->setVisible(busy && !m_eeRead && m_run.running());
        if (!busy)
            CalProgress->setValue(0);
    });
    // Visibility is worked out again at each progress step. This way the bar also appears for a
    // run that starts while the session is already busy and no new busyChanged arrives.
    connect(&m_run, &calibration::CalibrationRun::progressChanged, this,
            [this]() { CalProgress->setVisible(!m_eeRead && m_run.running()); });

    // These widgets are registered with the application as device actions. The ones from the user
    // and spectral pages must exist by now. StopProcessbtn and Closebtn are not in the list: they
    // are the two that end a run in progress. A new button that talks to the instrument belongs
    // here.
    for (QWidget *w :
         std::initializer_list<QWidget *>{CANDOVIRbtn,      ReadOutAllbtn,      Infobtn,       SetSnbtn,       UVCalibbtn,
                                          SETMDatebtn,      SetEDatebtn,        EEDefaultbtn,  Laden,
                                          Configbtn,        EECONREADbtn,       PastePolybtn,  EEPROMbtn,
                                          ESPECTRALDefault, SensorEichdatenbtn, ReadAllUser,   ReadEEUser,
                                          PutEEUser,        UEEDefaults,        ReadAllIntern, ReadEEIntern,
                                          PutEEIntern,      EE_defaults,        Button2,       ReadCalInternbtn,
                                          ReadEESpektrum,   PutEESpektrum,      UV256CalReset, UV365CalReset,
                                          WCalReset,        ReadITbtn,          WriteITbtn})
        m_app->deviceAction(w);
}

void TCalibFrm::openFromMenu() {
    // The tables are filled before the window is shown, so it does not appear with empty grids. As
    // the window survives closing, this runs at each opening, and raise and activateWindow bring
    // an already open window to the front.
    InitTables();
    PageControl1->setCurrentWidget(Startpage);
    show();
    raise();
    activateWindow();
}

void TCalibFrm::closeEvent(QCloseEvent *e) {
    // "EXIT" ends what runs here first; the window itself lives on.
    if (m_run.running())
        m_run.stop();
    QWidget::closeEvent(e);
}

void TCalibFrm::setStatus(const QString &text) {
    StatusBar1[2]->setText(text);
}

// Common end of most handlers: the result goes to showWindowResult, with setStatus as the way to
// the status panel and done as the text for the finished step.
void TCalibFrm::showResult(const Result &r, const QString &done) {
    showWindowResult(*m_app, r, [this](const QString &text) { setStatus(text); }, done);
}

// Wraps a read so that its progress goes to EEProgress. The flag must be set before read is called
// and reset after it, since the progress handlers look at it while the call is still running.
// m_readTried is set for a failed read too: it records the attempt, not the success.
Result TCalibFrm::eepromRead(const std::function<Result()> &read) {
    m_eeRead = true;
    EEProgress->setRange(0, 1);
    EEProgress->setValue(0);
    EEProgress->show();
    const Result r = read();
    m_eeRead = false;
    EEProgress->hide();
    m_readTried = true;
    return r;
}

void TCalibFrm::showCheckLists() {
    // Repaints the ticks of all lists from the run whenever one changes. The run holds the state;
    // the widgets are only its picture, so nothing is read back from them.
    for (int k = 0; k < checkLists.size(); ++k)
        for (int i = 0; i < checkLists[k]->count(); ++i)
            checkLists[k]->item(i)->setCheckState(
                m_run.checkLists().checked(static_cast<CheckList>(k), i) ? Qt::Checked : Qt::Unchecked);
}

// ---------------------------------------------------------------------------------------------
// Top panel

void TCalibFrm::CANDOVIRbtnClick() {
    const Result r = m_run.connect();
    // Asks the link and not the result, so the connect time is also shown when the port is open
    // but connect reported a failure.
    if (m_app->link().isOpen())
        ORBANETime->setText(calibration::connectTimeText(m_run.connectTime()));
    showResult(r);
}

void TCalibFrm::ReadOutAllbtnClick() {
    // The page of the region being read is shown while it is read.
    const std::pair<const char *, QWidget *> regions[] = {
        {"Sensor nm Kalibration", Sensor}, {"UEEPROM", UEEPROM}, {"EEPROM", EEPROM}, {"EESPEKTRAL", SPECTRALCALtab}};
    // A temporary second listener on statusChanged. The reading procedure reports each region by
    // name, and a matching name shows what m_image holds so far and brings that page to the front.
    // Other status texts match no entry and change nothing.
    const QMetaObject::Connection follow =
        connect(&m_run, &calibration::CalibrationRun::statusChanged, this, [this, &regions](const QString &step) {
            for (const auto &[name, w] : regions)
                if (step == QLatin1String(name)) {
                    showImage();
                    PageControl1->setCurrentWidget(w);
                }
        });
    const Result r = eepromRead([this]() { return calibration::readEverything(m_run, m_image); });
    // The lambda holds a reference to the local array regions, so the connection has to end before
    // this method returns. Left in place, the next status message would use a dead array.
    disconnect(follow);
    if (m_app->link().isOpen())
        ORBANETime->setText(calibration::connectTimeText(m_run.connectTime()));
    // Everything from here on also runs after a failed or stopped read, so the regions that did
    // arrive in m_image are displayed.
    showImage();
    showIdentityFromImage();
    passF365Offset();
    // The page change clears the status panel, so it has to come before showResult. The other way
    // round the closing message would vanish at once.
    PageControl1->setCurrentWidget(Startpage);
    showResult(r, QStringLiteral("Alles ausgelesen."));
}

void TCalibFrm::StopProcessbtnClick() {
    m_run.stop();
    // The main window is enabled again even if no run was active, which gives the operator a way
    // back to it. FrmMain may be null and is checked first.
    if (m_app->FrmMain)
        m_app->FrmMain->setEnabled(true);
}

void TCalibFrm::InfobtnClick() {
    if (!m_app->link().openPort()) {
        showResult(Result::failure(QStringLiteral("the port is not open")));
        return;
    }
    // Only sends the request; no answer is awaited or shown here.
    m_app->link().RSSendString(link::cmd::info());
}

void TCalibFrm::CertificatebtnClick() {
    const QString sn = calibration::protocolSerial(m_run);
    report::ReportInfo info;
    info.homedir = m_app->Homedir();
    info.adt = QDateTime::currentDateTime();
    info.language = m_app->FrmMain ? m_app->FrmMain->ActSprache : QString();
    report::setMakerFromIni(info, m_app->iniFile());
    QString file;
    // The report is only attempted with a usable serial, because its files are named after it. An
    // empty one becomes an ordinary failure and takes the same way through showResult.
    // createInternalCalreport returns the path through file, which is opened on success only.
    const Result r = sn.isEmpty() ? Result::failure(QStringLiteral("the serial number cannot name the protocol"))
                                  : report::createInternalCalreport(m_run.protocolFolder(), sn, info, &file);
    showResult(r, QStringLiteral("Protokoll: %1").arg(QDir::toNativeSeparators(file)));
    if (r)
        openDocument(file);
}

void TCalibFrm::UVCalibbtnClick() {
    // The peak box is looked up inside the White page by type and may be absent, so each use
    // checks it.
    auto *peakBox = WhitePage->findChild<gui::Uv365PeakBox *>();
    calibration::UvSequenceHooks hooks;
    // Without a peak box, or without its question set, the answer is false: the sequence is never
    // told that the instrument is in position unless someone confirmed it.
    hooks.askPositioned = [peakBox]() { return peakBox && peakBox->askPositioned && peakBox->askPositioned(); };
    hooks.elapsed = [this](const QString &t) { StatusBar1[0]->setText(t); };
    hooks.beforePeak = [this]() { PageControl1->setCurrentWidget(WhitePage); };
    // A reference to the panel's own outputs, so the sequence writes its values there directly.
    // The panel does not notice this by itself and needs the showOutputs call afterwards.
    calibration::UvOutputs &out = uvPanel->outputs();
    const calibration::UvSequenceResult r = calibration::UVCalibration(m_run, colourPanel->grids(), hooks, &out);
    uvPanel->showOutputs();
    // Values are shown before the result is examined, so a stopped or failed sequence still leaves
    // what it measured. The peak box keeps its old text if the sequence produced no new one.
    if (peakBox && !out.IntWEdit.isEmpty())
        peakBox->IntWEdit->setText(out.IntWEdit);
    CalProgress->setValue(CalProgress->maximum());
    CalProgress->hide();
    // A stop is handled before the check of ok, so the operator gets the message about stopping
    // and not an error for something done on purpose.
    if (r.stopped) {
        inform(calibration::uvSequenceStoppedMessage());
        return;
    }
    if (!r.ok) {
        showResult(r);
        return;
    }
    StatusBar1[2]->setText(QStringLiteral("UV Calibration finished: ") + calibration::elapsedText(r.elapsedMs));
    inform(calibration::uvSequenceDoneMessage());
}

// ---------------------------------------------------------------------------------------------
// Start page

namespace {

// Turns a grid into rows of text. A cell without an item becomes an empty string and keeps its
// place: a row of two columns with only "1.5" in the first gives {"1.5", ""}. A null grid gives no
// rows at all.
calibration::GridRows gridRows(const QTableWidget *g) {
    calibration::GridRows rows;
    if (!g)
        return rows;
    for (int r = 0; r < g->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < g->columnCount(); ++c)
            row << (g->item(r, c) ? g->item(r, c)->text() : QString());
        rows << row;
    }
    return rows;
}

} // namespace

// Collects what the window shows now, edited or read, without asking the instrument. Member grids
// are taken by pointer; controls that belong to other panels are searched by object name through
// the whole widget tree, so renaming such a control empties its field in the protocol without any
// error.
calibration::ProtocolContent TCalibFrm::protocolContent() const {
    // Controls of the pages are found by their names: a page that does not hold one leaves it empty.
    auto grid = [this](const char *name) {
        return gridRows(findChild<QTableWidget *>(QString::fromLatin1(name)));
    };
    auto field = [this](const char *name) {
        // A value may sit in a line edit or in a spin box under the same kind of name, so both
        // types are tried in that order. For a spin box, text() is the displayed string, including
        // a prefix or suffix.
        const auto *e = findChild<QLineEdit *>(QString::fromLatin1(name));
        if (e)
            return e->text();
        const auto *s = findChild<QSpinBox *>(QString::fromLatin1(name));
        return s ? s->text() : QString();
    };
    calibration::ProtocolContent c;
    // The protocol takes date and time, while the fields hold a date only, so the time is set to
    // midnight.
    c.fertigung = QDateTime(Fertigungsdatum->date(), QTime(0, 0));
    c.eichung = QDateTime(Eichdatum->date(), QTime(0, 0));
    for (int r = 0; r < SensorPolgrid->rowCount(); ++r)
        c.sensorPolynomial << (SensorPolgrid->item(r, 0) ? SensorPolgrid->item(r, 0)->text() : QString());
    c.user = gridRows(UEEPROMGrid);
    c.factory = gridRows(EEPROMGrid);
    c.calData = gridRows(CALDataGrid);
    c.ledPwr = grid("LEDPwrGrid");
    c.tempVis = field("TempVISEdit");
    c.wit = gridRows(WITGrid);
    c.wcal = gridRows(WCalGrid);
    c.intW = field("IntWEdit");
    c.temp365 = field("Temp365Edit");
    c.intVisF365 = field("IntVisF365Edit");
    c.intGlas = field("IntGlasEdit");
    c.temp256 = field("Temp256Edit");
    c.intVis256 = field("IntVis256Edit");
    c.f256zuF365 = field("F256zuF365Edit");
    c.uv365h = gridRows(UV365HCalGrid);
    c.uv365l = gridRows(UV365LCalGrid);
    c.slope = grid("SlopeGrid");
    c.slope255 = grid("Slope255Grid");
    c.eeTemp0 = field("EETEMP0Edit");
    c.eeTemp1 = field("EETemp1Edit");
    return c;
}

void TCalibFrm::SaveChartbtnClick() {
    QString file;
    const Result r = calibration::SaveChart(m_run, protocolContent(), QDateTime::currentDateTime(), &file);
    // SaveChart can leave the serial in another form in m_run.snEdit. The field is brought in line
    // here as well, so it shows the name the file was given.
    if (SNEdit->text() != m_run.snEdit)
        SNEdit->setText(m_run.snEdit);
    // A protocol that could not be written is said in the status panel (and nowhere else).
    setStatus(r ? QStringLiteral("Protokoll: %1").arg(QDir::toNativeSeparators(file)) : r.text());
}

void TCalibFrm::CalibCurvesClick() {
    calibration::CalibCurves(m_app->session().ResChart);
}

void TCalibFrm::SetSnbtnClick() {
    const Result r = calibration::writeSerialAndId(m_run, SNEdit->text(), IDEdit->text());
    showResult(r, QStringLiteral("SN %1 ID %2 geschrieben.").arg(SNEdit->text(), IDEdit->text()));
    // A failed write is also put into a dialog, because serial and ID identify the instrument. A
    // write the operator stopped is no surprise to him and stays in the status panel.
    if (!r.ok && !r.stopped)
        inform(r.text());
}

void TCalibFrm::SETMDatebtnClick() {
    showResult(calibration::writeDate(m_run, calibration::DateItem::Production, Fertigungsdatum->date()),
               QStringLiteral("Fertigungsdatum geschrieben."));
}

void TCalibFrm::SetEDatebtnClick() {
    showResult(calibration::writeDate(m_run, calibration::DateItem::Calibration, Eichdatum->date()),
               QStringLiteral("Eichdatum geschrieben."));
}

// Nothing is sent before the question is answered with Yes. The two closing messages appear after
// success only, so a failure is told by showResult alone.
void TCalibFrm::EEDefaultbtnClick() {
    if (!ask(QString::fromUtf8(calibration::kDefaultsQuestion)))
        return;
    const Result r = calibration::restoreEepromDefaults(m_run, true);
    showResult(r);
    if (r.ok) {
        // The defaults reset the local polynomial as its own RESET does, and say so.
        inform(QString::fromUtf8(calibration::kLocalPolyResetMessage));
        inform(QString::fromUtf8(calibration::kDefaultsDone));
    }
}

void TCalibFrm::LadenClick() {
    const Result r = calibration::loadLanguages(m_run);
    showResult(r);
    if (r.ok)
        inform(QString::fromUtf8(calibration::kLanguagesLoaded));
}

void TCalibFrm::ConfigbtnClick() {
    QList<bool> checks;
    // The ticks are passed by position: with the first and third of three items ticked, the list
    // is {true, false, true}. Unticked items are included, so the function receives the full state
    // of the list and not just what is on.
    for (int i = 0; i < Konfigbx->count(); ++i)
        checks << (Konfigbx->item(i)->checkState() == Qt::Checked);
    showResult(calibration::writeConfigurationBits(m_run, checks), QStringLiteral("Config geschrieben."));
}

// ---------------------------------------------------------------------------------------------
// Sensor page

void TCalibFrm::showSensorGrid() {
    // Each setItem and setText below emits itemChanged. The flag keeps that handler from writing
    // to the very list this loop reads.
    m_fillingSensor = true;
    const QStringList &cells = m_app->link().polynomials().sensor;
    for (int r = 0; r < SensorPolgrid->rowCount(); ++r) {
        QTableWidgetItem *item = SensorPolgrid->item(r, 0);
        if (!item) {
            item = new QTableWidgetItem;
            SensorPolgrid->setItem(r, 0, item);
        }
        // value(r) returns an empty string beyond the end of the list, so a short polynomial
        // leaves the remaining rows blank instead of showing old text.
        item->setText(cells.value(r));
    }
    m_fillingSensor = false;
}

void TCalibFrm::EECONREADbtnClick() {
    showResult(calibration::readSensorPolynomial(m_run), QStringLiteral("Sensor nm Kalibration ausgelesen."));
    // The grid is refilled after a failed read too, and then shows the polynomial the link holds.
    showSensorGrid();
}

void TCalibFrm::PastePolybtnClick() {
    QStringList &cells = m_app->link().polynomials().sensor;
    // Without a current cell currentRow() is -1, and pasting starts at the first row. With the
    // cursor on c2 it starts at index 2. Assigning to the list emits no signal, so the grid has to
    // be refreshed by hand. This changes the working copy only; EEPROMbtn writes it to the
    // instrument.
    cells = calibration::pastePolynomialCells(cells, std::max(0, SensorPolgrid->currentRow()),
                                              QApplication::clipboard()->text());
    showSensorGrid();
}

void TCalibFrm::EEPROMbtnClick() {
    // Writes the link's working copy, which already contains the edits and pasted values of the
    // grid, so no cells are read here.
    showResult(calibration::writeSensorPolynomial(m_run));
}

void TCalibFrm::ESPECTRALDefaultClick() {
    if (!ask(QStringLiteral("Sensor Wellenlängenpolynom auf Default zurücksetzen (ED 40)?")))
        return;
    const Result r = calibration::restoreSensorPolynomialDefault(m_run);
    showResult(r, QStringLiteral("Sensor Wavelengths Default Saved"));
    // The grid shows what the instrument holds now, so a following write does not undo the default.
    if (r.ok)
        EECONREADbtnClick();
}

void TCalibFrm::RedrawWLCALClick() {
    // Draws the curve from the working copy, so edits can be judged in the chart before they are
    // written to the EEPROM.
    const Result r = calibration::redrawWLCalChart(m_wlModel, m_app->link().polynomials().sensor);
    showResult(r, QStringLiteral("Redraw"));
}

void TCalibFrm::SensorEichdatenbtnClick() {
    const QString file = calibration::sensorSheetPath(m_app->Homedir());
    // An empty path means there is no sheet to open, and the click then does nothing.
    if (!file.isEmpty() && openDocument)
        openDocument(file);
}

} // namespace orbane::gui
