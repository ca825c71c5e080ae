#pragma once

#include "device/parametercommand.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace vetrel {

// The recorder answers the parameter address 0xFA whatever its own address
// and puts its own address in byte 0 of the reply: the address read is the
// maximum-sensors read with 00 01 and takes byte 0. What is buffered is
// cleared first: left-over bytes in front of the reply would be read as the
// address.
inline constexpr ParameterCommand AddressRead{
    .item = 0x02,
    .readArgument = 0x0001,
    .reply = {.pendingCommand = Command::AddressRead, .threshold = 6, .inputLimit = limitOf<7>}};

// The change asks for 2 x new address + 5 bytes.
std::optional<quint16> addressChangeLimit(const QByteArray &frame);

// A Modbus write of register 0x0B00 at the current address. No handler acts
// on the reply; it is only shown and checked. What is buffered is cleared
// first, as for the read: left-over bytes in front of the echo would fail
// its CRC and report a change the recorder made as a bad reply.
inline constexpr ReplyWait AddressChangeWait{
    .pendingCommand = Command::None, .threshold = 8, .inputLimit = addressChangeLimit};
QByteArray addressChangeRequest(std::uint8_t current, std::uint8_t next);

std::optional<std::uint8_t> decodeAddressReply(const QByteArray &rxBytes);

// Both boxes are checked before the change is sent. The current address may
// not be 0, the Modbus broadcast, which every recorder on the line would
// obey. The new one lies in the Modbus station range 1 to 247.
Checked<std::uint8_t> checkCurrentAddress(std::optional<double> leading);
Checked<std::uint8_t> checkNewAddress(std::optional<double> leading);

} // namespace vetrel
