#include "device/parametercommand.h"

#include "link/frame.h"

#include <cmath>

namespace vetrel {

QByteArray valueBytes(quint32 value, int width)
{
    QByteArray bytes(qMax(0, width), '\0');
    for (int i = width - 1; i >= 0; --i) {
        bytes[i] = char(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

int parameterFrameLength(const ParameterCommand &command)
{
    return 4 + command.valueWidth + command.padding + 2;
}

QByteArray parameterRequest(const ParameterCommand &command, const QByteArray &value)
{
    const int frameLength = parameterFrameLength(command);
    QByteArray buffer(frameLength + (command.trailingZero ? 1 : 0), '\0');
    buffer[0] = char(ParameterAddress);
    buffer[1] = char(ParameterFunction);
    buffer[2] = char(command.item);
    buffer[3] = char(command.operation);
    const QByteArray data =
        command.operation == Operation::Read ? valueBytes(command.readArgument, command.valueWidth) : value;
    for (int i = 0; i < command.valueWidth && i < data.size(); ++i)
        buffer[4 + i] = data[i];
    putCrc(buffer, frameLength - 3);
    return buffer;
}

CommandLink::Request linkRequest(const ReplyWait &wait, const QByteArray &buffer, int frameLength)
{
    return {.command = wait.pendingCommand,
            .buffer = buffer,
            .frameLength = frameLength,
            .inputLimit = wait.inputLimit ? wait.inputLimit(buffer) : std::nullopt,
            .threshold = wait.threshold,
            .clearInput = wait.clearInput};
}

CommandLink::Request linkRequest(const ParameterCommand &command, const QByteArray &value)
{
    return linkRequest(command.reply, parameterRequest(command, value), parameterFrameLength(command));
}

bool sendRequest(CommandLink &link, const ReplyWait &wait, const QByteArray &buffer, int frameLength)
{
    return link.request(linkRequest(wait, buffer, frameLength)) == SendOutcome::Written;
}

bool sendParameter(CommandLink &link, const ParameterCommand &command, const QByteArray &value)
{
    return link.request(linkRequest(command, value)) == SendOutcome::Written;
}

std::optional<std::uint8_t> replyByte(const QByteArray &rxBytes, int index)
{
    if (index < 0 || index >= rxBytes.size())
        return std::nullopt;
    return std::uint8_t(rxBytes[index]);
}

bool hasParameterData(const QByteArray &rxBytes, std::uint8_t dataCount)
{
    return rxBytes.size() >= 3 + dataCount && std::uint8_t(rxBytes[1]) == ParameterFunction &&
           std::uint8_t(rxBytes[2]) == dataCount;
}

Checked<int> checkWholeNumber(std::optional<double> leading, Rounding rounding, int min, int max,
                              const QString &message)
{
    if (!leading)
        return Refusal{message};
    const double whole = rounding == Rounding::Nearest ? std::round(*leading) : std::floor(*leading);
    // Compared as doubles first: a huge number must not overflow the int.
    if (!(whole >= min && whole <= max))
        return Refusal{message};
    return int(whole);
}

} // namespace vetrel
