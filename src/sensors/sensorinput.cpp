#include "sensors/sensorinput.h"

#include <QStringList>

namespace vetrel {

namespace {

constexpr qint64 HeldMagnitude = 1'000'000'000'000;

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

QString addressLabel()
{
    return QStringLiteral("设备地址");
}

QString sensorNumberLabel()
{
    return QStringLiteral("传感器编号");
}

QString sensorIndexLabel()
{
    return QStringLiteral("传感器序号");
}

std::optional<qint64> wholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= t.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const char16_t u = t[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        if (value < HeldMagnitude)
            value = value * 10 + (u - u'0');
    }
    if (value > HeldMagnitude)
        value = HeldMagnitude;
    return negative ? -value : value;
}

Checked<std::uint8_t> checkRequestByte(const QString &text, const QString &label)
{
    const std::optional<qint64> n = wholeNumber(text);
    if (!n || *n < 0 || *n > 255)
        return Refusal{QStringLiteral("%1必须是0到255之间的数字").arg(label)};
    return std::uint8_t(*n);
}

Checked<qint64> checkSensorStep(const QString &text, const QString &label)
{
    const std::optional<qint64> n = wholeNumber(text);
    if (!n)
        return Refusal{QStringLiteral("%1必须是整数").arg(label)};
    return *n;
}

Checked<int> checkInterval(const QString &text)
{
    const std::optional<qint64> n = wholeNumber(text);
    if (!n || *n < 0 || *n > 65535)
        return Refusal{QStringLiteral("定时时长必须是0到65535之间的整数（毫秒）")};
    return int(*n);
}

std::optional<std::uint8_t> hexByte(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : t) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + d;
        if (value > 0xFF)
            return std::nullopt;
    }
    return std::uint8_t(value);
}

Checked<SerialBytes> checkSerialBoxes(const SerialBoxes &boxes)
{
    SerialBytes serial{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::optional<std::uint8_t> b = hexByte(boxes[i]);
        if (!b)
            return Refusal{QStringLiteral("序列号第%1个字节必须是00到FF之间的十六进制数").arg(i + 1)};
        serial[i] = *b;
    }
    return serial;
}

std::optional<SerialBoxes> serialBoxesFrom(const QString &serial)
{
    const QStringList parts = serial.split(QLatin1Char(' '));
    if (parts.size() < SerialBoxCount)
        return std::nullopt;
    SerialBoxes boxes;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i] = parts[qsizetype(i)].trimmed();
    return boxes;
}

QString shortSerialRefusal(int sensor)
{
    return QStringLiteral("传感器%1的序列号不足8个字节，未写入").arg(sensor);
}

} // namespace vetrel
