// The .xls writer checked by an independent reader (python3-xlrd).

#include "acquisition/xlswriter.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::acquisition;

namespace {

// Runs python3 with xlrd on the file and returns what the script prints.
QByteArray readBack(const QString &path, const char *script) {
    QProcess p;
    // With -c, sys.argv[0] is "-c" itself, so the script finds the workbook's path in sys.argv[1].
    p.start(QStringLiteral(ORBANE_PYTHON), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // Also false when the interpreter cannot be started, so "timeout" in a failed comparison may
    // mean that Python is missing.
    if (!p.waitForFinished(30000))
        return "timeout";
    // Standard error is appended so that a Python traceback spoils the expected text and shows up
    // in the failure message.
    return p.readAllStandardOutput() + p.readAllStandardError();
}

TEST(XlsWriterTest, AnIndependentReaderSeesCellsTypesAndColours) {
    QTemporaryDir dir;
    XlsWriter w(QStringLiteral("ORBANE_SP_12345"));
    w.setText(0, 0, QStringLiteral("nm"), 0xC8C8C8);
    w.setText(0, 1, QStringLiteral("S1 Prüfung"), 0xC8C8C8);
    // Row 300 ends the data with 399 + 300 = 699 and 300 * 0.125 = 37.5; multiples of 0.125 are
    // exact in binary, so the printed text can be compared.
    for (int r = 1; r <= 300; ++r) {
        w.setNumber(r, 0, 399 + r, 0xFFFFFF);
        w.setNumber(r, 1, r * 0.125, 0xFFFFFF);
    }
    // An .xls sheet ends at 65536 rows; had this cell been stored, the reader would not report 301
    // rows.
    w.setNumber(70000, 0, 1); // outside the sheet: ignored
    const QString path = dir.filePath(QStringLiteral("curve.xls"));
    ASSERT_TRUE(w.save(path));
    // formatting_info makes xlrd keep the cell formats and the palette that bg() looks up.
    const QByteArray out = readBack(path, R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
print(b.nsheets, s.name, s.nrows, s.ncols)
print(repr(s.cell_value(0, 1)), s.cell_type(1, 0) == xlrd.XL_CELL_NUMBER, s.cell_value(300, 0), s.cell_value(300, 1))
def bg(r, c):
    xf = b.xf_list[s.cell_xf_index(r, c)]
    return b.colour_map.get(xf.background.pattern_colour_index)
print(bg(0, 0), bg(5, 1))
)PY");
    EXPECT_TRUE(out.startsWith("1 ORBANE_SP_12345 301 2\n")) << out.constData();
    EXPECT_TRUE(out.contains("'S1 Prüfung' True 699.0 37.5\n")) << out.constData();
    // 0xC8 is 200: the header cell is grey, the data cell white.
    EXPECT_TRUE(out.contains("(200, 200, 200) (255, 255, 255)")) << out.constData();
}

TEST(XlsWriterTest, EmptyAndLargeWorkbooksStayReadable) {
    QTemporaryDir dir;
    XlsWriter empty;
    ASSERT_TRUE(empty.save(dir.filePath(QStringLiteral("empty.xls"))));
    EXPECT_EQ(readBack(dir.filePath(QStringLiteral("empty.xls")),
                       "import sys, xlrd\ns = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\nprint(s.nrows)"),
              QByteArray("0\n"));
    XlsWriter big;
    // Each of the 48000 cells gets its own number, so the last one, 2999 * 16 + 15 = 47999, shows
    // a shifted or dropped cell.
    for (int r = 0; r < 3000; ++r)
        for (int c = 0; c < 16; ++c)
            big.setNumber(r, c, r * 16 + c);
    ASSERT_TRUE(big.save(dir.filePath(QStringLiteral("big.xls"))));
    EXPECT_EQ(readBack(dir.filePath(QStringLiteral("big.xls")),
                       "import sys, xlrd\ns = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\nprint(s.nrows, "
                       "s.ncols, s.cell_value(2999, 15))"),
              QByteArray("3000 16 47999.0\n"));
    // The folder does not exist: save() reports this as false and does not create it.
    EXPECT_FALSE(big.save(dir.filePath(QStringLiteral("missing/big.xls"))));
}

} // namespace
