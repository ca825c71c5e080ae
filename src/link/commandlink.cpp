#include "link/commandlink.h"

#include "link/frame.h"

#include <QtGlobal>
#include <algorithm>

namespace vetrel {

QString lineBusyText()
{
    return QStringLiteral("正在读取数据，请等待读取完成或停止后再操作");
}

QString Reply::faultText() const
{
    if (sound())
        return QString();
    if (!checked)
        return QStringLiteral("未请求的数据");
    if (!complete)
        return QStringLiteral("应答不完整");
    return verdictText(verdict);
}

CommandLink::CommandLink(Transport &transport, QObject *parent) : QObject(parent), m_transport(transport)
{
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, &CommandLink::replyTimedOut);
    connect(&m_transport, &Transport::bytesArrived, this, &CommandLink::bytesArrived);
    connect(&m_transport, &Transport::onComm, this, &CommandLink::receive);
    connect(&m_transport, &Transport::stateChanged, this, [this](bool open, const QString &description) {
        if (!open) {
            closeExchange(false);
            m_owed.clear();
            m_copies.clear();
            m_copyCandidate.clear();
        }
        emit traffic(TrafficEntry{TrafficEntry::Direction::Event, {}, description, {}}); // no command's
    });
}

bool CommandLink::registerHandler(Command code, QObject *context, ReplyHandler handler, const QString &name,
                                  Delivery delivery)
{
    const auto it = m_handlers.find(code);
    if (it != m_handlers.end() && it->second.context) {
        qWarning("CommandLink: pendingCommand %u already has a handler; the second one is refused",
                 unsigned(commandNumber(code)));
        Q_ASSERT_X(false, "CommandLink::registerHandler", "two handlers for one pendingCommand");
        return false;
    }
    m_handlers[code] = Registered{context, std::move(handler), name, delivery};
    return true;
}

QList<Command> CommandLink::registeredCodes() const
{
    QList<Command> codes;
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

SendOutcome CommandLink::request(const Request &request, const QObject *from)
{
    if (!lineFreeFor(from)) {
        LinkReport report;
        report.kind = LinkReport::Kind::Busy;
        report.command = nameFor(request);
        log(TrafficEntry::Direction::Event, {}, report.text());
        emit reported(report);
        emit refusedBusy(lineBusyText());
        return SendOutcome::Busy;
    }
    setReceivedText(QString());
    if (request.marksStale)
        emit commandStarted(request.command);
    m_pendingCommand = request.command;
    m_commandHex.clear();
    if (!m_transport.portOpen()) {
        send(request);
        return SendOutcome::PortClosed;
    }
    return send(request) ? SendOutcome::Written : SendOutcome::WriteFailed;
}

void CommandLink::beginWithoutSending()
{
    setReceivedText(QString());
    emit commandStarted(m_pendingCommand);
    m_commandHex.clear();
}

bool CommandLink::claimLine(const QObject *owner, const QString &what)
{
    if (lineHeld() && m_lineOwner != owner)
        return false;
    m_lineOwner = owner;
    m_lineOwnerGuard = owner;
    m_lineWhat = what;
    return true;
}

void CommandLink::releaseLine(const QObject *owner)
{
    if (m_lineOwner != owner)
        return;
    m_lineOwner = nullptr;
    m_lineOwnerGuard = nullptr;
    m_lineWhat.clear();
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

qint64 CommandLink::replyAwaitedMs() const
{
    return m_exchange.state == Exchange::State::Waiting ? m_exchange.since.elapsed() : -1;
}

int CommandLink::owedHorizonMs() const
{
    // Far beyond any repeat time: an answer owed is given up only when the
    // device has plainly dropped the request.
    return std::max(6000, 3 * m_replyTimeoutMs);
}

bool CommandLink::send(const Request &request)
{
    const bool previousUnanswered =
        m_exchange.state == Exchange::State::Waiting || m_exchange.state == Exchange::State::TimedOut;
    // Only a request of which nothing came is still owed an answer: one cut
    // short is over, and what came of it is cleared with the buffer.
    const bool owePrevious = previousUnanswered && m_exchange.written && m_exchange.head.isEmpty();
    closeExchange(true);
    // The device may still answer the request it was sent last: that
    // answer is drained when it comes, never taken as this one's.
    if (owePrevious && m_transport.portOpen()) {
        Owed owed{m_exchange.expect, m_exchange.request, m_exchange.name, {}, {}, {}, false, {}};
        owed.since = m_exchange.since;
        owed.lastByte.start();
        m_owed.push_back(std::move(owed));
    }
    // Bytes that reach us only as the buffer is cleared were never seen by
    // the receive handler; they are logged as thrown away, not taken as a
    // reply.
    if (request.clearInput) {
        m_discarding = true;
        m_transport.discardInput();
        m_discarding = false;
    }

    if (request.inputLimit)
        m_inputLimit = *request.inputLimit;
    const int frameLength = request.frameLength < 0 ? int(request.buffer.size()) : request.frameLength;
    m_commandHex = renderCommand(request.buffer, frameLength);
    m_transport.setRThreshold(request.threshold);

    m_exchange = Exchange{};
    m_exchange.expect = ReplyExpectation::forRequest(request.buffer, request.threshold, m_inputLimit);
    m_exchange.expect.length = request.replyLength;
    m_exchange.expect.checkCrc = request.checkCrc;
    m_exchange.expect.checkStation = request.checkStation;
    m_exchange.name = nameFor(request);
    m_exchange.hex = m_commandHex.trimmed();
    m_exchange.request = request.buffer;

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
    m_exchange.written = true;
    const bool written = m_transport.output(request.buffer);
    emit commandSent(m_commandHex, written);
    if (!written) {
        m_exchange.written = false;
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
    m_owed.clear();
    m_copies.clear();
    m_copyCandidate.clear();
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

qsizetype CommandLink::drainOwed(const QByteArray &chunk)
{
    qsizetype used = 0;
    while (used < chunk.size() && !m_owed.empty()) {
        Owed &o = m_owed.front();
        if (o.since.elapsed() > owedHorizonMs() || (!o.head.isEmpty() && o.lastByte.elapsed() > FrameGapMs)) {
            // A device does not finish an answer after a pause, nor answer
            // after so long: what came of it is dropped with it.
            if (!o.head.isEmpty())
                log(TrafficEntry::Direction::Event, o.head, QStringLiteral("上一条命令的应答不完整，已丢弃"));
            m_owed.pop_front();
            continue;
        }
        const bool current =
            m_exchange.state == Exchange::State::Waiting || m_exchange.state == Exchange::State::TimedOut;
        if (o.head.isEmpty() && current && m_exchange.head.isEmpty() && o.request == m_exchange.request) {
            // The same request asked again: its first answer, whenever it
            // comes, is the answer; the one still owed is the repeat's.
            Owed own{m_exchange.expect, m_exchange.request, m_exchange.name, {}, m_exchange.since, {}, true, {}};
            own.lastByte.start();
            m_owed.pop_front();
            m_copies.push_back(std::move(own));
            break;
        }
        const QByteArray rest = chunk.mid(used);
        const int whole = expectedReplyLength(o.expect, o.head + rest);
        const qsizetype take = std::min<qsizetype>(rest.size(), std::max<qsizetype>(0, whole - o.head.size()));
        o.head += rest.left(take);
        o.lastByte.start();
        used += take;
        if (o.head.size() >= whole) {
            const ReplyVerdict verdict = checkReply(o.expect, o.head);
            log(TrafficEntry::Direction::Received, o.head,
                QStringLiteral("上一条命令（%1）的迟到应答，已丢弃%2")
                    .arg(o.name.isEmpty() ? QStringLiteral("命令") : o.name,
                         verdict.sound() ? QString() : QStringLiteral("（%1）").arg(verdictText(verdict))));
            LinkReport report = reportOf(LinkReport::Kind::LateDrained);
            report.command = o.name;
            report.commandHex = renderCommand(o.request, int(o.request.size())).trimmed();
            emit reported(report);
            m_owed.pop_front();
        } else if (take == 0) {
            m_owed.pop_front();
        }
    }
    return used + drainCopies(chunk.mid(used));
}

qsizetype CommandLink::drainCopies(const QByteArray &rest)
{
    while (!m_copies.empty() && m_copies.front().since.elapsed() > owedHorizonMs())
        m_copies.pop_front();
    // Only at the start of a frame: bytes that go on the current reply are
    // its own.
    const bool midFrame =
        (m_exchange.state == Exchange::State::Waiting || m_exchange.state == Exchange::State::TimedOut) &&
        !m_exchange.head.isEmpty();
    if (rest.isEmpty() || m_copies.empty() || (m_copyCandidate.isEmpty() && midFrame))
        return 0;
    const QByteArray seen = m_copyCandidate + rest;
    for (auto it = m_copies.begin(); it != m_copies.end(); ++it) {
        const QByteArray &copy = it->copyOf;
        const qsizetype n = std::min(seen.size(), copy.size());
        if (copy.isEmpty() || seen.left(n) != copy.left(n))
            continue;
        const qsizetype take = std::min(rest.size(), copy.size() - m_copyCandidate.size());
        m_copyCandidate += rest.left(take);
        if (m_copyCandidate.size() == copy.size()) {
            log(TrafficEntry::Direction::Received, m_copyCandidate,
                QStringLiteral("重发命令（%1）的第二个应答，已丢弃")
                    .arg(it->name.isEmpty() ? QStringLiteral("命令") : it->name));
            LinkReport report = reportOf(LinkReport::Kind::LateDrained);
            report.command = it->name;
            report.commandHex = renderCommand(it->request, int(it->request.size())).trimmed();
            emit reported(report);
            m_copies.erase(it);
            m_copyCandidate.clear();
        }
        return take;
    }
    // Not the copy: the first request had been dropped rather than
    // answered late, and these bytes are the next answer. What was held
    // back goes to it, in front of the rest.
    const QByteArray giveBack = m_copyCandidate;
    m_copyCandidate.clear();
    if (!giveBack.isEmpty()) {
        m_transport.insertBuffered(m_transport.inBufferCount() - rest.size(), giveBack);
        bytesForExchange(giveBack);
    }
    return 0;
}

void CommandLink::bytesArrived(const QByteArray &chunk)
{
    const qsizetype owed = drainOwed(chunk);
    if (owed > 0 && !m_discarding) {
        // The chunk was appended last; its owed part leaves the buffer.
        const qsizetype at = m_transport.inBufferCount() - chunk.size();
        if (at >= 0)
            m_transport.removeBuffered(at, owed);
    }
    if (owed >= chunk.size())
        return;
    const QByteArray fresh = owed > 0 ? chunk.mid(owed) : chunk;
    if (m_discarding) {
        log(TrafficEntry::Direction::Received, fresh, QStringLiteral("发送下一条命令前丢弃"));
        return;
    }
    bytesForExchange(fresh);
}

void CommandLink::bytesForExchange(const QByteArray &chunk)
{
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
    QByteArray rest = x.head.mid(x.expected);
    x.head.truncate(x.expected);
    x.verdict = checkReply(x.expect, x.head);
    x.late = x.state == Exchange::State::TimedOut;
    x.elapsedMs = x.since.elapsed();
    x.state = Exchange::State::Done;
    for (Owed &o : m_copies) {
        if (o.copyOf.isEmpty() && o.request == x.request)
            o.copyOf = x.head;
    }
    QString outcome = x.verdict.sound() ? QStringLiteral("应答正常") : verdictText(x.verdict);
    if (x.late)
        outcome += QStringLiteral("，迟到（%1 毫秒）").arg(x.elapsedMs);
    log(TrafficEntry::Direction::Received, x.head, outcome);
    // A device back after a silence answers every repeat at once: the
    // answers behind this one are drained as they would be one by one,
    // else the requests they answer stay owed and take the next reply.
    if (!rest.isEmpty() && (!m_owed.empty() || !m_copies.empty())) {
        const qsizetype drained = drainOwed(rest);
        // The rest is the tail of the buffer; its drained part leaves it.
        const qsizetype at = m_transport.inBufferCount() - rest.size();
        if (drained > 0 && at >= 0)
            m_transport.removeBuffered(at, drained);
        rest = rest.mid(drained);
    }
    x.extra = int(rest.size());
    if (!rest.isEmpty())
        log(TrafficEntry::Direction::Received, rest, QStringLiteral("应答后的多余字节"));
    emit reported(reportOf(LinkReport::Kind::Reply));
    // A whole reply below the threshold (an exception frame) raises no
    // receive event; the device did answer, so it is handed on now, and a
    // run learns at once that it was refused.
    if (!x.dispatched && x.verdict.fault == ReplyFault::Exception &&
        m_transport.inBufferCount() < m_transport.rThreshold())
        receive(Transport::DataReceived);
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
    // A threshold below the reply's length would hand the handler a reply
    // without its CRC: the dispatch waits for the whole reply, or for none
    // if it never completes.
    if ((m_exchange.state == Exchange::State::Waiting || m_exchange.state == Exchange::State::TimedOut) &&
        !m_exchange.dispatched && m_exchange.head.size() < expectedReplyLength(m_exchange.expect, m_exchange.head))
        return;
    m_transport.setInputLen(m_inputLimit);
    const QByteArray rxBytes = m_transport.input();
    m_transport.discardInput();
    setReceivedText(renderReceived(rxBytes));

    const Command pending = m_pendingCommand;
    Reply reply{rxBytes, pending, false, false, {}};
    // A reply is dispatched once; a second threshold event of the same
    // exchange (the rest of a reply cut at the limit) is no answer.
    if (m_exchange.state != Exchange::State::None && !m_exchange.dispatched) {
        // The checks read the whole reply, which may run past the input
        // limit (a page's CRC lies beyond the 260 bytes the handler takes).
        const QByteArray &whole = m_exchange.head.size() > rxBytes.size() ? m_exchange.head : rxBytes;
        const int expected = expectedReplyLength(m_exchange.expect, whole);
        reply.checked = true;
        reply.complete = whole.size() >= expected;
        if (reply.complete)
            reply.verdict = checkReply(m_exchange.expect, whole.left(expected));
        m_exchange.dispatched = true;
    }

    const auto it = m_handlers.find(pending);
    if (it != m_handlers.end() && it->second.context && it->second.handler &&
        (reply.sound() || it->second.delivery == Delivery::Every))
        it->second.handler(reply);

    // Nothing left over from this reply stays buffered.
    m_transport.setInputLen(0);
    m_transport.input();
    // Those who listen beside the handler take the reply as an answer too
    // (the archive names the recorder by it): a reply that failed its checks
    // is none.
    if (reply.sound())
        emit replyReceived(rxBytes, pending);
    emit lampChanged(Lamp::Connected);
}

void CommandLink::setReplyTimeout(int ms)
{
    const int timeout = ms < 0 ? 0 : ms;
    if (timeout == m_replyTimeoutMs)
        return;
    m_replyTimeoutMs = timeout;
    emit replyTimeoutChanged(timeout);
}

} // namespace vetrel
