#pragma once

#include "core/refusal.h"
#include "link/commandlink.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

namespace vetrel {

// How the link waits for the reply to one request. The input limit is a
// rule over the request frame, since a few commands work it out from the
// value they send; nothing from the rule leaves the previous limit in force.
using InputLimitRule = std::optional<quint16> (*)(const QByteArray &frame);

template <quint16 N>
std::optional<quint16> limitOf(const QByteArray &)
{
    return N;
}
inline std::optional<quint16> keepLimit(const QByteArray &)
{
    return std::nullopt;
}

struct ReplyWait {
    Command pendingCommand = Command::None; // None: no handler acts on the reply
    int threshold = 1;
    InputLimitRule inputLimit = keepLimit;
    // Whether the send step clears what is already buffered; left in place,
    // it would count as the start of the reply.
    bool clearInput = true;
};

inline constexpr std::uint8_t ParameterAddress = 0xFA;
inline constexpr std::uint8_t ParameterFunction = 0x25;
enum class Operation : std::uint8_t { Read = 0x00, Write = 0x01 };

// One parameter read or write, as one row of a table: FA 25 item operation,
// the value (valueWidth bytes, high byte first), padding zero bytes, the CRC
// and, where the recorder expects it, one more byte 0x00 that is written but
// not shown as part of the frame.
struct ParameterCommand {
    std::uint8_t item = 0;
    Operation operation = Operation::Read;
    int valueWidth = 2;
    std::uint16_t readArgument = 0; // the value a read carries
    int padding = 0;
    bool trailingZero = false;
    ReplyWait reply{};
};

// The value as width bytes, high byte first.
QByteArray valueBytes(quint32 value, int width);

// The bytes written for a row: a read carries its readArgument, a write the
// given value (exactly valueWidth bytes; fewer are zero-filled at the end,
// more are cut).
QByteArray parameterRequest(const ParameterCommand &command, const QByteArray &value = {});
// Bytes of the frame proper, without a trailing 0x00.
int parameterFrameLength(const ParameterCommand &command);

// What the send step needs for a built request.
CommandLink::Request linkRequest(const ReplyWait &wait, const QByteArray &buffer, int frameLength = -1);
CommandLink::Request linkRequest(const ParameterCommand &command, const QByteArray &value = {});

// The common road: begin the command (txtState emptied, live values stale,
// pendingCommand set, commandHex emptied), then the send step. True when the
// request was written.
bool sendRequest(CommandLink &link, const ReplyWait &wait, const QByteArray &buffer, int frameLength = -1);
bool sendParameter(CommandLink &link, const ParameterCommand &command, const QByteArray &value = {});

// The byte at index of a reply, nothing when the reply is shorter.
std::optional<std::uint8_t> replyByte(const QByteArray &rxBytes, int index);
// A read reply's header: byte 1 is 0x25 and byte 2 the data count; the data
// from byte 3 must have arrived whole.
bool hasParameterData(const QByteArray &rxBytes, std::uint8_t dataCount);

// Whole numbers taken from a box's leading number (nothing: the text does
// not begin with a number), rounded to the nearest or down, and
// refused with message outside min .. max.
enum class Rounding { Nearest, Down };
Checked<int> checkWholeNumber(std::optional<double> leading, Rounding rounding, int min, int max,
                              const QString &message);

} // namespace vetrel
