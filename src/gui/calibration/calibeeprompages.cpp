// The EEPROM pages of the calibration window: the user and factory tables with their word editors,
// and the calibration data areas with the spectral page's single-value editor and the white
// integration-time table.

#include "calibration/calibwindow.h"
#include "calibration/presettingspage.h"

#include "app/application.h"
#include "calibration/eeaccess.h"
#include "calibration/identity.h"
#include "calibration/ittable.h"
#include "link/commands.h"
#include "link/eeprommap.h"
#include "views/namedwidgets.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orbane::gui {

using calibration::ImageArea;

namespace {

QLineEdit *edit(QWidget *parent, const char *name, int width) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setFixedWidth(width);
    return e;
}

// A read-only grid of one row per value; each column as wide as its widest text.
QTableWidget *grid(QWidget *parent, const char *name, int rows, const QStringList &widest) {
    // The list sets both the number of columns and their widths, so a caller adds a column by
    // adding a text. The cells stay empty until setCell() fills them.
    auto *g = new QTableWidget(rows, static_cast<int>(widest.size()), parent);
    g->setObjectName(QString::fromLatin1(name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(18);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    int c = 0;
    int total = 0;
    for (const QString &text : widest) {
        // The 14 extra pixels leave room around the text. Texts 60, 35 and 30 pixels wide give
        // columns of 74, 49 and 44 and a total of 167.
        const int w = g->fontMetrics().horizontalAdvance(text) + 14;
        g->setColumnWidth(c++, w);
        total += w;
    }
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The width is fixed to the columns, the scroll bar and both frame edges. With the horizontal
    // bar switched off, anything narrower would hide part of the last column with no sign of it.
    g->setFixedWidth(total + g->verticalScrollBar()->sizeHint().width() + 2 * g->frameWidth());
    return g;
}

// Creates a cell's item on first use and reuses it afterwards, so a redraw keeps the selection and
// the alignment. The table owns the items.
void setCell(QTableWidget *g, int row, int col, const QString &text) {
    QTableWidgetItem *item = g->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(col == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
        g->setItem(row, col, item);
    }
    // An unchanged text is not set again, which spares the table a change signal and a repaint for
    // each cell that stayed the same.
    if (item->text() != text)
        item->setText(text);
}

// The longest name of an area's rows.
QString longestName(const calibration::EepromImage &image, ImageArea area) {
    // Length is counted in characters, and the first of equally long names wins. An area without
    // rows gives an empty string.
    QString longest;
    for (const calibration::ImageRow &r : image.rows(area))
        if (r.name.size() > longest.size())
            longest = r.name;
    return longest;
}

// The largest unsigned 32-bit number, ten digits long; it serves only to measure a column.
const QString kWidestValue = QStringLiteral("4294967295");
const QString kWidestAddress = QStringLiteral("7FFFF");

QString hex5(std::uint32_t address) {
    return QString::fromLatin1(link::cmd::hex(address, 5));
}

QLabel *title(QWidget *parent, const char *name, const char *caption) {
    auto *l = new QLabel(QString::fromLatin1(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// The helper fills the members through the pointers it is given. The selection handlers at the end
// copy those members, so they can be connected only after both build calls.
void TCalibFrm::buildUserPages() {
    // The user and factory tables share their layout: grid at left, the word editor at right.
    auto build = [this](const char *pageName, const char *gridName, ImageArea area, QTableWidget **g,
                        QLabel **addrLabel, const char *labelName, QLineEdit **address, const char *addressName,
                        QLineEdit **value, const char *valueName, QList<QPushButton *> buttons) {
        QWidget *p = new QWidget;
        p->setObjectName(QString::fromLatin1(pageName));
        auto *l = new QHBoxLayout(p);
        *g = grid(p, gridName, static_cast<int>(m_image.rows(area).size()),
                  {longestName(m_image, area), QStringLiteral("65535"), QStringLiteral("FFFF")});
        l->addWidget(*g);
        auto *right = new QGridLayout;
        *addrLabel = new QLabel(p);
        (*addrLabel)->setObjectName(QString::fromLatin1(labelName));
        (*addrLabel)->setMinimumWidth(160);
        *address = edit(p, addressName, 80);
        *value = edit(p, valueName, 80);
        right->addWidget(*addrLabel, 0, 0, 1, 2);
        right->addWidget(new QLabel(QStringLiteral("Address:")), 1, 0);
        right->addWidget(*address, 1, 1);
        right->addWidget(new QLabel(QStringLiteral("Value:")), 2, 0);
        right->addWidget(*value, 2, 1);
        // Rows 0 to 2 hold the name, the address and the value. Four buttons then take rows 3 to
        // 6, and the stretch goes to row 7, which keeps everything above it packed at the top.
        int row = 3;
        for (QPushButton *b : buttons) {
            b->setParent(p);
            right->addWidget(b, row++, 0, 1, 2);
        }
        right->setRowStretch(row, 1);
        l->addLayout(right);
        l->addStretch(1);
        return p;
    };
    // The buttons start without a parent because their page does not exist yet; build() creates it
    // and then adopts them.
    ReadAllUser = namedButton(nullptr, "ReadAllUser", "Read All");
    ReadEEUser = namedButton(nullptr, "ReadEEUser", "Read");
    PutEEUser = namedButton(nullptr, "PutEEUser", "Put");
    UEEDefaults = namedButton(nullptr, "UEEDefaults", "User Defaults (Ed)");
    UEEPROM = build("UEEPROM", "UEEPROMGrid", ImageArea::User, &UEEPROMGrid, &UEEAddress, "UEEAddress", &EEUserAddress,
                    "EEUserAddress", &EEUserValue, "EEUserValue", {ReadAllUser, ReadEEUser, PutEEUser, UEEDefaults});
    ReadAllIntern = namedButton(nullptr, "ReadAllIntern", "Read All");
    ReadEEIntern = namedButton(nullptr, "ReadEEIntern", "Read");
    PutEEIntern = namedButton(nullptr, "PutEEIntern", "Put");
    EE_defaults = namedButton(nullptr, "EE_defaults", "Factory Defaults (ED 20)");
    Button2 = namedButton(nullptr, "Button2", "Button2");
    EEPROM = build("EEPROM", "EEPROMGrid", ImageArea::Factory, &EEPROMGrid, &EEAddress, "EEAddress", &EEInternAddress,
                   "EEInternAddress", &EEInternValue, "EEInternValue",
                   {ReadAllIntern, ReadEEIntern, PutEEIntern, EE_defaults, Button2});

    connect(ReadAllUser, &QPushButton::clicked, this, &TCalibFrm::ReadAllUserClick);
    connect(ReadEEUser, &QPushButton::clicked, this, &TCalibFrm::ReadEEUserClick);
    connect(PutEEUser, &QPushButton::clicked, this, &TCalibFrm::PutEEUserClick);
    connect(UEEDefaults, &QPushButton::clicked, this, &TCalibFrm::UEEDefaultsClick);
    connect(ReadAllIntern, &QPushButton::clicked, this, &TCalibFrm::ReadAllInternClick);
    connect(ReadEEIntern, &QPushButton::clicked, this, &TCalibFrm::ReadEEInternClick);
    connect(PutEEIntern, &QPushButton::clicked, this, &TCalibFrm::PutEEInternClick);
    connect(EE_defaults, &QPushButton::clicked, this, &TCalibFrm::EE_defaultsClick);
    connect(Button2, &QPushButton::clicked, this, &TCalibFrm::Button2Click);
    // Selecting a row puts its address into the editor.
    for (auto [g, area, address, label] : {std::tuple{UEEPROMGrid, ImageArea::User, EEUserAddress, UEEAddress},
                                           std::tuple{EEPROMGrid, ImageArea::Factory, EEInternAddress, EEAddress}})
        connect(g, &QTableWidget::currentCellChanged, this, [this, area, address, label](int row) {
            // The rows are looked up at each selection and not captured, because InitTables()
            // replaces the image.
            const auto &rows = m_image.rows(area);
            // The row is -1 when the table loses its current cell; the editor then keeps its last
            // address.
            if (row < 0 || row >= static_cast<int>(rows.size()))
                return;
            address->setText(hex5(rows[static_cast<size_t>(row)].address));
            label->setText(rows[static_cast<size_t>(row)].name);
        });
}

// Lays out the page and connects it. The labels made here are also used by highlightLabel() and
// the grids by gridOf(), so this has to run before InitTables() or any redraw.
void TCalibFrm::buildSpectralPage() {
    SPECTRALCALtab = new QWidget;
    SPECTRALCALtab->setObjectName(QStringLiteral("SPECTRALCALtab"));
    QWidget *p = SPECTRALCALtab;
    // Left: the editor, the data items and the integration-time table; right: the three long tables.
    auto *l = new QHBoxLayout(p);
    auto *left = new QVBoxLayout;
    auto *controls = new QGridLayout;
    ReadCalInternbtn = namedButton(p, "ReadCalInternbtn", "Read CAL");
    ReadEESpektrum = namedButton(p, "ReadEESpektrum", "GetEESpekt");
    PutEESpektrum = namedButton(p, "PutEESpektrum", "PutEESpekt");
    UV256CalReset = namedButton(p, "UV256CalReset", "365H Cal Reset");
    UV365CalReset = namedButton(p, "UV365CalReset", "365L Cal Reset");
    WCalReset = namedButton(p, "WCalReset", "VIS Cal Reset");
    ReadITbtn = namedButton(p, "ReadITbtn", "Read IT");
    WriteITbtn = namedButton(p, "WriteITbtn", "WriteIT");
    EESpektrumAddress = edit(p, "EESpektrumAddress", 90);
    EESpektrumValue = edit(p, "EESpektrumValue", 90);
    controls->addWidget(new QLabel(QStringLiteral("Address:")), 0, 0);
    controls->addWidget(EESpektrumAddress, 0, 1);
    controls->addWidget(ReadCalInternbtn, 0, 2);
    controls->addWidget(new QLabel(QStringLiteral("Value:")), 1, 0);
    controls->addWidget(EESpektrumValue, 1, 1);
    controls->addWidget(UV256CalReset, 1, 2);
    controls->addWidget(ReadEESpektrum, 2, 0, 1, 2);
    controls->addWidget(UV365CalReset, 2, 2);
    controls->addWidget(PutEESpektrum, 3, 0, 1, 2);
    controls->addWidget(WCalReset, 3, 2);
    left->addLayout(controls);

    CALDataLabel = title(p, "CALDataLabel", "Data");
    Label256 = title(p, "Label256", "UV365 Hamamatsu Calibration");
    Label365 = title(p, "Label365", "UV365 Lumilass Calibration");
    LabelVIS = title(p, "LabelVIS", "VIS Calibration");
    LabelIT = title(p, "LabelIT", "VIS Int. Zeit");
    CALDataGrid = grid(p, "CALDataGrid", link::kCalDataCount,
                       {longestName(m_image, ImageArea::CalData), kWidestAddress, kWidestValue});
    // This table is shown at full height and never scrolls, so the width that grid() reserved for
    // the scroll bar is taken off again.
    CALDataGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CALDataGrid->setFixedWidth(CALDataGrid->width() - CALDataGrid->verticalScrollBar()->sizeHint().width());
    // The 18 is the row height set in grid(); the two must change together, or the last rows are
    // cut off or a gap appears below them.
    CALDataGrid->setFixedHeight(link::kCalDataCount * 18 + 2 * CALDataGrid->frameWidth());
    const QString label = QStringLiteral("888.88");
    UV365HCalGrid = grid(p, "UV365HCalGrid", calibration::kUVTableRows, {label, kWidestValue, kWidestAddress});
    UV365LCalGrid = grid(p, "UV365LCalGrid", calibration::kUVTableRows, {label, kWidestValue, kWidestAddress});
    WCalGrid = grid(p, "WCalGrid", calibration::kVisTableRows, {QStringLiteral("888"), kWidestValue, kWidestAddress});
    // Two columns only: showArea() writes no address for this area, so a third text here would
    // leave an empty column.
    WITGrid = grid(p, "WITGrid", calibration::kWhiteITPixels, {QStringLiteral("288"), QStringLiteral("not read")});
    left->addWidget(CALDataLabel);
    left->addWidget(CALDataGrid);
    auto *itRow = new QHBoxLayout;
    auto *itColumn = new QVBoxLayout;
    itColumn->addWidget(LabelIT);
    itColumn->addWidget(WITGrid, 1);
    itRow->addLayout(itColumn);
    auto *itButtons = new QVBoxLayout;
    // The gap is as high as the heading beside it, so the first button starts level with the grid
    // and not with the heading.
    itButtons->addSpacing(LabelIT->sizeHint().height());
    itButtons->addWidget(ReadITbtn);
    itButtons->addWidget(WriteITbtn);
    itButtons->addStretch(1);
    itRow->addLayout(itButtons);
    itRow->addStretch(1);
    left->addLayout(itRow, 1);
    l->addLayout(left);
    for (auto [label, g] :
         {std::pair{Label256, UV365HCalGrid}, std::pair{Label365, UV365LCalGrid}, std::pair{LabelVIS, WCalGrid}}) {
        auto *column = new QVBoxLayout;
        // A heading wraps within its grid's width, so a long caption adds lines and does not push
        // the tables apart.
        label->setWordWrap(true);
        label->setFixedWidth(g->width());
        column->addWidget(label);
        column->addWidget(g, 1);
        l->addLayout(column);
    }
    l->addStretch(1);

    connect(ReadCalInternbtn, &QPushButton::clicked, this, &TCalibFrm::ReadCalInternbtnClick);
    connect(ReadEESpektrum, &QPushButton::clicked, this, &TCalibFrm::ReadEESpektrumClick);
    connect(PutEESpektrum, &QPushButton::clicked, this, &TCalibFrm::PutEESpektrumClick);
    connect(UV256CalReset, &QPushButton::clicked, this, &TCalibFrm::UV256CalResetClick);
    connect(UV365CalReset, &QPushButton::clicked, this, &TCalibFrm::UV365CalResetClick);
    connect(WCalReset, &QPushButton::clicked, this, &TCalibFrm::WCalResetClick);
    connect(ReadITbtn, &QPushButton::clicked, this, &TCalibFrm::ReadITbtnClick);
    connect(WriteITbtn, &QPushButton::clicked, this, &TCalibFrm::WriteITbtnClick);
    for (auto [g, area] : {std::pair{CALDataGrid, ImageArea::CalData}, std::pair{UV365HCalGrid, ImageArea::UV365H},
                           std::pair{UV365LCalGrid, ImageArea::UV365L}, std::pair{WCalGrid, ImageArea::VIS},
                           std::pair{WITGrid, ImageArea::WhiteIT}})
        connect(g, &QTableWidget::currentCellChanged, this,
                [this, area = area](int row) { selectSpectralCell(area, row); });
    // An address typed by hand is a long at that address; a filled-in address keeps its mode.
    connect(EESpektrumAddress, &QLineEdit::textEdited, this, [this]() {
        // Qt emits textEdited for typing but not for setText(), so the addresses that
        // selectSpectralCell() and the integration-time buttons fill in do not pass through here
        // and cannot reset the mode by accident.
        EEGrid = calibration::EEGridAddress;
        highlightLabel(nullptr);
    });
}

// Ties each image area to its grid, so that showArea() can treat all areas alike. The
// integration-time area leaves the switch by break and gets the grid returned at the end. A new
// area needs its own case here, or it would be drawn into that grid.
QTableWidget *TCalibFrm::gridOf(ImageArea area) const {
    switch (area) {
    case ImageArea::User:
        return UEEPROMGrid;
    case ImageArea::Factory:
        return EEPROMGrid;
    case ImageArea::CalData:
        return CALDataGrid;
    case ImageArea::UV365H:
        return UV365HCalGrid;
    case ImageArea::UV365L:
        return UV365LCalGrid;
    case ImageArea::VIS:
        return WCalGrid;
    case ImageArea::WhiteIT:
        break;
    }
    return WITGrid;
}

// Puts the tables back to the state before any read. The texts in the address and value editors
// are left as they are.
void TCalibFrm::InitTables() {
    // The fresh image and the cleared flag must both be in place before showImage(): it draws from
    // the image, and the flag is what makes rows without a value come out blank.
    m_image = calibration::EepromImage();
    m_readTried = false;
    EEGrid = calibration::EEGridAddress;
    highlightLabel(nullptr);
    showImage();
    if (presettings) // the colour space from "CSPACE", then the slope grids
        presettings->InitTables();
}

void TCalibFrm::showImage() {
    // The cast relies on the areas being numbered from 0 without gaps up to kImageAreaCount.
    for (int a = 0; a < calibration::kImageAreaCount; ++a)
        showArea(static_cast<ImageArea>(a));
    showSensorGrid();
}

// Redraws one area from the image alone; nothing is read from the device here. Handlers call it
// after a failed transfer too, so the cells always follow what the image holds.
void TCalibFrm::showArea(ImageArea area) {
    QTableWidget *g = gridOf(area);
    const auto &rows = m_image.rows(area);
    // Painting is held back until the last cell is set, so a long table is repainted once. Any
    // early return added below would leave the grid frozen.
    g->setUpdatesEnabled(false);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const calibration::ImageRow &row = rows[static_cast<size_t>(r)];
        // Before any read the value cells stay empty; after one, a value that did not come says so.
        const QString value = row.value || m_readTried ? row.valueText() : QString();
        const QString hex = row.value || m_readTried ? row.hexText() : QString();
        setCell(g, r, 0, row.name);
        // The column order differs by area and has to match the widths given when the grid was
        // built: the data items show the address before the value, the three long tables the value
        // before the address.
        switch (area) {
        case ImageArea::User:
        case ImageArea::Factory:
            setCell(g, r, 1, value);
            setCell(g, r, 2, hex);
            break;
        case ImageArea::CalData:
            setCell(g, r, 1, hex5(row.address));
            setCell(g, r, 2, value);
            break;
        case ImageArea::WhiteIT:
            setCell(g, r, 1, value);
            break;
        default:
            setCell(g, r, 1, value);
            setCell(g, r, 2, hex5(row.address));
            break;
        }
    }
    g->setUpdatesEnabled(true);
}

// Copies the serial number and the two dates from the factory table into their editors. A row
// without a value leaves its editor untouched, so this may run after a read that only partly
// succeeded.
void TCalibFrm::showIdentityFromImage() {
    const auto &rows = m_image.rows(ImageArea::Factory);
    // Row 3 is the highest one used below, so at least four rows are needed.
    if (rows.size() < 4)
        return;
    if (rows[1].value)
        SNEdit->setText(calibration::serialText(static_cast<quint16>(*rows[1].value)));
    // An erased or impossible date word leaves the picker as it is.
    for (auto [row, picker] : {std::pair{2, Fertigungsdatum}, std::pair{3, Eichdatum}})
        if (const auto &v = rows[static_cast<size_t>(row)].value) {
            const QDate d = calibration::unpackDate(static_cast<quint16>(*v));
            if (d.isValid())
                picker->setDate(d);
        }
}

void TCalibFrm::passF365Offset() {
    // The offset edit belongs to the White page; it shows the value as a signed word.
    if (!m_image.f365Offset)
        return;
    // The editor is found by its object name and may be a line edit or a spin box; with neither on
    // the page, nothing happens. A spin box clamps the number to its own range, while a line edit
    // shows it unchanged.
    const QString name = QStringLiteral("F365ITOffsetEdit");
    if (auto *e = WhitePage->findChild<QLineEdit *>(name))
        e->setText(QString::number(*m_image.f365Offset));
    else if (auto *s = WhitePage->findChild<QSpinBox *>(name))
        s->setValue(*m_image.f365Offset);
}

void TCalibFrm::highlightLabel(QLabel *blue) {
    // Every label is set on each call, so at most one is blue, and a null argument turns them all
    // black. Null stands for an address that was not picked from one of the tables.
    for (QLabel *l : {Label256, Label365, LabelVIS, LabelIT, CALDataLabel})
        l->setStyleSheet(l == blue ? QStringLiteral("color: blue") : QStringLiteral("color: black"));
}

// Takes a selected row into the editor: the mode, the address and the blue heading change
// together, since the next read or write uses the mode along with the address. The value editor
// keeps its text until a value is read or typed.
void TCalibFrm::selectSpectralCell(ImageArea area, int row) {
    const auto cell = calibration::spectralCell(m_image, area, row);
    // A row that stands for no cell leaves the mode, the address and the heading as they were.
    if (!cell)
        return;
    EEGrid = cell->EEGrid;
    EESpektrumAddress->setText(hex5(cell->address));
    // Indexed by the area's number, so the order here has to be that of the enum. The two null
    // entries belong to the user and factory tables, which have no heading on this page.
    QLabel *const labels[] = {nullptr, nullptr, CALDataLabel, Label256, Label365, LabelVIS, LabelIT};
    highlightLabel(labels[static_cast<int>(area)]);
}

// ---------------------------------------------------------------------------------------------
// User and factory tables

namespace {
// The row of a typed address in a table of words; -1 when the address is not one of its words.
int wordRow(const calibration::EepromImage &image, ImageArea area, const QString &typed) {
    const auto address = calibration::editorAddress(typed);
    const auto &rows = image.rows(area);
    // An unreadable address ends the loop before its first pass. Only an exact match counts: with
    // words at 10 and 12, address 11 gives -1.
    for (int r = 0; address && r < static_cast<int>(rows.size()); ++r)
        if (rows[static_cast<size_t>(r)].address == *address)
            return r;
    return -1;
}
} // namespace

void TCalibFrm::ReadAllUserClick() {
    showResult(eepromRead([this]() { return calibration::readTableWords(m_run, m_image, ImageArea::User); }),
               QStringLiteral("UEEPROM ausgelesen."));
    // The table is redrawn whether or not the read succeeded, so words that reached the image are
    // shown even when a later one failed.
    showArea(ImageArea::User);
}

void TCalibFrm::ReadAllInternClick() {
    // With a closed port the method ends here, before any redraw, so the table and the identity
    // editors keep what they show.
    if (!m_app->link().isOpen()) {
        showResult(Result::failure(QStringLiteral("the port is not open")));
        return;
    }
    showResult(eepromRead([this]() { return calibration::readTableWords(m_run, m_image, ImageArea::Factory); }),
               QStringLiteral("EEPROM ausgelesen."));
    showArea(ImageArea::Factory);
    // This has to follow the read, since the serial number and the dates are taken from the
    // image's factory rows.
    showIdentityFromImage();
}

void TCalibFrm::ReadEEUserClick() {
    const int row = wordRow(m_image, ImageArea::User, EEUserAddress->text());
    // The address is checked against the table first, so a mistyped one ends with a message and no
    // transfer is started.
    if (row < 0) {
        showResult(
            Result::failure(QStringLiteral("\"%1\" is no address of the user table").arg(EEUserAddress->text())));
        return;
    }
    std::uint32_t v = 0;
    const Result r = calibration::getTableWord(m_run, m_image, ImageArea::User, row, &v);
    // The flag is set after a failed read too, and before the redraw, so that rows without a value
    // show their own text for it and no longer a blank.
    m_readTried = true;
    // A failure empties the value editor, so no number from an earlier address is left beside the
    // new one.
    EEUserValue->setText(r ? QString::number(v) : QString());
    UEEAddress->setText(m_image.rows(ImageArea::User)[static_cast<size_t>(row)].name);
    showArea(ImageArea::User);
    showResult(r);
}

// Works like ReadEEUserClick() on the factory table. The serial number and date editors are not
// refreshed by a single word; ReadAllInternClick() does that.
void TCalibFrm::ReadEEInternClick() {
    const int row = wordRow(m_image, ImageArea::Factory, EEInternAddress->text());
    if (row < 0) {
        showResult(
            Result::failure(QStringLiteral("\"%1\" is no address of the factory table").arg(EEInternAddress->text())));
        return;
    }
    std::uint32_t v = 0;
    const Result r = calibration::getTableWord(m_run, m_image, ImageArea::Factory, row, &v);
    m_readTried = true;
    EEInternValue->setText(r ? QString::number(v) : QString());
    EEAddress->setText(m_image.rows(ImageArea::Factory)[static_cast<size_t>(row)].name);
    showArea(ImageArea::Factory);
    showResult(r);
}

void TCalibFrm::PutEEUserClick() {
    const int row = wordRow(m_image, ImageArea::User, EEUserAddress->text());
    const auto v = calibration::editorValue(EEUserValue->text());
    // Both inputs are checked before anything is written. When both are wrong, the message names
    // the address only.
    if (row < 0 || !v) {
        showResult(Result::failure(
            row < 0 ? QStringLiteral("\"%1\" is no address of the user table").arg(EEUserAddress->text())
                    : QStringLiteral("\"%1\" is not a number").arg(EEUserValue->text())));
        return;
    }
    UEEAddress->setText(m_image.rows(ImageArea::User)[static_cast<size_t>(row)].name);
    showResult(calibration::putTableWord(m_run, m_image, ImageArea::User, row, *v), QStringLiteral("EE_PUT"));
    // The redraw takes the row from the image again, so the cell shows the image's word and not
    // the text typed into the editor.
    showArea(ImageArea::User);
}

// The same steps as PutEEUserClick() for the factory table: find the row, parse the value, write,
// then redraw from the image.
void TCalibFrm::PutEEInternClick() {
    const int row = wordRow(m_image, ImageArea::Factory, EEInternAddress->text());
    const auto v = calibration::editorValue(EEInternValue->text());
    if (row < 0 || !v) {
        showResult(Result::failure(
            row < 0 ? QStringLiteral("\"%1\" is no address of the factory table").arg(EEInternAddress->text())
                    : QStringLiteral("\"%1\" is not a number").arg(EEInternValue->text())));
        return;
    }
    EEAddress->setText(m_image.rows(ImageArea::Factory)[static_cast<size_t>(row)].name);
    showResult(calibration::putTableWord(m_run, m_image, ImageArea::Factory, row, *v), QStringLiteral("EE_PUT"));
    showArea(ImageArea::Factory);
}

void TCalibFrm::UEEDefaultsClick() {
    // Nothing is sent unless the operator agrees. The image is not handed over and nothing is
    // redrawn here, so the table goes on showing the earlier words until the next read.
    if (ask(QStringLiteral("User Defaults in den EEPROM schreiben (Ed)?")))
        showResult(calibration::restoreDefaultGroup(m_run, calibration::DefaultGroup::User));
}

// As with the user defaults, the grid and the identity editors keep their earlier contents until
// the factory table is read again.
void TCalibFrm::EE_defaultsClick() {
    if (ask(QStringLiteral("Factory Defaults in den EEPROM schreiben (ED 20)?")))
        showResult(calibration::restoreDefaultGroup(m_run, calibration::DefaultGroup::Factory));
}

void TCalibFrm::Button2Click() {
    // Reads the first VIS factor; the reply is seen in the device-link log.
    showResult(m_run.run(QStringLiteral("Button2"), [this](session::Procedure &) {
        // The value itself is dropped; only the success or failure of the read reaches
        // showResult().
        std::uint32_t v = 0;
        return calibration::readValue(m_app->link(), calibration::Access::Long, calibration::kVisTable, &v,
                                      QStringLiteral("VIS 400"));
    }));
}

// ---------------------------------------------------------------------------------------------
// Calibration data

void TCalibFrm::ReadCalInternbtnClick() {
    showResult(eepromRead([this]() { return calibration::readCalibrationData(m_run, m_image); }),
               QStringLiteral("Kalibrationsdaten ausgelesen."));
    // Calibration data spans several areas, so all grids are redrawn and not just one.
    showImage();
}

// Reads the one value the editor points at. The address alone does not say how to read it: the
// mode that goes with it comes from the last selected cell, or is the plain long set when the
// address was typed.
void TCalibFrm::ReadEESpektrumClick() {
    const auto address = calibration::editorAddress(EESpektrumAddress->text());
    // Any address that parses is accepted; unlike on the user and factory pages, it need not
    // belong to a row of a table.
    if (!address) {
        showResult(Result::failure(QStringLiteral("\"%1\" is not an address").arg(EESpektrumAddress->text())));
        return;
    }
    std::uint32_t v = 0;
    const Result r = calibration::getSpectralValue(m_run, m_image, {EEGrid, *address}, &v);
    m_readTried = true;
    EESpektrumValue->setText(r ? QString::number(v) : QStringLiteral("not read"));
    // The address may lie in any of the areas, so the whole image is redrawn.
    showImage();
    showResult(r);
}

void TCalibFrm::PutEESpektrumClick() {
    const auto address = calibration::editorAddress(EESpektrumAddress->text());
    const auto v = calibration::editorValue(EESpektrumValue->text());
    // An unreadable address or value stops here, before the device is written; the address is
    // reported first.
    if (!address || !v) {
        showResult(Result::failure(!address ? QStringLiteral("\"%1\" is not an address").arg(EESpektrumAddress->text())
                                            : QStringLiteral("\"%1\" is not a number").arg(EESpektrumValue->text())));
        return;
    }
    // The same pair of mode and address as in ReadEESpektrumClick() is passed, so a value read and
    // then put back goes to the same place in the same form.
    showResult(calibration::putSpectralValue(m_run, m_image, {EEGrid, *address}, *v), QStringLiteral("PutEESpekt"));
    showImage();
}

// Despite the 256 in its name, this restores the UV365H group, whose factors stand in
// UV365HCalGrid.
void TCalibFrm::UV256CalResetClick() {
    if (ask(QStringLiteral("UV 365H Kalibrationsdaten auf Default zurücksetzen (ED 02)?")))
        showResult(calibration::restoreDefaultGroup(m_run, calibration::DefaultGroup::UV365H));
}

// This one restores the UV365L group. As with the other resets, the grid changes only when the
// data is read again.
void TCalibFrm::UV365CalResetClick() {
    if (ask(QStringLiteral("UV 365L Kalibrationsdaten auf Default zurücksetzen (ED 04)?")))
        showResult(calibration::restoreDefaultGroup(m_run, calibration::DefaultGroup::UV365L));
}

// Restores the group behind WCalGrid, again only after the operator's consent.
void TCalibFrm::WCalResetClick() {
    if (ask(QStringLiteral("VIS Kalibrationsdaten auf Default zurücksetzen (ED 08)?")))
        showResult(calibration::restoreDefaultGroup(m_run, calibration::DefaultGroup::VIS));
}

// ---------------------------------------------------------------------------------------------
// White integration-time table

void TCalibFrm::CheckITClick() {
    // Reads the table as a whole, in contrast to ReadITbtnClick(), which fetches the selected
    // pixel; only the integration-time grid needs a redraw.
    showResult(eepromRead([this]() { return calibration::readITTable(m_run, m_image); }),
               QStringLiteral("CheckIT fertig."));
    showArea(ImageArea::WhiteIT);
}

void TCalibFrm::ReadITbtnClick() {
    // The grid has one row per pixel, so the row number is used directly as the pixel index. It is
    // -1 while nothing is selected.
    const int p = WITGrid->currentRow();
    if (p < 0) {
        showResult(Result::failure(QStringLiteral("no pixel selected in the integration-time table")));
        return;
    }
    int step = 0;
    const Result r = calibration::readITStep(m_run, m_image, p, &step);
    m_readTried = true;
    // The editor now stands for the long that holds the pixel.
    EESpektrumAddress->setText(hex5(calibration::itLongAddress(p)));
    // The mode must change along with the address: left on a table's mode, the next GetEESpekt
    // would treat this address as one of that table's values.
    EEGrid = calibration::EEGridAddress;
    highlightLabel(nullptr);
    // The editor shows this pixel's step, while a GetEESpekt at the same address reads the whole
    // long.
    EESpektrumValue->setText(r ? QString::number(step) : QStringLiteral("not read"));
    showArea(ImageArea::WhiteIT);
    showResult(r);
}

void TCalibFrm::WriteITbtnClick() {
    const int p = WITGrid->currentRow();
    if (p < 0) {
        showResult(Result::failure(QStringLiteral("no pixel selected in the integration-time table")));
        return;
    }
    QString why;
    // The text is checked before the address or the mode is touched, so a refused value leaves the
    // editor as it was; the reason comes back in why.
    const auto step = calibration::itStepValue(EESpektrumValue->text(), &why);
    if (!step) {
        showResult(Result::failure(why));
        return;
    }
    // The address is filled in before the write, so the editor names the long concerned even when
    // the write fails.
    EESpektrumAddress->setText(hex5(calibration::itLongAddress(p)));
    EEGrid = calibration::EEGridAddress;
    highlightLabel(nullptr);
    // For pixel 12 and step 3 the success text reads "WriteIT pixel 12 = 3".
    showResult(calibration::writeITStep(m_run, m_image, p, *step),
               QStringLiteral("WriteIT pixel %1 = %2").arg(p).arg(*step));
    showArea(ImageArea::WhiteIT);
}

} // namespace orbane::gui
