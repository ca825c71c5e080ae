#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <cstdint>

namespace vetrel::sim {

// 512 pages of 256 bytes.
inline constexpr int kMemorySize = 131072;
inline constexpr char kErased = char(0xFF);

// One timed record as the recorder takes it. Values are the 16-bit words the
// memory holds: hundredths of a degree, two's complement, 0xFFFF for a sensor
// that did not answer. serials holds one 8-byte ROM code per value and is used
// by storage mode 3 only.
struct StoredRecord {
    QDateTime time;
    QList<std::uint16_t> values;
    QList<QByteArray> serials;
};

// The record memory with the two numbers kept beside it.
struct MemoryImage {
    QByteArray bytes;
    int count = 0;
    int pointer = 0;
};

// One record in the marker layout: 40 54, mode, number of entries, the BCD
// time stamp (hour minute second for modes 0 and 1; month day hour minute
// second for modes 2 and 3), then the entries (in mode 3 each value is
// preceded by its sensor's ROM code). Values go high byte first.
QByteArray encodeRecord(const StoredRecord &record, int mode);

// Record length of the fixed layout for n values a record.
constexpr int fixedRecordLength(int n)
{
    return 2 * n + 8;
}

// One record in the fixed layout: 40 54, month day hour minute second (BCD),
// the number of values n, then exactly n values (missing ones 0xFFFF).
QByteArray encodeFixedRecord(const StoredRecord &record, int n);

// Records one after another from address 0, the pointer just after the last
// one. Records that no longer fit are left out, as a full memory would.
MemoryImage buildMemoryImage(const QList<StoredRecord> &records, int mode);

// Fixed-size slots of fixedRecordLength(n) bytes; record k (counting from 1)
// is in slot k, at address k * length. Slot 0 stays erased: the recorder
// starts writing at the first slot so that record numbers and slots agree.
MemoryImage buildFixedMemoryImage(const QList<StoredRecord> &records, int n);

} // namespace vetrel::sim
