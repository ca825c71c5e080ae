#pragma once

#include <QByteArray>

namespace vetrel::test {

// Hex text such as "01 04 00 00" to bytes.
QByteArray hex(const char *text);
// The same, with its last two bytes replaced by the frame's CRC: a reply as
// the recorder sends it, whatever the text put there.
QByteArray sound(const char *text);

} // namespace vetrel::test
