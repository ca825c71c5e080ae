#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace vetrel::test {

// The page view as the page download writes it: each page reply appends the
// tokens of its bytes 3 to the last one received (the 256 page bytes and the
// byte after them), blanks between, no separator before; a last byte 0xCA is
// left out so that the chunk ends with a blank. Chunks joined this way fuse
// the byte after one page with the next page's first byte into one
// four-digit token.

// The chunk one reply (as the handler took it) appends.
QString expectedPageChunk(const QByteArray &reply);

// The 260 bytes a page reply is read as: address, function, high address
// byte, the page, then the byte after it.
QByteArray pageReplyBytes(const QByteArray &page, std::uint8_t after = 0x0D, std::uint8_t function = 0x05);

// Pages 1 to pages of memory (erased bytes past its end), every reply ending
// with after.
QString renderPageView(const QByteArray &memory, int pages, std::uint8_t after = 0x0D);

// The bytes as plain two-digit tokens with single blanks, as if no page join
// lay among them.
QString renderTokens(const QByteArray &bytes);

} // namespace vetrel::test
