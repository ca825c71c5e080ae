#pragma once

#include "device/parametercommand.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace vetrel {

// The recording interval, storage mode, LCD contrast and maximum number of
// sensors: one parameter item each, read and written the same way.

// The storage-mode write asks for 255 x mode + 5 bytes.
std::optional<quint16> storageModeWriteLimit(const QByteArray &frame);

inline constexpr ParameterCommand IntervalRead{
    .item = 0x03,
    .readArgument = 0x0008,
    .reply = {.pendingCommand = Command::IntervalRead, .threshold = 7, .inputLimit = limitOf<7>}};
// Its pendingCommand is the factory information's, whose handler needs a
// longer reply: the answer to this write is only shown.
inline constexpr ParameterCommand IntervalWrite{
    .item = 0x03,
    .operation = Operation::Write,
    .valueWidth = 2,
    .trailingZero = true,
    .reply = {.pendingCommand = Command::IntervalWriteOrFactory, .threshold = 7, .inputLimit = limitOf<6>}};
inline constexpr ParameterCommand StorageModeRead{
    .item = 0x07,
    .readArgument = 0x0000,
    .reply = {.pendingCommand = Command::StorageMode, .threshold = 6, .inputLimit = limitOf<6>}};
inline constexpr ParameterCommand StorageModeWrite{
    .item = 0x07,
    .operation = Operation::Write,
    .valueWidth = 1,
    .padding = 1,
    .reply = {.pendingCommand = Command::StorageMode, .threshold = 6, .inputLimit = storageModeWriteLimit}};
inline constexpr ParameterCommand LcdContrastRead{
    .item = 0x08,
    .readArgument = 0x0000,
    .reply = {.pendingCommand = Command::LcdContrast, .threshold = 6, .inputLimit = limitOf<6>}};
// Leaves the input limit as the previous request set it.
inline constexpr ParameterCommand LcdContrastWrite{
    .item = 0x08,
    .operation = Operation::Write,
    .valueWidth = 1,
    .padding = 1,
    .reply = {.pendingCommand = Command::LcdContrast, .threshold = 6, .inputLimit = keepLimit}};
inline constexpr ParameterCommand SensorCountRead{
    .item = 0x02,
    .readArgument = 0x0008,
    .reply = {.pendingCommand = Command::MaximumSensors, .threshold = 6, .inputLimit = limitOf<21>}};
// Its pendingCommand is the record count's, whose handler needs a longer
// reply: the answer to this write is only shown.
inline constexpr ParameterCommand SensorCountWrite{
    .item = 0x02,
    .operation = Operation::Write,
    .valueWidth = 1,
    .trailingZero = true,
    .reply = {.pendingCommand = Command::CountPointer, .threshold = 6, .inputLimit = limitOf<6>}};

// Replies. The interval and the number of sensors need their header
// (0x25 and the data count) and their data whole; the storage mode and the
// contrast are byte 3 whatever the rest holds.
std::optional<quint16> decodeIntervalReply(const QByteArray &rxBytes);
std::optional<std::uint8_t> decodeStorageModeReply(const QByteArray &rxBytes);
std::optional<std::uint8_t> decodeLcdContrastReply(const QByteArray &rxBytes);
std::optional<std::uint8_t> decodeSensorCountReply(const QByteArray &rxBytes);

// A record holds 2 bytes a sensor and 8 more, and its length must fit the
// one byte the record-by-record read asks with.
inline constexpr int MaxRecordSensors = 123;

// The boxes, checked before a write; leading is the number at the start of
// the box's text (nothing when it does not begin with one). Only the three
// modes the panel lists are written: another would store the records in a
// layout that nothing describes.
// The contrast may leave the panel's 100 to 200; its effect shows on the
// LCD at once and is undone by the next write.
Checked<quint16> checkInterval(std::optional<double> leading);         // rounded, 0 .. 65535
Checked<std::uint8_t> checkStorageMode(std::optional<double> leading); // whole part, 1 .. 3
Checked<std::uint8_t> checkLcdContrast(std::optional<double> leading); // whole part, 0 .. 255
Checked<std::uint8_t> checkSensorCount(std::optional<double> leading); // rounded, 0 .. 123

// The storage-mode panel's red warning, also asked as the confirmation of a
// write that changes the mode.
QString storageModeWarning();

} // namespace vetrel
