/*
 * Drives Transport against a fake serial device, so buffering, port choice, line settings and
 * failures are tested without hardware. Bytes injected into the device land in the transport's
 * input buffer, and onComm is raised once the buffered count reaches the receive threshold. Output
 * goes the other way and is read back from the device's list of writes. Each test starts from a
 * fresh transport that init() has opened on port 4; tests of the closed state close it first.
 */
#include "link/transport.h"
#include "support/fakeserialdevice.h"
#include "support/hex.h"

#include <QSignalSpy>
#include <QTest>

using namespace vetrel;
using vetrel::test::FakeSerialDevice;
using vetrel::test::hex;
using vetrel::test::sound;

class TransportTest : public QObject {
    Q_OBJECT

    FakeSerialDevice *device = nullptr;
    std::unique_ptr<Transport> transport;

private slots:
    void init()
    {
        // Ownership passes to the Transport, and the raw pointer is kept to steer the device from
        // the tests. It is valid only as long as the transport made here, so no test may replace
        // that transport and go on using the device.
        auto owned = std::make_unique<FakeSerialDevice>();
        device = owned.get();
        // The callback turns a port number into a device name counted from zero: port 4 opens
        // /dev/ttyS3.
        transport = std::make_unique<Transport>(std::move(owned),
                                                [](int n) { return QStringLiteral("/dev/ttyS%1").arg(n - 1); });
        transport->setCommPort(4);
        QVERIFY(transport->open());
    }

    void threshold_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<int>("events");
        QTest::newRow("reached at once") << 9 << QByteArrayList{hex("01 04 04 00 EA 01 2C 7A 3B")} << 1;
        // 3 + 6 bytes make the 9 only together, so the first chunk must stay silent and the second
        // must raise a single event.
        QTest::newRow("reached by the second chunk")
            << 9 << QByteArrayList{hex("01 04 04"), hex("00 EA 01 2C 7A 3B")} << 1;
        QTest::newRow("never reached") << 12 << QByteArrayList{hex("01 04 04 00 EA 01 2C 7A 3B")} << 0;
        QTest::newRow("zero disables") << 0 << QByteArrayList{hex("01 02 03")} << 0;
    }
    void threshold()
    {
        QFETCH(int, threshold);
        QFETCH(QByteArrayList, chunks);
        QFETCH(int, events);
        transport->setRThreshold(threshold);
        QSignalSpy spy(transport.get(), &Transport::onComm);
        for (const QByteArray &chunk : chunks)
            device->inject(chunk);
        // The count is read straight after the last chunk, with no wait, so the event has to be
        // raised within inject().
        QCOMPARE(spy.count(), events);
        if (events)
            QCOMPARE(spy.first().first().toInt(), Transport::DataReceived);
    }

    void input_takesAtMostInputLen()
    {
        // Twelve bytes go in. A limit of 9 takes the first nine and leaves three; a limit of 0
        // means no limit and takes the rest.
        device->inject(hex("01 02 03 04 05 06 07 08 09 0A 0B 0C"));
        transport->setInputLen(9);
        QCOMPARE(transport->input(), hex("01 02 03 04 05 06 07 08 09"));
        QCOMPARE(transport->inBufferCount(), 3);
        transport->setInputLen(0);
        QCOMPARE(transport->input(), hex("0A 0B 0C"));
        QCOMPARE(transport->inBufferCount(), 0);
    }

    void discardInput_dropsBufferedBytes()
    {
        device->inject(hex("AA BB"));
        transport->discardInput();
        QCOMPARE(transport->inBufferCount(), 0);
        QVERIFY(transport->input().isEmpty());
    }

    void commPort_rejectedWhileOpenOrOutOfRange()
    {
        // Port 7 is a valid number, accepted further down once the port is closed, so this refusal
        // comes from the open state alone. A refused number leaves the earlier one in force.
        QVERIFY(!transport->setCommPort(7)); // open
        QCOMPARE(transport->commPort(), 4);
        transport->close();
        QVERIFY(!transport->setCommPort(0));
        QVERIFY(!transport->setCommPort(-3));
        QCOMPARE(transport->commPort(), 4);
        QVERIFY(transport->setCommPort(7));
        QVERIFY(transport->open());
        // Proves that the new number reached the device and not just the getter: 7 gives ttyS6.
        QCOMPARE(device->openedName, QStringLiteral("/dev/ttyS6"));
    }

    void settings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("19200") << QStringLiteral("19200,N,8,1") << true;
        QTest::newRow("4800") << QStringLiteral("4800,N,8,1") << true;
        QTest::newRow("even parity, 2 stop") << QStringLiteral("9600,E,7,2") << true;
        QTest::newRow("no baud") << QStringLiteral(",N,8,1") << false;
        QTest::newRow("zero baud") << QStringLiteral("0,N,8,1") << false;
        QTest::newRow("bad parity") << QStringLiteral("9600,X,8,1") << false;
        QTest::newRow("bad bits") << QStringLiteral("9600,N,9,1") << false;
        QTest::newRow("short") << QStringLiteral("9600,N,8") << false;
    }
    void settings()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // A known good value is set first, so that a refused text can be seen to leave the
        // previous settings whole rather than half replaced.
        QVERIFY(transport->setSettings(QStringLiteral("19200,N,8,1")));
        QCOMPARE(transport->setSettings(text), accepted);
        QCOMPARE(transport->settings(), accepted ? text : QStringLiteral("19200,N,8,1"));
    }

    void settings_reachTheDeviceAtOpen()
    {
        // The settings are changed while the port is closed; openedLine then shows what the device
        // was handed by the following open().
        transport->close();
        transport->setSettings(QStringLiteral("4800,N,8,1"));
        QVERIFY(transport->open());
        QCOMPARE(device->openedLine.baudRate, 4800);
        QCOMPARE(device->openedLine.parity, 'N');
        QCOMPARE(device->openedLine.dataBits, 8);
        QCOMPARE(device->openedLine.stopBits, 1);
    }

    void open_failureKeepsPortClosedAndSaysWhy()
    {
        transport->close();
        device->refuseOpen = true;
        // Created after close(), so that the one signal counted is that of the failed open and not
        // that of the closing.
        QSignalSpy spy(transport.get(), &Transport::stateChanged);
        QVERIFY(!transport->open());
        QVERIFY(!transport->portOpen());
        QVERIFY(transport->lastError().contains(QStringLiteral("Permission denied")));
        QVERIFY(transport->lastError().contains(QStringLiteral("/dev/ttyS3")));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(0).toBool(), false);
    }

    void output_writesWholeArrayOnlyWhenOpen()
    {
        // The trailing zero byte would be lost if the array were handled as a C string on its way
        // to the device.
        QVERIFY(transport->output(hex("01 02 00")));
        QCOMPARE(device->written, QByteArrayList{hex("01 02 00")});
        transport->close();
        QVERIFY(!transport->output(hex("03")));
        QCOMPARE(device->written.size(), 1);
    }

    void deviceLost_leavesPortClosedAndReported()
    {
        // One byte is left unread so that the loss of the device can be seen to empty the buffer
        // too.
        device->inject(hex("01"));
        QSignalSpy spy(transport.get(), &Transport::stateChanged);
        device->pullOut(QStringLiteral("Input/output error"));
        QVERIFY(!transport->portOpen());
        QCOMPARE(transport->inBufferCount(), 0);
        QCOMPARE(spy.count(), 1);
        QVERIFY(transport->lastError().contains(QStringLiteral("Input/output error")));
        QVERIFY(!transport->output(hex("01")));
        // It can be opened again once the device is back.
        QVERIFY(transport->open());
    }

    void bufferIsBoundedWhenNoThresholdIsReached()
    {
        transport->setRThreshold(0);
        // 40 chunks of 65,536 bytes are 2,621,440 bytes. With the threshold off no event prompts
        // anyone to read them, so the count must stop at exactly MaxBuffered.
        const QByteArray chunk(64 * 1024, 'x');
        for (int i = 0; i < 40; ++i)
            device->inject(chunk);
        QCOMPARE(transport->inBufferCount(), Transport::MaxBuffered);
    }
};

QTEST_GUILESS_MAIN(TransportTest)
#include "tst_transport.moc"
