#pragma once

#include "link/replycheck.h"

#include <QByteArray>
#include <QString>

namespace vetrel {

// What became of a command, for the status line.
struct LinkReport {
    enum class Kind {
        Waiting,     // written, the reply is awaited
        NotSent,     // the port is closed
        WriteFailed, // the port refused the bytes
        Reply,       // the whole reply came (verdict, late, extraBytes)
        NoReply,     // nothing came within the reply timeout
        Incomplete,  // part of the reply came within the timeout
        Busy,        // refused: a run holds the line
        LateDrained, // the late answer to an earlier request, thrown away
    };

    Kind kind = Kind::Waiting;
    QString command;    // the command's name, e.g. "读取时钟"
    QString commandHex; // its frame as hex, without the trailing blank
    ReplyVerdict verdict;
    bool late = false;    // the reply came after the timeout had been reported
    qint64 elapsedMs = 0; // from the send to the whole reply
    int received = 0;     // Incomplete: bytes that came
    int expected = 0;     // Incomplete: bytes of the whole reply
    int extraBytes = 0;   // bytes after the whole reply, until the next command
    // NoReply or Incomplete: the next command went out before the timeout.
    bool superseded = false;
    // Waiting: the command before this one got no whole reply.
    bool previousUnanswered = false;

    // Something the user should look at (no reply, a bad or late reply,
    // nothing sent).
    bool failed() const;
    // The status line, e.g. "无应答：读取时钟 (FA 25 01 00 00 08 59 BC)".
    QString text() const;
};

// One line of the traffic log.
struct TrafficEntry {
    enum class Direction { Sent, Received, Event };
    Direction direction = Direction::Event;
    QByteArray bytes;
    QString outcome;
    QString command{}; // the name of the command the frame belongs to, if any
};

// "发送", "接收" or "——".
QString directionText(TrafficEntry::Direction direction);

} // namespace vetrel
