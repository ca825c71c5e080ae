// Behaviour of the device model over several requests: the running clock,
// the address change, live values, the sensor table and recording.

#include "sim/sensors.h"
#include "simtest.h"

#include <QTest>

using namespace simtest;

namespace {

const QByteArray kClockRead = bytes("FA 25 01 00 00 08 59 BC");
// Six values make a reply of 3 + 6 * 2 + 2 = 17 bytes.
const QByteArray kLiveRead6 = request({0x01, 0x04, 0x00, 0x00, 0x00, 0x06});
const QByteArray kCountRead = bytes("FA 25 06 00 00 08 58 C8");

// As the program shows a live value, in hundredths.
int decode(std::uint8_t hi, std::uint8_t lo)
{
    // The limit is 40000, not the sign bit: 0xEA84 = 60036 becomes -5500, while 0x8000 = 32768
    // stays positive. The silent value 0xFFFF would come out as -1.
    const int v = hi << 8 | lo;
    return v > 40000 ? v - 65536 : v;
}

} // namespace

// The tests that talk to a recorder each build their own engine and manual clock, so time moves
// just when a test advances it and no state passes between tests. The fixture starts at 09:15:42
// on 7 March 2016 with ten mode 3 records and six sensors, of which sensor 4 is silent.
class TestRecorder : public QObject {
    Q_OBJECT

private slots:
    void clockRuns_data();
    void clockRuns();
    void invalidClockWriteKeepsTime();
    void addressChange();
    void addressChangeRefused_data();
    void addressChangeRefused();
    void liveValuesDriftWithinRange();
    void serialNumbersAreValidRomCodes();
    void serialWrite_data();
    void serialWrite();
    void identifyTakesUnknownSensor();
    void storageModeOutOfRangeRefused();
    void recordingIntervalAddsRecords();
    void otherStationsGetNoReply();
    void parameterAddressServesParametersAndMemoryOnly_data();
    void parameterAddressServesParametersAndMemoryOnly();
};

void TestRecorder::clockRuns_data()
{
    QTest::addColumn<QByteArray>("setTo"); // clock write, CRC added
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected"); // reply bytes 3 to 9

    // The fields are second, minute, hour, day, month, weekday and year. 09:15:42 plus 61 seconds
    // is 09:16:43.
    QTest::newRow("one minute on") << QByteArray() << 61 << QStringLiteral("43 16 09 07 03 02 16");
    // The weekday runs on from the written value, 07 stepping to 01, and is not derived from the
    // date: 31 December 2015 was a Thursday.
    QTest::newRow("Saturday midnight to Sunday")
        << request({0xFA, 0x25, 0x01, 0x01, 0x59, 0x59, 0x23, 0x31, 0x12, 0x07, 0x15}) << 1
        << QStringLiteral("00 00 00 01 01 01 16");
    QTest::newRow("leap day") << request({0xFA, 0x25, 0x01, 0x01, 0x30, 0x59, 0x23, 0x28, 0x02, 0x01, 0x16}) << 30
                              << QStringLiteral("00 00 00 29 02 02 16");
}

void TestRecorder::clockRuns()
{
    QFETCH(QByteArray, setTo);
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    ManualClock clock;
    SimEngine engine(fixtureConfig(), {}, clock.source());
    if (!setTo.isEmpty())
        QVERIFY(!onlyReply(engine, setTo).isEmpty());
    // Must follow the write, which sets the time anew; seconds advanced before it would be lost.
    // Without a write the clock runs on from the fixture's start.
    clock.advanceSeconds(seconds);
    const QByteArray reply = onlyReply(engine, kClockRead);
    QCOMPARE(hex(reply.mid(3, 7)), expected);
}

void TestRecorder::invalidClockWriteKeepsTime()
{
    ManualClock clock;
    SimEngine engine(fixtureConfig(), {}, clock.source());
    // Month 13 is no time; the answer still shows the clock, unchanged.
    const QByteArray reply =
        onlyReply(engine, request({0xFA, 0x25, 0x01, 0x01, 0x00, 0x00, 0x12, 0x01, 0x13, 0x02, 0x16}));
    QCOMPARE(hex(reply.mid(3, 7)), QStringLiteral("42 15 09 07 03 02 16"));
}

void TestRecorder::addressChange()
{
    ManualClock clock;
    SimEngine engine(fixtureConfig(), {}, clock.source());
    // The change is still confirmed from the old address, as an exact echo. From the next request
    // on, the recorder answers as station 2.
    QCOMPARE(onlyReply(engine, bytes("01 06 0B 00 00 02 0A 2F")), bytes("01 06 0B 00 00 02 0A 2F"));

    QVERIFY(engine.receive(kLiveRead6).isEmpty()); // station 1 is gone
    const QByteArray live = onlyReply(engine, request({0x02, 0x04, 0x00, 0x00, 0x00, 0x02}));
    QCOMPARE(live.left(3), bytes("02 04 04"));
    // Requests to 0xFA do not depend on the station address, and the first byte of their reply
    // tells the new one.
    QCOMPARE(onlyReply(engine, bytes("FA 25 02 00 00 01 99 FE")).left(1), bytes("02"));
    QCOMPARE(onlyReply(engine, bytes("FA 05 00 00 01 00 D9 D1")).left(1), bytes("02"));
}

void TestRecorder::addressChangeRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("exception");
    // An exception reply carries the function with its top bit set, 0x06 becoming 0x86, then the
    // code: 03 for a refused value, 02 for a refused register.
    QTest::newRow("broadcast address 0") << request({0x01, 0x06, 0x0B, 0x00, 0x00, 0x00}) << bytes("01 86 03");
    QTest::newRow("parameter address 0xFA") << request({0x01, 0x06, 0x0B, 0x00, 0x00, 0xFA}) << bytes("01 86 03");
    QTest::newRow("another register") << request({0x01, 0x06, 0x0C, 0x00, 0x00, 0x02}) << bytes("01 86 02");
}

void TestRecorder::addressChangeRefused()
{
    // This local hides the request() helper for the rest of the function.
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, exception);
    ManualClock clock;
    SimEngine engine(fixtureConfig(), {}, clock.source());
    const QByteArray reply = onlyReply(engine, request);
    QCOMPARE(reply.left(3), exception);
    QVERIFY(hasValidCrc(reply));
    // The exception alone would not show that the old address was kept.
    QCOMPARE(engine.recorder().address(), std::uint8_t(1));
}

void TestRecorder::liveValuesDriftWithinRange()
{
    ManualClock clock;
    SimEngine engine(fixtureConfig(), {}, clock.source());
    const QByteArray first = onlyReply(engine, kLiveRead6);
    bool negativeSeen = false;
    bool drifted = false;
    // Takes 24 readings five minutes apart. The two flags gather over the whole run, since a
    // single reading need not show a negative value or a change.
    for (int minute = 0; minute < 120; minute += 5) {
        clock.advanceSeconds(300);
        const QByteArray reply = onlyReply(engine, kLiveRead6);
        QCOMPARE(reply.size(), 17);
        for (int s = 0; s < 6; ++s) {
            const auto hi = std::uint8_t(reply[3 + 2 * s]);
            const auto lo = std::uint8_t(reply[4 + 2 * s]);
            // Index 3 is sensor 4. It must be skipped before decoding, because 0xFFFF decodes to
            // -1 and would satisfy the check for negative values by itself.
            if (s == 3) {
                QCOMPARE(hi << 8 | lo, 0xFFFF); // the silent sensor
                continue;
            }
            const int v = decode(hi, lo);
            QVERIFY2(v >= -5500 && v <= 12500, qPrintable(QString::number(v)));
            negativeSeen = negativeSeen || v < 0;
        }
        // Compares the twelve value bytes and leaves out the head and the CRC.
        drifted = drifted || reply.mid(3, 12) != first.mid(3, 12);
    }
    QVERIFY(negativeSeen);
    QVERIFY(drifted);
}

void TestRecorder::serialNumbersAreValidRomCodes()
{
    // The worked example of the one-wire CRC: ROM 02 1C B8 01 00 00 00, CRC A2.
    QCOMPARE(oneWireCrc8(bytes("02 1C B8 01 00 00 00")), std::uint8_t(0xA2));

    ManualClock clock;
    SimEngine engine(fixtureConfig(), {}, clock.source());
    QSet<QByteArray> seen;
    for (int s = 1; s <= 6; ++s) {
        const QByteArray reply = onlyReply(engine, request({0x01, 0x23, 0x01, std::uint8_t(s), 0x00, 0x08}));
        const QByteArray rom = reply.mid(3, 8);
        QVERIFY2(isValidTemperatureSerial(rom), qPrintable(hex(rom)));
        seen.insert(rom);
    }
    // A set drops duplicates, so six entries mean six different codes.
    QCOMPARE(seen.size(), 6);
    // A sensor number the table does not hold reads as erased.
    const QByteArray none = onlyReply(engine, request({0x01, 0x23, 0x01, 0x09, 0x00, 0x08}));
    QCOMPARE(none.mid(3, 8), QByteArray(8, char(0xFF)));
}

void TestRecorder::serialWrite_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<bool>("accepted");
    QByteArray good = bytes("28 FF 4B 1A 05 00 00");
    // The CRC covers the seven bytes before it and becomes the eighth.
    good.append(char(oneWireCrc8(good)));
    QByteArray badCrc = good;
    // Flipping one bit of the CRC byte is enough to make it wrong, while the family code and
    // number stay valid.
    badCrc[7] = char(badCrc[7] ^ 0x01);
    QTest::newRow("valid ROM code") << good << true;
    QTest::newRow("the program's default boxes") << bytes("40 00 00 00 00 00 00 00") << false;
    QTest::newRow("CRC-8 wrong") << badCrc << false;
}

void TestRecorder::serialWrite()
{
    QFETCH(QByteArray, rom);
    QFETCH(bool, accepted);
    ManualClock clock;
    SimEngine engine(fixtureConfig(), {}, clock.source());
    // Taken before the write, as a refused code must leave this one in the table.
    const QByteArray before = engine.recorder().serial(3);

    QByteArray write = bytes("01 22 0C 03") + rom;
    // Four head bytes and eight ROM bytes make twelve, so the index passed is 11, that of the last
    // byte before the CRC.
    vetrel::putCrc(write, int(write.size()) - 1);
    const QByteArray reply = onlyReply(engine, write);
    QCOMPARE(reply.size(), 13);
    QVERIFY(hasValidCrc(reply));

    // The program calls a write good when its received text holds "28 ",
    // that is a byte 0x28 with another byte after it.
    const bool looksGood = vetrel::renderReceived(reply).contains(QStringLiteral("28 "));
    QCOMPARE(looksGood, accepted);
    // Reads the table through a second request, so the test does not rest on what the write reply
    // claims.
    const QByteArray readBack = onlyReply(engine, request({0x01, 0x23, 0x01, 0x03, 0x00, 0x08})).mid(3, 8);
    QCOMPARE(readBack, accepted ? rom : before);
}

void TestRecorder::identifyTakesUnknownSensor()
{
    ManualClock clock;
    SimEngine engine(fixtureConfig(), {}, clock.source());
    const QByteArray search = bytes("FA 25 05 01 00 02 89 4B 00");
    // Six sensors are fitted and the silent one is not counted, which leaves 5.
    QCOMPARE(onlyReply(engine, search).at(3), char(5));

    // Sensor number 7 has no entry: identify finds a sensor just plugged in,
    // which then reads live and is counted by the search.
    const QByteArray reply = onlyReply(engine, request({0x01, 0x22, 0x01, 0x07, 0x00, 0x04}));
    QVERIFY(isValidTemperatureSerial(reply.mid(3, 8)));
    QCOMPARE(engine.recorder().serial(7), reply.mid(3, 8));
    QVERIFY(engine.recorder().liveValue(7) != 0xFFFF);
    QCOMPARE(onlyReply(engine, search).at(3), char(6));

    // Asked again, the same sensor answers.
    QCOMPARE(onlyReply(engine, request({0x01, 0x22, 0x01, 0x07, 0x00, 0x04})), reply);
}

void TestRecorder::storageModeOutOfRangeRefused()
{
    ManualClock clock;
    SimEngine engine(fixtureConfig(), {}, clock.source());
    // Mode 4 is above the highest mode, 3. The refusal is no exception reply: the answer has the
    // usual form and shows the mode still in force.
    const QByteArray reply = onlyReply(engine, request({0xFA, 0x25, 0x07, 0x01, 0x04, 0x00}));
    QCOMPARE(reply.at(3), char(3));
    QCOMPARE(engine.recorder().storageMode(), 3);
}

void TestRecorder::recordingIntervalAddsRecords()
{
    ManualClock clock;
    SimEngine engine(fixtureConfig(), {}, clock.source());
    // A reference to the engine's own recorder, so ticks made here show up in the replies to later
    // requests.
    Recorder &device = engine.recorder();
    // Count 0x000A = 10 and pointer 0x02B2 = 690. A mode 3 record of six sensors takes 9 + 6 * 10
    // = 69 bytes.
    QCOMPARE(onlyReply(engine, kCountRead).mid(3, 4), bytes("00 0A 02 B2"));

    device.tick(); // 09:15:42, next record due at 09:20:00
    QCOMPARE(device.recordCount(), 10);
    // From 09:15:42 this leads to 09:20:02, two seconds past the due time. The record must still
    // carry 09:20:00, the time it was due and not that of the tick.
    clock.advanceSeconds(260);
    device.tick();
    // 690 + 69 = 759 = 0x02F7. The new record starts at 690, where the pointer stood before.
    QCOMPARE(onlyReply(engine, kCountRead).mid(3, 4), bytes("00 0B 02 F7")); // + 69 bytes
    QCOMPARE(hex(device.memory().mid(690, 9)), QStringLiteral("40 54 03 06 03 07 09 20 00"));

    // After a clear the next record starts the memory again.
    QVERIFY(!onlyReply(engine, bytes("FA 25 06 01 00 00 00 00 86 54 00")).isEmpty());
    QCOMPARE(device.memory().left(2), bytes("FF FF"));
    // From 09:20:02 to 09:30:02 one due time passes, 09:30:00, so a single record is expected, now
    // at address 0.
    clock.advanceSeconds(600);
    device.tick();
    QCOMPARE(device.recordCount(), 1);
    QCOMPARE(device.recordPointer(), 69);
    QCOMPARE(hex(device.memory().left(4)), QStringLiteral("40 54 03 06"));
}

void TestRecorder::otherStationsGetNoReply()
{
    ManualClock clock;
    SimEngine engine(fixtureConfig(), {}, clock.source());
    // receive() is called directly here because silence is the expected result.
    QVERIFY(engine.receive(bytes("02 04 00 00 00 02 71 F8")).isEmpty());
    QVERIFY(engine.receive(request({0x00, 0x04, 0x00, 0x00, 0x00, 0x02})).isEmpty());
    // ... and the next request for this station is answered.
    QCOMPARE(onlyReply(engine, bytes("01 04 00 00 00 02 71 CB")).size(), 9);
}

// 0xFA is the address of the recorder's own parameter commands and memory
// reads, which every recorder answers; a Modbus request sent there (a live
// read, a serial number, an address change) is for a station no recorder has.
void TestRecorder::parameterAddressServesParametersAndMemoryOnly_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("answered");
    QTest::newRow("parameter read") << kClockRead << true;
    QTest::newRow("page, first bank") << bytes("FA 05 00 00 01 00 D9 D1") << true;
    QTest::newRow("page, second bank") << bytes("FA 07 00 00 01 00 A0 11") << true;
    QTest::newRow("live read, function 4") << request({0xFA, 0x04, 0x00, 0x00, 0x00, 0x02}) << false;
    QTest::newRow("live read, function 3") << request({0xFA, 0x03, 0x00, 0x00, 0x00, 0x02}) << false;
    QTest::newRow("serial number read") << request({0xFA, 0x23, 0x01, 0x01, 0x00, 0x08}) << false;
    QTest::newRow("identify") << request({0xFA, 0x22, 0x01, 0x01, 0x00, 0x04}) << false;
    QTest::newRow("address change") << request({0xFA, 0x06, 0x0B, 0x00, 0x00, 0x02}) << false;
}

void TestRecorder::parameterAddressServesParametersAndMemoryOnly()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, answered);
    ManualClock clock;
    SimEngine engine(fixtureConfig(), {}, clock.source());
    const QList<Transmission> sent = engine.receive(request);
    QCOMPARE(!sent.isEmpty(), answered);
    // first() needs a non-empty list, hence the guard. The reply carries the recorder's own
    // address, 01, and not the 0xFA it was asked at.
    if (answered)
        QCOMPARE(sent.first().bytes.left(1), bytes("01"));
    // Matters for the address change row: a request without a reply must not have taken effect
    // unseen.
    QCOMPARE(engine.recorder().address(), std::uint8_t(1));
    // ... and the recorder still answers at its own address.
    QCOMPARE(onlyReply(engine, bytes("01 04 00 00 00 02 71 CB")).size(), 9);
}

QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
