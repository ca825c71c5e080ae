/*
 * Judges replies by the request they answer, without keeping any state between calls. forRequest
 * turns the request bytes into an expectation, expectedReplyLength uses it to tell how many bytes
 * to wait for, and checkReply then tests the collected frame and yields a verdict that verdictText
 * puts into words.
 */
#include "link/replycheck.h"

#include "link/frame.h"

#include <algorithm>

namespace vetrel {

namespace {

constexpr int ExceptionLength = 5;
constexpr std::uint8_t AnyStationAddress = 0xFA;

// Functions whose reply carries the number of data bytes in byte 2.
bool carriesByteCount(std::uint8_t function)
{
    switch (function) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x22:
    case 0x23:
    case 0x25: return true;
    default: return false;
    }
}

// An exception echoes the function with its top bit set: 0x03 comes back as 0x83. A requested
// function that already has that bit is excluded, since its normal echo would look the same.
bool isException(const ReplyExpectation &expect, const QByteArray &head)
{
    return expect.function < 0x80 && head.size() >= 2 && std::uint8_t(head[1]) == (expect.function | 0x80);
}

bool crcMatches(const QByteArray &frame)
{
    if (frame.size() < 3)
        return false;
    // Index of the final byte before the CRC, whose low byte comes first. In a 5-byte frame last
    // is 2, and the CRC sits in bytes 3 and 4.
    const int last = int(frame.size()) - 3;
    const Crc crc = Crc16(frame, last);
    return std::uint8_t(frame[last + 1]) == crc.crcLow && std::uint8_t(frame[last + 2]) == crc.crcHigh;
}

} // namespace

ReplyExpectation ReplyExpectation::forRequest(const QByteArray &request, int threshold, int inputLimit)
{
    ReplyExpectation expect;
    // A missing station byte becomes 0, which also switches off the station test in checkReply.
    expect.station = request.isEmpty() ? 0 : std::uint8_t(request[0]);
    expect.function = request.size() < 2 ? 0 : std::uint8_t(request[1]);
    expect.threshold = threshold;
    expect.inputLimit = inputLimit;
    return expect;
}

int expectedReplyLength(const ReplyExpectation &expect, const QByteArray &head)
{
    if (isException(expect, head))
        return ExceptionLength;
    if (expect.length > 0)
        return expect.length;
    // A threshold of 0 still yields a length of at least 1.
    const int fallback = std::max(expect.threshold, 1);
    if (expect.checkCrc && carriesByteCount(expect.function) && head.size() >= 3 &&
        std::uint8_t(head[1]) == expect.function) {
        const int announced = 5 + std::uint8_t(head[2]);
        // With threshold 1 and input limit 200, a count of 64 gives 69 bytes, while a count of 255
        // announces 260 and is cut to 200.
        return std::min(announced, std::max(fallback, expect.inputLimit));
    }
    return fallback;
}

ReplyVerdict checkReply(const ReplyExpectation &expect, const QByteArray &reply)
{
    // Determined before the CRC test because it can force that test. An empty reply is therefore
    // BadCrc when a CRC is expected and sound when none is.
    const bool exception = isException(expect, reply);
    // An exception frame always carries a CRC, even where the reply it
    // stands for would not.
    if ((expect.checkCrc || exception) && !crcMatches(reply))
        return {ReplyFault::BadCrc, 0};
    if (reply.isEmpty())
        return {};
    const auto station = std::uint8_t(reply[0]);
    if (expect.checkStation && expect.station != AnyStationAddress && expect.station != 0 && station != expect.station)
        return {ReplyFault::WrongStation, station};
    if (exception)
        return {ReplyFault::Exception, reply.size() > 2 ? std::uint8_t(reply[2]) : std::uint8_t(0)};
    if (reply.size() >= 2 && std::uint8_t(reply[1]) != expect.function)
        return {ReplyFault::WrongFunction, std::uint8_t(reply[1])};
    return {};
}

QString verdictText(const ReplyVerdict &verdict)
{
    switch (verdict.fault) {
    case ReplyFault::None: return {};
    case ReplyFault::BadCrc: return QStringLiteral("应答校验错误");
    case ReplyFault::WrongStation: return QStringLiteral("应答来自站号 %1").arg(verdict.value);
    case ReplyFault::Exception: return QStringLiteral("设备返回异常码 %1").arg(FormatHex(verdict.value));
    case ReplyFault::WrongFunction: return QStringLiteral("应答功能码 %1 与请求不符").arg(FormatHex(verdict.value));
    }
    return {};
}

} // namespace vetrel
