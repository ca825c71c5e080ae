#pragma once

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
#include <functional>
#include <map>
#include <optional>

namespace vetrel {

enum class Lamp { Connected, Yellow, NotConnected };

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
    using ReplyHandler = std::function<void(const QByteArray &rxBytes)>;

    static constexpr int DefaultReplyTimeoutMs = 1000;

    struct Request {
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
    };

    // What the link found of the reply being dispatched.
    struct DispatchCheck {
        bool checked = false;  // a request was sent, so there was something to check against
        bool complete = false; // rxBytes hold the whole reply
        ReplyVerdict verdict;
        // The reply may be taken as the device's answer to the request.
        bool trusted() const { return checked && complete && verdict.sound(); }
    };

    explicit CommandLink(Transport &transport, QObject *parent = nullptr);

    Transport &transport() { return m_transport; }
    bool portOpen() const { return m_transport.portOpen(); }

    quint16 pendingCommand() const { return m_pendingCommand; }
    void setPendingCommand(quint16 code) { m_pendingCommand = code; }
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
    bool registerHandler(quint16 code, QObject *context, ReplyHandler handler, const QString &name = QString());
    // Codes with a live handler, in ascending order.
    QList<quint16> registeredCodes() const;

    // The common opening of most commands: empty the received text, tell
    // subscribers a command started (the live panel marks its values stale),
    // set pendingCommand, empty commandHex.
    void beginCommand(quint16 pending);

    // Only the first step of that: for the few commands that leave the live
    // values as they are (the sensor search, the serial-number write).
    void clearReceivedText() { setReceivedText(QString()); }

    // The send step. Returns true when the request was written.
    bool send(const Request &request);

    // Reply threshold 1, so stray bytes after a port is opened are shown
    // and dropped.
    void openOnComm();

    // Shows a lamp without sending, for senders that stop before the send
    // step (the live read with the port closed).
    void showLamp(Lamp lamp) { emit lampChanged(lamp); }
    // For such a sender: the command was not sent because the port is closed.
    void reportPortClosed(const QString &name);

    // Reply timeout in milliseconds; 0 waits for ever. Applies from the
    // next request on.
    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms < 0 ? 0 : ms; }
    int replyTimeout() const { return m_replyTimeoutMs; }

    // Valid while a reply handler runs.
    const DispatchCheck &dispatchCheck() const { return m_dispatchCheck; }

signals:
    void commandStarted(quint16 pendingCommand);
    // commandHex rendered and shown; written is false when the port was
    // closed and nothing went out.
    void commandSent(const QString &commandHex, bool written);
    void receivedTextChanged(const QString &text);
    // A frame was taken from the port (after its handler ran).
    void replyReceived(const QByteArray &rxBytes, quint16 pendingCommand);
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
    };

    void receive(int commEvent);
    void setReceivedText(const QString &text);
    void bytesArrived(const QByteArray &chunk);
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
    };

    Transport &m_transport;
    quint16 m_pendingCommand = 0;
    quint16 m_inputLimit = 0;
    QString m_commandHex;
    QString m_receivedText;
    std::map<quint16, Registered> m_handlers;

    int m_replyTimeoutMs = DefaultReplyTimeoutMs;
    QTimer m_replyTimer;
    Exchange m_exchange;
    DispatchCheck m_dispatchCheck;
    bool m_discarding = false;
};

// What a request is, in the words of the status line ("读取时钟"), told
// from its bytes; empty for a frame of no known command.
QString commandNameOf(const QByteArray &frame);

} // namespace vetrel
