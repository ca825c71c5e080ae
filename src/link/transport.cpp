/*
 * Puts a numbered port, a receive buffer and status texts on top of a SerialDevice. Incoming bytes
 * run from the device's readyRead through receive into m_buffer, are announced by bytesArrived,
 * and raise onComm once the threshold is met; input then takes them out. Port number and line
 * settings are only stored until open passes them to the device. Opening, closing and losing the
 * device each end in stateChanged.
 */
#include "link/transport.h"

#include <QStringList>

namespace vetrel {

Transport::Transport(std::unique_ptr<SerialDevice> device, PortResolver resolver, QObject *parent)
    : QObject(parent), m_device(std::move(device)), m_resolver(std::move(resolver))
{
    // The unique_ptr owns the device; a QObject parent would delete it a second time.
    m_device->setParent(nullptr);
    connect(m_device.get(), &SerialDevice::readyRead, this, &Transport::receive);
    connect(m_device.get(), &SerialDevice::lost, this, &Transport::deviceLost);
}

Transport::~Transport()
{
    // Closes the device directly, so no stateChanged goes out during destruction.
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

// Every part is checked before m_line is assigned, so a rejected text leaves the previous settings
// whole. On an open port the new values wait for the next open.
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
    // The size test is needed as well, because contains would also accept an empty text or a run
    // such as "NO".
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
        m_failureReason = openFailureText(m_device->fault(), m_device->errorString());
        // Name and reason are filled in by one arg call, so a percent marker inside the name is
        // not taken for a placeholder.
        m_lastError = QStringLiteral("无法打开串口 COM%1（%2）：%3").arg(m_commPort).arg(name, m_failureReason);
        emit stateChanged(false, m_lastError);
        return false;
    }
    m_lastError.clear();
    m_failureReason.clear();
    emit stateChanged(true, QStringLiteral("串口 COM%1（%2）已打开，%3").arg(m_commPort).arg(name, settings()));
    return true;
}

// Does nothing on a closed port, so the reason of a failed open or a lost device survives the
// call.
void Transport::close()
{
    if (!m_device->isOpen())
        return;
    m_device->close();
    m_buffer.clear();
    emit stateChanged(false, QStringLiteral("串口 COM%1 已关闭").arg(m_commPort));
}

bool Transport::portOpen() const
{
    return m_device->isOpen();
}

void Transport::discardInput()
{
    // Emptied even when the port is closed, since insertBuffered can fill it without a device.
    m_buffer.clear();
    if (m_device->isOpen()) {
        m_device->discardInput();
        // Bytes the driver already handed over but Qt has not yet announced:
        // they came from the line, so subscribers hear of them, but they
        // never enter the buffer.
        const QByteArray unannounced = m_device->readAll();
        if (!unannounced.isEmpty())
            emit bytesArrived(unannounced);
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
    // With a limit of 8 and 20 bytes buffered, 8 are returned and 12 stay for the next call; with
    // a limit of 0 all 20 go at once.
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
    const QByteArray chunk = m_device->readAll();
    m_buffer += chunk;
    if (!chunk.isEmpty())
        emit bytesArrived(chunk);
    // Drops the oldest bytes and keeps the newest. The size is read after bytesArrived, whose
    // directly connected slots may have changed the buffer.
    if (m_buffer.size() > MaxBuffered)
        m_buffer.remove(0, m_buffer.size() - MaxBuffered);
    // Raised per call, not per crossing: with a threshold of 8 and nothing taken out, chunks of 5,
    // 3 and 2 bytes raise it at 8 and again at 10. A threshold of 0 turns it off.
    if (m_threshold > 0 && m_buffer.size() >= m_threshold)
        emit onComm(DataReceived);
}

QString Transport::openFailureText(SerialDevice::Fault fault, const QString &systemText)
{
    QString reason;
    switch (fault) {
    case SerialDevice::Fault::NotFound: reason = QStringLiteral("设备不存在，请检查串口号和连接线"); break;
    case SerialDevice::Fault::Permission:
        reason = QStringLiteral("没有访问该设备的权限；请把当前用户加入 dialout 组"
                                "（sudo adduser $USER dialout），然后重新登录");
        break;
    case SerialDevice::Fault::Busy: reason = QStringLiteral("设备正被其他程序占用"); break;
    case SerialDevice::Fault::None:
    case SerialDevice::Fault::Other: reason = QStringLiteral("打开失败"); break;
    }
    return systemText.isEmpty() ? reason : QStringLiteral("%1（系统信息：%2）").arg(reason, systemText);
}

void Transport::deviceLost(const QString &reason)
{
    // The device is already closed when it reports the loss, so only the buffer is left to reset,
    // before subscribers of stateChanged can look at it.
    m_buffer.clear();
    m_failureReason = QStringLiteral("设备已移除或出错：%1").arg(reason);
    m_lastError = QStringLiteral("串口 COM%1 已断开（设备已移除或出错）：%2").arg(m_commPort).arg(reason);
    emit stateChanged(false, m_lastError);
}

} // namespace vetrel
