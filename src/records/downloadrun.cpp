/*
 * Downloads a range of numbered items one request at a time, as a state machine driven by two
 * timers and the reply handler. In Ready, tick() sends the next item and moves to Awaiting;
 * reply() counts the answer and goes back to Ready, or to Settling while answers to repeats may
 * follow; timedOut() repeats the request or ends the run. A subclass calls enterRun(), then
 * startItems(), and supplies the commands, the delivery and the messages. m_inFlight is kept past
 * the end of a run, so that a late reply still finds its item.
 */
#include "records/downloadrun.h"

#include <algorithm>

namespace vetrel {

DownloadRun::DownloadRun(CommandLink &link, quint16 pendingCommand, const DownloadTiming &timing, DownloadGate *gate,
                         QObject *parent)
    : QObject(parent), m_link(link), m_timing(timing), m_gate(gate)
{
    m_tick.setParent(this);
    m_tick.setInterval(std::max(0, m_timing.tickMs));
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(std::max(0, m_timing.replyTimeoutMs));
    connect(&m_tick, &QTimer::timeout, this, [this] { tick(); });
    connect(&m_timeout, &QTimer::timeout, this, [this] { timedOut(); });
    link.registerHandler(pendingCommand, this, [this](const QByteArray &rxBytes) { reply(rxBytes); });
}

void DownloadRun::setTiming(const DownloadTiming &timing)
{
    m_timing = timing;
    m_tick.setInterval(std::max(0, m_timing.tickMs));
    m_timeout.setInterval(std::max(0, m_timing.replyTimeoutMs));
}

// Gives the gate back, or the other downloads would stay refused and the gate would point to a
// destroyed run. The gate has to outlive the runs that share it.
DownloadRun::~DownloadRun()
{
    if (m_gate && m_gate->m_holder == this)
        m_gate->m_holder = nullptr;
}

std::optional<Refusal> DownloadRun::busyRefusal() const
{
    if (m_running || (m_gate && m_gate->busy() && m_gate->holder() != this))
        return Refusal{QStringLiteral("正在读取数据，请等待读取完成或停止后再操作")};
    return std::nullopt;
}

// m_inFlight is left alone, so a reply still owed to an earlier request is delivered under that
// item. Until startItems() sets m_ticking, neither a tick nor a reply moves the run on.
void DownloadRun::enterRun()
{
    m_running = true;
    m_ticking = false;
    m_first = m_last = m_next = 0;
    m_received = 0;
    if (m_gate)
        m_gate->m_holder = this;
    emit runningChanged(true);
}

void DownloadRun::startItems(qint64 first, qint64 last)
{
    m_first = first;
    m_last = last;
    m_next = first;
    m_received = 0;
    m_phase = Phase::Ready;
    m_ticking = true;
    m_tick.start();
}

void DownloadRun::endRun(End end, const QString &message)
{
    // Makes a second end harmless, such as a stop() from a slot after the run is over: no signal
    // is emitted twice.
    if (!m_running)
        return;
    m_tick.stop();
    m_timeout.stop();
    m_running = false;
    m_ticking = false;
    m_phase = Phase::Ready;
    if (m_gate && m_gate->m_holder == this)
        m_gate->m_holder = nullptr;
    runEnded(end);
    // ended() comes last, so that a slot may start the next run from it.
    emit runningChanged(false);
    emit ended(end, message);
}

void DownloadRun::stop()
{
    endRun(End::Stopped);
}

bool DownloadRun::send(qint64 item)
{
    const MemoryCommand command = commandFor(item);
    // The link learns the pending command before the bytes go out, since the reply may be handled
    // within send().
    m_link.beginCommand(command.pendingCommand);
    return m_link.send(command.request);
}

SendResult DownloadRun::sendSingle(qint64 item)
{
    // Bookkeeping first: the reply may be handled before send() returns.
    m_inFlight = InFlight{item, 1, 0, false};
    const bool written = send(item);
    emit requested(item, 0, written);
    return written ? SendResult::Written : SendResult::PortClosed;
}

std::optional<DownloadRun::End> DownloadRun::endBefore(qint64, QString &)
{
    return std::nullopt;
}

void DownloadRun::tick()
{
    if (!m_ticking || m_phase != Phase::Ready)
        return;
    // Reached by an empty range: first 5 and last 4 finish on the first tick without a request.
    // Otherwise reply() ends the run at the last item.
    if (m_next > m_last) {
        endRun(End::Finished);
        return;
    }
    QString message;
    if (const std::optional<End> end = endBefore(m_next, message)) {
        endRun(*end, message);
        return;
    }
    m_attempt = 0;
    m_inFlight = InFlight{m_next, 1, 0, false};
    m_phase = Phase::Awaiting;
    m_timeout.start();
    m_lastWritten = send(m_next);
    // The reply may already have been handled inside send() and have ended the run; then nothing
    // may follow ended().
    if (m_running)
        emit requested(m_next, 0, m_lastWritten);
}

void DownloadRun::timedOut()
{
    if (!m_ticking)
        return;
    if (m_phase == Phase::Settling) {
        m_phase = Phase::Ready;
        return;
    }
    if (m_phase != Phase::Awaiting || !m_inFlight)
        return;
    const qint64 item = m_inFlight->item;
    // With 3 retries and 2000 ms, the item is sent once and repeated three times; the fourth
    // timeout ends the run, about 8 seconds after the first request.
    if (m_attempt >= m_timing.retries) {
        endRun(m_lastWritten ? End::NoReply : End::PortClosed, noReplyMessage(item, !m_lastWritten));
        return;
    }
    ++m_attempt;
    ++m_inFlight->sent;
    m_timeout.start();
    m_lastWritten = send(item);
    if (m_running)
        emit requested(item, m_attempt, m_lastWritten);
}

void DownloadRun::reply(const QByteArray &rxBytes)
{
    if (rxBytes.isEmpty())
        return;
    if (m_inFlight && !m_inFlight->taken) {
        m_inFlight->taken = true;
        m_inFlight->seen = 1;
        const qint64 item = m_inFlight->item;
        // Before a new run's first tick the phase is still Ready, so an answer owed from earlier
        // is delivered but neither counted nor allowed to advance m_next.
        const bool ofThisRun = m_ticking && m_phase == Phase::Awaiting && item == m_next;
        bool last = false;
        if (ofThisRun) {
            m_timeout.stop();
            ++m_received;
            ++m_next;
            last = item >= m_last;
            // Answers to the repeats may still come; wait for them (or for a
            // reply timeout) before the next item is asked for.
            if (!last && m_inFlight->sent > 1) {
                m_phase = Phase::Settling;
                m_timeout.start();
            } else {
                m_phase = Phase::Ready;
            }
        }
        // The run's state is already advanced here, so deliver() sees a receivedCount() that
        // includes this item. It may also stop the run, hence the check of m_running after it.
        deliver(item, rxBytes);
        if (last && m_running)
            endRun(End::Finished);
        return;
    }
    // Replies beyond the first are matched against the requests sent: with 3 sent, the second and
    // third replies are dropped, and the third ends Settling early.
    if (m_inFlight && m_inFlight->seen < m_inFlight->sent) {
        ++m_inFlight->seen;
        if (m_phase == Phase::Settling && m_inFlight->seen == m_inFlight->sent) {
            m_timeout.stop();
            m_phase = Phase::Ready;
        }
        emit replyDropped(rxBytes);
        return;
    }
    if (m_running) {
        emit replyDropped(rxBytes);
        return;
    }
    deliver(m_inFlight ? m_inFlight->item : 0, rxBytes);
}

QString DownloadRun::receivedSummary(const QString &unit, const QString &noneText) const
{
    if (m_received <= 0)
        return noneText;
    // Items are received in order without gaps, so the first and the number are enough: first 3
    // with 4 received ends at 6.
    const qint64 lastReceived = m_first + m_received - 1;
    if (m_received == 1)
        return QStringLiteral("已收到第%1%2，共1%2").arg(m_first).arg(unit);
    return QStringLiteral("已收到第%1%3到第%2%3，共%4%3").arg(m_first).arg(lastReceived).arg(unit).arg(m_received);
}

} // namespace vetrel
