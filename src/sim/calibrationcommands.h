#pragma once

// Calibration commands of the simulated firmware: integration-time search and white IT calibration
// ("CI", "CE2"), LED power calibration ("CU", "EU1" reads the result back), the kept F365 emission
// ("Ce"), the wavelength calibration in use ("EH") with its polynomials ("Ec") and the reported
// wavelengths ("n").
//
// A new calibration command is one handler here and one row in addTo().

#include "commandtable.h"

namespace orbane::sim {

class CommandContext;

class CalibrationCommands {
public:
    explicit CalibrationCommands(CommandContext &ctx) : m_ctx(ctx) {}
    void addTo(CommandTable &table);

private:
    Script itSearch(const QByteArray &command);
    Script itCalibration(const QByteArray &);
    Script ledPower(const QByteArray &command);
    Script calibratedLedPower(const QByteArray &);
    Script saveF365Emission(const QByteArray &);
    Script wavelengthCalibration(const QByteArray &command);
    Script polynomials(const QByteArray &command);
    Script wavelengths(const QByteArray &);

    CommandContext &m_ctx;
};

} // namespace orbane::sim
