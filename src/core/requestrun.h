#pragma once

#include "core/refusal.h"
#include "core/runprogress.h"
#include "link/commandlink.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace vetrel {

struct RunTiming {
    int tickMs = 500;    // the pacing timer; a request goes out on a tick
    int repeatMs = 2000; // a reply not handled by then is asked for again
    int retries = 3;     // then the run stops and says so
    // Fast pacing ("快速下载"): the next request goes out gapMs after the
    // previous reply was taken whole, instead of on the next tick. Off by
    // default, since a recorder may rely on the tick.
    bool fast = false;
    int gapMs = 20;
};

// The repeat time of every run: never below 2 s, never below the reply
// time-out. A time-out of 0 ("wait for ever" in the window) gives 2 s.
int repeatTimeFor(int replyTimeoutMs);

enum class SendResult { Written, PortClosed, AddressLimit };

// One paced run of requests on the link: items first..last requested one at
// a time on the ticks of a pacing timer, each only once the previous reply
// was taken. A reply that does not come within the repeat time, or comes
// unsound (CRC, station, function, exception, cut short), is asked for
// again, up to the retries; then the run ends with a message naming the
// item and what was received. Reads are harmless to repeat; a write is
// repeated only when the subclass says so.
//
// Every reply is taken once: the link gives the first answer to a repeated
// request to the run and drains the others, so a late answer is never taken
// for the next item. While the run goes on it holds the line; any other
// command is refused.
class RequestRun : public QObject {
    Q_OBJECT
public:
    enum class End { Finished, Stopped, NoReply, PortClosed, AddressLimit, Refused };
    Q_ENUM(End)

    ~RequestRun() override;

    bool running() const { return m_running; }
    // Ends a run at once, in any phase; nothing more is requested.
    void stop();

    // The items of the current or last run, and how many were received.
    qint64 firstItem() const { return m_first; }
    qint64 lastItem() const { return m_last; }
    qint64 receivedCount() const { return m_received; }
    const RunTiming &timing() const { return m_timing; }
    // Between runs (the tests of the window use short ones).
    void setTiming(const RunTiming &timing);
    // The repeat time of the window's runs: repeatTimeFor(the link's reply
    // time-out), now and whenever that time-out changes.
    void followReplyTimeout();
    // Fast pacing on or off; a run under way keeps the pacing it began
    // with, the next one takes this.
    void setFastPacing(bool fast, int gapMs);
    RunProgress progress() const;

    // The timer that paces the requests (Timer3 of the pages, Timer4 of the
    // records); under fast pacing a single shot that times the gap after
    // each reply. A child of the run, so that the window can name it and
    // find it.
    QTimer *pacingTimer() { return &m_tick; }

    // Refusal for anything but stop while this or another run holds the
    // line.
    std::optional<Refusal> busyRefusal() const;

signals:
    void runningChanged(bool running);
    // A request went out (written) or could not (port closed); attempt 0 is
    // the first request for the item, 1 .. retries the repeats.
    void requested(qint64 item, int attempt, bool written);
    void progressed(const vetrel::RunProgress &progress);
    // The run is over (the last signal of a run; running() is false by
    // then); message is empty for Finished and Stopped.
    void ended(vetrel::RequestRun::End end, const QString &message);
    // A reply that was not taken: an unsound one, or one with no request of
    // the run outstanding.
    void replyDropped(const QByteArray &rxBytes);

protected:
    RequestRun(CommandLink &link, Command command, const RunTiming &timing, QObject *parent);

    CommandLink &link() { return m_link; }

    // The run begins (the line is claimed, stop works from here on); items
    // are requested once startItems() is called. False when another run
    // holds the line.
    bool enterRun(const QString &what);
    void startItems(qint64 first, qint64 last);
    // Moves the run's last item further on, from deliver() of the item that
    // was the last (a read-all that goes on past the pointer's page).
    void extendLast(qint64 last) { m_last = std::max(m_last, last); }
    void endRun(End end, const QString &message = QString());

    // A single request outside a run.
    SendResult sendSingle(qint64 item);

    // "已收到第1页到第4页，共4页" and the like, for the end messages.
    QString receivedSummary(const QString &unit, const QString &noneText) const;

    virtual CommandLink::Request requestFor(qint64 item) = 0;
    // The reply to item, sound. False when its content is no answer after
    // all (the subclass found it malformed): it is asked for again.
    virtual bool deliver(qint64 item, const QByteArray &rxBytes) = 0;
    // An end instead of the request for item (the record address limit).
    virtual std::optional<End> endBefore(qint64 item, QString &message);
    virtual QString noReplyMessage(qint64 item, bool portClosed, const QString &fault) const = 0;
    // Requests made for the item under way: the first and its repeats so
    // far. A refusal ends the run after fewer than all the retries.
    int tries() const { return m_attempt + 1; }
    // An exception is the recorder's refusal: asking again changes nothing,
    // and the run ends Refused at once, unless the subclass says otherwise.
    virtual bool repeatsRefusals() const { return false; }
    // Runs before ended() is emitted.
    virtual void runEnded(End) {}

private:
    enum class Phase { Ready, Awaiting };

    bool send(qint64 item);
    void tick();
    void repeat(const QString &fault);
    void timedOut();
    void reply(const Reply &reply);
    void reportProgress();
    void configureTick();

    CommandLink &m_link;
    RunTiming m_timing;
    QTimer m_tick;
    QTimer m_timeout;
    QElapsedTimer m_clock;

    bool m_running = false;
    bool m_ticking = false;
    // The items of the run are known (a run may begin with record 0).
    bool m_itemsSet = false;
    // The pacing of the run under way, fixed when its items start.
    bool m_fastRun = false;
    Phase m_phase = Phase::Ready;
    qint64 m_first = 0;
    qint64 m_last = 0;
    qint64 m_next = 0;
    qint64 m_received = 0;
    int m_attempt = 0;
    int m_retriesSoFar = 0;
    bool m_lastWritten = false;
    QString m_lastFault;
    // The item of the request outside a run, still unanswered.
    std::optional<qint64> m_single;
};

} // namespace vetrel
