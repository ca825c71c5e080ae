#include "link/commandlink.h"

#include "link/frame.h"

#include <QtGlobal>

namespace vetrel {

CommandLink::CommandLink(Transport &transport, QObject *parent) : QObject(parent), m_transport(transport)
{
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, &CommandLink::replyTimedOut);
    connect(&m_transport, &Transport::bytesArrived, this, &CommandLink::bytesArrived);
    connect(&m_transport, &Transport::onComm, this, &CommandLink::receive);
    connect(&m_transport, &Transport::stateChanged, this, [this](bool open, const QString &description) {
        if (!open)
            closeExchange(false);
        emit traffic(TrafficEntry{TrafficEntry::Direction::Event, {}, description, {}}); // no command's
    });
}

bool CommandLink::registerHandler(quint16 code, QObject *context, ReplyHandler handler, const QString &name)
{
    const auto it = m_handlers.find(code);
    if (it != m_handlers.end() && it->second.context) {
        qWarning("CommandLink: pendingCommand %u already has a handler; the second one is refused", unsigned(code));
        Q_ASSERT_X(false, "CommandLink::registerHandler", "two handlers for one pendingCommand");
        return false;
    }
    m_handlers[code] = Registered{context, std::move(handler), name};
    return true;
}

QList<quint16> CommandLink::registeredCodes() const
{
    QList<quint16> codes;
    for (const auto &[code, registered] : m_handlers) {
        if (registered.context && registered.handler)
            codes << code;
    }
    return codes;
}

void CommandLink::setReceivedText(const QString &text)
{
    m_receivedText = text;
    emit receivedTextChanged(m_receivedText);
}

void CommandLink::beginCommand(quint16 pending)
{
    setReceivedText(QString());
    emit commandStarted(pending);
    m_pendingCommand = pending;
    m_commandHex.clear();
}

QString CommandLink::nameFor(const Request &request) const
{
    if (!request.name.isEmpty())
        return request.name;
    // The request's own bytes tell best what it is: one pendingCommand
    // stands for several commands (10 and 13 do).
    if (QString byFrame = commandNameOf(request.buffer); !byFrame.isEmpty())
        return byFrame;
    const auto it = m_handlers.find(m_pendingCommand);
    return it != m_handlers.end() && it->second.context ? it->second.name : QString();
}

QString commandNameOf(const QByteArray &frame)
{
    if (frame.size() < 4)
        return QString();
    const auto function = std::uint8_t(frame[1]);
    if (std::uint8_t(frame[0]) == 0xFA && function == 0x25) {
        static const char16_t *const items[] = {
            u"",           u"时钟",           u"最大传感器数", u"自动记录时间", u"出厂信息",
            u"传感器搜索", u"记录总数及指针", u"数据存储模式", u"液晶屏对比度"};
        const auto item = std::uint8_t(frame[2]);
        const auto operation = std::uint8_t(frame[3]);
        if (item == 0x05)
            return QStringLiteral("搜索传感器");
        if (item == 0 || item >= std::size(items))
            return QString();
        const QString what = QString::fromUtf16(items[item]);
        // The pointer write carries its bank in the operation byte.
        return (operation == 0x00 ? QStringLiteral("读取") : QStringLiteral("写入")) + what;
    }
    switch (function) {
    case 0x03:
    case 0x04: return QStringLiteral("读取实时数据");
    case 0x05:
    case 0x07: return QStringLiteral("读取记录存储器");
    case 0x06: return QStringLiteral("修改设备地址");
    case 0x22:
        return std::uint8_t(frame[2]) == 0x0C ? QStringLiteral("写入传感器序列号") : QStringLiteral("识别传感器");
    case 0x23: return QStringLiteral("读取传感器序列号");
    default: return QString();
    }
}

LinkReport CommandLink::reportOf(LinkReport::Kind kind) const
{
    LinkReport report;
    report.kind = kind;
    report.command = m_exchange.name;
    report.commandHex = m_exchange.hex;
    report.verdict = m_exchange.verdict;
    report.late = m_exchange.late;
    report.elapsedMs = m_exchange.elapsedMs;
    report.received = int(m_exchange.head.size());
    report.expected = m_exchange.expected;
    report.extraBytes = m_exchange.extra;
    return report;
}

void CommandLink::log(TrafficEntry::Direction direction, const QByteArray &bytes, const QString &outcome)
{
    emit traffic(TrafficEntry{direction, bytes, outcome, m_exchange.name});
}

bool CommandLink::send(const Request &request)
{
    // Bytes that reach us only as the buffer is cleared were never seen by
    // the receive handler; they are logged as thrown away, not taken as a
    // reply.
    if (request.clearInput) {
        m_discarding = true;
        m_transport.discardInput();
        m_discarding = false;
    }
    const bool previousUnanswered =
        m_exchange.state == Exchange::State::Waiting || m_exchange.state == Exchange::State::TimedOut;
    closeExchange(true);

    if (request.inputLimit)
        m_inputLimit = *request.inputLimit;
    const int frameLength = request.frameLength < 0 ? int(request.buffer.size()) : request.frameLength;
    m_commandHex = RenderCommand(request.buffer, frameLength);
    m_transport.setRThreshold(request.threshold);

    m_exchange = Exchange{};
    m_exchange.expect = ReplyExpectation::forRequest(request.buffer, request.threshold, m_inputLimit);
    m_exchange.expect.length = request.replyLength;
    m_exchange.expect.checkCrc = request.checkCrc;
    m_exchange.expect.checkStation = request.checkStation;
    m_exchange.name = nameFor(request);
    m_exchange.hex = m_commandHex.trimmed();

    if (!m_transport.portOpen()) {
        emit commandSent(m_commandHex, false);
        emit lampChanged(Lamp::NotConnected);
        const LinkReport report = reportOf(LinkReport::Kind::NotSent);
        log(TrafficEntry::Direction::Event, {}, report.text());
        emit reported(report);
        return false;
    }
    emit lampChanged(request.lamp);
    m_exchange.state = Exchange::State::Waiting;
    m_exchange.since.start();
    const bool written = m_transport.output(request.buffer);
    emit commandSent(m_commandHex, written);
    if (!written) {
        m_exchange.state = Exchange::State::None;
        log(TrafficEntry::Direction::Sent, request.buffer, QStringLiteral("写入串口失败，未发送"));
        emit reported(reportOf(LinkReport::Kind::WriteFailed));
        return false;
    }
    log(TrafficEntry::Direction::Sent, request.buffer,
        m_exchange.name.isEmpty() ? QStringLiteral("等待应答") : m_exchange.name);
    LinkReport waiting = reportOf(LinkReport::Kind::Waiting);
    waiting.previousUnanswered = previousUnanswered;
    emit reported(waiting);
    if (m_replyTimeoutMs > 0)
        m_replyTimer.start(m_replyTimeoutMs);
    // Without clearing, what is buffered already counts towards the reply.
    if (!request.clearInput && m_transport.inBufferCount() > 0)
        absorb(m_transport.buffered());
    return true;
}

void CommandLink::reportPortClosed(const QString &name)
{
    closeExchange(true);
    m_exchange = Exchange{};
    m_exchange.name = name;
    const LinkReport report = reportOf(LinkReport::Kind::NotSent);
    log(TrafficEntry::Direction::Event, {}, report.text());
    emit reported(report);
}

void CommandLink::openOnComm()
{
    closeExchange(false);
    m_transport.setRThreshold(1);
}

void CommandLink::closeExchange(bool superseded)
{
    m_replyTimer.stop();
    Exchange &x = m_exchange;
    const Exchange::State state = x.state;
    x.state = Exchange::State::None;
    if (state == Exchange::State::Waiting) {
        x.expected = expectedReplyLength(x.expect, x.head);
        const bool nothing = x.head.isEmpty();
        log(TrafficEntry::Direction::Event, x.head,
            superseded ? (nothing ? QStringLiteral("无应答，已发出下一条命令")
                                  : QStringLiteral("应答不完整，已发出下一条命令"))
                       : QStringLiteral("等待中的命令因串口变化而作废"));
        if (superseded) {
            LinkReport report = reportOf(nothing ? LinkReport::Kind::NoReply : LinkReport::Kind::Incomplete);
            report.superseded = true;
            emit reported(report);
        }
    } else if (state == Exchange::State::TimedOut && x.head.size() > x.logged) {
        // Bytes that came after the timeout without making up the reply.
        log(TrafficEntry::Direction::Event, x.head, QStringLiteral("应答不完整，已丢弃"));
    }
}

void CommandLink::bytesArrived(const QByteArray &chunk)
{
    if (m_discarding) {
        log(TrafficEntry::Direction::Received, chunk, QStringLiteral("发送下一条命令前丢弃"));
        return;
    }
    Exchange &x = m_exchange;
    switch (x.state) {
    case Exchange::State::None: log(TrafficEntry::Direction::Received, chunk, QStringLiteral("未请求的数据")); return;
    case Exchange::State::Done:
        x.extra += int(chunk.size());
        log(TrafficEntry::Direction::Received, chunk, QStringLiteral("应答后的多余字节"));
        emit reported(reportOf(LinkReport::Kind::Reply));
        return;
    case Exchange::State::Waiting:
    case Exchange::State::TimedOut: absorb(chunk); return;
    }
}

void CommandLink::absorb(const QByteArray &chunk)
{
    Exchange &x = m_exchange;
    x.head += chunk;
    x.expected = expectedReplyLength(x.expect, x.head);
    if (x.head.size() < x.expected)
        return;

    m_replyTimer.stop();
    const QByteArray rest = x.head.mid(x.expected);
    x.head.truncate(x.expected);
    x.verdict = checkReply(x.expect, x.head);
    x.late = x.state == Exchange::State::TimedOut;
    x.elapsedMs = x.since.elapsed();
    x.state = Exchange::State::Done;
    x.extra = int(rest.size());
    QString outcome = x.verdict.sound() ? QStringLiteral("应答正常") : verdictText(x.verdict);
    if (x.late)
        outcome += QStringLiteral("，迟到（%1 毫秒）").arg(x.elapsedMs);
    log(TrafficEntry::Direction::Received, x.head, outcome);
    if (!rest.isEmpty())
        log(TrafficEntry::Direction::Received, rest, QStringLiteral("应答后的多余字节"));
    // A whole reply below the threshold (an exception frame) raises no
    // receive event; the device did answer, so the waiting lamp goes.
    if (!x.dispatched && m_transport.inBufferCount() < m_transport.rThreshold())
        emit lampChanged(Lamp::Connected);
    emit reported(reportOf(LinkReport::Kind::Reply));
}

void CommandLink::replyTimedOut()
{
    Exchange &x = m_exchange;
    if (x.state != Exchange::State::Waiting)
        return;
    x.state = Exchange::State::TimedOut;
    x.expected = expectedReplyLength(x.expect, x.head);
    x.logged = int(x.head.size());
    const bool nothing = x.head.isEmpty();
    const LinkReport report = reportOf(nothing ? LinkReport::Kind::NoReply : LinkReport::Kind::Incomplete);
    log(TrafficEntry::Direction::Event, x.head,
        nothing ? QStringLiteral("无应答（%1 毫秒）").arg(m_replyTimeoutMs)
                : QStringLiteral("应答不完整（收到 %1 字节，应为 %2 字节）").arg(x.head.size()).arg(x.expected));
    // Nothing the handler could use came: the waiting lamp must not stay.
    if (!x.dispatched)
        emit lampChanged(Lamp::NotConnected);
    emit reported(report);
}

void CommandLink::receive(int commEvent)
{
    if (commEvent != Transport::DataReceived)
        return;
    m_transport.setInputLen(m_inputLimit);
    const QByteArray rxBytes = m_transport.input();
    m_transport.discardInput();
    setReceivedText(RenderReceived(rxBytes));

    m_dispatchCheck = {};
    if (m_exchange.state != Exchange::State::None) {
        const int expected = expectedReplyLength(m_exchange.expect, rxBytes);
        m_dispatchCheck.checked = true;
        m_dispatchCheck.complete = rxBytes.size() >= expected;
        if (m_dispatchCheck.complete)
            m_dispatchCheck.verdict = checkReply(m_exchange.expect, rxBytes.left(expected));
        m_exchange.dispatched = true;
    }

    const quint16 pending = m_pendingCommand;
    const auto it = m_handlers.find(pending);
    if (it != m_handlers.end() && it->second.context && it->second.handler)
        it->second.handler(rxBytes);
    m_dispatchCheck = {};

    // Nothing left over from this reply stays buffered.
    m_transport.setInputLen(0);
    m_transport.input();
    emit replyReceived(rxBytes, pending);
    emit lampChanged(Lamp::Connected);
}

} // namespace vetrel
