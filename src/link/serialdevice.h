#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace vetrel {

// Moves bytes to and from one serial device and nothing else; the threshold,
// input limit and buffer rules of the link sit above it in Transport. The
// real one wraps QSerialPort, tests install an in-memory double.
class SerialDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Why the last open failed, in the terms a user can act on.
    enum class Fault { None, NotFound, Permission, Busy, Other };

    struct LineSettings {
        qint32 baudRate = 19200;
        char parity = 'N';
        int dataBits = 8;
        int stopBits = 1;
    };

    virtual bool open(const QString &deviceName, const LineSettings &line) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QByteArray readAll() = 0;
    virtual bool write(const QByteArray &bytes) = 0;
    virtual void discardInput() = 0;
    virtual void discardOutput() = 0;
    virtual QString errorString() const = 0;
    virtual Fault fault() const { return Fault::Other; }

signals:
    void readyRead();
    // The device went away while open (a USB adapter pulled out); it is
    // already closed when this is emitted.
    void lost(const QString &reason);
};

} // namespace vetrel
