#pragma once

// The measurement table with its curves as an Office Open XML workbook (.xlsx): one sheet "ORBANE",
// transposed (table column j in sheet row j + 1, table row i in sheet column i + 1), the curves below
// the table. An existing file is never overwritten in place: it is kept as a backup copy first.

#include "records/chartmodel.h"
#include "acquisition/curvefiles.h"

#include <functional>

namespace orbane::acquisition {

class MeasurementTable;

// The name the old file gets when path is replaced: "<name>.backup.xlsx", or "<name>.backup-2.xlsx"
// and so on when earlier backups exist.
QString xlsxBackupPath(const QString &path);

// Writes the workbook to its partial file beside path (files/atomicfile.h), then moves an existing
// path to xlsxBackupPath(path) and the new file into place. result.backup names the kept copy (empty
// when there was no file).
CurveFileResult writeTableXlsx(const MeasurementTable &t, const QString &path);

// One sheet of a workbook being built: text cells and number cells with a number format ("@",
// "#,##0.00", "###", ...; invariant notation).
class XlsxSheet {
public:
    virtual ~XlsxSheet() = default;
    virtual void text(int row, int col, const QString &s, bool bold = false) = 0;
    virtual void number(int row, int col, double v, const char *format) = 0;
};

// Any workbook of one sheet, written as writeTableXlsx writes the table (partial file, backup of an
// existing file, the system's reason on failure).
CurveFileResult writeXlsx(const QString &path, const QString &sheetName, const std::function<void(XlsxSheet &)> &fill);

} // namespace orbane::acquisition
