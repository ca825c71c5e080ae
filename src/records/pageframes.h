#pragma once

#include "records/memorycommand.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

namespace vetrel {

// One page of the record memory: FA, 0x05 (pages 1 to 256) or 0x07 (257 to
// 512), the page's start within its bank (high byte; the low byte is 0),
// length 0x0100, CRC. pendingCommand 17; the receive event fires at 261
// bytes and takes 260, so a page reply is its address, function and length
// bytes, the 256 page bytes and the one byte after them.
inline constexpr int PageRequestLength = 8;
inline constexpr int PageReplyThreshold = 261;
inline constexpr quint16 PageInputLimit = 260;
// Reply byte where the page bytes start.
inline constexpr int PageDataStart = 3;

// page: 1 to 512.
MemoryCommand pageReadCommand(int page);

// The page a read asks for, from the whole number in txtPage: 0 reads page
// 1; above 512 and below 0 are refused before anything is sent.
std::variant<int, Refusal> pageToRead(qint64 page);

// The page that holds a byte address: pointer \ 256 + 1.
qint64 pageOfPointer(qint64 pointer);

// Pages a read-all fetches for the record pointer: pointer / 256 + 1
// rounded to the nearest whole number, a half to the even one (128 gives
// 2, 384 gives 2, 640 gives 4), at most 512. A pointer of 0 (nothing read
// yet) or below is refused.
std::variant<int, Refusal> pageTotalForPointer(double pointer);

// The hand-over text a page reply adds to the page view: the tokens of
// reply bytes 3 to the last byte received, two upper-case hex digits each,
// single blanks between, none before the first or after the last; when the
// last byte is 0xCA its token is left out, so the chunk ends with a blank.
// Chunks are appended without a separator, so the last token of one page
// and the first of the next fuse into one four-digit token (0D and 40 into
// 0D40). Fewer than 4 bytes give an empty chunk.
QString pageChunk(const QByteArray &rxBytes);

struct PageReply {
    std::uint8_t address = 0; // reply byte 0: lastReplyAddress
    QString chunk;
};
// Nothing for an empty reply. A reply whose CRC was checked gives the chunk
// a CR LF recorder's reply gives: its byte 259 (the CRC's low byte) is
// written as 0D, so the memory text is the same whichever trailer the
// recorder sends.
std::optional<PageReply> decodePageReply(const QByteArray &rxBytes, bool crcChecked = false);

// Captions of the progress box PicCounter around its counter lblCountIC:
// Label5(0) before it, Label4(3) and Label6 after it.
struct ProgressTexts {
    QString label5;
    QString label4;
    QString label6;

    friend bool operator==(const ProgressTexts &, const ProgressTexts &) = default;
};
// "正在读取第" n "页数据,共" N "页" "请稍等".
ProgressTexts pageRunProgressTexts(int pageTotal);

inline QString pageLimitText()
{
    return QStringLiteral("对不起，页数最多为512，请输入正确的页数");
}
inline QString negativePageText()
{
    return QStringLiteral("页数不能为负数，请输入正确的页数");
}

} // namespace vetrel
