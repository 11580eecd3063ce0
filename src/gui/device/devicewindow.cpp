/*
 * Shows the instrument's settings on tabbed pages, lets the user edit them and moves them between
 * the widgets, the shared record ORBANE and the instrument. A read runs the link's Get call
 * through action(), then a Set method copies ORBANE into the widgets; a write goes the other way,
 * so the matching Read method must fill ORBANE before the link's Write call. Wavelength reference
 * and fitting base travel separately, in a SpectralState when read and in one combined code when
 * written. Remarks on odd input collect in m_notes until showNotes() puts them in the status line.
 * Showing the window or bringing it to the front runs activate(), which renews texts and factory
 * mode.
 */
#include "device/devicewindow.h"

#include "app/application.h"
#include "app/mainwindow.h"
#include "app/windowtexts.h"
#include "config/userprocedures.h"
#include "device/languagepage.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "link/eeprommap.h"
#include "records/devicerecords.h"
#include "session/instrumentsession.h"
#include "settings/language.h"
#include "settings/languagekeys.h"
#include "settings/passwordwindow.h"
#include "settings/servicepassword.h"
#include "views/chartview.h"

#include <QAbstractItemDelegate>
#include <QButtonGroup>
#include <QChart>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orbane::gui {

using namespace link;
using config::Grid;

// The frame and the button group are created once and stay; only the radio buttons inside are
// replaced by setItems(). The group starts with nothing checked, so a new RadioGroup reports index
// -1 until a value is set or the user chooses.
RadioGroup::RadioGroup(const char *objectName, const QString &caption, const QStringList &items, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QString::fromLatin1(objectName));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_box = new QGroupBox(caption, this);
    outer->addWidget(m_box);
    new QVBoxLayout(m_box);
    m_group = new QButtonGroup(this);
    setItems(items);
}

// The button ids are the positions in the item list, so the checked id is the index itself. With
// nothing checked QButtonGroup gives -1, and callers that store the index have to handle that.
int RadioGroup::itemIndex() const {
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    if (QAbstractButton *b = m_group->button(index))
        b->setChecked(true);
    else if (QAbstractButton *checked = m_group->checkedButton()) {
        // An index the group does not have shows no item, as the instrument's value is unknown.
        m_group->setExclusive(false);
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // this one call and restored at once; without that the old choice would stay on screen.
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

void RadioGroup::setCaption(const QString &caption) {
    m_box->setTitle(caption);
}

// Replaces the buttons and keeps the choice by position, which lets SetLanguage() translate the
// items without losing it. With item 1 of two chosen, two new texts leave item 1 chosen; with only
// one new text, index 1 has no button and nothing is chosen.
void RadioGroup::setItems(const QStringList &items) {
    const int index = itemIndex();
    // buttons() returns a list of its own, so deleting while looping is allowed. A deleted button
    // takes itself out of the group, which frees the ids from 0 for the new ones.
    for (QAbstractButton *b : m_group->buttons())
        delete b;
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], m_box);
        m_group->addButton(b, i);
        m_box->layout()->addWidget(b);
    }
    setItemIndex(index);
}

namespace {
QPushButton *makeButton(QWidget *parent, const char *name, const char *caption) {
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel *makeLabel(QWidget *parent, const char *name, const char *caption) {
    auto *l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A language text, or the fallback when no language with that section is loaded.
QString languageText(const char *section, int offset, const QString &fallback) {
    // IndexOf() gives the start of the section and the offset counts from there. The negative
    // result has to be caught before adding: -1 + 3 would be 2, a text of some other section.
    const int k = settings::IndexOf(QString::fromLatin1(section));
    return k < 0 ? fallback : settings::GetLanguageString(k + offset);
}
} // namespace

TDeviceFrm::TDeviceFrm(Application *app) : QWidget(nullptr), m_app(app) {
    setObjectName(QStringLiteral("DeviceFrm"));
    setWindowTitle(QStringLiteral("ORBANE Spectro Settings"));
    resize(1000, 660);
    auto *v = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    ORBANEConnectbtn = makeButton(this, "ORBANEConnectbtn", "ORBANE");
    ReadOutAllbtn = makeButton(this, "ReadOutAllbtn", "Alles  auslesen");
    SaveConfigbtn = makeButton(this, "SaveConfigbtn", "Speichern");
    SaveConfigbtn->hide();
    Closebtn = makeButton(this, "Closebtn", "EXIT");
    DeviceSNLabel = makeLabel(this, "DeviceSNLabel", "");
    DeviceSNLabel->setMinimumWidth(220);
    RSLED = new QRadioButton(this);
    RSLED->setObjectName(QStringLiteral("RSLED"));
    RSLED->setAutoExclusive(false); // a lamp: it goes on and off with every line
    RSLED->setEnabled(false);
    for (QWidget *w : {static_cast<QWidget *>(ORBANEConnectbtn), static_cast<QWidget *>(ReadOutAllbtn),
                       static_cast<QWidget *>(SaveConfigbtn), static_cast<QWidget *>(DeviceSNLabel)})
        top->addWidget(w);
    top->addStretch(1);
    top->addWidget(RSLED);
    top->addWidget(Closebtn);
    v->addLayout(top);

    // The page builders create the buttons that the deviceAction() loop below takes, so the pages
    // must be built before that loop.
    DevicePages = new QTabWidget(this);
    DevicePages->setObjectName(QStringLiteral("DevicePages"));
    DevicePages->addTab(KonfigPage = buildKonfigPage(), QStringLiteral("Konfiguration"));
    DevicePages->addTab(PeakPage = buildPeakPage(), QStringLiteral("Peak"));
    DevicePages->addTab(DullnessPage = buildDullnessPage(), QStringLiteral("Dullness"));
    DevicePages->addTab(TolerancePage = buildTolerancePage(), QStringLiteral("Tolerances"));
    DevicePages->addTab(SpectralCurvePage = buildSpectralPage(), QStringLiteral("Spectral Curve"));
    SprachePage = new LanguagePage(*m_app, DevicePages);
    SprachePage->setObjectName(QStringLiteral("SprachePage"));
    DevicePages->addTab(SprachePage, QStringLiteral("Sprache"));
    DevicePages->setCurrentWidget(KonfigPage);
    v->addWidget(DevicePages, 1);
    // Results and failures under the window itself: the main window may be hidden behind it.
    v->addWidget(m_app->FrmMain->statusMirror(this));

    // Every button that talks to the instrument waits while another procedure runs.
    for (QWidget *w : {ORBANEConnectbtn, ReadOutAllbtn, ReadFunctionSetbtn, KonfigFunctionSetbtn, ReadPeakbtn,
                       KonfigPeakbtn, BitBtn2, ReadUDefaultsbtn, ReadDullnessbtn, KonfigDullnessbtn, MessF365btn,
                       DullnessCurvebtn, TOLReadbtn, TOLConfigbtn, SpectralCurveReadbtn, SpectralCurveConfigbtn})
        m_app->deviceAction(w);

    TRSFrm &l = m_app->link();
    connect(ORBANEConnectbtn, &QPushButton::clicked, this, [this] { m_app->report(m_app->session().identify()); });
    connect(ReadOutAllbtn, &QPushButton::clicked, this, [this] { ReadOutAll(); });
    connect(SaveConfigbtn, &QPushButton::clicked, this, [this] {
        const QString fn = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("XML File (*.xml)"));
        // A cancelled dialog gives an empty name and nothing is written. The suffix is added only
        // when missing in any case: "unit" becomes "unit.xml", while "UNIT.XML" stays as it is.
        if (!fn.isEmpty())
            WriteSettingToXML(fn.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? fn
                                                                                      : fn + QStringLiteral(".xml"));
    });
    connect(Closebtn, &QPushButton::clicked, this, &QWidget::close);

    // The dispatcher's hooks: the end of the configuration dump, the banner, every received line.
    connect(&l, &TRSFrm::userConfigReceived, this, [this] {
        // The dump can fill the record without a button of this window having been pressed, so the
        // two grids are redrawn from the signal as well as from the click handlers.
        SetPeakValues();
        SetDullnessValues();
    });
    connect(&l, &TRSFrm::identified, this, &TDeviceFrm::onIdentified);
    // Each signal flips the lamp, so two received lines in a row bring it back to its former
    // state. It shows activity, not whether the instrument is connected.
    connect(&l, &TRSFrm::activityToggled, RSLED, [this] { RSLED->setChecked(!RSLED->isChecked()); });

    // Held as a replaceable function, which passwordOk() calls when a password is needed. The
    // field is emptied before the dialog so that an old entry cannot count, and again after the
    // check so that the text does not remain in the hidden window. Without a password window the
    // answer is no.
    askPassword = [this] {
        TPasswordfrm *pw = m_app->Passwordfrm;
        if (!pw)
            return false;
        pw->Password->clear();
        pw->exec();
        const bool ok = settings::ServicePassword(&m_app->iniFile()).verify(pw->Password->text());
        pw->Password->clear();
        return ok;
    };
}

QWidget *TDeviceFrm::buildKonfigPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("KonfigPage"));
    auto *h = new QHBoxLayout(page);
    Konfigbx = new QListWidget(page);
    Konfigbx->setObjectName(QStringLiteral("Konfigbx"));
    for (const QString &n : config::functionNames()) {
        auto *item = new QListWidgetItem(n, Konfigbx);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    h->addWidget(Konfigbx, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(makeLabel(page, "DevIDLabel", "Device name"));
    DevIDEdit = new QLineEdit(page);
    DevIDEdit->setObjectName(QStringLiteral("DevIDEdit"));
    DevIDEdit->setMaxLength(2);
    // Printable ASCII only: the instrument shows the name, the settings file carries it.
    DevIDEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[ -~]{0,2}")), DevIDEdit));
    // The validator limits typing only: setText(), as used by SetFunctionSet() and onIdentified(),
    // goes past it. ReadFunctionSet() therefore still has to check the name before storing it.
    DevIDEdit->setMaximumWidth(80);
    side->addWidget(DevIDEdit);
    Allebtn = makeButton(page, "Allebtn", "Alle");
    Keinebtn = makeButton(page, "Keinebtn", "Keine");
    ReadFunctionSetbtn = makeButton(page, "ReadFunctionSetbtn", "Auslesen");
    KonfigFunctionSetbtn = makeButton(page, "KonfigFunctionSetbtn", "Konfigurieren");
    for (QWidget *w : {Allebtn, Keinebtn})
        side->addWidget(w);
    side->addStretch(1);
    for (QWidget *w : {ReadFunctionSetbtn, KonfigFunctionSetbtn})
        side->addWidget(w);
    h->addLayout(side);

    // Changes the check marks on screen only. The record follows in ReadFunctionSet(), when the
    // set is configured or saved.
    auto checkAll = [this](Qt::CheckState s) {
        for (int i = 0; i < Konfigbx->count(); ++i)
            Konfigbx->item(i)->setCheckState(s);
    };
    connect(Allebtn, &QPushButton::clicked, this, [checkAll] { checkAll(Qt::Checked); });
    connect(Keinebtn, &QPushButton::clicked, this, [checkAll] { checkAll(Qt::Unchecked); });
    connect(ReadFunctionSetbtn, &QPushButton::clicked, this, [this] {
        // The list is refreshed whether or not the read succeeded, so it shows what the record
        // holds now and drops check marks that were not sent. The other read buttons work the same
        // way.
        action(QStringLiteral("function set"), [this] { return m_app->link().GetFunctionSet(); });
        SetFunctionSet();
    });
    connect(KonfigFunctionSetbtn, &QPushButton::clicked, this, [this] {
        // A refused device name ends the click here, before anything is sent. ReadFunctionSet()
        // has already told the user why.
        if (ReadFunctionSet())
            showNotes(action(QStringLiteral("function set"), [this] { return m_app->link().WriteFunctionSet(); }));
    });
    return page;
}

// Builds a two-column table with one row per item of the grid: a caption that can be neither
// selected nor edited, and a value cell that can. All cells are created here because
// setRowCaptions(), fillGrid() and readGrid() use item(r, c) without a null check. The table has
// no parent yet; the caller gives it one.
QTableWidget *TDeviceFrm::makeGrid(const char *name, Grid grid, int captionWidth) {
    auto *t = new QTableWidget(config::gridRows(grid).size(), 2);
    t->setObjectName(QString::fromLatin1(name));
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setColumnWidth(0, captionWidth);
    t->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < t->rowCount(); ++r) {
        auto *caption = new QTableWidgetItem;
        caption->setFlags(Qt::ItemIsEnabled);
        t->setItem(r, 0, caption);
        t->setItem(r, 1, new QTableWidgetItem);
    }
    return t;
}

QWidget *TDeviceFrm::buildPeakPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("PeakPage"));
    auto *v = new QVBoxLayout(page);
    PeakLabel = makeLabel(page, "PeakLabel", "Peak");
    v->addWidget(PeakLabel);
    PeakGrid = makeGrid("PeakGrid", Grid::Peak, 400);
    PeakGrid->setParent(page);
    v->addWidget(PeakGrid, 1);
    auto *h = new QHBoxLayout;
    ReadPeakbtn = makeButton(page, "ReadPeakbtn", "auslesen");
    KonfigPeakbtn = makeButton(page, "KonfigPeakbtn", "konfig.");
    BitBtn2 = makeButton(page, "BitBtn2", "ReadUDefaults");
    BitBtn2->hide();
    for (QWidget *w : {ReadPeakbtn, KonfigPeakbtn, BitBtn2})
        h->addWidget(w);
    h->addStretch(1);
    v->addLayout(h);
    // setRowCaptions() recognises the table by comparing it with the members, so PeakGrid must be
    // assigned first. An unknown table would be taken for the tolerance grid.
    setRowCaptions(PeakGrid, settings::DevPeakRows);
    connect(ReadPeakbtn, &QPushButton::clicked, this, [this] {
        action(QStringLiteral("peak settings"), [this] { return m_app->link().GetPeakValues(); });
        SetPeakValues();
    });
    connect(KonfigPeakbtn, &QPushButton::clicked, this, [this] {
        // The cells go into the record before the write, since WritePeakValues() gets no values
        // passed to it. Notes made while reading the cells are shown after the write, together
        // with its failure if it had one.
        ReadPeakValues();
        showNotes(action(QStringLiteral("peak settings"), [this] { return m_app->link().WritePeakValues(); }));
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { ReadUDefaults(); });
    return page;
}

QWidget *TDeviceFrm::buildDullnessPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("DullnessPage"));
    auto *h = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    DullnessLabel = makeLabel(page, "DullnessLabel", "Dullness");
    left->addWidget(DullnessLabel);
    DullnessGrid = makeGrid("DullnessGrid", Grid::Dullness, 250);
    DullnessGrid->setParent(page);
    DullnessGrid->setMinimumWidth(400);
    DullnessGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DullnessGrid->installEventFilter(this);
    left->addWidget(DullnessGrid, 1);
    ReadDullnessbtn = makeButton(page, "ReadDullnessbtn", "auslesen");
    KonfigDullnessbtn = makeButton(page, "KonfigDullnessbtn", "konfig.");
    RedrawUVDRefbtn = makeButton(page, "RedrawUVDRefbtn", "Redraw");
    MessF365btn = makeButton(page, "MessF365btn", "F365");
    DullnessCurvebtn = makeButton(page, "DullnessCurvebtn", "Dullness");
    DullnessCurvebtn->hide();
    ReadUDefaultsbtn = makeButton(page, "ReadUDefaults", "ReadUDefaults");
    ReadUDefaultsbtn->hide();
    LabUeFObx = new QCheckBox(QStringLiteral("LabUeFO Alignment"), page);
    LabUeFObx->setObjectName(QStringLiteral("LabUeFObx"));
    auto *buttons = new QGridLayout;
    buttons->addWidget(ReadDullnessbtn, 0, 0);
    buttons->addWidget(KonfigDullnessbtn, 0, 1);
    buttons->addWidget(RedrawUVDRefbtn, 1, 0);
    buttons->addWidget(MessF365btn, 1, 1);
    buttons->addWidget(DullnessCurvebtn, 2, 0);
    buttons->addWidget(ReadUDefaultsbtn, 2, 1);
    left->addLayout(buttons);
    left->addWidget(LabUeFObx);
    h->addLayout(left);
    // The view shows the session's chart model, the same one that RedrawDullnessChart() changes,
    // so the threshold and the session's own use of the chart meet in one picture.
    DullnessChart = new ChartView(&m_app->session().DullnessChart, page);
    DullnessChart->setObjectName(QStringLiteral("DullnessChart"));
    DullnessChart->chart()->setTitle(QStringLiteral("UV Dullness"));
    DullnessChart->chart()->legend()->hide();
    h->addWidget(DullnessChart, 1);
    setRowCaptions(DullnessGrid, settings::DevDullnessRows);

    // Enter in the grid redraws the threshold: on the grid itself and when it ends an edit.
    connect(DullnessGrid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                // Enter commits the text and then closes the editor with SubmitModelCache, so the
                // cell already holds the new value here. Escape closes with RevertModelCache and
                // Tab with EditNextItem, and neither redraws.
                if (hint == QAbstractItemDelegate::SubmitModelCache)
                    RedrawDullnessChart();
            });
    connect(ReadDullnessbtn, &QPushButton::clicked, this, [this] {
        action(QStringLiteral("dullness settings"), [this] { return m_app->link().GetDullnessValues(); });
        SetDullnessValues();
    });
    connect(KonfigDullnessbtn, &QPushButton::clicked, this, [this] {
        ReadDullnessValues();
        showNotes(action(QStringLiteral("dullness settings"), [this] { return m_app->link().WriteDullnessValues(); }));
    });
    connect(RedrawUVDRefbtn, &QPushButton::clicked, this, &TDeviceFrm::RedrawDullnessChart);
    connect(MessF365btn, &QPushButton::clicked, this, [this] { measureDullness(false); });
    connect(DullnessCurvebtn, &QPushButton::clicked, this, [this] { measureDullness(true); });
    connect(ReadUDefaultsbtn, &QPushButton::clicked, this, [this] { ReadUDefaults(); });
    // clicked() comes from the user's click but not from setChecked(), so loading the stored value
    // in activate() does not write it back to the INI file.
    connect(LabUeFObx, &QCheckBox::clicked, this, [this](bool on) {
        if (!m_app->ini().setLabUeFOUVDullness(on))
            m_app->report(
                Result::failure(QStringLiteral("LabUeFOUVDullness could not be stored in ORBANEConnect.INI")));
    });
    return page;
}

QWidget *TDeviceFrm::buildTolerancePage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TolerancePage"));
    auto *v = new QVBoxLayout(page);
    TOLLabel = makeLabel(page, "TOLLabel", "Default Tolerances");
    v->addWidget(TOLLabel);
    TOLGrid = makeGrid("TOLGrid", Grid::Tolerance, 300);
    TOLGrid->setParent(page);
    v->addWidget(TOLGrid, 1);
    auto *h = new QHBoxLayout;
    TOLReadbtn = makeButton(page, "TOLReadbtn", "Auslesen");
    TOLConfigbtn = makeButton(page, "TOLConfigbtn", "Konfigurieren");
    h->addWidget(TOLReadbtn);
    h->addWidget(TOLConfigbtn);
    h->addStretch(1);
    v->addLayout(h);
    setRowCaptions(TOLGrid, settings::DevToleranceRows);
    connect(TOLReadbtn, &QPushButton::clicked, this, [this] {
        action(QStringLiteral("tolerances"), [this] { return m_app->link().GetTOLValues(); });
        SetTOLValues();
    });
    connect(TOLConfigbtn, &QPushButton::clicked, this, [this] {
        ReadTOLValues();
        showNotes(action(QStringLiteral("tolerances"), [this] { return m_app->link().WriteTOLValues(); }));
    });
    return page;
}

QWidget *TDeviceFrm::buildSpectralPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SpectralCurvePage"));
    auto *v = new QVBoxLayout(page);
    auto *groups = new QGridLayout;
    ResGrp = new RadioGroup("ResGrp", QStringLiteral("Spectral resolution"), config::resolutionNames(), page);
    nmCalgrp =
        new RadioGroup("nmCalgrp", QStringLiteral("Wavelength Calibration Reference"), config::referenceNames(), page);
    FittingGrp = new RadioGroup("FittingGrp", QStringLiteral("Fitting base"), config::fittingNames(), page);
    SubstrateTypegrp =
        new RadioGroup("SubstrateTypegrp", QStringLiteral("Substrate type"), config::substrateNames(), page);
    groups->addWidget(ResGrp, 0, 0);
    groups->addWidget(nmCalgrp, 0, 1);
    groups->addWidget(SubstrateTypegrp, 1, 0);
    groups->addWidget(FittingGrp, 1, 1);
    v->addLayout(groups);
    v->addStretch(1);
    auto *h = new QHBoxLayout;
    SpectralCurveReadbtn = makeButton(page, "SpectralCurveReadbtn", "auslesen");
    SpectralCurveConfigbtn = makeButton(page, "SpectralCurveConfigbtn", "konfig.");
    h->addWidget(SpectralCurveReadbtn);
    h->addWidget(SpectralCurveConfigbtn);
    h->addStretch(1);
    v->addLayout(h);
    FittingGrp->hide();
    SubstrateTypegrp->hide();
    connect(SpectralCurveReadbtn, &QPushButton::clicked, this, [this] {
        config::SpectralState s;
        // s is filled inside the procedure and used right after it. If the read brings no
        // calibration, showCalibration() leaves the reference and fitting choices as they were.
        action(QStringLiteral("spectral settings"), [&] { return config::readSpectral(m_app->link(), &s); });
        showCalibration(s);
    });
    connect(SpectralCurveConfigbtn, &QPushButton::clicked, this, [this] { writeSpectralSettings(); });
    return page;
}

// Writes column 0 only, so it can run again on a language change without touching values being
// edited. Row r takes the text at firstOffset + r, which means the language section must list its
// texts in the order of gridRows(). Without a loaded language the item's name from SUSEREEPROM
// stands in.
void TDeviceFrm::setRowCaptions(QTableWidget *t, int firstOffset) {
    const QList<config::GridItem> rows = config::gridRows(t == PeakGrid       ? Grid::Peak
                                                          : t == DullnessGrid ? Grid::Dullness
                                                                              : Grid::Tolerance);
    for (int r = 0; r < rows.size(); ++r) {
        QString caption =
            languageText("FRMSETTINGS", firstOffset + r, QLatin1String(SUSEREEPROM[static_cast<size_t>(rows[r].item)]));
        // Added after the lookup, so the permitted range appears with a language text and with the
        // fallback name alike.
        if (rows[r].item == EE_MAXPEAKNUM)
            caption += QStringLiteral(" (1..5)");
        t->item(r, 0)->setText(caption);
    }
}

bool TDeviceFrm::eventFilter(QObject *o, QEvent *e) {
    // Handles Enter while the grid itself has the focus; during an edit the keys go to the cell's
    // editor and the closeEditor connection takes over. Return is the main key and Enter the one
    // on the keypad. The event is passed on, so the grid still reacts to it.
    if (o == DullnessGrid && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            RedrawDullnessChart();
    }
    return QWidget::eventFilter(o, e);
}

// --- record <-> screen ---

void TDeviceFrm::SetFunctionSet() {
    const QList<bool> checks = config::functionChecks(config::functionWord(ORBANE), Konfigbx->count());
    for (int i = 0; i < checks.size(); ++i)
        Konfigbx->item(i)->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
    DevIDEdit->setText(config::deviceName(ORBANE.USEREE[EE_DEVNAME]));
}

// Built from the check marks on screen, not from the record, so it includes changes that have not
// been sent. SetLanguage() relies on this to carry them over to the new list.
quint32 TDeviceFrm::functionWord() const {
    QList<bool> checks;
    for (int i = 0; i < Konfigbx->count(); ++i)
        checks << (Konfigbx->item(i)->checkState() == Qt::Checked);
    return config::functionWordFromChecks(checks);
}

// Copies the function checks and the device name into the record. The name is checked before
// either is stored, so a refusal leaves the record unchanged; callers must stop on false. An empty
// name is accepted but leaves a note for showNotes().
bool TDeviceFrm::ReadFunctionSet() {
    const QString name = DevIDEdit->text();
    if (!config::deviceNameAccepted(name)) {
        const Result refused = Result::failure(config::deviceNameRefusal());
        m_app->report(refused);
        Application::showMessage(refused.error);
        return false;
    }
    config::setFunctionWord(ORBANE, functionWord());
    ORBANE.USEREE.set(EE_DEVNAME, config::deviceNameWord(name));
    if (name.isEmpty())
        m_notes << config::emptyDeviceNameNote();
    return true;
}

void TDeviceFrm::fillGrid(QTableWidget *t, Grid grid) {
    const QList<config::GridItem> rows = config::gridRows(grid);
    for (int r = 0; r < rows.size(); ++r)
        t->item(r, 1)->setText(config::shownText(rows[r], ORBANE.USEREE[rows[r].item]));
}

// Copies the value column into the record, row by row, and sends nothing. A cell without a number
// does not stop the loop: a value is stored all the same, and a note names the row's caption and
// that value.
void TDeviceFrm::readGrid(QTableWidget *t, Grid grid) {
    const QList<config::GridItem> rows = config::gridRows(grid);
    for (int r = 0; r < rows.size(); ++r) {
        const QString text = t->item(r, 1)->text();
        // A cell left as shown keeps the word it shows: the shown text may hold fewer decimals than
        // the word (the noise level is stored in thousandths and shown with two decimals).
        const std::int16_t current = ORBANE.USEREE[rows[r].item];
        // For example, a noise level stored as 1234 is shown as 1.23; parsing that text again
        // would store 1230, so reading and writing back without an edit would change the setting.
        const std::int16_t stored = text == config::shownText(rows[r], current)
                                        ? config::clampedStored(rows[r], current)
                                        : config::storedValue(rows[r], text);
        ORBANE.USEREE.set(rows[r].item, stored);
        if (!config::cellHasNumber(text))
            m_notes << config::noNumberNote(rows[r], t->item(r, 0)->text(), stored);
    }
}

// Shows what the Read methods noted, once the write or save has ended. Without notes the message
// already reported stays. With notes, a failure's text goes in front of them so that the new
// status line does not hide it. The list is emptied even when there is no main window, so old
// notes cannot turn up after a later write.
void TDeviceFrm::showNotes(const Result &written) {
    if (m_notes.isEmpty())
        return;
    QStringList shown = m_notes;
    if (!written)
        shown.prepend(written.text());
    m_notes.clear();
    if (m_app->FrmMain)
        m_app->FrmMain->setStatus(2, shown.join(QStringLiteral("; ")));
}

void TDeviceFrm::SetPeakValues() {
    fillGrid(PeakGrid, Grid::Peak);
}
void TDeviceFrm::ReadPeakValues() {
    readGrid(PeakGrid, Grid::Peak);
}
void TDeviceFrm::SetDullnessValues() {
    fillGrid(DullnessGrid, Grid::Dullness);
    // The threshold is drawn from the cells, so the redraw has to follow the fill; before it, the
    // curve would show the previous values.
    RedrawDullnessChart();
}
void TDeviceFrm::ReadDullnessValues() {
    readGrid(DullnessGrid, Grid::Dullness);
}
void TDeviceFrm::SetTOLValues() {
    fillGrid(TOLGrid, Grid::Tolerance);
}
void TDeviceFrm::ReadTOLValues() {
    readGrid(TOLGrid, Grid::Tolerance);
}
void TDeviceFrm::SetWLRESValue() {
    ResGrp->setItemIndex(ORBANE.USEREE[EE_WLRES]);
}
void TDeviceFrm::ReadWLRESValue() {
    if (ResGrp->itemIndex() >= 0) // nothing chosen: the word stays as read
        ORBANE.USEREE.set(EE_WLRES, static_cast<std::int16_t>(ResGrp->itemIndex()));
}

void TDeviceFrm::ReadSubstrateValue() {
    // With nothing chosen the index is -1, and storing that would overwrite the word read from the
    // instrument.
    if (SubstrateTypegrp->itemIndex() >= 0)
        ORBANE.USEREE.set(EE_SUBSTRATE, static_cast<std::int16_t>(SubstrateTypegrp->itemIndex()));
}

// Draws the dullness threshold from the cell texts rather than the record, so an edit can be
// judged before it is sent. Only series 0 is cleared and refilled; other series in the shared
// chart stay. flush() comes last, after all points are in.
void TDeviceFrm::RedrawDullnessChart() {
    QStringList cells;
    for (int r = 0; r < DullnessGrid->rowCount(); ++r)
        cells << DullnessGrid->item(r, 1)->text();
    ChartModel &chart = m_app->session().DullnessChart;
    chart.clearSeries(0);
    for (const QPointF &p : config::dullnessThreshold(cells))
        chart.addPoint(0, p.x(), p.y());
    chart.flush();
}

// Resolution and substrate come from the record, reference and fitting from s. If s holds no
// calibration, as with a default SpectralState, the last two keep their present choice.
void TDeviceFrm::showCalibration(const config::SpectralState &s) {
    SetWLRESValue();
    SubstrateTypegrp->setItemIndex(ORBANE.USEREE[EE_SUBSTRATE]);
    if (s.calibration) {
        nmCalgrp->setItemIndex(s.calibration->reference);
        FittingGrp->setItemIndex(s.calibration->fitting);
    }
}

// Puts the banner's label and name on screen only; the record's EE_DEVNAME is not changed here.
void TDeviceFrm::onIdentified(const BannerFields &b) {
    DeviceSNLabel->setText(b.label);
    DevIDEdit->setText(b.id);
}

// Saves what the screen shows, including edits never sent to the instrument, by first copying
// every page into ORBANE. The function set comes first because a refused name must end the save
// before a file is written; ReadFunctionSet() has then reported it already.
Result TDeviceFrm::WriteSettingToXML(const QString &fn) {
    if (!ReadFunctionSet())
        return Result::failure(config::deviceNameRefusal());
    ReadPeakValues();
    ReadDullnessValues();
    ReadTOLValues();
    ReadWLRESValue();
    ReadSubstrateValue();
    // itemIndex() is -1 when nothing is chosen, and std::max turns that into 0, so the code is
    // then built with the first entry of the group.
    ORBANE.HL = config::spectralCode(std::max(0, nmCalgrp->itemIndex()), std::max(0, FittingGrp->itemIndex()));
    const Result r = config::writeSettingsXml(fn, ORBANE);
    m_app->report(r);
    showNotes(r);
    return r;
}

// Renews the texts from the loaded language and may run at each activation, so it has to keep the
// user's choices: function checks are carried over as a word, radio choices by index, and the
// grids' value cells are not written. Sections the language lacks leave their texts alone or use
// the built-in fallback.
void TDeviceFrm::SetLanguage() {
    for (const settings::WindowText &t : settings::kDeviceFrmTexts)
        if (settings::IndexOf(QString::fromLatin1(t.section)) >= 0)
            applyWindowText(this, t);
    // The word must be taken before clear(), which removes the check marks it is built from. Text
    // i belongs to bit i - 1: a word of 5, binary 101, checks entries 1 and 3.
    if (settings::IndexOf(QStringLiteral("FUNCTIONSET")) >= 0) {
        // The language's 17 entries replace the list; the checks follow the function word shown.
        const quint32 word = functionWord();
        Konfigbx->clear();
        for (int i = 1; i <= 17; ++i) {
            auto *item = new QListWidgetItem(languageText("FUNCTIONSET", i, QString()), Konfigbx);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState((word >> (i - 1)) & 1u ? Qt::Checked : Qt::Unchecked);
        }
    }
    setRowCaptions(PeakGrid, settings::DevPeakRows);
    setRowCaptions(DullnessGrid, settings::DevDullnessRows);
    setRowCaptions(TOLGrid, settings::DevToleranceRows);
    ResGrp->setCaption(languageText("FRMSETTINGS", settings::DevResolution, QStringLiteral("Spectral resolution")));
    ResGrp->setItems({languageText("FRMSETTINGS", settings::DevResolution + 1, config::resolutionNames()[0]),
                      languageText("FRMSETTINGS", settings::DevResolution + 2, config::resolutionNames()[1])});
    nmCalgrp->setCaption(languageText("FRMSETTINGS", settings::DevCalibrationReference,
                                      QStringLiteral("Wavelength Calibration Reference")));
}

// Runs on every show and on every return to the front. Resetting nopassword here means that a
// waived password lasts no longer than the next activation, and the password field is emptied for
// the same reason.
void TDeviceFrm::activate() {
    SetLanguage();
    nopassword = false;
    if (m_app->Passwordfrm)
        m_app->Passwordfrm->Password->clear();
    LabUeFObx->setChecked(m_app->ini().labUeFOUVDullness() != 0);
    setFactoryMode(FULLFUNC);
}

// Fitting base and substrate type are built hidden and appear only in this mode. Hidden groups
// still count: their choices are read when the settings are written or saved.
void TDeviceFrm::setFactoryMode(bool on) {
    FittingGrp->setVisible(on);
    SubstrateTypegrp->setVisible(on);
    SprachePage->setFactoryMode(on);
}

void TDeviceFrm::showEvent(QShowEvent *e) {
    activate();
    QWidget::showEvent(e);
}

bool TDeviceFrm::event(QEvent *e) {
    // An open window brought to the front again is activated again.
    if (e->type() == QEvent::WindowActivate)
        activate();
    return QWidget::event(e);
}

// --- device actions ---

Result TDeviceFrm::action(const QString &name, const std::function<Result()> &body) {
    const Result r = m_app->session().run(name, [&](session::Procedure &) { return body(); });
    m_app->report(r);
    return r;
}

// Reads every page in one procedure, with the window disabled until the new values are on screen
// so that no edit is made and then overwritten. The pages are refilled after a failure too, and
// there is no early return, so the window is always enabled again.
Result TDeviceFrm::ReadOutAll() {
    setEnabled(false);
    config::SpectralState s;
    const Result r = action(QStringLiteral("configuration"), [&] { return config::readAll(m_app->link(), &s); });
    SetFunctionSet();
    SetPeakValues();
    SetDullnessValues();
    SetTOLValues();
    showCalibration(s);
    setEnabled(true);
    return r;
}

// Identification and read-all run as two procedures, one after the other. The pause belongs to the
// first, so it passes before the reading starts, and it is skipped when no identification came.
// The returned result combines both.
Result TDeviceFrm::identifyAndReadAll() {
    const Result id = action(QStringLiteral("identification"), [this] {
        if (!m_app->link().GetIDbtnClick())
            return Result::failure(QStringLiteral("no identification from the instrument"));
        m_app->link().pause(500);
        return Result::success();
    });
    // Read-all follows whatever the identification gave; without an instrument it says so itself.
    return Result(id).add(ReadOutAll());
}

Result TDeviceFrm::ReadUDefaults() {
    const Result r = action(QStringLiteral("user defaults"), [this] { return config::ReadUDefaults(m_app->link()); });
    SetPeakValues();
    SetDullnessValues();
    return r;
}

// Only sends the command: it does not go through action(), reports nothing and leaves record and
// grids as they are.
void TDeviceFrm::UserDefaultsClick() {
    m_app->link().RSSendString(cmd::eeUserDefaults());
}

// Asks only when neither FULLFUNC nor nopassword waives it. An empty askPassword counts as a
// refusal.
bool TDeviceFrm::passwordOk() {
    if (FULLFUNC || nopassword)
        return true;
    return askPassword && askPassword();
}

// Sends resolution, substrate, reference and fitting. A port that does not open ends it before the
// user is asked for a password. A refused password does not end it: the message is shown, and the
// write is still called with authorised false, which leaves the decision on each value to
// config::writeSpectralSettings(). Afterwards the groups are set from the record and from s.
Result TDeviceFrm::writeSpectralSettings() {
    // The link first, then the password.
    if (!m_app->link().openPort()) {
        const Result r = Result::failure(QStringLiteral("the port cannot be opened"));
        m_app->report(r);
        return r;
    }
    const bool authorised = passwordOk();
    if (!authorised)
        Application::showMessage(settings::GetMessageString(settings::MsgWrongPassword));
    ReadWLRESValue();
    ReadSubstrateValue();
    const int code = config::spectralCode(std::max(0, nmCalgrp->itemIndex()), std::max(0, FittingGrp->itemIndex()));
    config::SpectralState s;
    const Result r = action(QStringLiteral("spectral settings"),
                            [&] { return config::writeSpectralSettings(m_app->link(), code, authorised, &s); });
    showCalibration(s);
    return r;
}

// The session runs this measurement itself, so action() is not used and the result has to be
// reported here. The flag selects the command: "Rd10" for the Dullness button, "FS10001" for F365.
Result TDeviceFrm::measureDullness(bool dullnessCommand) {
    const Result r = dullnessCommand ? m_app->session().measureDullness("Rd10", false)
                                     : m_app->session().measureDullness("FS10001", true);
    m_app->report(r);
    return r;
}

} // namespace orbane::gui
