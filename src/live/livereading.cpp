/*
 * Builds the frame for a live read, states how long its reply must be and turns reply words into
 * text. liveLinkRequest draws the frame and the expected reply length from the same count, so the
 * two cannot disagree.
 */
#include "live/livereading.h"

#include "link/frame.h"

#include <cmath>

namespace vetrel {

QByteArray liveReadRequest(const LiveRequest &request)
{
    return buildRequest({request.station, request.function, 0x00, request.start, 0x00, request.count}, LiveFrameLength);
}

CommandLink::Request liveLinkRequest(const LiveRequest &request)
{
    const int length = liveReplyLength(request.count);
    return {.command = Command::LiveRead,
            .buffer = liveReadRequest(request),
            .frameLength = LiveFrameLength,
            .inputLimit = quint16(length),
            .threshold = length,
            .lamp = Lamp::Yellow,
            .replyLength = length};
}

int liveReplyLength(int count)
{
    return 2 * count + 5;
}

QString decodeLiveValue(std::uint16_t v)
{
    if (v == 0xFFFF)
        return QStringLiteral("0");
    // Integer arithmetic, so that no hundredth is lost to binary fractions.
    const int hundredths = v <= 40000 ? int(v) : int(v) - 65536;
    // The sign is added apart, since -50 / 100 is 0 and would lose it: 65486 gives -50, shown as
    // "-0.50".
    const int magnitude = std::abs(hundredths);
    return QStringLiteral("%1%2.%3")
        .arg(hundredths < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

int liveDisplayStart(int station)
{
    // Station 16 gives 30, which placeLiveValues wraps to box 0.
    return station == 0 ? 0 : (station - 1) * 2;
}

} // namespace vetrel
