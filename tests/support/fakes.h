#pragma once

#include "core/portenumerator.h"
#include "link/serialdevice.h"
#include "ui/dialogs.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <QQueue>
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

// The machine's serial devices as a test lists them.
class FakePortEnumerator : public PortEnumerator {
public:
    QList<SerialPortEntry> ports() const override
    {
        ++calls;
        return devices;
    }
    QList<SerialPortEntry> devices;
    mutable int calls = 0; // listing the system's devices is slow: when it happens matters
};

// Records every message box and answers from a queue (OK when empty), and
// the folders the program asked the desktop to open.
class FakeDialogs : public Dialogs {
public:
    MessageAnswer show(const Message &message) override;
    QString openFile(const FileRequest &request) override;
    QString saveFile(const FileRequest &request) override;
    // Records the folder; nothing is opened.
    bool openFolder(const QString &folder) override;

    QList<Message> shown;
    QQueue<MessageAnswer> answers;
    QQueue<QString> files;
    QList<FileRequest> fileRequests;
    QStringList openedFolders;
    // Runs while a box is "open", as the event loop would under a modal box.
    std::function<void(const Message &)> whileShown;

    QStringList texts() const;
};

class FakeClock : public Clock {
public:
    QDateTime now() const override { return current; }
    QDateTime current = QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5));
};

} // namespace vetrel::test
