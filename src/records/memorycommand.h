#pragma once

#include "core/refusal.h"
#include "link/commandlink.h"

#include <QString>

namespace vetrel {

// The record memory: 512 pages of 256 bytes, read in two banks of 64 KB.
inline constexpr int MemorySize = 131072;
inline constexpr int PageSize = 256;
inline constexpr int PageCount = 512;
inline constexpr int BankSize = 65536;

// A request ready for the send step, with the command its reply goes to.
struct MemoryCommand {
    Command pendingCommand = Command::None;
    CommandLink::Request request;

    // The request as the link takes it, its command filled in.
    CommandLink::Request linkRequest() const
    {
        CommandLink::Request r = request;
        r.command = pendingCommand;
        return r;
    }
};

// The precondition both downloads share with the page run.
inline Refusal readCountAndPointerFirst()
{
    return {QStringLiteral("请先读取记录总数及记录指针后再操作")};
}

} // namespace vetrel
