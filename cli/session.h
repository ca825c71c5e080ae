#pragma once

#include "cli/options.h"
#include "cli/status.h"
#include "link/commandlink.h"
#include "link/transport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace vetrel {
class QtSerialDevice;
}

namespace vetrel::cli {

class Console;
class Interrupt;

// One recorder on one open port: the transport and the command link the
// window uses, and the wait for a reply that a window never needs, with a
// time-out and retries.
class DeviceSession : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultRetries = 3;

    DeviceSession(const PortChoice &port, int replyTimeoutMs, Interrupt &interrupt, QObject *parent = nullptr);
    ~DeviceSession() override;

    // Opens the port; on failure the message says why, in the window's
    // words and the system's.
    bool open(QString &failure);

    CommandLink &link() { return *m_link; }
    Transport &transport() { return *m_transport; }
    int replyTimeoutMs() const { return m_timeoutMs; }
    int baud() const { return m_port.baud; }
    Interrupt &interrupt() { return m_interrupt; }

    // One question to the recorder.
    struct Question {
        QString what; // "读取时钟", for the messages
        Command pendingCommand = Command::None;
        // Built afresh for every attempt (a clock write carries the time).
        std::function<CommandLink::Request()> request;
        // True for a reply that answers the question; another one is not
        // taken, and the wait goes on until the time-out.
        std::function<bool(const QByteArray &rxBytes)> accept;
        int retries = DefaultRetries;
    };

    struct Answer {
        Status status = Status::Done; // Done, NoAnswer, PortFailed or Interrupted
        QByteArray reply;
        QString message;
        bool refused = false; // refused by the recorder: not worth asking again
        bool answered() const { return status == Status::Done; }
    };

    // Asks, and asks again after each time-out, up to the retries.
    Answer ask(const Question &question);
    // Asks once and waits at most waitMs.
    Answer askOnce(const Question &question, int waitMs);

    // Runs the event loop for ms, or until an interrupt; false when
    // interrupted.
    bool pause(int ms);

    // Why the port closed or failed to open, naming the port as it was
    // given (a --port path is named by its path, not by a COM number);
    // empty when nothing went wrong.
    QString portFault() const;

private:
    enum class Wait { Answered, TimedOut, Refused, Lost, Interrupted };
    Wait waitFor(const Question &question, int waitMs, QByteArray &reply);
    QString lostText() const;

    // What was wrong with the last reply that was not taken ("应答校验错误",
    // "设备返回异常码 03"), empty when none came.
    QString m_lastFault;

    PortChoice m_port;
    int m_timeoutMs;
    Interrupt &m_interrupt;
    QtSerialDevice *m_device = nullptr; // owned by the transport
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<CommandLink> m_link;
};

// The session on the port the options choose, opened; the status says why
// not (Usage for settings that name no port, PortFailed), after the message
// has been shown.
Status openSession(const CommonOptions &options, Interrupt &interrupt, const Console &console,
                   std::unique_ptr<DeviceSession> &session);

} // namespace vetrel::cli
