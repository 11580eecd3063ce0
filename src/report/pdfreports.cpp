/*
 * Lays out the PDF certificates and the calibration protocol, measured in points on A4 pages. A
 * report builds a Document in memory, lets EmptyDoc draw the head and footer of the first page,
 * moves a y position downward as it draws the content, and calls finish, which writes the file.
 * The text helpers use whatever font the painter holds at that moment, so the font has to be set
 * before text is measured or drawn. Logo and verdict icon are painted by code here, and the font
 * choice is shared with the chart pictures.
 */
#include "report/pdfreports.h"
#include "verify/referenceglass.h"

#include <algorithm>

#include "files/atomicfile.h"
#include "settings/inifile.h"
#include "settings/textdecoding.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <memory>

namespace orbane::report {

namespace {

const QString kDocumentTitle = QStringLiteral("HALVO ORBANESpectro REPORT");
const QString kKeywords = QStringLiteral("HALVO ORBANESpectro");

// Left and right limits of the rules and the text. A4 is 595 points wide, so about 25 points stay
// free on either side.
constexpr double kLeft = 24;
constexpr double kRight = 570;
// Content stops above the lower rule (y 758, 2 pt wide); what does not fit goes on a new page whose
// content starts at y 30 (the frame is on the first page only).
constexpr double kContentBottom = 754;
constexpr double kNextPageTop = 30;

QString xmlEscaped(const QString &s) { return s.toHtmlEscaped(); }

// The document's XMP packet: the information dictionary Qt writes holds title and creator only, so
// subject, author and keywords travel here.
QByteArray xmpMetadata(const QString &author) {
    // Escaping comes before the insertion, since the author comes from outside and a bare & or <
    // would break the XML. The three values go in with a single arg call, so a "%2" inside one of
    // them is not replaced in turn.
    const QString t = xmlEscaped(kDocumentTitle), a = xmlEscaped(author), k = xmlEscaped(kKeywords);
    const QString x =
        QStringLiteral("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                       "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                       "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
                       "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
                       "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:description>\n"
                       "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>\n"
                       "<pdf:Keywords>%3</pdf:Keywords>\n"
                       "<xmp:CreatorTool>%2</xmp:CreatorTool>\n"
                       "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>")
            .arg(t, a, k);
    return x.toUtf8();
}

// One document being built in memory: an A4 portrait writer without margins at 72 dots per inch, so
// the painter's unit is the point and its origin the page's top-left corner. finish() writes the
// bytes through a temporary file next to the target.
class Document {
public:
    // The buffer must be open before anything is written, and resolution and page layout must be
    // set before the painter begins, because begin opens the first page with them. If begin fails
    // the painter stays inactive, which ok() reports; callers test that before they draw.
    explicit Document(const ReportInfo &info) : m_buffer(&m_bytes) {
        m_buffer.open(QIODevice::WriteOnly);
        m_writer = std::make_unique<QPdfWriter>(&m_buffer);
        m_writer->setResolution(72);
        m_writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                            QPageLayout::Point));
        m_writer->setTitle(kDocumentTitle);
        m_writer->setCreator(info.author);
        m_writer->setDocumentXmpMetadata(xmpMetadata(info.author));
        m_family = chooseReportFont(info.language);
        if (m_painter.begin(m_writer.get()))
            m_painter.setFont(reportFont(m_family, 7));
    }

    bool ok() const { return m_painter.isActive(); }
    QPainter &painter() { return m_painter; }
    const QString &family() const { return m_family; }
    void setFont(double size, bool bold = false, bool italic = false) {
        m_painter.setFont(reportFont(m_family, size, bold, italic));
    }

    // A new page when y + height would reach into the footer; returns the y to draw at.
    double room(double y, double height) {
        // Content may end exactly on the limit: y 700 with height 54 reaches 754 and stays, while
        // height 55 moves to y 30 of a new page.
        if (y + height <= kContentBottom)
            return y;
        m_writer->newPage();
        return kNextPageTop;
    }
    void newPage() { m_writer->newPage(); }

    Result finish(const QString &fn) {
        // The order matters: ending the painter completes the document, the writer goes while the
        // buffer it points to is still open, and only then does m_bytes hold everything that
        // belongs in the file. When the painter cannot end, the target is not touched.
        if (!m_painter.end())
            return Result::failure(QStringLiteral("%1: the PDF document could not be made").arg(fn));
        m_writer.reset();
        m_buffer.close();
        const files::WriteResult w = files::writeFile(fn, m_bytes);
        if (!w)
            return Result::failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fn), w.error));
        return Result::success();
    }

private:
    // The order of these members is needed: the buffer writes into the bytes, the writer into the
    // buffer, and the painter draws on the writer. Destruction runs backwards, so a document
    // dropped without finish() ends its painter before the writer and buffer go.
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    QString m_family;
};

// Pictures go into the document without transparency, on white as on the paper.
void drawPicture(QPainter &p, const QImage &image, const QRectF &target) {
    if (image.isNull())
        return;
    if (!image.hasAlphaChannel()) {
        p.drawImage(target, image);
        return;
    }
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter f(&flat);
    f.drawImage(0, 0, image);
    f.end();
    p.drawImage(target, flat);
}

// The customer lines of "PrintText.txt" in the program folder (at most five; a shorter file gives
// the lines it has).
QStringList printTextLines(const QString &homedir) {
    QFile f(QDir(homedir).filePath(QStringLiteral("PrintText.txt")));
    // An empty folder name would make the path relative to the current directory, so it gives no
    // lines at all.
    if (homedir.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    QString text = settings::decodeText(f.read(64 * 1024));
    // Pairs are replaced before single carriage returns; the other way round, "\r\n" would become
    // two line ends and leave a blank line after each line of text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A line end at the end of the file yields one empty last entry, which is not a line. Blank
    // lines in the middle stay and keep their place on the page.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The limit must not exceed the number of positions in EmptyDoc's lineY table, which is
    // indexed by these lines.
    return lines.mid(0, 5);
}

bool isLetterOrDigitText(const QString &s) {
    if (s.isEmpty())
        return false;
    // The limit of 128 leaves only ASCII letters and digits. Accented letters fail, as do dots,
    // slashes and spaces.
    for (const QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    return true;
}

} // namespace

void setMakerFromIni(ReportInfo &info, const settings::IniFile &ini) {
    const QString about = QStringLiteral("ABOUT");
    const QString company = ini.readString(about, QStringLiteral("COMPANY"), QStringLiteral("ORBANE"), 256);
    const QString web = ini.readString(about, QStringLiteral("WEB"), QString(), 256);
    const QString mail = ini.readString(about, QStringLiteral("MAIL"), QString(), 256);
    QStringList parts;
    // Blank parts are left out, so the line has no doubled separators: a company and a mail
    // address without a web address are joined by a single gap. The web address also becomes the
    // author, which Document stores as the PDF's creator.
    for (const QString &s : {company, web, mail})
        if (!s.trimmed().isEmpty())
            parts << s.trimmed();
    info.companyLine = parts.join(QStringLiteral("   "));
    info.author = web.trimmed();
}

int logoCount() { return 2; }

QImage brandLogo(int brand) {
    // An unknown brand falls back to the first scheme. logoCount() must match the number of
    // entries in the table below, since it is what keeps the index inside it.
    if (brand < 0 || brand >= logoCount())
        brand = 0;
    struct Scheme {
        QColor back, text, accent;
    };
    static const Scheme schemes[] = {
        {QColor(255, 255, 255), QColor(0x1f, 0x3a, 0x68), QColor(0xf2, 0x8c, 0x28)},
        {QColor(0x12, 0x5e, 0x4a), QColor(255, 255, 255), QColor(0xe8, 0xd4, 0x4d)},
    };
    const Scheme &s = schemes[brand];
    QImage img(144, 73, QImage::Format_RGB32);
    img.fill(s.back);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QString family = chooseReportFont(QString());
    QFont big(family);
    big.setPixelSize(28);
    big.setBold(true);
    p.setFont(big);
    p.setPen(s.text);
    p.drawText(QRect(0, 6, 144, 38), Qt::AlignCenter, QStringLiteral("ORBANE"));
    // A band in the accent colour under the word, the instrument's line under it.
    p.fillRect(QRectF(14, 46, 116, 4), s.accent);
    QFont small(family);
    small.setPixelSize(10);
    small.setBold(true);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(small);
    p.drawText(QRect(0, 52, 144, 16), Qt::AlignCenter, QStringLiteral("SPECTRO"));
    return img;
}

// Index 1 gives a white check mark on green, 2 a white cross on red, and other values a fully
// transparent picture. The corners around the disc are transparent too; drawPicture lays them on
// white. The reports scale the 26 pixels down to 16 points.
QImage tolIcon(int index) {
    QImage img(26, 26, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (index != 1 && index != 2)
        return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = index == 1 ? QColor(0x1e, 0x9e, 0x3a) : QColor(0xd3, 0x20, 0x20);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(1, 1, 24, 24));
    QPen pen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (index == 1) {
        QPainterPath check;
        check.moveTo(7, 13.5);
        check.lineTo(11.5, 18);
        check.lineTo(19.5, 8.5);
        p.drawPath(check);
    } else {
        p.drawLine(QPointF(8.5, 8.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 8.5), QPointF(8.5, 17.5));
    }
    return img;
}

// An invalid date gives an empty string, so the caption before it then stands alone.
QString reportDate(const QDate &d) { return d.toString(QStringLiteral("yyyy.MM.dd")); }

QDate validUntil(const QDate &d) {
    if (!d.isValid())
        return d;
    // The same day two years later, held to the length of that month: 29 February 2024 gives 28
    // February 2026, where the plain day would make an invalid date.
    const int year = d.year() + 2;
    const QDate first(year, d.month(), 1);
    return QDate(year, d.month(), qMin(d.day(), first.daysInMonth()));
}

// The language selects a writing system and a list of preferred families; the first one that is
// installed and supports that system wins. An empty or unlisted language counts as Latin, which is
// what the chart pictures and the logo ask for. The font database needs a running QGuiApplication,
// also on the command line.
QString chooseReportFont(const QString &language) {
    const QString lang = language.trimmed().toUpper();
    const QStringList installed = QFontDatabase::families();
    // Compares without regard to case but returns the database's own spelling, which the later
    // lookups are given.
    auto installedName = [&installed](const QString &name) {
        for (const QString &f : installed)
            if (f.compare(name, Qt::CaseInsensitive) == 0)
                return f;
        return QString();
    };
    QFontDatabase::WritingSystem ws = QFontDatabase::Latin;
    QStringList preferred;
    if (lang.startsWith(QLatin1String("JAPAN")) || lang == QStringLiteral("日本語")) {
        ws = QFontDatabase::Japanese;
        preferred = {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                     QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")};
    } else if (lang.startsWith(QLatin1String("CHINESE")) || lang == QStringLiteral("中文")) {
        ws = QFontDatabase::SimplifiedChinese;
        preferred = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC"),
                     QStringLiteral("Noto Sans SC"), QStringLiteral("Droid Sans Fallback")};
    } else if (lang.startsWith(QLatin1String("KOREAN"))) {
        ws = QFontDatabase::Korean;
        preferred = {QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans KR"),
                     QStringLiteral("Droid Sans Fallback")};
    } else {
        if (lang.startsWith(QLatin1String("RUSS")) || lang.startsWith(QLatin1String("UKRAIN")) ||
            lang.startsWith(QLatin1String("BULGAR")))
            ws = QFontDatabase::Cyrillic;
        else if (lang.startsWith(QLatin1String("GREEK")))
            ws = QFontDatabase::Greek;
        // Latin, Cyrillic and Greek share this list. The writing system test in the loop below
        // passes over a family that lacks the wanted script.
        preferred = {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans")};
    }
    for (const QString &name : preferred) {
        const QString f = installedName(name);
        if (!f.isEmpty() && QFontDatabase::writingSystems(f).contains(ws))
            return f;
    }
    // Any sans family that writes the language, then the system's own.
    const QStringList writing = QFontDatabase::families(ws);
    for (const QString &f : writing)
        if (f.contains(QLatin1String("Sans")) && !QFontDatabase::isPrivateFamily(f))
            return f;
    if (!writing.isEmpty())
        return writing.first();
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// At the document's 72 dots per inch one font point equals one painter unit, so text sizes and
// page positions share the same scale.
QFont reportFont(const QString &family, double size, bool bold, bool italic) {
    QFont f(family);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    // Positions are computed from the font's design widths; hinting would make them disagree with
    // what a viewer draws.
    f.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures for scripts that need no shaping: "fi" stays two letters that a reader can search
    // and copy.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// Here y is the top of the line, while drawText takes the baseline, hence the added ascent: y 24
// with an ascent of 11 draws at 35. The metrics are taken for the painter's device, because the
// screen's resolution would give other sizes.
void drawTextAt(QPainter &p, const QString &s, double x, double y) {
    if (s.isEmpty())
        return;
    const QFontMetricsF fm(p.font(), p.device());
    p.drawText(QPointF(x, y + fm.ascent()), s);
}

// Returns the left edge of the text, so that a caller can place something before it. A text 100
// points wide that ends at 570 starts at 470.
double RightTextOut(QPainter &p, const QString &s, double xrpos, double y) {
    const QFontMetricsF fm(p.font(), p.device());
    const double x = xrpos - fm.horizontalAdvance(s);
    drawTextAt(p, s, x, y);
    return x;
}

// The rule is centred on y, so at y 90 with width 2 it covers 89 to 91, and flat caps end it
// exactly at the margins. The pen goes back to black because text is drawn with it too. The result
// lies 3 points further down: 90 + 2 + 3 = 95.
int DrawLinePDF(QPainter &p, int y, double width) {
    p.setPen(QPen(QColor(128, 128, 128), width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(kLeft, y), QPointF(kRight, y));
    p.setPen(QPen(Qt::black));
    return qRound(width + y + 3);
}

// Takes the font family from the painter's current font, so the document's font must already be
// set. The value 1 or 2 of isCal selects the caption of the date line, and other values leave that
// line out. On return the pen is black, the font is 7 points, and the result is the y at which
// content begins.
int EmptyDoc(QPainter &p, const QString &fn, const QString &title, const QString &device, const QImage &logo,
             int isCal, const ReportInfo &info) {
    const QString family = p.font().family();
    p.setPen(Qt::black);
    // A null logo has height 0 and is skipped, which also avoids the division by zero. Logos are
    // scaled to 50 points high with their right edge at 550: 144 x 73 pixels become 99 points wide
    // and start at 451.
    if (logo.height() > 0) {
        const double w = qRound(logo.width() * 50.0 / logo.height());
        drawPicture(p, logo, QRectF(550 - w, 24, w, 50));
    }
    p.setFont(reportFont(family, 12, true));
    drawTextAt(p, title, kLeft, 24);
    p.setFont(reportFont(family, 7, true, true));
    drawTextAt(p, device, kLeft, 40);
    const QDate date = info.adt.date();
    if (isCal == 1)
        drawTextAt(p, QStringLiteral("Calibration date: ") + reportDate(date), kLeft, 49);
    else if (isCal == 2)
        drawTextAt(p, QStringLiteral("Verify date: ") + reportDate(date), kLeft, 49);
    drawTextAt(p, QStringLiteral("valid until date: ") + reportDate(validUntil(date)), kLeft, 58);

    p.setFont(reportFont(family, 7));
    // Two customer lines go under the dates in the head, the other three below the company line in
    // the footer. Blank lines in the file can thus be used to reach a later position.
    static const double lineY[] = {67, 76, 774, 783, 792};
    const QStringList lines = printTextLines(info.homedir);
    for (int i = 0; i < lines.size(); ++i)
        drawTextAt(p, lines[i], kLeft, lineY[i]);

    DrawLinePDF(p, 90, 2);
    DrawLinePDF(p, 758, 2);

    p.setFont(reportFont(family, 6));
    // Cleaning the path drops a trailing slash. The protocol passes a folder here, and "out/A12/"
    // would otherwise give an empty name instead of "A12".
    const QString name = QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(fn))).fileName();
    // The company line ends before the file name begins: a long one is shortened, never overprinted.
    const double nameLeft = kRight - p.fontMetrics().horizontalAdvance(name);
    // Keeps 12 points between the two texts. A file name 100 points wide begins at 470 and leaves
    // 470 - 24 - 12 = 434; one wider than the page leaves 0 rather than a negative width.
    const int room = std::max(0, static_cast<int>(nameLeft - kLeft - 12));
    drawTextAt(p, p.fontMetrics().elidedText(info.companyLine, Qt::ElideRight, room), kLeft, 765);
    RightTextOut(p, name, kRight, 765);
    p.setFont(reportFont(family, 7));
    return 94;
}

Result createVerifyReport(const QString &fn, const ReportInfo &info, const VerifyReportContent &content) {
    Document d(info);
    if (!d.ok())
        return Result::failure(QStringLiteral("%1: the PDF document could not be started").arg(fn));
    QPainter &p = d.painter();
    double y = EmptyDoc(p, fn, QStringLiteral("Verification Certificate"), info.device, brandLogo(info.brand), 2, info);
    d.setFont(10, true);
    drawTextAt(p, content.targetCaption, kLeft, y);
    drawTextAt(p, content.target, 200, y);
    y += 14;
    drawTextAt(p, content.refDeviceCaption, kLeft, y);
    drawTextAt(p, content.refDevice, 200, y);
    y += 14;
    const QImage &chart = content.chart;
    if (!chart.isNull()) {
        // The chart fills x 24 to 344 and does not move y, because the modes are listed beside it
        // from x 380 at the same height. A chart of 640 x 400 pixels becomes 200 points high.
        if (chart.width() > 0 && chart.height() > 0)
            drawPicture(p, chart, QRectF(kLeft, y, 320, 320.0 * chart.height() / chart.width()));
        // A mode takes 36 points plus 10 for each of its rows, so three rows take 66. The first
        // row is bold as the heading of the others, and cells beyond the third column are not
        // drawn.
        for (const VerifyReportContent::Mode &mode : content.modes) {
            d.setFont(10, true);
            drawTextAt(p, mode.label, 380, y);
            y += 12;
            drawTextAt(p, mode.dE, 380, y);
            drawTextAt(p, mode.tolerance, 430, y);
            y += 14;
            for (int r = 0; r < mode.rows.size(); ++r) {
                d.setFont(8, r == 0);
                static const double columnX[] = {380, 500, 550};
                for (int c = 0; c < 3 && c < mode.rows[r].size(); ++c)
                    drawTextAt(p, mode.rows[r][c], columnX[c], y);
                y += 10;
            }
            y += 10;
        }
    }
    // The verdict sits 20 points below y, so room is asked for that place and the 20 is taken off
    // again for the lines below. From y 730 it would end at 766, past the limit: a new page gives
    // 30, y becomes 10, and the icon lands at 30.
    y = d.room(y + 20, 16) - 20;
    drawPicture(p, tolIcon(content.pass ? 1 : 2), QRectF(370, y + 20, 16, 16));
    d.setFont(12, true);
    drawTextAt(p, content.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"), 450, y + 20);
    return d.finish(fn);
}

Result createCalibrationReport(const QString &fn, const ReportInfo &info, const CalibrationReportContent &content) {
    Document d(info);
    if (!d.ok())
        return Result::failure(QStringLiteral("%1: the PDF document could not be started").arg(fn));
    QPainter &p = d.painter();
    double y = EmptyDoc(p, fn, QStringLiteral("Calibration Certificate"), info.device, brandLogo(info.brand), 1, info);
    // The first three pictures belong to the glasses and the fourth is content.vis, which has no
    // peak values beside it. A missing picture is skipped together with its values and takes no
    // space.
    for (int i = 0; i < 4; ++i) {
        const QImage &picture = i < 3 ? content.glasses[i].picture : content.vis;
        if (picture.isNull() || picture.width() <= 0)
            continue;
        // Width is fixed at 320 points and the height follows the proportions: 1024 x 600 pixels
        // give 187.5. Asking for the whole height keeps a picture on one page.
        const double h = 320.0 * picture.height() / picture.width();
        y = d.room(y, h);
        drawPicture(p, picture, QRectF(kLeft, y, 320, h));
        if (i < 3) {
            const CalibrationReportContent::Glass &g = content.glasses[i];
            d.setFont(9, true);
            drawTextAt(p, QStringLiteral("Peak Target"), 370, y);
            drawTextAt(p, QStringLiteral("Peak Measured"), 450, y);
            d.setFont(9);
            drawTextAt(p, g.target, 370, y + 12);
            drawTextAt(p, g.position, 450, y + 12);
            drawTextAt(p, g.height, 450, y + 24);
        }
        y += qRound(h) + (i == 0 ? 20 : 10);
    }
    y = d.room(y + 20, 16) - 20;
    // The verdict is fixed here, unlike in the verification certificate, which chooses it by
    // content.pass.
    drawPicture(p, tolIcon(1), QRectF(370, y + 20, 16, 16));
    d.setFont(12, true);
    drawTextAt(p, QStringLiteral("PASS"), 450, y + 20);
    return d.finish(fn);
}

const QStringList &calibrationPictureSuffixes() {
    // The calibration pictures are named by the core, which saves them.
    static const QStringList s = [] {
        QStringList l;
        // Counts up until the first empty suffix, so the numbers have to be contiguous from 0. The
        // list is built once, on first use.
        for (int k = 0; !verify::calibrationPictureSuffix(k).isEmpty(); ++k)
            l << verify::calibrationPictureSuffix(k);
        return l;
    }();
    return s;
}

Result createInternalCalreport(const QString &folder, const QString &sn, const ReportInfo &info, QString *fileName) {
    // The serial becomes part of file names: letters and digits only, so it cannot leave the folder.
    if (!isLetterOrDigitText(sn))
        return Result::failure(QStringLiteral("serial number \"%1\": only letters and digits make a file name").arg(sn));
    if (!QDir().mkpath(folder))
        return Result::failure(QStringLiteral("%1: the folder cannot be created").arg(QDir::toNativeSeparators(folder)));
    const QDir dir(folder);
    const QString fn = dir.filePath(sn + QStringLiteral("_ORBANE Calibration Report.pdf"));
    Document d(info);
    if (!d.ok())
        return Result::failure(QStringLiteral("%1: the PDF document could not be started").arg(fn));
    QPainter &p = d.painter();
    // The footer names the folder: the protocol documents the pictures that lie there.
    double y = EmptyDoc(p, folder, QStringLiteral("Calibration protocol"), QStringLiteral("ORBANE") + sn, brandLogo(0),
                        1, info);
    // Four pictures to a page; the next page begins only when a picture is left for it.
    bool pageFull = false;
    const QStringList &suffixes = calibrationPictureSuffixes();
    // Pictures that are absent or cannot be read are skipped, but k still counts them. The number
    // printed beside a picture is therefore its place in the suffix list, not its place on the
    // page.
    for (int k = 0; k < suffixes.size(); ++k) {
        const QString name = sn + suffixes[k];
        const QImage picture(dir.filePath(name));
        if (picture.isNull() || picture.height() <= 0)
            continue;
        if (pageFull) {
            d.newPage();
            y = kNextPageTop;
            pageFull = false;
        }
        // Height is fixed at 120 points here and the width follows: 1024 x 600 pixels become 204.8
        // points, well short of the caption at 350.
        const double w = 120.0 * picture.width() / picture.height();
        drawPicture(p, picture, QRectF(kLeft, y, w, 120));
        d.setFont(5);
        drawTextAt(p, QString::number(k) + QLatin1Char(':') + name, 350, y);
        y += 130;
        // A picture takes 130 points. The first page starts at 94 and reaches 614 after four, a
        // later one starts at 30 and reaches 550; after three they stand at 484 and 420, so 500
        // separates the two cases on both kinds of page.
        pageFull = y > 500;
    }
    // The name is handed out before the file is written, so it is also set when finish fails; the
    // Result tells whether the file exists. Earlier failures leave it unchanged.
    if (fileName)
        *fileName = fn;
    return d.finish(fn);
}

} // namespace orbane::report
