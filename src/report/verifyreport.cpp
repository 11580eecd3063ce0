/*
 * Gathers what the certificate prints into plain structures, without drawing anything. One
 * function fills the frame texts, the other copies labels, grids and verdict from a finished
 * verification.
 */
#include "report/verifyreport.h"

namespace orbane::report {

ReportInfo reportInfo(const settings::IniFile &ini, int brand, const QString &homedir, const QString &device,
                      const QDateTime &adt, const QString &language) {
    ReportInfo info;
    info.homedir = homedir;
    info.device = device;
    info.adt = adt;
    info.brand = brand;
    info.language = language;
    setMakerFromIni(info, ini);
    return info;
}

VerifyReportContent verifyReportContent(const verify::Verification &v, const QImage &chart, bool pass) {
    VerifyReportContent c;
    c.target = v.TARGETLabel;
    c.refDevice = v.DeviceLabel;
    c.chart = chart;
    static const char *labels[3] = {"F256", "F365", "VIS"};
    // The index led selects the label, the mode slot, the dE text and the grid together, so all
    // four must keep the same order: 0 is F256, 1 is F365, 2 is VIS.
    for (int led = 0; led < 3; ++led) {
        VerifyReportContent::Mode &m = c.modes[static_cast<size_t>(led)];
        m.label = QLatin1String(labels[led]);
        m.dE = v.dE(led);
        m.tolerance = QStringLiteral("dE <1.5");
        const verify::ResultGrid &g = v.grid(led);
        for (int r = 0; r < g.rows(); ++r)
            m.rows << g.row(r);
    }
    c.pass = pass;
    return c;
}

} // namespace orbane::report
