/*
 * Declares the SerialDevice that works on a real QSerialPort, keeping the error text and the fault
 * class beside the port they describe.
 */
#pragma once

#include "link/serialdevice.h"

#include <QSerialPort>

namespace vetrel {

class QtSerialDevice : public SerialDevice {
    Q_OBJECT
public:
    explicit QtSerialDevice(QObject *parent = nullptr);

    bool open(const QString &deviceName, const LineSettings &line) override;
    void close() override;
    bool isOpen() const override;
    QByteArray readAll() override;
    bool write(const QByteArray &bytes) override;
    void discardInput() override;
    void discardOutput() override;
    QString errorString() const override;
    // Replaces the base class's fixed Other, so that openFailureText can word a failed open by its
    // cause.
    Fault fault() const override { return m_fault; }

private:
    void handleError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    QString m_error;
    Fault m_fault = Fault::None;
};

} // namespace vetrel
