/*
 * Builds the requests for single records and for the maximum number of sensors, and turns a record
 * reply into values and texts. decodeRecordReply is the centre: it collects the time stamp and the
 * raw words, converts them with recordHundredths, and lets recordMemoryText rebuild the record in
 * the page layout. recordViewLine formats the same reply for reading. Short replies give as much
 * as they hold, so users must look at hasTime and the list sizes.
 */
#include "records/recordframes.h"

#include "link/frame.h"

namespace vetrel {

namespace {

QString twoDigits(int v)
{
    // Two is a minimum width: 5 becomes 05, while 125 keeps its three digits.
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Reply bytes from..to-1 as hex tokens with single blanks between.
QString tokens(const QByteArray &bytes, qsizetype from, qsizetype to)
{
    QString text;
    if (to <= from)
        return text;
    text.reserve((to - from) * 3);
    for (qsizetype k = from; k < to; ++k) {
        if (k > from)
            text += QLatin1Char(' ');
        text += FormatHex(std::uint8_t(bytes[k]));
    }
    return text;
}

// Reply bytes of the record's fields (record byte j is reply byte 3 + j).
constexpr int TimeFirst = 5;
constexpr int TimeLast = 9;
constexpr int CountByte = 10;
constexpr int FirstValue = 11;

} // namespace

MemoryCommand recordReadCommand(int sensors, qint64 record)
{
    // With 10 sensors, record 100 lies at 100 x 28 = 2800, sent as 0A F0 with length 1C. The casts
    // do not check anything: an address from 65536 or a length above 255 would wrap and read
    // another place.
    const auto address = quint16(recordAddress(sensors, record));
    const auto length = std::uint8_t(recordLength(sensors));
    return {Command::Record,
            {Command::None,
             buildRequest({0xFA, 0x05, std::uint8_t(address >> 8), std::uint8_t(address & 0xFF), 0x00, length},
                          RecordRequestLength),
             RecordRequestLength, recordInputLimit(sensors), recordReplyThreshold(sensors)}};
}

int recordHundredths(std::uint16_t raw)
{
    // Must come before the sign rule, which would turn 0xFFFF into -1, a reading of -0.01.
    if (raw == 0xFFFF)
        return 0;
    // 12500 is still 125.00 degrees; 0xFF9C is 65436 and becomes -100, which is -1.00 degrees.
    return raw > 12500 ? int(raw) - 65536 : int(raw);
}

float recordTemperature(std::uint16_t raw)
{
    return float(recordHundredths(raw)) / 100.0f;
}

QString recordTemperatureText(int hundredths)
{
    // The sign is set aside because -5 / 100 is 0 in whole numbers and would lose it; -5 must read
    // -00.05.
    const int magnitude = hundredths < 0 ? -hundredths : hundredths;
    const QString text = twoDigits(magnitude / 100) + QLatin1Char('.') + twoDigits(magnitude % 100);
    return hundredths < 0 ? QLatin1Char('-') + text : text;
}

QList<float> RecordReply::temperatures() const
{
    QList<float> values;
    values.reserve(hundredths.size());
    for (int h : hundredths)
        values.append(float(h) / 100.0f);
    return values;
}

QString recordPageViewText(const QByteArray &rxBytes)
{
    const QString text = tokens(rxBytes, PageDataStart, rxBytes.size());
    // Tokens are three characters apart, so a match always starts a token.
    const qsizetype cut = text.indexOf(QLatin1String("0D 0A"));
    // Without a CR LF pair the text runs to the last byte received, so CRC bytes stay in it.
    return cut < 0 ? text : text.left(cut);
}

std::optional<RecordReply> decodeRecordReply(const QByteArray &rxBytes)
{
    if (rxBytes.isEmpty())
        return std::nullopt;
    // The cast matters where char is signed: 0xFF would otherwise become -1 and spoil the high
    // byte when it is shifted and joined.
    const auto at = [&rxBytes](qsizetype i) { return std::uint8_t(rxBytes[i]); };
    const qsizetype size = rxBytes.size();
    RecordReply reply;
    reply.address = at(0);
    if (size > TimeLast) {
        // Month and day joined by "-", hour, minute and second by ":".
        const QLatin1Char separators[] = {QLatin1Char('-'), QLatin1Char(' '), QLatin1Char(':'), QLatin1Char(':')};
        reply.hasTime = true;
        reply.timeBytes = rxBytes.mid(TimeFirst, TimeLast - TimeFirst + 1);
        reply.timeText = FormatHex(at(TimeFirst));
        for (int j = 1; j <= TimeLast - TimeFirst; ++j)
            reply.timeText += separators[j - 1] + FormatHex(at(TimeFirst + j));
    }
    if (size > CountByte)
        reply.announced = at(CountByte);
    // Value i is taken while its two bytes lie before the two CRC bytes.
    for (int i = 0; i < reply.announced; ++i) {
        const qsizetype high = FirstValue + 2 * qsizetype(i);
        // The announced count is not relied on. A full reply for 2 sensors has 17 bytes, so the
        // last high byte allowed is 14: values start at 11 and 13, and a third at 15 would be CRC,
        // even if the reply announces 40.
        if (high > size - 3)
            break;
        const auto word = std::uint16_t(at(high) << 8 | at(high + 1));
        reply.words.append(word);
        reply.hundredths.append(recordHundredths(word));
    }
    // Comes last because it reads the time stamp and the words collected above.
    reply.pageViewText = recordMemoryText(reply);
    return reply;
}

QString recordMemoryText(const RecordReply &reply)
{
    if (!reply.hasTime)
        return {};
    QByteArray bytes("\x40\x54\x02", 3);
    // Counts the words actually kept, not the announced number, so that the count agrees with what
    // follows even for a reply cut short.
    bytes.append(char(reply.words.size()));
    bytes.append(reply.timeBytes);
    for (const std::uint16_t word : reply.words) {
        // The page decoder takes a high byte above 0x30 as negative; the
        // few readings below -529.92 it cannot tell apart stay as read.
        bytes.append(char(word >> 8));
        bytes.append(char(word & 0xFF));
    }
    return tokens(bytes, 0, bytes.size());
}

QString recordViewLine(const RecordReply &reply, qint64 record)
{
    QString line = reply.timeText + QLatin1Char(' ');
    // Values are numbered from 1 in the text though stored from 0. Record 7 with one value of 525
    // reads 10-12 08:30:00 【1】05.25 @7; without a time stamp the line starts with the blank.
    for (qsizetype i = 0; i < reply.hundredths.size(); ++i)
        line += QStringLiteral("【%1】").arg(i + 1) + recordTemperatureText(reply.hundredths[i]) + QLatin1Char(' ');
    line += QLatin1Char('@') + QString::number(record) + QStringLiteral("\r\n");
    return line;
}

ProgressTexts recordRunProgressTexts(const QString &recordCountText)
{
    return {QStringLiteral("正在读取第"), QStringLiteral("条记录,共%1条").arg(recordCountText),
            QStringLiteral("请稍等")};
}

MemoryCommand maximumSensorsReadCommand()
{
    return {Command::MaximumSensors,
            {Command::None, buildRequest({0xFA, 0x25, 0x02, 0x00, 0x00, 0x08}, MaximumSensorsReadLength),
             MaximumSensorsReadLength, MaximumSensorsInputLimit, MaximumSensorsReplyThreshold}};
}

} // namespace vetrel
