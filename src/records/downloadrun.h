#pragma once

#include "records/memorycommand.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace vetrel {

class DownloadRun;

// One download at a time on the link: a page run and a record run would
// take each other's replies. The downloads of one window share a gate.
class DownloadGate {
public:
    bool busy() const { return m_holder != nullptr; }
    const DownloadRun *holder() const { return m_holder; }

private:
    friend class DownloadRun;
    const DownloadRun *m_holder = nullptr;
};

struct DownloadTiming {
    int tickMs = 500;          // the pacing timer; a request goes out on a tick
    int replyTimeoutMs = 2000; // a reply not handled by then is asked for again
    int retries = 3;           // then the run stops and says so
};

enum class SendResult { Written, PortClosed, AddressLimit };

// The machinery both downloads share: items first..last requested one at a
// time on the ticks of a pacing timer, each only once the previous reply
// was handled; a reply that does not come within the reply timeout is asked
// for again, up to the retries, then the run ends with a message naming the
// item and what was received. Reads are harmless to repeat.
//
// Every reply is taken once: within a run each item's first reply is
// delivered and any further reply to its repeated requests is dropped
// (replyDropped); after a repeated request the run waits until those
// replies are in, or a reply timeout has passed, before it asks for the
// next item, so that a late reply is not taken for the next one. A reply
// to the request that was outstanding when the run ended still arrives and
// is delivered. Outside a run, every reply is delivered, as the single
// reads always did.
class DownloadRun : public QObject {
    Q_OBJECT
public:
    enum class End { Finished, Stopped, NoReply, PortClosed, AddressLimit, Refused };
    Q_ENUM(End)

    ~DownloadRun() override;

    bool running() const { return m_running; }
    // Ends a run at once, in any phase; nothing more is requested.
    void stop();

    // The items of the current or last run, and how many were received.
    qint64 firstItem() const { return m_first; }
    qint64 lastItem() const { return m_last; }
    qint64 receivedCount() const { return m_received; }
    const DownloadTiming &timing() const { return m_timing; }
    // Between runs (the tests of the window use short ones).
    void setTiming(const DownloadTiming &timing);

    // The timer that paces the requests (Timer3 of the pages, Timer4 of the
    // records). A child of the run, so that the window can name it and
    // find it.
    QTimer *pacingTimer() { return &m_tick; }

    // Refusal for anything but stop while this or another download runs.
    std::optional<Refusal> busyRefusal() const;

signals:
    void runningChanged(bool running);
    // A request went out (written) or could not (port closed); attempt 0 is
    // the first request for the item, 1 .. retries the repeats.
    void requested(qint64 item, int attempt, bool written);
    // The run is over (the last signal of a run; running() is false by
    // then); message is empty for Finished and Stopped.
    void ended(vetrel::DownloadRun::End end, const QString &message);
    // A reply that was not delivered: a second answer to a repeated request,
    // or a reply during a run with no request outstanding.
    void replyDropped(const QByteArray &rxBytes);

protected:
    DownloadRun(CommandLink &link, quint16 pendingCommand, const DownloadTiming &timing, DownloadGate *gate,
                QObject *parent);

    CommandLink &link() { return m_link; }

    // The run begins (the gate is taken, stop works from here on); items
    // are requested once startItems() is called.
    void enterRun();
    void startItems(qint64 first, qint64 last);
    void endRun(End end, const QString &message = QString());

    // A single request outside a run.
    SendResult sendSingle(qint64 item);

    // "已收到第1页到第4页，共4页" and the like, for the end messages.
    QString receivedSummary(const QString &unit, const QString &noneText) const;

    virtual MemoryCommand commandFor(qint64 item) = 0;
    virtual void deliver(qint64 item, const QByteArray &rxBytes) = 0;
    // An end instead of the request for item (the record address limit).
    virtual std::optional<End> endBefore(qint64 item, QString &message);
    virtual QString noReplyMessage(qint64 item, bool portClosed) const = 0;
    // Runs before ended() is emitted.
    virtual void runEnded(End) {}

private:
    enum class Phase { Ready, Awaiting, Settling };
    struct InFlight {
        qint64 item = 0;
        int sent = 0; // requests for this item
        int seen = 0; // replies taken or dropped for it
        bool taken = false;
    };

    bool send(qint64 item);
    void tick();
    void timedOut();
    void reply(const QByteArray &rxBytes);

    CommandLink &m_link;
    DownloadTiming m_timing;
    DownloadGate *m_gate;
    QTimer m_tick;
    QTimer m_timeout;

    bool m_running = false;
    bool m_ticking = false;
    Phase m_phase = Phase::Ready;
    qint64 m_first = 0;
    qint64 m_last = 0;
    qint64 m_next = 0;
    qint64 m_received = 0;
    int m_attempt = 0;
    bool m_lastWritten = false;
    std::optional<InFlight> m_inFlight;
};

} // namespace vetrel
