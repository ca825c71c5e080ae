#pragma once

#include "link/commandlink.h"
#include "link/transport.h"
#include "support/fakeserialdevice.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>

namespace vetrel::test {

// What a status panel would show, recorded from the link's signals.
class StatusRecorder : public QObject {
    Q_OBJECT
public:
    explicit StatusRecorder(CommandLink &link);

    QString command;  // txtCommand
    QString received; // txtState
    Lamp lamp = Lamp::NotConnected;
    QList<Command> started; // pendingCommand of each command begun
    QList<bool> sent;       // written flag of each send step
    QList<QByteArray> replies;
};

// A command link on a fake serial device, opened on COM1, with a recorder of
// everything it tells subscribers: link tests need no window.
class LinkFixture {
public:
    LinkFixture();
    ~LinkFixture();

    FakeSerialDevice &device() { return *m_device; }
    Transport &transport() { return *m_transport; }
    CommandLink &link() { return *m_link; }
    StatusRecorder &status() { return *m_status; }

private:
    FakeSerialDevice *m_device;
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<CommandLink> m_link;
    std::unique_ptr<StatusRecorder> m_status;
};

} // namespace vetrel::test
