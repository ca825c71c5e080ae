#pragma once

#include <QByteArray>
#include <QObject>
#include <optional>

namespace vetrel {

class CommandLink;
class SessionState;

// The maximum-sensors reply: 0x25 in byte 1, the data count 0x01 in byte
// 2, the number in byte 3.
std::optional<int> decodeMaximumSensorsReply(const QByteArray &rxBytes);

// Decodes every sound maximum-sensors reply once and publishes it in the
// session state, where the device panel and the record run read it; no
// feature passes it to another.
void publishMaximumSensors(CommandLink &link, SessionState &session, QObject *context);

} // namespace vetrel
