#pragma once

#include "device/parametercommand.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>
#include <optional>

namespace vetrel {

// The factory date (year within the century, month, day: plain unsigned
// bytes, not BCD) and the factory number (16 bits, high byte first).
struct FactoryInfo {
    int year = 0;
    int month = 0;
    int day = 0;
    int number = 0;
    bool operator==(const FactoryInfo &) const = default;
    // The factory date in full: the recorder keeps the year within 2000.
    QDate date() const { return QDate(2000 + year, month, day); }
};

// The write asks for 255 x year + 2 x month + 5 bytes.
std::optional<quint16> factoryWriteLimit(const QByteArray &frame);

inline constexpr ParameterCommand FactoryRead{
    .item = 0x04,
    .readArgument = 0x0005,
    .reply = {.pendingCommand = Command::IntervalWriteOrFactory, .threshold = 10, .inputLimit = limitOf<15>}};
// The reply to the write goes through the read's handler: an answer in the
// read layout refreshes the boxes.
inline constexpr ParameterCommand FactoryWrite{
    .item = 0x04,
    .operation = Operation::Write,
    .valueWidth = 5,
    .reply = {.pendingCommand = Command::IntervalWriteOrFactory, .threshold = 10, .inputLimit = factoryWriteLimit}};

QByteArray factoryValue(const FactoryInfo &info);

// Bytes 3 to 7 of a reply of at least 8 bytes whose byte 1 is 0x25 and
// byte 2 says seven data bytes; the reply may stop before its last bytes,
// which are not used.
std::optional<FactoryInfo> decodeFactoryReply(const QByteArray &rxBytes);

// txtProductTime_0 .. _3: year, month, day, number.
inline constexpr int FactoryBoxCount = 4;
using FactoryTexts = std::array<QString, FactoryBoxCount>;
FactoryTexts factoryTexts(const FactoryInfo &info);
// "当前日期": the PC's date, and number 1.
FactoryTexts factoryTextsFromDate(const QDate &date);

// The four range checks, in this order; the first that fails refuses the
// write. Each box counts as the whole part of its leading number, 0 when
// the text does not begin with one.
Checked<FactoryInfo> checkFactoryInfo(const std::array<std::optional<double>, FactoryBoxCount> &leading);

} // namespace vetrel
