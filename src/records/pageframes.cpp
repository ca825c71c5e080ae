/*
 * Converts between page numbers, record pointers and link bytes for reads of one 256-byte page,
 * and keeps no state between calls. A page number becomes a request in pageReadCommand; the reply
 * comes back through decodePageReply, which uses pageChunk to turn its bytes into the hex text of
 * the page view. The two pointer functions answer different questions: which page holds an
 * address, and how many pages a read-all should fetch.
 */
#include "records/pageframes.h"

#include "link/frame.h"

#include <cmath>

namespace vetrel {

namespace {

void appendToken(QString &text, std::uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    text += QLatin1Char(digits[b >> 4]);
    text += QLatin1Char(digits[b & 0x0F]);
}

} // namespace

MemoryCommand pageReadCommand(int page)
{
    // Page 257 gives i = 256, so the second bank and high byte 0; page 512 gives high byte 255.
    // The cast to one byte wraps silently for a page outside 1 to 512, so callers must check the
    // range first.
    const int i = page - 1;
    const bool secondBank = i >= PageCount / 2;
    const auto high = std::uint8_t(secondBank ? i - PageCount / 2 : i);
    // The page ends in its CRC; a recorder that sends CR LF instead is read
    // with the check switched off (PageDownload::Options::checkCrc).
    return {Command::Page,
            {.buffer = buildRequest({0xFA, std::uint8_t(secondBank ? 0x07 : 0x05), high, 0x00, 0x01, 0x00},
                                    PageRequestLength),
             .frameLength = PageRequestLength,
             .inputLimit = PageInputLimit,
             .threshold = PageReplyThreshold}};
}

std::variant<int, Refusal> pageToRead(qint64 page)
{
    if (page < 0)
        return Refusal{negativePageText()};
    if (page > PageCount)
        return Refusal{pageLimitText()};
    return page == 0 ? 1 : int(page);
}

qint64 pageOfPointer(qint64 pointer)
{
    // Whole-number division: pointer 200 lies on page 1, although pageTotalForPointer counts 2
    // pages for it.
    return pointer / PageSize + 1;
}

std::variant<int, Refusal> pageTotalForPointer(double pointer)
{
    // The negated test refuses NaN as well, which a plain pointer <= 0 would let through to the
    // int cast.
    if (!(pointer > 0))
        return readCountAndPointerFirst();
    const double pages = pointer / PageSize + 1;
    double whole = std::floor(pages);
    const double fraction = pages - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1;
    // The limit is compared while the value is still a double, because casting one too large for
    // int is undefined.
    return whole > PageCount ? PageCount : int(whole);
}

QString pageChunk(const QByteArray &rxBytes)
{
    qsizetype end = rxBytes.size();
    // The size test keeps a 0xCA among the three leading bytes from being taken for the trailer.
    const bool endsWithCa = end > PageDataStart && std::uint8_t(rxBytes[end - 1]) == 0xCA;
    if (endsWithCa)
        --end;
    QString chunk;
    if (end <= PageDataStart)
        return chunk;
    chunk.reserve((end - PageDataStart) * 3);
    for (qsizetype k = PageDataStart; k < end; ++k) {
        if (k > PageDataStart)
            chunk += QLatin1Char(' ');
        appendToken(chunk, std::uint8_t(rxBytes[k]));
    }
    // The blank that stood before the dropped CA stays.
    if (endsWithCa)
        chunk += QLatin1Char(' ');
    return chunk;
}

std::optional<PageReply> decodePageReply(const QByteArray &rxBytes, bool crcChecked)
{
    if (rxBytes.isEmpty())
        return std::nullopt;
    if (crcChecked && rxBytes.size() == PageInputLimit) {
        QByteArray normal = rxBytes;
        // In a full checked reply the last byte is half of the CRC and may be 0xCA by chance;
        // pageChunk would then drop it and leave a blank.
        normal.back() = char(0x0D);
        return PageReply{std::uint8_t(rxBytes[0]), pageChunk(normal)};
    }
    return PageReply{std::uint8_t(rxBytes[0]), pageChunk(rxBytes)};
}

ProgressTexts pageRunProgressTexts(int pageTotal)
{
    return {QStringLiteral("正在读取第"), QStringLiteral("页数据,共%1页").arg(pageTotal), QStringLiteral("请稍等")};
}

} // namespace vetrel
