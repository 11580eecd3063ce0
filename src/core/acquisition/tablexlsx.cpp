#include "acquisition/tablexlsx.h"

#include "acquisition/measurementtable.h"
#include "analysis/numeric.h"
#include "files/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <cerrno>
#include <clocale>
#include <locale.h>
#include <string>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace orbane::acquisition {

namespace {

// Format codes are stored in the file's invariant notation (',' groups thousands, '.' starts the
// decimals); a spreadsheet shows them with the separators of the reader's own locale.
constexpr const char *kTextFormat = "@";
constexpr const char *kValueFormat = "#,##0.00";
constexpr const char *kCurveFormat = "#,##0.00000";
constexpr const char *kWavelengthFormat = "###";

// The library prints numbers with the C runtime, which follows the user's numeric locale: under a
// German locale 105.2 would go into the file as "105,2" and break it. While the workbook is built
// and written, this thread formats numbers the C way.
class CNumbers {
public:
#if defined(_WIN32)
    CNumbers() : m_mode(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE)) {
        if (const char *old = std::setlocale(LC_NUMERIC, nullptr))
            m_old = old;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~CNumbers() {
        std::setlocale(LC_NUMERIC, m_old.c_str());
        _configthreadlocale(m_mode);
    }

private:
    int m_mode;
    std::string m_old;
#else
    CNumbers() : m_c(newlocale(LC_NUMERIC_MASK, "C", duplocale(LC_GLOBAL_LOCALE))) {
        if (m_c)
            m_previous = uselocale(m_c);
    }
    ~CNumbers() {
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
    }

private:
    locale_t m_c;
    locale_t m_previous = nullptr;
#endif
    CNumbers(const CNumbers &) = delete;
    CNumbers &operator=(const CNumbers &) = delete;
};

bool isTextColumn(int column) {
    return column == 1 || column == 29 || column == 30;
}

QString failure(const QString &path, const QString &why) {
    return QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(path), why);
}

// Fills the sheet; returns the first error of the library (LXW_NO_ERROR when all cells went in).
lxw_error fillSheet(lxw_workbook *wb, const MeasurementTable &t) {
    lxw_worksheet *ws = workbook_add_worksheet(wb, "ORBANE");
    if (!ws)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    lxw_format *boldText = workbook_add_format(wb);
    format_set_bold(boldText);
    format_set_num_format(boldText, kTextFormat);
    lxw_format *text = workbook_add_format(wb);
    format_set_num_format(text, kTextFormat);
    lxw_format *value = workbook_add_format(wb);
    format_set_num_format(value, kValueFormat);
    lxw_format *curve = workbook_add_format(wb);
    format_set_num_format(curve, kCurveFormat);
    lxw_format *wavelength = workbook_add_format(wb);
    format_set_num_format(wavelength, kWavelengthFormat);

    lxw_error err = LXW_NO_ERROR;
    auto keep = [&err](lxw_error e) {
        if (err == LXW_NO_ERROR)
            err = e;
    };
    auto writeText = [&](int row, int col, const QString &s, lxw_format *f) {
        keep(worksheet_write_string(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                    s.toUtf8().constData(), f));
    };
    auto writeNumber = [&](int row, int col, double v, lxw_format *f) {
        keep(worksheet_write_number(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), v, f));
    };

    const int cols = t.columns();
    // Sheet columns hold the table rows; the format ends at column 16384.
    const int rows = std::min(t.resultCount(), static_cast<int>(LXW_COL_MAX) - 1);
    for (int j = 0; j < cols; ++j)
        writeText(j, 0, t.headers()[j], boldText);
    for (int i = 1; i <= rows; ++i) {
        const QStringList &cells = t.result(i - 1);
        for (int j = 0; j < cols; ++j) {
            const QString &cell = cells.value(j);
            if (j == 0) {
                writeText(0, i, cell, boldText);
                writeText(cols + 1, i, cell, boldText); // caption above the curve
            } else if (isTextColumn(j)) {
                writeText(j, i, cell, text);
            } else if (!cell.trimmed().isEmpty()) {
                // Missing values (no second peak, no reference) stay empty instead of reading as 0.
                writeNumber(j, i, analysis::GetVal(cell), value);
            }
        }
    }
    const int curveTop = cols + 2;
    for (int q = 0; q < 300; ++q)
        writeNumber(curveTop + q, 0, 400 + q, wavelength);
    for (int i = 1; i <= rows; ++i) {
        const QVector<double> &spectrum = t.spectrum(i - 1);
        for (int q = 0; q < spectrum.size() && curveTop + q <= static_cast<int>(LXW_ROW_MAX) - 1; ++q)
            writeNumber(curveTop + q, i, spectrum[q], curve);
    }
    return err;
}

} // namespace

QString xlsxBackupPath(const QString &path) {
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(info.completeBaseName() + QStringLiteral(".backup"));
    QString candidate = stem + QStringLiteral(".xlsx");
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = stem + QStringLiteral("-%1.xlsx").arg(n);
    return candidate;
}

CurveFileResult writeTableXlsx(const MeasurementTable &t, const QString &path) {
    // The library opens the file by name: it writes the partial file, which is then synced and renamed
    // into place like every other file of the program.
    files::AtomicFile file(path);
    if (const files::WriteResult opened = file.open(); !opened)
        return {false, failure(path, opened.error)};

    const CNumbers cNumbers;
    lxw_workbook *wb = workbook_new(QFile::encodeName(file.partialPath()).constData());
    if (!wb)
        return {false, failure(path, QStringLiteral("the workbook could not be created"))};
    const lxw_error filled = fillSheet(wb, t);
    errno = 0;
    const lxw_error closed = workbook_close(wb); // frees the workbook in every case
    const int closeErrno = errno;
    if (filled != LXW_NO_ERROR)
        return {false, failure(path, QString::fromUtf8(lxw_strerror(filled)))};
    if (closed != LXW_NO_ERROR) {
        // A failed write of the zip file comes back as the library's own code; the system's reason
        // ("No space left on device") is what the operator needs.
        return {false,
                failure(path, closeErrno != 0 ? qt_error_string(closeErrno) : QString::fromUtf8(lxw_strerror(closed)))};
    }

    CurveFileResult result{true, QString()};
    if (QFileInfo::exists(path)) {
        result.backup = xlsxBackupPath(path);
        if (!QFile::rename(path, result.backup))
            return {false, failure(path, QStringLiteral("the existing file could not be kept as %1")
                                             .arg(QDir::toNativeSeparators(result.backup)))};
    }
    if (const files::WriteResult committed = file.commit(); !committed) {
        if (!result.backup.isEmpty())
            QFile::rename(result.backup, path); // put the old file back
        return {false, failure(path, committed.error)};
    }
    return result;
}

} // namespace orbane::acquisition
