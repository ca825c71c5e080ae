/*
 * Passes received bytes through a framer, a recorder and a fault stage, and returns what is to be
 * sent with its delays; it neither sends nor waits itself. New bytes and a silent line both lead
 * into process, which handles the framer's events in order. The framer keeps unfinished input
 * between calls, so bytes must be fed in the order they arrive.
 */
#include "sim/engine.h"

namespace vetrel::sim {

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString requestLogLine(const QByteArray &frame)
{
    QString line = hex(frame);
    // The cast keeps bytes from 0x80 up positive where char is signed.
    const auto at = [&](int k) { return int(std::uint8_t(frame.at(k))); };
    // The size test comes first, as it guards the reads up to index 5; shorter frames are logged
    // as plain hex.
    if (frame.size() >= 8 && (at(1) == 0x05 || at(1) == 0x07)) {
        // Function 7 addresses the upper 64 KiB. Address bytes 02 00 give 512 under function 5,
        // which is page 3 for a length of 256; under function 7 they give 66048, page 259.
        const int start = at(2) * 256 + at(3) + (at(1) == 0x07 ? 65536 : 0);
        const int length = at(4) * 256 + at(5);
        if (length == 256 && start % 256 == 0)
            line += QStringLiteral("   page %1").arg(start / 256 + 1);
        else
            line += QStringLiteral("   memory %1 bytes at %2").arg(length).arg(start);
    }
    return line;
}

SimEngine::SimEngine(const RecorderConfig &config, QList<LineFault> faults, Recorder::MonotonicMs now)
    : m_recorder(config, std::move(now)), m_faults(std::move(faults), config.seed)
{
}

// An empty sink silences the log. Dropped bytes, missing replies and faults are logged without
// verbose too.
void SimEngine::setLog(LogSink sink, bool verbose)
{
    m_log = std::move(sink);
    m_verbose = verbose;
}

void SimEngine::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

// One chunk may complete several requests or none, so the list can be empty.
QList<Transmission> SimEngine::receive(QByteArrayView bytes)
{
    return process(m_framer.feed(bytes));
}

QList<Transmission> SimEngine::lineQuiet()
{
    return process(m_framer.flush());
}

QList<Transmission> SimEngine::process(const QList<FramerEvent> &events)
{
    QList<Transmission> out;
    for (const FramerEvent &event : events) {
        if (event.kind == FramerEvent::Padding)
            continue;
        if (event.kind == FramerEvent::Garbage) {
            log(QStringLiteral("dropped %1 byte(s) that form no request: %2")
                    .arg(event.bytes.size())
                    .arg(hex(event.bytes)));
            continue;
        }
        // Comes before the recorder's answer, so requests that get no reply are recorded as well.
        if (m_requestLog)
            m_requestLog(requestLogLine(event.bytes));
        const Answer answer = m_recorder.handle(event.bytes);
        if (answer.reply.isEmpty()) {
            log(QStringLiteral("no reply to %1 (%2)").arg(hex(event.bytes), answer.note));
            continue;
        }
        if (m_verbose)
            log(QStringLiteral("<- %1   %2").arg(hex(event.bytes), answer.note));
        const Outgoing sent = m_faults.apply(answer.reply);
        if (!sent.applied.isEmpty())
            log(QStringLiteral("fault %1 on the reply").arg(sent.applied.join(QLatin1Char('+'))));
        // The fault stage can leave the reply empty; nothing is queued for it then, but noise may
        // still follow.
        if (!sent.reply.isEmpty()) {
            out.append({sent.reply, sent.delayMs});
            if (m_verbose)
                log(QStringLiteral("-> %1%2").arg(
                    hex(sent.reply),
                    sent.delayMs > 0 ? QStringLiteral("   (after %1 ms)").arg(sent.delayMs) : QString()));
        }
        if (!sent.noise.isEmpty()) {
            // Noise is a transmission of its own, timed kNoiseGapMs beyond the reply's delay.
            out.append({sent.noise, sent.delayMs + kNoiseGapMs});
            if (m_verbose)
                log(QStringLiteral("-> %1   (noise)").arg(hex(sent.noise)));
        }
    }
    return out;
}

} // namespace vetrel::sim
