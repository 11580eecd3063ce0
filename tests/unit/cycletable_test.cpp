// The table of a measurement cycle's spectra: one column per step in the text and the workbook, the
// wavelengths of every step in one column, gaps left empty, and files written whole or not at all.

#include "stage/cycletable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::stage;

namespace {

// The step number also sets the seconds, so step 2 gets 08:00:02 and the time cells differ between
// columns.
CycleStep step(int k, std::optional<double> position, QVector<QPointF> spectrum) {
    CycleStep s;
    s.step = k;
    s.position = position;
    s.time = QDateTime(QDate(2026, 12, 15), QTime(8, 0, k));
    s.test = QStringLiteral("IW");
    s.spectrum = std::move(spectrum);
    return s;
}

// Two steps: the second has no position and a spectrum that starts one point later.
void fill(CycleTable &t) {
    t.append(step(1, 150.0, {{400.0, 1.5}, {401.0, 2.25}, {402.0, 3.0}}));
    t.append(step(2, std::nullopt, {{401.0, 20.0}, {402.0, 30.125}}));
}

TEST(CycleTable, TextHasOneColumnPerStepAndLeavesGapsEmpty) {
    CycleTable t;
    fill(t);
    // The model has one row per step, whereas the text output turns this round and gives each step
    // a column.
    EXPECT_EQ(t.rowCount(), 2);
    // Row 1 is the second step; its missing position must show as empty text, not as 0, which
    // would look like a real position.
    EXPECT_EQ(t.data(t.index(1, CycleTable::PositionColumn)).toString(), QString());
    // Lines are matched by wavelength, not by point index: 400 exists only in step 1, so the
    // second field stays empty and 20 lands beside 401.
    EXPECT_EQ(QString::fromUtf8(t.text(QLatin1Char(','))),
              QStringLiteral("Step\t1\t2\r\n"
                             "Position mm\t150,00\t\r\n"
                             "Time\t2026-12-15 08:00:01\t2026-12-15 08:00:02\r\n"
                             "400,0\t1,50000\t\r\n"
                             "401,0\t2,25000\t20,00000\r\n"
                             "402,0\t3,00000\t30,12500\r\n"));
}

TEST(CycleTable, WorkbookHoldsTheSameCellsAsNumbers) {
    CycleTable t;
    fill(t);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cycle.xlsx"));
    const Result r = t.save(path);
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    QProcess p;
    p.start(QStringLiteral(ORBANE_PYTHON), {QStringLiteral("-c"), QStringLiteral(R"PY(
import sys, openpyxl
s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in s.iter_rows(values_only=True):
    print(row)
)PY"),
                                            path});
    ASSERT_TRUE(p.waitForFinished(30000));
    // Python prints text in quotes and an empty cell as None, so this tells the cell types apart:
    // wavelengths, positions and values are numbers, while the times are stored as text.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()),
              QStringLiteral("('Step', 1, 2)\n"
                             "('Position mm', 150, None)\n"
                             "('Time', '2026-12-15 08:00:01', '2026-12-15 08:00:02')\n"
                             "(400, 1.5, None)\n"
                             "(401, 2.25, 20)\n"
                             "(402, 3, 30.125)\n"));
}

TEST(CycleTable, EmptyTablesAndUnwritableFilesAreReportedNamingTheFile) {
    QTemporaryDir dir;
    CycleTable t;
    // A table without steps is refused, and the error still names the file that was asked for.
    const Result empty = t.save(dir.filePath(QStringLiteral("none.txt")));
    EXPECT_FALSE(empty.ok);
    EXPECT_TRUE(empty.error.contains(QStringLiteral("none.txt")));
    fill(t);
    // The folder "missing" is never created, so the text and the workbook path both fail on
    // opening their target.
    for (const char *name : {"missing/cycle.txt", "missing/cycle.xlsx"}) {
        const Result r = t.save(dir.filePath(QString::fromLatin1(name)));
        EXPECT_FALSE(r.ok) << name;
        // Takes the part after the slash, so "missing/cycle.txt" must be reported with "cycle.txt"
        // in the message.
        EXPECT_TRUE(r.error.contains(QString::fromLatin1(name).section(QLatin1Char('/'), 1))) << r.error.toStdString();
    }
    // Hidden files are listed too, so a temporary file left in this folder by a failed save would
    // be noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
