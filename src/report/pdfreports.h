#pragma once

// The program's PDF documents on A4 (595 x 842 points, y growing downward, text positions are the
// top-left of the text): the verification certificate, the calibration certificate of the reference
// glasses and the internal calibration protocol. All three share one page frame (logo, title, dates,
// customer lines from "PrintText.txt", rules, footer). Files are written through a temporary file and
// renamed into place; a failure names the file and the reason and leaves no partial file.
//
// Text is drawn with one font family chosen by chooseReportFont() that covers the characters of the
// interface language, and the font is embedded. Building a document needs a QGuiApplication (the
// command line starts one on the "offscreen" platform for its report commands).

#include "result.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class QPainter;

namespace orbane::settings {
class IniFile;
}

namespace orbane::report {

inline constexpr double kPageWidth = 595, kPageHeight = 842;

// What every document's frame shows besides its own title.
struct ReportInfo {
    QString homedir;        // program folder with a trailing '/': "PrintText.txt" is looked up there
    QString device;         // device text under the title ("ORBANE Spectro sn" + serial)
    QDateTime adt;          // the certificate's date ("valid until" two calendar years later)
    int brand = 0;          // logo index; out of range gives logo 0
    QString language;       // interface language (font choice)
    QString companyLine;    // footer: company name, web address, e-mail address on one line
    QString author;         // document author (the company's web address)
};

// The maker's footer line and document author from section "ABOUT" of the program's INI file
// ("COMPANY", "WEB", "MAIL"; the company defaults to "ORBANE"): company, web address and e-mail
// address on one line; the author is the web address.
void setMakerFromIni(ReportInfo &info, const settings::IniFile &ini);

// The logos of the brands (144 x 73); brandLogo(k) for k out of range gives logo 0.
int logoCount();
QImage brandLogo(int brand);
// The 26 x 26 tolerance symbols: 1 pass, 2 fail (0 is blank).
QImage tolIcon(int index);

// Date texts of the frame: "yyyy.MM.dd"; the validity date is two calendar years on (29 February
// gives 28 February).
QString reportDate(const QDate &d);
QDate validUntil(const QDate &d);

// The font family of every report text for a language.
QString chooseReportFont(const QString &language);

// Drawing primitives of the documents, on a painter whose unit is the point (origin at the page's
// top-left corner). Text goes in the family of the painter's current font.
//
// A font of the report family in the given style and size (points).
QFont reportFont(const QString &family, double size, bool bold = false, bool italic = false);
// Draws s with its top-left at (x, y) in the painter's font.
void drawTextAt(QPainter &p, const QString &s, double x, double y);
// Draws s so that it ends at x = xrpos; returns the x where it starts.
double RightTextOut(QPainter &p, const QString &s, double xrpos, double y);
// A grey horizontal rule at y from x = 24 to x = 570; returns round(width + y + 3).
int DrawLinePDF(QPainter &p, int y, double width);
// The page frame of the first page (logo, title, dates, customer lines, rules, footer ending with the
// last path component of fn); isCal 1 prints "Calibration date: ", 2 "Verify date: ". Returns the
// first free y (94).
int EmptyDoc(QPainter &p, const QString &fn, const QString &title, const QString &device, const QImage &logo,
             int isCal, const ReportInfo &info);

// The verification certificate. Each grid row is three cells (label, target, measured) as shown.
struct VerifyReportContent {
    QString targetCaption = QStringLiteral("ORBANE TARGET:");
    QString target;                 // the target label
    QString refDeviceCaption = QStringLiteral("Reference Device:");
    QString refDevice;              // the reference-device label
    QImage chart;                   // null: no chart picture, no value blocks (verdict at y = 142)
    struct Mode {
        QString label;              // "F256", "F365", "VIS"
        QString dE;                 // the dE label text
        QString tolerance;          // "dE <1.5"
        QList<QStringList> rows;    // 8, 8 and 4 rows; the first in bold
    };
    std::array<Mode, 3> modes;
    bool pass = false;
};
Result createVerifyReport(const QString &fn, const ReportInfo &info, const VerifyReportContent &content);

// The calibration certificate of the reference glasses (always "PASS"). Pictures that would reach
// into the footer, and the verdict, continue on a second page at y = 30.
struct CalibrationReportContent {
    struct Glass {
        QImage picture;             // null: left out
        QString target;             // "405nm ±1nm", "540nm ±1nm", "610nm ±1nm"
        QString position;           // measured peak position label
        QString height;             // measured peak height label
    };
    std::array<Glass, 3> glasses;   // Lumilass B, G9, R7
    QImage vis;                     // the VIS D65 10° picture; null: left out
};
Result createCalibrationReport(const QString &fn, const ReportInfo &info, const CalibrationReportContent &content);

// The picture suffixes of the internal calibration protocol, k = 0..11.
const QStringList &calibrationPictureSuffixes();
// The internal calibration protocol of serial sn from the pictures in folder (the calibration
// window's "FACTORYCALIBRATION" folder): folder + "/" + sn + "_ORBANE Calibration Report.pdf",
// four pictures to a page, missing ones skipped, no page without a picture. The frame shows logo 0
// whatever info.brand says, the device text "ORBANE" + sn and the folder's name in the footer; sn must
// be letters and digits. *fileName receives the path written.
Result createInternalCalreport(const QString &folder, const QString &sn, const ReportInfo &info,
                               QString *fileName = nullptr);

} // namespace orbane::report
