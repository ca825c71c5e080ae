/*
 * Checks the pure functions behind the record download, with no device or event loop: building the
 * record and maximum-sensors requests, turning raw values into temperatures and text, and decoding
 * replies. Most tests are data-driven, with a _data function that fills the table and a test of
 * the same name that runs once per row. Together the rows fix how damaged replies are treated:
 * whatever is complete is kept, and only an empty record reply yields nothing.
 */
#include "records/recordframes.h"
#include "support/hex.h"

#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::sound;

// Record-by-record requests, the value rule, the record reply with its
// layout, and the maximum-sensors read that starts a run. Frames with CRCs
// come from the device's documentation or a separate bitwise CRC-16/MODBUS.
class RecordFramesTest : public QObject {
    Q_OBJECT

private slots:
    void request_data()
    {
        QTest::addColumn<int>("sensors");
        QTest::addColumn<qlonglong>("record");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("inputLimit");
        // The record is 16 bytes long, so the threshold of 21 is the whole reply: 3 header bytes,
        // 16 of data and 2 at the end. The input limit of 37 equals 2 * 16 + 5.
        QTest::newRow("n 4, record 1") << 4 << 1LL << hex("FA 05 00 10 00 10 D8 48") << 21 << 37;
        QTest::newRow("n 4, record 0") << 4 << 0LL << hex("FA 05 00 00 00 10 D9 8D") << 21 << 37;
        // 4095 * 16 is 65520, or FF F0, and its 16 bytes end exactly at 65535.
        QTest::newRow("n 4, record 4095, last below 64 KB")
            << 4 << 4095LL << hex("FA 05 FF F0 00 10 E9 AA") << 21 << 37;
    }
    void request()
    {
        QFETCH(int, sensors);
        QFETCH(qlonglong, record);
        QFETCH(QByteArray, frame);
        QFETCH(int, threshold);
        QFETCH(int, inputLimit);
        const MemoryCommand command = recordReadCommand(sensors, record);
        QCOMPARE(commandNumber(command.pendingCommand), quint16(11));
        QCOMPARE(command.request.buffer, frame);
        QCOMPARE(command.request.frameLength, 8);
        QCOMPARE(command.request.threshold, threshold);
        QCOMPARE(command.request.inputLimit, std::optional<quint16>(quint16(inputLimit)));
    }

    void geometry()
    {
        QCOMPARE(recordLength(4), 16);
        // 4096 * 16 = 65536 is the first address that no longer fits the two address bytes. The
        // address is still computed, and it is for the caller to compare it with the limit.
        QCOMPARE(recordAddress(4, 4096), RecordAddressLimit); // not read
        QCOMPARE(recordLength(MaxRecordSensors), 254);        // still one length byte
        const MemoryCommand widest = recordReadCommand(123, 1);
        // Record 1 starts one record length in, so address and length are both 254, 00 FE. The
        // input limit follows as 2 * 254 + 5 = 513.
        QCOMPARE(widest.request.buffer.left(6), hex("FA 05 00 FE 00 FE"));
        QCOMPARE(widest.request.inputLimit, std::optional<quint16>(513));
    }

    void value_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("hundredths");
        QTest::addColumn<QString>("text");
        QTest::newRow("0x0929") << 0x0929 << 2345 << "23.45";
        // The marker for no value becomes 0, where the rule for negative numbers would give -1.
        QTest::newRow("0xFFFF no value") << 0xFFFF << 0 << "00.00";
        QTest::newRow("0xFF9C") << 0xFF9C << -100 << "-01.00";
        // -2 hundredths has a whole part of zero, so the minus sign must be written separately or
        // it would be lost. The whole part has at least two digits.
        QTest::newRow("0xFFFE") << 0xFFFE << -2 << "-00.02";
        QTest::newRow("12500 still positive") << 12500 << 12500 << "125.00";
        // The cut is at 12500, not at the sign bit: 12501 - 65536 = -53035. A plain signed 16-bit
        // reading would give 125.01.
        QTest::newRow("12501 negative") << 12501 << -53035 << "-530.35";
        QTest::newRow("0") << 0 << 0 << "00.00";
        QTest::newRow("5") << 5 << 5 << "00.05";
    }
    void value()
    {
        QFETCH(int, raw);
        QFETCH(int, hundredths);
        QFETCH(QString, text);
        // The text is made from the integer hundredths, not from the float, so rounding cannot
        // change its digits.
        QCOMPARE(recordHundredths(std::uint16_t(raw)), hundredths);
        QCOMPARE(recordTemperature(std::uint16_t(raw)), float(hundredths) / 100.0f);
        QCOMPARE(recordTemperatureText(hundredths), text);
    }

    // In a reply, byte 0 is the address, byte 2 the data length, bytes 5 to 9 the time, byte 10
    // the announced count, and the values follow from byte 11.
    void reply_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<QString>("pageView"); // the record in the page layout
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("announced");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QString>("line"); // record 5
        // n = 2: L = 12, the reply is L + 5 bytes, ending 0D 0A.
        QTest::newRow("two values") << hex("01 05 0C 40 54 10 12 08 30 00 02 09 29 FF 9C 0D 0A")
                                    << "40 54 02 02 10 12 08 30 00 09 29 FF 9C"
                                    << "10-12 08:30:00" << 2 << QList<int>{2345, -100}
                                    << "10-12 08:30:00 【1】23.45 【2】-01.00 @5\r\n";
        QTest::newRow("no values") << hex("01 05 0A 40 54 10 12 08 30 00 00 0D 0A") << "40 54 02 00 10 12 08 30 00"
                                   << "10-12 08:30:00" << 0 << QList<int>{} << "10-12 08:30:00 @5\r\n";
        // A data length of 0C leaves (12 - 8) / 2 = 2 values, so the closing 0D 0A must not be
        // read as a third. The page view counts the values found, 02, while announced keeps the 3.
        QTest::newRow("three announced, two before the CRC")
            << hex("01 05 0C 40 54 10 12 08 30 00 03 09 29 FF 9C 0D 0A") << "40 54 02 02 10 12 08 30 00 09 29 FF 9C"
            << "10-12 08:30:00" << 3 << QList<int>{2345, -100} << "10-12 08:30:00 【1】23.45 【2】-01.00 @5\r\n";
        // The single FF left over is half a value and is dropped; the complete 09 29 before it
        // stays.
        QTest::newRow("cut short after one value and a byte")
            << hex("01 05 0C 40 54 10 12 08 30 00 02 09 29 FF") << "40 54 02 01 10 12 08 30 00 09 29"
            << "10-12 08:30:00" << 2 << QList<int>{2345} << "10-12 08:30:00 【1】23.45 @5\r\n";
        // The end of the data has to be found without 0D 0A here: 12 34 must not turn into a
        // value.
        QTest::newRow("CRC bytes, no 0D 0A")
            << hex("01 05 0A 40 54 10 12 08 30 00 01 FF FF 12 34") << "40 54 02 01 10 12 08 30 00 FF FF"
            << "10-12 08:30:00" << 1 << QList<int>{0} << "10-12 08:30:00 【1】00.00 @5\r\n";
        // The record view shows a sensor that did not answer as 00.00, but
        // the memory keeps FF FF: read as 00 00 it would be a reading of
        // 0.00 degrees in the exports and the archive.
        QTest::newRow("no value between readings") << hex("01 05 0E 40 54 10 12 08 30 00 03 09 29 FF FF 00 00 0D 0A")
                                                   << "40 54 02 03 10 12 08 30 00 09 29 FF FF 00 00"
                                                   << "10-12 08:30:00" << 3 << QList<int>{2345, 0, 0}
                                                   << "10-12 08:30:00 【1】23.45 【2】00.00 【3】00.00 @5\r\n";
        // The leading 0D 0A is a reading, 0x0D0A = 3338 or 33.38, and the 09 29 after it is read
        // as well. Only the pair at the end is left out.
        QTest::newRow("0D 0A inside the values cuts there")
            << hex("01 05 0C 40 54 10 12 08 30 00 02 0D 0A 09 29 0D 0A") << "40 54 02 02 10 12 08 30 00 0D 0A 09 29"
            << "10-12 08:30:00" << 2 << QList<int>{3338, 2345} << "10-12 08:30:00 【1】33.38 【2】23.45 @5\r\n";
        // 0xD0A0 is 53408, and less 65536 that is -12128, shown as -121.28.
        QTest::newRow("D0 A0 is no 0D 0A")
            << hex("01 05 0A 40 54 10 12 08 30 00 01 D0 A0 12 34") << "40 54 02 01 10 12 08 30 00 D0 A0"
            << "10-12 08:30:00" << 1 << QList<int>{0xD0A0 - 65536} << "10-12 08:30:00 【1】-121.28 @5\r\n";
        // The page view still begins with 40 54 although the reply has 0D 0A there, so those bytes
        // of the view are not copied from the reply. The count byte is absent, so announced is 0.
        QTest::newRow("0D 0A right after the header")
            << hex("01 05 0A 0D 0A 10 12 08 30 00") << "40 54 02 00 10 12 08 30 00"
            << "10-12 08:30:00" << 0 << QList<int>{} << "10-12 08:30:00 @5\r\n";
        QTest::newRow("time stamp only") << hex("01 05 0A 40 54 10 12 08 30 00") << "40 54 02 00 10 12 08 30 00"
                                         << "10-12 08:30:00" << 0 << QList<int>{} << "10-12 08:30:00 @5\r\n";
        // Without all five time bytes no part of the time is shown and the page view stays empty,
        // but the reply still decodes and its record line keeps the number.
        QTest::newRow("time stamp cut") << hex("01 05 0A 40 54 10 12 08") << ""
                                        << "" << 0 << QList<int>{} << " @5\r\n";
        QTest::newRow("header only") << hex("01 05 0A") << ""
                                     << "" << 0 << QList<int>{} << " @5\r\n";
        QTest::newRow("address only") << hex("01") << ""
                                      << "" << 0 << QList<int>{} << " @5\r\n";
    }
    void reply()
    {
        QFETCH(QByteArray, rx);
        QFETCH(QString, pageView);
        QFETCH(QString, time);
        QFETCH(int, announced);
        QFETCH(QList<int>, values);
        QFETCH(QString, line);
        const std::optional<RecordReply> reply = decodeRecordReply(rx);
        QVERIFY(reply);
        QCOMPARE(reply->address, std::uint8_t(0x01));
        QCOMPARE(reply->pageViewText, pageView);
        QCOMPARE(reply->timeText, time);
        QCOMPARE(reply->hasTime, !time.isEmpty());
        QCOMPARE(reply->announced, announced);
        QCOMPARE(reply->hundredths, values);
        QCOMPARE(recordViewLine(*reply, 5), line);
    }

    // One byte is enough for a reply, since it carries the address; with none there is nothing to
    // report.
    void emptyReply() { QVERIFY(!decodeRecordReply(QByteArray())); }

    void temperatures()
    {
        const std::optional<RecordReply> reply =
            decodeRecordReply(hex("01 05 0C 40 54 10 12 08 30 00 02 09 29 FF 9C 0D 0A"));
        QCOMPARE(reply->temperatures(), (QList<float>{23.45f, -1.0f}));
        // The index counts from 0, so 1 is the sensor the record line shows as 【2】.
        QCOMPARE(reply->temperature(1), -1.0f);
    }

    void maximumSensorsRead()
    {
        const MemoryCommand command = maximumSensorsReadCommand();
        QCOMPARE(commandNumber(command.pendingCommand), quint16(8));
        QCOMPARE(command.request.buffer, hex("FA 25 02 00 00 08 59 F8"));
        // The reply is 6 bytes: address, 25, 01, the count and two CRC bytes. The input limit of
        // 21 is 2 * 8 + 5, with 8 being the length asked for.
        QCOMPARE(command.request.threshold, 6);
        QCOMPARE(command.request.inputLimit, std::optional<quint16>(21));
    }

    void maximumSensorsReply_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<int>("sensors"); // -1: nothing
        // Byte 3 is the count. Bytes 1 and 2 must be 25 and 01, while the address may differ, as
        // FA and 01 in these rows show. Four bytes are enough, and the CRC is not checked at this
        // point.
        QTest::newRow("8 sensors") << hex("FA 25 01 08 00 00") << 8;
        QTest::newRow("no CRC") << hex("01 25 01 04") << 4;
        QTest::newRow("byte 2 is 02") << hex("FA 25 02 08 00 00") << -1;
        QTest::newRow("byte 1 is not 25") << hex("FA 24 01 08 00 00") << -1;
        QTest::newRow("three bytes") << hex("FA 25 01") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void maximumSensorsReply()
    {
        QFETCH(QByteArray, rx);
        QFETCH(int, sensors);
        QCOMPARE(decodeMaximumSensorsReply(rx), sensors < 0 ? std::nullopt : std::optional<int>(sensors));
    }

    void progressTexts()
    {
        // The total goes into the second part. The first two parts are worded to stand around a
        // record number, which is not included.
        QCOMPARE(
            recordRunProgressTexts(QStringLiteral("3")),
            (ProgressTexts{QStringLiteral("正在读取第"), QStringLiteral("条记录,共3条"), QStringLiteral("请稍等")}));
    }
};

// A core application without a GUI is enough here. The generated moc code is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(RecordFramesTest)
#include "tst_recordframes.moc"
