#pragma once

#include <QtGlobal>
#include <array>

namespace vetrel {

// The command whose reply is awaited (pendingCommand). None has no handler:
// its reply is only shown and dropped. The numbers are those the recorder's
// own program used; they never go on the wire.
enum class Command : quint16 {
    None = 0,
    LiveRead = 1,
    SensorIdentify = 2,
    SerialRead = 3,
    SerialWrite = 6,
    ClockRead = 7,
    MaximumSensors = 8,
    IntervalRead = 9,
    // The interval write and the factory read and write share one reply.
    IntervalWriteOrFactory = 10,
    Record = 11,
    // Count and pointer read, write and clear, and the maximum-sensors write.
    CountPointer = 13,
    StorageMode = 14,
    LcdContrast = 15,
    AddressRead = 16,
    Page = 17,
    SensorSearch = 19,
};

inline constexpr std::array AllCommands{
    Command::None,           Command::LiveRead,     Command::SensorIdentify,
    Command::SerialRead,     Command::SerialWrite,  Command::ClockRead,
    Command::MaximumSensors, Command::IntervalRead, Command::IntervalWriteOrFactory,
    Command::Record,         Command::CountPointer, Command::StorageMode,
    Command::LcdContrast,    Command::AddressRead,  Command::Page,
    Command::SensorSearch,
};

namespace detail {
constexpr bool commandsDistinct()
{
    for (std::size_t i = 0; i < AllCommands.size(); ++i) {
        for (std::size_t j = i + 1; j < AllCommands.size(); ++j) {
            if (AllCommands[i] == AllCommands[j])
                return false;
        }
    }
    return true;
}
} // namespace detail

// Two commands with one number would take each other's replies.
static_assert(detail::commandsDistinct(), "two commands share a pendingCommand number");

constexpr quint16 commandNumber(Command command)
{
    return static_cast<quint16>(command);
}

} // namespace vetrel
