#include "device/factoryframes.h"

namespace vetrel {

std::optional<quint16> factoryWriteLimit(const QByteArray &frame)
{
    return quint16(255 * replyByte(frame, 4).value_or(0) + 2 * replyByte(frame, 5).value_or(0) + 5);
}

QByteArray factoryValue(const FactoryInfo &info)
{
    QByteArray value;
    value.append(char(info.year));
    value.append(char(info.month));
    value.append(char(info.day));
    value.append(valueBytes(quint32(info.number), 2));
    return value;
}

std::optional<FactoryInfo> decodeFactoryReply(const QByteArray &rxBytes)
{
    if (rxBytes.size() < 8 || std::uint8_t(rxBytes[1]) != ParameterFunction || std::uint8_t(rxBytes[2]) != 0x07)
        return std::nullopt;
    const auto at = [&rxBytes](int i) { return int(std::uint8_t(rxBytes[i])); };
    return FactoryInfo{at(3), at(4), at(5), at(6) * 256 + at(7)};
}

FactoryTexts factoryTexts(const FactoryInfo &info)
{
    return {QString::number(info.year), QString::number(info.month), QString::number(info.day),
            QString::number(info.number)};
}

FactoryTexts factoryTextsFromDate(const QDate &date)
{
    return {QString::number(date.year() - 2000), QString::number(date.month()), QString::number(date.day()),
            QStringLiteral("1")};
}

Checked<FactoryInfo> checkFactoryInfo(const std::array<std::optional<double>, FactoryBoxCount> &leading)
{
    struct Range {
        int min;
        int max;
        const char16_t *message;
    };
    // The number's message names 65536, as the panel always has; two bytes
    // hold no more than 65535.
    static constexpr Range ranges[FactoryBoxCount] = {
        {11, 30, u"请输入正确的仪器出厂年份，值范围11-30"},
        {1, 12, u"请输入正确的仪器出厂月份，值范围1-12"},
        {1, 31, u"请输入正确的仪器出厂日，值范围1-31"},
        {1, 65535, u"请输入正确的仪器出厂编号，值范围1-65536"},
    };
    std::array<int, FactoryBoxCount> values{};
    for (std::size_t i = 0; i < std::size_t(FactoryBoxCount); ++i) {
        const Checked<int> checked = checkWholeNumber(leading[i].value_or(0.0), Rounding::Down, ranges[i].min,
                                                      ranges[i].max, QString::fromUtf16(ranges[i].message));
        if (const auto *refusal = refusalOf(checked))
            return *refusal;
        values[i] = std::get<int>(checked);
    }
    return FactoryInfo{values[0], values[1], values[2], values[3]};
}

} // namespace vetrel
