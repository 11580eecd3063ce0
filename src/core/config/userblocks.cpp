/*
 * Finds user EEPROM items by name and writes changed items to the instrument. Items that share a
 * block procedure form a group that is written whole when one of them has changed; the others are
 * written as single words. The first failure or stop ends the run.
 */
#include "config/userblocks.h"

#include "link/devicelink.h"
#include "link/eeprommap.h"

#include <functional>

namespace orbane::config {

using namespace link;

// Case is ignored, and one item is also found under a second spelling. An unknown name gives -1,
// which must not be used as an index.
int userItemByName(const QString &name) {
    for (int i = 0; i < kUserEepromCount; ++i)
        if (name.compare(QLatin1String(SUSEREEPROM[static_cast<size_t>(i)]), Qt::CaseInsensitive) == 0 ||
            (i == EE_TOLPPos && name.compare(QLatin1String("EE_TOLPPos"), Qt::CaseInsensitive) == 0))
            return i;
    return -1;
}

Result writeChangedItems(TRSFrm &link, const QSet<int> &changed) {
    // The groups in the order they are written, each with its block procedure.
    struct Group {
        int from, to;
        std::function<Result()> write;
    };
    // The ranges include both ends and follow the item numbering, so renumbering items can move
    // one into another block.
    QList<Group> groups{{EE_FUNCL, EE_DEVNAME, [&] { return link.WriteFunctionSet(); }},
                        {EE_FIRSTPEAK, EE_PEAKSEARCH, [&] { return link.WritePeakValues(); }},
                        {EE_UVDSTART, EE_UVDREST, [&] { return link.WriteDullnessValues(); }},
                        {EE_TOLdE, EE_TOLPval, [&] { return link.WriteTOLValues(); }},
                        {EE_WLRES, EE_WLRES, [&] { return link.WriteWLResValue(); }},
                        {EE_SUBSTRATE, EE_SUBSTRATE, [&] { return link.WriteSubstrateValue(); }}};
    // i is captured by value because the lambda runs after this loop has ended.
    for (int i : {int(EE_SPRACHE), int(EE_UVPON), int(EE_UVTIME), int(EE_GMARKEL), int(EE_GMARKEH),
                  int(EE_MCOUNTER), int(EE_PHEXP), int(EE_PHWAIT), int(EE_CALTYPE), int(EE_UEND)})
        groups.append({i, i, [&link, i] { return link.writeUserWord(i); }});
    auto changedIn = [&](const Group &g) {
        QStringList names;
        for (int i = g.from; i <= g.to; ++i)
            if (changed.contains(i))
                names << QLatin1String(SUSEREEPROM[static_cast<size_t>(i)]);
        return names;
    };
    for (qsizetype k = 0; k < groups.size(); ++k) {
        if (changedIn(groups[k]).isEmpty())
            continue;
        Result r = groups[k].write();
        if (r)
            continue;
        // A stop returns as it is, without listing unwritten items.
        if (r.stopped)
            return r;
        // The first write the instrument refused or did not confirm ends the whole write: the failure
        // names it and every changed item left unwritten.
        r.error += QStringLiteral("; nothing more written");
        // Starts after the failed group, whose own items are left to its write procedure.
        for (qsizetype rest = k + 1; rest < groups.size(); ++rest)
            for (const QString &name : changedIn(groups[rest]))
                if (!r.failedItems.contains(name))
                    r.failedItems << name;
        return r;
    }
    return Result::success();
}

} // namespace orbane::config
