#pragma once

// Header only: it needs the simulator core, which the support library does
// not require.
#include "link/serialdevice.h"
#include "sim/engine.h"

#include <QElapsedTimer>
#include <QTimer>
#include <vector>

namespace vetrel::test {

// The simulator's engine behind a serial device, for benchmarks: each write
// is answered through the event loop, and each delivery of reply bytes of at
// least timedFrom bytes is timed from readyRead to the return of every
// handler it reached.
class EngineLine : public SerialDevice {
public:
    explicit EngineLine(const sim::RecorderConfig &config, qsizetype timedFrom = 0)
        : m_engine(config), m_timedFrom(timedFrom)
    {
    }

    bool open(const QString &, const LineSettings &) override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    QByteArray readAll() override
    {
        QByteArray all;
        all.swap(m_pending);
        return all;
    }
    bool write(const QByteArray &bytes) override
    {
        for (const sim::Transmission &t : m_engine.receive(bytes))
            QTimer::singleShot(t.delayMs, this, [this, reply = t.bytes] {
                m_pending += reply;
                QElapsedTimer timer;
                timer.start();
                emit readyRead();
                if (reply.size() >= m_timedFrom)
                    deliveries.push_back(double(timer.nsecsElapsed()) / 1e3);
            });
        return true;
    }
    void discardInput() override { m_pending.clear(); }
    void discardOutput() override {}
    QString errorString() const override { return QString(); }

    const sim::Recorder &recorder() const { return m_engine.recorder(); }
    std::vector<double> deliveries; // microseconds

private:
    sim::SimEngine m_engine;
    qsizetype m_timedFrom;
    bool m_open = false;
    QByteArray m_pending;
};

} // namespace vetrel::test
