#pragma once

#include <cstdint>

namespace vetrel::sim {

// Packed decimal as the recorder's clock chip keeps it: tens in the high nibble.
constexpr std::uint8_t toBcd(int value)
{
    return std::uint8_t(((value / 10) % 10) << 4 | (value % 10));
}

// -1 when the byte is not two decimal digits.
constexpr int fromBcd(std::uint8_t b)
{
    const int hi = b >> 4;
    const int lo = b & 0x0F;
    return (hi > 9 || lo > 9) ? -1 : hi * 10 + lo;
}

} // namespace vetrel::sim
