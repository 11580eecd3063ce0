/*
 * Device paths are looked up by index in the configuration, after ensureFilled() has stored
 * defaults if the section has none of its seven keys yet. Without a configuration object path()
 * works the defaults out afresh from the ports present, and setPath() refuses.
 */
#include "link/porttable.h"

#include "settings/inifile.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace orbane::link {

namespace {
const QString kSection = QStringLiteral("PORTS");
}

QStringList PortTable::systemPorts() {
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.systemLocation();
    // The order is that of plain text, so /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(names.begin(), names.end());
    return names;
}

QStringList PortTable::defaultPaths(const QStringList &systemPorts) {
    QStringList paths;
#ifdef Q_OS_WIN
    Q_UNUSED(systemPorts);
    for (int i = 0; i < kCount; ++i)
        paths << comName(i);
    return paths;
#else
    for (const QString &p : systemPorts) {
        // One place is held back for the demo entry: of nine system ports the first six are kept
        // and the demo gets index 6; with two ports it gets index 2 and four places stay empty.
        if (paths.size() >= kCount - 1)
            break;
        paths << p;
    }
    paths << QString::fromLatin1(kDemo);
    while (paths.size() < kCount)
        paths << QString();
    return paths;
#endif
}

void PortTable::ensureFilled() const {
    if (!m_ini)
        return;
    for (int i = 0; i < kCount; ++i)
        if (m_ini->contains(kSection, comName(i)))
            return;
    const QStringList defaults = defaultPaths(systemPorts());
    for (int i = 0; i < kCount; ++i)
        m_ini->writeString(kSection, comName(i), defaults.value(i));
}

QString PortTable::path(int index) const {
    if (index < 0 || index >= kCount)
        return QString();
    if (!m_ini)
        return defaultPaths(systemPorts()).value(index);
    ensureFilled();
    return m_ini->readString(kSection, comName(index), QString(), 256);
}

bool PortTable::setPath(int index, const QString &path) const {
    if (!m_ini || index < 0 || index >= kCount)
        return false;
    // The defaults must go in first: a key written into an empty section would make ensureFilled()
    // leave the other six unassigned.
    ensureFilled();
    return m_ini->writeString(kSection, comName(index), path);
}

QString PortTable::stagePath(int index) const {
    if (index < 0 || index >= kStageCount)
        return QString();
#ifdef Q_OS_WIN
    return comName(index);
#else
    if (index < kCount)
        return path(index);
    return m_ini ? m_ini->readString(kSection, comName(index), QString(), 256) : QString();
#endif
}

QStringList PortTable::paths() const {
    QStringList l;
    for (int i = 0; i < kCount; ++i)
        l << path(i);
    return l;
}

QString PortTable::displayName(const QString &path) {
    if (isDemo(path))
        return QStringLiteral("Demo instrument");
    return path;
}

int PortTable::indexOf(const QString &path) const {
    const QStringList l = paths();
    // When two indexes share a path, the lower one is returned.
    return static_cast<int>(l.indexOf(path));
}

} // namespace orbane::link
