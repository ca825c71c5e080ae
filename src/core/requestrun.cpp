#include "core/requestrun.h"

#include <algorithm>

namespace vetrel {

int repeatTimeFor(int replyTimeoutMs)
{
    return std::max(2000, replyTimeoutMs);
}

RequestRun::RequestRun(CommandLink &link, Command command, const RunTiming &timing, QObject *parent)
    : QObject(parent), m_link(link), m_timing(timing)
{
    m_tick.setParent(this);
    configureTick();
    m_timeout.setSingleShot(true);
    // The repeat time is a promise: never shorter than said.
    m_timeout.setTimerType(Qt::PreciseTimer);
    m_timeout.setInterval(std::max(0, m_timing.repeatMs));
    connect(&m_tick, &QTimer::timeout, this, [this] { tick(); });
    connect(&m_timeout, &QTimer::timeout, this, [this] { timedOut(); });
    // Every reply, sound or not: an unsound one is asked for again at once.
    link.registerHandler(
        command, this, [this](const Reply &answer) { reply(answer); }, QString(), Delivery::Every);
}

void RequestRun::setTiming(const RunTiming &timing)
{
    m_timing = timing;
    if (!m_running)
        configureTick();
    m_timeout.setInterval(std::max(0, m_timing.repeatMs));
}

void RequestRun::followReplyTimeout()
{
    const auto follow = [this](int replyTimeoutMs) {
        RunTiming timing = m_timing;
        timing.repeatMs = repeatTimeFor(replyTimeoutMs);
        setTiming(timing);
    };
    follow(m_link.replyTimeout());
    connect(&m_link, &CommandLink::replyTimeoutChanged, this, follow);
}

void RequestRun::setFastPacing(bool fast, int gapMs)
{
    m_timing.fast = fast;
    m_timing.gapMs = std::max(0, gapMs);
    if (!m_running)
        configureTick();
}

void RequestRun::configureTick()
{
    // A gap of 20 ms is held to the millisecond; a coarse timer may be off
    // by 5 %, which a 500 ms tick can afford.
    m_tick.setSingleShot(m_timing.fast);
    m_tick.setTimerType(m_timing.fast ? Qt::PreciseTimer : Qt::CoarseTimer);
    m_tick.setInterval(std::max(0, m_timing.fast ? m_timing.gapMs : m_timing.tickMs));
}

// The link may be gone before its runs (the window's teardown); it frees
// the line of an owner that is gone by itself.
RequestRun::~RequestRun() = default;

std::optional<Refusal> RequestRun::busyRefusal() const
{
    if (m_running || !m_link.lineFreeFor(this))
        return Refusal{lineBusyText()};
    return std::nullopt;
}

RunProgress RequestRun::progress() const
{
    const qint64 total = m_itemsSet && m_last >= m_first ? m_last - m_first + 1 : 0;
    return {m_received, total, m_retriesSoFar, m_clock.isValid() ? m_clock.elapsed() : 0};
}

void RequestRun::reportProgress()
{
    emit progressed(progress());
}

bool RequestRun::enterRun(const QString &what)
{
    if (!m_link.claimLine(this, what))
        return false;
    m_running = true;
    m_ticking = false;
    m_itemsSet = false;
    m_first = m_last = m_next = 0;
    m_received = 0;
    m_retriesSoFar = 0;
    m_single.reset();
    m_clock.start();
    emit runningChanged(true);
    return true;
}

void RequestRun::startItems(qint64 first, qint64 last)
{
    m_first = first;
    m_last = last;
    m_itemsSet = true;
    m_next = first;
    m_received = 0;
    m_phase = Phase::Ready;
    m_ticking = true;
    configureTick();
    m_fastRun = m_timing.fast;
    reportProgress();
    m_tick.start();
}

void RequestRun::endRun(End end, const QString &message)
{
    if (!m_running)
        return;
    // The answer already on its way when the run is stopped is still the
    // answer to its item: it is taken, once.
    if (end == End::Stopped && m_ticking && m_phase == Phase::Awaiting && m_lastWritten)
        m_single = m_next;
    m_tick.stop();
    m_timeout.stop();
    m_running = false;
    m_ticking = false;
    m_phase = Phase::Ready;
    // A pacing set during the run is the timer's from now on.
    configureTick();
    m_link.releaseLine(this);
    runEnded(end);
    // ended() comes last, so that a slot may start the next run from it.
    emit runningChanged(false);
    emit ended(end, message);
}

void RequestRun::stop()
{
    endRun(End::Stopped);
}

bool RequestRun::send(qint64 item)
{
    return m_link.request(requestFor(item), this) == SendOutcome::Written;
}

SendResult RequestRun::sendSingle(qint64 item)
{
    // Bookkeeping first: the reply may be handled before send() returns.
    m_single = item;
    const bool written = send(item);
    emit requested(item, 0, written);
    return written ? SendResult::Written : SendResult::PortClosed;
}

std::optional<RequestRun::End> RequestRun::endBefore(qint64, QString &)
{
    return std::nullopt;
}

void RequestRun::tick()
{
    if (!m_ticking || m_phase != Phase::Ready)
        return;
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
    m_lastFault.clear();
    m_phase = Phase::Awaiting;
    m_timeout.start();
    m_lastWritten = send(m_next);
    if (m_running)
        emit requested(m_next, 0, m_lastWritten);
}

void RequestRun::repeat(const QString &fault)
{
    const qint64 item = m_next;
    if (!fault.isEmpty())
        m_lastFault = fault;
    if (m_attempt >= m_timing.retries) {
        endRun(m_lastWritten ? End::NoReply : End::PortClosed, noReplyMessage(item, !m_lastWritten, m_lastFault));
        return;
    }
    ++m_attempt;
    ++m_retriesSoFar;
    m_timeout.start();
    m_lastWritten = send(item);
    if (m_running) {
        emit requested(item, m_attempt, m_lastWritten);
        reportProgress();
    }
}

void RequestRun::timedOut()
{
    if (!m_ticking || m_phase != Phase::Awaiting)
        return;
    repeat(QString());
}

void RequestRun::reply(const Reply &answer)
{
    if (answer.bytes.isEmpty())
        return;
    const bool awaited = m_ticking && m_phase == Phase::Awaiting;
    if (awaited) {
        // An unsound answer is an answer: nothing more comes for this
        // request, so it is asked for again at once.
        if (!answer.sound()) {
            emit replyDropped(answer.bytes);
            if (answer.checked && answer.complete && answer.verdict.fault == ReplyFault::Exception &&
                !repeatsRefusals()) {
                endRun(End::Refused, noReplyMessage(m_next, false, answer.faultText()));
                return;
            }
            repeat(answer.faultText());
            return;
        }
        const qint64 item = m_next;
        m_timeout.stop();
        // Counted first: what deliver() signals may read the count.
        ++m_received;
        if (!deliver(item, answer.bytes)) {
            --m_received;
            emit replyDropped(answer.bytes);
            repeat(QStringLiteral("应答内容不符"));
            return;
        }
        ++m_next;
        m_phase = Phase::Ready;
        reportProgress();
        if (item >= m_last && m_running)
            endRun(End::Finished);
        else if (m_fastRun && m_ticking)
            m_tick.start(); // the gap after the reply, then the next request
        return;
    }
    if (m_single && !m_running && answer.sound()) {
        const qint64 item = *m_single;
        m_single.reset();
        deliver(item, answer.bytes);
        return;
    }
    emit replyDropped(answer.bytes);
}

QString RequestRun::receivedSummary(const QString &unit, const QString &noneText) const
{
    if (m_received <= 0)
        return noneText;
    const qint64 lastReceived = m_first + m_received - 1;
    if (m_received == 1)
        return QStringLiteral("已收到第%1%2，共1%2").arg(m_first).arg(unit);
    return QStringLiteral("已收到第%1%3到第%2%3，共%4%3").arg(m_first).arg(lastReceived).arg(unit).arg(m_received);
}

} // namespace vetrel
