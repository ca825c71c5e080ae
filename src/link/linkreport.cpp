/*
 * Judges and words what became of a command. failed() and text() each switch on kind and consult
 * the other fields only where that kind uses them, so whoever fills a report must set kind to
 * match. directionText labels the entries of the traffic log.
 */
#include "link/linkreport.h"

#include <QStringList>

namespace vetrel {

bool LinkReport::failed() const
{
    switch (kind) {
    // The waiting text also carries the news that the previous command went unanswered, and only
    // that makes it a failure.
    case Kind::Waiting: return previousUnanswered;
    case Kind::Reply: return late || !verdict.sound() || extraBytes > 0;
    case Kind::NotSent:
    case Kind::WriteFailed:
    case Kind::NoReply:
    case Kind::Incomplete:
    case Kind::Busy:
    case Kind::LateDrained: return true;
    }
    return true;
}

QString LinkReport::text() const
{
    QString subject = command.isEmpty() ? QStringLiteral("命令") : command;
    if (!commandHex.isEmpty())
        subject += QStringLiteral(" (%1)").arg(commandHex);
    const QString early = superseded ? QStringLiteral("（未到超时即发出了下一条命令）") : QString();
    switch (kind) {
    case Kind::Waiting:
        return QStringLiteral("等待应答：%1%2")
            .arg(subject, previousUnanswered ? QStringLiteral("；上一条命令无应答") : QString());
    case Kind::NotSent: return QStringLiteral("串口未打开，命令未发送：%1").arg(subject);
    case Kind::WriteFailed: return QStringLiteral("写入串口失败，命令未发送：%1").arg(subject);
    case Kind::NoReply: return QStringLiteral("无应答：%1%2").arg(subject, early);
    case Kind::Incomplete:
        // The numbers fill %1 and %2 first; the last call fills %3 and %4 in one pass, so a
        // percent sign in subject is not taken for a placeholder.
        return QStringLiteral("应答不完整（收到 %1 字节，应为 %2 字节）：%3%4")
            .arg(received)
            .arg(expected)
            .arg(subject, early);
    case Kind::Busy: return QStringLiteral("正在读取数据，命令未发送：%1").arg(subject);
    case Kind::LateDrained: return QStringLiteral("上一条命令的迟到应答已丢弃：%1").arg(subject);
    case Kind::Reply: {
        // Facts add up under the same three conditions failed() tests: a late reply with 2 extra
        // bytes names both, and the normal wording appears only when none holds.
        QStringList facts;
        if (late)
            facts << QStringLiteral("应答迟到（%1 毫秒）").arg(elapsedMs);
        if (!verdict.sound())
            facts << verdictText(verdict);
        if (extraBytes > 0)
            facts << QStringLiteral("应答后多出 %1 字节").arg(extraBytes);
        if (facts.isEmpty())
            facts << QStringLiteral("应答正常");
        return QStringLiteral("%1：%2").arg(facts.join(QStringLiteral("，")), subject);
    }
    }
    return subject;
}

QString directionText(TrafficEntry::Direction direction)
{
    switch (direction) {
    case TrafficEntry::Direction::Sent: return QStringLiteral("发送");
    case TrafficEntry::Direction::Received: return QStringLiteral("接收");
    case TrafficEntry::Direction::Event: return QStringLiteral("——");
    }
    return {};
}

} // namespace vetrel
