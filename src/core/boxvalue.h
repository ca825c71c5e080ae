#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace vetrel {

// The number at the start of a box's text (leading blanks skipped, optional
// sign, digits, decimal point, exponent), or nothing when the text does not
// begin with a number.
std::optional<double> leadingNumber(const QString &text);

// The same, 0 when the text does not begin with a number.
double leadingValue(const QString &text);

// The leading value rounded down to a whole number, or nothing when the text
// does not begin with a number or the value lies outside min .. max.
std::optional<int> wholeNumberIn(const QString &text, int min, int max);

// A request byte typed into a box: the leading decimal value rounded down,
// nothing when the text is not a number or lies outside 0 .. 255.
std::optional<std::uint8_t> requestByteIn(const QString &text);

// The cyclic period in milliseconds: a whole number from 0 to 65535.
std::optional<int> timerPeriodIn(const QString &text);

} // namespace vetrel
