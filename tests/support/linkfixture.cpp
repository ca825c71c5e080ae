/*
 * Builds a link stack from the device upwards: the transport takes the fake device, the link works
 * on the transport, and the recorder subscribes to the link. The port opens last, so signals
 * emitted while opening are recorded too.
 */
#include "support/linkfixture.h"

namespace vetrel::test {

StatusRecorder::StatusRecorder(CommandLink &link)
{
    connect(&link, &CommandLink::commandStarted, this, [this](Command pending) { started << pending; });
    connect(&link, &CommandLink::commandSent, this, [this](const QString &hex, bool written) {
        command = hex;
        sent << written;
    });
    connect(&link, &CommandLink::receivedTextChanged, this, [this](const QString &text) { received = text; });
    connect(&link, &CommandLink::replyReceived, this, [this](const QByteArray &rx, Command) { replies << rx; });
    connect(&link, &CommandLink::lampChanged, this, [this](Lamp l) { lamp = l; });
}

LinkFixture::LinkFixture()
{
    auto device = std::make_unique<FakeSerialDevice>();
    // Taken before the move hands the device to the transport; valid only as long as the transport
    // keeps it.
    m_device = device.get();
    m_transport = std::make_unique<Transport>(std::move(device), [](int n) { return QStringLiteral("COM%1").arg(n); });
    m_link = std::make_unique<CommandLink>(*m_transport);
    m_status = std::make_unique<StatusRecorder>(*m_link);
    m_transport->setCommPort(1);
    m_transport->open();
    m_link->openOnComm();
}

LinkFixture::~LinkFixture()
{
    // Subscribers first, then the link, then the transport it listens to.
    m_status.reset();
    m_link.reset();
    m_transport.reset();
}

} // namespace vetrel::test
