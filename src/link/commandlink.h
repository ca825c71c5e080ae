#pragma once

#include "link/command.h"
#include "link/linkreport.h"
#include "link/replycheck.h"
#include "link/transport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace vetrel {

enum class Lamp { Connected, Yellow, NotConnected };

// A reply handed to the handler of its command, with what the link found.
struct Reply {
    QByteArray bytes; // rxBytes: up to the input limit
    Command command = Command::None;
    bool checked = false;  // a request was sent, so there was something to check against
    bool complete = false; // bytes hold the whole reply
    ReplyVerdict verdict;
    // The device's answer to the request: whole, CRC, station, function and
    // no exception.
    bool sound() const { return checked && complete && verdict.sound(); }
    // What was wrong, in the status line's words; empty for a sound reply.
    QString faultText() const;
};

// Where a handler's replies come from: only sound ones (the rule), or every
// one, for a run that asks again at once when a reply is unsound.
enum class Delivery { SoundOnly, Every };

enum class SendOutcome { Written, PortClosed, WriteFailed, Busy };

// The message of a command refused while a run holds the line.
QString lineBusyText();

// The one road of every device command: the send step, the receive handler
// and the dispatch of a reply to the handler registered for pendingCommand.
// One request is outstanding at a time; a new one replaces it.
//
// The link knows no window: it tells what it does through its signals, and
// the status panel, the lamps and the features subscribe.
//
// Beside the dispatch, which fires at the reply threshold as it always did,
// the link follows each request's reply as a whole: it checks it once all of
// it is there, notices when nothing (or only part) came within the reply
// timeout, names a reply that comes after that as late, and counts bytes
// that follow the reply. What it finds goes out as reports and traffic
// entries; it never holds back or repeats a reply.
class CommandLink : public QObject {
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const Reply &reply)>;

    static constexpr int DefaultReplyTimeoutMs = 1000;

    // A request as data: one call of request() performs the whole road.
    struct Request {
        Command command = Command::None;                  // pendingCommand
        QByteArray buffer{};                              // the whole array is written
        int frameLength = -1;                             // bytes shown in commandHex; -1 = all
        std::optional<quint16> inputLimit = std::nullopt; // nothing keeps the previous limit
        int threshold = 1;
        Lamp lamp = Lamp::Connected;
        bool clearInput = true;
        // The command's name on the status line; empty takes the name its
        // pending command was registered with.
        QString name{};
        // Bytes of the whole reply when the reply itself does not tell
        // (0: see expectedReplyLength).
        int replyLength = 0;
        // Record-memory pages end without a CRC.
        bool checkCrc = true;
        bool checkStation = true;
        // A command started: the live values are marked stale. The search,
        // the serial-number write and the pointer write leave them.
        bool marksStale = true;
    };

    explicit CommandLink(Transport &transport, QObject *parent = nullptr);

    Transport &transport() { return m_transport; }
    bool portOpen() const { return m_transport.portOpen(); }

    Command pendingCommand() const { return m_pendingCommand; }
    quint16 inputLimit() const { return m_inputLimit; }
    const QString &commandHex() const { return m_commandHex; }
    // The received text (txtState): a blank and two hex digits per byte of
    // the last frame, empty once a command began. Some handlers cut their
    // data out of it.
    const QString &receivedText() const { return m_receivedText; }

    // A feature adds the handler of its pending command; the context object
    // ends the registration when it is destroyed. A second handler for a
    // code that has a live one is a programming error and is refused, so two
    // features never silently take each other's replies. The name is the
    // command's on the status line.
    // A handler with Delivery::SoundOnly never sees a reply that failed its
    // checks: such a reply changes nothing, and the status line names it.
    bool registerHandler(Command code, QObject *context, ReplyHandler handler, const QString &name = QString(),
                         Delivery delivery = Delivery::SoundOnly);
    // Codes with a live handler, in ascending order.
    QList<Command> registeredCodes() const;

    // The whole road of a command, in its order: empty the received text,
    // tell subscribers a command started (unless the request leaves the
    // live values), set pendingCommand, empty commandHex, then the send
    // step. While a run holds the line, a request from anyone else is
    // refused (Busy) and nothing changes.
    SendOutcome request(const Request &request, const QObject *from = nullptr);

    // One owner of the line at a time: a run claims it for its whole
    // length. Claiming fails while another owner holds it.
    bool claimLine(const QObject *owner, const QString &what);
    void releaseLine(const QObject *owner);
    // An owner that is gone holds nothing.
    bool lineHeld() const { return m_lineOwner != nullptr && !m_lineOwnerGuard.isNull(); }
    bool lineFreeFor(const QObject *from) const { return !lineHeld() || m_lineOwner == from; }

    // Reply threshold 1, so stray bytes after a port is opened are shown
    // and dropped.
    void openOnComm();

    // Shows a lamp without sending, for senders that stop before the send
    // step (the live read with the port closed).
    void showLamp(Lamp lamp) { emit lampChanged(lamp); }
    // For such a sender: the command was not sent because the port is closed.
    void reportPortClosed(const QString &name);
    // The start of a command that then finds nothing to send: the received
    // text and commandHex emptied, the live values marked stale.
    void beginWithoutSending();

    // Reply timeout in milliseconds; 0 waits for ever. Applies from the
    // next request on.
    void setReplyTimeout(int ms);
    int replyTimeout() const { return m_replyTimeoutMs; }

    // How long the reply to the last request written has been awaited, in
    // milliseconds; -1 once it came or timed out, or when none is awaited.
    qint64 replyAwaitedMs() const;

    // Answers to earlier requests still owed by the device, which are
    // drained as they come instead of being taken for the next reply.
    int owedAnswers() const { return int(m_owed.size()); }
    // A part answer followed by this much silence is given up.
    static constexpr int FrameGapMs = 50;

signals:
    // The reply time-out changed; runs derive their repeat time from it.
    void replyTimeoutChanged(int ms);
    void commandStarted(vetrel::Command pendingCommand);
    // commandHex rendered and shown; written is false when the port was
    // closed and nothing went out.
    void commandSent(const QString &commandHex, bool written);
    void receivedTextChanged(const QString &text);
    // A sound reply was taken from the port (after its handler ran): whole,
    // CRC, station, function and no exception, as for a SoundOnly handler.
    void replyReceived(const QByteArray &rxBytes, vetrel::Command pendingCommand);
    // A request was refused because a run holds the line; the window shows
    // the message.
    void refusedBusy(const QString &message);
    void lampChanged(Lamp lamp);
    // For the status line.
    void reported(const LinkReport &report);
    // For the traffic log: every frame sent and received, and what became
    // of it.
    void traffic(const TrafficEntry &entry);

private:
    // One request on the line and what came back for it.
    struct Exchange {
        enum class State { None, Waiting, TimedOut, Done };
        State state = State::None;
        ReplyExpectation expect;
        QString name;
        QString hex;
        QByteArray head; // reply bytes up to the whole reply
        int expected = 0;
        int logged = 0; // bytes of head the timeout entry showed
        int extra = 0;
        bool dispatched = false;
        ReplyVerdict verdict;
        bool late = false;
        qint64 elapsedMs = 0;
        QElapsedTimer since;
        QByteArray request;
        bool written = false;
    };

    // An answer the device still owes to a request that was superseded.
    struct Owed {
        ReplyExpectation expect;
        QByteArray request;
        QString name;
        QByteArray head;
        QElapsedTimer since;    // since the request was written
        QElapsedTimer lastByte; // since the last byte of head
        // Owed only if the device answered a request asked twice twice: its
        // answer is then a copy of the one taken. Filled once that is whole.
        bool copy = false;
        QByteArray copyOf;
    };

    bool send(const Request &request);
    void receive(int commEvent);
    // Gives bytes to the answers still owed; returns how many of chunk
    // belong to them.
    qsizetype drainOwed(const QByteArray &chunk);
    // The second answer to a request asked twice, told by being a copy of
    // the first; anything else is given to the current exchange.
    qsizetype drainCopies(const QByteArray &rest);
    int owedHorizonMs() const;
    void setReceivedText(const QString &text);
    void bytesArrived(const QByteArray &chunk);
    void bytesForExchange(const QByteArray &chunk);
    // Adds bytes to the awaited reply; checks it once it is whole.
    void absorb(const QByteArray &chunk);
    void replyTimedOut();
    // Ends the open exchange before the next request or a port change.
    void closeExchange(bool superseded);
    QString nameFor(const Request &request) const;
    LinkReport reportOf(LinkReport::Kind kind) const;
    void log(TrafficEntry::Direction direction, const QByteArray &bytes, const QString &outcome);

    struct Registered {
        QPointer<QObject> context;
        ReplyHandler handler;
        QString name;
        Delivery delivery = Delivery::SoundOnly;
    };

    Transport &m_transport;
    Command m_pendingCommand = Command::None;
    quint16 m_inputLimit = 0;
    QString m_commandHex;
    QString m_receivedText;
    std::map<Command, Registered> m_handlers;

    int m_replyTimeoutMs = DefaultReplyTimeoutMs;
    QTimer m_replyTimer;
    Exchange m_exchange;
    bool m_discarding = false;
    std::deque<Owed> m_owed;
    std::deque<Owed> m_copies;
    QByteArray m_copyCandidate;
    const QObject *m_lineOwner = nullptr;
    QPointer<const QObject> m_lineOwnerGuard;
    QString m_lineWhat;
};

// What a request is, in the words of the status line ("读取时钟"), told
// from its bytes; empty for a frame of no known command.
QString commandNameOf(const QByteArray &frame);

} // namespace vetrel
