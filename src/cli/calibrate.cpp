// orbane-cli calibrate: the factory calibration procedures without the window. A line on stderr for
// each step, Ctrl+C stops the running procedure as the window's "Stop Process" does.

#include "command.h"
#include "station.h"

#include "calibration/calibrationrun.h"
#include "calibration/eepromimage.h"
#include "calibration/identity.h"
#include "calibration/sensorpoly.h"
#include "files/atomicfile.h"

#include <QFile>

#include <cstdio>

namespace orbane::cli {

namespace {

// Tells apart a word that was not read, an erased one, a valid date and a word that unpacks to no
// date. The last is shown as four upper-case hex digits, so 0x0abc gives "invalid (0ABC)".
QString dateText(const std::optional<quint16> &word) {
    if (!word)
        return QStringLiteral("not read");
    if (*word == calibration::kErasedWord)
        return QStringLiteral("erased");
    const QDate d = calibration::unpackDate(*word);
    return d.isValid()
               ? d.toString(Qt::ISODate)
               : QStringLiteral("invalid (%1)").arg(QStringLiteral("%1").arg(*word, 4, 16, QLatin1Char('0')).toUpper());
}

// Writes only what the options give, then reads everything back and prints it; with no option it
// is a plain read. Each write runs only if the ones before it succeeded.
int identity(Context &c) {
    // Every value is checked before the port is opened: a value that does not fit sends nothing.
    QString why;
    for (const QString &n : {c.opt.serial, c.opt.unitId})
        if (!n.isEmpty() && !calibration::identityWord(n, &why))
            return c.fail(kUsageError, why);
    // A date whose option is missing stays a default QDate, which is invalid. The isValid tests
    // further down use that to skip its write.
    QDate dates[2];
    const QString dateOptions[2] = {c.opt.productionDate, c.opt.calibrationDate};
    for (int k = 0; k < 2; ++k) {
        if (dateOptions[k].isEmpty())
            continue;
        // Text that is not an ISO date gives an invalid QDate, so the packDate check below covers
        // both wrong text and dates outside the range.
        dates[k] = QDate::fromString(dateOptions[k], Qt::ISODate);
        if (!calibration::packDate(dates[k]))
            return c.fail(kUsageError, QStringLiteral("%1: a date YYYY-MM-DD from 2000 to 2127").arg(dateOptions[k]));
    }
    if (const int status = c.connect())
        return status;
    Station station(c);
    calibration::CalibrationRun &run = station.run;
    // A default Result has to count as success: when neither serial nor unit id is given, the date
    // writes below still test it.
    Result r;
    if (!c.opt.serial.isEmpty() || !c.opt.unitId.isEmpty()) {
        // Both words are written together; the one not given keeps what the instrument holds.
        QString serial = c.opt.serial, unitId = c.opt.unitId;
        if (serial.isEmpty() || unitId.isEmpty()) {
            calibration::Identity now;
            r = calibration::readIdentity(run, &now);
            // The optionals in now are dereferenced below, so a failed read must end the command
            // here, before anything is written.
            if (!r)
                return c.fail(r);
            if (serial.isEmpty())
                serial = QString::number(*now.serial);
            if (unitId.isEmpty())
                unitId = QString::number(*now.unitId);
        }
        r = calibration::writeSerialAndId(run, serial, unitId);
    }
    if (r && dates[0].isValid())
        r = calibration::writeDate(run, calibration::DateItem::Production, dates[0]);
    if (r && dates[1].isValid())
        r = calibration::writeDate(run, calibration::DateItem::Calibration, dates[1]);
    if (!r)
        return c.fail(r);
    calibration::Identity id;
    // The values are printed even when this read fails, with "not read" for the missing ones; the
    // returned status still carries the failure.
    r = calibration::readIdentity(run, &id);
    c.out(QStringLiteral("serial=") + (id.serial ? calibration::serialText(*id.serial) : QStringLiteral("not read")));
    c.out(QStringLiteral("unit-id=") + (id.unitId ? QString::number(*id.unitId) : QStringLiteral("not read")));
    c.out(QStringLiteral("production-date=") + dateText(id.productionDate));
    c.out(QStringLiteral("calibration-date=") + dateText(id.calibrationDate));
    return c.fail(r);
}

// The refusal without --yes comes before connect, so an unconfirmed call never reaches the
// instrument.
int defaults(Context &c) {
    if (!c.opt.yes)
        return c.fail(kUsageError, QString::fromUtf8(calibration::kDefaultsQuestion) +
                                       QStringLiteral(" Give --yes to restore the defaults."));
    if (const int status = c.connect())
        return status;
    Station station(c);
    const Result r = calibration::restoreEepromDefaults(station.run, true);
    if (r)
        c.out(QString::fromUtf8(calibration::kDefaultsDone));
    return c.fail(r);
}

int eepromRead(Context &c) {
    if (const int status = c.connect())
        return status;
    Station station(c);
    calibration::EepromImage image;
    // The result is held until the text has been put out, so a partial read still leaves its lines
    // behind and then returns the failure.
    const Result r = calibration::readEverything(station.run, image);
    // What was read is written even when some values were not: those are marked "not read".
    const QByteArray text = image.lines().join(QLatin1Char('\n')).toUtf8() + '\n';
    if (c.opt.out.isEmpty()) {
        Context::outBytes(text);
    } else if (const files::WriteResult w = files::writeFile(c.opt.out, text); !w) {
        // A file that cannot be written decides the status, even if the read had failed as well.
        return c.fail(kDeviceError, QStringLiteral("cannot write %1: %2").arg(c.opt.out, w.error));
    }
    return c.fail(r);
}

// "sensor-poly read | write C0..C5 | paste FILE | default --yes": every coefficient is checked before the
// port is opened; whatever ran, the command ends by reading the polynomial back and printing c0= .. c5=.
int sensorPoly(Context &c) {
    // args[0] is the procedure name "sensor-poly" and args[1] the action, so values start at index
    // 2. A write therefore has 2 + 6 = 8 arguments. Without an action the command reads.
    const QString action = c.args.size() > 1 ? c.args[1] : QStringLiteral("read");
    // One empty cell for each coefficient. Read and default leave them empty, and the number check
    // below lets empty cells pass.
    QStringList cells = QList<QString>(calibration::kSensorPolyRows);
    if (action == QLatin1String("write")) {
        if (c.args.size() != 2 + calibration::kSensorPolyRows)
            return c.fail(kUsageError, QStringLiteral("sensor-poly write needs six coefficients C0 .. C5"));
        cells = c.args.mid(2);
    } else if (action == QLatin1String("paste")) {
        if (c.args.size() != 3)
            return c.fail(kUsageError, QStringLiteral("sensor-poly paste needs the file of the copied cells"));
        QFile f(c.args[2]);
        if (!f.open(QIODevice::ReadOnly))
            return c.fail(kDeviceError, QStringLiteral("cannot read %1: %2").arg(c.args[2], f.errorString()));
        cells = calibration::pastePolynomialCells(cells, 0, QString::fromUtf8(f.readAll()));
        // Joining the cells tests them all at once: if nothing but blanks remains, the file gave
        // no coefficient and nothing is sent.
        if (cells.join(QString()).trimmed().isEmpty())
            return c.fail(kUsageError, QStringLiteral("%1 holds no coefficient").arg(c.args[2]));
    } else if (action == QLatin1String("default")) {
        if (c.args.size() != 2)
            return c.fail(kUsageError, QStringLiteral("sensor-poly default takes no value"));
        if (!c.opt.yes)
            return c.fail(kUsageError,
                          QStringLiteral("this restores the instrument's default sensor polynomial; give --yes"));
    } else if (action != QLatin1String("read") || c.args.size() > 2) {
        // Reached by an unknown action and by read with extra arguments.
        return c.fail(kUsageError, QStringLiteral("sensor-poly read | write C0 .. C5 | paste FILE | default --yes"));
    }
    // This runs before connect, so one bad cell stops the whole set and no part of it is sent. The
    // message names the cell by its index: the third one is c2.
    for (int r = 0; r < cells.size(); ++r)
        if (!cells[r].trimmed().isEmpty() && !calibration::isPolynomialNumber(cells[r]))
            return c.fail(kUsageError, QStringLiteral("c%1: \"%2\" is not a number").arg(r).arg(cells[r]));
    if (const int status = c.connect())
        return status;
    Station station(c);
    Result r;
    if (action == QLatin1String("write") || action == QLatin1String("paste")) {
        // writeSensorPolynomial takes no cells as an argument; they are handed over in the link's
        // polynomials, which must be filled before the call.
        station.run.link().polynomials().sensor = cells;
        r = calibration::writeSensorPolynomial(station.run);
    } else if (action == QLatin1String("default")) {
        r = calibration::restoreSensorPolynomialDefault(station.run);
    }
    // A failed write or restore ends here, so the read-back follows only a successful one or a
    // plain read.
    if (!r)
        return c.fail(r);
    r = calibration::readSensorPolynomial(station.run);
    // This is the same list that held the cells to write, looked at after the read-back. An empty
    // cell is printed as "not read".
    const QStringList &now = station.run.link().polynomials().sensor;
    for (int k = 0; k < now.size(); ++k)
        c.out(QStringLiteral("c%1=%2").arg(k).arg(now[k].isEmpty() ? QStringLiteral("not read") : now[k]));
    return c.fail(r);
}

} // namespace

// Picks the procedure by the first argument and returns its status as the command's own. The names
// are tested in order and the last line takes whatever is left, so a new procedure needs its own
// test above it or its name would read the EEPROM instead.
int calibrate(Context &c) {
    const QString what = c.args[0];
    if (what == QLatin1String("identity"))
        return identity(c);
    if (what == QLatin1String("defaults"))
        return defaults(c);
    if (what == QLatin1String("sensor-poly"))
        return sensorPoly(c);
    if (what == QLatin1String("lumilass"))
        return calibrateLumilass(c);
    if (what == QLatin1String("white") || what == QLatin1String("it") || what == QLatin1String("led-power"))
        return calibrateWhite(c);
    if (what == QLatin1String("uv-dullness") || what == QLatin1String("protocol") || what == QLatin1String("curves"))
        return calibrateProtocol(c);
    // Matched by prefix, so calibrateColour receives every name that starts with "colour-" and has
    // to tell them apart itself.
    if (what.startsWith(QLatin1String("colour-")) || what == QLatin1String("cfiles"))
        return calibrateColour(c);
    // These are whole names, not a prefix: "uv-dullness" also starts with "uv" but belongs to
    // calibrateProtocol above.
    if (what == QLatin1String("uv") || what == QLatin1String("uv365h") || what == QLatin1String("uv256") || what == QLatin1String("uv-peak"))
        return calibrateUv(c);
    return eepromRead(c);
}

} // namespace orbane::cli
