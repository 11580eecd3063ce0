// The program's file readers on damaged and hostile files; FUZZ_READER picks the reader of a target:
// 1 curve XML files (curve and reference), 2 spk reference files, 3 verification target files,
// 4 language text files (instrument texts and the program's language tables), 5 INI files.
// Invariants: a curve read stays within the points a file of the program can hold, values read are
// finite numbers (no NaN or infinity in a chart), texts stay within their limits.

#include "fuzzcheck.h"

#include "acquisition/curvefiles.h"
#include "acquisition/measurementtable.h"
#include "config/languagetexts.h"
#include "records/chartmodel.h"
#include "records/devicerecords.h"
#include "settings/configfiles.h"
#include "settings/language.h"
#include "verify/verification.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>

using namespace orbane;

namespace {

[[maybe_unused]] QString put(const QByteArray &bytes, const char *name) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(bytes);
    return path;
}

// Every point of every series a number, and no series longer than a file can make it.
[[maybe_unused]] void checkChart(const ChartModel &chart, int maxPoints) {
    for (int i = 0; i < chart.seriesCount(); ++i) {
        FUZZ_CHECK(chart.series(i).points.size() <= maxPoints);
        for (const QPointF &p : chart.series(i).points)
            FUZZ_CHECK(std::isfinite(p.x()) && std::isfinite(p.y()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    ensureApplication();
    resetDeviceState();
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
#if FUZZ_READER == 1
    ChartModel chart(QStringLiteral("ResChart"), 26);
    const QString path = put(bytes, "curve.xml");
    acquisition::ReadXMLCurve(path, chart, 2, 1);
    acquisition::ReadXMLCurve(path, chart, 3, 7);
    acquisition::XMLLoadRefToChart(path, chart, 4);
    // A curve point per byte at most.
    checkChart(chart, static_cast<int>(size) + 1);
#elif FUZZ_READER == 2
    ChartModel chart(QStringLiteral("ResChart"), 26);
    const double top = acquisition::readSpk(put(bytes, "ref.spk"), chart, 5);
    FUZZ_CHECK(!std::isnan(top));
    checkChart(chart, static_cast<int>(size) + 1);
#elif FUZZ_READER == 3
    verify::Verification v;
    v.readTarget(bytes, QStringLiteral("ORBANETARGET_012345.xml"));
#elif FUZZ_READER == 4
    QString text;
    if (config::decodeLanguageText(bytes, &text).ok) {
        const QStringList lines = config::languageLines(text);
        const config::LanguageImage image = config::buildLanguageImage(lines);
        FUZZ_CHECK(image.offsets.size() == image.count + 1);
        FUZZ_CHECK(image.table.size() == 2 * image.offsets.size());
        config::checkLanguageImage(image);
    }
    settings::LanguageTable table;
    FUZZ_CHECK(table.loadFile(put(bytes, "Deutsch.txt")));
    const int k = table.IndexOf(QStringLiteral("MESSAGES"));
    FUZZ_CHECK(k >= -1 && k < table.lineCount());
    table.GetLanguageString(k + 1);
    table.GetMessageString(12);
#elif FUZZ_READER == 5
    const settings::ConnectIni ini(put(bytes, "ORBANEConnect.INI"));
    ini.com();
    ini.brand();
    ini.fullFunc();
    ini.transIt();
    ini.cspace();
    FUZZ_CHECK(ini.sprache().size() <= 99);
    FUZZ_CHECK(ini.lastOrbane().size() <= bytes.size());
#else
#error FUZZ_READER names no reader
#endif
    return 0;
}
