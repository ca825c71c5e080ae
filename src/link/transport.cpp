#include "link/transport.h"

#include <QStringList>

namespace vetrel {

Transport::Transport(std::unique_ptr<SerialDevice> device, PortResolver resolver, QObject *parent)
    : QObject(parent), m_device(std::move(device)), m_resolver(std::move(resolver))
{
    m_device->setParent(nullptr);
    connect(m_device.get(), &SerialDevice::readyRead, this, &Transport::receive);
    connect(m_device.get(), &SerialDevice::lost, this, &Transport::deviceLost);
}

Transport::~Transport()
{
    if (m_device->isOpen())
        m_device->close();
}

bool Transport::setCommPort(int portNumber)
{
    if (portOpen() || portNumber < 1 || portNumber > MaxPortNumber)
        return false;
    m_commPort = portNumber;
    return true;
}

QString Transport::deviceName() const
{
    return m_resolver ? m_resolver(m_commPort) : QString();
}

bool Transport::setSettings(const QString &settings)
{
    const QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const int baud = parts[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0)
        return false;
    const QString parity = parts[1].trimmed().toUpper();
    if (parity.size() != 1 || !QStringLiteral("NOEMS").contains(parity))
        return false;
    const int dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || dataBits < 5 || dataBits > 8)
        return false;
    const int stopBits = parts[3].trimmed().toInt(&ok);
    if (!ok || (stopBits != 1 && stopBits != 2))
        return false;
    m_line = {baud, parity[0].toLatin1(), dataBits, stopBits};
    return true;
}

QString Transport::settings() const
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(m_line.baudRate)
        .arg(QLatin1Char(m_line.parity))
        .arg(m_line.dataBits)
        .arg(m_line.stopBits);
}

bool Transport::open()
{
    if (portOpen())
        return false; // the control refuses to open an open port
    const QString name = deviceName();
    m_buffer.clear();
    if (!m_device->open(name, m_line)) {
        m_lastError = tr("无法打开串口 COM%1（%2）：%3").arg(m_commPort).arg(name, m_device->errorString());
        emit stateChanged(false, m_lastError);
        return false;
    }
    m_lastError.clear();
    emit stateChanged(true, tr("串口 COM%1（%2）已打开，%3").arg(m_commPort).arg(name, settings()));
    return true;
}

void Transport::close()
{
    if (!m_device->isOpen())
        return;
    m_device->close();
    m_buffer.clear();
    emit stateChanged(false, tr("串口 COM%1 已关闭").arg(m_commPort));
}

bool Transport::portOpen() const
{
    return m_device->isOpen();
}

void Transport::discardInput()
{
    m_buffer.clear();
    if (m_device->isOpen()) {
        m_device->discardInput();
        // Bytes the driver already handed over but Qt has not yet announced.
        m_device->readAll();
    }
}

void Transport::discardOutput()
{
    if (m_device->isOpen())
        m_device->discardOutput();
}

bool Transport::output(const QByteArray &bytes)
{
    if (!m_device->isOpen())
        return false;
    return m_device->write(bytes);
}

QByteArray Transport::input()
{
    if (m_inputLen == 0 || m_inputLen >= m_buffer.size()) {
        QByteArray all;
        all.swap(m_buffer);
        return all;
    }
    QByteArray head = m_buffer.left(m_inputLen);
    m_buffer.remove(0, m_inputLen);
    return head;
}

void Transport::receive()
{
    m_buffer += m_device->readAll();
    if (m_buffer.size() > MaxBuffered)
        m_buffer.remove(0, m_buffer.size() - MaxBuffered);
    if (m_threshold > 0 && m_buffer.size() >= m_threshold)
        emit onComm(DataReceived);
}

void Transport::deviceLost(const QString &reason)
{
    m_buffer.clear();
    m_lastError = tr("串口 COM%1 已断开：%2").arg(m_commPort).arg(reason);
    emit stateChanged(false, m_lastError);
}

} // namespace vetrel
