/*
 * Moves the sensor's wavelength coefficients between clipboard text, the link's sensor grid and
 * the instrument's EEPROM. The grid holds text, and isPolynomialNumber is the one test of what
 * counts as a coefficient, used on replies after a read and on cells before a write. The read,
 * write and restore functions each run as a procedure of the calibration run, while pasting and
 * checking work on the strings passed in and touch no device.
 */
#include "calibration/sensorpoly.h"

#include "analysis/numeric.h"
#include "calibration/eeaccess.h"
#include "calibration/polynomials.h"
#include "link/commands.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace orbane::calibration {

// For example "{1,5;" CR LF "2,5}" pasted at row 2 gives the fields "1.5", an empty one and "2.5",
// which go into rows 2 and 3.
QStringList pastePolynomialCells(QStringList grid, int row, const QString &text) {
    int r = row;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = from;
        while (end < text.size() && text[end] != QLatin1Char('\t') && text[end] != QLatin1Char('\r') &&
               text[end] != QLatin1Char('\n'))
            ++end;
        QString field = text.mid(from, end - from);
        from = end + 1; // the separator is consumed; CR LF leaves an empty field that is skipped
        for (const QChar c : {QLatin1Char('{'), QLatin1Char('}'), QLatin1Char(';')})
            field.remove(c);
        field.replace(QLatin1Char(','), QLatin1Char('.'));
        field = field.trimmed();
        if (field.isEmpty())
            continue;
        // The row counter moves on even when the row lies outside the grid, so with a negative
        // start row the first fields are dropped and later ones still reach their places.
        if (r >= 0 && r < grid.size())
            grid[r] = field;
        ++r;
    }
    return grid;
}

bool isPolynomialNumber(const QString &cell) {
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+([.,]\d*)?|[.,]\d+)([eE][+-]?\d+)?[.,]?$)"));
    QString text = cell.trimmed();
    if (!number.match(text).hasMatch())
        return false;
    // "1e999" has the form of a number but no value a coefficient can take.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v);
}

Result readSensorPolynomial(CalibrationRun &run) {
    return run.run(QStringLiteral("EEPROM Lesen"), [&](session::Procedure &p) {
        p.setStatus(QStringLiteral("EEPROM Lesen..."));
        link::TRSFrm &link = run.link();
        QStringList &sensor = link.polynomials().sensor;
        // Must come before the command, since the replies fill these same cells through the
        // reference while sendConfirmed waits.
        for (QString &cell : sensor)
            cell.clear();
        const Result r =
            sendConfirmed(link, link::cmd::eeListSensor(), QStringLiteral("SENSOR 5"), 10000, QStringLiteral("Ec"));
        if (!r)
            return r;
        // A row that did not come, came cut short or with garbage in its value is not read: emptied, so
        // it is neither shown as a value nor written back.
        QStringList notRead;
        for (int row = 0; row < kSensorPolyRows && row < sensor.size(); ++row) {
            if (!isPolynomialNumber(sensor[row])) {
                sensor[row].clear();
                notRead << QString::number(row);
            }
        }
        if (!notRead.isEmpty()) {
            // The cells were changed here and not by a reply, so views of the grid have to be told
            // before the failure is returned.
            emit link.polynomialsChanged();
            return Result::failure(QStringLiteral("sensor polynomial row %1 not read").arg(notRead.join(QStringLiteral(", "))),
                                   {QStringLiteral("SensorPolgrid")});
        }
        run.checkLists().tick(CheckList::Sensor, SensorRead);
        return r;
    });
}

Result writeSensorPolynomial(CalibrationRun &run) {
    QString why;
    // Only the check is wanted; the coefficients are thrown away. It runs outside the procedure,
    // so a refused grid neither starts one nor sends anything.
    if (!sensorCoefficients(run.link().polynomials().sensor, &why))
        return Result::failure(why, {QStringLiteral("SensorPolgrid")});
    return run.run(QStringLiteral("EEPROM beschreiben"), [&](session::Procedure &p) {
        link::TRSFrm &link = run.link();
        // The cells as they are now: a read arriving during the write does not change what is written.
        const QStringList cells = link.polynomials().sensor;
        for (int r = 0; r < cells.size() && r < kSensorPolyRows; ++r) {
            p.setProgress(r, kSensorPolyRows);
            // An empty cell is passed over, so that slot of the instrument keeps its stored value;
            // it is not written as 0.
            if (cells[r].trimmed().isEmpty())
                continue;
            const double v = analysis::GetVal(cells[r]);
            p.setStatus(QStringLiteral("Hamamatsu Wellenlängenpolynom %1: %2...")
                            .arg(r)
                            .arg(QString::number(v, 'g', QLocale::FloatingPointShortest)));
            const Result w = sendConfirmed(link, link::cmd::eeConfigSlot(kSensorPolyBlock, r, v),
                                           QStringLiteral("SENSOR"), 10000, QStringLiteral("SENSOR slot %1").arg(r));
            if (!w)
                return w;
            // The stop is looked for after each confirmed slot, so it falls between two slots and
            // never leaves this loop with a reply outstanding.
            if (link.pause(200) == link::WaitEnd::Aborted)
                return p.stopped();
        }
        p.setProgress(kSensorPolyRows, kSensorPolyRows);
        p.setStatus(QStringLiteral("Hamamatsu Wellenlängenpolynom fertig beschrieben."));
        run.checkLists().tick(CheckList::Sensor, SensorWritten);
        return Result::success();
    });
}

// The cells "380", "2" and four empty ones give 380, 2, 0, 0, 0, 0. value(r) yields an empty
// string past the end, so a shorter list is filled up with zeros. The pointer why is written
// without a test and must not be null.
std::optional<std::array<double, 6>> sensorCoefficients(const QStringList &cells, QString *why) {
    std::array<double, 6> c{};
    for (int r = 0; r < kSensorPolyRows; ++r) {
        const QString cell = cells.value(r).trimmed();
        if (cell.isEmpty())
            continue;
        if (!isPolynomialNumber(cell)) {
            *why = QStringLiteral("row %1 of the sensor polynomial is not a number: \"%2\"").arg(r).arg(cell);
            return std::nullopt;
        }
        c[static_cast<size_t>(r)] = analysis::GetVal(cell);
    }
    return c;
}

// Sends the command and waits for its confirmation, but does not itself empty or refill the sensor
// grid. To be sure the cells show the restored coefficients, readSensorPolynomial has to run
// afterwards.
Result restoreSensorPolynomialDefault(CalibrationRun &run) {
    return run.run(QStringLiteral("Default"), [&](session::Procedure &p) {
        p.setStatus(QStringLiteral("ED 40"));
        return sendConfirmed(run.link(), link::cmd::eeDefaults(0x40),
                             QStringLiteral("Sensor Wavelengths Default Saved"), 30000, QStringLiteral("ED 40"));
    });
}

} // namespace orbane::calibration
