/*
 * Keeps the ticks of the calibration steps as one row of flags per list. The rows get their
 * lengths from the item texts in items(), so those texts alone fix which item numbers exist. Every
 * access turns the list into an array position and then tests the item number against its row,
 * which makes an unknown item read as unticked and change nothing. Observers hear of changes
 * through changed(), which single ticks send only when a flag really flips.
 */
#include "calibration/checklists.h"

namespace orbane::calibration {

namespace {
// The enumerator's value is the array position, so the enum, the names and the texts must keep the
// same order. The value is not range-checked here.
int index(CheckList list) {
    return static_cast<int>(list);
}
} // namespace

// Sizes each row from items(), all unticked; a text added there lengthens its row without any
// change here.
StepCheckLists::StepCheckLists(QObject *parent) : QObject(parent) {
    for (int l = 0; l < kCheckListCount; ++l)
        m_checked[static_cast<size_t>(l)].assign(static_cast<size_t>(items(static_cast<CheckList>(l)).size()), false);
}

QString StepCheckLists::listName(CheckList list) {
    // Ordered as CheckList is: CheckList::White has value 2 and so picks the third name.
    static const char *const names[kCheckListCount] = {"ProtokollCheckListStart",    "ProtokollCheckListSensor",
                                                       "ProtokollCheckListWhite",    "ProtokollCheckListLumilass",
                                                       "ProtokollCheckListSpectral", "ProtokollCheckListUVD"};
    return QLatin1String(names[index(list)]);
}

const QStringList &StepCheckLists::items(CheckList list) {
    // Built once, on the first call, and shared by all objects. The position of a text is its item
    // number, so the order must match the item enums: LumilassComputed is 4 and lands on "Polynom
    // berechnet". Inserting a text in the middle would shift the ticks of those behind it.
    static const std::array<QStringList, kCheckListCount> texts = {
        QStringList{QStringLiteral("EE_Default Grundinitialisierung"), QStringLiteral("Sprachen geladen"),
                    QStringLiteral("SET SN+ID Seriennummer und ID in EEPROM geschrieben"),
                    QStringLiteral("SET M Data Fertigungsdatum in EEPROM geschrieben"),
                    QStringLiteral("SET E Date Eichdatum in EEPROM geschrieben")},
        QStringList{QStringLiteral("EEPROM Lesen Sensor nm Kalibration ausgelesen"),
                    QStringLiteral("EEPROM beschreiben Sensor nm Kalibration in EEPROM geschrieben")},
        QStringList{QStringLiteral("LUMILASS Peak Polynom reset - wird nicht verwendet"),
                    QStringLiteral("Maximale LED Power auf Weißkachel"),
                    QStringLiteral("LEDPWR Kalbration (sollte nie nötig sein)"),
                    QStringLiteral("Weiße LED Integrationszeit pro Messpunkt identifiziert"),
                    QStringLiteral("Weiße LED Kalibration (auf D65)"),
                    QStringLiteral("UV365 Peak auf Weißkachel bestimmt")},
        QStringList{QStringLiteral("LUMILASS RESET auf 0x²+1x+0"), QStringLiteral("LUMILASS Blau gemessen"),
                    QStringLiteral("LUMILASS Grün gemessen"), QStringLiteral("LUMILASS Rot gemessen"),
                    QStringLiteral("Polynom berechnet"), QStringLiteral("LUMILASS Polynom in EEPROM geschrieben")},
        QStringList{QStringLiteral("UV365H  Spektral Kalibration Wavelength calibration Hamamatsu"),
                    QStringLiteral("UV365H  Spektral Kalibration UV 365H Calib Data Default Saved to EEPROM"),
                    QStringLiteral("UV365H  Spektral Kalibration Read spectral curve F365"),
                    QStringLiteral("UV365H  Spektral Kalibration Write Hamamatsu Calibration to EEPROM"),
                    QStringLiteral("UV365H  Spektral Kalibration Testmessung"),
                    QStringLiteral("UV256 Intensität Kalibration"), QStringLiteral("ORBANE RGB F365 Kalibration"),
                    QStringLiteral("ORBANE RGB F256 Kalibration ")},
        QStringList{QStringLiteral("UVDullness auf Sicherheitspapier")},
    };
    return texts[static_cast<size_t>(index(list))];
}

bool StepCheckLists::checked(CheckList list, int item) const {
    const auto &l = m_checked[static_cast<size_t>(index(list))];
    // The range tests come first, so the flag is read only for a valid item number.
    return item >= 0 && item < static_cast<int>(l.size()) && l[static_cast<size_t>(item)];
}

void StepCheckLists::tick(CheckList list, int item) {
    auto &l = m_checked[static_cast<size_t>(index(list))];
    // An item already ticked returns here as well, so repeating a step sends no second changed().
    if (item < 0 || item >= static_cast<int>(l.size()) || l[static_cast<size_t>(item)])
        return;
    l[static_cast<size_t>(item)] = true;
    emit changed();
}

void StepCheckLists::untick(CheckList list, int item) {
    auto &l = m_checked[static_cast<size_t>(index(list))];
    if (item < 0 || item >= static_cast<int>(l.size()) || !l[static_cast<size_t>(item)])
        return;
    l[static_cast<size_t>(item)] = false;
    emit changed();
}

// Clears the flags but keeps each row's length, since the range tests of the other methods rely on
// it. One changed() follows for all lists together, even if nothing was ticked.
void StepCheckLists::untickAll() {
    for (auto &l : m_checked)
        l.assign(l.size(), false);
    emit changed();
}

} // namespace orbane::calibration
