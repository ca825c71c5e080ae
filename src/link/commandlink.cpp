#include "link/commandlink.h"

#include "link/frame.h"

namespace vetrel {

CommandLink::CommandLink(Transport &transport, StatusSink &status, QObject *parent)
    : QObject(parent), m_transport(transport), m_status(status)
{
    connect(&m_transport, &Transport::onComm, this, &CommandLink::receive);
}

void CommandLink::registerHandler(quint16 code, QObject *context, ReplyHandler handler)
{
    m_handlers[code] = Registered{context, std::move(handler)};
}

void CommandLink::beginCommand(quint16 pending)
{
    m_status.showReceived(QString());
    m_status.markLiveValuesStale();
    m_pendingCommand = pending;
    m_commandHex.clear();
}

bool CommandLink::send(const Request &request)
{
    if (request.clearInput)
        m_transport.discardInput();
    if (request.inputLimit)
        m_inputLimit = *request.inputLimit;
    const int frameLength = request.frameLength < 0 ? int(request.buffer.size()) : request.frameLength;
    m_commandHex = RenderCommand(request.buffer, frameLength);
    m_status.showCommand(m_commandHex);
    m_transport.setRThreshold(request.threshold);
    if (!m_transport.portOpen()) {
        m_status.showLamp(Lamp::NotConnected);
        return false;
    }
    m_status.showLamp(request.lamp);
    return m_transport.output(request.buffer);
}

void CommandLink::openOnComm()
{
    m_transport.setRThreshold(1);
}

void CommandLink::receive(int commEvent)
{
    if (commEvent != Transport::DataReceived)
        return;
    m_transport.setInputLen(m_inputLimit);
    const QByteArray rxBytes = m_transport.input();
    m_transport.discardInput();
    m_status.showReceived(RenderReceived(rxBytes));

    const auto it = m_handlers.find(m_pendingCommand);
    if (it != m_handlers.end() && it->second.context && it->second.handler)
        it->second.handler(rxBytes);

    // Nothing left over from this reply stays buffered.
    m_transport.setInputLen(0);
    m_transport.input();
    m_status.showLamp(Lamp::Connected);
}

} // namespace vetrel
