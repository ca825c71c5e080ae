/*
 * Keeps the device's state in memory: bytes sent pile up in written, while received ones wait in
 * m_pending until readAll() takes them. A reply from responder goes through inject() too, so
 * readyRead announces both kinds of input.
 */
#include "support/fakeserialdevice.h"

#include <QTimer>

namespace vetrel::test {

bool FakeSerialDevice::open(const QString &deviceName, const LineSettings &line)
{
    openedName = deviceName;
    openedLine = line;
    ++openCount;
    if (refuseOpen) {
        m_error = refuseReason;
        m_fault = refuseFault;
        return false;
    }
    m_error.clear();
    m_fault = Fault::None;
    m_open = true;
    return true;
}

QByteArray FakeSerialDevice::readAll()
{
    QByteArray all;
    all.swap(m_pending);
    return all;
}

bool FakeSerialDevice::write(const QByteArray &bytes)
{
    if (!m_open || failWrites)
        return false;
    written << bytes;
    if (responder) {
        const QByteArray reply = responder(bytes);
        // Delivered from the event loop, so write() has returned before the reply comes; a device
        // closed by then gets nothing.
        if (!reply.isEmpty())
            QTimer::singleShot(0, this, [this, reply] {
                if (m_open)
                    inject(reply);
            });
    }
    return true;
}

void FakeSerialDevice::inject(const QByteArray &bytes)
{
    m_pending += bytes;
    emit readyRead();
}

void FakeSerialDevice::pullOut(const QString &reason)
{
    m_open = false;
    m_error = reason;
    emit lost(reason);
}

} // namespace vetrel::test
