/*
 * Takes the sensor count out of a reply and reports it to the session; other replies change
 * nothing.
 */
#include "core/maximumsensors.h"

#include "core/sharedstate.h"
#include "link/commandlink.h"

namespace vetrel {

std::optional<int> decodeMaximumSensorsReply(const QByteArray &rxBytes)
{
    // The size test comes first, as it guards the indexing.
    if (rxBytes.size() < 4 || std::uint8_t(rxBytes[1]) != 0x25 || std::uint8_t(rxBytes[2]) != 0x01)
        return std::nullopt;
    // Read unsigned, so 0xC8 gives 200.
    return int(std::uint8_t(rxBytes[3]));
}

void publishMaximumSensors(CommandLink &link, SessionState &session, QObject *context)
{
    // The handler keeps a reference, so the session must outlive it.
    link.registerHandler(
        Command::MaximumSensors, context,
        [&session](const Reply &reply) {
            if (const std::optional<int> count = decodeMaximumSensorsReply(reply.bytes))
                session.reportMaximumSensors(*count);
        },
        QStringLiteral("读取最大传感器数"));
}

} // namespace vetrel
