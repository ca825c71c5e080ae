#pragma once

#include "link/serialdevice.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace vetrel {

// The serial layer the program drives: a port number, a settings text such
// as "19200,N,8,1", a receive buffer that raises onComm(DataReceived) once it
// holds at least the reply threshold, reads limited to inputLen bytes, and
// whole-array writes. Everything runs on the thread that owns it.
class Transport : public QObject {
    Q_OBJECT
public:
    static constexpr int DataReceived = 2;
    static constexpr int MaxPortNumber = 255;
    // Guards against a peer that streams endlessly while no threshold is
    // reached; far above the largest reply of the recorder.
    static constexpr qsizetype MaxBuffered = 1 << 20;

    using PortResolver = std::function<QString(int portNumber)>;

    Transport(std::unique_ptr<SerialDevice> device, PortResolver resolver, QObject *parent = nullptr);
    ~Transport() override;

    // CommPort: accepted only while closed and only for 1 .. MaxPortNumber;
    // a rejected number leaves the previous one in force.
    bool setCommPort(int portNumber);
    int commPort() const { return m_commPort; }
    QString deviceName() const;

    // Settings: "<baud>,<parity>,<data bits>,<stop bits>".
    bool setSettings(const QString &settings);
    QString settings() const;

    bool open();
    void close();
    bool portOpen() const;

    void setInputLen(int n) { m_inputLen = n < 0 ? 0 : n; }
    int inputLen() const { return m_inputLen; }
    void setRThreshold(int n) { m_threshold = n < 0 ? 0 : n; }
    int rThreshold() const { return m_threshold; }

    qsizetype inBufferCount() const { return m_buffer.size(); }
    const QByteArray &buffered() const { return m_buffer; }
    void discardInput();
    // Takes count bytes out of the receive buffer at from, without raising
    // onComm: the late answer to an earlier request is no part of the next.
    void removeBuffered(qsizetype from, qsizetype count) { m_buffer.remove(from, count); }
    void insertBuffered(qsizetype at, const QByteArray &bytes) { m_buffer.insert(at, bytes); }
    void discardOutput();

    // Output: writes every byte of the array, in order.
    bool output(const QByteArray &bytes);
    // Input: takes up to inputLen bytes (all when 0) from the receive buffer.
    QByteArray input();

    // The last failure or state change in words, for the status line.
    QString lastError() const { return m_lastError; }
    // Why the port is closed when it would not open or went away by
    // itself, in words a user can act on; empty while open or after a close
    // that was asked for.
    QString failureReason() const { return m_failureReason; }

    // The reason of a failed open in words a user can act on, followed by
    // the system's own text.
    static QString openFailureText(SerialDevice::Fault fault, const QString &systemText);

signals:
    // Every chunk the device delivers, as it enters the receive buffer and
    // before the threshold is tested.
    void bytesArrived(const QByteArray &chunk);
    void onComm(int commEvent);
    void stateChanged(bool open, const QString &description);

private:
    void receive();
    void deviceLost(const QString &reason);

    std::unique_ptr<SerialDevice> m_device;
    PortResolver m_resolver;
    int m_commPort = 1;
    SerialDevice::LineSettings m_line;
    int m_inputLen = 0;
    int m_threshold = 0;
    QByteArray m_buffer;
    QString m_lastError;
    QString m_failureReason;
};

} // namespace vetrel
