#pragma once

// The measurement table with its curves as an Office Open XML workbook (.xlsx): one sheet "ORBANE",
// transposed (table column j in sheet row j + 1, table row i in sheet column i + 1), the curves below
// the table. An existing file is never overwritten in place: it is kept as a backup copy first.

#include "records/chartmodel.h"
#include "acquisition/curvefiles.h"

namespace orbane::acquisition {

class MeasurementTable;

// The name the old file gets when path is replaced: "<name>.backup.xlsx", or "<name>.backup-2.xlsx"
// and so on when earlier backups exist.
QString xlsxBackupPath(const QString &path);

// Writes the workbook to its partial file beside path (files/atomicfile.h), then moves an existing
// path to xlsxBackupPath(path) and the new file into place. result.backup names the kept copy (empty
// when there was no file).
CurveFileResult writeTableXlsx(const MeasurementTable &t, const QString &path);

} // namespace orbane::acquisition
