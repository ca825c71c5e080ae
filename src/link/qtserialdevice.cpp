#include "link/qtserialdevice.h"

#include <QFileInfo>

namespace vetrel {

QtSerialDevice::QtSerialDevice(QObject *parent) : SerialDevice(parent), m_port(this)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialDevice::readyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialDevice::handleError);
}

bool QtSerialDevice::open(const QString &deviceName, const LineSettings &line)
{
    m_error.clear();
    m_fault = Fault::None;
    m_port.setPortName(deviceName);
    m_port.setBaudRate(line.baudRate);
    m_port.setDataBits(QSerialPort::DataBits(line.dataBits));
    switch (line.parity) {
    case 'E': m_port.setParity(QSerialPort::EvenParity); break;
    case 'O': m_port.setParity(QSerialPort::OddParity); break;
    case 'M': m_port.setParity(QSerialPort::MarkParity); break;
    case 'S': m_port.setParity(QSerialPort::SpaceParity); break;
    default: m_port.setParity(QSerialPort::NoParity); break;
    }
    m_port.setStopBits(line.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_error = m_port.errorString();
        switch (m_port.error()) {
        case QSerialPort::DeviceNotFoundError: m_fault = Fault::NotFound; break;
        case QSerialPort::PermissionError: {
            // Qt reports a device that another program holds (its lock file,
            // or EBUSY) as a permission error too; a device we may read and
            // write is busy, not forbidden.
            const QFileInfo device(deviceName);
            m_fault = device.isReadable() && device.isWritable() ? Fault::Busy : Fault::Permission;
            break;
        }
        case QSerialPort::OpenError: m_fault = Fault::Busy; break;
        default: m_fault = Fault::Other; break;
        }
        return false;
    }
    return true;
}

void QtSerialDevice::close()
{
    if (m_port.isOpen())
        m_port.close();
}

bool QtSerialDevice::isOpen() const
{
    return m_port.isOpen();
}

QByteArray QtSerialDevice::readAll()
{
    return m_port.isOpen() ? m_port.readAll() : QByteArray();
}

bool QtSerialDevice::write(const QByteArray &bytes)
{
    return m_port.write(bytes) == bytes.size();
}

void QtSerialDevice::discardInput()
{
    m_port.clear(QSerialPort::Input);
}

void QtSerialDevice::discardOutput()
{
    m_port.clear(QSerialPort::Output);
}

QString QtSerialDevice::errorString() const
{
    return m_error.isEmpty() ? m_port.errorString() : m_error;
}

void QtSerialDevice::handleError(QSerialPort::SerialPortError error)
{
    // A device that vanished (an adapter pulled out, the far end of a
    // pseudo-terminal gone) keeps signalling read errors, hundreds of
    // thousands a second, until it is closed.
    const bool fatal =
        error == QSerialPort::ResourceError || error == QSerialPort::ReadError || error == QSerialPort::WriteError;
    if (fatal && m_port.isOpen()) {
        m_error = m_port.errorString();
        m_port.close();
        emit lost(m_error);
    }
}

} // namespace vetrel
