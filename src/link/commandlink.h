#pragma once

#include "link/transport.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace vetrel {

enum class Lamp { Connected, Yellow, NotConnected };

// Where the link shows what it does: the sent-command box, the received
// text, the three lamps, and the live-value boxes that every command marks
// as stale.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void showCommand(const QString &commandHex) = 0;
    virtual void showReceived(const QString &text) = 0;
    virtual QString receivedText() const = 0;
    virtual void showLamp(Lamp lamp) = 0;
    virtual void markLiveValuesStale() = 0;
};

// The one road of every device command: the send step, the receive handler
// and the dispatch of a reply to the handler registered for pendingCommand.
// One request is outstanding at a time; a new one replaces it.
class CommandLink : public QObject {
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const QByteArray &rxBytes)>;

    struct Request {
        QByteArray buffer;        // the whole array is written
        int frameLength = -1;     // bytes shown in commandHex; -1 = all
        std::optional<quint16> inputLimit; // nothing keeps the previous limit
        int threshold = 1;
        Lamp lamp = Lamp::Connected;
        bool clearInput = true;
    };

    CommandLink(Transport &transport, StatusSink &status, QObject *parent = nullptr);

    Transport &transport() { return m_transport; }
    bool portOpen() const { return m_transport.portOpen(); }

    quint16 pendingCommand() const { return m_pendingCommand; }
    void setPendingCommand(quint16 code) { m_pendingCommand = code; }
    quint16 inputLimit() const { return m_inputLimit; }
    const QString &commandHex() const { return m_commandHex; }
    StatusSink &status() { return m_status; }

    // A feature adds the handler of its pending command; the context object
    // ends the registration when it is destroyed.
    void registerHandler(quint16 code, QObject *context, ReplyHandler handler);

    // The common opening of most commands: empty the received text, mark
    // the live values stale, set pendingCommand, empty commandHex.
    void beginCommand(quint16 pending);

    // The send step. Returns true when the request was written.
    bool send(const Request &request);

    // Reply threshold 1, so stray bytes after a port is opened are shown
    // and dropped.
    void openOnComm();

private:
    void receive(int commEvent);

    struct Registered {
        QPointer<QObject> context;
        ReplyHandler handler;
    };

    Transport &m_transport;
    StatusSink &m_status;
    quint16 m_pendingCommand = 0;
    quint16 m_inputLimit = 0;
    QString m_commandHex;
    std::map<quint16, Registered> m_handlers;
};

} // namespace vetrel
