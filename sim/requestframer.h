#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace vetrel::sim {

// What the framer made of the bytes it was fed, in line order.
struct FramerEvent {
    enum Kind {
        Frame,   // a complete request with a good CRC
        Garbage, // bytes dropped while looking for the next request
        Padding, // the single 0x00 some senders put after a request
    };
    Kind kind = Frame;
    QByteArray bytes;
};

// Cuts the byte stream from the line into requests. The length of a request
// follows from its function code and, for the recorder's own commands, from
// the item and operation bytes; a request whose CRC does not match, or whose
// function is unknown, costs one byte and the search starts again at the next.
// Pure: no timers, no I/O.
class RequestFramer {
public:
    QList<FramerEvent> feed(QByteArrayView bytes);

    // The line went quiet with a request still incomplete: give up on it.
    // Any whole request found inside the stalled bytes is still returned.
    QList<FramerEvent> flush();

    bool hasPartial() const { return !m_buffer.isEmpty(); }

    // Length of the request that begins with head: > 0 the full length,
    // 0 more bytes are needed to tell, -1 no request begins like this.
    static int expectedLength(QByteArrayView head);

private:
    QList<FramerEvent> drain(bool force);
    static void addDropped(QList<FramerEvent> &events, char byte);

    QByteArray m_buffer;
    bool m_afterFrame = false;
};

} // namespace vetrel::sim
