#pragma once

// Measurement commands of the simulated firmware: spectral blocks ("FS" modes, transmission "FT",
// "FR1", "Rd10", "MS"), the phosphorescence block ("FP1050A"), CVI blocks ("FC", point by point
// "FI" with its colour line), ADC series ("FA"), the filter curves ("Q", "FF1000") and stored
// records ("KR").

#include "commandtable.h"
#include "simmodel.h"

#include <vector>

namespace orbane::sim {

class CommandContext;

class MeasurementCommands {
public:
    explicit MeasurementCommands(CommandContext &ctx) : m_ctx(ctx) {}
    void addTo(CommandTable &table);

private:
    Script spectralMode(const QByteArray &command);
    Script transmission(const QByteArray &command);
    Script visRelative(const QByteArray &);
    Script dullness(const QByteArray &);
    Script jitter(const QByteArray &);
    Script phosphorescence(const QByteArray &);
    Script pointByPoint(const QByteArray &command);
    Script cviSeries(const QByteArray &command);
    Script adcSeries(const QByteArray &command);
    Script colourFilters(const QByteArray &);
    Script intensityFilter(const QByteArray &);
    Script record(const QByteArray &command);

    // Start line, read-out line after the measurement time, then the block.
    Script spectral(int mode, Light light, const QByteArray &modeText, int curveCode, int it);
    QList<QByteArray> spectralBlock(const std::vector<double> &sp, int mode, Light light, const QByteArray &modeText,
                                    int curveCode, int it);
    Script cvi(Light light, int mode, int curve, int itCode);
    Step cviColour(Light light);
    Script filterCurves(bool gss);

    CommandContext &m_ctx;
    int m_cviCounter = 0;
};

} // namespace orbane::sim
