#include "sim/memoryimage.h"

#include "sim/bcd.h"

namespace vetrel::sim {

namespace {

void AppendWord(QByteArray &out, std::uint16_t v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

void AppendTime(QByteArray &out, const QDateTime &time, bool withDate)
{
    if (withDate) {
        out.append(char(ToBcd(time.date().month())));
        out.append(char(ToBcd(time.date().day())));
    }
    out.append(char(ToBcd(time.time().hour())));
    out.append(char(ToBcd(time.time().minute())));
    out.append(char(ToBcd(time.time().second())));
}

} // namespace

QByteArray EncodeRecord(const StoredRecord &record, int mode)
{
    QByteArray out("\x40\x54", 2);
    out.append(char(mode));
    out.append(char(record.values.size() & 0xFF));
    AppendTime(out, record.time, mode >= 2);
    for (qsizetype i = 0; i < record.values.size(); ++i) {
        if (mode == 3) {
            QByteArray serial = record.serials.value(i);
            serial.resize(8, kErased);
            out.append(serial);
        }
        AppendWord(out, record.values[i]);
    }
    return out;
}

QByteArray EncodeFixedRecord(const StoredRecord &record, int n)
{
    QByteArray out("\x40\x54", 2);
    AppendTime(out, record.time, true);
    out.append(char(n));
    for (int i = 0; i < n; ++i)
        AppendWord(out, i < record.values.size() ? record.values[i] : std::uint16_t(0xFFFF));
    return out;
}

MemoryImage BuildMemoryImage(const QList<StoredRecord> &records, int mode)
{
    MemoryImage image{QByteArray(kMemorySize, kErased), 0, 0};
    for (const StoredRecord &record : records) {
        const QByteArray bytes = EncodeRecord(record, mode);
        if (image.pointer + bytes.size() > kMemorySize)
            break;
        image.bytes.replace(image.pointer, bytes.size(), bytes);
        image.pointer += int(bytes.size());
        ++image.count;
    }
    return image;
}

MemoryImage BuildFixedMemoryImage(const QList<StoredRecord> &records, int n)
{
    const int length = FixedRecordLength(n);
    MemoryImage image{QByteArray(kMemorySize, kErased), 0, length};
    for (const StoredRecord &record : records) {
        if (image.pointer + length > kMemorySize)
            break;
        image.bytes.replace(image.pointer, length, EncodeFixedRecord(record, n));
        image.pointer += length;
        ++image.count;
    }
    return image;
}

} // namespace vetrel::sim
