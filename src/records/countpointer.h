#pragma once

#include "records/memorycommand.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

namespace vetrel {

// Record count and record pointer: read, write and clear through the
// parameter command FA 25 06. All three replies go to pendingCommand 13 and
// are read with one 9-byte layout.
inline constexpr int CountPointerReplyThreshold = 9;
inline constexpr quint16 CountPointerReadInputLimit = 21;
inline constexpr quint16 CountPointerWriteInputLimit = 10; // write and clear
inline constexpr int CountPointerReadLength = 8;
inline constexpr int CountPointerWriteFrameLength = 10;
// Write and clear go out as their 10 frame bytes and one byte 0x00.
inline constexpr int CountPointerWriteBlockLength = 11;
inline constexpr int CountPointerReplyLength = 9;

inline constexpr int MaxRecordCount = 65535;
// A byte address below the end of the memory; 131071 is not a pointer.
inline constexpr int MaxRecordPointer = 131070;

struct CountPointer {
    int count = 0;   // 0 .. MaxRecordCount
    int pointer = 0; // 0 .. MaxRecordPointer
};

// The write sends the pointer's bank in its operation byte: 0x01 for 0 to
// 65535, 0x02 above, with 65536 taken off.
struct PointerBank {
    std::uint8_t operation = 0x01;
    quint16 offset = 0;
};
PointerBank pointerBank(int pointer);

// FA 25 06 00 00 08 58 C8.
MemoryCommand countPointerReadCommand();
// FA 25 06, bank, count high, count low, pointer high, pointer low, CRC and
// 0x00; values as countPointerForWrite() accepted them. The sent-command
// box shows the 10 frame bytes. This path leaves the live-value boxes'
// colour as it is.
MemoryCommand countPointerWriteCommand(const CountPointer &values);
// FA 25 06 01 00 00 00 00 86 54 and 0x00.
MemoryCommand countPointerClearCommand();

// The texts of txtRecord and txtRecPoint checked before a write: each must
// be a whole number (blanks around it allowed), the count 0 to 65535, the
// pointer 0 to 131070. The pointer is checked first, as the write always
// did; a pointer above 131070 keeps its own message "错误的指针".
std::variant<CountPointer, Refusal> countPointerForWrite(const QString &countText, const QString &pointerText);

// What a reply to read, write or clear says. Nothing for a reply shorter
// than 9 bytes or whose byte 1 is not 0x25 (the maximum-sensors write
// shares pendingCommand 13 with a 6-byte reply and must change nothing).
struct CountPointerReply {
    // Count bytes FF FF (erased memory) show 0 and leave the record tables
    // as they are; any other count, 32768 to 65534 included, is its
    // unsigned value and re-creates the tables with entries 0 to count.
    bool countErased = false;
    int count = 0;
    // FF FF reads as 65536, every other pair as its unsigned value.
    int pointer = 0;

    QString countText() const { return QString::number(count); }
    QString pointerText() const { return QString::number(pointer); }
    bool recreatesRecordTables() const { return !countErased; }
};
std::optional<CountPointerReply> decodeCountPointerReply(const QByteArray &rxBytes);

// The panel's message texts.
inline QString confirmPointerWriteText()
{
    return QStringLiteral("确认要对记录指针进行写操作嘛?");
}
inline QString confirmClearText()
{
    return QStringLiteral("确认清空所有记录吗?");
}
// Shown when preparing or sending a read, write or clear fails.
inline QString checkHardwareText()
{
    return QStringLiteral("请检查硬件是否正确连接!");
}

} // namespace vetrel
