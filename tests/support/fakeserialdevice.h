#pragma once

#include "link/serialdevice.h"

#include <QByteArrayList>
#include <functional>

namespace vetrel::test {

// In-memory serial device: records what is written, lets a test inject
// received bytes, refuse opening, or pull the device out.
class FakeSerialDevice : public SerialDevice {
    Q_OBJECT
public:
    using SerialDevice::SerialDevice;

    bool open(const QString &deviceName, const LineSettings &line) override;
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    QByteArray readAll() override;
    bool write(const QByteArray &bytes) override;
    void discardInput() override { m_pending.clear(); }
    void discardOutput() override {}
    QString errorString() const override { return m_error; }
    Fault fault() const override { return m_fault; }

    // Bytes arriving from the line, announced at once as Qt would.
    void inject(const QByteArray &bytes);
    // The device vanishes while open.
    void pullOut(const QString &reason = QStringLiteral("设备已移除"));

    // Answers every write after the event loop turns once; empty = no reply.
    std::function<QByteArray(const QByteArray &request)> responder;

    bool refuseOpen = false;
    bool failWrites = false;
    QString refuseReason = QStringLiteral("Permission denied");
    Fault refuseFault = Fault::Other;
    QString openedName;
    LineSettings openedLine;
    int openCount = 0;
    QByteArrayList written;

private:
    bool m_open = false;
    QByteArray m_pending;
    QString m_error;
    Fault m_fault = Fault::None;
};

} // namespace vetrel::test
