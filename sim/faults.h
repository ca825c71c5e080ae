#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace vetrel::sim {

enum class FaultKind {
    Drop,         // no reply at all
    Cut,          // only the first VALUE bytes (default: half the reply)
    Delay,        // reply VALUE ms late (default 500)
    Extra,        // VALUE random bytes after the reply (default 3)
    BadCrc,       // last byte of the reply inverted
    WrongAddress, // byte 0 replaced by VALUE (default: own address + 1), CRC kept valid
    Noise,        // VALUE random bytes on the idle line after the reply (default 4)
};

// One fault from the command line: KIND[=VALUE][:N], hitting every Nth reply
// (N = 1, the default, hits every reply).
struct LineFault {
    FaultKind kind = FaultKind::Drop;
    int value = -1; // -1: the kind's default
    int every = 1;
};

std::optional<LineFault> parseFault(const QString &text, QString *error);
QString faultName(FaultKind kind);
// The lines --help shows for --fault.
QString faultHelp();

// What goes on the line for one reply once the faults have had their way.
struct Outgoing {
    QByteArray reply; // empty when dropped
    int delayMs = 0;
    QByteArray noise;    // sent kNoiseGapMs after the reply
    QStringList applied; // names of the faults that hit this reply
};

inline constexpr int kNoiseGapMs = 40;

// Applies the configured faults to the replies in turn. Each fault keeps its
// own "every Nth" count over all replies, so faults with different N combine.
class FaultInjector {
public:
    explicit FaultInjector(QList<LineFault> faults = {}, std::uint32_t seed = 1);

    Outgoing apply(const QByteArray &reply);
    bool isEmpty() const { return m_faults.isEmpty(); }

private:
    QByteArray randomBytes(int count);

    QList<LineFault> m_faults;
    std::int64_t m_replies = 0;
    std::uint32_t m_random;
};

} // namespace vetrel::sim
