#pragma once

// The user-configuration items as groups of the instrument's block procedures: which procedure writes
// an item, and writing a set of changed items group by group. Shared by the configuration window and
// the command line.

#include "result.h"

#include <QSet>
#include <QString>

namespace orbane::link {
class TRSFrm;
}

namespace orbane::config {

// The index of a user item by its name ("EE_FIRSTPEAK"; case-insensitive; "EE_TOLPPos" and its
// display name "EE_TOLPos" both name item 29), -1 when there is none.
int userItemByName(const QString &name);

// Writes the changed items of ORBANE.USEREE: function set, peak search, dullness and tolerance
// blocks, wavelength reference and substrate with their block procedures, every other item with its
// own "EP". The first write the instrument refuses or does not confirm (or a lost port) ends it: the
// result names that write and every changed item left unwritten.
Result writeChangedItems(link::TRSFrm &link, const QSet<int> &changed);

} // namespace orbane::config
