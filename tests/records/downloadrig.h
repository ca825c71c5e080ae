#pragma once

// Shared by the download tests: a command link on the fake serial device
// with the recorder simulator's engine behind it, and the page view and
// record texts the simulator's memory should give.

#include "core/requestrun.h"
#include "link/commandlink.h"
#include "link/transport.h"
#include "records/pageframes.h"
#include "records/recordframes.h"
#include "sim/engine.h"
#include "support/linkfixture.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace recordstest {

using namespace vetrel;

// Records at fixed times, so that every build of the same configuration
// holds the same memory; recording by hand only, so none is added while a
// test runs.
inline sim::RecorderConfig memoryConfig(int records)
{
    sim::RecorderConfig c;
    c.address = 1;
    c.sensors = 8;
    c.records = records;
    c.storageMode = 2;
    c.intervalSeconds = 0;
    c.clock = QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5), Qt::UTC);
    return c;
}

// Four sensors in fixed slots of 16 bytes; record k at k x 16.
inline sim::RecorderConfig fixedConfig(int records)
{
    sim::RecorderConfig c = memoryConfig(records);
    c.sensors = 4;
    c.fixedRecords = true;
    return c;
}

// Every request written reaches the engine; its replies come back through
// the event loop after the delays the engine (its faults) asks for. A test
// may hold back or drop single replies with `hold`.
class SimRig {
public:
    // Milliseconds to hold a reply back (0: at once), or -1 to drop it.
    using Hold = std::function<int(const QByteArray &request, const QByteArray &reply)>;

    explicit SimRig(const sim::RecorderConfig &config, QList<sim::LineFault> faults = {})
        : engine(config, std::move(faults)), device(&fixture.device()), transport(&fixture.transport()),
          link(&fixture.link())
    {
        device->responder = [this](const QByteArray &request) {
            for (const sim::Transmission &t : engine.receive(request)) {
                const int held = hold ? hold(request, t.bytes) : 0;
                if (held < 0)
                    continue;
                QTimer::singleShot(t.delayMs + held, device, [this, bytes = t.bytes] {
                    if (device->isOpen())
                        device->inject(bytes);
                });
            }
            return QByteArray();
        };
    }

    const QByteArray &memory() const { return engine.recorder().memory(); }
    int writtenCount(const QByteArray &frame) const { return int(device->written.count(frame)); }

    sim::SimEngine engine;
    test::LinkFixture fixture;
    test::FakeSerialDevice *device;
    Transport *transport;
    CommandLink *link;
    Hold hold;
};

// Runs the event loop until the download's run has ended (true) or the
// time is up; unlike a polling wait it adds no pause between events.
inline bool waitForRunEnd(RequestRun &download, int timeoutMs)
{
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&download, &RequestRun::ended, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return ended;
}

// The page view text of pages first..last of memory, as the simulator
// answers them (page bytes, then 0D; the 0A is past the input limit),
// built independently of the decoder.
inline QString expectedPages(const QByteArray &memory, int first, int last)
{
    QString text;
    for (int p = first; p <= last; ++p) {
        const QByteArray page = memory.mid((p - 1) * PageSize, PageSize) + QByteArray("\x0D", 1);
        text += QString::fromLatin1(page.toHex(' ').toUpper());
    }
    return text;
}

// Record k of a fixed-slot memory (40 54, five time bytes, n, the values)
// as the record memory holds it in the page layout: 40 54, mode 2, n, the
// time bytes, the values. The simulator's temperatures need no rewriting.
// Records are joined by a blank.
inline QString expectedRecordText(const QByteArray &memory, int sensors, int k)
{
    const int length = recordLength(sensors);
    const QByteArray slot = memory.mid(k * length, length);
    const QByteArray bytes =
        slot.left(2) + QByteArray("\x02", 1) + slot.mid(7, 1) + slot.mid(2, 5) + slot.mid(8, 2 * std::uint8_t(slot[7]));
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
inline void appendRecordText(QString &text, const QString &record)
{
    text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + record;
}

} // namespace recordstest
