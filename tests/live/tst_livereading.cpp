/*
 * Checks the functions of the live read that need no window or device: building the request,
 * working out the reply length, turning a raw value into text, choosing the box for each value and
 * parsing the input boxes. The tests share no state, and their order does not matter. The same
 * rules are met again through the window in tst_livepanel.cpp, so a failure here points to the
 * calculation and not to the panel.
 */
#include "core/boxvalue.h"
#include "live/livereading.h"
#include "support/hex.h"

#include <QTest>
#include <vector>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::sound;

// The pure parts of the live read: request bytes, value decoding, where the
// values of a reply land, and what the boxes accept.
class LiveReadingTest : public QObject {
    Q_OBJECT

    // A reply of the given values, padded with a fake CRC.
    static QByteArray reply(int count, int received = -1)
    {
        QByteArray bytes = hex("01 04");
        bytes.append(char(2 * count));
        for (int j = 0; j < count; ++j) {
            // Value j is the byte pair 0x10 + j and j, so no two values are alike and swapped
            // bytes or a wrong order would show.
            bytes.append(char(0x10 + j));
            bytes.append(char(j));
        }
        bytes.append(hex("AA BB"));
        // Cuts the frame after the given number of bytes: reply(2, 6) keeps the header, the first
        // value and half of the second. The default of -1 leaves it whole.
        if (received >= 0)
            bytes.truncate(received);
        return bytes;
    }

private slots:
    void request_data()
    {
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("station 1") << 1 << 4 << 0 << 2 << hex("01 04 00 00 00 02 71 CB");
        QTest::newRow("station 2") << 2 << 4 << 0 << 2 << hex("02 04 00 00 00 02 71 F8");
        QTest::newRow("function 3, start 16, 12 values") << 1 << 3 << 16 << 12 << hex("01 03 00 10 00 0C 44 0A");
        // Start and count take two bytes each in the frame but one in LiveRequest, so their high
        // bytes stay 00 even at the largest input.
        QTest::newRow("all bytes 255") << 255 << 255 << 255 << 255 << hex("FF FF 00 FF 00 FF 70 70");
    }
    void request()
    {
        QFETCH(int, station);
        QFETCH(int, function);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(QByteArray, expected);
        const LiveRequest r{std::uint8_t(station), std::uint8_t(function), std::uint8_t(start), std::uint8_t(count)};
        QCOMPARE(liveReadRequest(r).toHex(' '), expected.toHex(' '));
    }

    void replyLength()
    {
        // Three header bytes, two per value and two of CRC: 3 + 2 * 255 + 2 = 515, so the result
        // does not fit in a byte.
        QCOMPARE(liveReplyLength(0), 5);
        QCOMPARE(liveReplyLength(2), 9);
        QCOMPARE(liveReplyLength(255), 515);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("pair");
        QTest::addColumn<QString>("text");
        QTest::newRow("09 29") << hex("09 29") << QStringLiteral("23.45");
        QTest::newRow("9C 40, the last positive") << hex("9C 40") << QStringLiteral("400.00");
        // Values above 40000 stand for negative ones: 9C 41 is 40001, and 40001 - 65536 = -25535
        // gives -255.35.
        QTest::newRow("9C 41, the first negative") << hex("9C 41") << QStringLiteral("-255.35");
        QTest::newRow("FF 38") << hex("FF 38") << QStringLiteral("-2.00");
        // By the rule for negatives this would be -0.01. It is shown as a plain 0 instead, which
        // differs from the 0.00 of a measured zero.
        QTest::newRow("FF FF, no sensor") << hex("FF FF") << QStringLiteral("0");
        QTest::newRow("FF FE") << hex("FF FE") << QStringLiteral("-0.02");
        QTest::newRow("00 00") << hex("00 00") << QStringLiteral("0.00");
        QTest::newRow("00 05") << hex("00 05") << QStringLiteral("0.05");
        QTest::newRow("9C 3F") << hex("9C 3F") << QStringLiteral("399.99");
    }
    void decode()
    {
        QFETCH(QByteArray, pair);
        QFETCH(QString, text);
        // Both bytes are cast before they are joined; a signed char such as 9C would otherwise be
        // extended with ones and spoil the high byte.
        QCOMPARE(decodeLiveValue(std::uint16_t(std::uint8_t(pair[0]) << 8 | std::uint8_t(pair[1]))), text);
    }

    void placement_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<int>("inputLimit");
        QTest::addColumn<int>("station");
        QTest::addColumn<QList<int>>("boxes");
        QTest::newRow("station 0") << reply(2) << 9 << 0 << QList<int>{0, 1};
        QTest::newRow("station 1") << reply(2) << 9 << 1 << QList<int>{0, 1};
        QTest::newRow("station 2") << reply(2) << 9 << 2 << QList<int>{2, 3};
        QTest::newRow("station 3") << reply(2) << 9 << 3 << QList<int>{4, 5};
        QTest::newRow("station 16 wraps at once") << reply(2) << 9 << 16 << QList<int>{0, 1};
        // Station 15 starts at box 2 * 14 = 28, so its third value passes box 29 and goes on at 0.
        QTest::newRow("station 15 wraps after box 30#") << reply(3) << 11 << 15 << QList<int>{28, 29, 0};
        QTest::newRow("station 2, twelve values")
            << reply(12) << 29 << 2 << QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        QTest::newRow("count 0") << reply(0) << 5 << 1 << QList<int>{};
        // The limit sets the number of values, (9 - 5) / 2 = 2; the other two in the 13 bytes are
        // ignored.
        QTest::newRow("more bytes than the limit") << reply(4) << 9 << 1 << QList<int>{0, 1};
        // Of six bytes, three are data, so one value is whole and the odd byte is dropped. In the
        // window such a reply changes no box; see shortReply_changesNoBox.
        QTest::newRow("short reply: one whole value") << reply(2, 6) << 9 << 1 << QList<int>{0};
        QTest::newRow("short reply: header only") << reply(2, 3) << 9 << 1 << QList<int>{};
        QTest::newRow("empty reply") << QByteArray() << 9 << 1 << QList<int>{};
    }
    void placement()
    {
        QFETCH(QByteArray, rx);
        QFETCH(int, inputLimit);
        QFETCH(int, station);
        QFETCH(QList<int>, boxes);
        QList<int> placed;
        QList<int> values;
        // The station comes from the argument: every test reply has 01 in its first byte, whatever
        // station the row names. The made-up CRC does not matter here either.
        const int n = placeLiveValues(rx, inputLimit, station, [&](int box, std::uint16_t v) {
            placed << box;
            values << v;
        });
        QCOMPARE(placed, boxes);
        QCOMPARE(n, int(boxes.size()));
        for (int j = 0; j < values.size(); ++j)
            QCOMPARE(values[j], (0x10 + j) << 8 | j); // high byte first, in reply order
    }

    void requestByte_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: refused
        QTest::newRow("0") << QStringLiteral("0") << 0;
        QTest::newRow("255") << QStringLiteral("255") << 255;
        QTest::newRow("256") << QStringLiteral("256") << -1;
        QTest::newRow("-1") << QStringLiteral("-1") << -1;
        QTest::newRow("fraction rounds down") << QStringLiteral("12.7") << 12;
        // Reading stops at the first character that is not part of the number, and leading spaces
        // are skipped.
        QTest::newRow("leading number") << QStringLiteral(" 7x") << 7;
        QTest::newRow("not a number") << QStringLiteral("abc") << -1;
        QTest::newRow("empty") << QString() << -1;
    }
    void requestByte()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const std::optional<std::uint8_t> value = requestByteIn(text);
        QCOMPARE(value ? int(*value) : -1, expected);
    }

    void period_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: refused
        QTest::newRow("1000") << QStringLiteral("1000") << 1000;
        QTest::newRow("0") << QStringLiteral("0") << 0;
        QTest::newRow("65535") << QStringLiteral("65535") << 65535;
        QTest::newRow("65536") << QStringLiteral("65536") << -1;
        QTest::newRow("-1") << QStringLiteral("-1") << -1;
        // Stricter than requestByteIn, which would take the 10 and drop the rest.
        QTest::newRow("fraction") << QStringLiteral("10.5") << -1;
        QTest::newRow("not a number") << QStringLiteral("abc") << -1;
        QTest::newRow("empty") << QString() << -1;
    }
    void period()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(timerPeriodIn(text).value_or(-1), expected);
    }
};

// Only a core application is created, so a test that needs a widget does not belong in this
// program.
QTEST_GUILESS_MAIN(LiveReadingTest)
#include "tst_livereading.moc"
