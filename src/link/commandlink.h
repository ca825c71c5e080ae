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

// The one road of every device command: the send step, the receive handler
// and the dispatch of a reply to the handler registered for pendingCommand.
// One request is outstanding at a time; a new one replaces it.
//
// The link knows no window: it tells what it does through its signals, and
// the status panel, the lamps and the features subscribe.
class CommandLink : public QObject {
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const QByteArray &rxBytes)>;

    struct Request {
        QByteArray buffer{};                              // the whole array is written
        int frameLength = -1;                             // bytes shown in commandHex; -1 = all
        std::optional<quint16> inputLimit = std::nullopt; // nothing keeps the previous limit
        int threshold = 1;
        Lamp lamp = Lamp::Connected;
        bool clearInput = true;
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
    // features never silently take each other's replies.
    bool registerHandler(quint16 code, QObject *context, ReplyHandler handler);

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

signals:
    void commandStarted(quint16 pendingCommand);
    // commandHex rendered and shown; written is false when the port was
    // closed and nothing went out.
    void commandSent(const QString &commandHex, bool written);
    void receivedTextChanged(const QString &text);
    // A frame was taken from the port (after its handler ran).
    void replyReceived(const QByteArray &rxBytes, quint16 pendingCommand);
    void lampChanged(Lamp lamp);

private:
    void receive(int commEvent);
    void setReceivedText(const QString &text);

    struct Registered {
        QPointer<QObject> context;
        ReplyHandler handler;
    };

    Transport &m_transport;
    quint16 m_pendingCommand = 0;
    quint16 m_inputLimit = 0;
    QString m_commandHex;
    QString m_receivedText;
    std::map<quint16, Registered> m_handlers;
};

} // namespace vetrel
