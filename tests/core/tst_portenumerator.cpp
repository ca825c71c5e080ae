#include "core/portenumerator.h"

#include <QDir>
#include <QFile>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace vetrel;

namespace {

void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void link(const QString &target, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY2(QFile::link(target, path), qPrintable(path));
}

} // namespace

// A fake /sys and /dev laid out as the kernel and udev lay them out.
class PortEnumeratorTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString sys(const QString &p) const { return m_root.filePath(QStringLiteral("sys/") + p); }
    QString dev(const QString &p) const { return m_root.filePath(QStringLiteral("dev/") + p); }

    // A terminal: its class entry links to its device folder; device, when
    // given, is where its device link points.
    void terminal(const QString &name, const QString &folder, const QString &device = {})
    {
        QVERIFY(QDir().mkpath(sys(folder)));
        link(sys(folder), sys(QStringLiteral("class/tty/") + name));
        if (!device.isEmpty()) {
            QVERIFY(QDir().mkpath(sys(device)));
            link(sys(device), sys(folder + QStringLiteral("/device")));
        }
        write(dev(name), {});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Virtual: a console and a pseudo-terminal master, no device.
        terminal(QStringLiteral("tty0"), QStringLiteral("devices/virtual/tty/tty0"));
        terminal(QStringLiteral("ptmx"), QStringLiteral("devices/virtual/tty/ptmx"));
        // Two UART names of the board: one found (16550A), one not.
        terminal(QStringLiteral("ttyS0"), QStringLiteral("devices/pnp0/00:05/tty/ttyS0"),
                 QStringLiteral("devices/pnp0/00:05"));
        write(sys(QStringLiteral("devices/pnp0/00:05/tty/ttyS0/type")), "4\n");
        terminal(QStringLiteral("ttyS1"), QStringLiteral("devices/platform/serial8250/tty/ttyS1"),
                 QStringLiteral("devices/platform/serial8250"));
        write(sys(QStringLiteral("devices/platform/serial8250/tty/ttyS1/type")), "0\n");
        // A USB adapter: the product string sits on the USB device, above
        // the interface and the port.
        const QString usb = QStringLiteral("devices/pci0000:00/usb1/1-2");
        write(sys(usb + QStringLiteral("/product")), "FT232R USB UART\n");
        terminal(QStringLiteral("ttyUSB0"), usb + QStringLiteral("/1-2:1.0/ttyUSB0/tty/ttyUSB0"),
                 usb + QStringLiteral("/1-2:1.0/ttyUSB0"));
        link(QStringLiteral("../../ttyUSB0"), dev(QStringLiteral("serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0")));
        // A USB modem class device: the device link is the interface.
        const QString acm = QStringLiteral("devices/pci0000:00/usb1/1-3");
        write(sys(acm + QStringLiteral("/product")), "Recorder Link\n");
        terminal(QStringLiteral("ttyACM0"), acm + QStringLiteral("/1-3:1.0/tty/ttyACM0"),
                 acm + QStringLiteral("/1-3:1.0"));
    }

    void listsThePortsWithDevicesAndFoundUarts()
    {
        const QList<SerialPortEntry> ports =
            SystemPortEnumerator(m_root.filePath(QStringLiteral("sys")), m_root.filePath(QStringLiteral("dev")))
                .ports();
        const QList<SerialPortEntry> expected{
            {dev(QStringLiteral("ttyACM0")), QStringLiteral("Recorder Link"), {}},
            {dev(QStringLiteral("ttyS0")), {}, {}},
            {dev(QStringLiteral("ttyUSB0")), QStringLiteral("FT232R USB UART"),
             dev(QStringLiteral("serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0"))},
        };
        QCOMPARE(ports.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(ports[i].path, expected[i].path);
            QCOMPARE(ports[i].description, expected[i].description);
            QCOMPARE(ports[i].byId, expected[i].byId);
        }
    }

    void thisMachine_sameDevicesAsTheSystemsOwnList()
    {
        // Against QSerialPortInfo (udev) on whatever this machine has.
        if (!QFileInfo::exists(QStringLiteral("/sys/class/tty")))
            QSKIP("no sysfs here");
        // It leaves out the UARTs it cannot open to ask their type.
        if (::geteuid() != 0)
            QSKIP("the system's list depends on this user's rights to each port");
        QStringList mine;
        for (const SerialPortEntry &entry : SystemPortEnumerator().ports())
            mine << entry.path;
        QStringList system;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            system << info.systemLocation();
        mine.sort();
        system.sort();
        QCOMPARE(mine, system);
    }
};

QTEST_GUILESS_MAIN(PortEnumeratorTest)
#include "tst_portenumerator.moc"
