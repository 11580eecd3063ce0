// Calibration commands: integration-time search and calibration, LED power, F365 emission,
// wavelength calibration and its polynomials.

#include "calibrationcommands.h"

#include "commandcontext.h"
#include "commandtext.h"
#include "replyline.h"

#include <algorithm>
#include <cmath>

namespace orbane::sim {

void CalibrationCommands::addTo(CommandTable &table) {
    using F = CalibrationCommands;
    table.add<F>(this, {
                           {"CI0", Match::Exact, &F::itSearch},
                           {"CI1", Match::Exact, &F::itSearch},
                           {"CI2", Match::Exact, &F::itSearch},
                           {"CE2", Match::Exact, &F::itCalibration},
                           {"CU0", Match::Exact, &F::ledPower},
                           {"CU1", Match::Exact, &F::ledPower},
                           {"CU2", Match::Exact, &F::ledPower},
                           {"EU1", Match::Exact, &F::calibratedLedPower},
                           {"Ce", Match::Exact, &F::saveF365Emission},
                           {"EH", Match::Prefix, &F::wavelengthCalibration},
                           {"Ec", Match::Prefix, &F::polynomials},
                           {"n", Match::Exact, &F::wavelengths},
                       });
}

Script CalibrationCommands::itSearch(const QByteArray &command) {
    return reply({"IT SEARCH LED " + command.mid(2) + " IT 07 DONE"}, 800);
}

Script CalibrationCommands::itCalibration(const QByteArray &) {
    Step step;
    // The firmware tries the steps of every pixel on the white tile: the longest step of the white-tile
    // sequence (within the 30 s the program waits for its end).
    step.delayMs = 25000;
    step.action = [this]() {
        // The firmware picks, per pixel, the step at which the white tile gives a usable signal.
        SimState &state = m_ctx.state();
        QByteArray spit;
        for (int p = 0; p < kPixels; ++p) {
            const double raw = SimModel::rawSignalIdeal(Sample::WhiteTile, Light::White, p);
            int stepCode = 0;
            while (stepCode < 14 && raw * (1 << stepCode) < 1500)
                ++stepCode;
            const uint32_t up = static_cast<uint32_t>(p);
            state.setByte(ee::kWhiteIt + 4 * (up / 4) + 3 - (up % 4), static_cast<uint8_t>(stepCode));
            spit += hex(static_cast<uint32_t>(stepCode), 2);
        }
        m_ctx.changed();
        m_ctx.send({"IT search white LED ...", ReplyLine("SPIT").put(6, spit).text(), "IT Calibration done"});
    };
    return {step};
}

Script CalibrationCommands::ledPower(const QByteArray &command) {
    const int led = command[2] - '0';
    if (m_ctx.takeLedPowerFault())
        return reply({"CALLEDPOWER FAILED! LED " + QByteArray::number(led)}, 1500);
    // Search the power at which the white tile gives the firmware's target signal.
    const Light light = led == 0 ? Light::Uv256 : led == 1 ? Light::Uv365 : Light::White;
    const int index = led == 0 ? ee::MAXPWR256 : led == 1 ? ee::MAXPWR365 : ee::MAXPWRW;
    double full = 0;
    for (int p = 0; p < kPixels; ++p)
        full += SimModel::rawSignalIdeal(Sample::WhiteTile, light, p) / kPixels;
    const int pwr =
        std::clamp(static_cast<int>(std::lround(led == 2 ? 320 : 384 + m_ctx.environment().temperatureC)), 1, 0x1FF);
    m_ctx.state().setFactoryWord(index, pwr);
    m_ctx.changed();
    ReplyLine l("CALLEDPOWER");
    l.putDec(13, 1, led).put(16, QByteArray::number(pwr).rightJustified(4, '0'));
    l.putFixed(22, 16, full * pwr / 512.0, 3).putFixed(40, 16, full * pwr / 512.0 * 0.42, 3);
    // The power search takes the firmware some 20 s per LED.
    return reply({l.text()}, 20000);
}

Script CalibrationCommands::calibratedLedPower(const QByteArray &) {
    return reply({ReplyLine("GETCALEDPWR")
                      .putDec(13, 1, 1)
                      .put(15, QByteArray::number(m_ctx.state().factoryWord(ee::MAXPWR365)).rightJustified(4, '0'))
                      .text()},
                 100);
}

Script CalibrationCommands::saveF365Emission(const QByteArray &) {
    SimState &state = m_ctx.state();
    state.f365Emission = state.f365Emission > 0 ? state.f365Emission : 1000.0;
    m_ctx.changed();
    return reply({"Save F365 Emission " + fixed(state.f365Emission, 1)}, 200);
}

Script CalibrationCommands::wavelengthCalibration(const QByteArray &command) {
    // "EHn": n = reference (0 Hamamatsu, 1 Lumilass) + 2 * fitting (0 WL, 1 PH); "EH9" only reports.
    const QByteArray rest = command.mid(2);
    if (rest.size() != 1 || rest[0] < '0' || rest[0] > '9' || (rest[0] > '3' && rest[0] != '9'))
        return reply({eepromArgumentError(command)}, kEepromReplyMs);
    SimState &state = m_ctx.state();
    if (rest[0] != '9') {
        state.wlCal = rest[0] - '0';
        m_ctx.changed();
    }
    const QByteArray refName = (state.wlCal & 1) ? "Lumilass" : "Hamamatsu";
    const QByteArray fit = (state.wlCal & 2) ? "fitting PH" : "fitting WL";
    return reply({"Wavelength calibration " + refName + " " + fit}, 40);
}

Script CalibrationCommands::polynomials(const QByteArray &command) {
    // "Ec": the local (Lumilass) correction, the peak polynomial and the sensor polynomial.
    if (command.size() != 2)
        return reply({eepromArgumentError(command)}, kEepromReplyMs);
    const SimState &state = m_ctx.state();
    QList<QByteArray> lines;
    for (int r = 0; r < 3; ++r)
        lines << coefficientLine(state, "LUMILASS", ee::kLocalPoly, r);
    for (int r = 0; r < 3; ++r)
        lines << coefficientLine(state, "PEAKPOLY", ee::kPeakPoly, r);
    for (int r = 0; r < 6; ++r)
        lines << coefficientLine(state, "SENSOR", ee::kSensorPoly, r);
    return reply(lines, 120);
}

Script CalibrationCommands::wavelengths(const QByteArray &) {
    // Every 32nd pixel with the wavelength the firmware reports for it.
    QList<QByteArray> lines;
    for (int i = 0; i < kPixels; i += 32)
        lines << ReplyLine("NM ").putDec(4, 3, i).putFixed(8, 8, SimModel::reportedNm(m_ctx.state(), i), 2).text();
    return reply(lines);
}

} // namespace orbane::sim
