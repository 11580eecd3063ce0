#include "pdfreports.h"

// Placeholder until the documents are drawn.

namespace orbane::report {

namespace {
Result notYet() {
    return Result::failure(QStringLiteral("PDF reports are not available in this build"));
}
} // namespace

int logoCount() { return 1; }
QImage brandLogo(int) { return QImage(); }
QImage tolIcon(int) { return QImage(); }
QString reportDate(const QDate &d) { return d.toString(QStringLiteral("yyyy.MM.dd")); }
QDate validUntil(const QDate &d) { return d.addYears(2); }
QString chooseReportFont(const QString &) { return QStringLiteral("DejaVu Sans"); }
Result createVerifyReport(const QString &, const ReportInfo &, const VerifyReportContent &) { return notYet(); }
Result createCalibrationReport(const QString &, const ReportInfo &, const CalibrationReportContent &) { return notYet(); }
const QStringList &calibrationPictureSuffixes() {
    static const QStringList s;
    return s;
}
Result createInternalCalreport(const QString &, const QString &, const ReportInfo &, QString *) { return notYet(); }

} // namespace orbane::report
