#include "acquisition/tablexlsx.h"

#include "acquisition/measurementtable.h"
#include "analysis/numeric.h"
#include "files/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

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

// The sheet of the library: formats made once per (format code, bold); the first error is kept.
class LxwSheet : public XlsxSheet {
public:
    LxwSheet(lxw_workbook *wb, const QString &name)
        : m_wb(wb), m_ws(workbook_add_worksheet(wb, name.toUtf8().constData())) {
        if (!m_ws)
            m_err = LXW_ERROR_MEMORY_MALLOC_FAILED;
    }
    void text(int row, int col, const QString &s, bool bold) override {
        if (m_ws && inside(row, col))
            keep(worksheet_write_string(m_ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                        s.toUtf8().constData(), format(kTextFormat, bold)));
    }
    void number(int row, int col, double v, const char *code) override {
        if (m_ws && inside(row, col))
            keep(worksheet_write_number(m_ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), v,
                                        format(code, false)));
    }
    lxw_error error() const { return m_err; }

private:
    static bool inside(int row, int col) {
        return row >= 0 && col >= 0 && row <= static_cast<int>(LXW_ROW_MAX) - 1 && col <= static_cast<int>(LXW_COL_MAX) - 1;
    }
    lxw_format *format(const char *code, bool bold) {
        const QString key = QString::fromLatin1(code) + (bold ? QStringLiteral("|b") : QString());
        auto it = m_formats.find(key);
        if (it != m_formats.end())
            return it.value();
        lxw_format *f = workbook_add_format(m_wb);
        if (bold)
            format_set_bold(f);
        format_set_num_format(f, code);
        m_formats.insert(key, f);
        return f;
    }
    void keep(lxw_error e) {
        if (m_err == LXW_NO_ERROR)
            m_err = e;
    }
    lxw_workbook *m_wb;
    lxw_worksheet *m_ws;
    lxw_error m_err = LXW_NO_ERROR;
    QHash<QString, lxw_format *> m_formats;
};

void fillTable(XlsxSheet &sheet, const MeasurementTable &t) {
    const int cols = t.columns();
    // Sheet columns hold the table rows; the format ends at column 16384.
    const int rows = std::min(t.resultCount(), static_cast<int>(LXW_COL_MAX) - 1);
    for (int j = 0; j < cols; ++j)
        sheet.text(j, 0, t.headers()[j], true);
    for (int i = 1; i <= rows; ++i) {
        const QStringList &cells = t.result(i - 1);
        for (int j = 0; j < cols; ++j) {
            const QString &cell = cells.value(j);
            if (j == 0) {
                sheet.text(0, i, cell, true);
                sheet.text(cols + 1, i, cell, true); // caption above the curve
            } else if (isTextColumn(j)) {
                sheet.text(j, i, cell);
            } else if (!cell.trimmed().isEmpty()) {
                // Missing values (no second peak, no reference) stay empty instead of reading as 0.
                sheet.number(j, i, analysis::GetVal(cell), kValueFormat);
            }
        }
    }
    const int curveTop = cols + 2;
    for (int q = 0; q < 300; ++q)
        sheet.number(curveTop + q, 0, 400 + q, kWavelengthFormat);
    for (int i = 1; i <= rows; ++i) {
        const QVector<double> &spectrum = t.spectrum(i - 1);
        for (int q = 0; q < spectrum.size(); ++q)
            sheet.number(curveTop + q, i, spectrum[q], kCurveFormat);
    }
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
    return writeXlsx(path, QStringLiteral("ORBANE"), [&t](XlsxSheet &sheet) { fillTable(sheet, t); });
}

CurveFileResult writeXlsx(const QString &path, const QString &sheetName, const std::function<void(XlsxSheet &)> &fill) {
    // The library opens the file by name: it writes the partial file, which is then synced and renamed
    // into place like every other file of the program.
    files::AtomicFile file(path);
    if (const files::WriteResult opened = file.open(); !opened)
        return {false, failure(path, opened.error)};

    const CNumbers cNumbers;
    lxw_workbook *wb = workbook_new(QFile::encodeName(file.partialPath()).constData());
    if (!wb)
        return {false, failure(path, QStringLiteral("the workbook could not be created"))};
    lxw_error filled = LXW_NO_ERROR;
    {
        LxwSheet sheet(wb, sheetName);
        fill(sheet);
        filled = sheet.error();
    }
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
