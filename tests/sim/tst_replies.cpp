// Each request the program sends, as it puts it on the line, against the
// reply bytes its handler reads: their places, the reply length that lets its
// receive threshold fire, and the CRC at the end.

#include "simtest.h"

#include <QTest>

using namespace simtest;

class TestReplies : public QObject {
    Q_OBJECT

private slots:
    void replyLayout_data();
    void replyLayout();
};

void TestReplies::replyLayout_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("memoryAt"); // reply bytes 3.. are memory from here; -1: none

    auto row = [](const char *name, const QByteArray &request, int length, const char *pattern, int memoryAt = -1,
                  bool fixed = false) {
        QTest::newRow(name) << request << fixed << length << QString::fromLatin1(pattern) << memoryAt;
    };

    // Live read: byte count 2c, then the values high byte first; sensor 4
    // is silent and reads FF FF.
    row("live read, station 1", bytes("01 04 00 00 00 02 71 CB"), 9, "01 04 04 ?? ?? ?? ??");
    row("live read, function 3, six values", request({0x01, 0x03, 0x00, 0x00, 0x00, 0x06}), 17,
        "01 03 0C ?? ?? ?? ?? ?? ?? FF FF ?? ?? ?? ??");
    row("live read of no values", request({0x01, 0x04, 0x00, 0x00, 0x00, 0x00}), 5, "01 84 03");

    // Clock: seven BCD bytes from byte 3, second first, weekday before year.
    row("clock read", bytes("FA 25 01 00 00 08 59 BC"), 12, "01 25 07 42 15 09 07 03 02 16");
    row("clock write", bytes("FA 25 01 01 05 30 14 12 10 02 15 5D F8"), 12, "01 25 07 05 30 14 12 10 02 15");

    // Recording and display settings.
    row("interval read", bytes("FA 25 03 00 00 08 58 04"), 7, "01 25 02 02 58");
    row("interval write 300", bytes("FA 25 03 01 01 2C 08 4F 00"), 7, "01 25 02 01 2C");
    row("storage mode read", bytes("FA 25 07 00 00 00 58 F2"), 6, "01 25 01 03");
    row("storage mode write 2", bytes("FA 25 07 01 02 00 08 52"), 6, "01 25 01 02");
    row("LCD contrast read", bytes("FA 25 08 00 00 00 5B E6"), 6, "01 25 01 78");
    row("LCD contrast write 150", bytes("FA 25 08 01 96 00 65 86"), 6, "01 25 01 96");
    row("maximum sensors read", bytes("FA 25 02 00 00 08 59 F8"), 6, "01 25 01 06");
    row("maximum sensors write 8", bytes("FA 25 02 01 08 56 8E 00"), 6, "01 25 01 08");

    // Device address: the read yields byte 0; the change is echoed.
    row("address read", bytes("FA 25 02 00 00 01 99 FE"), 6, "01");
    row("address change 1 to 2", bytes("01 06 0B 00 00 02 0A 2F"), 8, "01 06 0B 00 00 02 0A 2F");

    // Factory information: year, month, day, number high byte first.
    row("factory read", bytes("FA 25 04 00 00 05 98 B5"), 12, "01 25 07 0E 06 14 03 E9");
    row("factory write", bytes("FA 25 04 01 0F 0A 0C 01 2C 61 F5"), 12, "01 25 07 0F 0A 0C 01 2C");

    // Sensors: the ROM code from byte 3, family code first.
    row("serial read, sensor 1", bytes("01 23 01 01 00 08 95 F7"), 13, "01 23 08 28");
    row("identify, sensor 1", bytes("01 22 01 01 00 04 A8 32"), 13, "01 22 08 28");
    row("search", bytes("FA 25 05 01 00 02 89 4B 00"), 6, "01 25 01 05");

    // Record count and pointer: ten mode 3 records of 69 bytes.
    row("count and pointer read", bytes("FA 25 06 00 00 08 58 C8"), 9, "01 25 04 00 0A 02 B2");
    row("clear", bytes("FA 25 06 01 00 00 00 00 86 54 00"), 9, "01 25 04 00 00 00 00");
    // 65536 + 16 reads back cut to 16 bits.
    row("pointer write, second bank", request({0xFA, 0x25, 0x06, 0x02, 0x01, 0x2C, 0x00, 0x10}, 11), 9,
        "01 25 04 01 2C 00 10");

    // Pages: address, function, one byte, 256 memory bytes, the CRC.
    row("page 1", bytes("FA 05 00 00 01 00 D9 D1"), 261, "01 05 00 40 54 03 06 03 07 07 40 00 28", 0);
    row("page 2", bytes("FA 05 01 00 01 00 D8 2D"), 261, "01 05 00", 256);
    row("page 256", bytes("FA 05 FF 00 01 00 E9 C5"), 261, "01 05 00", 65280);
    row("page 257", bytes("FA 07 00 00 01 00 A0 11"), 261, "01 07 00 FF FF", 65536);
    row("page 512", bytes("FA 07 FF 00 01 00 90 05"), 261, "01 07 00", 130816);

    // One fixed-size record: n = 4, L = 16, record 1 at address 16.
    row("record 1 of four sensors", bytes("FA 05 00 10 00 10 D8 48"), 21, "01 05 10 40 54 03 07 07 40 00 04", 16, true);
}

void TestReplies::replyLayout()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, fixed);
    QFETCH(int, length);
    QFETCH(QString, pattern);
    QFETCH(int, memoryAt);

    ManualClock clock;
    SimEngine engine(fixed ? fixedFixtureConfig() : fixtureConfig(), {}, clock.source());
    const QByteArray memoryBefore = engine.recorder().memory();

    const QByteArray reply = onlyReply(engine, request);
    QCOMPARE(reply.size(), length);
    const QString mismatch = matchPattern(reply, pattern);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch + QStringLiteral(" in ") + hex(reply)));

    if (memoryAt >= 0) {
        const int dataLength = length - 5;
        QCOMPARE(reply.mid(3, dataLength), memoryBefore.mid(memoryAt, dataLength));
        QVERIFY2(hasValidCrc(reply), qPrintable(hex(reply)));

        // The option for a recorder that sends CR LF there instead.
        RecorderConfig crlf = fixed ? fixedFixtureConfig() : fixtureConfig();
        crlf.memoryCrLf = true;
        SimEngine crlfEngine(crlf, {}, clock.source());
        const QByteArray crlfReply = onlyReply(crlfEngine, request);
        QCOMPARE(crlfReply.size(), length);
        QCOMPARE(crlfReply.left(length - 2), reply.left(length - 2));
        QCOMPARE(crlfReply.right(2), QByteArray("\r\n"));
    } else {
        QVERIFY2(hasValidCrc(reply), qPrintable(hex(reply)));
    }
}

QTEST_GUILESS_MAIN(TestReplies)
#include "tst_replies.moc"
