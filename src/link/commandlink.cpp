#include "link/commandlink.h"

#include "link/frame.h"

#include <QtGlobal>

namespace vetrel {

CommandLink::CommandLink(Transport &transport, QObject *parent) : QObject(parent), m_transport(transport)
{
    connect(&m_transport, &Transport::onComm, this, &CommandLink::receive);
}

bool CommandLink::registerHandler(quint16 code, QObject *context, ReplyHandler handler)
{
    const auto it = m_handlers.find(code);
    if (it != m_handlers.end() && it->second.context) {
        qWarning("CommandLink: pendingCommand %u already has a handler; the second one is refused", unsigned(code));
        Q_ASSERT_X(false, "CommandLink::registerHandler", "two handlers for one pendingCommand");
        return false;
    }
    m_handlers[code] = Registered{context, std::move(handler)};
    return true;
}

void CommandLink::setReceivedText(const QString &text)
{
    m_receivedText = text;
    emit receivedTextChanged(m_receivedText);
}

void CommandLink::beginCommand(quint16 pending)
{
    setReceivedText(QString());
    emit commandStarted(pending);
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
    m_transport.setRThreshold(request.threshold);
    if (!m_transport.portOpen()) {
        emit commandSent(m_commandHex, false);
        emit lampChanged(Lamp::NotConnected);
        return false;
    }
    emit lampChanged(request.lamp);
    const bool written = m_transport.output(request.buffer);
    emit commandSent(m_commandHex, written);
    return written;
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
    setReceivedText(RenderReceived(rxBytes));

    const quint16 pending = m_pendingCommand;
    const auto it = m_handlers.find(pending);
    if (it != m_handlers.end() && it->second.context && it->second.handler)
        it->second.handler(rxBytes);

    // Nothing left over from this reply stays buffered.
    m_transport.setInputLen(0);
    m_transport.input();
    emit replyReceived(rxBytes, pending);
    emit lampChanged(Lamp::Connected);
}

} // namespace vetrel
