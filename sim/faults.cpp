/*
 * Reads faults from their command-line text and applies them to replies before these go on the
 * line. parseFault turns one text into a LineFault, and the injector's constructor puts a list of
 * them in working order. apply then passes a reply through the faults due on it and hands back
 * bytes, delay and noise. The reply counter and the random state carry over from one reply to the
 * next, so one seed and the same run of replies give the same result.
 */
#include "sim/faults.h"

#include "link/frame.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vetrel::sim {

namespace {

// Serves both directions: parseFault looks up a name here, faultName a kind. A new kind needs an
// entry here, a rank in the constructor and a case in apply.
constexpr std::array<std::pair<FaultKind, const char *>, 7> kNames{{
    {FaultKind::Drop, "drop"},
    {FaultKind::Cut, "cut"},
    {FaultKind::Delay, "delay"},
    {FaultKind::Extra, "extra"},
    {FaultKind::BadCrc, "badcrc"},
    {FaultKind::WrongAddress, "wrongaddr"},
    {FaultKind::Noise, "noise"},
}};

// Whether the kind takes =VALUE.
bool takesValue(FaultKind kind)
{
    return kind != FaultKind::Drop && kind != FaultKind::BadCrc;
}

} // namespace

QString faultName(FaultKind kind)
{
    for (const auto &[k, name] : kNames) {
        if (k == kind)
            return QLatin1String(name);
    }
    return {};
}

QString faultHelp()
{
    return QStringLiteral("Faults, --fault KIND[=VALUE][:N] (repeatable; :N hits every Nth reply, default every one):\n"
                          "  drop           send no reply\n"
                          "  cut[=BYTES]    send only the first BYTES bytes (default half the reply)\n"
                          "  delay[=MS]     send the reply MS milliseconds late (default 500)\n"
                          "  extra[=BYTES]  append BYTES random bytes to the reply (default 3)\n"
                          "  badcrc         invert the last byte of the reply\n"
                          "  wrongaddr[=A]  answer as station A (default own address + 1), CRC valid\n"
                          "  noise[=BYTES]  put BYTES random bytes on the idle line after the reply (default 4)\n"
                          "  e.g. --fault drop:3 --fault delay=200:2");
}

// The text is taken apart from its end: first :N, then =VALUE, and what is left must be a name
// from kNames. delay=200:2 gives every 2, value 200 and the kind Delay. On failure the result is
// empty and error, when not null, holds the reason.
std::optional<LineFault> parseFault(const QString &text, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<LineFault> {
        if (error)
            *error = QStringLiteral("bad fault \"%1\": %2").arg(text, why);
        return std::nullopt;
    };
    QString rest = text.trimmed();
    LineFault fault;
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        fault.every = rest.mid(colon + 1).toInt(&ok);
        if (!ok || fault.every < 1)
            return fail(QStringLiteral("N must be a whole number from 1"));
        rest.truncate(colon);
    }
    QString valueText;
    const qsizetype equals = rest.indexOf(QLatin1Char('='));
    if (equals >= 0) {
        valueText = rest.mid(equals + 1);
        rest.truncate(equals);
    }
    bool known = false;
    for (const auto &[kind, name] : kNames) {
        if (rest == QLatin1String(name)) {
            fault.kind = kind;
            known = true;
        }
    }
    if (!known)
        return fail(QStringLiteral("unknown kind"));
    // Tests for the sign itself, not for valueText, so that "cut=" with nothing after it is
    // rejected instead of taken as the default.
    if (equals >= 0) {
        if (!takesValue(fault.kind))
            return fail(QStringLiteral("this kind takes no value"));
        bool ok = false;
        fault.value = valueText.toInt(&ok);
        // A station address is a single byte of the reply, hence 255.
        const int limit = fault.kind == FaultKind::WrongAddress ? 255 : 60000;
        if (!ok || fault.value < 0 || fault.value > limit)
            return fail(QStringLiteral("value must be a whole number from 0 to %1").arg(limit));
    }
    return fault;
}

// The generator in randomBytes could never leave a state of zero, so a seed of zero is replaced.
FaultInjector::FaultInjector(QList<LineFault> faults, std::uint32_t seed)
    : m_faults(std::move(faults)), m_random(seed == 0 ? 0x2545F491u : seed)
{
    // A fixed order, whatever the command line said: the address is changed
    // while the CRC is still at the end, and cutting comes before appending.
    auto rank = [](FaultKind kind) {
        switch (kind) {
        case FaultKind::WrongAddress: return 0;
        case FaultKind::BadCrc: return 1;
        case FaultKind::Cut: return 2;
        case FaultKind::Extra: return 3;
        case FaultKind::Delay: return 4;
        case FaultKind::Noise: return 5;
        case FaultKind::Drop: return 6;
        }
        return 7;
    };
    // Stable, so that faults of one kind keep their given order: with wrongaddr=5 and then
    // wrongaddr=9 due together, the reply leaves as station 9.
    std::stable_sort(m_faults.begin(), m_faults.end(),
                     [&](const LineFault &a, const LineFault &b) { return rank(a.kind) < rank(b.kind); });
}

QByteArray FaultInjector::randomBytes(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        m_random ^= m_random << 13;
        m_random ^= m_random >> 17;
        m_random ^= m_random << 5;
        out.append(char(m_random & 0xFF));
    }
    return out;
}

Outgoing FaultInjector::apply(const QByteArray &reply)
{
    ++m_replies;
    Outgoing out{reply, 0, {}, {}};
    for (const LineFault &fault : std::as_const(m_faults)) {
        // m_replies already includes this reply, so N = 3 hits replies 3, 6, 9. Dropped replies
        // count too.
        if (m_replies % fault.every != 0)
            continue;
        out.applied.append(faultName(fault.kind));
        switch (fault.kind) {
        case FaultKind::Drop: out.reply.clear(); break;
        // A negative value means none was given. Half rounds down: 9 bytes become 4.
        case FaultKind::Cut: out.reply.truncate(fault.value >= 0 ? fault.value : out.reply.size() / 2); break;
        case FaultKind::Delay: out.delayMs += fault.value >= 0 ? fault.value : 500; break;
        case FaultKind::Extra:
            if (!out.reply.isEmpty())
                out.reply.append(randomBytes(fault.value >= 0 ? fault.value : 3));
            break;
        case FaultKind::BadCrc:
            if (!out.reply.isEmpty())
                out.reply.back() = char(~std::uint8_t(out.reply.back()));
            break;
        case FaultKind::WrongAddress:
            if (out.reply.size() >= 3) {
                const std::uint8_t own = std::uint8_t(out.reply.front());
                // A reply from another station is whole: its CRC matches.
                // Memory replies end in CR LF instead and stay as they are.
                const int last = int(out.reply.size()) - 3;
                // last is the index of the final byte under the CRC: a reply of 8 bytes has data
                // at 0 to 5 and the CRC at 6 and 7, low byte first. This check must come before
                // byte 0 changes, or the old CRC would no longer match.
                const Crc before = Crc16(out.reply, last);
                const bool hasCrc = std::uint8_t(out.reply[last + 1]) == before.crcLow &&
                                    std::uint8_t(out.reply[last + 2]) == before.crcHigh;
                out.reply.front() = char(fault.value >= 0 ? fault.value : (own + 1) & 0xFF);
                if (hasCrc)
                    putCrc(out.reply, last);
            }
            break;
        case FaultKind::Noise: out.noise.append(randomBytes(fault.value >= 0 ? fault.value : 4)); break;
        }
    }
    return out;
}

} // namespace vetrel::sim
