// The documents are read back with pdftotext -bbox: each word's yMin (the top of its text) is compared
// with the position the layout gives, within kTol points; right-aligned texts compare xMax.

#include "pdftools.h"

#include "files/atomicfile.h"
#include "report/chartpicture.h"
#include "report/pdfreports.h"
#include "settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <unistd.h>

using namespace orbane;
using namespace orbane::report;

namespace {

// Well below the 9 points between neighbouring header lines (49, 58, 67, 76), so a text printed
// one line too high or too low still fails.
constexpr double kTol = 1.0;

// A macro rather than a function, so that a missing word ends the calling test itself and the
// reported line is the caller's. The ASSERT returns without a value, so this fits only inside
// functions returning void. The do/while makes it a single statement, usable as the body of a for
// without braces. The argument for the text is expanded several times and should have no side
// effects.
#define EXPECT_AT(words, text, page, x, y)                                                                             \
    do {                                                                                                               \
        const auto w_ = findWord(words, text, page);                                                                   \
        ASSERT_TRUE(w_.has_value()) << "missing word " << QString(text).toStdString();                                 \
        EXPECT_NEAR(w_->xMin, x, kTol) << QString(text).toStdString();                                                 \
        EXPECT_NEAR(w_->yMin, y, kTol) << QString(text).toStdString();                                                 \
    } while (0)

// Checks the top only, for words that follow others on their line: the left edge of "sn00123"
// depends on how wide the device name before it turns out in the chosen font.
#define EXPECT_TOP(words, text, page, y)                                                                               \
    do {                                                                                                               \
        const auto w_ = findWord(words, text, page);                                                                   \
        ASSERT_TRUE(w_.has_value()) << "missing word " << QString(text).toStdString();                                 \
        EXPECT_NEAR(w_->yMin, y, kTol) << QString(text).toStdString();                                                 \
    } while (0)

// WriteOnly truncates, so an older and longer file leaves no tail behind. The bytes are flushed
// and the file closed when f goes out of scope. A failed open returns from this helper only: the
// test is marked as failed but carries on.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The pixels of a new QImage are uninitialised, so the fill is what gives the picture a defined
// content.
QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Fixture for the tests that write documents. gtest builds a new object for each test, so each one
// starts with an empty temporary folder and a fresh info that it may alter, as the company line
// test does.
class PdfReports : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a machine without the tool
        // gives this one message instead of a row of missing words.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            << "pdftotext (poppler-utils) is needed to read the documents back";
        ASSERT_TRUE(dir.isValid());
        // ORBANE_REPORT_TEST_KEEP=1 keeps the documents for a look (the folder is printed).
        if (qEnvironmentVariableIsSet("ORBANE_REPORT_TEST_KEEP")) {
            dir.setAutoRemove(false);
            std::printf("documents in %s\n", qPrintable(dir.path()));
        }
        // The same folder that path() gives, with a closing slash. The tests put PrintText.txt
        // here for the report to pick up.
        info.homedir = dir.path() + QLatin1Char('/');
        info.device = QStringLiteral("ORBANE Spectro sn00123");
        // A leap day on purpose: two years later there is no 29 February, so the "valid" line has
        // to fall back to 2026.02.28.
        info.adt = QDateTime(QDate(2024, 2, 29), QTime(10, 30));
        info.language = QStringLiteral("English");
        // Three parts separated by three blanks. The first word, "Maker", occurs nowhere else in
        // the texts given here, so finding it locates the start of the footer line.
        info.companyLine = QStringLiteral("Maker   www.orbane.example   service@orbane.example");
        info.author = QStringLiteral("www.orbane.example");
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    // Eight, eight and four rows of three distinct cells ("F256r0c1" ...), the first a heading.
    static VerifyReportContent verifyContent(bool withChart, bool pass) {
        VerifyReportContent c;
        c.target = QStringLiteral("Target000123");
        c.refDevice = QStringLiteral("Reference00042");
        // Without the chart c.chart stays a null image, while the modes below are filled in all
        // the same. The certificate without a chart can therefore prove that their rows are left
        // out, not just absent from the input.
        if (withChart) {
            ChartModel chart(QStringLiteral("verify"), 2);
            chart.series(0).title = QStringLiteral("target");
            chart.series(0).kind = ChartSeries::Area;
            chart.series(0).colour = 0x3060c0;
            chart.series(0).transparency = 70;
            chart.series(1).title = QStringLiteral("measured");
            chart.series(1).colour = 0xd02020;
            // Two bell curves sampled in steps of 5. The first reaches its 1000 at x = 450; the
            // second has its centre at 452, between two samples, so its largest point is 950 *
            // exp(-4 / 800), about 945, at x = 450.
            for (int x = 380; x <= 780; x += 5) {
                chart.addPoint(0, x, 1000 * std::exp(-(x - 450) * (x - 450) / 800.0));
                chart.addPoint(1, x, 950 * std::exp(-(x - 452) * (x - 452) / 800.0));
            }
            // yMax is not set, so the left axis is scaled to the largest value in the chart.
            ChartPictureOptions o;
            o.xMin = 380;
            o.xMax = 780;
            c.chart = chartPicture(chart, o);
        }
        const char *labels[] = {"F256", "F365", "VIS"};
        // With eight rows a block takes 26 points down to its first row, 80 for the rows and 10 of
        // space: 116, the step between the labels at 122, 238 and 354.
        const int rows[] = {8, 8, 4};
        for (int m = 0; m < 3; ++m) {
            c.modes[m].label = QString::fromLatin1(labels[m]);
            // Gives "dE0:0.4", "dE1:0.4" and "dE2:0.4". There is no blank inside, because
            // pdftotext splits at blanks and the tests look the whole text up as one word; the
            // number keeps the three apart.
            c.modes[m].dE = QStringLiteral("dE%1:0.4").arg(m);
            c.modes[m].tolerance = QStringLiteral("dE <1.5");
            for (int r = 0; r < rows[m]; ++r) {
                QStringList cells;
                // For the second mode, row 2 and column 0 this gives "F365r2c0". Being unique and
                // free of blanks, a cell found in the document can only be the one meant.
                for (int col = 0; col < 3; ++col)
                    cells << QStringLiteral("%1r%2c%3").arg(c.modes[m].label).arg(r).arg(col);
                c.modes[m].rows << cells;
            }
        }
        c.pass = pass;
        return c;
    }

    QTemporaryDir dir;
    ReportInfo info;
};

// The fullest form of the certificate: customer text, chart, mode grid and verdict on one page.
// Positions are absolute points from the top left of the page, so a change to the layout constants
// has to be followed here.
TEST_F(PdfReports, VerificationCertificateWithChartPlacesFrameGridAndVerdict) {
    // Five lines with Windows line ends. The first two belong in the header at 67 and 76, the
    // other three in the footer at 774, 783 and 792, under the company line at 765.
    writeBytes(path(QStringLiteral("PrintText.txt")), "Customer A\r\nHall 2\r\nLine3\r\nLine4\r\nLine5\r\n");
    const QString fn = path(QStringLiteral("00123_verify.pdf"));
    const VerifyReportContent content = verifyContent(true, true);
    const Result r = createVerifyReport(fn, info, content);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QList<PdfWord> words = pdfWords(fn);

    EXPECT_AT(words, QStringLiteral("Verification"), 1, 24, 24);
    EXPECT_AT(words, QStringLiteral("ORBANE"), 1, 24, 40);
    EXPECT_TOP(words, QStringLiteral("sn00123"), 1, 40);
    EXPECT_AT(words, QStringLiteral("Verify"), 1, 24, 49);
    // Label and date stand on one line, so their tops are compared exactly, without the tolerance.
    EXPECT_EQ(findWord(words, QStringLiteral("2024.02.29"))->yMin, findWord(words, QStringLiteral("Verify"))->yMin);
    // 29 February two years on is 28 February.
    EXPECT_AT(words, QStringLiteral("valid"), 1, 24, 58);
    // value() throws when the date is missing, which gtest by default reports as a failure of this
    // test.
    EXPECT_NEAR(findWord(words, QStringLiteral("2026.02.28")).value().yMin, 58, kTol);
    EXPECT_AT(words, QStringLiteral("Customer"), 1, 24, 67);
    EXPECT_AT(words, QStringLiteral("Hall"), 1, 24, 76);
    EXPECT_AT(words, QStringLiteral("Line3"), 1, 24, 774);
    EXPECT_AT(words, QStringLiteral("Line4"), 1, 24, 783);
    EXPECT_AT(words, QStringLiteral("Line5"), 1, 24, 792);
    EXPECT_AT(words, QStringLiteral("Maker"), 1, 24, 765);

    // The label is checked by its height only; the names to its right start in a column of their
    // own at x = 200, with 14 points between the two lines.
    EXPECT_TOP(words, QStringLiteral("TARGET:"), 1, 94);
    EXPECT_AT(words, QStringLiteral("Target000123"), 1, 200, 94);
    EXPECT_AT(words, QStringLiteral("Reference00042"), 1, 200, 108);

    // Mode labels at 122, 238, 354, their dE lines 12 below, the rows from 148, 264, 380 in steps of 10.
    const double labelY[] = {122, 238, 354};
    const double columnX[] = {380, 500, 550};
    // For the second mode the label is at 238, the dE line at 250 and the last of its eight rows
    // at 238 + 26 + 70 = 334, which leaves room before the next label at 354.
    for (int m = 0; m < 3; ++m) {
        const auto &mode = content.modes[m];
        EXPECT_AT(words, mode.label, 1, 380, labelY[m]);
        EXPECT_AT(words, mode.dE, 1, 380, labelY[m] + 12);
        for (int r = 0; r < mode.rows.size(); ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_AT(words, mode.rows[r][c], 1, columnX[c], labelY[m] + 26 + 10 * r);
    }
    // The last block has only four rows, ending with the one at 380 + 30 = 410, and the verdict
    // follows at 450. The word for the other verdict must not appear at all.
    EXPECT_AT(words, QStringLiteral("PASS"), 1, 450, 450);
    EXPECT_FALSE(findWord(words, QStringLiteral("FAIL")));

    const auto name = findWord(words, QStringLiteral("00123_verify.pdf"));
    ASSERT_TRUE(name);
    // The name is right-aligned, so its right edge is the fixed one. It shares the footer line at
    // 765 with the company line on the left.
    EXPECT_NEAR(name->xMax, 570, kTol);
    EXPECT_NEAR(name->yMin, 765, kTol);

    EXPECT_EQ(pdfPages(fn), 1);
    EXPECT_EQ(pdfInfo(fn, QStringLiteral("Title")), QStringLiteral("HALVO ORBANESpectro REPORT"));
    // The author from info ends up in the Creator entry of the document's properties.
    EXPECT_EQ(pdfInfo(fn, QStringLiteral("Creator")), info.author);
    // Logo, chart and symbol.
    EXPECT_EQ(pdfImages(fn).size(), 3);
    const QStringList fonts = pdfFonts(fn);
    // An empty list would let the loop below pass without having looked at a single font.
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString &f : fonts)
        EXPECT_TRUE(f.contains(QLatin1String(" yes "))) << "font not embedded: " << f.toStdString();
}

// The two cases cover both verdicts, and at the same time a file name of one word and one of many.
// With the chart and the grid gone, the verdict moves up from 450 to 142.
TEST_F(PdfReports, VerificationCertificateWithoutChartHasOnlyHeaderAndVerdict) {
    struct Case {
        bool pass;
        QString name;
    } cases[] = {
        {false, QStringLiteral("00123_verify.pdf")},
        {true, QStringLiteral("a rather long file name of a verification certificate 2024-02-29 10-30-00.pdf")},
    };
    for (const Case &c : cases) {
        const QString fn = path(c.name);
        ASSERT_TRUE(createVerifyReport(fn, info, verifyContent(false, c.pass)).ok);
        const QList<PdfWord> words = pdfWords(fn);
        EXPECT_AT(words, c.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"), 1, 450, 142);
        // The content does hold this mode and its rows, so their absence shows that the grid is
        // printed only together with the chart.
        EXPECT_FALSE(findWord(words, QStringLiteral("F256")));
        EXPECT_FALSE(findWord(words, QStringLiteral("F256r0c0")));
        EXPECT_EQ(pdfImages(fn).size(), 2); // logo and symbol
        // The footer's file name ends at x = 570, whatever its length.
        const QString last = c.name.section(QLatin1Char(' '), -1);
        // pdftotext splits the name at its blanks, so only the last word touches the right margin:
        // "10-30-00.pdf" for the long name. The short name has no blank, and section() returns it
        // whole.
        const auto w = findWord(words, last);
        ASSERT_TRUE(w) << last.toStdString();
        EXPECT_NEAR(w->xMax, 570, kTol) << c.name.toStdString();
        EXPECT_NEAR(w->yMin, 765, kTol);
        const auto first = findWord(words, c.name.section(QLatin1Char(' '), 0, 0));
        ASSERT_TRUE(first);
        // Even the long name has to start right of x = 300, which leaves the left part of the line
        // to the company line.
        EXPECT_GT(first->xMin, 300);
    }
}

// Company line and file name share one footer line and are together too wide for it. The name has
// to stay whole, and the company line gives way.
TEST_F(PdfReports, ALongCompanyLineIsShortenedBeforeTheFileName) {
    info.companyLine = QStringLiteral("Alphabetical Optical Instruments Manufacturing Company Limited   "
                                      "https://www.example.com/a/rather/long/address   "
                                      "service-and-calibration-department@example.com");
    const QString name = QStringLiteral("a rather long file name of a verification certificate.pdf");
    const QString fn = path(name);
    ASSERT_TRUE(createVerifyReport(fn, info, verifyContent(false, true)).ok);
    const QList<PdfWord> words = pdfWords(fn);
    // The name begins with the single word "a". The company line has an "a" only inside its web
    // address, which is read as part of a longer word, so this match is the start of the name.
    const auto first = findWord(words, QStringLiteral("a"));
    ASSERT_TRUE(first);
    // Finds the right end of the company line: the largest xMax among the words at footer height
    // that end before the name. The extra point in the filter still counts a word reaching
    // slightly into the name, so that the comparison below can fail on it.
    double companyEnd = 0;
    for (const PdfWord &w : words)
        if (std::abs(w.yMin - 765) <= kTol && w.xMax < first->xMin + 1)
            companyEnd = std::max(companyEnd, w.xMax);
    EXPECT_GT(companyEnd, 100) << "the company line is there";
    EXPECT_LT(companyEnd, first->xMin) << "and ends before the file name";
    // The mail address is the last part of the line and therefore the one that is lost.
    EXPECT_FALSE(findWord(words, QStringLiteral("service-and-calibration-department@example.com")));
}

TEST_F(PdfReports, CalibrationCertificatePlacesPicturesAndTextsAndSaysPass) {
    CalibrationReportContent content;
    const char *targets[] = {"405nm", "540nm", "610nm"};
    // Pictures 640 wide and 200, 240 and 280 high become 100, 120 and 140 points high when drawn
    // 320 wide. The different heights show that each place follows from the pictures above it, not
    // from a fixed step.
    for (int i = 0; i < 3; ++i) {
        content.glasses[i].picture = solid(640, 200 + 40 * i, QColor(30 * i, 120, 200));
        content.glasses[i].target = QString::fromLatin1(targets[i]) + QStringLiteral(" ±1nm");
        content.glasses[i].position = QStringLiteral("Pos%1nm").arg(i);
        content.glasses[i].height = QStringLiteral("Height%1AU").arg(i);
    }
    content.vis = solid(640, 300, Qt::yellow);
    // The second case leaves out the middle glass, which shows that the later pictures move up.
    // Both cases write to the same file name, so the second document replaces the first.
    struct Case {
        int missing; // glass left out, -1 none
    } cases[] = {{-1}, {1}};
    for (const Case &c : cases) {
        CalibrationReportContent cc = content;
        if (c.missing >= 0)
            cc.glasses[c.missing].picture = QImage();
        const QString fn = path(QStringLiteral("00123_ORBANE Factory Certificate.pdf"));
        ASSERT_TRUE(createCalibrationReport(fn, info, cc).ok);
        const QList<PdfWord> words = pdfWords(fn);
        EXPECT_AT(words, QStringLiteral("Calibration"), 1, 24, 24);
        EXPECT_NEAR(findWord(words, QStringLiteral("2024.02.29"))->yMin, 49, kTol);
        // Every picture 320 wide: 20 points below the first, 10 below the others.
        double y = 94;
        int drawn = 0;
        // Follows the layout from top to bottom, with the three glasses first and VIS as the
        // fourth. With all pictures their tops are 94, 214, 344 and 494, and y ends at 654.
        // Without the middle glass they are 94, 214 and 364, and y ends at 524.
        for (int i = 0; i < 4; ++i) {
            const QImage &picture = i < 3 ? cc.glasses[i].picture : cc.vis;
            // A null picture takes its texts with it and leaves y unchanged, so the next picture
            // takes over its place.
            if (picture.isNull()) {
                EXPECT_FALSE(findWord(words, QStringLiteral("Pos%1nm").arg(i)));
                continue;
            }
            if (i < 3) {
                // Only the first word of the target text is looked up, since "±1nm" is the same
                // for all three glasses and could not tell them apart.
                EXPECT_AT(words, QString::fromLatin1(targets[i]), 0, 370, y + 12);
                EXPECT_AT(words, QStringLiteral("Pos%1nm").arg(i), 0, 450, y + 12);
                EXPECT_AT(words, QStringLiteral("Height%1AU").arg(i), 0, 450, y + 24);
            }
            // Uses the height scaled to a width of 320 and rounded to whole points: 320 * 200 /
            // 640 = 100, so the first picture moves y from 94 to 214.
            y += qRound(320.0 * picture.height() / picture.width()) + (i == 0 ? 20 : 10);
            ++drawn;
        }
        // Counts whole words spelled exactly "Target". A glass that is drawn brings one and the
        // VIS picture none, so the count drops to 2 when one glass is missing.
        const QList<PdfWord> peakTargets = [&] {
            QList<PdfWord> l;
            for (const PdfWord &w : words)
                if (w.text == QLatin1String("Target"))
                    l << w;
            return l;
        }();
        EXPECT_EQ(peakTargets.size(), c.missing < 0 ? 3 : 2);
        EXPECT_TRUE(words.size() > 0 && findWord(words, QStringLiteral("±1nm")));
        const auto pass = findWord(words, QStringLiteral("PASS"));
        ASSERT_TRUE(pass);
        // The position is checked only if the verdict still fits above y = 754. Here it does in
        // both cases: it is expected at 674 with all pictures and at 544 with one left out.
        if (y + 20 + 16 <= 754) {
            EXPECT_EQ(pass->page, 1);
            EXPECT_NEAR(pass->yMin, y + 20, kTol);
        }
        EXPECT_EQ(pdfImages(fn).size(), drawn + 2); // the pictures, logo and symbol
    }
}

TEST_F(PdfReports, CalibrationCertificateWithTallPicturesContinuesAboveTheFooter) {
    // Four pictures of the main window's shape (320 x 188 points each) do not fit between the rules.
    CalibrationReportContent content;
    // 600 pixels of height at 1024 of width give 187.5 points at a width of 320, rounded to 188.
    // That puts the tops at 94, 302 and 500, and VIS would start at 698 and run far past the limit
    // of 754.
    for (int i = 0; i < 3; ++i) {
        content.glasses[i].picture = solid(1024, 600, QColor(40 * i, 90, 160));
        content.glasses[i].position = QStringLiteral("Pos%1nm").arg(i);
    }
    content.vis = solid(1024, 600, Qt::yellow);
    const QString fn = path(QStringLiteral("tall.pdf"));
    ASSERT_TRUE(createCalibrationReport(fn, info, content).ok);
    EXPECT_EQ(pdfPages(fn), 2);
    const QList<PdfWord> words = pdfWords(fn);
    // B at 94, G9 at 302, R7 at 500 on the first page; VIS would end at 885, so it opens the second
    // page at 30 and the verdict follows it.
    EXPECT_AT(words, QStringLiteral("Pos2nm"), 1, 450, 512);
    const auto pass = findWord(words, QStringLiteral("PASS"));
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->page, 2);
    // On the second page: top margin 30, the VIS picture of 188, the gap of 10 below it, and the
    // 20 in front of the verdict.
    EXPECT_NEAR(pass->yMin, 30 + 188 + 10 + 20, kTol);
    // Four pictures, the logo and the symbol. The logo is not repeated on the second page.
    EXPECT_EQ(pdfImages(fn).size(), 6);
}

// Adds to the fixture a folder of calibration pictures, named by the serial number followed by one
// of calibrationPictureSuffixes(). The index k in that list is the number the report prints in
// front of a caption, so captions can be traced back to files.
class Protocol : public PdfReports {
protected:
    // Writes the pictures k of the list (distinct sizes) into the folder.
    void writePictures(const QString &folder, const QList<int> &present) {
        QDir().mkpath(folder);
        // The widths run from 300 for k = 0 to 410 for k = 11. The format is passed explicitly, so
        // it doesn't depend on the file name's ending. As in writeBytes, a failed ASSERT leaves
        // only this helper.
        for (int k : present)
            ASSERT_TRUE(solid(300 + 10 * k, 150, QColor(20 * k, 100, 150))
                            .save(QDir(folder).filePath(sn + calibrationPictureSuffixes()[k]), "BMP"));
    }
    // The caption of each picture with its page and top.
    QList<PdfWord> captions(const QString &pdf) {
        // A caption such as "0:00123_ORBANE_..." is read as one word. The colon in the search text
        // keeps out the report's own file name, which also starts with the serial number. The list
        // keeps the order of pdfWords, and the tests rely on that when they index it.
        QList<PdfWord> l;
        for (const PdfWord &w : pdfWords(pdf))
            if (w.text.contains(QLatin1String(":00123_ORBANE_")))
                l << w;
        return l;
    }
    const QString sn = QStringLiteral("00123");
};

// Twelve is an exact multiple of the four pictures on a page. This is the case where starting a
// new page after every fourth picture, instead of before the next one, would leave an empty fourth
// page.
TEST_F(Protocol, TwelvePicturesFillThreePagesWithoutATrailingEmptyPage) {
    const QString folder = path(QStringLiteral("FACTORYCALIBRATION"));
    QList<int> all;
    for (int k = 0; k < 12; ++k)
        all << k;
    writePictures(folder, all);
    QString fn;
    // The caller gives only the folder and the serial number; the report chooses its own file name
    // in that folder and returns the full path through the last argument.
    const Result r = createInternalCalreport(folder, sn, info, &fn);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(fn, QDir(folder).filePath(QStringLiteral("00123_ORBANE Calibration Report.pdf")));
    ASSERT_EQ(pdfPages(fn), 3);
    for (int page = 1; page <= 3; ++page)
        EXPECT_FALSE(pdfPageText(fn, page).trimmed().isEmpty()) << "page " << page;
    const QList<PdfWord> c = captions(fn);
    ASSERT_EQ(c.size(), 12);
    // Pictures are 130 points apart. The first page starts at 94, below the header, the later ones
    // at 30.
    const double firstPage[] = {94, 224, 354, 484}, otherPages[] = {30, 160, 290, 420};
    // For k = 5 the caption is expected on page 5 / 4 + 1 = 2 at otherPages[1] = 160.
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(c[k].text, QString::number(k) + QLatin1Char(':') + sn + calibrationPictureSuffixes()[k]);
        EXPECT_EQ(c[k].page, k / 4 + 1) << k;
        EXPECT_NEAR(c[k].yMin, k < 4 ? firstPage[k] : otherPages[k % 4], kTol) << k;
        EXPECT_NEAR(c[k].xMin, 350, kTol);
    }
    const QList<PdfWord> words = pdfWords(fn);
    EXPECT_TOP(words, QStringLiteral("protocol"), 1, 24);
    EXPECT_TRUE(findWord(words, QStringLiteral("ORBANE00123"), 1));
    // The footer names the folder; the frame is on the first page only.
    const auto footer = findWord(words, QStringLiteral("FACTORYCALIBRATION"));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->page, 1);
    EXPECT_NEAR(footer->xMax, 570, kTol);
    EXPECT_FALSE(findWord(words, QStringLiteral("Calibration"), 2));
    EXPECT_EQ(pdfImages(fn).size(), 13); // twelve pictures and the logo
}

// Six of the twelve pictures exist. Captions keep the number from the full list, while page and
// height follow from the place among those present.
TEST_F(Protocol, MissingPicturesCloseUpWithoutGaps) {
    const QString folder = path(QStringLiteral("FACTORYCALIBRATION"));
    const QList<int> present{0, 2, 3, 7, 8, 11};
    writePictures(folder, present);
    QString fn;
    ASSERT_TRUE(createInternalCalreport(folder, sn, info, &fn).ok);
    EXPECT_EQ(pdfPages(fn), 2);
    const QList<PdfWord> c = captions(fn);
    ASSERT_EQ(c.size(), present.size());
    const double tops[] = {94, 224, 354, 484, 30, 160};
    // At i = 4 stands picture 8: its caption starts with "8:", but as the fifth one printed it
    // opens page 2 at 30.
    for (int i = 0; i < present.size(); ++i) {
        EXPECT_TRUE(c[i].text.startsWith(QString::number(present[i]) + QLatin1Char(':'))) << c[i].text.toStdString();
        EXPECT_EQ(c[i].page, i < 4 ? 1 : 2);
        EXPECT_NEAR(c[i].yMin, tops[i], kTol) << i;
    }
}

// The serial number becomes part of the file name, so one with a slash could name a place outside
// the folder, and an empty one names no device.
TEST_F(Protocol, SerialWithPathCharactersIsRefused) {
    const QString folder = path(QStringLiteral("FACTORYCALIBRATION"));
    for (const QString &bad : {QStringLiteral("../x"), QStringLiteral("a/b"), QString()}) {
        const Result r = createInternalCalreport(folder, bad, info);
        EXPECT_FALSE(r.ok) << bad.toStdString();
    }
    // Starting from the calibration folder, "../x" would land in the temporary folder itself,
    // which is why both are searched for documents.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
}

TEST_F(PdfReports, PrintTextPrintsTheLinesItHas) {
    struct Case {
        QByteArray text;
        QStringList words; // first word of each line, in order
    } cases[] = {
        {"Alpha\nBeta\n", {QStringLiteral("Alpha"), QStringLiteral("Beta")}},
        {"One\r\nTwo\r\nThree\r\nFour\r\nFive\r\nSix\r\n",
         {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four"),
          QStringLiteral("Five")}},
        // Windows-1252 from an older editor: "Müller".
        {"M\xfcller\n", {QStringLiteral("Müller")}},
    };
    // The five places in order: two in the header, three in the footer. A sixth line has no place
    // and is dropped.
    const double tops[] = {67, 76, 774, 783, 792};
    for (const Case &c : cases) {
        // In the last case the byte 0xfc is not valid UTF-8, so the text has to be recognised as
        // an 8-bit encoding to come out as "Müller".
        writeBytes(path(QStringLiteral("PrintText.txt")), c.text);
        const QString fn = path(QStringLiteral("print.pdf"));
        ASSERT_TRUE(createVerifyReport(fn, info, verifyContent(false, true)).ok);
        const QList<PdfWord> words = pdfWords(fn);
        for (int i = 0; i < c.words.size(); ++i)
            EXPECT_AT(words, c.words[i], 1, 24, tops[i]);
        // Nothing else in the customer places: only the footer's company line shares the left edge below.
        int customer = 0;
        // Counts the words that start at one of the five places. The company line at 765 is 9
        // points above the nearest, so it is not counted. A leftover line, or a place filled
        // without a text, would make the count exceed the lines expected.
        for (const PdfWord &w : words)
            for (double t : tops)
                if (qAbs(w.yMin - t) < kTol && qAbs(w.xMin - 24) < kTol)
                    ++customer;
        EXPECT_EQ(customer, c.words.size());
        EXPECT_FALSE(findWord(words, QStringLiteral("Six")));
    }
}

TEST_F(PdfReports, FailedWriteNamesTheFileAndLeavesNothingBehind) {
    const QString fn = path(QStringLiteral("locked.pdf"));
    {
        // The failure is in force only while this object lives, so the block limits it to this one
        // write. Failing the rename hits the moment when the finished content is about to take its
        // final name.
        const files::testing::InjectedFailure fail(files::testing::Step::Rename, EACCES);
        const Result r = createVerifyReport(fn, info, verifyContent(false, true));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QStringLiteral("locked.pdf"))) << r.error.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());

    // Every step of the write fails once in turn: the older certificate stays as it was.
    int steps = 0;
    {
        // Without arguments StepWalk makes nothing fail and only counts. The document has the same
        // content as in the loop below, so the count tells how many steps there are to fail.
        const files::testing::StepWalk count;
        ASSERT_TRUE(createVerifyReport(path(QStringLiteral("counted.pdf")), info, verifyContent(false, true)).ok);
        steps = count.steps();
    }
    // Removed so that the folder listing in the loop can demand locked.pdf and nothing else.
    QFile::remove(path(QStringLiteral("counted.pdf")));
    // Guards the loop: with a count of zero it would not run at all and the test would prove
    // nothing.
    EXPECT_GE(steps, 3);
    for (int n = 1; n <= steps; ++n) {
        writeBytes(fn, "old certificate");
        {
            // Lets step n fail with an I/O error. The error has to carry the system's text for it,
            // so the user learns the cause as well as the file.
            const files::testing::StepWalk fail(n, EIO);
            const Result r = createVerifyReport(fn, info, verifyContent(false, true));
            EXPECT_FALSE(r.ok) << "step " << n;
            EXPECT_TRUE(r.error.contains(qt_error_string(EIO))) << r.error.toStdString();
        }
        QFile old(fn);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old certificate")) << "step " << n;
        // The listing must hold the old file alone, so a temporary file left by the failed write
        // would show up here.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("locked.pdf")});
    }
    QFile::remove(fn);

    // An existing file is replaced.
    writeBytes(fn, "old content");
    ASSERT_TRUE(createVerifyReport(fn, info, verifyContent(false, true)).ok);
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF-"));
}

TEST_F(PdfReports, ReadOnlyFolderFailsNamingTheFile) {
    // Permission bits do not stop root from writing, so the failure expected here would not occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: a read-only folder would still be written";
    const QString ro = path(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkpath(ro));
    // The execute bit stays, since without it the folder could not be entered and looking up the
    // file would fail for another reason.
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const Result r = createCalibrationReport(QDir(ro).filePath(QStringLiteral("cert.pdf")), info, {});
    // Write permission comes back before the checks, so the temporary folder can be removed
    // whatever they find.
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("cert.pdf"))) << r.error.toStdString();
    EXPECT_TRUE(QDir(ro).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

// Probes both sides of the valid range: -1, the first index past the end, and one far beyond it.
// The images are compared by their pixels.
TEST(ReportFrame, BrandOutOfRangeGivesLogoZero) {
    const QImage zero = brandLogo(0);
    EXPECT_EQ(zero.size(), QSize(144, 73));
    EXPECT_EQ(brandLogo(-1), zero);
    EXPECT_EQ(brandLogo(logoCount()), zero);
    EXPECT_EQ(brandLogo(99), zero);
    // Makes sure that index 1 exists. With a single logo it would be out of range and give logo 0,
    // and the comparison below would fail for the wrong reason.
    ASSERT_GE(logoCount(), 2);
    EXPECT_NE(brandLogo(1), zero);
}

// Value 1 gives the pass symbol and 2 the fail symbol; 0 gives a picture that is transparent at
// its centre. The size is asserted first so that the points read below lie inside the image.
TEST(ReportFrame, ToleranceSymbolsAreGreenPassAndRedFail) {
    const QImage pass = tolIcon(1), fail = tolIcon(2);
    ASSERT_EQ(pass.size(), QSize(26, 26));
    ASSERT_EQ(fail.size(), QSize(26, 26));
    // A point of the disc beside the mark.
    const QColor p = pass.pixelColor(13, 4), f = fail.pixelColor(13, 4);
    EXPECT_GT(p.green(), 2 * p.red());
    EXPECT_GT(f.red(), 2 * f.green());
    EXPECT_EQ(qAlpha(tolIcon(0).pixel(13, 13)), 0);
}

// The rule is the same day two years on, or 28 February where that day does not exist. It does not
// work the other way round: 28 February 2026 gives the 28th in 2028 too, although that is a leap
// year. Month and day are printed with two digits.
TEST(ReportFrame, DatesAndValidity29FebruaryGives28February) {
    struct Case {
        QDate day, valid;
        const char *text;
    } cases[] = {
        {QDate(2024, 2, 29), QDate(2026, 2, 28), "2024.02.29"},
        {QDate(2024, 3, 5), QDate(2026, 3, 5), "2024.03.05"},
        {QDate(2023, 2, 28), QDate(2025, 2, 28), "2023.02.28"},
        {QDate(2026, 2, 28), QDate(2028, 2, 28), "2026.02.28"},
        {QDate(2025, 12, 31), QDate(2027, 12, 31), "2025.12.31"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(validUntil(c.day), c.valid) << c.text;
        EXPECT_EQ(reportDate(c.day), QString::fromLatin1(c.text));
    }
}

// The result depends on the fonts installed, so a language is checked only where some family can
// write its script; the family chosen for it must then be one of those.
TEST(ReportFrame, FontCoversTheLanguage) {
    struct Case {
        const char *language;
        QFontDatabase::WritingSystem ws;
    } cases[] = {
        {"English", QFontDatabase::Latin},
        {"Deutsch", QFontDatabase::Latin},
        {"Russian", QFontDatabase::Cyrillic},
        {"Greek", QFontDatabase::Greek},
        {"Japanese", QFontDatabase::Japanese},
    };
    for (const Case &c : cases) {
        if (QFontDatabase::families(c.ws).isEmpty())
            continue; // nothing installed writes it; the default is all there is
        const QString family = chooseReportFont(QString::fromLatin1(c.language));
        EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(c.ws)) << c.language << " " << family.toStdString();
    }
}

// The values are written through an IniFile into a temporary folder and read back by
// setMakerFromIni. Web and mail address must both be part of the company line, while the author is
// the web address alone.
TEST(ReportFrame, MakerLineAndAuthorFromIni) {
    QTemporaryDir dir;
    const settings::IniFile ini(dir.filePath(QStringLiteral("ORBANEConnect.INI")));
    ASSERT_TRUE(ini.writeString(QStringLiteral("ABOUT"), QStringLiteral("WEB"), QStringLiteral("www.example.org")));
    ASSERT_TRUE(ini.writeString(QStringLiteral("ABOUT"), QStringLiteral("MAIL"), QStringLiteral("info@example.org")));
    ReportInfo info;
    setMakerFromIni(info, ini);
    EXPECT_TRUE(info.companyLine.contains(QStringLiteral("www.example.org")));
    EXPECT_TRUE(info.companyLine.contains(QStringLiteral("info@example.org")));
    EXPECT_EQ(info.author, QStringLiteral("www.example.org"));
}

} // namespace
