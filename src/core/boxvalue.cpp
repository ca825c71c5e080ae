/*
 * Turns the text of input boxes into numbers. One scanner finds the number a text begins with, and
 * the other functions add their own rounding and range rules to its result.
 */
#include "core/boxvalue.h"

#include <cmath>

namespace vetrel {

std::optional<double> leadingNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    // Counts digits on both sides of the point, so "5." and ".5" are numbers but "-" and "." are
    // not.
    qsizetype digits = 0;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
        ++i, ++digits;
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        // The exponent is tried with a second index and taken only if it has digits: "5e3" gives
        // 5000, "5e+" gives 5.
        qsizetype j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        const qsizetype expStart = j;
        while (j < n && text[j] >= QLatin1Char('0') && text[j] <= QLatin1Char('9'))
            ++j;
        if (j > expStart)
            i = j;
    }
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    // Refuses numbers too large for a double, such as "1e999".
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double leadingValue(const QString &text)
{
    return leadingNumber(text).value_or(0.0);
}

std::optional<int> wholeNumberIn(const QString &text, int min, int max)
{
    const std::optional<double> value = leadingNumber(text);
    if (!value)
        return std::nullopt;
    // Rounds down, not toward zero: "-0.5" becomes -1 and fails a minimum of 0. Comparing as
    // double keeps the cast to int within range.
    const double whole = std::floor(*value);
    if (whole < min || whole > max)
        return std::nullopt;
    return int(whole);
}

std::optional<std::uint8_t> requestByteIn(const QString &text)
{
    const std::optional<int> value = wholeNumberIn(text, 0, 255);
    if (!value)
        return std::nullopt;
    return std::uint8_t(*value);
}

std::optional<int> timerPeriodIn(const QString &text)
{
    const std::optional<double> value = leadingNumber(text);
    // A fraction is refused here, not rounded: "100.5" gives nothing, "1e3" gives 1000.
    if (!value || *value != std::floor(*value) || *value < 0 || *value > 65535)
        return std::nullopt;
    return int(*value);
}

} // namespace vetrel
