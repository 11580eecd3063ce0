// orbane-cli calibrate uv-dullness | protocol | curves: the UV dullness calibration on security paper,
// the calibration protocol (the text protocol of the instrument's EEPROM image and the internal
// calibration protocol PDF of the pictures in FACTORYCALIBRATION) and the white reference curve.
//
// uv-dullness asks on stderr before each reading to move the instrument to another spot of the paper and
// press Enter; --yes asks nothing (a stage moves the paper).

#include "command.h"
#include "station.h"

#include "analysis/numeric.h"
#include "calibration/colour.h"
#include "calibration/eepromimage.h"
#include "calibration/identity.h"
#include "calibration/ledpower.h"
#include "calibration/protocolfiles.h"
#include "calibration/protocoltext.h"
#include "calibration/uvdullness.h"
#include "records/devicerecords.h"
#include "report/calpicture.h"
#include "report/pdfreports.h"
#include "settings/configfiles.h"
#include "settings/inifile.h"


#include <cstdio>
#include <unistd.h>

namespace orbane::cli {

namespace {

int uvDullness(Context &c) {
    if (!c.opt.avg.isEmpty()) {
        bool ok = false;
        const int n = c.opt.avg.toInt(&ok);
        if (!ok || n < 1 || n > 10)
            return c.fail(kUsageError, QStringLiteral("--avg: a number of readings from 1 to 10"));
    }
    if (const int status = c.connect())
        return status;
    Station station(c);
    calibration::CalibrationRun &run = station.run;
    if (const int status = station.identify(c.opt.avg.isEmpty() ? 0 : c.opt.avg.toInt()))
        return status;
    const bool ask = !c.opt.yes;
    calibration::UVDullnessOutputs out;
    const Result r = calibration::UVDullnessCalibration(
        run,
        [&](int reading, int of) {
            if (!ask)
                return true;
            return askOnTerminal(run, QStringLiteral("Gerät neu Positionieren. (reading %1 of %2: move the instrument to "
                                               "another spot of the paper, then press Enter)")
                                    .arg(reading)
                                    .arg(of))
                .ok;
        },
        &out);
    Context::out(QStringLiteral("written=%1").arg(out.written));
    if (r)
        Context::out(QStringLiteral("UVDullness Calibration finished."));
    return c.fail(r);
}

// The text protocol's content from what the instrument holds, as the window shows it after "Alles
// auslesen": the EEPROM pages, the sensor polynomial and the dates. What only a window's run measured
// (the LED grid's values, temperatures, integrals, signals) is empty; the slope grids carry their
// targets and the slopes the instrument holds.
calibration::ProtocolContent contentOf(const calibration::EepromImage &image, const settings::CalIniFile &calIni,
                                       int space) {
    using calibration::ImageArea;
    calibration::ProtocolContent c;
    const auto &factory = image.rows(ImageArea::Factory);
    auto date = [&](size_t row) {
        if (row < factory.size() && factory[row].value)
            return QDateTime(calibration::unpackDate(static_cast<quint16>(*factory[row].value)), QTime(0, 0));
        return QDateTime();
    };
    c.fertigung = date(2);
    c.eichung = date(3);
    c.sensorPolynomial = image.sensorPolynomial;
    c.user = calibration::imageGrid(image, ImageArea::User, true);
    c.factory = calibration::imageGrid(image, ImageArea::Factory, true);
    c.calData = calibration::imageGrid(image, ImageArea::CalData, true);
    c.wit = calibration::imageGrid(image, ImageArea::WhiteIT, true);
    c.wcal = calibration::imageGrid(image, ImageArea::VIS, true);
    c.uv365h = calibration::imageGrid(image, ImageArea::UV365H, true);
    c.uv365l = calibration::imageGrid(image, ImageArea::UV365L, true);
    // The slope grids as the window fills them (captions, the glass targets of ORBANECAL.INI), with the
    // slopes the instrument holds.
    calibration::SlopeGrids grids;
    grids.SetSlopeGridValues(calIni, space);
    for (const auto &[light, base] : {std::pair{calibration::SlopeLight::F365, calibration::kUv365SlopeAddress},
                                      std::pair{calibration::SlopeLight::F256, calibration::kUv256SlopeAddress}})
        for (const calibration::ImageRow &row : factory)
            for (std::uint32_t ch = 0; ch < 3; ++ch)
                if (row.address == base + 2 * ch && row.value)
                    grids.setCell(light, static_cast<int>(ch) + 1, 3, QString::number(*row.value));
    for (const auto &[light, out] : {std::pair{calibration::SlopeLight::F365, &c.slope},
                                     std::pair{calibration::SlopeLight::F256, &c.slope255}})
        for (int r = 0; r < calibration::SlopeGrids::kRows; ++r) {
            QStringList cells;
            for (int col = 0; col < calibration::SlopeGrids::columns(light); ++col)
                cells << grids.cell(light, r, col);
            *out << cells;
        }
    calibration::LEDPwrGrid led;
    for (int r = 0; r < calibration::LEDPwrGrid::kRows; ++r) {
        QStringList row;
        for (int col = 0; col < calibration::LEDPwrGrid::kColumns; ++col)
            row << led.cell(r, col);
        c.ledPwr << row;
    }
    return c;
}

int protocol(Context &c) {
    if (const int status = c.connect())
        return status;
    Station station(c);
    calibration::CalibrationRun &run = station.run;
    calibration::EepromImage image;
    // "Alles auslesen" connects first: the serial number names the files.
    const Result read = calibration::readEverything(run, image);
    if (c.lost())
        return c.portLost();
    QString text;
    const settings::CalIniFile calIni(c.homedir + QLatin1String(settings::kCalIniName));
    const calibration::ProtocolContent content =
        contentOf(image, calIni, calibration::colourSpaceOrdinal(c.ini.cspace()));
    const Result saved = calibration::SaveChart(run, content, QDateTime::currentDateTime(), &text);
    if (!saved)
        return c.fail(saved);
    Context::out(QStringLiteral("protocol=") + text);
    report::ReportInfo info;
    info.homedir = c.homedir;
    info.adt = QDateTime::currentDateTime();
    info.language = c.ini.sprache();
    report::setMakerFromIni(info, c.ini.file());
    QString pdf;
    const Result made =
        report::createInternalCalreport(run.protocolFolder(), calibration::protocolSerial(run), info, &pdf);
    if (!made)
        return c.fail(made);
    Context::out(QStringLiteral("report=") + pdf);
    // A value that was not read is marked in the protocol; the exit status says so too.
    return c.fail(read);
}

int curves(Context &) {
    // The main result chart as the session makes it.
    ChartModel chart(QStringLiteral("ResChart"), 26);
    calibration::CalibCurves(chart);
    const int ref = acquisition::SpectralReader::UVDSERIES(chart);
    for (const auto &pt : chart.series(ref).points)
        Context::out(QStringLiteral("%1\t%2").arg(pt.x()).arg(analysis::formatFixed(pt.y(), 4)));
    return 0;
}

} // namespace

int calibrateProtocol(Context &c) {
    const QString what = c.args.value(0);
    if (c.args.size() != 1)
        return c.fail(kUsageError, QStringLiteral("calibrate %1 takes no further argument").arg(what));
    if (what == QLatin1String("uv-dullness"))
        return uvDullness(c);
    if (what == QLatin1String("protocol"))
        return protocol(c);
    return curves(c);
}

} // namespace orbane::cli
