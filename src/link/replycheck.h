#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace vetrel {

// What a request leads us to expect of its reply.
struct ReplyExpectation {
    std::uint8_t station = 0;  // request byte 0
    std::uint8_t function = 0; // request byte 1
    // Length of the whole reply when the request knows it; 0 lets the reply
    // announce it (byte 2 of a counted reply) or falls back to the threshold.
    int length = 0;
    int threshold = 1;
    int inputLimit = 0;
    // Record-memory pages end in CR LF instead of a CRC.
    bool checkCrc = true;
    // A reply must come from the station asked; never checked for the
    // parameter address 0xFA, which every recorder answers with its own
    // address, or the broadcast address 0.
    bool checkStation = true;

    static ReplyExpectation forRequest(const QByteArray &request, int threshold, int inputLimit);
};

enum class ReplyFault {
    None,
    BadCrc,        // the CRC at the end does not match
    WrongStation,  // value: the station the reply names
    Exception,     // value: the exception code
    WrongFunction, // value: the function byte of the reply
};

struct ReplyVerdict {
    ReplyFault fault = ReplyFault::None;
    std::uint8_t value = 0;
    bool sound() const { return fault == ReplyFault::None; }
    bool operator==(const ReplyVerdict &) const = default;
};

// Length of the whole reply, judged from the bytes received so far: an
// exception frame is 5 bytes; a reply of a function that carries a byte
// count (register reads, parameter commands, serial numbers) is 5 plus that
// count, bounded by the larger of threshold and input limit so that a garbled
// count does not wait for bytes that never come; otherwise the request's
// length or the threshold.
int expectedReplyLength(const ReplyExpectation &expect, const QByteArray &head);

// Checks a whole reply (exactly expectedReplyLength bytes): the CRC first,
// since nothing else in a damaged frame is worth reading, then station,
// exception and function.
ReplyVerdict checkReply(const ReplyExpectation &expect, const QByteArray &reply);

// The verdict as the status line names it, e.g. "应答校验错误",
// "应答来自站号 2", "设备返回异常码 02"; empty for a sound reply.
QString verdictText(const ReplyVerdict &verdict);

} // namespace vetrel
