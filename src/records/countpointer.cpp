/*
 * Turns the record count and pointer into command frames and reads them back from replies. Typed
 * texts go through countPointerForWrite() first, whose ranges let countPointerWriteCommand()
 * narrow the values to 16 bits without loss. Numbers travel high byte first, and a pointer too
 * large for 16 bits is split into a bank and an offset.
 */
#include "records/countpointer.h"

#include "link/frame.h"

namespace vetrel {

namespace {

// Digits with an optional sign and blanks around them; nothing for any
// other text or for more digits than a pointer could have.
std::optional<qint64> wholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    // Catches an empty text and a lone sign. At most 12 digits, leading zeros included, keep the
    // value below 10^12, so the sum can't overflow.
    if (i == t.size() || t.size() - i > 12)
        return std::nullopt;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (t[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

Refusal pointerRangeRefusal()
{
    return {QStringLiteral("记录指针必须是0到%1之间的整数").arg(MaxRecordPointer)};
}

} // namespace

PointerBank pointerBank(int pointer)
{
    // Pointer 70000 goes out as bank 0x02 with offset 4464. The pointer must already be checked,
    // as a negative one would wrap here.
    if (pointer < BankSize)
        return {0x01, quint16(pointer)};
    return {0x02, quint16(pointer - BankSize)};
}

MemoryCommand countPointerReadCommand()
{
    return {Command::CountPointer,
            {Command::None, buildRequest({0xFA, 0x25, 0x06, 0x00, 0x00, 0x08}, CountPointerReadLength),
             CountPointerReadLength, CountPointerReadInputLimit, CountPointerReplyThreshold}};
}

MemoryCommand countPointerWriteCommand(const CountPointer &values)
{
    const PointerBank bank = pointerBank(values.pointer);
    const auto count = quint16(values.count);
    // Count 300 with pointer 70000 gives FA 25 06 02 01 2C 11 70 before the CRC.
    return {Command::CountPointer,
            {Command::None,
             buildRequest({0xFA, 0x25, 0x06, bank.operation, std::uint8_t(count >> 8), std::uint8_t(count & 0xFF),
                           std::uint8_t(bank.offset >> 8), std::uint8_t(bank.offset & 0xFF)},
                          CountPointerWriteBlockLength),
             CountPointerWriteFrameLength, CountPointerWriteInputLimit, CountPointerReplyThreshold}};
}

MemoryCommand countPointerClearCommand()
{
    // The same frame as a write of count 0 and pointer 0.
    return {Command::CountPointer,
            {Command::None,
             buildRequest({0xFA, 0x25, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00}, CountPointerWriteBlockLength),
             CountPointerWriteFrameLength, CountPointerWriteInputLimit, CountPointerReplyThreshold}};
}

std::variant<CountPointer, Refusal> countPointerForWrite(const QString &countText, const QString &pointerText)
{
    const std::optional<qint64> pointer = wholeNumber(pointerText);
    if (!pointer || *pointer < 0)
        return pointerRangeRefusal();
    if (*pointer > MaxRecordPointer)
        return Refusal{QStringLiteral("错误的指针"), QStringLiteral("软件提示")};
    const std::optional<qint64> count = wholeNumber(countText);
    if (!count || *count < 0 || *count > MaxRecordCount)
        return Refusal{QStringLiteral("记录总数必须是0到%1之间的整数").arg(MaxRecordCount)};
    return CountPointer{int(*count), int(*pointer)};
}

std::optional<CountPointerReply> decodeCountPointerReply(const QByteArray &rxBytes)
{
    // The length is tested first, so byte 1 is read only when it exists.
    if (rxBytes.size() < CountPointerReplyLength || std::uint8_t(rxBytes[1]) != 0x25)
        return std::nullopt;
    // Goes through an unsigned byte because char may be signed, and 0xFF would then read as -1.
    const auto at = [&rxBytes](int i) { return int(std::uint8_t(rxBytes[i])); };
    CountPointerReply reply;
    if (at(3) == 0xFF && at(4) == 0xFF)
        reply.countErased = true;
    else
        reply.count = at(3) * 256 + at(4);
    // The highest ordinary pair, FF FE, gives 65534, so 65535 is never returned.
    reply.pointer = at(5) == 0xFF && at(6) == 0xFF ? BankSize : at(5) * 256 + at(6);
    return reply;
}

} // namespace vetrel
