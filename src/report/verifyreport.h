#pragma once

// The verification certificate's content and the frame texts, taken from a verification and the
// program's configuration, for the window and the command line alike.

#include "report/pdfreports.h"
#include "settings/inifile.h"
#include "verify/verification.h"

namespace orbane::report {

// The frame texts: the company line from "ORBANEConnect.INI" section "ABOUT" ("COMPANY", "WEB",
// "MAIL"), the brand, the program folder.
ReportInfo reportInfo(const settings::IniFile &ini, int brand, const QString &homedir, const QString &device,
                      const QDateTime &adt, const QString &language = QString());

// Grids, dE texts, labels and verdict of v as the certificate prints them; chart may be null.
VerifyReportContent verifyReportContent(const verify::Verification &v, const QImage &chart, bool pass);

} // namespace orbane::report
