/*
 * Turns recorder replies into setting values and typed numbers into values ready to write. The
 * decoders give nothing when a reply lacks the data they need. The checks give either a value
 * narrowed to the width its write command sends, or the refusal whose text the panel shows.
 */
#include "device/settingframes.h"

namespace vetrel {

namespace {

Checked<std::uint8_t> checkByte(std::optional<double> leading, Rounding rounding, int min, int max,
                                const QString &message)
{
    const Checked<int> checked = checkWholeNumber(leading, rounding, min, max, message);
    if (const auto *refusal = refusalOf(checked))
        return *refusal;
    // The cast is lossless only while min and max stay within 0 to 255, as the callers here keep
    // them.
    return std::uint8_t(std::get<int>(checked));
}

} // namespace

std::optional<quint16> storageModeWriteLimit(const QByteArray &frame)
{
    // Mode 2 gives 255 x 2 + 5 = 515; a frame without byte 4 counts as 0 and gives 5.
    return quint16(255 * replyByte(frame, 4).value_or(0) + 5);
}

std::optional<quint16> decodeIntervalReply(const QByteArray &rxBytes)
{
    if (!hasParameterData(rxBytes, 2))
        return std::nullopt;
    // High byte first: 0x01 0x2C gives 300. The unsigned casts keep a byte of 0x80 or more from
    // being sign-extended.
    return quint16(std::uint8_t(rxBytes[3]) << 8 | std::uint8_t(rxBytes[4]));
}

std::optional<std::uint8_t> decodeStorageModeReply(const QByteArray &rxBytes)
{
    return replyByte(rxBytes, 3);
}

std::optional<std::uint8_t> decodeLcdContrastReply(const QByteArray &rxBytes)
{
    return replyByte(rxBytes, 3);
}

std::optional<std::uint8_t> decodeSensorCountReply(const QByteArray &rxBytes)
{
    if (!hasParameterData(rxBytes, 1))
        return std::nullopt;
    return std::uint8_t(rxBytes[3]);
}

Checked<quint16> checkInterval(std::optional<double> leading)
{
    // Does not go through checkByte, because the upper bound needs two bytes.
    const Checked<int> checked = checkWholeNumber(leading, Rounding::Nearest, 0, 65535,
                                                  QStringLiteral("自动记录时间必须是0到65535之间的数字（秒）"));
    if (const auto *refusal = refusalOf(checked))
        return *refusal;
    return quint16(std::get<int>(checked));
}

Checked<std::uint8_t> checkStorageMode(std::optional<double> leading)
{
    return checkByte(leading, Rounding::Down, 1, 3, QStringLiteral("数据存储模式必须是1到3之间的数字"));
}

Checked<std::uint8_t> checkLcdContrast(std::optional<double> leading)
{
    return checkByte(leading, Rounding::Down, 0, 255, QStringLiteral("液晶屏对比度必须是0到255之间的数字"));
}

Checked<std::uint8_t> checkSensorCount(std::optional<double> leading)
{
    // 123 sensors make a record of 2 x 123 + 8 = 254 bytes; 124 would make 256, too long for one
    // byte.
    return checkByte(leading, Rounding::Nearest, 0, MaxRecordSensors,
                     QStringLiteral("最大传感器数必须是0到123之间的数字（一条记录最长255字节）"));
}

QString storageModeWarning()
{
    return QStringLiteral("注意：同一台仪器只能用一种存储模式进行数据存储，若更换数据存储模式，必须进行“数据处理”－“清"
                          "零”操作，否则数据会紊乱,默认存储格式为２，不建议用户对此项进行更改");
}

} // namespace vetrel
