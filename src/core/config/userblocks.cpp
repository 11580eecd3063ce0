#include "config/userblocks.h"

#include "link/devicelink.h"
#include "link/eeprommap.h"

namespace orbane::config {

using namespace link;

int userItemByName(const QString &name) {
    for (int i = 0; i < kUserEepromCount; ++i)
        if (name.compare(QLatin1String(SUSEREEPROM[static_cast<size_t>(i)]), Qt::CaseInsensitive) == 0 ||
            (i == EE_TOLPPos && name.compare(QLatin1String("EE_TOLPPos"), Qt::CaseInsensitive) == 0))
            return i;
    return -1;
}

Result writeChangedItems(TRSFrm &link, const QSet<int> &changed) {
    auto any = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (changed.contains(i))
                return true;
        return false;
    };
    Result all;
    auto step = [&all](const Result &r) {
        all.add(r);
        return !r.stopped;
    };
    if (any(EE_FUNCL, EE_DEVNAME) && !step(link.WriteFunctionSet()))
        return all;
    if (any(EE_FIRSTPEAK, EE_PEAKSEARCH) && !step(link.WritePeakValues()))
        return all;
    if (any(EE_UVDSTART, EE_UVDREST) && !step(link.WriteDullnessValues()))
        return all;
    if (any(EE_TOLdE, EE_TOLPval) && !step(link.WriteTOLValues()))
        return all;
    if (changed.contains(EE_WLRES) && !step(link.WriteWLResValue()))
        return all;
    if (changed.contains(EE_SUBSTRATE) && !step(link.WriteSubstrateValue()))
        return all;
    for (int i : {int(EE_SPRACHE), int(EE_UVPON), int(EE_UVTIME), int(EE_GMARKEL), int(EE_GMARKEH),
                  int(EE_MCOUNTER), int(EE_PHEXP), int(EE_PHWAIT), int(EE_CALTYPE), int(EE_UEND)})
        if (changed.contains(i) && !step(link.writeUserWord(i)))
            return all;
    if (!all.ok && !all.stopped)
        all.error = QStringLiteral("not confirmed by the instrument");
    return all;
}

} // namespace orbane::config
