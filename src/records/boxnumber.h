#pragma once

#include "core/boxvalue.h"

#include <QString>
#include <QtGlobal>
#include <cmath>

namespace vetrel {

// The number a box's text begins with, rounded down to a whole number (0
// when the text does not begin with one), held within +-10^12 so that no product of it overflows:
// every box of the record memory that holds a larger number is refused or
// reads past the memory anyway.
inline qint64 boxWholeNumber(const QString &text)
{
    constexpr double Bound = 1e12;
    const double value = std::floor(leadingValue(text));
    if (!(value < Bound))
        return qint64(Bound);
    if (!(value > -Bound))
        return -qint64(Bound);
    return qint64(value);
}

} // namespace vetrel
