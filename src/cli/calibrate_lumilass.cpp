// orbane-cli calibrate lumilass: the local (Lumilass) wavelength calibration at a factory station.
// The blue, green and red glass each measured with the sensor polynomial alone ("EH0": the local
// polynomial the instrument holds plays no part), the fit, its checks, and only then the write; then
// each glass measured again with the instrument's Lumilass calibration as the check. A run that fails
// before the write leaves the instrument's local polynomial as it was. Before each glass the operator
// is asked on stderr to place the instrument and press Enter (--yes asks nothing: the stage has placed
// it). Prints the polynomial, one line per glass (target, peak found, fitted peak, peak measured after
// the write) and PASS or FAIL.

#include "command.h"
#include "station.h"

#include "analysis/numeric.h"
#include "calibration/sensorpoly.h"
#include "calibration/wavelength.h"


#include <array>
#include <cmath>
#include <cstdio>

namespace orbane::cli {

namespace {

// A peak measured after the write must be the point of the 1-nm spectrum nearest its target.
constexpr double kCheckToleranceNm = 0.5;
// Asks the question on the terminal as a procedure of the run of its own.
Result askOperator(calibration::CalibrationRun &run, const QString &question) {
    return run.run(QStringLiteral("waiting for the operator"),
                   [&](session::Procedure &) -> Result { return askOnTerminal(run, question); });
}

// "405,540,610" as three wavelengths; empty when the option is not given.
bool parseTargets(const QString &text, std::array<QString, 3> *targets, QString *why) {
    if (text.isEmpty())
        return true;
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3) {
        *why = QStringLiteral("--targets takes three wavelengths B,G,R (e.g. 405,540,610)");
        return false;
    }
    double previous = 0;
    for (int k = 0; k < 3; ++k) {
        const QString t = parts[k].trimmed();
        const double v = analysis::GetVal(t);
        if (!calibration::isPolynomialNumber(t) || v < 380 || v > 720) {
            *why = QStringLiteral("--targets: \"%1\" is not a wavelength from 380 to 720 nm").arg(t);
            return false;
        }
        // Three points of one curve: the same wavelength twice has no polynomial through it.
        if (k > 0 && v <= previous) {
            *why = QStringLiteral("--targets takes three distinct wavelengths in rising order B,G,R, not %1").arg(text);
            return false;
        }
        previous = v;
        (*targets)[static_cast<size_t>(k)] = t;
    }
    return true;
}

QString nm(double v) {
    return analysis::formatFixed(v, 1);
}

} // namespace

int calibrateLumilass(Context &c) {
    std::array<QString, 3> targets;
    QString why;
    if (!parseTargets(c.opt.targets, &targets, &why))
        return c.fail(kUsageError, why);
    if (const int status = c.connect())
        return status;
    Station station(c);
    calibration::CalibrationRun &run = station.run;
    calibration::Lumilass lumi;
    for (int k = 0; k < calibration::kGlassCount; ++k)
        if (!targets[static_cast<size_t>(k)].isEmpty())
            lumi.PeakGrid.setCell(k + 1, calibration::PeakTable::ColumnTarget, targets[static_cast<size_t>(k)]);
    std::array<double, 3> target{};
    if (!lumi.PeakGrid.targets(&target, &why))
        return c.fail(kUsageError, why);

    Result r;
    auto place = [&](int glass, bool check) -> Result {
        if (c.opt.yes)
            return Result::success();
        return askOperator(run, QStringLiteral("Place the instrument on the %1 Lumilass glass %2press Enter")
                                    .arg(calibration::glassName(glass),
                                         check ? QStringLiteral("again for the check and ") : QStringLiteral("and ")));
    };
    for (int k = 0; k < calibration::kGlassCount && r; ++k) {
        r = place(k, false);
        if (r)
            r = calibration::measureGlass(run, lumi, k);
    }
    calibration::LumilassFit fit;
    if (r)
        r = calibration::fitLocalPoly(run, lumi, &fit);
    if (!r) {
        c.fail(r);
        return c.fail(kDeviceError, QStringLiteral("Nothing written: the instrument keeps its local polynomial."));
    }
    const QStringList &poly = run.link().polynomials().local;
    c.out(QStringLiteral("A=") + poly.value(0));
    c.out(QStringLiteral("B=") + poly.value(1));
    c.out(QStringLiteral("C=") + poly.value(2));
    r = calibration::writeLocalPoly(run);
    if (!r) {
        c.fail(r);
        return c.fail(kDeviceError, QStringLiteral("The fitted polynomial may be written only in part: run the "
                                                   "calibration again."));
    }
    std::fprintf(stderr, "The fitted polynomial is written; the check follows.\n");

    std::array<double, 3> measured{};
    int checkedCount = 0;
    for (int k = 0; k < calibration::kGlassCount && r; ++k) {
        r = place(k, true);
        if (r)
            r = calibration::checkGlass(run, lumi, k, &measured[static_cast<size_t>(k)]);
        if (r)
            ++checkedCount;
    }
    bool pass = r.ok;
    for (int k = 0; k < calibration::kGlassCount; ++k) {
        const auto i = static_cast<size_t>(k);
        const bool checked = k < checkedCount;
        pass = pass && std::abs(measured[i] - target[i]) <= kCheckToleranceNm;
        c.out(QStringLiteral("%1 target=%2 found=%3 fitted=%4 measured=%5")
                  .arg(calibration::glassName(k), QString::number(target[i]), nm(fit.peaks[i]), nm(fit.corrected[i]),
                       checked ? nm(measured[i]) : QStringLiteral("not measured")));
    }
    if (!r)
        return c.fail(r);
    c.out(pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    return pass ? 0 : 1;
}

} // namespace orbane::cli
