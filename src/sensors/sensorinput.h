#pragma once

#include "core/refusal.h"
#include "sensors/sensorframes.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace vetrel {

// The eight byte boxes txtSenseSn_0 .. txtSenseSn_7, as hex text.
inline constexpr int SerialBoxCount = 8;
using SerialBoxes = std::array<QString, SerialBoxCount>;

// Labels the messages name the boxes by.
QString addressLabel();      // 设备地址
QString sensorNumberLabel(); // 传感器编号 (txtSensorReadID, TXTsensorID)
QString sensorIndexLabel();  // 传感器序号 (txtObjSensorid)

// A whole number in decimal: optional blanks around, an optional sign,
// digits and nothing else. Far larger magnitudes are held at +-10^12 so
// that range checks stay simple.
std::optional<qint64> wholeNumber(const QString &text);

// An address or sensor-number box: a whole number from 0 to 255;
// "<label>必须是0到255之间的数字" otherwise.
Checked<std::uint8_t> checkRequestByte(const QString &text, const QString &label);

// The next-sensor box of the serial read takes any whole number (the read
// itself folds 0 and less to 1 and ends above 30); only text that is no
// whole number is refused.
Checked<qint64> checkSensorStep(const QString &text, const QString &label);

// A timer interval in milliseconds, 0 to 65535 (0 leaves the timer idle).
Checked<int> checkInterval(const QString &text);

// One byte box: one or more hex digits, at most FF.
std::optional<std::uint8_t> hexByte(const QString &text);
// The eight boxes; the message names the first bad box from the left.
Checked<SerialBytes> checkSerialBoxes(const SerialBoxes &boxes);

// A listed serial number split at single blanks, parts 0 to 7 with their
// blanks removed; nothing when it has fewer than eight parts.
std::optional<SerialBoxes> serialBoxesFrom(const QString &serial);
// What the write commands report for such a serial number.
QString shortSerialRefusal(int sensor);

} // namespace vetrel
