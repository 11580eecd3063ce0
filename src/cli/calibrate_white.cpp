// orbane-cli calibrate white | it | led-power: the white-tile procedures without the window. The files go
// into FACTORYCALIBRATION as the window writes them; the chart picture is the session's result chart
// drawn without a window, saved as a bitmap under the window's name.

#include "command.h"
#include "station.h"

#include "analysis/numeric.h"
#include "calibration/ledpower.h"
#include "calibration/protocolfiles.h"
#include "calibration/white.h"


namespace orbane::cli {

namespace {

// The grid's row numbers also index the names, so the empty first entry keeps them aligned.
// Columns 1 to 3 are the power, the signal and the UV integral.
void printLedGrid(const calibration::LEDPwrGrid &grid) {
    const char *names[] = {"", "led-f365", "led-white"};
    for (int row = calibration::kLedF365; row <= calibration::kLedWhite; ++row)
        Context::out(QStringLiteral("%1=PWR %2 SIGNAL %3 UVInt %4")
                         .arg(QLatin1String(names[row]), grid.cell(row, 1), grid.cell(row, 2), grid.cell(row, 3)));
}

// Both bounds are included, and *value changes only on success, so a refused text leaves the
// caller's default in place.
bool parseInt(const QString &text, int lo, int hi, int *value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

} // namespace

int calibrateWhite(Context &c) {
    const QString what = c.args.value(0);
    int avg = 3, offset = 0;
    // Both options are checked before the port is opened, whichever sub-command was given, so a
    // bad value never reaches the instrument.
    if (!c.opt.avg.isEmpty() && !parseInt(c.opt.avg, 1, 10, &avg))
        return c.fail(kUsageError, QStringLiteral("--avg: a number of readings from 1 to 10"));
    if (!c.opt.f365Offset.isEmpty() && !parseInt(c.opt.f365Offset, -4, 4, &offset))
        return c.fail(kUsageError, QStringLiteral("--f365-offset: an integration-time offset from -4 to 4"));
    if (c.args.size() != 1)
        return c.fail(kUsageError, QStringLiteral("calibrate %1 takes no further argument").arg(what));
    if (const int status = c.connect())
        return status;
    Station station(c);
    calibration::CalibrationRun &run = station.run;
    if (const int status = station.identify(avg))
        return status;
    calibration::WhiteOutputs out;
    // The whole white sequence takes the offset from here, while led-power gets it as an argument.
    out.f365ItOffset = offset;
    const QChar point = c.session().reader().decimalPoint;
    Result r;
    if (what == QLatin1String("it")) {
        r = calibration::ITCalibration(run);
        // The steps as the instrument's "SPIT" line reported them; without that line there are none.
        if (r && c.session().reader().spit.size() < kSensorPixels) {
            // The procedure succeeded, but fewer steps than sensor pixels were received, so the
            // command ends with the device status instead of printing an incomplete list.
            Context::out(QStringLiteral("spit=not read"));
            return c.fail(kDeviceError, QStringLiteral("the instrument sent no \"SPIT\" line with the integration steps"));
        }
        QStringList steps;
        for (std::uint8_t s : run.CalWProtocol.SPIT)
            steps << QString::number(s);
        if (r)
            Context::out(QStringLiteral("spit=") + steps.join(QLatin1Char(' ')));
    } else if (what == QLatin1String("led-power")) {
        r = calibration::UVPowerCalibration(run, out.grid, offset);
        // Printed before the result is looked at, so a failed run still shows the state of the
        // grid.
        printLedGrid(out.grid);
    } else {
        // Kept in its own type because the closing text is read from it below; r takes only the
        // plain result.
        const calibration::SequenceResult s = calibration::CalibOnWhite(run, out);
        r = s;
        printLedGrid(out.grid);
        // Only what this run measured.
        if (out.noise)
            Context::out(QStringLiteral("noise=") + analysis::formatFixed(*out.noise * 100, 2, point) +
                         QStringLiteral("%"));
        // The value is a fraction shown as a percentage with two decimals: 0.0123 prints as 1.23%,
        // using the reader's decimal mark.
        if (out.check)
            Context::out(QStringLiteral("check=") + analysis::formatFixed(*out.check * 100, 2, point) +
                         QStringLiteral("%"));
        if (out.temperature)
            Context::out(QStringLiteral("temperature=") + calibration::temperatureText(*out.temperature, point));
        if (s)
            Context::out(s.finished);
    }
    if (r.stopped)
        Context::out(QString::fromUtf8(calibration::kProcessStopped));
    // Success gives 0; a failure, including one after partial output, gives the device status.
    return c.fail(r);
}

} // namespace orbane::cli
