#pragma once

#include "device/parametercommand.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

namespace vetrel {

// The seven clock boxes txtTime_0 .. txtTime_6, indexed as the boxes are.
enum class ClockBox : int { Second = 0, Minute = 1, Hour = 2, Weekday = 3, Day = 4, Month = 5, Year = 6 };
// Position of a box in ClockTexts and in the box array.
constexpr std::size_t boxIndex(ClockBox box)
{
    return std::size_t(box);
}
inline constexpr int ClockBoxCount = 7;
using ClockTexts = std::array<QString, ClockBoxCount>;

// The clock as it travels in both directions: second, minute, hour, day of
// the month, month, day of the week, year within the century, all BCD.
using ClockWire = std::array<std::uint8_t, ClockBoxCount>;
// Box of each wire position.
inline constexpr std::array<ClockBox, ClockBoxCount> ClockWireBoxes = {
    ClockBox::Second, ClockBox::Minute,  ClockBox::Hour, ClockBox::Day,
    ClockBox::Month,  ClockBox::Weekday, ClockBox::Year};

// FA 25 01 00 00 08 and the CRC.
inline constexpr ParameterCommand ClockRead{
    .item = 0x01,
    .readArgument = 0x0008,
    .reply = {.pendingCommand = Command::ClockRead, .threshold = 12, .inputLimit = limitOf<21>}};
// FA 25 01 01, the seven clock bytes and the CRC: 13 bytes. No handler acts
// on the reply; it is only shown.
inline constexpr ParameterCommand ClockWrite{
    .item = 0x01,
    .operation = Operation::Write,
    .valueWidth = ClockBoxCount,
    .reply = {.pendingCommand = Command::None, .threshold = 12, .inputLimit = limitOf<12>}};

QByteArray clockValue(const ClockWire &clock);

// The clock bytes of a read reply (bytes 3 to 9), when byte 1 is 0x25 and
// byte 2 says seven data bytes follow; nothing for any other or a short
// reply.
std::optional<ClockWire> decodeClockReply(const QByteArray &rxBytes);

// A box shows its byte's hex digits without leading zeros, so a BCD byte
// reads as the decimal digits it carries (0x07 as 7, 0x1A as 1A).
QString clockBoxText(std::uint8_t b);
ClockTexts clockTextsFromWire(const ClockWire &clock);

// The boxes filled from the PC clock: decimal numbers, weekday 1 = Sunday
// to 7 = Saturday, year minus 2000.
ClockTexts clockTextsFromDateTime(const QDateTime &now);

// What the user typed, checked before it is written: the six visible boxes
// must hold BCD digits of a real date and time (the message names the box
// otherwise). The hidden weekday box goes out as its hex digits, so the
// recorder's own value is written back unchanged; when it holds nothing
// usable the weekday of the typed date is sent. Given the clock whose
// weekday the box holds (read or taken from the PC), a weekday still as
// shown moves on by the days from that clock's date to the date typed, in
// the recorder's own count.
// The refusal's field is the ClockBox it names.
Checked<ClockWire> clockWireFromTexts(const ClockTexts &texts, const std::optional<ClockWire> &shown = std::nullopt);

} // namespace vetrel
