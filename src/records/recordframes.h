#pragma once

#include "core/maximumsensors.h"
#include "records/memorycommand.h"
#include "records/pageframes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace vetrel {

// Record by record: record k of a memory written in fixed records of
// L = 2n + 8 bytes (n the maximum number of sensors) lies at k x L. Only
// addresses below 65536 are read, with function 0x05.
inline constexpr int RecordRequestLength = 8;
inline constexpr qint64 RecordAddressLimit = 65536;
// L must fit the request's one length byte.
inline constexpr int MaxRecordSensors = 123;

constexpr int recordLength(int sensors)
{
    return 2 * sensors + 8;
}
constexpr qint64 recordAddress(int sensors, qint64 record)
{
    return record * recordLength(sensors);
}
// The receive event fires at L + 5 bytes and takes up to 2L + 5.
constexpr int recordReplyThreshold(int sensors)
{
    return recordLength(sensors) + 5;
}
constexpr quint16 recordInputLimit(int sensors)
{
    return quint16(2 * recordLength(sensors) + 5);
}

// FA 05, address high, address low, 00, L, CRC; pendingCommand 11. For
// sensors 1 to 123 and a record whose address lies below 65536.
MemoryCommand recordReadCommand(int sensors, qint64 record);

// A record value: hundredths of a degree, high byte first. 0xFFFF (no
// value) is 0, a raw value above 12500 is negative (raw - 65536).
int recordHundredths(std::uint16_t raw);
float recordTemperature(std::uint16_t raw);
// "00.00": at least two integer digits and two decimals (-01.00, 125.00).
QString recordTemperatureText(int hundredths);

// A record reply as the download uses it. Record byte j is reply byte
// 3 + j: the time stamp is reply bytes 5 to 9 (BCD), m (the number of
// values) byte 10, value i bytes 11 + 2i and 12 + 2i. The last two bytes are
// the CRC; no value is read from them or past the bytes received.
struct RecordReply {
    std::uint8_t address = 0; // reply byte 0: lastReplyAddress
    // The record as it enters the record memory, in the page layout
    // (recordMemoryText).
    QString pageViewText;
    // Record bytes 2 and 3 joined by "-", a blank, bytes 4, 5 and 6 joined
    // by ":" (for example "10-12 08:30:00"); empty when the reply is too
    // short to hold the time stamp.
    QString timeText;
    bool hasTime = false;
    int announced = 0; // m, 0 when the reply ends before byte 10
    // Values that lie before the CRC, at most m of them.
    QList<int> hundredths;
    // The same values as the words the reply carried.
    QList<std::uint16_t> words;

    // The five BCD bytes of the time stamp, when the reply holds them.
    QByteArray timeBytes;

    float temperature(int i) const { return float(hundredths.at(i)) / 100.0f; }
    QList<float> temperatures() const;
};

// The record as the record memory holds records in its page layout: 40 54,
// mode 2 (month, day, hour, minute, second; no serial numbers), the number
// of values, the time stamp, then each value's word as the recorder sent
// it, so that the page decoder reads the temperature the record view
// showed, and a sensor that did not answer (FF FF) as no value rather than
// as 0.00. Empty for a reply without a time stamp.
QString recordMemoryText(const RecordReply &reply);
// Nothing for an empty reply.
std::optional<RecordReply> decodeRecordReply(const QByteArray &rxBytes);
QString recordPageViewText(const QByteArray &rxBytes);

// The record-view line of record k: the time text, a blank, then per value
// "【", i + 1, "】", the temperature as "00.00" and a blank, then "@", k
// and a line end (CR LF).
QString recordViewLine(const RecordReply &reply, qint64 record);

// "正在读取第" k "条记录,共" txtRecord "条" "请稍等".
ProgressTexts recordRunProgressTexts(const QString &recordCountText);

inline QString readSensorsFirstText()
{
    return QStringLiteral("请先读取传感器总数再操作");
}
inline QString tooManySensorsText()
{
    return QStringLiteral("最大传感器数不能大于%1，无法按记录读取").arg(MaxRecordSensors);
}
inline QString negativeRecordText()
{
    return QStringLiteral("记录号不能为负数，请输入正确的记录号");
}

// The maximum-sensors read that starts a record-by-record run: FA 25 02 00
// 00 08 59 F8, pendingCommand 8, threshold 6, input limit 21.
inline constexpr int MaximumSensorsReplyThreshold = 6;
inline constexpr quint16 MaximumSensorsInputLimit = 21;
inline constexpr int MaximumSensorsReadLength = 8;
MemoryCommand maximumSensorsReadCommand();
// Its reply is decoded by decodeMaximumSensorsReply (core/maximumsensors.h).

} // namespace vetrel
