// The service console of the device-link window: its controls on the command page, the "Chart" page
// with the curves of point-by-point measurements and ADC series, and the "Lab" page. The device
// sequences are session procedures; this file binds controls to them.

#include "link/devicelinkwindow.h"

#include "acquisition/console.h"
#include "acquisition/spectralreader.h"
#include "analysis/numeric.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "link/commands.h"
#include "records/devicerecords.h"
#include "stage/stagecontrol.h"
#include "views/chartview.h"
#include "views/datapage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace orbane::gui {

namespace {

// The position in this list is the channel value adcArgs() passes on, not the digit in the
// caption: "0 X" is 1, "4 Y/5" is 5 and "TEMP" is 11. Inserting or reordering entries therefore
// changes which channel is measured.
const QStringList &channelItems() {
    static const QStringList items{QStringLiteral("AINCOM"), QStringLiteral("0 X"),    QStringLiteral("1 Y"),
                                   QStringLiteral("2 Z"),    QStringLiteral("3 X/5"),  QStringLiteral("4 Y/5"),
                                   QStringLiteral("5 Z/5"),  QStringLiteral("6 TP3"),  QStringLiteral("7 TP2"),
                                   QStringLiteral("8 NC"),   QStringLiteral("9 PWR_IN"), QStringLiteral("TEMP"),
                                   QStringLiteral("(AVDD-AVSS)/4"), QStringLiteral("DVDD/4"),
                                   QStringLiteral("All Open"), QStringLiteral("(AVDD+AVSS)/2")};
    return items;
}

// Keeps the density label at the chart's right edge (260 px from it) whatever the chart's size.
class RightEdgeLabel : public QObject {
public:
    // Being a child of the chart, the filter is deleted with it. The label must not go earlier, as
    // m_label is used on each resize; here it is a child of the same chart.
    RightEdgeLabel(QWidget *chart, QLabel *label) : QObject(chart), m_label(label) { chart->installEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Resize) {
            auto *w = static_cast<QWidget *>(o);
            // A chart 800 px wide puts the label at x = 540; below 260 px it stays at the left
            // edge instead of moving out of view.
            m_label->move(std::max(0, w->width() - 260), 4);
        }
        // False lets the chart handle its own resize event as well.
        return false;
    }

private:
    QLabel *m_label;
};

// A validator accepts an empty field as unfinished input, so an empty text can arrive here and is
// left to StrToIntEmpty().
int number(const QLineEdit *e) {
    return analysis::StrToIntEmpty(e->text().trimmed());
}

} // namespace

// Creates the controls row by row, then connects them. The connections come last because
// PowerEditChange() and the filter lambda are run once at that point to bring the label and the
// reader in line with the default texts, and they read controls from several rows.
QWidget *RSFormWindow::consoleBox(QWidget *page) {
    auto *box = new QGroupBox(QStringLiteral("Console"), page);
    box->setObjectName(QStringLiteral("ConsoleBox"));
    auto *v = new QVBoxLayout(box);
    v->setSpacing(4);

    auto *led = new QGroupBox(QStringLiteral("LED"), box);
    led->setObjectName(QStringLiteral("QMLEDGrp"));
    auto *lh = new QHBoxLayout(led);
    lh->setContentsMargins(4, 2, 4, 2);
    QMLEDGrp = new QButtonGroup(led);
    const char *items[] = {"OFF", "-----", "POS", "F256", "-----", "F365", "VIS"};
    // The button id is the LED number given to the session. The "-----" entries hold places 1 and
    // 4, so that POS is 2, F256 is 3, F365 is 5 and VIS is 6; removing one would shift those after
    // it. The loop bound has to match the array.
    for (int i = 0; i < 7; ++i) {
        auto *r = new QRadioButton(QString::fromLatin1(items[i]), led);
        r->setObjectName(QStringLiteral("QMLEDGrp%1").arg(i));
        QMLEDGrp->addButton(r, i);
        lh->addWidget(r);
    }
    lh->addStretch(1);
    QMLEDGrp->button(0)->setChecked(true);
    v->addWidget(led);

    auto *g = new QGridLayout;
    g->setHorizontalSpacing(6);
    v->addLayout(g);
    auto edit = [box](const char *name, const char *text, int maxWidth) {
        auto *e = new QLineEdit(QString::fromLatin1(text), box);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(maxWidth);
        return e;
    };
    auto label = [box](const char *text) { return new QLabel(QString::fromUtf8(text), box); };

    PowerEdit = edit("PowerEdit", "20", 56);
    // The validator restricts typing only; a text set by code is not checked against the range.
    PowerEdit->setValidator(new QIntValidator(0, 4095, PowerEdit));
    pwrlabel = new QLabel(box);
    pwrlabel->setObjectName(QStringLiteral("pwrlabel"));
    // Reserves room for the sample text, so the row does not shift as the displayed currents
    // change.
    pwrlabel->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0.0000A 0.0000A")) + 4);
    DelayEdit = edit("DelayEdit", "0", 56);
    // The same field serves two units: an ADC series gets the number as it stands, the test series
    // takes it as seconds.
    DelayEdit->setValidator(new QIntValidator(0, 4095, DelayEdit));
    DelayEdit->setToolTip(QStringLiteral("ADC series: delay; test series: pause in seconds"));
    CountEdit = edit("CountEdit", "5", 56);
    CountEdit->setValidator(new QIntValidator(0, 65535, CountEdit));
    CountEdit->setToolTip(QStringLiteral("ADC series: samples; test series: rounds"));
    g->addWidget(label("Power"), 0, 0);
    g->addWidget(PowerEdit, 0, 1);
    g->addWidget(pwrlabel, 0, 2, 1, 2);
    g->addWidget(label("Delay"), 0, 4);
    g->addWidget(DelayEdit, 0, 5);
    g->addWidget(label("Count"), 0, 6);
    g->addWidget(CountEdit, 0, 7);

    KanalEdit = new QComboBox(box);
    KanalEdit->setObjectName(QStringLiteral("KanalEdit"));
    KanalEdit->addItems(channelItems());
    CHn = new QComboBox(box);
    CHn->setObjectName(QStringLiteral("CHn"));
    CHn->addItems(channelItems());
    g->addWidget(label("Channel"), 1, 0);
    g->addWidget(KanalEdit, 1, 1, 1, 2);
    g->addWidget(label("Channel 2"), 1, 3);
    g->addWidget(CHn, 1, 4, 1, 2);
    DiffZero = new QCheckBox(QStringLiteral("DiffZero"), box);
    DiffZero->setObjectName(QStringLiteral("DiffZero"));
    g->addWidget(DiffZero, 1, 6, 1, 2);

    // This field has no validator; AVG365Click() converts and rounds whatever text it holds.
    AVGCEdit = edit("AVGCEdit", "10", 56);
    AVGCEdit->setToolTip(QStringLiteral("Number of F365 measurements averaged by AVG365"));
    SeriesEdit = new QSpinBox(box);
    SeriesEdit->setObjectName(QStringLiteral("SeriesEdit"));
    // The range bounds the curve index handed to AVG365(), which gets the value without a further
    // check here.
    SeriesEdit->setRange(0, 14);
    SeriesEdit->setToolTip(QStringLiteral("Curve of the main chart that receives the average"));
    LabelEdit = edit("LabelEdit", "A", 80);
    LabelEdit->setToolTip(QStringLiteral("Title of that curve"));
    g->addWidget(label("AVG F365"), 2, 0);
    g->addWidget(AVGCEdit, 2, 1);
    g->addWidget(label("Series"), 2, 2, Qt::AlignRight);
    g->addWidget(SeriesEdit, 2, 3);
    g->addWidget(label("Label"), 2, 4);
    g->addWidget(LabelEdit, 2, 5);

    Statbx = new QCheckBox(QStringLiteral("Curve Mittelwert"), box);
    Statbx->setObjectName(QStringLiteral("Statbx"));
    // Ticked before the toggled signal is connected, so this does not write the session's Statbx.
    // The tick agrees with the session only if that flag starts out true as well.
    Statbx->setChecked(true);
    zyklisch = new QCheckBox(QStringLiteral("Zyklisch"), box);
    zyklisch->setObjectName(QStringLiteral("zyklisch"));
    UseFilterbx = new QCheckBox(QStringLiteral("Filter f\u00FCr Dichtepr\u00FCfung"), box);
    UseFilterbx->setObjectName(QStringLiteral("UseFilterbx"));
    PeaknmEdit = edit("PeaknmEdit", "500", 56);
    PeaknmEdit->setToolTip(QStringLiteral("Centre of the density filter, nm"));
    FilterbreiteEdit = edit("FilterbreiteEdit", "50", 56);
    FilterbreiteEdit->setToolTip(QStringLiteral("Width of the density filter, nm"));
    auto *flags = new QHBoxLayout;
    flags->addWidget(Statbx);
    flags->addWidget(zyklisch);
    flags->addWidget(UseFilterbx);
    flags->addWidget(label("nm"));
    flags->addWidget(PeaknmEdit);
    flags->addWidget(label("width"));
    flags->addWidget(FilterbreiteEdit);
    flags->addStretch(1);
    v->addLayout(flags);

    auto *buttons = new QGridLayout;
    v->addLayout(buttons);
    auto button = [box](const char *name, const char *caption, const char *hint = nullptr) {
        auto *b = new QPushButton(QString::fromUtf8(caption), box);
        b->setObjectName(QString::fromLatin1(name));
        if (hint)
            b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    auto *avg = button("AVG365", "AVG365", "Average of the F365 measurements into the main chart");
    auto *tmtd = button("TMTDbtn", "TMTD", "RxMemo l\u00F6schen");
    // A checkable button flips its own state on each click before the handler runs, which is why
    // TMTDbtnClick() sets the state explicitly.
    tmtd->setCheckable(true);
    auto *adc = button("GetADCInt", "FI Serie   ADC mV   und Int ");
    auto *sweep = button("TestLEDPwrInbtn", "Test Pwr In");
    auto *stop = button("ConsoleStopbtn", "Stop", "Stops the console's running series");
    buttons->addWidget(avg, 0, 0);
    buttons->addWidget(tmtd, 0, 1);
    buttons->addWidget(adc, 0, 2);
    buttons->addWidget(sweep, 0, 3);
    buttons->addWidget(stop, 0, 4);
    ConsoleProgress = new QProgressBar(box);
    ConsoleProgress->setObjectName(QStringLiteral("ConsoleProgress"));
    ConsoleProgress->setMaximumHeight(14);
    ConsoleProgress->setTextVisible(false);
    ConsoleProgress->setValue(0);
    buttons->addWidget(ConsoleProgress, 1, 0, 1, 5);

    auto *bytes = new QHBoxLayout;
    Edit1 = edit("Edit1", "", 140);
    Edit1->setToolTip(QStringLiteral("A number whose bytes the log shows"));
    auto *view = button("SpeedButton1", "Bytes", "Shows the number's eight bytes in the log");
    bytes->addWidget(label("Number"));
    bytes->addWidget(Edit1);
    bytes->addWidget(view);
    bytes->addStretch(1);
    v->addLayout(bytes);

    connect(PowerEdit, &QLineEdit::textChanged, this, &RSFormWindow::PowerEditChange);
    // idClicked answers clicks by the user only; code that checks an LED button must call
    // PowerEditChange() itself to refresh the current.
    connect(QMLEDGrp, &QButtonGroup::idClicked, this, &RSFormWindow::PowerEditChange);
    PowerEditChange();
    connect(Statbx, &QCheckBox::toggled, this, [this](bool on) { m_app->session().Statbx = on; });
    // The handler runs on switching off as well as on, so the curve position starts again in both
    // cases.
    connect(zyklisch, &QCheckBox::clicked, this, [this](bool on) {
        m_app->reader().zyklisch = on;
        // The next cycled CVI block goes to curve 0.
        m_app->link().GCurve = acquisition::SpectralReader::AVGSERIES(m_app->RSChart) - 1;
    });
    // Copies the three filter settings together on any change, so the reader never keeps a mix of
    // old and new fields. It captures just this, as the connections outlive the function.
    auto filter = [this]() {
        acquisition::SpectralReader &r = m_app->reader();
        r.useDensityFilter = UseFilterbx->isChecked();
        r.filterPeakNm = analysis::GetVal(PeaknmEdit->text());
        r.filterWidthNm = analysis::GetVal(FilterbreiteEdit->text());
    };
    connect(UseFilterbx, &QCheckBox::toggled, this, filter);
    connect(PeaknmEdit, &QLineEdit::textChanged, this, filter);
    connect(FilterbreiteEdit, &QLineEdit::textChanged, this, filter);
    // Hands the reader the initial texts, centre 500 and width 50, before any edit has triggered a
    // signal.
    filter();
    connect(avg, &QPushButton::clicked, this, &RSFormWindow::AVG365Click);
    connect(tmtd, &QPushButton::clicked, this, &RSFormWindow::TMTDbtnClick);
    connect(adc, &QPushButton::clicked, this, &RSFormWindow::GetADCIntClick);
    connect(sweep, &QPushButton::clicked, this, &RSFormWindow::TestLEDPwrInbtnClick);
    connect(view, &QPushButton::clicked, this, &RSFormWindow::SpeedButton1Click);
    connect(stop, &QPushButton::clicked, this, [this]() { m_app->session().stop(); });
    // The TMTD button is left out on purpose of this list: its second press has to get through
    // while the series is running, because that press stops it. The byte view needs no device.
    for (QWidget *w : {static_cast<QWidget *>(avg), static_cast<QWidget *>(adc), static_cast<QWidget *>(sweep)})
        m_app->deviceAction(w);
    // From here on the button follows busyChanged, so it can be pressed while the session works,
    // whichever window started the procedure.
    stop->setEnabled(false);
    session::InstrumentSession &s = m_app->session();
    connect(&s, &session::InstrumentSession::busyChanged, stop, &QPushButton::setEnabled);
    // Fires for each procedure of the shared session, not just the console's. The bar is emptied
    // first, so a procedure that reports no progress does not show the previous one's value.
    connect(&s, &session::InstrumentSession::procedureStarted, this, [this](session::Procedure *p) {
        ConsoleProgress->setRange(0, 1);
        ConsoleProgress->setValue(0);
        // Connected anew for each procedure and dropped when that procedure is destroyed, so
        // nothing has to be disconnected by hand.
        connect(p, &session::Procedure::progressChanged, ConsoleProgress, [this](int value, int maximum) {
            ConsoleProgress->setRange(0, std::max(1, maximum));
            ConsoleProgress->setValue(value);
        });
    });
    return box;
}

// The view draws RSChart, which belongs to the application, so its curves do not depend on this
// page. The check boxes and the model update each other: a toggle writes the model, and the
// model's changed signal sets the boxes again.
QWidget *RSFormWindow::chartPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ChartPage"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    auto *chart = new ChartView(&m_app->RSChart, page);
    // Kept for the series buttons of the console, which undo the zoom before they start.
    m_consoleChart = chart;
    chart->setMinimumHeight(240);
    v->addWidget(chart, 1);
    DensLabel = new QLabel(QStringLiteral("Intensit\u00E4t x Filter"), chart);
    DensLabel->setObjectName(QStringLiteral("DensLabel"));
    DensLabel->setMinimumWidth(250);
    // No pointer is kept because the chart owns the object. The label gets its place with the
    // chart's next resize event.
    new RightEdgeLabel(chart, DensLabel);
    // Takes the session's present text at once; later texts arrive through curveStatisticsChanged.
    Rauschen = new QLabel(m_app->session().Rauschen(), page);
    Rauschen->setObjectName(QStringLiteral("Rauschen"));
    Rauschen->setWordWrap(true);
    Rauschen->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(Rauschen);

    // One box per curve: shown (active) or not; "Xi" clears the curves that are not shown.
    auto *legend = new QGridLayout;
    legend->setHorizontalSpacing(2);
    legend->setVerticalSpacing(0);
    ChartModel &model = m_app->RSChart;
    QList<QCheckBox *> boxes;
    // The boxes are made once for the curves that exist now, and box i stays tied to curve i, so
    // the model must not drop below this count later. Rows hold 11 boxes: curve 12 lands in row 1,
    // column 1.
    for (int i = 0; i < model.seriesCount(); ++i) {
        auto *b = new QCheckBox(QString::number(i), page);
        b->setObjectName(QStringLiteral("SeriesActive%1").arg(i));
        b->setChecked(model.series(i).active);
        legend->addWidget(b, i / 11, i % 11);
        boxes << b;
        connect(b, &QCheckBox::toggled, this, [this, i](bool on) {
            ChartModel &m = m_app->RSChart;
            // Nothing is written or redrawn when the model already has this state.
            if (m.series(i).active == on)
                return;
            m.series(i).active = on;
            m.flush();
        });
    }
    // The list is captured by value because the local one is gone when the signal arrives. With
    // page as the context the connection ends together with the page that owns the boxes.
    connect(&model, &ChartModel::changed, page, [boxes, this]() {
        for (int i = 0; i < boxes.size(); ++i) {
            // Without the blocker, setting a box from the model would emit toggled and write back
            // into the model during its own change signal.
            const QSignalBlocker block(boxes[i]);
            boxes[i]->setChecked(m_app->RSChart.series(i).active);
        }
    });
    v->addLayout(legend);

    auto *h = new QHBoxLayout;
    auto button = [page, h](const char *name, const char *caption, const char *hint) {
        auto *b = new QPushButton(QString::fromUtf8(caption), page);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(hint));
        h->addWidget(b);
        return b;
    };
    auto *clear = button("ClearChartbtn", "Clear", "Graphik l\u00F6schen");
    auto *xi = button("Xibtn", "Xi", "Inaktive Kurven l\u00F6schen");
    auto *fa = button("LastMessbtn", "FA", "Receive log up to 1000 lines");
    auto *filters = button("FilterCurves", "FilterCurves", "Reads the filter curves of the colour sensor");
    auto *zoom = button("UnzoomChartbtn", "Unzoom", "Shows the whole chart");
    h->addStretch(1);
    v->addLayout(h);
    connect(clear, &QPushButton::clicked, this, [this]() { m_app->session().clearLinkChart(); });
    // Removes the data of the hidden curves and leaves their active flags alone; the single flush
    // after the loop covers them together.
    connect(xi, &QPushButton::clicked, this, [this]() {
        ChartModel &m = m_app->RSChart;
        for (int i = 0; i < m.seriesCount(); ++i)
            if (!m.series(i).active)
                m.clearSeries(i);
        m.flush();
    });
    // Sends nothing and clears nothing; it sets the shared line limit of the log back to its
    // default.
    connect(fa, &QPushButton::clicked, this, []() { MaxMemoLines = kDefaultMaxMemoLines; });
    // Sends the command directly over the link instead of running a procedure, so there is no
    // result to wait for. The log is cleared first, even if the port then fails to open, so that
    // earlier lines do not mix with the answer.
    connect(filters, &QPushButton::clicked, this, [this]() {
        m_app->link().RxMemo().clear();
        if (m_app->link().openPort())
            m_app->link().RSSendString(link::cmd::filterCurves());
        else
            m_app->FrmMain->setStatus(2, QStringLiteral("FilterCurves: cannot open the port"));
    });
    connect(zoom, &QPushButton::clicked, chart, &ChartView::undoZoom);
    m_app->deviceAction(filters);
    connect(&m_app->session(), &session::InstrumentSession::curveStatisticsChanged, Rauschen, &QLabel::setText);
    connect(&m_app->reader(), &acquisition::SpectralReader::densityText, DensLabel, &QLabel::setText);
    return page;
}

// The table is a view of the session's LabGrid model; saving and copying go to that model, not to
// what the view displays.
QWidget *RSFormWindow::labPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("LabPage"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    LabGrid = new QTableView(page);
    LabGrid->setObjectName(QStringLiteral("LabGrid"));
    LabGrid->setModel(&m_app->session().LabGrid);
    LabGrid->horizontalHeader()->hide();
    LabGrid->verticalHeader()->hide();
    LabGrid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    LabGrid->horizontalHeader()->setDefaultSectionSize(fontMetrics().horizontalAdvance(QStringLiteral("0000.0000")));
    // These two columns need room for a short text only. They are set after the default section
    // size, which gives the other columns the width of a number.
    for (int c : {0, 13})
        LabGrid->setColumnWidth(c, fontMetrics().horizontalAdvance(QStringLiteral("CVI")) + 14);
    v->addWidget(LabGrid, 1);
    auto *h = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("Save as text"), page);
    save->setObjectName(QStringLiteral("SaveLabGrid"));
    auto *copy = new QPushButton(QStringLiteral("Copy to clipboard"), page);
    copy->setObjectName(QStringLiteral("CopyLabTablebtn"));
    h->addWidget(save);
    h->addWidget(copy);
    h->addStretch(1);
    // The stage page's measurement cycle counts its remaining steps down here.
    h->addWidget(new QLabel(QStringLiteral("Messzyklus, steps left:"), page));
    CounterLabel = new QLabel(page);
    CounterLabel->setObjectName(QStringLiteral("CounterLabel"));
    CounterLabel->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    h->addWidget(CounterLabel);
    v->addLayout(h);
    connect(&m_app->stage().cycle, &stage::MeasurementCycle::remainingChanged, CounterLabel,
            [this](int n) { CounterLabel->setNum(n); });
    connect(save, &QPushButton::clicked, this, &RSFormWindow::SaveLabGridClick);
    connect(copy, &QPushButton::clicked, this, &RSFormWindow::CopyLabTablebtnClick);
    return page;
}

// Runs on each change of the power text or click on an LED, since the displayed current depends on
// both. The locale's decimal character is passed in so that the text matches the user's number
// format.
void RSFormWindow::PowerEditChange() {
    pwrlabel->setText(acquisition::ledCurrentText(number(PowerEdit), QMLEDGrp->checkedId(),
                                                  QLocale().decimalPoint().at(0)));
}

// The one place where the console's fields become measurement arguments, shared by
// GetADCIntClick() and TestLEDPwrInbtnClick(). Both channels are list positions, so choosing "1 Y"
// gives 2. With no LED button checked, the LED number is 0, the same as OFF.
void RSFormWindow::adcArgs(int *led, int *channel, int *channel2, int *power, int *delay, int *count) const {
    *led = std::max(0, QMLEDGrp->checkedId());
    *channel = KanalEdit->currentIndex();
    *channel2 = CHn->currentIndex();
    *power = number(PowerEdit);
    *delay = number(DelayEdit);
    *count = number(CountEdit);
}

// The outcome goes through the application's report(), unlike the other series buttons, which
// write status field 2 themselves.
void RSFormWindow::GetADCIntClick() {
    m_consoleChart->undoZoom(); // the new series is seen whole
    session::AdcRequest r;
    adcArgs(&r.led, &r.channel, &r.channel2, &r.power, &r.delay, &r.count);
    m_app->report(m_app->session().GetADCInt(r));
}

// Uses the same request as the ADC series, but supplies its own procedure object, which has to
// live until TestLEDPwrIn() returns.
void RSFormWindow::TestLEDPwrInbtnClick() {
    m_consoleChart->undoZoom(); // the new series is seen whole
    session::AdcRequest r;
    adcArgs(&r.led, &r.channel, &r.channel2, &r.power, &r.delay, &r.count);
    session::Procedure p(QStringLiteral("Test Pwr In"));
    const Result result = m_app->session().TestLEDPwrIn(p, r, r.power);
    m_app->FrmMain->setStatus(2, result.ok ? QStringLiteral("Test Pwr In: done") : result.text());
}

void RSFormWindow::AVG365Click() {
    // The text is read as a real number and rounded to the nearest integer: 9.6 asks for 10
    // measurements.
    const int n = static_cast<int>(std::lround(analysis::GetVal(AVGCEdit->text())));
    session::Procedure p(QStringLiteral("AVG365"));
    const session::Avg365Result r = m_app->session().AVG365(p, n, SeriesEdit->value(), LabelEdit->text());
    // Shows how many measurements arrived, which is not taken to be the n that was asked for.
    m_app->FrmMain->setStatus(2, r.ok ? QStringLiteral("AVG365: average of %1 measurements").arg(r.arrived) : r.text());
}

// One button both starts and ends a test series, and TMTDon, not the button's checked state,
// decides which press this is. The second press can come while the first is still inside TMTD();
// it then only asks for the stop, and the first call saves the table after the series has ended.
void RSFormWindow::TMTDbtnClick() {
    // sender() is null when the method is called directly rather than by a signal, hence the tests
    // before each use of button.
    auto *button = qobject_cast<QPushButton *>(sender());
    link::TRSFrm &l = m_app->link();
    auto saveTable = [this]() {
        // The data page may not exist; then there is no table and nothing is saved.
        if (m_app->FrmMain->DataPage)
            m_app->FrmMain->DataPage->SaveTableToFileClick();
    };
    if (l.TMTDon) {
        // Second press: the flag goes and the measurement table is saved; a series still running is
        // stopped first and the table saved once it has ended (by the first press's handler).
        l.TMTDon = false;
        if (button)
            button->setChecked(false);
        if (m_testSeriesRunning) {
            // Must be set before stop(), so that the waiting first call finds the request whenever
            // TMTD() returns.
            m_saveAfterTestSeries = true;
            m_app->session().stop();
        } else {
            saveTable();
        }
        return;
    }
    // The click has already ticked the button. That is taken back until the series is confirmed,
    // so it does not look active after a "No" or when the session is busy.
    if (button)
        button->setChecked(false);
    if (m_app->session().busy())
        return;
    const int rounds = number(CountEdit);
    // Seconds to milliseconds: 3 gives 3000, and the validator's upper limit of 4095 gives
    // 4095000, well within an int.
    const int pauseMs = number(DelayEdit) * 1000;
    // A callback, when set, answers in place of the message box, so the series can be started
    // without a dialog.
    const bool yes = confirmTestSeries ? confirmTestSeries()
                                       : QMessageBox::question(this, QStringLiteral("ORBANE Testserie"),
                                                               QStringLiteral("Ger\u00E4t in Color Mode f\u00FCr Messung "
                                                                              "bereit und in Messposition?"),
                                                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    // Answered "No": nothing was started, so the flag that keeps the port open is not set either.
    if (!yes)
        return;
    if (button)
        button->setChecked(true);
    session::Procedure p(QStringLiteral("Test series"));
    // Both flags are set before the call because a second press is handled while TMTD() is still
    // running. Clearing the save request here keeps one from an earlier series from taking effect.
    m_testSeriesRunning = true;
    m_saveAfterTestSeries = false;
    const Result r = m_app->session().TMTD(p, rounds, pauseMs);
    m_testSeriesRunning = false;
    m_app->FrmMain->setStatus(2, r.ok ? QStringLiteral("Test series: %1 rounds done").arg(rounds) : r.text());
    // Only a second press during the run leads here. A series that ends by itself saves nothing at
    // this point and leaves the button ticked.
    if (m_saveAfterTestSeries) {
        m_saveAfterTestSeries = false;
        saveTable();
    }
}

void RSFormWindow::SaveLabGridClick() {
    const QString path = QFileDialog::getSaveFileName(
        this, QString(), m_app->Homedir(),
        QStringLiteral("Text file (*.txt);;Excel Sheet (*.xls);;Excel Sheet (*.xlsx);;XML file (*.xml)"));
    if (path.isEmpty())
        return;
    // Whatever type is chosen, the file holds the table as text.
    const Result r = m_app->session().LabGrid.save(path);
    // A failed save opens a message box, since the user would expect the file to exist; success is
    // only noted in the status bar.
    if (!r.ok)
        Application::showMessage(r.text(), true);
    else
        m_app->FrmMain->setStatus(2, QStringLiteral("Saved ") + path);
}

void RSFormWindow::CopyLabTablebtnClick() {
    // text() delivers UTF-8 bytes, which are decoded here so that characters outside ASCII reach
    // the clipboard intact.
    QApplication::clipboard()->setText(QString::fromUtf8(m_app->session().LabGrid.text()));
}

// Purely local: the number is converted and its lines are appended to the receive log, after
// whatever the log already holds. Neither the port nor the session is used.
void RSFormWindow::SpeedButton1Click() {
    for (const QString &line : acquisition::byteViewLines(analysis::GetVal(Edit1->text())))
        m_app->link().RxMemo().appendLine(line);
}

} // namespace orbane::gui
