/*
 * Builds the address change frame, works out its reply limit, reads the address from a reply and
 * checks both address inputs.
 */
#include "device/addressframes.h"

#include "link/frame.h"

namespace vetrel {

namespace {

Checked<std::uint8_t> checkAddress(std::optional<double> leading, int min, int max, const QString &message)
{
    const Checked<int> checked = checkWholeNumber(leading, Rounding::Down, min, max, message);
    if (const auto *refusal = refusalOf(checked))
        return *refusal;
    // Both callers' ranges end at or below 255, so the cast loses nothing.
    return std::uint8_t(std::get<int>(checked));
}

} // namespace

std::optional<quint16> addressChangeLimit(const QByteArray &frame)
{
    // Byte 5 holds the new address: 10 gives 25, and 247 gives 499, too large for one byte.
    // Without that byte the limit is 5.
    return quint16(2 * replyByte(frame, 5).value_or(0) + 5);
}

QByteArray addressChangeRequest(std::uint8_t current, std::uint8_t next)
{
    return buildRequest({current, 0x06, 0x0B, 0x00, 0x00, next}, 8);
}

std::optional<std::uint8_t> decodeAddressReply(const QByteArray &rxBytes)
{
    return replyByte(rxBytes, 0);
}

Checked<std::uint8_t> checkCurrentAddress(std::optional<double> leading)
{
    return checkAddress(leading, 1, 255, QStringLiteral("当前地址必须是1到255之间的数字"));
}

Checked<std::uint8_t> checkNewAddress(std::optional<double> leading)
{
    return checkAddress(leading, 1, 247, QStringLiteral("新地址必须是1到247之间的数字"));
}

} // namespace vetrel
