// Cyclic live polling over many ticks on an in-memory recorder: prints the
// time per tick and the process memory per batch, so that growth over hours
// of polling shows as rising figures.
#include "app/program.h"
#include "live/livepanel.h"
#include "support/programfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

using namespace vetrel;

namespace {

// A live read answered with count values that change every tick.
QByteArray liveAnswer(const QByteArray &request, int tick)
{
    // The cast keeps a count byte above 127 from turning negative. A request for 16 values gets 3
    // + 32 + 2 = 37 bytes back.
    const int count = std::uint8_t(request[5]);
    QByteArray reply;
    reply.append(request[0]).append(request[1]).append(char(2 * count));
    // Tick 0 sends 0x0929, 0x092A and so on. The mask wraps the low byte without a carry, so
    // values stay within 0x0900 to 0x09FF.
    for (int j = 0; j < count; ++j)
        reply.append(char(0x09)).append(char((0x29 + tick + j) & 0xFF));
    return reply.append(2, '\0');
}

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field is the resident set in pages, and the factor 4 holds for 4 KiB pages.
    return fields.size() > 1 ? fields[1].toLong() * 4 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication picks its platform when constructed, so the default must be in the environment
    // before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int batches = argc > 1 ? std::atoi(argv[1]) : 5;
    constexpr int TicksPerBatch = 20000;

    test::ProgramFixture f;
    f.setFile(QStringLiteral("ModSet.set"), "1,1,16,2\r\n");
    if (!f.start())
        return 1;
    int tick = 0;
    f.device().responder = [&tick](const QByteArray &request) { return liveAnswer(request, tick++); };
    MainWindow &window = f.window();
    auto *timer2 = window.findChild<QTimer *>(QStringLiteral("Timer2"));
    auto *start = window.findChild<QObject *>(QStringLiteral("cmdOneM"));
    if (!timer2 || !start)
        return 1;
    QMetaObject::invokeMethod(start, "click");

    std::printf("%8s %12s %14s %10s %10s\n", "batch", "ticks", "us per tick", "RSS KiB", "objects");
    for (int batch = 1; batch <= batches; ++batch) {
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < TicksPerBatch; ++i) {
            // Raising timeout by hand runs a tick at once instead of after the timer's period.
            // Processing events afterwards puts the work a tick queues inside the measured time.
            QMetaObject::invokeMethod(timer2, "timeout");
            QCoreApplication::processEvents();
        }
        const double perTick = double(elapsed.nsecsElapsed()) / 1000.0 / TicksPerBatch;
        // The object count covers all descendants of the window, so children left behind by a tick
        // show even where memory hides them.
        std::printf("%8d %12d %14.2f %10ld %10lld\n", batch, batch * TicksPerBatch, perTick, residentKiB(),
                    qlonglong(window.findChildren<QObject *>().size()));
        std::fflush(stdout);
    }
    for (const QString &text : f.dialogs.texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    std::printf("counter %s, messages %lld\n", qPrintable(window.livePanel().counter()->text()),
                qlonglong(f.dialogs.shown.size()));
    // A single message shown is enough for exit code 1, as the figures then include more than
    // plain polling.
    return f.dialogs.shown.isEmpty() ? 0 : 1;
}
