#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace vetrel {

// Result of one Crc16 call: the two bytes a request carries after its data,
// low byte first on the wire.
struct Crc {
    std::uint8_t crcLow = 0;
    std::uint8_t crcHigh = 0;
};

// CRC-16/MODBUS: width 16, reflected polynomial 0xA001 (0x8005 unreflected),
// initial value 0xFFFF, input and output reflected, no final XOR.
// Covers buffer[0] .. buffer[lastIndex] inclusive; bytes beyond the buffer
// are never read (a lastIndex past the end is clamped).
Crc Crc16(const QByteArray &buffer, int lastIndex);

// Computes the CRC over buffer[0..lastIndex] and stores it at lastIndex + 1
// (low) and lastIndex + 2 (high), growing the buffer if it is too short.
void putCrc(QByteArray &buffer, int lastIndex);

// Two upper-case hex digits, "00" to "FF".
QString FormatHex(std::uint8_t b);

// The sent-command rendering: each byte as two hex digits followed by a blank,
// for the first frameLength bytes only (a request buffer may be one byte
// longer than its frame).
QString renderCommand(const QByteArray &buffer, int frameLength);

// The received-frame rendering: for each byte a blank and two hex digits, so
// byte k starts at character 3k + 2 counting from 1.
QString renderReceived(const QByteArray &bytes);

// Builds a zero-filled request buffer of arrayLength bytes from the given
// data bytes and appends the CRC right after them.
QByteArray buildRequest(std::initializer_list<std::uint8_t> data, int arrayLength);

} // namespace vetrel
