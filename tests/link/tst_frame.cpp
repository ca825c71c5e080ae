/*
 * Checks the frame helpers as plain functions, from the CRC through building a request to the two
 * hex texts for sent and received bytes. The tests share no state and need no window, so
 * QTEST_GUILESS_MAIN is enough. For the CRC and FormatHex a _data slot fills a table, and the slot
 * of the same name runs once for each row.
 */
#include "link/frame.h"
#include "support/hex.h"

#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::sound;

// Expected CRCs come from an independent table-driven CRC-16/MODBUS
// computation (Python, byte-wise lookup table), and match the example
// frames of the recorder's protocol description.
class FrameTest : public QObject {
    Q_OBJECT
private slots:
    void crc16_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        // The low byte comes first, as it does in a frame: the CRC of this string is 0x4B37, so
        // low is 37 and high is 4B.
        QTest::newRow("check string") << QByteArray("123456789") << 0x37 << 0x4B;
        QTest::newRow("live read station 1") << hex("01 04 00 00 00 02") << 0x71 << 0xCB;
        QTest::newRow("live read station 2") << hex("02 04 00 00 00 02") << 0x71 << 0xF8;
        QTest::newRow("record count read") << hex("FA 25 06 00 00 08") << 0x58 << 0xC8;
        QTest::newRow("clock read") << hex("FA 25 01 00 00 08") << 0x59 << 0xBC;
        QTest::newRow("clock write") << hex("FA 25 01 01 05 30 14 12 10 02 15") << 0x5D << 0xF8;
        QTest::newRow("factory write") << hex("FA 25 04 01 0F 0A 0C 01 2C") << 0x61 << 0xF5;
        QTest::newRow("address change") << hex("01 06 0B 00 00 02") << 0x0A << 0x2F;
        QTest::newRow("max sensors write, 5 bytes") << hex("FA 25 02 01 08") << 0x56 << 0x8E;
        QTest::newRow("single byte") << hex("00") << 0xBF << 0x40;
    }
    void crc16()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, low);
        QFETCH(int, high);
        // The second argument is the index of the last byte covered, not a length, hence the size
        // less one.
        const Crc crc = Crc16(data, int(data.size()) - 1);
        QCOMPARE(int(crc.crcLow), low);
        QCOMPARE(int(crc.crcHigh), high);
    }

    void crc16_coversOnlyUpToLastIndex()
    {
        // Bytes after lastIndex (the CRC slots, a trailing 00) do not count,
        // and an index past the end never reads beyond the buffer.
        QByteArray buffer = hex("01 04 00 00 00 02 FF FF 00");
        // Index 5 covers the six data bytes, so the result equals the one for the live read of
        // station 1 in the table above, whatever follows.
        const Crc inner = Crc16(buffer, 5);
        QCOMPARE(int(inner.crcLow), 0x71);
        QCOMPARE(int(inner.crcHigh), 0xCB);
        const Crc whole = Crc16(buffer, 8);
        // Index 1000 is cut back to the last byte, index 8, so the result is the same as for the
        // whole buffer.
        const Crc beyond = Crc16(buffer, 1000);
        QCOMPARE(int(beyond.crcLow), int(whole.crcLow));
        QCOMPARE(int(beyond.crcHigh), int(whole.crcHigh));
    }

    void buildRequest_placesCrcAfterDataAndKeepsTrailingZero()
    {
        // Six data bytes and two CRC bytes fill eight of the nine places, and the last stays 00.
        // The shorter request below fills seven of eight.
        const QByteArray nine = buildRequest({0xFA, 0x25, 0x03, 0x01, 0x01, 0x2C}, 9);
        QCOMPARE(nine, hex("FA 25 03 01 01 2C 08 4F 00"));
        const QByteArray eight = buildRequest({0xFA, 0x25, 0x02, 0x01, 0x08}, 8);
        QCOMPARE(eight, hex("FA 25 02 01 08 56 8E 00"));
    }

    void formatHex_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0x00 << QStringLiteral("00");
        // Values below 0x10 need a leading zero, since the renderings count on two digits for each
        // byte.
        QTest::newRow("0A") << 0x0A << QStringLiteral("0A");
        QTest::newRow("0F") << 0x0F << QStringLiteral("0F");
        QTest::newRow("10") << 0x10 << QStringLiteral("10");
        QTest::newRow("AB") << 0xAB << QStringLiteral("AB");
        QTest::newRow("FF") << 0xFF << QStringLiteral("FF");
    }
    void formatHex()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(FormatHex(std::uint8_t(value)), text);
    }

    void renderCommand_twoDigitsAndBlankPerFrameByte()
    {
        QCOMPARE(renderCommand(hex("01 04 00 00 00 02 71 CB"), 8), QStringLiteral("01 04 00 00 00 02 71 CB "));
        // A 0x0A byte is two digits, never a single letter.
        QCOMPARE(renderCommand(hex("0A 0F"), 2), QStringLiteral("0A 0F "));
        // The trailing 00 of a one-byte-longer array is not shown.
        QCOMPARE(renderCommand(hex("FA 25 02 01 08 56 8E 00"), 7), QStringLiteral("FA 25 02 01 08 56 8E "));
        // A frame length beyond the buffer is cut to what is there: 5 is asked for, and two bytes
        // are shown.
        QCOMPARE(renderCommand(hex("01 02"), 5), QStringLiteral("01 02 "));
    }

    void renderReceived_byteKStartsAtThreeKPlusTwo()
    {
        // Here the blank stands before each byte, while renderCommand puts it after.
        const QString text = renderReceived(hex("01 04 04 00 EA 01 2C 7A 3B"));
        QCOMPARE(text, QStringLiteral(" 01 04 04 00 EA 01 2C 7A 3B"));
        // Byte k starts at character 3k + 2 counted from 1, and mid() counts from 0, hence the
        // extra 1 taken off. For k = 2 that is index 7, where the third byte, 04, begins.
        for (int k = 0; k < 9; ++k) // counting characters from 1
            QCOMPARE(text.mid(3 * k + 2 - 1, 2), FormatHex(std::uint8_t(hex("01 04 04 00 EA 01 2C 7A 3B")[k])));
        // No bytes give no text at all, not even the leading blank.
        QCOMPARE(renderReceived(QByteArray()), QString());
    }
};

QTEST_GUILESS_MAIN(FrameTest)
#include "tst_frame.moc"
