#include "core/portenumerator.h"

#include <QDir>
#include <QFile>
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

QByteArray readAttribute(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The USB product string of the device a terminal belongs to, found by
// walking up from its sysfs device towards the USB device; empty for a port
// on the board.
QString usbProduct(const QString &deviceDir, const QString &sysRoot)
{
    QDir dir(QFileInfo(deviceDir).canonicalFilePath());
    const QString top = QFileInfo(sysRoot + QStringLiteral("/devices")).canonicalFilePath();
    for (int level = 0; level < 6 && !dir.path().isEmpty() && dir.path() != top; ++level) {
        if (dir.exists(QStringLiteral("product")))
            return QString::fromUtf8(readAttribute(dir.filePath(QStringLiteral("product"))));
        if (!dir.cdUp())
            break;
    }
    return {};
}

// A terminal that is a serial port: it has a device behind it (the virtual
// consoles and pseudo-terminals do not), and when it is a UART of the
// serial core (ttyS*), one was found there: the names ttyS0 .. ttyS31 are
// reserved at boot whether or not a UART answers, and type 0 is "unknown".
bool isSerialPort(const QString &ttyDir)
{
    if (!QFileInfo::exists(ttyDir + QStringLiteral("/device")))
        return false;
    const QString type = ttyDir + QStringLiteral("/type");
    return !QFileInfo::exists(type) || readAttribute(type) != "0";
}

} // namespace

SystemPortEnumerator::SystemPortEnumerator(QString sysRoot, QString devRoot)
    : m_sys(std::move(sysRoot)), m_dev(std::move(devRoot))
{
}

QList<SerialPortEntry> SystemPortEnumerator::ports() const
{
    QList<SerialPortEntry> entries;
    const QDir ttys(m_sys + QStringLiteral("/class/tty"));
    if (ttys.exists()) {
        for (const QString &name : ttys.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString dir = ttys.filePath(name);
            if (isSerialPort(dir))
                entries << SerialPortEntry{
                    m_dev + QLatin1Char('/') + name, usbProduct(dir + QStringLiteral("/device"), m_sys), {}};
        }
    } else {
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            entries << SerialPortEntry{info.systemLocation(), info.description(), {}};
    }
    const QDir byIdDir(m_dev + QStringLiteral("/serial/by-id"));
    const QFileInfoList links = byIdDir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (SerialPortEntry &entry : entries) {
        for (const QFileInfo &link : links) {
            if (link.canonicalFilePath() == QFileInfo(entry.path).canonicalFilePath()) {
                entry.byId = link.absoluteFilePath();
                break;
            }
        }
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
