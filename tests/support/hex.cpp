/*
 * Builds test frames from hex text.
 */
#include "support/hex.h"

#include "link/frame.h"

namespace vetrel::test {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray sound(const char *text)
{
    QByteArray bytes = hex(text);
    // For 8 bytes this passes 5, the index of the last byte before the CRC.
    if (bytes.size() >= 3)
        putCrc(bytes, int(bytes.size()) - 3);
    return bytes;
}

} // namespace vetrel::test
