// The record memory decodes back to the records it was built from. The
// decoding here walks the markers on its own, the way a reader of the memory
// would, rather than reusing the builder's encoder.

#include "sim/memoryimage.h"
#include "sim/sensors.h"
#include "simtest.h"

#include <QTest>

using namespace simtest;

namespace {

// Reads the byte as unsigned first, because a plain char may be negative and the shift would then
// carry its sign into the tens. 0x59 gives 5 * 10 + 9 = 59. Digits above 9 are not rejected.
int bcd(char b)
{
    const auto v = std::uint8_t(b);
    return (v >> 4) * 10 + (v & 0x0F);
}

// One record as the walk read it. Month and day stay 0 in modes 0 and 1, and serials stays empty
// unless the mode is 3. There is no year, as the walk reads none.
struct Decoded {
    int mode = -1;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    QList<std::uint16_t> values;
    QList<QByteArray> serials;
};

// Walks records from address 0: each must start with 40 54 where the last
// one ended. Stops at the first position without a marker.
QList<Decoded> walkMarkers(const QByteArray &memory, int *end)
{
    QList<Decoded> out;
    int at = 0;
    // The size test comes first so that the marker, mode and count bytes can be read without
    // passing the end. A record that starts is taken to be complete. Erased bytes end the walk, as
    // they are no marker.
    while (at + 4 <= memory.size() && memory[at] == '\x40' && memory[at + 1] == '\x54') {
        Decoded d;
        d.mode = std::uint8_t(memory[at + 2]);
        const int n = std::uint8_t(memory[at + 3]);
        int p = at + 4;
        // Modes 0 and 1 go straight from the count to the hour, so their records are two bytes
        // shorter.
        if (d.mode >= 2) {
            d.month = bcd(memory[p++]);
            d.day = bcd(memory[p++]);
        }
        d.hour = bcd(memory[p++]);
        d.minute = bcd(memory[p++]);
        d.second = bcd(memory[p++]);
        for (int j = 0; j < n; ++j) {
            // In mode 3 the eight-byte ROM code stands before its value, so an entry takes 10
            // bytes instead of 2.
            if (d.mode == 3) {
                d.serials.append(memory.mid(p, 8));
                p += 8;
            }
            // High byte first. Without the unsigned casts a low byte of 0x80 or more could be
            // negative and overwrite the high byte in the OR. 09 29 gives 0x0929 = 2345.
            d.values.append(std::uint16_t(std::uint8_t(memory[p]) << 8 | std::uint8_t(memory[p + 1])));
            p += 2;
        }
        out.append(d);
        // There is no search for the next marker: a gap or a wrong length ends the walk here, and
        // the callers then see too few records.
        at = p;
    }
    *end = at;
    return out;
}

// Covers the value range from -55.00 to 125.00, a silent sensor, the largest time fields and a
// record whose count byte is 0. Callers rely on the first record having two entries.
QList<StoredRecord> sampleRecords()
{
    auto at = [](int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(2015, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    const QByteArray rom1 = makeSensorSerial(11);
    const QByteArray rom2 = makeSensorSerial(12);
    return {
        {at(10, 12, 8, 30, 0), {0x0929, 0xFF9C}, {rom1, rom2}},   // 23.45, -1.00
        {at(10, 12, 8, 31, 0), {0x092A, 0xFFFF}, {rom1, rom2}},   // a silent sensor
        {at(12, 31, 23, 59, 59), {0x30D4, 0xEA84}, {rom1, rom2}}, // 125.00, -55.00
        {at(1, 1, 0, 0, 0), {}, {}},                              // no entries
    };
}

} // namespace

// Qt Test runs a test with a _data function once for each row of its table. The tests build an
// image, decode it independently and compare both the records and the place where they end.
class TestMemoryImage : public QObject {
    Q_OBJECT

private slots:
    void markerLayoutDecodesBack_data();
    void markerLayoutDecodesBack();
    void fullMemoryStopsRecording();
    void fixedLayoutDecodesBack();
    void generatedMemoryHasMarkersOnlyAtRecords_data();
    void generatedMemoryHasMarkersOnlyAtRecords();
};

void TestMemoryImage::markerLayoutDecodesBack_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("recordSize"); // of a record with two entries
    // Marker, mode and count take 4 bytes and the time 3, so two values make 4 + 3 + 4 = 11. Mode
    // 2 adds month and day for 13, and mode 3 adds two ROM codes of 8 for 29.
    QTest::newRow("mode 0") << 0 << 11;
    QTest::newRow("mode 1") << 1 << 11;
    QTest::newRow("mode 2") << 2 << 13;
    QTest::newRow("mode 3") << 3 << 29;
}

void TestMemoryImage::markerLayoutDecodesBack()
{
    QFETCH(int, mode);
    QFETCH(int, recordSize);
    const QList<StoredRecord> records = sampleRecords();
    const MemoryImage image = buildMemoryImage(records, mode);

    QCOMPARE(image.bytes.size(), kMemorySize);
    QCOMPARE(image.count, records.size());
    QCOMPARE(encodeRecord(records[0], mode).size(), recordSize);

    int end = 0;
    const QList<Decoded> decoded = walkMarkers(image.bytes, &end);
    QCOMPARE(decoded.size(), records.size());
    // The pointer is the first free address. In mode 2 the samples take 3 * 13 + 9 = 48 bytes, so
    // the walk must stop at 48 and the rest must be erased.
    QCOMPARE(end, image.pointer);
    QCOMPARE(image.bytes.mid(end), QByteArray(kMemorySize - end, kErased));

    for (qsizetype i = 0; i < records.size(); ++i) {
        const StoredRecord &r = records[i];
        const Decoded &d = decoded[i];
        QCOMPARE(d.mode, mode);
        if (mode >= 2) {
            QCOMPARE(d.month, r.time.date().month());
            QCOMPARE(d.day, r.time.date().day());
        }
        QCOMPARE(d.hour, r.time.time().hour());
        QCOMPARE(d.minute, r.time.time().minute());
        QCOMPARE(d.second, r.time.time().second());
        QCOMPARE(d.values, r.values);
        QCOMPARE(d.serials, mode == 3 ? r.serials : QList<QByteArray>{});
    }
}

void TestMemoryImage::fullMemoryStopsRecording()
{
    // 13-byte mode 2 records: 10082 fit into 131072 bytes, the rest do not.
    const QList<StoredRecord> one = sampleRecords().mid(0, 1);
    QList<StoredRecord> many;
    // 10100 records would need 131300 bytes, so the last 18 find no room.
    for (int i = 0; i < 10100; ++i)
        many.append(one.first());
    const MemoryImage image = buildMemoryImage(many, 2);
    QCOMPARE(image.count, kMemorySize / 13);
    QCOMPARE(image.pointer, image.count * 13);
    int end = 0;
    // The 10082 records end at 131066, leaving 6 bytes. A record begun there would show its marker
    // to the walk and raise the count by one.
    QCOMPARE(walkMarkers(image.bytes, &end).size(), image.count);
}

void TestMemoryImage::fixedLayoutDecodesBack()
{
    const QList<StoredRecord> records = sampleRecords();
    const int n = 3; // one more value than the records hold
    const int length = fixedRecordLength(n);
    // Eight bytes of marker, time and count, then three values of two bytes: 8 + 3 * 2 = 14.
    QCOMPARE(length, 14);
    const MemoryImage image = buildFixedMemoryImage(records, n);

    QCOMPARE(image.count, records.size());
    // The unused slot 0 counts too, so four records put the pointer at 5 * 14 = 70.
    QCOMPARE(image.pointer, (records.size() + 1) * length);
    QCOMPARE(image.bytes.left(length), QByteArray(length, kErased)); // slot 0 unused

    for (qsizetype k = 1; k <= records.size(); ++k) {
        const QByteArray slot = image.bytes.mid(k * length, length);
        const StoredRecord &r = records[k - 1];
        QCOMPARE(slot.left(2), bytes("40 54"));
        QCOMPARE(bcd(slot[2]), r.time.date().month());
        QCOMPARE(bcd(slot[3]), r.time.date().day());
        QCOMPARE(bcd(slot[4]), r.time.time().hour());
        QCOMPARE(bcd(slot[5]), r.time.time().minute());
        QCOMPARE(bcd(slot[6]), r.time.time().second());
        // The count byte holds the slot's number of values, even for the record that has none.
        QCOMPARE(int(slot[7]), n);
        for (int i = 0; i < n; ++i) {
            const auto v = std::uint16_t(std::uint8_t(slot[8 + 2 * i]) << 8 | std::uint8_t(slot[9 + 2 * i]));
            QCOMPARE(v, i < r.values.size() ? r.values[i] : std::uint16_t(0xFFFF));
        }
    }
    QCOMPARE(image.bytes.mid(image.pointer, length), QByteArray(length, kErased));
}

// The program cuts the downloaded memory at every 40 54 it finds, so the
// records the simulator fills in must not contain the pair anywhere else.
void TestMemoryImage::generatedMemoryHasMarkersOnlyAtRecords_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("interval");
    QTest::newRow("mode 1, 300 s") << 1 << 300;
    QTest::newRow("mode 2, 7 s (every second value)") << 2 << 7;
    QTest::newRow("mode 3, 60 s") << 3 << 60;
}

void TestMemoryImage::generatedMemoryHasMarkersOnlyAtRecords()
{
    QFETCH(int, mode);
    QFETCH(int, interval);
    RecorderConfig config = fixtureConfig();
    config.storageMode = mode;
    config.intervalSeconds = interval;
    // In mode 3 a record takes 9 + 8 * 10 = 89 bytes, so 3000 do not fit. The checks therefore use
    // the recorder's own count.
    config.records = 3000;
    config.sensors = 8;
    ManualClock clock;
    const Recorder recorder(config, clock.source());

    int end = 0;
    const QList<Decoded> decoded = walkMarkers(recorder.memory(), &end);
    QCOMPARE(decoded.size(), recorder.recordCount());
    QCOMPARE(end, recorder.recordPointer());
    // The walk looks for markers just where a record should start. This search covers the whole
    // memory, so equal counts mean that no pair arises inside a record or across two neighbouring
    // fields.
    QCOMPARE(recorder.memory().count(QByteArrayView("\x40\x54", 2)), qsizetype(recorder.recordCount()));
    for (const Decoded &d : decoded) {
        QCOMPARE(d.values.size(), 8);
        QCOMPARE(d.values[3], std::uint16_t(0xFFFF)); // sensor 4 is silent
    }
}

QTEST_GUILESS_MAIN(TestMemoryImage)
#include "tst_memoryimage.moc"
