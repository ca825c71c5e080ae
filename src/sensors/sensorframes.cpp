#include "sensors/sensorframes.h"

#include "link/frame.h"

#include <algorithm>

namespace vetrel {

namespace {

constexpr std::uint8_t Channel = 0x01;
constexpr qsizetype SerialFirstByte = 3;
// Counting from 0, the digits of byte 3 start here in the received text.
constexpr qsizetype ReceivedByte3 = 10;

std::optional<SerialBytes> serialAt3(const QByteArray &rxBytes)
{
    if (rxBytes.size() < SerialFirstByte + qsizetype(std::tuple_size_v<SerialBytes>))
        return std::nullopt;
    SerialBytes serial{};
    for (std::size_t i = 0; i < serial.size(); ++i)
        serial[i] = std::uint8_t(rxBytes[SerialFirstByte + qsizetype(i)]);
    return serial;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QByteArray serialReadRequest(std::uint8_t address, std::uint8_t sensor)
{
    return buildRequest({address, 0x23, Channel, sensor, 0x00, 0x08}, 8);
}

QByteArray identifyRequest(std::uint8_t address, std::uint8_t sensor)
{
    return buildRequest({address, 0x22, Channel, sensor, 0x00, 0x04}, 8);
}

QByteArray searchRequest()
{
    return buildRequest({0xFA, 0x25, 0x05, 0x01, 0x00, 0x02}, SearchBlockLength);
}

QByteArray serialWriteRequest(std::uint8_t address, std::uint8_t sensor, const SerialBytes &s)
{
    return buildRequest({address, 0x22, 0x0C, sensor, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]},
                        SerialWriteLength);
}

std::optional<SerialBytes> decodeSerialReadReply(const QByteArray &rxBytes)
{
    return serialAt3(rxBytes);
}

std::optional<SerialBytes> decodeIdentifyReply(const QByteArray &rxBytes)
{
    const std::optional<SerialBytes> serial = serialAt3(rxBytes);
    if (!serial || (*serial)[0] != TemperatureFamily)
        return std::nullopt;
    return serial;
}

std::optional<int> decodeSearchReply(const QByteArray &rxBytes)
{
    if (rxBytes.size() < 4 || std::uint8_t(rxBytes[1]) != 0x25 || std::uint8_t(rxBytes[2]) != 0x01)
        return std::nullopt;
    return int(std::uint8_t(rxBytes[3]));
}

QString serialText(const SerialBytes &serial)
{
    QString text;
    for (std::uint8_t b : serial) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += FormatHex(b);
    }
    return text;
}

QString serialReadLine(int sensor, const SerialBytes &serial)
{
    QString line = twoDigits(sensor) + QStringLiteral(":  ");
    for (std::uint8_t b : serial)
        line += QLatin1Char(' ') + FormatHex(b);
    return line;
}

QString identifyLine(int sensor, const SerialBytes &serial)
{
    QString line = QStringLiteral("传感器编号:") + QString::number(sensor) + QStringLiteral("序列号为：");
    for (std::uint8_t b : serial)
        line += FormatHex(b) + QLatin1Char(' ');
    return line;
}

QString searchLine(int found)
{
    return QStringLiteral("搜索到传感器数量为") + QString::number(found) + QStringLiteral("个");
}

bool serialWriteConfirmed(const QString &receivedText)
{
    // Not in the CRC: the refusal at station 63 ends in 28 and one byte.
    // Nor in the station byte, which is 28 at address 40, nor past the
    // serial number, where a byte after the reply puts the CRC.
    constexpr qsizetype CrcText = 6;
    constexpr qsizetype StationText = 3;
    constexpr qsizetype UpToSerialEnd = 30; // bytes 1 to 10
    return receivedText.left(std::max<qsizetype>(0, receivedText.size() - CrcText))
        .mid(StationText, UpToSerialEnd)
        .contains(QLatin1String(" 28"));
}

QString serialWriteLine(int sensor, const QString &receivedText)
{
    if (serialWriteConfirmed(receivedText))
        return QStringLiteral("成功写入") + twoDigits(sensor) + QStringLiteral("#序列号:") +
               receivedText.mid(ReceivedByte3);
    return QStringLiteral("写入") + QString::number(sensor) + QStringLiteral(" #序列号失败或序列号不正确");
}

} // namespace vetrel
