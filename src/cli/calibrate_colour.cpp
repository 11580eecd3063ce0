// orbane-cli calibrate colour-space | colour-f365 | colour-f256 | cfiles: the colour calibration without the
// window. The colour space is the argument or the configuration's "CSPACE"; the glass targets come from
// ORBANECAL.INI. The step logs and chart pictures go into FACTORYCALIBRATION as the window writes them.

#include "command.h"
#include "station.h"

#include "analysis/numeric.h"
#include "calibration/cfiles.h"
#include "calibration/colour.h"
#include "calibration/protocolfiles.h"
#include "files/atomicfile.h"
#include "report/chartpicture.h"

#include <QBuffer>
#include <QImage>

namespace orbane::cli {

namespace {

// The session's result chart as the slope measurement leaves it, as a bitmap under the step's name.
// A colour space by list index (0..16) or name ("WideGamutRGB", case-insensitive); -1 when neither.
int colourSpace(const QString &text) {
    // Text that parses as an integer is settled here and never tried as a name: with 17 spaces
    // "16" gives 16, while "17" and "-1" give -1. Only text that is no integer goes on to the name
    // search.
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok)
        return n >= 0 && n < analysis::kColourSpaceCount ? n : -1;
    const QStringList names = analysis::colourSpaceNames();
    // The position in the name list is the ordinal returned, so a number and a name for the same
    // space give the same result.
    for (int k = 0; k < names.size(); ++k)
        if (names[k].compare(text, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

int colourSpaceCommand(Context &c) {
    if (c.args.size() > 2)
        return c.fail(kUsageError, QStringLiteral("colour-space takes at most one colour space"));
    // args[0] is the sub-command itself, so a size of 2 means the user named a space. That space
    // applies to this run only; the configuration is read here but not changed.
    const int space = c.args.size() == 2 ? colourSpace(c.args[1]) : calibration::colourSpaceOrdinal(c.ini.cspace());
    if (space < 0)
        return c.fail(kUsageError, QStringLiteral("%1: a colour space 0..16 or one of %2")
                                       .arg(c.args[1], analysis::colourSpaceNames().join(QStringLiteral(", "))));
    if (const int status = c.connect())
        return status;
    Station station(c);
    // The same matrix is written to the instrument and printed below, so the listing shows what
    // was sent rather than a read-back.
    const analysis::T3x3Matrix m = calibration::rgbToXyzMatrix(space);
    const Result r = calibration::SetCSpace(station.run, m);
    if (!r)
        return c.fail(r);
    c.out(QStringLiteral("space=%1 %2").arg(space).arg(analysis::colourSpaceNames().value(space)));
    // The nine cells lie row by row, so j / 3 is the row and j % 3 the column: j = 5 prints as
    // EE_RGB12. Each line gives the cell as text and then its EEPROM word as four upper-case hex
    // digits padded with zeros, so 26 would read 001A.
    for (int j = 0; j < 9; ++j)
        c.out(QStringLiteral("EE_RGB%1%2=%3 %4")
                  .arg(j / 3)
                  .arg(j % 3)
                  .arg(calibration::matrixCellText(m[static_cast<size_t>(j)]).trimmed())
                  .arg(QStringLiteral("%1")
                           .arg(*calibration::matrixWord(m[static_cast<size_t>(j)]), 4, 16, QLatin1Char('0'))
                           .toUpper()));
    return 0;
}

// Both lamps share this path; the light selects the targets to check, the measuring procedure, the
// grid to print and the temperature field.
int slopeCommand(Context &c, calibration::SlopeLight light) {
    if (c.args.size() != 1)
        return c.fail(kUsageError, QStringLiteral("calibrate %1 takes no further argument").arg(c.args[0]));
    calibration::SlopeGrids grids;
    const int space = calibration::colourSpaceOrdinal(c.ini.cspace());
    const settings::CalIniFile calIni(c.homedir + QLatin1String(settings::kCalIniName));
    // The glass's target must be a number before anything is sent.
    std::array<double, 3> target{};
    if (const Result t = calibration::readColourTarget(calIni, light, &target); !t)
        return c.fail(kUsageError, t.error);
    // The grids must be filled before the measurement: the same object is handed to it and read
    // back afterwards for the targets, signals and slopes.
    grids.SetSlopeGridValues(calIni, space);
    if (const int status = c.connect())
        return status;
    Station station(c);
    calibration::CalibrationRun &run = station.run;
    if (const int status = station.identify())
        return status;
    // The result is kept rather than returned at once, so the channels measured before a failure
    // are still printed.
    const Result r = light == calibration::SlopeLight::F365 ? calibration::Mess365cal(run, grids)
                                                            : calibration::Mess256cal(run, grids);
    const char *channels[] = {"R", "G", "B"};
    for (int row = 1; row <= 3; ++row) {
        // Column 2 holds the signal, and an empty cell means the channel was not reached. The
        // slope in column 3 is then reported as not written, whatever the cell holds. Rows start
        // at 1, hence channels[row - 1].
        const QString sig = grids.cell(light, row, 2);
        c.out(QStringLiteral("%1 target=%2 signal=%3 slope=%4")
                  .arg(QLatin1String(channels[row - 1]), grids.cell(light, row, 0),
                       sig.isEmpty() ? QStringLiteral("not measured") : sig,
                       sig.isEmpty() ? QStringLiteral("not written") : grids.cell(light, row, 3)));
    }
    const QString t = light == calibration::SlopeLight::F365 ? grids.EETEMP0Edit : grids.EETemp1Edit;
    if (!t.isEmpty())
        c.out(QStringLiteral("temperature=") + t);
    // Gives 0 for success, and otherwise names the failed items on stderr and returns the device
    // status.
    return c.fail(r);
}

// Works on files under the home directory and never opens the port.
int cfilesCommand(Context &c) {
    // value(1) gives an empty string when the argument is absent, which matches neither kind and
    // ends in the usage message.
    const QString what = c.args.value(1);
    QStringList lines;
    Result r;
    if (what == QLatin1String("rgb") && c.args.size() == 2) {
        r = calibration::CreateRGB(c.homedir, &lines);
    } else if (what == QLatin1String("xyz") && c.args.size() <= 3) {
        // The columns as a comma list of their names; all of them unless given.
        std::array<bool, calibration::kCieColumns> checked{};
        // Without a column list every flag starts true; with one, all start false and the loop
        // below switches on the named columns.
        checked.fill(c.args.size() == 2);
        if (c.args.size() == 3) {
            // Spaces around a name are ignored but its case counts. A name given twice is
            // harmless, while an empty piece, as after the comma in "nm,", matches no column and
            // is refused before CreateXYZ runs.
            for (const QString &name : c.args[2].split(QLatin1Char(','))) {
                int k = 0;
                while (k < calibration::kCieColumns &&
                       name.trimmed() != QLatin1String(calibration::cieColumnNames()[static_cast<size_t>(k)]))
                    ++k;
                if (k == calibration::kCieColumns)
                    return c.fail(kUsageError, QStringLiteral("%1: not a column of the CIE table (nm, CIE A, CIE "
                                                              "D65, VM(l), V'(l), x2, y2, z2, x10, y10, z10)")
                                                   .arg(name));
                checked[static_cast<size_t>(k)] = true;
            }
        }
        r = calibration::CreateXYZ(c.homedir, checked, &lines);
    } else {
        return c.fail(kUsageError, QStringLiteral("cfiles rgb | cfiles xyz [COLUMN,COLUMN,...]"));
    }
    if (!r)
        return c.fail(kDeviceError, r.error);
    // Every line ends in CR LF, the last one included, so lines a and b become a, CR LF, b, CR LF.
    // An empty list gives no bytes at all rather than a lone line end.
    const QByteArray text = lines.isEmpty() ? QByteArray() : lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    if (c.opt.out.isEmpty())
        Context::outBytes(text);
    else if (const files::WriteResult w = files::writeFile(c.opt.out, text); !w)
        return c.fail(kDeviceError, QStringLiteral("cannot write %1: %2").arg(c.opt.out, w.error));
    return 0;
}

} // namespace

int calibrateColour(Context &c) {
    const QString what = c.args.value(0);
    if (what == QLatin1String("colour-space"))
        return colourSpaceCommand(c);
    if (what == QLatin1String("colour-f365"))
        return slopeCommand(c, calibration::SlopeLight::F365);
    if (what == QLatin1String("colour-f256"))
        return slopeCommand(c, calibration::SlopeLight::F256);
    // Whatever is not one of the three names above lands here, so a new sub-command needs its own
    // test before this line.
    return cfilesCommand(c);
}

} // namespace orbane::cli
