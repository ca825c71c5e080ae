#pragma once

#include "sim/faults.h"
#include "sim/recorder.h"
#include "sim/requestframer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>

namespace vetrel::sim {

// Bytes to put on the line, delayMs after the input that caused them.
struct Transmission {
    QByteArray bytes;
    int delayMs = 0;
};

// The recorder behind its serial line: bytes in, bytes out. Framing, the
// device model and the faults, without any I/O, so that the terminal server
// and the tests drive the very same code.
class SimEngine {
public:
    using LogSink = std::function<void(const QString &)>;

    SimEngine(const RecorderConfig &config, QList<LineFault> faults = {}, Recorder::MonotonicMs now = {});

    QList<Transmission> receive(QByteArrayView bytes);
    // No byte has come for a while: a request still incomplete is abandoned.
    QList<Transmission> lineQuiet();
    bool hasPartial() const { return m_framer.hasPartial(); }

    // Problems always go to the sink; with verbose, every request and reply.
    void setLog(LogSink sink, bool verbose);
    // Every whole request, one line each (requestLogLine), answered or not.
    void setRequestLog(LogSink sink) { m_requestLog = std::move(sink); }

    Recorder &recorder() { return m_recorder; }
    const Recorder &recorder() const { return m_recorder; }

private:
    QList<Transmission> process(const QList<FramerEvent> &events);
    void log(const QString &line) const;

    Recorder m_recorder;
    RequestFramer m_framer;
    FaultInjector m_faults;
    LogSink m_log;
    LogSink m_requestLog;
    bool m_verbose = false;
};

QString hex(const QByteArray &bytes);

// A request as the request log shows it: its bytes in hex, and for a read
// of a whole page "page N" (1 to 512), so that a test can tell which pages
// a download asked for.
QString requestLogLine(const QByteArray &frame);

} // namespace vetrel::sim
