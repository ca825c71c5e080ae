/*
 * Computes the page view text a test expects, from raw memory: each page is wrapped as a reply,
 * rendered by the link's own renderReceived() and cut to the part the view keeps.
 */
#include "support/pageviewtext.h"

#include "link/frame.h"

namespace vetrel::test {

namespace {
constexpr int PageSize = 256;
constexpr int FirstPageByte = 3;
} // namespace

QString expectedPageChunk(const QByteArray &reply)
{
    // The received rendering puts byte k at character 3k + 2 (from 1).
    QString chunk = renderReceived(reply).mid(3 * FirstPageByte + 1);
    if (chunk.endsWith(QLatin1String("CA")))
        chunk.chop(2);
    return chunk;
}

QByteArray pageReplyBytes(const QByteArray &page, std::uint8_t after, std::uint8_t function)
{
    QByteArray reply;
    reply.append(char(0xFA)).append(char(function)).append('\0');
    reply.append(page.left(PageSize));
    if (page.size() < PageSize)
        reply.append(PageSize - page.size(), char(0xFF));
    reply.append(char(after));
    return reply;
}

QString renderPageView(const QByteArray &memory, int pages, std::uint8_t after)
{
    QString view;
    // A chunk is at most 257 two-digit tokens and 256 blanks, 770 characters, so the view grows
    // without reallocating.
    view.reserve(qsizetype(pages) * 771);
    // p counts from 0: pages 0 to 255 carry function 0x05, later ones 0x07.
    for (int p = 0; p < pages; ++p)
        view += expectedPageChunk(
            pageReplyBytes(memory.mid(qsizetype(p) * PageSize, PageSize), after, p < 256 ? 0x05 : 0x07));
    return view;
}

QString renderTokens(const QByteArray &bytes)
{
    QString text = renderReceived(bytes);
    // Drops the blank that precedes the first byte.
    return text.mid(1);
}

} // namespace vetrel::test
