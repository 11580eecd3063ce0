/*
 * Maps measuring modes to instrument commands and runs one measurement to its end. measureSpectrum
 * prepares the shared link and ORBANE state, sends the command and waits while signals from the
 * reader and the link report progress. It then returns the curve index, a failure text or a stop.
 */
#include "acquisition/measurement.h"

#include "acquisition/spectralreader.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "link/wait.h"
#include "records/devicerecords.h"
#include "settings/configfiles.h"

#include <QLocale>

namespace orbane::acquisition {

namespace cmd = link::cmd;

const std::array<ModeInfo, 7> &measureModes() {
    // The order must follow the MeasureMode values, because modeInfo uses the mode as an index
    // into this table.
    static const std::array<ModeInfo, 7> modes = {{
        {MeasureMode::F256, "F256", true},
        {MeasureMode::F365, "F365", true},
        {MeasureMode::VIS, "VIS", false},
        {MeasureMode::PH365, "PH365", true},
        {MeasureMode::TRANS, "TRANS", true},
        {MeasureMode::UVD256, "UVD256", false},
        {MeasureMode::UVD365, "UVD365", false},
    }};
    return modes;
}

const ModeInfo &modeInfo(MeasureMode m) {
    return measureModes()[static_cast<size_t>(m)];
}

std::optional<MeasureMode> modeByName(const QString &name) {
    for (const ModeInfo &m : measureModes())
        if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
            return m.mode;
    return std::nullopt;
}

QString modeNames() {
    QStringList names;
    for (const ModeInfo &m : measureModes())
        names << QLatin1String(m.name);
    return names.join(QStringLiteral(", "));
}

std::optional<QByteArray> measureCommand(MeasureMode m, const settings::ConnectIni &ini, QString *error) {
    const bool labUeFO = ini.labUeFOUVDullness() != 0;
    switch (m) {
    case MeasureMode::F256:
        return cmd::spectral(0);
    case MeasureMode::F365:
        return cmd::spectral(10000);
    case MeasureMode::VIS:
        return cmd::spectral(20000);
    case MeasureMode::PH365:
        return cmd::spectral(30000);
    case MeasureMode::TRANS: {
        // The setting is read only for TRANS, so a bad entry does not block the other modes. error
        // may be null; the empty optional alone then reports the failure.
        const auto step = ini.transIt();
        if (!step) {
            if (error)
                *error = QStringLiteral("TRANSIT in ORBANEConnect.INI is not an integer");
            return std::nullopt;
        }
        return cmd::transmission(*step);
    }
    case MeasureMode::UVD256:
        // A nonzero labUeFOUVDullness setting selects the alternative UV-dullness command, here 2
        // instead of 1.
        return cmd::spectral(labUeFO ? 2 : 1);
    case MeasureMode::UVD365:
        return cmd::spectral(labUeFO ? 10002 : 10001);
    }
    return std::nullopt;
}

QString measurementName(const MeasureRequest &request) {
    const QString command = QString::fromLatin1(request.command);
    if (request.name.isEmpty() || request.name == command)
        return command;
    // With name "Sample" and command "M1" the messages begin with "Sample (M1)"; an empty or
    // identical name is not repeated.
    return request.name + QStringLiteral(" (") + command + QLatin1Char(')');
}

MeasureResult measureSpectrum(link::TRSFrm &link, SpectralReader &reader, const MeasureRequest &request) {
    const QString name = measurementName(request);
    if (!link.openPort())
        return Result::failure(name + QStringLiteral(": ") + link.cannotOpenText());
    if (!request.accumulate) {
        // Without accumulation the curve counter and the VIS scale start again; otherwise both
        // carry on from the curves already drawn.
        link.GCurve = -1;
        ORBANE.MaxVIS = 1;
    }
    link.AcceptMKR = request.acceptRecord;
    if (request.remember)
        LASTMESSSTRING = QString::fromLatin1(request.command);
    // A null target keeps the chart chosen by an earlier call.
    if (request.target)
        link.CChart = request.target;
    link.ShowPeaks = request.showPeaks;
    int ended = 0;
    int curve = -1;
    QString overflow;
    // The handlers are connected before the command is sent, so that an early answer is not
    // missed. They write to local variables by reference, so they must be disconnected again
    // before this function returns.
    const auto connection = QObject::connect(&reader, &SpectralReader::blockEnded, &reader, [&](ChartModel *, int c) {
        ++ended;
        curve = c;
    });
    const auto overflowConnection = QObject::connect(&reader, &SpectralReader::blockOverflowed, &reader,
                                                     [&](const QString &text) { overflow = text; });
    // The instrument's end of the measurement after a block that began but never closed: the block
    // is cut, and waiting on would only run into the time-out.
    bool started = false, cut = false;
    const auto startConnection =
        QObject::connect(&reader, &SpectralReader::blockStarted, &reader, [&]() { started = true; });
    const auto finishConnection = QObject::connect(&link, &link::TRSFrm::fsFinished, &reader, [&]() {
        // A finish signal before any block has started does not end the wait, as it need not
        // belong to this measurement's block.
        if (started && ended == 0)
            cut = true;
    });
    link.RSSendString(request.command);
    const link::WaitEnd end =
        link::Wait(link.waits(), [&]() { return ended > 0 || !overflow.isEmpty() || cut; }, request.timeoutMs).run();
    QObject::disconnect(connection);
    QObject::disconnect(overflowConnection);
    QObject::disconnect(startConnection);
    QObject::disconnect(finishConnection);
    // Overflow and a cut block also satisfy the wait condition and end it as Done, so both must be
    // checked before Done is taken as success.
    if (!overflow.isEmpty())
        return Result::failure(overflow);
    if (cut && ended == 0)
        return Result::failure(QStringLiteral("the spectral block ended without its end line: no spectrum"));
    if (end == link::WaitEnd::Done) {
        // The block ended, but its signal carried no valid curve index, so there is nothing to
        // return.
        if (curve < 0)
            return Result::failure(QStringLiteral("the spectral block came without its start line: no spectrum"));
        MeasureResult r;
        r.curve = curve;
        return r;
    }
    if (end == link::WaitEnd::Aborted)
        return Result::stop(QStringLiteral("measurement stopped"));
    // The limit is shown in seconds with up to four significant digits, so 2500 ms reads as 2.5 s
    // in the user's number format.
    if (end == link::WaitEnd::TimedOut)
        return Result::failure(QStringLiteral("%1: no spectrum within %2 s")
                                   .arg(name, QLocale().toString(request.timeoutMs / 1000.0, 'g', 4)));
    return Result::failure(name + QStringLiteral(": no spectrum arrived (%1)").arg(link::waitEndText(end)));
}

} // namespace orbane::acquisition
