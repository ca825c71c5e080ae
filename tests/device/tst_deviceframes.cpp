/*
 * Checks the byte-level rules of the device commands as plain functions: the request frames, how
 * the link waits for their replies, how replies are decoded and which box texts are accepted. The
 * tests come in pairs, where a _data function lists rows and the function of the same name fetches
 * one row and compares. Expected frames are literal bytes or get their checksum from withCrc(), so
 * they do not depend on the program's own CRC. The box checks share runChecks() and checkRows(),
 * except for the factory boxes, which are checked four at a time.
 */
#include "core/boxvalue.h"
#include "device/addressframes.h"
#include "device/clockframes.h"
#include "device/factoryframes.h"
#include "device/settingframes.h"
#include "link/frame.h"
#include "support/hex.h"

#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::sound;

// Lets a test data column carry a FactoryInfo. The macro has to stand at global scope, outside the
// anonymous namespace below.
Q_DECLARE_METATYPE(FactoryInfo)

namespace {

// CRC-16/MODBUS bit by bit, written apart from the program's table-free
// one, for the frames the recorder's documentation gives no example of.
QByteArray withCrc(QByteArray frame)
{
    // The register starts with all bits set and each byte is folded into its low end. 0xA001 is
    // the CRC polynomial 0x8005 with its bits reversed, which is why the shift goes right.
    quint16 crc = 0xFFFF;
    for (const char c : std::as_const(frame)) {
        crc ^= std::uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    // Low byte first, the Modbus order: a CRC of 0x4F08 is appended as 08 4F.
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

QByteArray one(int value)
{
    return valueBytes(quint32(value), 1);
}

const int Keep = -1; // the request leaves the input limit as it was

// Every check, as a text in its box, to the value written or the message.
struct CheckCase {
    // The row name, which appears in the test output and may differ from the text, as in "0: by
    // hand" for the text "0".
    const char *name;
    const char *text;
    int value; // -1: refused
};

} // namespace

// The requests, their reply settings, the reply decoders and the box checks
// of the parameter commands, without a window.
class DeviceFramesTest : public QObject {
    Q_OBJECT

    template <typename T, typename Check>
    static void runChecks(Check check, const QString &message)
    {
        // Runs inside the calling test function, so QFETCH reads that test's current row. The text
        // goes through leadingNumber() first, as the checks take a number that may be absent. The
        // result holds either the accepted value or a Refusal, and a negative expected value
        // selects the second; every refused row of one test expects the same message.
        QFETCH(QString, text);
        QFETCH(int, value);
        const Checked<T> checked = check(leadingNumber(text));
        if (value < 0) {
            QVERIFY(std::holds_alternative<Refusal>(checked));
            QCOMPARE(std::get<Refusal>(checked).text, message);
        } else {
            // The alternative is tested before std::get, which would throw on the wrong one. The
            // text is the failure message, so a wrongly refused input is named.
            QVERIFY2(std::holds_alternative<T>(checked), qPrintable(text));
            QCOMPARE(int(std::get<T>(checked)), value);
        }
    }
    static void checkRows(std::initializer_list<CheckCase> cases)
    {
        // The column names and types must match the QFETCH calls in runChecks(), which looks them
        // up by name.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        for (const CheckCase &c : cases)
            QTest::newRow(c.name) << QString::fromUtf8(c.text) << c.value;
    }

private slots:
    // The bytes written to the port, and how many of them txtCommand shows.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("frameLength");
        const auto row = [](const char *name, const ParameterCommand &command, const QByteArray &value,
                            const QByteArray &expected, int frameLength) {
            // The request and its length are computed while the table is built; requests() only
            // compares them with the literals.
            QTest::newRow(name) << parameterRequest(command, value) << parameterFrameLength(command) << expected
                                << frameLength;
        };
        row("clock read", ClockRead, {}, hex("FA 25 01 00 00 08 59 BC"), 8);
        // Four header bytes, seven clock bytes and two CRC bytes make 13; nothing follows the CRC
        // here.
        row("clock write", ClockWrite, hex("05 30 14 12 10 02 15"), hex("FA 25 01 01 05 30 14 12 10 02 15 5D F8"), 13);
        row("interval read", IntervalRead, {}, hex("FA 25 03 00 00 08 58 04"), 8);
        // 300 is 0x012C and goes out high byte first. The frame is 4 + 2 + 2 = 8 bytes, but nine
        // are written: a 00 follows the CRC and is not part of the frame length.
        row("interval 300", IntervalWrite, valueBytes(300, 2), hex("FA 25 03 01 01 2C 08 4F 00"), 8);
        row("interval 0", IntervalWrite, valueBytes(0, 2), withCrc(hex("FA 25 03 01 00 00")) + '\0', 8);
        row("interval 65535", IntervalWrite, valueBytes(65535, 2), withCrc(hex("FA 25 03 01 FF FF")) + '\0', 8);
        row("storage mode read", StorageModeRead, {}, hex("FA 25 07 00 00 00 58 F2"), 8);
        // One value byte is followed by a 00 that lies before the CRC and is covered by it, so
        // this frame is 8 bytes with nothing after it.
        row("storage mode 2", StorageModeWrite, one(2), hex("FA 25 07 01 02 00 08 52"), 8);
        row("LCD contrast read", LcdContrastRead, {}, hex("FA 25 08 00 00 00 5B E6"), 8);
        row("LCD contrast 150", LcdContrastWrite, one(150), hex("FA 25 08 01 96 00 65 86"), 8);
        row("maximum sensors read", SensorCountRead, {}, hex("FA 25 02 00 00 08 59 F8"), 8);
        // Here the single value byte is followed directly by the CRC, which gives 4 + 1 + 2 = 7
        // bytes, and the extra 00 comes after them as the eighth byte written.
        row("8 sensors", SensorCountWrite, one(8), hex("FA 25 02 01 08 56 8E 00"), 7);
        row("123 sensors", SensorCountWrite, one(123), withCrc(hex("FA 25 02 01 7B")) + '\0', 7);
        // Shares its first three bytes with the read of the maximum sensors; only the sixth byte,
        // 01 instead of 08, and so the CRC, tell the two requests apart.
        row("address read", AddressRead, {}, hex("FA 25 02 00 00 01 99 FE"), 8);
        row("factory read", FactoryRead, {}, hex("FA 25 04 00 00 05 98 B5"), 8);
        // Year, month and day take one byte each and the number two, high byte first: 0F 0A 0C,
        // then 01 2C for 300. That is 4 + 5 + 2 = 11 bytes.
        row("factory 15-10-12 no. 300", FactoryWrite, factoryValue({15, 10, 12, 300}),
            hex("FA 25 04 01 0F 0A 0C 01 2C 61 F5"), 11);
        // A number that fits one byte still takes two: 200 is sent as 00 C8.
        row("factory no. 200", FactoryWrite, factoryValue({15, 10, 12, 200}),
            withCrc(hex("FA 25 04 01 0F 0A 0C 00 C8")), 11);
        row("factory no. 65535", FactoryWrite, factoryValue({30, 12, 31, 65535}),
            withCrc(hex("FA 25 04 01 1E 0C 1F FF FF")), 11);
        // An address change is no ParameterCommand, so its length is given as a plain 8. The frame
        // starts with the current address instead of FA and carries the new one in bytes 4 and 5,
        // high byte first.
        QTest::newRow("address 1 to 2") << addressChangeRequest(1, 2) << 8 << hex("01 06 0B 00 00 02 0A 2F") << 8;
        QTest::newRow("address 1 to 1") << addressChangeRequest(1, 1) << 8 << withCrc(hex("01 06 0B 00 00 01")) << 8;
    }
    void requests()
    {
        QFETCH(QByteArray, written);
        QFETCH(int, shown);
        QFETCH(QByteArray, expected);
        QFETCH(int, frameLength);
        // Compared as hex text, so that a failure prints readable bytes.
        QCOMPARE(written.toHex(' '), expected.toHex(' '));
        QCOMPARE(shown, frameLength);
    }

    // pendingCommand, reply threshold, input limit and whether the receive
    // buffer is cleared, as the send step gets them.
    void replyWaits_data()
    {
        QTest::addColumn<QList<int>>("actual");
        QTest::addColumn<QList<int>>("expected"); // pendingCommand, threshold, input limit, clear
        const auto row = [](const char *name, Command pending, const CommandLink::Request &r,
                            const QList<int> &expected) {
            // An absent input limit is mapped to Keep. As -1 it cannot be mistaken for one of the
            // limits expected below, which are all positive.
            QTest::newRow(name) << QList<int>{int(commandNumber(pending)), r.threshold,
                                              r.inputLimit ? int(*r.inputLimit) : Keep, int(r.clearInput)}
                                << expected;
        };
        const auto param = [&row](const char *name, const ParameterCommand &c, const QByteArray &value,
                                  const QList<int> &expected) {
            row(name, c.reply.pendingCommand, linkRequest(c, value), expected);
        };
        param("clock read", ClockRead, {}, {7, 12, 21, 1});
        // A clock write leaves no command pending: the expected number is 0, although a threshold
        // and a limit are still set.
        param("clock write", ClockWrite, hex("05 30 14 12 10 02 15"), {0, 12, 12, 1});
        param("interval read", IntervalRead, {}, {9, 7, 7, 1});
        // Command number 10 is also used by the factory read and write below. The replies
        // therefore have to be told apart by their bytes, as the "interval write reply" row of
        // factoryReply_data() checks.
        param("interval write", IntervalWrite, valueBytes(300, 2), {10, 7, 6, 1});
        param("mode read", StorageModeRead, {}, {14, 6, 6, 1});
        // The input limit of a mode write grows with the mode: 255 + 5 = 260 for mode 1 and 3 *
        // 255 + 5 = 770 for mode 3.
        param("mode 1 write", StorageModeWrite, one(1), {14, 6, 255 + 5, 1});
        param("mode 3 write", StorageModeWrite, one(3), {14, 6, 3 * 255 + 5, 1});
        param("LCD read", LcdContrastRead, {}, {15, 6, 6, 1});
        // The contrast write is the one row that leaves the input limit alone; the contrast read
        // sets it to 6.
        param("LCD write", LcdContrastWrite, one(150), {15, 6, Keep, 1});
        param("sensors read", SensorCountRead, {}, {8, 6, 21, 1});
        param("sensors write", SensorCountWrite, one(8), {13, 6, 6, 1});
        param("address read", AddressRead, {}, {16, 6, 7, 1});
        param("factory read", FactoryRead, {}, {10, 10, 15, 1});
        // The limit is computed from year and month: 255 * 15 + 2 * 10 + 5 = 3850 here and 255 *
        // 30 + 2 * 12 + 5 = 7679 in the next row. Day and number do not enter into it.
        param("factory write 15-10", FactoryWrite, factoryValue({15, 10, 12, 300}), {10, 10, 255 * 15 + 2 * 10 + 5, 1});
        param("factory write 30-12", FactoryWrite, factoryValue({30, 12, 31, 1}), {10, 10, 255 * 30 + 2 * 12 + 5, 1});
        // The limit is twice the new address plus 5: 2 * 2 + 5 = 9 here, 2 * 247 + 5 = 499 in the
        // next row.
        row("address 1 to 2", AddressChangeWait.pendingCommand,
            linkRequest(AddressChangeWait, addressChangeRequest(1, 2)), {0, 8, 9, 1});
        row("address 1 to 247", AddressChangeWait.pendingCommand,
            linkRequest(AddressChangeWait, addressChangeRequest(1, 247)), {0, 8, 2 * 247 + 5, 1});
    }
    void replyWaits()
    {
        QFETCH(QList<int>, actual);
        QFETCH(QList<int>, expected);
        QCOMPARE(actual, expected);
    }

    // txtCommand shows the frame without the trailing 0x00.
    void linkRequest_showsTheFrameOnly()
    {
        const CommandLink::Request interval = linkRequest(IntervalWrite, valueBytes(300, 2));
        // Nine bytes are sent but eight are rendered. renderCommand() puts a space after the last
        // byte too, so the expected texts end in one.
        QCOMPARE(interval.buffer.size(), 9);
        QCOMPARE(renderCommand(interval.buffer, interval.frameLength), QStringLiteral("FA 25 03 01 01 2C 08 4F "));
        const CommandLink::Request sensors = linkRequest(SensorCountWrite, one(8));
        QCOMPARE(renderCommand(sensors.buffer, sensors.frameLength), QStringLiteral("FA 25 02 01 08 56 8E "));
    }

    void intervalReply_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<int>("shown"); // -1: the box stays
        // The value is in bytes 3 and 4, high byte first: 01 2C is 256 + 44 = 300.
        QTest::newRow("300") << withCrc(hex("FA 25 02 01 2C")) << 300;
        // Read as a signed 16-bit number, FF FF would become -1, the very value that stands for
        // "the box stays".
        QTest::newRow("65535, unsigned") << withCrc(hex("FA 25 02 FF FF")) << 65535;
        QTest::newRow("32768, unsigned") << withCrc(hex("FA 25 02 80 00")) << 32768;
        // The decoder looks at neither the first byte nor a CRC; five bytes with 25 and 02 in
        // bytes 1 and 2 are enough, and 00 0A is 10.
        QTest::newRow("other address, no CRC") << hex("07 25 02 00 0A") << 10;
        QTest::newRow("byte 2 is 01") << withCrc(hex("FA 25 01 01 2C")) << -1;
        QTest::newRow("byte 1 is 24") << withCrc(hex("FA 24 02 01 2C")) << -1;
        // Four bytes hold only the high half of the interval, so nothing is decoded. The frame is
        // left without a CRC, as CRC bytes would fill the missing place.
        QTest::newRow("low byte missing") << hex("FA 25 02 01") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void intervalReply()
    {
        QFETCH(QByteArray, rx);
        QFETCH(int, shown);
        const std::optional<quint16> interval = decodeIntervalReply(rx);
        QCOMPARE(interval ? int(*interval) : -1, shown);
    }

    // Storage mode and contrast are byte 3, whatever bytes 1 and 2 hold.
    void byteThreeReplies_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<int>("shown");
        QTest::newRow("mode 3") << withCrc(hex("FA 25 01 03")) << 3;
        QTest::newRow("bytes 1 and 2 anything") << withCrc(hex("01 00 7F 03")) << 3;
        // No CRC is added here either, since its first byte would land in byte 3 and be taken for
        // the value.
        QTest::newRow("header only") << hex("FA 25 01") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void byteThreeReplies()
    {
        QFETCH(QByteArray, rx);
        QFETCH(int, shown);
        // The two replies have the same layout, so each row is put through both decoders and must
        // give the same number.
        const std::optional<std::uint8_t> mode = decodeStorageModeReply(rx);
        const std::optional<std::uint8_t> contrast = decodeLcdContrastReply(rx);
        QCOMPARE(mode ? int(*mode) : -1, shown);
        QCOMPARE(contrast ? int(*contrast) : -1, shown);
    }

    void sensorCountReply_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<int>("shown");
        // Unlike the mode and contrast replies, this one is taken only with 25 in byte 1 and 01 in
        // byte 2, as the next two rows show.
        QTest::newRow("8") << withCrc(hex("FA 25 01 08")) << 8;
        QTest::newRow("byte 2 is 02") << withCrc(hex("FA 25 02 08")) << -1;
        QTest::newRow("byte 1 is 05") << withCrc(hex("FA 05 01 08")) << -1;
        QTest::newRow("number missing") << hex("FA 25 01") << -1;
    }
    void sensorCountReply()
    {
        QFETCH(QByteArray, rx);
        QFETCH(int, shown);
        const std::optional<std::uint8_t> count = decodeSensorCountReply(rx);
        QCOMPARE(count ? int(*count) : -1, shown);
    }

    void addressReply_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<int>("shown");
        // The address is simply the first byte of whatever arrives; the rest is ignored, so a
        // single byte F7 already gives 247.
        QTest::newRow("05 25 01 08") << withCrc(hex("05 25 01 08")) << 5;
        QTest::newRow("one byte") << hex("F7") << 247;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void addressReply()
    {
        QFETCH(QByteArray, rx);
        QFETCH(int, shown);
        const std::optional<std::uint8_t> address = decodeAddressReply(rx);
        QCOMPARE(address ? int(*address) : -1, shown);
    }

    void factoryReply_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<FactoryInfo>("info");
        // Bytes 3 to 5 are the date and bytes 6 and 7 the number, high byte first: 0F 0A 0C is 15,
        // 10, 12 and 01 2C is 300. The two 00 bytes after them are not used.
        QTest::newRow("example") << withCrc(hex("FA 25 07 0F 0A 0C 01 2C 00 00")) << true
                                 << FactoryInfo{15, 10, 12, 300};
        // 80 00 has its top bit set and must stay positive: 32768, not -32768.
        QTest::newRow("number 32768") << withCrc(hex("FA 25 07 0F 0A 0C 80 00 00 00")) << true
                                      << FactoryInfo{15, 10, 12, 32768};
        QTest::newRow("number 65535") << withCrc(hex("FA 25 07 1E 0C 1F FF FF 00 00")) << true
                                      << FactoryInfo{30, 12, 31, 65535};
        QTest::newRow("8 bytes are enough") << hex("FA 25 07 0F 0A 0C 01 2C") << true << FactoryInfo{15, 10, 12, 300};
        // The empty FactoryInfo only fills the column; factoryReply() does not compare it when the
        // reply is not taken.
        QTest::newRow("7 bytes") << hex("FA 25 07 0F 0A 0C 01") << false << FactoryInfo{};
        QTest::newRow("byte 2 is 02") << withCrc(hex("FA 25 02 0F 0A 0C 01 2C 00 00")) << false << FactoryInfo{};
        QTest::newRow("byte 1 is 26") << withCrc(hex("FA 26 07 0F 0A 0C 01 2C 00 00")) << false << FactoryInfo{};
        // This reply can arrive under the same pending command number 10. Its byte 2 is 02 instead
        // of 07, which keeps an interval from being shown as a factory date.
        QTest::newRow("interval write reply") << withCrc(hex("FA 25 02 01 2C")) << false << FactoryInfo{};
    }
    void factoryReply()
    {
        QFETCH(QByteArray, rx);
        QFETCH(bool, taken);
        QFETCH(FactoryInfo, info);
        const std::optional<FactoryInfo> decoded = decodeFactoryReply(rx);
        QCOMPARE(decoded.has_value(), taken);
        // Dereferencing the optional is valid only when a value was decoded.
        if (taken)
            QCOMPARE(*decoded, info);
    }

    void factoryTexts_fromReplyAndDate()
    {
        QCOMPARE(factoryTexts({15, 10, 12, 300}), (FactoryTexts{QStringLiteral("15"), QStringLiteral("10"),
                                                                QStringLiteral("12"), QStringLiteral("300")}));
        // A date supplies no number, so the fourth text is 1. The year is counted from 2000: 2015
        // gives 15.
        QCOMPARE(factoryTextsFromDate(QDate(2015, 10, 12)),
                 (FactoryTexts{QStringLiteral("15"), QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("1")}));
        // Month and day are written without a leading zero: "1" and "2", not "01" and "02".
        QCOMPARE(factoryTextsFromDate(QDate(2031, 1, 2)),
                 (FactoryTexts{QStringLiteral("31"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1")}));
    }

    void intervalCheck_data()
    {
        // The interval is rounded before it is compared with the range: 65535.4 becomes 65535 and
        // passes, 65535.5 becomes 65536 and is refused. 1e300 has to be refused while still a
        // double, because converting a value outside the integer's range is undefined in C++.
        checkRows({{"300", "300", 300},
                   {"0: by hand", "0", 0},
                   {"65535", "65535", 65535},
                   {"2.6 rounds to 3", "2.6", 3},
                   {"65535.4 rounds down", "65535.4", 65535},
                   {"65535.5 rounds past", "65535.5", -1},
                   {"65536", "65536", -1},
                   {"-1", "-1", -1},
                   {"leading number", "120s", 120},
                   {"not a number", "abc", -1},
                   {"empty", "", -1},
                   {"huge", "1e300", -1}});
    }
    void intervalCheck()
    {
        runChecks<quint16>(checkInterval, QStringLiteral("自动记录时间必须是0到65535之间的数字（秒）"));
    }

    void storageModeCheck_data()
    {
        // The mode is cut, not rounded as the interval is: 2.6 gives 2. An empty box has no
        // leading number and is refused like a text.
        checkRows({{"1", "1", 1},
                   {"3", "3", 3},
                   {"2.6 is 2", "2.6", 2},
                   {"0", "0", -1},
                   {"4", "4", -1},
                   {"not a number", "x", -1},
                   {"empty", "", -1}});
    }
    void storageModeCheck()
    {
        runChecks<std::uint8_t>(checkStorageMode, QStringLiteral("数据存储模式必须是1到3之间的数字"));
    }

    void lcdContrastCheck_data()
    {
        // Also cut, so 255.9 still fits as 255. The lower bound is compared before cutting: -0.5
        // is refused, although cutting it would give an acceptable 0.
        checkRows({{"150", "150", 150},
                   {"150abc", "150abc", 150},
                   {"2.6 is 2", "2.6", 2},
                   {"outside the panel's range", "250", 250},
                   {"0", "0", 0},
                   {"255.9 is 255", "255.9", 255},
                   {"256", "256", -1},
                   {"-0.5", "-0.5", -1},
                   {"not a number", "abc150", -1}});
    }
    void lcdContrastCheck()
    {
        runChecks<std::uint8_t>(checkLcdContrast, QStringLiteral("液晶屏对比度必须是0到255之间的数字"));
    }

    void sensorCountCheck_data()
    {
        // The count is rounded, with halves going up: 122.5 gives 123, where rounding to the
        // nearest even number would give 122. The upper bound follows from the record length,
        // which must fit one byte: 254 bytes for 123 sensors.
        checkRows({{"8", "8", 8},
                   {"0", "0", 0},
                   {"123: a record of 254 bytes", "123", 123},
                   {"124: a record past one byte", "124", -1},
                   {"122.5 rounds to 123", "122.5", 123},
                   {"255", "255", -1},
                   {"-1", "-1", -1},
                   {"not a number", "n", -1}});
    }
    void sensorCountCheck()
    {
        runChecks<std::uint8_t>(checkSensorCount,
                                QStringLiteral("最大传感器数必须是0到123之间的数字（一条记录最长255字节）"));
    }

    void currentAddressCheck_data()
    {
        // The current address may go up to 255, further than a new one, and fractions are cut: 2.9
        // gives 2.
        checkRows({{"1", "1", 1},
                   {"255", "255", 255},
                   {"2.9 is 2", "2.9", 2},
                   {"0: broadcast", "0", -1},
                   {"256", "256", -1},
                   {"not a number", "a", -1}});
    }
    void currentAddressCheck()
    {
        runChecks<std::uint8_t>(checkCurrentAddress, QStringLiteral("当前地址必须是1到255之间的数字"));
    }

    void newAddressCheck_data()
    {
        // 247 is the highest address Modbus gives to a single device. 250 is 0xFA, the first byte
        // of the parameter requests above.
        checkRows({{"1", "1", 1},
                   {"247", "247", 247},
                   {"0: broadcast", "0", -1},
                   {"248: reserved", "248", -1},
                   {"250: the parameter address", "250", -1},
                   {"empty", "", -1}});
    }
    void newAddressCheck() { runChecks<std::uint8_t>(checkNewAddress, QStringLiteral("新地址必须是1到247之间的数字")); }

    // The four range checks in their order: with several bad boxes only the
    // first failing one speaks.
    void factoryCheck_data()
    {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<FactoryInfo>("info");
        // These texts are part of what is tested: each row names the one message it expects, which
        // shows the check that spoke.
        const QString year = QStringLiteral("请输入正确的仪器出厂年份，值范围11-30");
        const QString month = QStringLiteral("请输入正确的仪器出厂月份，值范围1-12");
        const QString day = QStringLiteral("请输入正确的仪器出厂日，值范围1-31");
        const QString number = QStringLiteral("请输入正确的仪器出厂编号，值范围1-65536");
        const auto boxes = [](const char *y, const char *m, const char *d, const char *n) {
            return QStringList{QString::fromUtf8(y), QString::fromUtf8(m), QString::fromUtf8(d), QString::fromUtf8(n)};
        };
        QTest::newRow("example") << boxes("15", "10", "12", "300") << QString() << FactoryInfo{15, 10, 12, 300};
        QTest::newRow("year 10") << boxes("10", "10", "12", "300") << year << FactoryInfo{};
        QTest::newRow("year 11") << boxes("11", "10", "12", "300") << QString() << FactoryInfo{11, 10, 12, 300};
        QTest::newRow("year 30") << boxes("30", "10", "12", "300") << QString() << FactoryInfo{30, 10, 12, 300};
        QTest::newRow("year 31") << boxes("31", "10", "12", "300") << year << FactoryInfo{};
        QTest::newRow("month 0") << boxes("15", "0", "12", "300") << month << FactoryInfo{};
        QTest::newRow("month 13") << boxes("15", "13", "12", "300") << month << FactoryInfo{};
        QTest::newRow("day 0") << boxes("15", "10", "0", "300") << day << FactoryInfo{};
        QTest::newRow("day 32") << boxes("15", "10", "32", "300") << day << FactoryInfo{};
        QTest::newRow("31 February passes") << boxes("15", "2", "31", "1") << QString() << FactoryInfo{15, 2, 31, 1};
        QTest::newRow("number 0") << boxes("15", "10", "12", "0") << number << FactoryInfo{};
        QTest::newRow("number 65535") << boxes("15", "10", "12", "65535") << QString()
                                      << FactoryInfo{15, 10, 12, 65535};
        QTest::newRow("number 65536") << boxes("15", "10", "12", "65536") << number << FactoryInfo{};
        // All four boxes are out of range and only the year's message is expected. The two rows
        // below do the same from the month and from the day on.
        QTest::newRow("all bad: year first") << boxes("0", "0", "0", "0") << year << FactoryInfo{};
        QTest::newRow("month and number bad: month") << boxes("15", "13", "12", "0") << month << FactoryInfo{};
        QTest::newRow("day and number bad: day") << boxes("15", "10", "32", "70000") << day << FactoryInfo{};
        // A text without a leading number counts as 0. In the year box that is below 11, so the
        // year's message appears and not a separate one.
        QTest::newRow("not a number counts as 0") << boxes("x", "10", "12", "300") << year << FactoryInfo{};
        // Each box is cut to a whole number: 15.9, 10.5, 12.2 and 300.7 are taken as 15, 10, 12
        // and 300.
        QTest::newRow("fractions cut") << boxes("15.9", "10.5", "12.2", "300.7") << QString()
                                       << FactoryInfo{15, 10, 12, 300};
        // 1e30 fits no integer type, so it must be compared with the range before it is converted.
        QTest::newRow("huge number") << boxes("15", "10", "12", "1e30") << number << FactoryInfo{};
    }
    void factoryCheck()
    {
        QFETCH(QStringList, boxes);
        QFETCH(QString, message);
        QFETCH(FactoryInfo, info);
        std::array<std::optional<double>, FactoryBoxCount> leading;
        // The array keeps the order of the boxes: year, month, day, number. A text without a
        // number leaves its entry empty.
        for (int i = 0; i < FactoryBoxCount; ++i)
            leading[std::size_t(i)] = leadingNumber(boxes[i]);
        const Checked<FactoryInfo> checked = checkFactoryInfo(leading);
        if (message.isEmpty()) {
            QVERIFY(std::holds_alternative<FactoryInfo>(checked));
            QCOMPARE(std::get<FactoryInfo>(checked), info);
        } else {
            QVERIFY(std::holds_alternative<Refusal>(checked));
            QCOMPARE(std::get<Refusal>(checked).text, message);
        }
    }
};

// Needs no GUI application, because only frames, replies and texts are tested and no widget is
// created.
QTEST_GUILESS_MAIN(DeviceFramesTest)
#include "tst_deviceframes.moc"
