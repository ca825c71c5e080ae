#include "core/portenumerator.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace vetrel {

namespace {

// The device a path finally names, following links; the path itself when it
// does not exist (as in tests).
QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

bool names(const QString &path, const SerialPortEntry &entry)
{
    if (path == entry.path || (!entry.byId.isEmpty() && path == entry.byId))
        return true;
    return canonical(path) == canonical(entry.path);
}

} // namespace

QList<SerialPortEntry> SystemPortEnumerator::ports() const
{
    const QDir byIdDir(QStringLiteral("/dev/serial/by-id"));
    const QFileInfoList links = byIdDir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    QList<SerialPortEntry> entries;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry entry{info.systemLocation(), info.description(), {}};
        for (const QFileInfo &link : links) {
            if (link.canonicalFilePath() == QFileInfo(entry.path).canonicalFilePath()) {
                entry.byId = link.absoluteFilePath();
                break;
            }
        }
        entries << entry;
    }
    return entries;
}

int portNumberOf(const PortMap &map, const SerialPortEntry &entry, int maxNumber)
{
    for (int n = 1; n <= maxNumber; ++n) {
        if (names(map.resolve(n), entry))
            return n;
    }
    return 0;
}

int nextFreePortNumber(const PortMap &map, const QList<SerialPortEntry> &system, int maxNumber)
{
    for (int n = 1; n <= maxNumber; ++n) {
        if (map.devices.contains(n))
            continue;
        const QString device = map.resolve(n);
        const bool reported = std::any_of(system.begin(), system.end(),
                                          [&](const SerialPortEntry &entry) { return names(device, entry); });
        if (!reported)
            return n;
    }
    return 0;
}

QString mappedPath(const SerialPortEntry &entry)
{
    return entry.byId.isEmpty() ? entry.path : entry.byId;
}

} // namespace vetrel
