/*
 * Checks the conversions between a clock frame, its seven clock bytes and the seven box texts, one
 * step at a time. The two forms order the fields differently: the boxes hold the weekday at index
 * 3, while the wire has it at index 5, after the month. Expected values are spelled out through
 * wire() and texts(), and one example moment, 12 October 2015 14:30:05, runs through requests,
 * replies and the reading of boxes.
 */
#include "device/clockframes.h"
#include "support/hex.h"

#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::sound;

// Lets a ClockWire travel through QVariant, which addColumn() and QFETCH use for the written()
// rows. It must stand at global scope, ahead of those uses.
Q_DECLARE_METATYPE(ClockWire)

namespace {

// Takes the bytes in wire order: second, minute, hour, day, month, weekday, year. The text must
// hold at least ClockBoxCount bytes, as the loop does not ask for the size; further bytes are
// ignored.
ClockWire wire(const char *text)
{
    const QByteArray bytes = hex(text);
    ClockWire clock{};
    for (int i = 0; i < ClockBoxCount; ++i)
        clock[std::size_t(i)] = std::uint8_t(bytes[i]);
    return clock;
}

// Boxes in txtTime order: second, minute, hour, weekday, day, month, year.
ClockTexts texts(std::initializer_list<const char *> boxes)
{
    ClockTexts t;
    int i = 0;
    for (const char *b : boxes)
        t[std::size_t(i++)] = QString::fromUtf8(b);
    return t;
}

// Shared by several tests, which copy it before changing a box. Weekday 2 is Monday, since the
// count starts with Sunday as 1.
const ClockTexts Example = texts({"5", "30", "14", "2", "12", "10", "15"});

} // namespace

// The clock frames and the reading of the clock boxes, without a window.
class ClockFramesTest : public QObject {
    Q_OBJECT

private slots:
    void requests()
    {
        // The write carries the seven clock bytes after FA 25 01 01. The two closing bytes of both
        // frames come from parameterRequest(), as the caller does not pass them.
        QCOMPARE(parameterRequest(ClockRead), hex("FA 25 01 00 00 08 59 BC"));
        QCOMPARE(parameterRequest(ClockWrite, clockValue(wire("05 30 14 12 10 02 15"))),
                 hex("FA 25 01 01 05 30 14 12 10 02 15 5D F8"));
    }

    // Three header bytes and seven clock bytes make ten, the least that is taken. Bytes 1 and 2
    // must be 25 and 07; the address in byte 0 and the CRC are not looked at by this decoder, so a
    // caller that cares about the CRC checks it separately.
    void reply_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<bool>("taken");
        QTest::newRow("example") << hex("FA 25 07 05 30 14 12 10 02 15 16 72") << true;
        QTest::newRow("CRC missing, data whole") << hex("FA 25 07 05 30 14 12 10 02 15") << true;
        QTest::newRow("other address, bad CRC") << hex("01 25 07 05 30 14 12 10 02 15 00 00") << true;
        QTest::newRow("byte 2 is 06") << hex("FA 25 06 05 30 14 12 10 02 15 00 00") << false;
        QTest::newRow("byte 1 is not 25") << hex("FA 24 07 05 30 14 12 10 02 15 00 00") << false;
        QTest::newRow("year missing") << hex("FA 25 07 05 30 14 12 10 02") << false;
        QTest::newRow("header only") << hex("FA 25 07") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void reply()
    {
        QFETCH(QByteArray, rx);
        QFETCH(bool, taken);
        const std::optional<ClockWire> clock = decodeClockReply(rx);
        QCOMPARE(clock.has_value(), taken);
        if (taken)
            QCOMPARE(clockTextsFromWire(*clock), Example);
    }

    // A byte becomes its hex digits without a leading zero. For BCD that reads as the decimal
    // number, 0x59 as 59, and a byte that is not BCD stays recognisable, 0x1A as 1A.
    void boxText_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("text");
        QTest::newRow("07") << 0x07 << QStringLiteral("7");
        QTest::newRow("59") << 0x59 << QStringLiteral("59");
        QTest::newRow("00") << 0x00 << QStringLiteral("0");
        QTest::newRow("not BCD") << 0x1A << QStringLiteral("1A");
        QTest::newRow("FF") << 0xFF << QStringLiteral("FF");
    }
    void boxText()
    {
        QFETCH(int, byte);
        QFETCH(QString, text);
        QCOMPARE(clockBoxText(std::uint8_t(byte)), text);
    }

    // QDate counts Monday as 1 and Sunday as 7, the clock counts Sunday as 1, so the number moves
    // up by one and wraps: Monday 1 becomes 2, Saturday 6 becomes 7, Sunday 7 becomes 1. The year
    // keeps its last two digits, 2000 giving 0.
    void fromPcClock_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<ClockTexts>("boxes");
        QTest::newRow("Monday 12 Oct 2015 14:30:05") << QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5)) << Example;
        QTest::newRow("Sunday is 1") << QDateTime(QDate(2015, 10, 11), QTime(0, 0, 0))
                                     << texts({"0", "0", "0", "1", "11", "10", "15"});
        QTest::newRow("Saturday is 7, year 0")
            << QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59)) << texts({"59", "59", "23", "7", "1", "1", "0"});
    }
    void fromPcClock()
    {
        QFETCH(QDateTime, now);
        QFETCH(ClockTexts, boxes);
        QCOMPARE(clockTextsFromDateTime(now), boxes);
    }

    // The six visible boxes must hold the BCD digits of a real date and
    // time; the refusal names the first wrong box from the left.
    void refused_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString second = QStringLiteral("秒必须是0到59之间的数字");
        QTest::newRow("second x") << int(ClockBox::Second) << QStringLiteral("x") << second;
        QTest::newRow("second empty") << int(ClockBox::Second) << QString() << second;
        QTest::newRow("second 123") << int(ClockBox::Second) << QStringLiteral("123") << second;
        QTest::newRow("second A, not a decimal digit") << int(ClockBox::Second) << QStringLiteral("A") << second;
        QTest::newRow("second 60") << int(ClockBox::Second) << QStringLiteral("60") << second;
        QTest::newRow("second -1") << int(ClockBox::Second) << QStringLiteral("-1") << second;
        QTest::newRow("minute 60") << int(ClockBox::Minute) << QStringLiteral("60")
                                   << QStringLiteral("分必须是0到59之间的数字");
        QTest::newRow("hour 24") << int(ClockBox::Hour) << QStringLiteral("24")
                                 << QStringLiteral("时必须是0到23之间的数字");
        // Day 0 is refused with the general range up to 31, although the month is November; the
        // next row, inside that range, gets the month's own limit of 30.
        QTest::newRow("day 0") << int(ClockBox::Day) << QStringLiteral("0")
                               << QStringLiteral("日必须是1到31之间的数字");
        QTest::newRow("day 31 in a 30-day month")
            << int(ClockBox::Day) << QStringLiteral("31") << QStringLiteral("日必须是1到30之间的数字");
        QTest::newRow("month 13") << int(ClockBox::Month) << QStringLiteral("13")
                                  << QStringLiteral("月必须是1到12之间的数字");
        QTest::newRow("month 0") << int(ClockBox::Month) << QStringLiteral("0")
                                 << QStringLiteral("月必须是1到12之间的数字");
        QTest::newRow("year 100") << int(ClockBox::Year) << QStringLiteral("100")
                                  << QStringLiteral("年必须是0到99之间的数字");
    }
    void refused()
    {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        ClockTexts t = Example;
        // November has 30 days; the other boxes stay as in the example.
        t[boxIndex(ClockBox::Month)] = QStringLiteral("11");
        t[std::size_t(box)] = text;
        const auto result = clockWireFromTexts(t);
        const auto *refusal = std::get_if<ClockRefusal>(&result);
        QVERIFY(refusal);
        QCOMPARE(int(refusal->box), box);
        QCOMPARE(refusal->message, message);
    }

    // The day limit depends on the year as well: 29 is refused for 15, with 28 named as the limit,
    // and accepted for 16, a leap year. The weekday box keeps its 2 and plays no part.
    void february()
    {
        ClockTexts t = Example;
        t[boxIndex(ClockBox::Month)] = QStringLiteral("2");
        t[boxIndex(ClockBox::Day)] = QStringLiteral("29");
        const auto in2015 = clockWireFromTexts(t);
        QVERIFY(std::holds_alternative<ClockRefusal>(in2015));
        QCOMPARE(std::get<ClockRefusal>(in2015).message, QStringLiteral("日必须是1到28之间的数字"));
        t[boxIndex(ClockBox::Year)] = QStringLiteral("16");
        QVERIFY(std::holds_alternative<ClockWire>(clockWireFromTexts(t)));
    }

    void written_data()
    {
        QTest::addColumn<ClockTexts>("boxes");
        QTest::addColumn<ClockWire>("clock");
        QTest::newRow("example") << Example << wire("05 30 14 12 10 02 15");
        // The weekday box says 2 though 1 January 2000 was a Saturday; it goes out as 02, so a
        // usable value is not compared with the date.
        QTest::newRow("leading zeros and blanks")
            << texts({"05", " 7 ", "09", "2", "01", "1", "00"}) << wire("05 07 09 01 01 02 00");
        // The hidden weekday goes out as its hex digits, as read from the
        // recorder; when it holds nothing usable the date's weekday is sent.
        QTest::newRow("weekday A") << texts({"5", "30", "14", "A", "12", "10", "15"}) << wire("05 30 14 12 10 0A 15");
        QTest::newRow("weekday 0") << texts({"5", "30", "14", "0", "12", "10", "15"}) << wire("05 30 14 12 10 00 15");
        QTest::newRow("weekday empty: Monday")
            << texts({"5", "30", "14", "", "12", "10", "15"}) << wire("05 30 14 12 10 02 15");
        QTest::newRow("weekday x: Sunday")
            << texts({"5", "30", "14", "x", "11", "10", "15"}) << wire("05 30 14 11 10 01 15");
        // Three digits do not fit one byte, so the date decides. Year 0 counts as 2000, whose
        // first day was a Saturday, 7; in 1900 it was a Monday.
        QTest::newRow("weekday 123: Saturday")
            << texts({"0", "0", "0", "123", "1", "1", "0"}) << wire("00 00 00 01 01 07 00");
        QTest::newRow("last moment of a leap year")
            << texts({"59", "59", "23", "7", "31", "12", "16"}) << wire("59 59 23 31 12 07 16");
    }
    void written()
    {
        QFETCH(ClockTexts, boxes);
        QFETCH(ClockWire, clock);
        const auto result = clockWireFromTexts(boxes);
        // std::get throws on a refusal, so the alternative is checked first.
        QVERIFY(std::holds_alternative<ClockWire>(result));
        QCOMPARE(std::get<ClockWire>(result), clock);
    }
};

QTEST_GUILESS_MAIN(ClockFramesTest)
#include "tst_clockframes.moc"
