#include "sim/requestframer.h"

#include "link/frame.h"

#include <cstdint>

namespace vetrel::sim {

namespace {

// Bytes before the CRC of a write (operation 0x01 or 0x02) of the recorder's
// parameter command, by item; 0 for items it does not know.
int parameterWriteDataLength(std::uint8_t item)
{
    switch (item) {
    case 0x01: return 11; // clock: seven BCD bytes
    case 0x02: return 5;  // maximum sensor number: one byte, no padding
    case 0x03: return 6;  // recording interval
    case 0x04: return 9;  // factory date and number
    case 0x05: return 6;  // sensor search
    case 0x06: return 8;  // record count and pointer
    case 0x07: return 6;  // storage mode
    case 0x08: return 6;  // LCD contrast
    default: return 0;
    }
}

} // namespace

int RequestFramer::expectedLength(QByteArrayView head)
{
    if (head.size() < 2)
        return 0;
    const auto function = std::uint8_t(head[1]);
    switch (function) {
    case 0x03: // register reads
    case 0x04:
    case 0x05: // memory reads, first and second bank
    case 0x07:
    case 0x06: // write single register
    case 0x23: // serial-number read
        return 8;
    case 0x22: // identify (0x01) or serial-number write (0x0C)
        if (head.size() < 3)
            return 0;
        if (std::uint8_t(head[2]) == 0x01)
            return 8;
        if (std::uint8_t(head[2]) == 0x0C)
            return 14;
        return -1;
    case 0x25: {
        if (head.size() < 4)
            return 0;
        const auto item = std::uint8_t(head[2]);
        const auto operation = std::uint8_t(head[3]);
        const int data = parameterWriteDataLength(item);
        if (data == 0)
            return -1;
        if (operation == 0x00)
            return 8;
        if (operation == 0x01 || (operation == 0x02 && item == 0x06))
            return data + 2;
        return -1;
    }
    default: return -1;
    }
}

void RequestFramer::addDropped(QList<FramerEvent> &events, char byte)
{
    if (!events.isEmpty() && events.last().kind == FramerEvent::Garbage)
        events.last().bytes.append(byte);
    else
        events.append({FramerEvent::Garbage, QByteArray(1, byte)});
}

QList<FramerEvent> RequestFramer::feed(QByteArrayView bytes)
{
    m_buffer.append(bytes.data(), bytes.size());
    return drain(false);
}

QList<FramerEvent> RequestFramer::flush()
{
    return drain(true);
}

QList<FramerEvent> RequestFramer::drain(bool force)
{
    QList<FramerEvent> events;
    while (!m_buffer.isEmpty()) {
        // Address 0 is the broadcast address, which the recorder never
        // serves, so a zero right after a request can only be padding.
        if (m_afterFrame && m_buffer.front() == '\0') {
            events.append({FramerEvent::Padding, QByteArray(1, '\0')});
            m_buffer.remove(0, 1);
            m_afterFrame = false;
            continue;
        }
        m_afterFrame = false;
        const int length = expectedLength(m_buffer);
        if (length == 0 || (length > 0 && m_buffer.size() < length)) {
            if (!force)
                break;
            addDropped(events, m_buffer.front());
            m_buffer.remove(0, 1);
            continue;
        }
        if (length > 0) {
            const Crc crc = Crc16(m_buffer, length - 3);
            if (std::uint8_t(m_buffer[length - 2]) == crc.crcLow && std::uint8_t(m_buffer[length - 1]) == crc.crcHigh) {
                events.append({FramerEvent::Frame, m_buffer.left(length)});
                m_buffer.remove(0, length);
                m_afterFrame = true;
                continue;
            }
        }
        addDropped(events, m_buffer.front());
        m_buffer.remove(0, 1);
    }
    return events;
}

} // namespace vetrel::sim
