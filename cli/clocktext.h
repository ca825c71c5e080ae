#pragma once

#include "device/clockframes.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <variant>

namespace vetrel::cli {

// The device clock's face, read the way its boxes show it (each byte's hex
// digits as decimal digits, the year 2000-based), as a time of no zone (UTC
// by Qt's reckoning); nothing when a field is not BCD or the date or time
// does not exist.
std::optional<QDateTime> clockDateTime(const ClockWire &clock);

// "2015-10-12 14:30:05".
QString dateTimeText(const QDateTime &time);
// A local time with its offset from UTC, "2015-10-12T14:30:05+08:00", for
// the JSON lines.
QString isoTime(const QDateTime &time);

// The device clock against the computer's, in whole seconds: positive when
// the device is ahead.
qint64 clockOffsetSeconds(const QDateTime &device, const QDateTime &computer);
// "快 5 秒", "慢 2 分 3 秒", "与电脑一致".
QString offsetText(qint64 seconds);

// The value of clock --set: "now", or the face "yyyy-MM-dd HH:mm:ss" to
// set, of no zone, that the recorder can hold (years 2000 to 2099). Now is
// marked by an empty date and time.
struct ClockSetting {
    bool now = false;
    QDateTime time;
};
std::variant<ClockSetting, QString> parseClockSetting(const QString &text);

// The bytes a clock write sends for a time, by the same road as the
// window's "当前时间" and "写时钟".
std::variant<ClockWire, QString> clockWireFor(const QDateTime &time);

} // namespace vetrel::cli
