#pragma once

#include "link/commandlink.h"

#include <QString>

namespace vetrel {

// The record memory: 512 pages of 256 bytes, read in two banks of 64 KB.
inline constexpr int MemorySize = 131072;
inline constexpr int PageSize = 256;
inline constexpr int PageCount = 512;
inline constexpr int BankSize = 65536;

// pendingCommand of the replies the record memory commands wait for.
inline constexpr quint16 PendingMaximumSensors = 8;
inline constexpr quint16 PendingRecord = 11;
inline constexpr quint16 PendingCountPointer = 13;
inline constexpr quint16 PendingPage = 17;

// A request ready for the send step, with the command its reply goes to.
struct MemoryCommand {
    quint16 pendingCommand = 0;
    CommandLink::Request request;
};

// A command refused before anything is sent: the message box to show.
struct Refusal {
    QString text;
    QString title = QStringLiteral("系统提示");

    friend bool operator==(const Refusal &, const Refusal &) = default;
};

// The precondition both downloads share with the page run.
inline Refusal readCountAndPointerFirst()
{
    return {QStringLiteral("请先读取记录总数及记录指针后再操作")};
}

} // namespace vetrel
