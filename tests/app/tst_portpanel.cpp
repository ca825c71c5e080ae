/*
 * Drives the port and baud boxes of the program window through a ProgramFixture and checks what
 * follows in the transport, the device, the files and the dialogs. Two paths are kept apart:
 * picking an entry in Combo1 reopens the port at once, while cmdCom also writes number and rate to
 * comm.set. A device path that has no COM number is first given one in ports.set, and from then on
 * the number stands for it. Tests build their own fixture, so no state passes between them;
 * whatever the start-up is to find, such as a file's content, has to be set before start().
 */
#include "app/portpanel.h"
#include "link/commandlink.h"
#include "support/programfixture.h"
#include "ui/lampstack.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace vetrel;
using vetrel::test::ProgramFixture;

// Qt Test runs a slot that has a partner named with the suffix _data once per row of that partner,
// and QFETCH picks the row's values by column name. A column's name and type must therefore match
// in both functions.
class PortPanelTest : public QObject {
    Q_OBJECT

    static void choose(ProgramFixture &f, int entry)
    {
        // The entry is a zero-based index, so for the COM entries it is the port number less one:
        // entry 6 is COM7.
        auto *combo = f.find<QComboBox>("Combo1");
        combo->setCurrentIndex(entry);
        // setCurrentIndex() from code does not emit activated(), which Qt keeps for a choice by
        // the user. Without this line the box would show the new entry but the user's pick would
        // not be played.
        emit combo->activated(entry);
    }

private slots:
    void choosingPort_reopensWithoutSaving()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        // Both values are moved away from what the test expects later. The threshold of 1 and the
        // ready session checked below can then come only from the reopening, not from the
        // start-up.
        f.link().transport().setRThreshold(12);
        f.window().session().setPortReady(false);
        choose(f, 6); // COM7
        QVERIFY(f.transport().portOpen());
        QCOMPARE(f.transport().commPort(), 7);
        // COM numbers without a line in ports.set map to the ttyS device one lower, here COM7 to
        // ttyS6.
        QCOMPARE(f.device().openedName, QStringLiteral("/dev/ttyS6"));
        QCOMPARE(f.transport().rThreshold(), 1);
        QVERIFY(f.window().session().portReady());
        // The port in use is already 7 while the file still says 4. The two agree again only after
        // the click on cmdCom below.
        QCOMPARE(f.file("comm.set"), QByteArray("4,19200\r\n"));
        QVERIFY(f.dialogs.shown.isEmpty());

        f.click("cmdCom");
        QCOMPARE(f.file("comm.set"), QByteArray("7,19200\r\n"));
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("串口设置保存成功")});
        QCOMPARE(f.dialogs.shown.first().icon, MessageIcon::None);
    }

    void save_data()
    {
        // portEntry is the zero-based index and the record holds the port number: entry 2 gives
        // "3,19200", entry 24 gives "25,19200".
        QTest::addColumn<int>("portEntry");
        QTest::addColumn<QString>("baudText"); // typed into Combo2, or an entry's text
        QTest::addColumn<int>("baudEntry");    // -1 = typed
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("settings");
        QTest::newRow("COM3 at 19200") << 2 << "19200" << 1 << QByteArray("3,19200\r\n") << "19200,N,8,1";
        QTest::newRow("9600 entry") << 0 << "9600" << 0 << QByteArray("1,9600\r\n") << "9600,N,8,1";
        // The blanks around the typed rate must be gone in both the record and the line settings.
        QTest::newRow("typed 19200") << 4 << " 19200 " << -1 << QByteArray("5,19200\r\n") << "19200,N,8,1";
        QTest::newRow("typed 9600") << 4 << "9600" << -1 << QByteArray("5,9600\r\n") << "9600,N,8,1";
        QTest::newRow("COM25") << 24 << "19200" << 1 << QByteArray("25,19200\r\n") << "19200,N,8,1";
    }
    void save()
    {
        QFETCH(int, portEntry);
        QFETCH(QString, baudText);
        QFETCH(int, baudEntry);
        QFETCH(QByteArray, record);
        QFETCH(QString, settings);
        ProgramFixture f;
        QVERIFY(f.start());
        // Only the index is set here, without the activated() that choose() adds. The save has to
        // take the port from the box and open it itself.
        f.find<QComboBox>("Combo1")->setCurrentIndex(portEntry);
        auto *baud = f.find<QComboBox>("Combo2");
        if (baudEntry >= 0)
            baud->setCurrentIndex(baudEntry);
        else
            baud->setEditText(baudText);
        f.click("cmdCom");
        QCOMPARE(f.file("comm.set"), record);
        QCOMPARE(f.transport().settings(), settings);
        // The rate is the first comma-separated field of the settings: "19200,N,8,1" gives 19200.
        // Comparing it with the line the device was opened with shows that the rate reached the
        // device, not just the settings text.
        QCOMPARE(f.device().openedLine.baudRate, settings.section(',', 0, 0).toInt());
        QVERIFY(f.transport().portOpen());
    }

    // The rate saved is the one the box shows. A text that is no rate of
    // the list is refused: saving 9600 under a box that says 4800 (or
    // 19200, as it does at start when comm.set holds 4800) would report as
    // saved a rate that is not in force.
    void save_baudTextThatIsNoRate_isRefused_data()
    {
        QTest::addColumn<QByteArray>("stored"); // comm.set at start
        QTest::addColumn<QString>("typed");     // empty: the box as start-up left it
        QTest::addColumn<QByteArray>("record"); // empty: nothing saved
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("baudInForce");
        QTest::newRow("typed 4800") << QByteArray("4,19200\r\n") << "4800" << QByteArray()
                                    << "“4800”不是可用的波特率，请从列表中选择波特率" << 19200;
        QTest::newRow("typed text") << QByteArray("4,9600\r\n") << "fast" << QByteArray()
                                    << "“fast”不是可用的波特率，请从列表中选择波特率" << 9600;
        QTest::newRow("emptied") << QByteArray("4,19200\r\n") << " " << QByteArray() << "请从列表中选择波特率" << 19200;
        // This row is the one that succeeds. The stored 4800 is not in force, the box shows 19200,
        // and saving untouched replaces "4,4800" by "4,19200", so file, box and line agree
        // afterwards.
        QTest::newRow("4800 stored, box says 19200")
            << QByteArray("4,4800\r\n") << QString() << QByteArray("4,19200\r\n") << "串口设置保存成功" << 19200;
    }
    void save_baudTextThatIsNoRate_isRefused()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, typed);
        QFETCH(QByteArray, record);
        QFETCH(QString, message);
        QFETCH(int, baudInForce);
        ProgramFixture f;
        f.setFile("comm.set", stored);
        QVERIFY(f.start());
        // Taken after start(), so that the opening done at start-up is not counted as one caused
        // by the save.
        const int opened = f.device().openCount;
        auto *baud = f.find<QComboBox>("Combo2");
        // A null string means "leave the box alone". The test is isNull() because a blank text is
        // a case of its own: the row "emptied" types a single space and must be refused.
        if (!typed.isNull())
            baud->setEditText(typed);
        f.click("cmdCom");
        QCOMPARE(f.dialogs.texts(), QStringList{message});
        // An empty record stands for a refusal, in which case the file must still hold, byte for
        // byte, what it held at start.
        QCOMPARE(f.file("comm.set"), record.isEmpty() ? stored : record);
        QCOMPARE(f.transport().settings(), QStringLiteral("%1,N,8,1").arg(baudInForce));
        QVERIFY(f.transport().portOpen());
        // A refused save must not close and reopen the port either, hence the unchanged count of
        // openings.
        if (record.isEmpty()) {
            QCOMPARE(f.device().openCount, opened);
            // The box shows again the rate in force.
            QCOMPARE(baud->currentText(), QString::number(baudInForce));
        }
    }

    void save_portThatDoesNotOpenStillSaves()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        // Set after start(), so the start-up opening goes through and it is the save's opening
        // that fails. Saving and opening are reported apart: the dialog tells that the file was
        // written, the status label why COM9 is not open.
        f.device().refuseOpen = true;
        f.find<QComboBox>("Combo1")->setCurrentIndex(8);
        f.click("cmdCom");
        QCOMPARE(f.file("comm.set"), QByteArray("9,19200\r\n"));
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("串口设置保存成功")});
        QVERIFY(!f.transport().portOpen());
        QVERIFY(f.find<QLabel>("lblPortStatus")->text().contains(QStringLiteral("Permission denied")));
    }

    void save_fileThatCannotBeWrittenIsReported()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        // The file has to go first, since mkdir() fails where a file of that name exists. A folder
        // cannot be opened for writing whatever rights the user running the tests has, which a
        // write-protected file would not guarantee.
        f.removeFile("comm.set");
        QVERIFY(f.dir().mkdir("comm.set")); // a folder in the file's place
        f.click("cmdCom");
        QCOMPARE(f.dialogs.shown.size(), 1);
        QVERIFY(f.dialogs.shown.first().text.startsWith(QStringLiteral("串口设置保存失败")));
        QCOMPARE(f.dialogs.shown.first().icon, MessageIcon::Warning);
    }

    // The save stores the port the box shows, whether picked or typed;
    // text that names no port stores nothing.
    void save_storesThePortShown_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("record"); // empty: nothing saved
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("typed COM9") << "COM9" << QByteArray("9,19200\r\n") << "串口设置保存成功"
                                    << "COM9";
        // Blanks and case are evened out: " com12 " is stored as 12 and the box is rewritten to
        // "COM12".
        QTest::newRow("lower case") << " com12 " << QByteArray("12,19200\r\n") << "串口设置保存成功"
                                    << "COM12";
        QTest::newRow("not a port") << "COMX" << QByteArray() << "“COMX”不是串口，请从列表中选择串口号"
                                    << "COM4";
        // The list ends at COM25, so 26 is refused although the text has the form of a port name.
        QTest::newRow("beyond the list") << "COM26" << QByteArray() << "“COM26”不是串口，请从列表中选择串口号"
                                         << "COM4";
        QTest::newRow("empty") << "" << QByteArray() << "请从列表中选择串口号"
                               << "COM4";
    }
    void save_storesThePortShown()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, record);
        QFETCH(QString, message);
        QFETCH(QString, shownAfter);
        ProgramFixture f;
        f.setFile("comm.set", "22,19200\r\n"); // nothing selected at start, the box says COM4
        QVERIFY(f.start());
        auto *combo = f.find<QComboBox>("Combo1");
        combo->setEditText(typed);
        // Typing selects no entry, even when the text equals one, as "COM9" does. The save must
        // therefore work from the text; going by the selection it would find no port.
        QCOMPARE(selectedEntry(combo), -1);
        f.click("cmdCom");
        // After a refusal the file keeps 22 while the box returns to COM4, so the two still differ
        // until a save succeeds.
        QCOMPARE(f.file("comm.set"), record.isEmpty() ? QByteArray("22,19200\r\n") : record);
        QCOMPARE(f.dialogs.texts(), QStringList{message});
        QCOMPARE(combo->currentText(), shownAfter);
    }

    // Nothing is typed or picked here. The port that the start-up text shows is what gets stored,
    // and the 22 in the file is replaced by 4.
    void startupText_savedAsShown()
    {
        ProgramFixture f;
        f.setFile("comm.set", "22,19200\r\n");
        QVERIFY(f.start());
        QCOMPARE(f.find<QComboBox>("Combo1")->currentText(), QStringLiteral("COM4"));
        f.click("cmdCom");
        QCOMPARE(f.file("comm.set"), QByteArray("4,19200\r\n"));
    }

    void typedText_thatIsNoPort_isRefusedWhenLeft()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        auto *combo = f.find<QComboBox>("Combo1");
        // setText() does not emit editingFinished(), which Qt sends on Return or when the field
        // loses focus. The next line plays that moment by hand.
        combo->lineEdit()->setText(QStringLiteral("ttyUSB"));
        emit combo->lineEdit()->editingFinished();
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("“ttyUSB”不是串口，请从列表中选择串口号")});
        QCOMPARE(combo->currentText(), QStringLiteral("COM4"));
        // A port name typed is taken as chosen (Qt selects the entry).
        f.dialogs.shown.clear();
        combo->lineEdit()->setText(QStringLiteral("COM7"));
        emit combo->lineEdit()->editingFinished();
        QVERIFY(f.dialogs.shown.isEmpty());
        QCOMPARE(f.transport().commPort(), 7);
        QVERIFY(f.transport().portOpen());
    }

    // The devices the system reports follow the COM entries; one no number
    // maps yet gets the lowest number that neither ports.set nor a device of
    // its own uses, stored by its by-id name.
    void systemDevice_mappedToTheNextFreeNumber()
    {
        const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
        ProgramFixture f;
        // With 5 taken by this file and ttyS0 and ttyS1 present below as the devices of COM1 and
        // COM2, the lowest free number is 3. COM4 being the port in use plays no part, as 3 comes
        // first.
        f.setFile("ports.set", "5,\"/dev/ttyACM0\"\r\n");
        f.ports.devices = {
            {QStringLiteral("/dev/ttyS0"), QStringLiteral("16550A"), {}}, // COM1's own device
            {QStringLiteral("/dev/ttyS1"), {}, {}},                       // COM2's
            {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"), byId},
            {QStringLiteral("/dev/ttyACM0"), QStringLiteral("Recorder"), {}},
        };
        QVERIFY(f.start());
        auto *combo = f.find<QComboBox>("Combo1");
        constexpr int first = PortPanel::FirstDeviceEntry;
        // The devices keep the order in which the system reports them, so first + 2 is ttyUSB0 and
        // first + 3 is ttyACM0 in all that follows.
        QCOMPARE(combo->count(), first + 4);
        QCOMPARE(combo->itemText(first), QStringLiteral("COM1：/dev/ttyS0 – 16550A"));
        QCOMPARE(combo->itemText(first + 2),
                 QStringLiteral(
                     "未分配串口号：/dev/ttyUSB0 – FT232R USB UART（usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0）"));
        QCOMPARE(combo->itemText(first + 3), QStringLiteral("COM5：/dev/ttyACM0 – Recorder"));
        QCOMPARE(combo->currentText(), QStringLiteral("COM4"));

        choose(f, first + 2);
        // The new line is appended and the existing one stays as it was. The by-id name is stored
        // instead of /dev/ttyUSB0, because the kernel may hand out the ttyUSB number differently
        // after replugging.
        QCOMPARE(f.file("ports.set"), "5,\"/dev/ttyACM0\"\r\n3,\"" + byId.toUtf8() + "\"\r\n");
        // The selection jumps from the device's entry to that of its number, COM3 at index 2, and
        // the device's own entry is relabelled with the number it now has.
        QCOMPARE(combo->currentIndex(), 2);
        QCOMPARE(combo->currentText(), QStringLiteral("COM3"));
        QCOMPARE(f.transport().commPort(), 3);
        QCOMPARE(f.device().openedName, byId);
        QVERIFY(f.transport().portOpen());
        QVERIFY(combo->itemText(first + 2).startsWith(QStringLiteral("COM3：/dev/ttyUSB0")));
        QVERIFY(f.dialogs.shown.isEmpty());
        // comm.set keeps its form: a number.
        f.click("cmdCom");
        QCOMPARE(f.file("comm.set"), QByteArray("3,19200\r\n"));

        // A device with a number is only selected.
        choose(f, first + 3);
        QCOMPARE(combo->currentText(), QStringLiteral("COM5"));
        QCOMPARE(f.device().openedName, QStringLiteral("/dev/ttyACM0"));
        choose(f, first + 2);
        QCOMPARE(f.transport().commPort(), 3);
        // Two lines as before: picking the same device a second time finds its number and must not
        // use up another.
        QCOMPARE(f.file("ports.set").count('\n'), 2);

        // The next start finds the mapping in ports.set.
        ProgramFixture again;
        // The second fixture has files of its own, so both are copied over. It is given no device
        // list, which leaves ports.set as the source of the by-id name opened at start.
        again.setFile("ports.set", f.file("ports.set"));
        again.setFile("comm.set", "3,19200\r\n");
        QVERIFY(again.start());
        QCOMPARE(again.device().openedName, byId);
    }

    void typedDevicePath_savedAsItsNumber()
    {
        ProgramFixture f;
        f.ports.devices = {{QStringLiteral("/dev/ttyUSB1"), QStringLiteral("CP2102"), {}}};
        QVERIFY(f.start());
        // The path is typed, not picked, so the save has to assign the number before it can write
        // comm.set. Neither ports.set nor a listed device uses 1 here, so the path becomes COM1.
        f.find<QComboBox>("Combo1")->setEditText(QStringLiteral("/dev/ttyUSB1"));
        f.click("cmdCom");
        QCOMPARE(f.file("ports.set"), QByteArray("1,\"/dev/ttyUSB1\"\r\n"));
        QCOMPARE(f.file("comm.set"), QByteArray("1,19200\r\n"));
        QCOMPARE(f.device().openedName, QStringLiteral("/dev/ttyUSB1"));
    }

    void noFreeNumber_refusedWithAMessage()
    {
        ProgramFixture f;
        // One line for each of COM1 to COM25 leaves no number for ttyUSB0. Choosing it must then
        // change nothing: ports.set, the box and the open port stay as they were.
        QByteArray all;
        for (int n = 1; n <= 25; ++n)
            all += QByteArray::number(n) + ",\"/dev/ttyV" + QByteArray::number(n) + "\"\r\n";
        f.setFile("ports.set", all);
        f.ports.devices = {{QStringLiteral("/dev/ttyUSB0"), {}, {}}};
        QVERIFY(f.start());
        auto *combo = f.find<QComboBox>("Combo1");
        choose(f, PortPanel::FirstDeviceEntry);
        QCOMPARE(f.dialogs.shown.size(), 1);
        QVERIFY(f.dialogs.shown.first().text.startsWith(QStringLiteral("COM1 到 COM25 都已对应其他设备")));
        QCOMPARE(f.file("ports.set"), all);
        QCOMPARE(combo->currentText(), QStringLiteral("COM4"));
        QCOMPARE(f.transport().commPort(), 4);
    }

    void listRefreshedWhenItOpens()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        auto *combo = f.find<QComboBox>("Combo1");
        QCOMPARE(combo->count(), PortPanel::PortEntries);
        // The device appears after start-up, like one plugged in while the program runs;
        // showPopup() is what makes the list look for it.
        f.ports.devices = {
            {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("USB-Serial Controller with a long name"), {}}};
        combo->showPopup();
        QCOMPARE(combo->count(), PortPanel::FirstDeviceEntry + 1);
        // The list is as wide as its longest entry, the device's.
        const QString entry = combo->itemText(PortPanel::FirstDeviceEntry);
        // Strictly wider than the text alone, so that the entry still has room for its margins.
        QVERIFY(combo->view()->minimumWidth() > combo->view()->fontMetrics().horizontalAdvance(entry));
        combo->hidePopup();
        // Refilling the list must not move the selection or alter the text shown, or merely
        // opening the box would change the port a save stores.
        QCOMPARE(combo->currentText(), QStringLiteral("COM4"));
        QCOMPARE(combo->currentIndex(), 3);
    }

    void startUp_listsDevicesAndOpensThePortOnlyOnceShown()
    {
        ProgramFixture f;
        // Has to be set before start(), which otherwise carries out the deferred steps itself, as
        // the other tests rely on.
        f.deferStartUp = true;
        f.ports.devices = {{QStringLiteral("/dev/ttyUSB0"), {}, {}}};
        QVERIFY(f.start());
        auto *combo = f.find<QComboBox>("Combo1");
        // Built, not yet shown: nothing listed, nothing opened.
        QCOMPARE(f.ports.calls, 0);
        QCOMPARE(f.device().openCount, 0);
        QCOMPARE(combo->count(), PortPanel::PortEntries);
        QCOMPARE(combo->currentText(), QStringLiteral("COM4"));

        f.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        // The listing and the opening follow the first showing through the event loop, so the
        // count is polled instead of compared once. The checks after it rely on this wait.
        QTRY_COMPARE(f.ports.calls, 1);
        QVERIFY(f.transport().portOpen());
        QCOMPARE(f.device().openedName, QStringLiteral("/dev/ttyS3"));
        QCOMPARE(combo->count(), PortPanel::FirstDeviceEntry + 1);
        QCOMPARE(combo->currentIndex(), 3);
        QVERIFY(f.window().session().portReady());
        QCOMPARE(f.window().lamps()->front(), Lamp::Connected);

        // Opening the list looks again; the event loop turning does not.
        QTest::qWait(20);
        QCOMPARE(f.ports.calls, 1);
        combo->showPopup();
        QCOMPARE(f.ports.calls, 2);
        combo->hidePopup();
        // Looking for devices again, as opening the list does, must leave the open port alone.
        QCOMPARE(f.device().openCount, 1);
    }

    void openFailure_namedInChinese_data()
    {
        // The fault travels as an int and is cast back to SerialDevice::Fault in the test, which
        // spares registering the enum as a column type.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("system");
        QTest::newRow("no such device") << int(SerialDevice::Fault::NotFound) << "设备不存在"
                                        << "No such file or directory";
        // For this fault the row names just the group to look for, since the test asks whether the
        // status contains the reason, not whether it equals it.
        QTest::newRow("no permission") << int(SerialDevice::Fault::Permission) << "dialout"
                                       << "Permission denied";
        QTest::newRow("busy") << int(SerialDevice::Fault::Busy) << "设备正被其他程序占用"
                              << "Device or resource busy";
    }
    void openFailure_namedInChinese()
    {
        QFETCH(int, fault);
        QFETCH(QString, reason);
        QFETCH(QString, system);
        ProgramFixture f;
        QVERIFY(f.start());
        // All three are set after start() and before the choice, so that the failing opening is
        // the one of COM2.
        f.device().refuseOpen = true;
        f.device().refuseFault = SerialDevice::Fault(fault);
        f.device().refuseReason = system;
        choose(f, 1);
        const QString status = f.find<QLabel>("lblPortStatus")->text();
        QVERIFY2(status.startsWith(QStringLiteral("无法打开串口 COM2（/dev/ttyS1）：")), qPrintable(status));
        QVERIFY2(status.contains(reason), qPrintable(status));
        // The system's own wording is kept in brackets at the end, so a cause can still be looked
        // up by its English text.
        QVERIFY2(status.endsWith(QStringLiteral("（系统信息：%1）").arg(system)), qPrintable(status));
    }

    // A run (a download, the serial read-all, the batch write) holds the
    // line to the recorder it started on. Choosing or saving another port
    // meanwhile would send the rest of its requests to another device and
    // file that device's answers with the first one's; it is refused, and
    // the box goes back to the port in use.
    void portChange_whileARunHoldsTheLine_isRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("choose COM7") << "choose";
        QTest::newRow("choose a new device") << "device";
        QTest::newRow("save COM7") << "save";
    }
    void portChange_whileARunHoldsTheLine_isRefused()
    {
        QFETCH(QString, how);
        ProgramFixture f;
        f.ports.devices = {{QStringLiteral("/dev/ttyUSB0"), {}, {}}};
        QVERIFY(f.start());
        QCOMPARE(f.transport().commPort(), 4);
        const int opened = f.device().openCount;
        // Any QObject can hold the line; this one plays the run. The same pointer has to be given
        // to releaseLine() below.
        QObject run;
        QVERIFY(f.link().claimLine(&run, QStringLiteral("读取所有记录")));

        auto *combo = f.find<QComboBox>("Combo1");
        if (how == QLatin1String("choose")) {
            choose(f, 6);
        } else if (how == QLatin1String("device")) {
            choose(f, PortPanel::FirstDeviceEntry);
        } else {
            // For the save the entry is set without activated(), so that the refusal comes from
            // cmdCom and the single dialog expected below is the save's.
            combo->setCurrentIndex(6);
            f.click("cmdCom");
        }
        QCOMPARE(f.dialogs.texts(), QStringList{lineBusyText()});
        QVERIFY(f.transport().portOpen());
        QCOMPARE(f.transport().commPort(), 4);
        QCOMPARE(f.device().openCount, opened);
        QCOMPARE(f.device().openedName, QStringLiteral("/dev/ttyS3"));
        QCOMPARE(f.file("comm.set"), QByteArray("4,19200\r\n"));
        // This matters for the row with the new device: the refusal must come before a number is
        // assigned, or ports.set would gain a line for a port change that never took place.
        QVERIFY(!f.dir().exists("ports.set"));
        QCOMPARE(combo->currentText(), QStringLiteral("COM4"));

        // Once the run has ended, the port changes.
        f.link().releaseLine(&run);
        // The refusal's dialog is dropped first, so the next check speaks for the second choice
        // alone.
        f.dialogs.shown.clear();
        choose(f, 6);
        QVERIFY(f.dialogs.shown.isEmpty());
        QCOMPARE(f.transport().commPort(), 7);
        QVERIFY(f.transport().portOpen());
    }

    void pulledOutDevice_nextCommandShowsNotConnected()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        f.device().pullOut(QStringLiteral("No such device"));
        QVERIFY(!f.transport().portOpen());
        QVERIFY(f.find<QLabel>("lblPortStatus")->text().contains(QStringLiteral("No such device")));
        // The port is closed by now, so the command must report something other than Written. The
        // lamp is checked after it because this test expects the command to bring the loss to the
        // lamp; the empty write list shows that no byte went out.
        QVERIFY(f.link().request({.command = Command::ClockRead,
                                  .buffer = QByteArray::fromHex("FA250100000859BC"),
                                  .inputLimit = 21,
                                  .threshold = 12}) != SendOutcome::Written);
        QCOMPARE(f.window().lamps()->front(), Lamp::NotConnected);
        QVERIFY(f.device().written.isEmpty());
        // Choosing the port again recovers.
        choose(f, 3);
        QVERIFY(f.transport().portOpen());
    }
};

// QTEST_MAIN supplies main() with a QApplication, which widgets need. The .moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PortPanelTest)
#include "tst_portpanel.moc"
