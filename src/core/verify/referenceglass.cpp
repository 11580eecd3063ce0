/*
 * Measures the Lumilass reference glasses and the VIS spectrum shown with the D65 illuminant, and
 * builds the paths of calibration pictures and certificates. Both measurements run as a procedure
 * of the instrument session: they clear the main chart, open the port and take a spectrum into it.
 * A glass first needs a wavelength calibration and a peak window in the instrument; its peak is
 * then read from the global device record ORBANE. The path functions return nothing for a serial
 * number that is not plain.
 */
#include "verify/referenceglass.h"
#include "settings/programfolder.h"

#include "acquisition/mainchart.h"
#include "acquisition/measurement.h"
#include "acquisition/spectralreader.h"
#include "analysis/cietables.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "link/eeprommap.h"
#include "records/devicerecords.h"
#include "session/instrumentsession.h"
#include "session/procedure.h"
#include "settings/configfiles.h"
#include "settings/safepath.h"

namespace orbane::verify {

namespace {

using session::InstrumentSession;
using session::Procedure;

// The VIS display range of the main chart.
constexpr int kVisRange = 1;

// The pictures of a calibration folder by index; the calibration procedures save 0..5, the reference
// glasses 6..9, 10 and 11 are kept for the protocol.
const char *const kPictureSuffixes[] = {
    "_ORBANE_F365H.bmp",     "_ORBANE_F365L.bmp",      "_ORBANE_VIS.bmp",        "_ORBANE_256.bmp",
    "_ORBANE_XYZ365.bmp",    "_ORBANE_XYZ256.bmp",     "_ORBANE_LumilassB.bmp",  "_ORBANE_LumilassG9.bmp",
    "_ORBANE_LumilassR7.bmp", "_ORBANE_D65G10.bmp",    "_ORBANE_LBH.bmp",        "_ORBANE_LBL.bmp",
};

// "FSnnnnn" into a fresh curve of the main chart. A spectrum that does not end in time is taken as it
// arrived (*arrived false); the stop and a lost port end the procedure.
Result spectrum(InstrumentSession &s, const QByteArray &command, bool showPeaks, bool *arrived) {
    link::TRSFrm &link = s.link();
    acquisition::MeasureRequest request;
    request.command = command;
    request.target = &s.ResChart;
    request.showPeaks = showPeaks;
    request.acceptRecord = false;
    request.timeoutMs = kSpectrumMs;
    link.FSFinish = false;
    const acquisition::MeasureResult m = acquisition::measureSpectrum(link, s.reader(), request);
    *arrived = m.ok;
    // The stop is passed on first with its own flag. After that only a closed port is a failure; a
    // spectrum that timed out on an open port returns success, and the caller learns of it through
    // *arrived.
    if (m.stopped)
        return m;
    if (!link.isOpen())
        return Result::failure(QString::fromLatin1(command) + QStringLiteral(": the port was closed or lost"));
    return Result::success();
}

// One "EP" of a user item, the value set in the device record first. The instrument keeps it.
bool writeWord(link::TRSFrm &link, int item, int value) {
    // The record carries the value: writeUserWord() is given the item, but not the number.
    ORBANE.USEREE[item] = static_cast<std::int16_t>(value);
    return link.writeUserWord(item, QStringLiteral("EE_PUT"), kReplyMs).ok;
}

// Rounds to one decimal and puts in the given separator: 98.76 with a comma gives "98,8AU".
QString heightText(double v, QChar point) {
    QString t = QString::number(v, 'f', 1);
    t.replace(QLatin1Char('.'), point);
    return t + QStringLiteral("AU");
}

} // namespace

// The rows must follow the values of Glass, since glassInfo() uses them as the index. The numbers
// 6 to 8 are the places of the same glasses in kPictureSuffixes.
const std::array<GlassInfo, 3> &referenceGlasses() {
    static const std::array<GlassInfo, 3> glasses{{
        {Glass::B, "B", 380, 1, 6, "405nm \u00B11nm"},
        {Glass::G9, "G9", 450, 4, 7, "540nm \u00B11nm"},
        {Glass::R7, "R7", 540, 3, 8, "610nm \u00B11nm"},
    }};
    return glasses;
}

const GlassInfo &glassInfo(Glass g) {
    return referenceGlasses()[static_cast<size_t>(g)];
}

// A setup command without confirmation does not end the procedure: its name goes into
// out.unconfirmed and the measurement continues. The stop is checked after each setup step, so
// that no further command is sent once it was requested.
GlassResult measureGlass(InstrumentSession &s, Glass g) {
    const GlassInfo &info = glassInfo(g);
    GlassResult out;
    const Result r = s.run(QStringLiteral("Lumilass %1").arg(QLatin1String(info.name)), [&](Procedure &p) {
        link::TRSFrm &link = s.link();
        acquisition::ClearChart(s.ResChart, &s.FreqChart, kVisRange);
        acquisition::DisplayGraphRange(s.ResChart, kVisRange);
        s.ResChart.left.automaticMaximum = true;
        s.ResChart.flush();
        if (!link.openPort())
            return Result::failure(QStringLiteral("cannot open the port"));

        p.setStatus(QStringLiteral("Lumilass wavelength calibration"));
        if (!link.RSSendWaitStr(link::cmd::frame(link::cmd::wavelengthCalibration(1)),
                                QStringLiteral("Wavelength calibration Lumilass"), kReplyMs))
            out.unconfirmed << QStringLiteral("EH1");
        if (p.stopRequested())
            return p.stopped();
        p.setStatus(QStringLiteral("Peak window from %1 nm, %2 peaks").arg(info.firstPeakNm).arg(info.maxPeaks));
        // The window starts below the glass's nominal peak: 380 nm for 405 nm (B), 450 nm for 540
        // nm (G9), 540 nm for 610 nm (R7).
        if (!writeWord(link, link::EE_FIRSTPEAK, info.firstPeakNm))
            out.unconfirmed << QStringLiteral("EE_FIRSTPEAK");
        if (p.stopRequested())
            return p.stopped();
        if (!writeWord(link, link::EE_MAXPEAKNUM, info.maxPeaks))
            out.unconfirmed << QStringLiteral("EE_MAXPEAKNUM");
        if (p.stopRequested())
            return p.stopped();

        p.setStatus(QStringLiteral("Lumilass %1 measurement").arg(QLatin1String(info.name)));
        // The instrument's peak lines overwrite only the peaks they bring: without clearing, a glass
        // with no peak in its window (or no spectrum at all) would show the previous glass's peak.
        ORBANE.Peaks.fill(TPeak{});
        // m is returned only after the result fields are filled, so they are set even after a stop
        // or a lost port. Without a peak line they show the cleared TPeak.
        const Result m = spectrum(s, link::cmd::spectral(10000), true, &out.spectrumArrived);
        acquisition::DisplayGraphRange(s.ResChart, kVisRange);
        const TPeak &peak = ORBANE.Peaks[1];
        out.position = peak.Pos;
        out.height = peak.Value;
        out.positionText = QString::number(peak.Pos) + QStringLiteral("nm");
        out.heightText = heightText(peak.Value, s.reader().decimalPoint);
        return m;
    });
    // Replaces just the Result part of out; the fields filled inside the procedure stay.
    static_cast<Result &>(out) = r;
    return out;
}

// A stop returns before the illuminant is drawn. After a late spectrum or a lost port the D65
// curve is still drawn, and the outcome of the measurement is returned afterwards.
WhiteResult measureD65(InstrumentSession &s) {
    WhiteResult out;
    const Result r = s.run(QStringLiteral("VIS D65"), [&](Procedure &p) {
        acquisition::ClearChart(s.ResChart, &s.FreqChart, kVisRange);
        if (!s.link().openPort())
            return Result::failure(QStringLiteral("cannot open the port"));
        p.setStatus(QStringLiteral("VIS measurement"));
        const Result m = spectrum(s, link::cmd::spectral(20000), false, &out.spectrumArrived);
        if (m.stopped)
            return m;
        ChartModel &c = s.ResChart;
        const int cie = acquisition::SpectralReader::CIESERIES(c);
        c.clearSeries(cie);
        c.series(cie).active = true;
        c.series(cie).inLegend = true;
        c.setTitle(cie, QStringLiteral("D65"));
        // Both limits are included, and the table index is the distance from kD65FirstNm. The
        // factor 100 scales the table to the chart: an entry of about 1.17 is drawn at 117.
        for (int nm = analysis::kD65FirstNm; nm <= analysis::kD65LastNm; ++nm)
            c.addPoint(cie, nm, 100.0 * analysis::CIED65Spektrum[static_cast<size_t>(nm - analysis::kD65FirstNm)]);
        // The illuminant rises to about 117 at 460 nm, above the white tile's range: the whole of it
        // is shown in the picture.
        c.left.automaticMaximum = true;
        c.flush();
        return m;
    });
    static_cast<Result &>(out) = r;
    return out;
}

// The heights are taken as text from the file, in the order B, G9, R7: an entry 95 gives "95
// ±15AU".
std::array<QString, 3> targetHeightTexts(const QString &calIniPath) {
    const settings::CalIniFile ini(calIniPath);
    const QString tolerance = QStringLiteral(" \u00B115AU");
    return {ini.lumiB() + tolerance, ini.lumiG9() + tolerance, ini.lumiR7() + tolerance};
}

// The two parts are joined as they are, with no separator added between them.
QString calibrationFolder(const QString &homedir) {
    return homedir + QLatin1String(settings::kCalibrationFolder);
}

// Checks before padding: "123" becomes "00123", while a number longer than five characters is not
// shortened.
std::optional<QString> paddedSerial(const QString &sn) {
    if (!settings::isPlainSerial(sn))
        return std::nullopt;
    return sn.rightJustified(5, QLatin1Char('0'));
}

// An index outside 0 to 11 gives a null string, which calibrationPictureFile() turns into no path.
QString calibrationPictureSuffix(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kPictureSuffixes)))
        return QString();
    return QString::fromLatin1(kPictureSuffixes[index]);
}

// Serial 123 with index 6 names 00123_ORBANE_LumilassB.bmp in the calibration folder.
std::optional<QString> calibrationPictureFile(const QString &homedir, const QString &sn, int index) {
    const auto serial = paddedSerial(sn);
    const QString suffix = calibrationPictureSuffix(index);
    if (!serial || suffix.isEmpty())
        return std::nullopt;
    return settings::childPath(calibrationFolder(homedir), *serial + suffix);
}

std::optional<QString> certificateFile(const QString &homedir, const QString &sn) {
    const auto serial = paddedSerial(sn);
    if (!serial)
        return std::nullopt;
    return settings::childPath(calibrationFolder(homedir), *serial + QStringLiteral("_ORBANE Factory Certificate.pdf"));
}

} // namespace orbane::verify
