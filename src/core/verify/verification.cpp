/*
 * Compares a device's measurement with a stored target. Three text grids hold the target in column
 * 1 and the measurement in column 2; the verdict, the history entry and a new target file are
 * built mostly from those texts. Readings come in through two signals of the link: a colour record
 * fills L*, a*, b* and dE, a finished spectrum fills the peak rows. Reading a target file fills
 * column 1 and chart series 3 to 5, while writing one takes column 2 and series 0 to 2. The target
 * has to be loaded before the colour record arrives, because dE is worked out only at that moment.
 */
#include "verify/verification.h"
#include "settings/safepath.h"

#include "analysis/numeric.h"
#include "files/atomicfile.h"
#include "link/devicelink.h"
#include "link/eeprommap.h"
#include "link/replies.h"
#include "settings/textdecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <cmath>

namespace orbane::verify {

using analysis::formatFixed;

namespace {
// A number of a grid cell or target file; what is not a finite number counts as 0.
double GetVal(const QString &s) {
    // Without this check a NaN would make the comparison in highlighted() false and would spread
    // through the dE sum.
    const double v = analysis::GetVal(s);
    return std::isfinite(v) ? v : 0.0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Grid and names

QString ResultGrid::cell(int col, int row) const {
    // An index outside the grid reads like an empty cell, so callers need no bounds check but
    // cannot tell the two apart.
    if (row < 0 || row >= m_cells.size() || col < 0 || col > 2)
        return QString();
    return m_cells[row][static_cast<size_t>(col)];
}

// A write outside the grid is dropped without notice; the caller gets no sign of it.
void ResultGrid::set(int col, int row, const QString &text) {
    if (row < 0 || row >= m_cells.size() || col < 0 || col > 2)
        return;
    m_cells[row][static_cast<size_t>(col)] = text;
}

QStringList ResultGrid::row(int r) const {
    return {cell(0, r), cell(1, r), cell(2, r)};
}

// Pairs of EEPROM cell and value. The 400 to 700 window equals the fixed bottom axis of the chart,
// and the limit of 2 peaks matches the two peak slots of a grid. The list is built on the first
// call and lives until the program ends, so the reference may be kept.
const QList<PeakSetting> &verificationPeakSettings() {
    using namespace link;
    static const QList<PeakSetting> s = {
        {EE_FIRSTPEAK, 400},     {EE_LASTPEAK, 700},        {EE_MAXPEAKNUM, 2},     {EE_PEAKMINDISTANCE, 5},
        {EE_PEAKMINWIDTH, 5},    {EE_PEAKMINHEIGHT, 5},     {EE_PEAKMINHDIFF, 5},   {EE_PEAKNOISE, 2000},
        {EE_PEAKSEARCH, 20},
    };
    return s;
}

namespace {

// The length is tested first, so an overlong text is refused without looking at its characters.
bool plainSerial(const QString &s) {
    return s.size() <= 32 && settings::isPlainSerial(s);
}

} // namespace

// An empty result means the text was refused, and callers must test for it before building a path.
// Padding never cuts: " 123 " becomes "000123", while a serial of eight characters stays as it is.
QString targetSerial(const QString &typed) {
    const QString s = typed.trimmed();
    if (!plainSerial(s))
        return QString();
    return s.rightJustified(6, QLatin1Char('0'));
}

// Pads to five characters, not to the six of targetSerial(): "42" is "00042" here and "000042"
// there, so the two forms must not be mixed in file names or comparisons.
QString deviceSerial(const QString &sn) {
    return sn.trimmed().rightJustified(5, QLatin1Char('0'));
}

// Plain joining: homedir must already end with a separator, and serial should be the non-empty
// result of targetSerial(), since nothing is checked here.
QString targetFilePath(const QString &homedir, const QString &serial) {
    return homedir + QStringLiteral("ORBANETARGET_") + serial + QStringLiteral(".xml");
}

// ---------------------------------------------------------------------------------------------
// The verification

Verification::Verification(QObject *parent) : QObject(parent) {
    struct S {
        const char *title;
        ChartSeries::Kind kind;
        std::uint32_t colour;
        int transparency;
    };
    // The order is the series index used elsewhere: 0 to 2 are the measured curves that
    // targetText() writes, 3 to 5 the target areas that readTarget() fills. Moving an entry would
    // swap curves in both.
    const S series[6] = {{"UV256", ChartSeries::Line, 0x800080, 0},  {"UV365", ChartSeries::Line, 0x8A2BE2, 0},
                         {"VIS", ChartSeries::Line, 0x000000, 0},    {"R256", ChartSeries::Area, 0x800080, 70},
                         {"R365", ChartSeries::Area, 0x8A2BE2, 76}, {"RVIS", ChartSeries::Area, 0x808080, 76}};
    for (int i = 0; i < 6; ++i) {
        ChartSeries &c = ResChart.series(i);
        c.title = QString::fromLatin1(series[i].title);
        c.kind = series[i].kind;
        c.colour = series[i].colour;
        c.transparency = series[i].transparency;
    }
    ResChart.bottom.setFixed(400, 700);
    // Only the lower end is pinned here; readTarget() sets the upper end from the target's values.
    ResChart.left.minimum = 0;
    ResChart.left.automaticMinimum = false;
    SetLanguage(VerifyCaptions());
}

// The link holds a plain pointer to this object's chart, which is about to vanish. It is reset
// only while it still points here, so a chart set by someone else stays connected.
Verification::~Verification() {
    if (m_link && m_link->CChart == &ResChart)
        m_link->CChart = nullptr;
}

// Touches only row 0 and column 0, so the language can change while values are shown. The row
// order is a contract for the whole class: in the UV grids rows 1 and 2 are position and height of
// the first peak, 3 and 4 those of the second, 5 to 7 the colour; in the VIS grid the colour is in
// rows 1 to 3.
void Verification::SetLanguage(const VerifyCaptions &t) {
    for (ResultGrid *g : {&PeakGrid256, &PeakGrid365}) {
        g->set(0, 0, t.peaksHeader);
        g->set(0, 1, t.position + QStringLiteral(" ±2nm"));
        g->set(0, 2, t.height);
        g->set(0, 3, t.position + QStringLiteral(" ±2nm"));
        g->set(0, 4, t.height);
        g->set(0, 5, QStringLiteral("L*"));
        g->set(0, 6, QStringLiteral("a*"));
        g->set(0, 7, QStringLiteral("b*"));
    }
    VISGrid.set(0, 0, QStringLiteral("CIELab"));
    VISGrid.set(0, 1, QStringLiteral("L*"));
    VISGrid.set(0, 2, QStringLiteral("a*"));
    VISGrid.set(0, 3, QStringLiteral("b*"));
    for (ResultGrid *g : {&PeakGrid256, &PeakGrid365, &VISGrid}) {
        g->set(1, 0, t.target);
        g->set(2, 0, t.measured);
    }
    emit changed();
}

// Starts at row 1 to keep the captions. The "0.0" left in the dE texts does not count as a pass,
// because verdict() asks measured() first.
void Verification::ClearGrid() {
    for (ResultGrid *g : {&PeakGrid256, &PeakGrid365, &VISGrid})
        for (int r = 1; r < g->rows(); ++r) {
            g->set(1, r, QString());
            g->set(2, r, QString());
        }
    dE256 = dE365 = dEVIS = QStringLiteral("0.0");
    emit changed();
}

// The target column stays, so one mode can be measured again against the same target.
void Verification::clearMeasured(int led) {
    if (led < 0 || led > 2)
        return;
    ResultGrid &g = grid(led);
    for (int r = 1; r < g.rows(); ++r)
        g.set(2, r, QString());
    (led == 0 ? dE256 : led == 1 ? dE365 : dEVIS) = QStringLiteral("0.0");
    emit changed();
}

// The L* cell serves as the marker: UpdateLab() always writes a number there, and the clearing
// methods empty it. Peaks alone do not make a mode measured.
bool Verification::measured(int led) const {
    return !grid(led).cell(2, led == 2 ? 1 : 5).trimmed().isEmpty();
}

// Drops the measurement too: ClearGrid() empties both value columns and the loop covers the
// measured curves as well as the target's. The empty XMLfn tells historyEntry() that no target is
// loaded.
void Verification::clearTarget() {
    ClearGrid();
    for (int i = 0; i < ResChart.seriesCount(); ++i)
        ResChart.clearSeries(i);
    ResChart.flush();
    XMLfn.clear();
    targetXml.clear();
    TARGETLabel = DeviceLabel = QStringLiteral("...");
    emit changed();
}

// Every value other than 0 and 1 yields the VIS grid, so methods that take an index from outside
// check its range before calling this.
ResultGrid &Verification::grid(int led) {
    return led == 0 ? PeakGrid256 : led == 1 ? PeakGrid365 : VISGrid;
}

const ResultGrid &Verification::grid(int led) const {
    return led == 0 ? PeakGrid256 : led == 1 ? PeakGrid365 : VISGrid;
}

QString Verification::dE(int led) const {
    return led == 0 ? dE256 : led == 1 ? dE365 : dEVIS;
}

// Peak i goes to rows 2i-1 and 2i, so peak 2 fills rows 3 and 4. LED 2 is refused because those
// rows hold colour values in the VIS grid.
void Verification::AddPeakData(int i, const TPeak &aPeak) {
    if (i < 1 || i > 2 || (aPeak.LED != 0 && aPeak.LED != 1))
        return;
    ResultGrid &g = grid(aPeak.LED);
    g.set(2, 2 * i - 1, QString::number(aPeak.Pos));
    g.set(2, 2 * i, formatFixed(aPeak.Value, 1, decimalPoint));
    emit changed();
}

// Rows 3 and 4 are not touched when there is no second peak, so clearMeasured() has to run before
// a new measurement if an older second peak may still stand there.
void Verification::addPeaksOf(const IndexedArray<TPeak, 1, 5> &peaks) {
    const TPeak &a = peaks[1], &b = peaks[2];
    // A spectrum without a second peak enters only its first.
    if (b.Pos <= 0) {
        AddPeakData(1, a);
        return;
    }
    // Target and measurement are compared row by row, so the peaks are ordered by wavelength
    // rather than by their order in the record: peaks at 610 and 530 nm are entered as 530, then
    // 610.
    if (a.Pos < b.Pos) {
        AddPeakData(1, a);
        AddPeakData(2, b);
    } else {
        AddPeakData(1, b);
        AddPeakData(2, a);
    }
}

void Verification::UpdateLab(int aLed, double L, double a, double b) {
    if (aLed < 0 || aLed > 2)
        return;
    ResultGrid &g = grid(aLed);
    const int first = aLed == 2 ? 1 : 5;
    // The target is read back from its cells, where an empty one counts as 0. Without a target, dE
    // is therefore the distance of the measured colour from 0, 0, 0.
    const double t[3] = {GetVal(g.cell(1, first)), GetVal(g.cell(1, first + 1)), GetVal(g.cell(1, first + 2))};
    // A value that is not a finite number reads as 0, as every malformed number of a record does.
    auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    L = finite(L);
    a = finite(a);
    b = finite(b);
    const double m[3] = {L, a, b};
    for (int k = 0; k < 3; ++k)
        g.set(2, first + k, formatFixed(m[k], 2, decimalPoint));
    // The straight-line distance in L*a*b*: target 50, 10, 10 and measured 51, 12, 12 give the
    // root of 1 + 4 + 4, shown as 3.0. It uses the unrounded measured values, although the cells
    // show only two decimals.
    const double de = std::sqrt((L - t[0]) * (L - t[0]) + (a - t[1]) * (a - t[1]) + (b - t[2]) * (b - t[2]));
    (aLed == 0 ? dE256 : aLed == 1 ? dE365 : dEVIS) = formatFixed(de, 1, decimalPoint);
    emit changed();
}

// Only rows 1 and 3 of the UV grids hold positions. A measured peak without a target is compared
// with 0, and an offset of exactly kHighlightOffsetNm is not marked.
bool Verification::highlighted(int led, int row) const {
    if ((led != 0 && led != 1) || (row != 1 && row != 3))
        return false;
    const ResultGrid &g = grid(led);
    if (g.cell(2, row).trimmed().isEmpty())
        return false;
    return std::fabs(GetVal(g.cell(1, row)) - GetVal(g.cell(2, row))) > kHighlightOffsetNm;
}

// Gathers every reason instead of stopping at the first; a pass is simply an empty list. Peak
// heights are not judged, only positions and dE.
Verdict Verification::verdict() const {
    static const char *modes[3] = {"F256", "F365", "VIS"};
    Verdict v;
    for (int led = 0; led < 3; ++led) {
        // A mode without its colour values was not measured: that is no pass.
        if (!measured(led)) {
            // The skip matters: the dE text of an unmeasured mode is "0.0", which would otherwise
            // look like a perfect match.
            v.failures << QStringLiteral("%1 not measured").arg(QLatin1String(modes[led]));
            continue;
        }
        // The dE as shown: a label reading 1.5 fails even when the exact value was a little lower.
        // A dE that is not a finite number is no pass either.
        const double shown = analysis::GetVal(dE(led));
        // The value comes from analysis::GetVal, not from the local GetVal, which would turn a
        // non-finite dE into 0 and let it pass.
        if (!std::isfinite(shown) || !(shown < kMaxDeltaE))
            v.failures << QStringLiteral("dE %1 %2").arg(QLatin1String(modes[led]), dE(led));
    }
    // VIS is left out because rows 1 and 3 of its grid hold L* and b*, not peak positions.
    for (int led = 0; led < 2; ++led)
        for (int row : {1, 3}) {
            const ResultGrid &g = grid(led);
            // No peak in the target and none measured: nothing to compare. A target peak that was
            // not found counts as a failure, as does a measured one the target does not have.
            const bool targetPeak = !g.cell(1, row).trimmed().isEmpty();
            const bool measuredPeak = !g.cell(2, row).trimmed().isEmpty();
            // An unmeasured mode already has its entry from the loop above, so its peaks add no
            // further ones.
            if (!measured(led) || (!targetPeak && !measuredPeak))
                continue;
            // A measured peak without a target is compared with 0, so one at 530 nm is 530 nm off.
            // The negated "less than" makes an offset of exactly kMaxPeakOffsetNm fail.
            if (!measuredPeak || !(std::fabs(GetVal(g.cell(1, row)) - GetVal(g.cell(2, row))) < kMaxPeakOffsetNm))
                v.failures << QStringLiteral("%1 peak %2 %3 nm (target %4 nm)")
                                  .arg(QLatin1String(modes[led]))
                                  .arg(row == 1 ? 1 : 2)
                                  .arg(g.cell(2, row).isEmpty() ? QStringLiteral("-") : g.cell(2, row),
                                       g.cell(1, row).isEmpty() ? QStringLiteral("-") : g.cell(1, row));
        }
    v.pass = v.failures.isEmpty();
    return v;
}

// The numbers are read back from the displayed texts, so the entry carries their rounding: two
// decimals for the colour, one for heights and dE. Empty cells are stored as 0.
VerifyEntry Verification::historyEntry(const QString &device, const QString &report) const {
    VerifyEntry e;
    e.device = device;
    e.target = TARGETLabel;
    e.refDevice = DeviceLabel;
    auto mode = [](const ResultGrid &g, const QString &de) {
        ModeValues m;
        m.dE = GetVal(de);
        m.peak1nm = roundPosition(GetVal(g.cell(2, 1)));
        m.peak1AU = GetVal(g.cell(2, 2));
        m.peak2nm = roundPosition(GetVal(g.cell(2, 3)));
        m.peak2AU = GetVal(g.cell(2, 4));
        m.L = GetVal(g.cell(2, 5));
        m.a = GetVal(g.cell(2, 6));
        m.b = GetVal(g.cell(2, 7));
        return m;
    };
    e.f256 = mode(PeakGrid256, dE256);
    e.f365 = mode(PeakGrid365, dE365);
    e.vis.dE = GetVal(dEVIS);
    e.vis.L = GetVal(VISGrid.cell(2, 1));
    e.vis.a = GetVal(VISGrid.cell(2, 2));
    e.vis.b = GetVal(VISGrid.cell(2, 3));
    // The whole target text goes into the entry, so it stays readable when the file is later
    // changed or deleted.
    e.targetXml = XMLfn.isEmpty() ? QString() : settings::decodeText(targetXml);
    e.report = report;
    return e;
}

// ---------------------------------------------------------------------------------------------
// Target files

namespace {

// A small element tree of a target document.
struct Node {
    QString name;
    QString text;
    // Cleared by parse() when a child element starts. An empty element stays text-only, so its
    // empty text does reach the cell.
    bool textOnly = true;
    QList<Node> children;
    const Node *child(const QString &n) const {
        for (const Node &c : children)
            if (c.name == n)
                return &c;
        return nullptr;
    }
};

// Counts element levels below the unnamed root node. A target needs four: REFSERIES, curve,
// sample, value.
constexpr int kMaxDepth = 8;
// A curve sample takes three elements, so this leaves room for roughly 166,000 samples.
constexpr int kMaxElements = 500000;

// root is a nameless holder, and the document element becomes its child. After a false return the
// tree may be half filled and must not be used.
bool parse(const QString &text, Node *root, QString *error) {
    QXmlStreamReader xml(text);
    QList<Node *> stack{root};
    int elements = 0;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (stack.size() > kMaxDepth || ++elements > kMaxElements) {
                *error = QStringLiteral("the document is nested too deeply or holds too many elements");
                return false;
            }
            // The stacked pointers point into the lists that are being filled. Appending may move
            // earlier siblings, but those have already left the stack; only the innermost open
            // element gains children, so no stacked pointer goes stale.
            Node *parent = stack.last();
            parent->textOnly = false;
            parent->children.append(Node{xml.name().toString(), QString(), true, {}});
            stack.append(&parent->children.last());
        } else if (t == QXmlStreamReader::EndElement) {
            // The reader reports an end only for an element that is open, so root always stays at
            // the bottom of the stack.
            stack.removeLast();
        } else if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference) {
            // A target has no document type; its entities could make a small file huge.
            *error = QStringLiteral("a target file has no document type declaration");
            return false;
        } else if (t == QXmlStreamReader::Characters && !xml.isWhitespace()) {
            // Text can arrive in several pieces, hence the appending.
            stack.last()->text += xml.text();
        }
    }
    // The loop also ends on an error, a cut-off document included, so success is known only after
    // this test.
    if (xml.hasError()) {
        *error = QStringLiteral("line %1, column %2: %3")
                     .arg(xml.lineNumber())
                     .arg(xml.columnNumber())
                     .arg(xml.errorString());
        return false;
    }
    return true;
}

// The text of a text-only child, or nothing.
const QString *textOf(const Node &n, const QString &name) {
    const Node *c = n.child(name);
    return c && c->textOnly ? &c->text : nullptr;
}

} // namespace

Result Verification::ReadVerifyXML(const QString &fn) {
    QFile f(fn);
    if (!f.open(QIODevice::ReadOnly))
        return Result::failure(QStringLiteral("cannot read the target file %1: %2").arg(fn, f.errorString()));
    if (f.size() > kMaxTargetFileBytes)
        return Result::failure(
            QStringLiteral("the target file %1 is too large (%2 bytes) to be a target").arg(fn).arg(f.size()));
    // The read is bounded as well, so a file that grows after the size check cannot fill the
    // memory.
    const QByteArray bytes = f.read(kMaxTargetFileBytes + 1);
    if (f.error() != QFileDevice::NoError)
        return Result::failure(QStringLiteral("cannot read the target file %1: %2").arg(fn, f.errorString()));
    return readTarget(bytes, fn);
}

// Clears the old target curves before parsing, so a file that fails leaves none on the chart. Grid
// cells are written only for values the file holds; the others keep their text.
Result Verification::readTarget(const QByteArray &bytes, const QString &name) {
    ResChart.title = QStringLiteral("ORBANE Spectro TARGET sn:") + sn;
    for (int s = 3; s <= 5; ++s)
        ResChart.clearSeries(s);
    double V = 0;
    // Called on every way out, so the chart is redrawn and changed() sent after a failure too. V
    // is captured by reference and read at the call: a highest target value of 1000 gives an axis
    // up to 1300.
    auto finish = [&] {
        ResChart.left.minimum = 0;
        ResChart.left.maximum = 1.3 * V;
        ResChart.left.automaticMinimum = ResChart.left.automaticMaximum = false;
        ORBANE.MaxVIS = static_cast<Extended>(1.3 * V);
        ResChart.flush();
        emit changed();
    };
    // The declaration says UTF-8; files of older programs hold their code page's bytes.
    const QString text = settings::isValidUtf8(bytes) ? QString::fromUtf8(bytes) : settings::fromWindows1252(bytes);
    Node doc;
    QString error;
    if (!parse(text, &doc, &error)) {
        finish();
        return Result::failure(QStringLiteral("the target file %1 cannot be read: %2").arg(name, error));
    }
    const Node *ref = doc.child(QStringLiteral("REFSERIES"));
    if (!ref) {
        finish();
        return Result::failure(QStringLiteral("the target file %1 holds no REFSERIES").arg(name));
    }
    // Set only once the document has proved to be a target. The bytes are kept as read, so
    // historyEntry() can decode them itself.
    XMLfn = name;
    targetXml = bytes;
    for (const Node &n : ref->children) {
        if (n.name == QLatin1String("DEVICE")) {
            if (n.textOnly)
                DeviceLabel = n.text;
        } else if (n.name == QLatin1String("CURVEF256") || n.name == QLatin1String("CURVEF365") ||
                   n.name == QLatin1String("CURVEFVIS")) {
            const int series = n.name == QLatin1String("CURVEF256") ? 3 : n.name == QLatin1String("CURVEF365") ? 4 : 5;
            // A sample name that repeats reads its first occurrence again, as it always did; the
            // first occurrences are looked up once, so a long curve reads in linear time.
            QHash<QString, const Node *> first;
            // value() returns the pointer already stored, if there is one, so inserting again
            // keeps the first occurrence. The pointers stay valid because the tree is not changed
            // any more.
            for (const Node &c : n.children)
                first.insert(c.name, first.value(c.name, &c));
            for (const Node &sampleRef : n.children) {
                const Node *sample = first.value(sampleRef.name);
                double x = 0;
                // x is carried over from XVALUE to the YVALUE after it, so the order inside a
                // sample matters: a YVALUE that comes first is plotted at x = 0.
                for (const Node &v : sample->children) {
                    if (!v.textOnly)
                        continue;
                    if (v.name == QLatin1String("XVALUE")) {
                        x = GetVal(v.text);
                    } else if (v.name == QLatin1String("YVALUE")) {
                        const double y = GetVal(v.text);
                        ResChart.addPoint(series, x, y);
                        // The axis follows plausible values only: no target value reaches 1e9.
                        if (x > 400 && x <= 700 && y > V && y < kMaxTargetValue)
                            V = y;
                    }
                }
            }
        } else if (n.name.startsWith(QLatin1String("PEAKF"))) {
            // PEAKF256_1 fills rows 1 and 2 of the first grid, PEAKF365_2 rows 3 and 4 of the
            // second. Other names with this prefix match nothing and are ignored.
            for (int v = 1; v <= 2; ++v)
                for (int led = 0; led < 2; ++led) {
                    const QString want = QStringLiteral("PEAKF%1_%2").arg(led == 0 ? 256 : 365).arg(v);
                    if (n.name != want)
                        continue;
                    if (const QString *pos = textOf(n, QStringLiteral("POS")))
                        grid(led).set(1, 2 * v - 1, *pos);
                    if (const QString *val = textOf(n, QStringLiteral("VALUE")))
                        grid(led).set(1, 2 * v, *val);
                }
        } else if (n.name == QLatin1String("CIELAB256") || n.name == QLatin1String("CIELAB365") ||
                   n.name == QLatin1String("CIELABVIS")) {
            const int led = n.name == QLatin1String("CIELAB256") ? 0 : n.name == QLatin1String("CIELAB365") ? 1 : 2;
            const int first = led == 2 ? 1 : 5;
            const char *names[3] = {"L", "a", "b"};
            for (int k = 0; k < 3; ++k)
                if (const QString *t = textOf(n, QLatin1String(names[k])))
                    grid(led).set(1, first + k, *t);
        }
    }
    finish();
    return Result::success();
}

// Turns the current measurement into a target. Element names and their order must match
// readTarget(), which loads the same values into the target column; XVALUE has to stay ahead of
// YVALUE.
QByteArray Verification::targetText(const QString &deviceText) const {
    QStringList l;
    l << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>") << QStringLiteral("<REFSERIES>")
      << QStringLiteral("<DEVICE>") + deviceText.toHtmlEscaped() + QStringLiteral("</DEVICE>");
    const char *curves[3] = {"CURVEF256", "CURVEF365", "CURVEFVIS"};
    for (int s = 0; s < 3; ++s) {
        const ChartSeries &c = ResChart.series(s);
        // A curve that was not measured is left out altogether, so its target area stays empty
        // when the file is read.
        if (!c.active || c.points.isEmpty())
            continue;
        const QString tag = QLatin1String(curves[s]);
        l << QLatin1Char('<') + tag + QLatin1Char('>');
        for (int j = 0; j < c.points.size(); ++j) {
            // The running number keeps the sample names distinct. With one shared name,
            // readTarget() would read the first sample again for each point.
            const QString n = QString::number(j);
            l << QStringLiteral("<SAMPLE") + n + QLatin1Char('>')
              << QStringLiteral("<XVALUE>") + formatFixed(c.points[j].x(), 3, decimalPoint) + QStringLiteral("</XVALUE>")
              << QStringLiteral("<YVALUE>") + formatFixed(c.points[j].y(), 5, decimalPoint) + QStringLiteral("</YVALUE>")
              << QStringLiteral("</SAMPLE") + n + QLatin1Char('>');
        }
        l << QStringLiteral("</") + tag + QLatin1Char('>');
    }
    // Escaping keeps a cell holding "<" or "&" from breaking the document; an empty cell becomes
    // an empty element.
    auto cell = [](const ResultGrid &g, int row) { return g.cell(2, row).toHtmlEscaped(); };
    for (int led = 0; led < 2; ++led)
        for (int v = 1; v <= 2; ++v) {
            const QString tag = QStringLiteral("PEAKF%1_%2").arg(led == 0 ? 256 : 365).arg(v);
            l << QLatin1Char('<') + tag + QLatin1Char('>')
              << QStringLiteral("<POS>") + cell(grid(led), 2 * v - 1) + QStringLiteral("</POS>")
              << QStringLiteral("<VALUE>") + cell(grid(led), 2 * v) + QStringLiteral("</VALUE>")
              << QStringLiteral("</") + tag + QLatin1Char('>');
        }
    const char *labs[3] = {"CIELAB256", "CIELAB365", "CIELABVIS"};
    for (int led = 0; led < 3; ++led) {
        const int first = led == 2 ? 1 : 5;
        const QString tag = QLatin1String(labs[led]);
        l << QLatin1Char('<') + tag + QLatin1Char('>')
          << QStringLiteral("<L>") + cell(grid(led), first) + QStringLiteral("</L>")
          << QStringLiteral("<a>") + cell(grid(led), first + 1) + QStringLiteral("</a>")
          << QStringLiteral("<b>") + cell(grid(led), first + 2) + QStringLiteral("</b>")
          << QStringLiteral("</") + tag + QLatin1Char('>');
    }
    l << QStringLiteral("</REFSERIES>");
    return (l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

Result Verification::WriteVerifyXML(const QString &fn, const QString &deviceText) const {
    const files::WriteResult w = files::writeFile(fn, targetText(deviceText));
    if (!w)
        return Result::failure(QStringLiteral("cannot write the target file: ") + w.error);
    return Result::success();
}

// ---------------------------------------------------------------------------------------------
// Listening to the link

void Verification::listen(link::TRSFrm *link) {
    // Dropping the old connections first means that listening twice to one link does not enter
    // records twice. A null link just detaches. The link's CChart is not set here, and
    // onSpectrumFinished() enters peaks only while it points at ResChart.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_link = link;
    if (!link)
        return;
    m_connections << connect(link, &link::TRSFrm::recordReceived, this,
                             [this](const link::RecordRow &row, bool) { onRecord(row); });
    m_connections << connect(link, &link::TRSFrm::fsFinished, this, [this] { onSpectrumFinished(); });
}

// The LED digit is passed on unchecked, since UpdateLab() ignores values outside 0 to 2.
void Verification::onRecord(const link::RecordRow &row) {
    if (row.kind != link::RecordRow::Colour)
        return;
    UpdateLab(row.ledDigit, row.L, row.a, row.b);
}

void Verification::onSpectrumFinished() {
    // Cleared before the test below, so the wait ends with any finished spectrum, even one whose
    // peaks are not entered.
    awaitingEnd = false;
    // Only the peaks of a fluorescence spectrum: a VIS spectrum reports none, and the peak records
    // still held from the spectrum before it must not be entered a second time.
    if (m_link && m_link->CChart == &ResChart && ORBANE.MODE <= 1 && ORBANE.Peaks[1].Pos > 0 &&
        ORBANE.Peaks[1].LED == ORBANE.MODE)
        addPeaksOf(ORBANE.Peaks);
}

} // namespace orbane::verify
