#pragma once

// The instrument's port is chosen by index 0..6, shown as "COM1".."COM7" (INI key "COM"). On Windows
// index i is the port COM(i+1). Elsewhere each index maps to a device path kept in the configuration
// file's section "PORTS" (keys "COM1".."COM7"), filled from the system's serial ports on first use and
// editable in the port selection window. The simulated instrument is a port of its own: path "demo",
// shown as "Demo instrument".
//
// The linear stage has a port list of its own, "com1".."com8": items 0..6 are the ports of the same
// table, item 7 has the key "COM8" of the same section (empty until the operator fills it in), which
// the instrument's list never shows.

#include <QString>
#include <QStringList>

namespace orbane::settings {
class IniFile;
}

namespace orbane::link {

class PortTable {
public:
    static constexpr int kCount = 7;
    static constexpr const char *kDemo = "demo";

    explicit PortTable(const settings::IniFile *ini) : m_ini(ini) {}

    // Device path of index 0..6 ("" when none is assigned).
    QString path(int index) const;
    bool setPath(int index, const QString &path) const;
    QStringList paths() const;
    // "COM3" for index 2.
    static QString comName(int index) { return QStringLiteral("COM%1").arg(index + 1); }
    // What the operator sees for a path.
    static QString displayName(const QString &path);
    static bool isDemo(const QString &path) { return path == QLatin1String(kDemo); }
    // The index whose path is `path`, -1 when none.
    int indexOf(const QString &path) const;

    // The stage's port list: 8 items, on Windows item i is the port COM(i+1), elsewhere the path of
    // the key "COM(i+1)" ("" when none is assigned).
    static constexpr int kStageCount = 8;
    QString stagePath(int index) const;
    // "com3" for index 2.
    static QString stageItemName(int index) { return QStringLiteral("com%1").arg(index + 1); }

    // The first-use assignment: the system's serial ports in name order, then the demo instrument.
    static QStringList defaultPaths(const QStringList &systemPorts);
    static QStringList systemPorts();

private:
    void ensureFilled() const;
    const settings::IniFile *m_ini;
};

} // namespace orbane::link
