#pragma once

#include "link/commandlink.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace vetrel {

// The live read is a standard Modbus register read: station, function,
// start register and count of 16-bit values, as typed by the operator.
struct LiveRequest {
    std::uint8_t station = 1;
    std::uint8_t function = 4;
    std::uint8_t start = 0;
    std::uint8_t count = 2;
};

inline constexpr int LiveFrameLength = 8;
// The live read never writes the last two value boxes.
inline constexpr int LiveWrittenBoxes = 30;

// Station, function, 0x00, start, 0x00, count, CRC low, CRC high.
QByteArray liveReadRequest(const LiveRequest &request);

// The live read as the link sends it: input limit, threshold and the
// length of the whole reply all liveReplyLength(count), so that a reply
// with fewer values is cut short or fails its CRC, never read past its end.
CommandLink::Request liveLinkRequest(const LiveRequest &request);

// Bytes of the reply to a read of count values: address, function, byte
// count, two bytes per value and the CRC. Also the reply threshold.
int liveReplyLength(int count);

// A reply value as shown in its box: 0xFFFF (no sensor) is "0", up to 40000
// hundredths of a degree, above that a negative number in two's complement.
QString decodeLiveValue(std::uint16_t v);

// The box of the first value: station 0 and 1 fill from box 1#, every
// further station is two boxes on.
int liveDisplayStart(int station);

// Walks the values of a reply: value j sits at bytes 3 + 2j (high) and
// 4 + 2j (low), for as many values as the input limit holds, never past the
// bytes actually received. The box position wraps to 0 beyond the last
// written box. Returns how many values were placed.
template <typename Place>
int placeLiveValues(const QByteArray &rxBytes, int inputLimit, int station, Place &&place)
{
    int p = liveDisplayStart(station);
    int placed = 0;
    for (qsizetype k = 3; k <= inputLimit - 3 && k + 1 < rxBytes.size(); k += 2) {
        if (p >= LiveWrittenBoxes)
            p = 0;
        const auto high = std::uint8_t(rxBytes[k]);
        const auto low = std::uint8_t(rxBytes[k + 1]);
        place(p, std::uint16_t(high << 8 | low));
        ++p;
        ++placed;
    }
    return placed;
}

} // namespace vetrel
