/*
 * Builds request frames and renders bytes as hex text. buildRequest lays out the data and lets
 * putCrc append the checksum that Crc16 computes, while renderCommand and renderReceived spell
 * bytes through FormatHex with the blank on opposite sides. No state is kept between calls.
 */
#include "link/frame.h"

#include <algorithm>

namespace vetrel {

Crc Crc16(const QByteArray &buffer, int lastIndex)
{
    std::uint16_t reg = 0xFFFF;
    // An empty buffer gives -1 here, so the loop is skipped and both CRC bytes come out as FF.
    const int last = std::min(lastIndex, int(buffer.size()) - 1);
    for (int i = 0; i <= last; ++i) {
        reg ^= std::uint8_t(buffer[i]);
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) ? std::uint16_t((reg >> 1) ^ 0xA001) : std::uint16_t(reg >> 1);
    }
    return Crc{std::uint8_t(reg & 0xFF), std::uint8_t(reg >> 8)};
}

void putCrc(QByteArray &buffer, int lastIndex)
{
    if (buffer.size() < lastIndex + 3)
        buffer.resize(lastIndex + 3, '\0');
    const Crc crc = Crc16(buffer, lastIndex);
    buffer[lastIndex + 1] = char(crc.crcLow);
    buffer[lastIndex + 2] = char(crc.crcHigh);
}

QString FormatHex(std::uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    const QChar pair[2] = {QLatin1Char(digits[b >> 4]), QLatin1Char(digits[b & 0x0F])};
    return QString(pair, 2);
}

QString renderCommand(const QByteArray &buffer, int frameLength)
{
    const int n = std::min(frameLength, int(buffer.size()));
    QString text;
    text.reserve(n * 3);
    for (int i = 0; i < n; ++i) {
        text += FormatHex(std::uint8_t(buffer[i]));
        text += QLatin1Char(' ');
    }
    return text;
}

QString renderReceived(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    for (char c : bytes) {
        text += QLatin1Char(' ');
        text += FormatHex(std::uint8_t(c));
    }
    return text;
}

QByteArray buildRequest(std::initializer_list<std::uint8_t> data, int arrayLength)
{
    const int frameLength = int(data.size()) + 2;
    // The frame length wins over a smaller arrayLength, so the CRC fits. Six data bytes with
    // arrayLength 9 give an 8-byte frame and one trailing zero.
    QByteArray buffer(std::max(arrayLength, frameLength), '\0');
    int i = 0;
    for (std::uint8_t b : data)
        buffer[i++] = char(b);
    putCrc(buffer, int(data.size()) - 1);
    return buffer;
}

} // namespace vetrel
