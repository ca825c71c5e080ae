#pragma once

#include "core/settingsfiles.h"

#include <QList>
#include <QString>

namespace vetrel {

// A serial device the system reports.
struct SerialPortEntry {
    QString path;        // e.g. /dev/ttyUSB0
    QString description; // e.g. "FT232R USB UART"; may be empty
    QString byId;        // its /dev/serial/by-id/... name, empty when it has none
    bool operator==(const SerialPortEntry &) const = default;
};

// Lists the serial devices of the machine; tests install a fixed list.
class PortEnumerator {
public:
    virtual ~PortEnumerator() = default;
    virtual QList<SerialPortEntry> ports() const = 0;
};

// The machine's serial ports as sysfs lists them, with the by-id names found
// by following the links in /dev/serial/by-id. QSerialPortInfo gives the
// same list through udev, but opens thousands of files for it (15 ms, where
// this takes one); it is used where there is no /sys/class/tty. The roots
// are for tests.
class SystemPortEnumerator final : public PortEnumerator {
public:
    explicit SystemPortEnumerator(QString sysRoot = QStringLiteral("/sys"), QString devRoot = QStringLiteral("/dev"));
    QList<SerialPortEntry> ports() const override;

private:
    QString m_sys;
    QString m_dev;
};

// The COM number (1 .. maxNumber) that already means this device: a record
// of ports.set naming its by-id or device path, or the default device of a
// number without a record. 0 when none does.
int portNumberOf(const PortMap &map, const SerialPortEntry &entry, int maxNumber);

// The lowest COM number without a ports.set record whose default device is
// not one the system reports (so that no real port is hidden), or 0.
int nextFreePortNumber(const PortMap &map, const QList<SerialPortEntry> &system, int maxNumber);

// The path a new mapping stores: the by-id name, which stays the same when
// the adapter moves to another socket, else the device path.
QString mappedPath(const SerialPortEntry &entry);

} // namespace vetrel
