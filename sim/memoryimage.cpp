/*
 * Builds the bytes the simulated recorder holds in its memory. Two encoders each turn one record
 * into bytes, one per layout. Two builders lay such records into an erased image, counting them
 * and moving the pointer along.
 */
#include "sim/memoryimage.h"

#include "sim/bcd.h"

namespace vetrel::sim {

namespace {

void appendWord(QByteArray &out, std::uint16_t v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

void appendTime(QByteArray &out, const QDateTime &time, bool withDate)
{
    if (withDate) {
        out.append(char(toBcd(time.date().month())));
        out.append(char(toBcd(time.date().day())));
    }
    out.append(char(toBcd(time.time().hour())));
    out.append(char(toBcd(time.time().minute())));
    out.append(char(toBcd(time.time().second())));
}

} // namespace

QByteArray encodeRecord(const StoredRecord &record, int mode)
{
    QByteArray out("\x40\x54", 2);
    out.append(char(mode));
    out.append(char(record.values.size() & 0xFF));
    appendTime(out, record.time, mode >= 2);
    for (qsizetype i = 0; i < record.values.size(); ++i) {
        if (mode == 3) {
            // value gives an empty array where no serial exists, and resize fills it to eight 0xFF
            // bytes, so an entry in mode 3 takes 10 bytes either way.
            QByteArray serial = record.serials.value(i);
            serial.resize(8, kErased);
            out.append(serial);
        }
        appendWord(out, record.values[i]);
    }
    return out;
}

// The 2 + 5 + 1 + 2n bytes must equal fixedRecordLength(n), which spaces the slots. Values beyond
// n are left out.
QByteArray encodeFixedRecord(const StoredRecord &record, int n)
{
    QByteArray out("\x40\x54", 2);
    appendTime(out, record.time, true);
    out.append(char(n));
    for (int i = 0; i < n; ++i)
        appendWord(out, i < record.values.size() ? record.values[i] : std::uint16_t(0xFFFF));
    return out;
}

MemoryImage buildMemoryImage(const QList<StoredRecord> &records, int mode)
{
    MemoryImage image{QByteArray(kMemorySize, kErased), 0, 0};
    for (const StoredRecord &record : records) {
        const QByteArray bytes = encodeRecord(record, mode);
        // Stops at the first record that does not fit. With 8 values in mode 2 a record takes 25
        // bytes: 5242 fit and the pointer ends at 131050.
        if (image.pointer + bytes.size() > kMemorySize)
            break;
        image.bytes.replace(image.pointer, bytes.size(), bytes);
        image.pointer += int(bytes.size());
        ++image.count;
    }
    return image;
}

MemoryImage buildFixedMemoryImage(const QList<StoredRecord> &records, int n)
{
    const int length = fixedRecordLength(n);
    // With n = 8 a slot is 24 bytes: record 1 lies at 24, and after 50 records the pointer is
    // 1224.
    MemoryImage image{QByteArray(kMemorySize, kErased), 0, length};
    for (const StoredRecord &record : records) {
        if (image.pointer + length > kMemorySize)
            break;
        image.bytes.replace(image.pointer, length, encodeFixedRecord(record, n));
        image.pointer += length;
        ++image.count;
    }
    return image;
}

} // namespace vetrel::sim
