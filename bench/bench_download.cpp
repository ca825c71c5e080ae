// The whole record memory through the page read-all against the recorder
// simulator's engine in the same process, with the pacing timer at 0 ms so
// that only the program's own work is timed: prints the time per page, the
// cost of one reply's way from the port to the end of the page view (first
// against last: appending must not slow down as the text grows), and the
// memory the finished page view takes. A record-by-record run up to the
// 64 KB limit follows.
//
//   bench_download              in-process, no pacing wait
//   bench_download --paced      the real 500 ms / 100 ms pacing (about 256 s)
//   bench_download --paced --port /dev/pts/N
//                               the same against vetrel-sim over its
//                               terminal (start it with --records 6000
//                               --clock 2015-10-12T14:30:05 --interval 0)
#include "benchstats.h"
#include "link/commandlink.h"
#include "link/qtserialdevice.h"
#include "link/transport.h"
#include "records/pagedownload.h"
#include "records/recorddownload.h"
#include "sim/engine.h"
#include "support/engineline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vetrel;
using vetrel::test::EngineLine;

using vetrel::bench::median;

namespace {

long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

bool runToEnd(RequestRun &download, RequestRun::End &end, QString &message)
{
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&download, &RequestRun::ended, &loop, [&](RequestRun::End e, const QString &m) {
        end = e;
        message = m;
        ended = true;
        loop.quit();
    });
    loop.exec();
    return ended;
}

sim::RecorderConfig fullMemory(bool fixed)
{
    sim::RecorderConfig c;
    c.sensors = 8;
    c.records = fixed ? 3000 : 6000; // more than fit: the memory is full
    c.storageMode = 2;
    c.intervalSeconds = 0;
    c.fixedRecords = fixed;
    c.clock = QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5), Qt::UTC);
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool paced = args.contains(QStringLiteral("--paced"));
    const qsizetype portAt = args.indexOf(QStringLiteral("--port"));
    const QString port = portAt > 0 && portAt + 1 < args.size() ? args[portAt + 1] : QString();
    const RunTiming pageTiming{paced ? 500 : 0, 2000, 3};
    const RunTiming recordTiming{paced ? 100 : 0, 2000, 3};

    const long rssStart = statusKiB("VmRSS:");
    EngineLine *line = nullptr;
    std::unique_ptr<SerialDevice> device;
    if (port.isEmpty()) {
        auto owned = std::make_unique<EngineLine>(fullMemory(false));
        line = owned.get();
        device = std::move(owned);
    } else {
        device = std::make_unique<QtSerialDevice>();
    }
    Transport transport(std::move(device), [port](int) { return QString(port); });
    if (!transport.open()) {
        std::fprintf(stderr, "cannot open the port: %s\n", qPrintable(transport.lastError()));
        return 1;
    }
    CommandLink link(transport);

    // The page view as a panel keeps it: one string, appended to.
    QString view;
    PageDownload pages(link, PageDownload::Options{pageTiming});
    int received = 0;
    QObject::connect(&pages, &PageDownload::pageReceived, &pages, [&](int, const PageReply &reply) {
        view += reply.chunk;
        ++received;
    });
    QElapsedTimer timer;
    timer.start();
    if (const std::optional<Refusal> refusal = pages.start(1, PageCount)) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(refusal->text));
        return 1;
    }
    RequestRun::End end = RequestRun::End::Stopped;
    QString message;
    runToEnd(pages, end, message);
    const double totalMs = double(timer.nsecsElapsed()) / 1e6;
    if (end != RequestRun::End::Finished || received != PageCount) {
        std::fprintf(stderr, "page run ended early (%d pages): %s\n", received, qPrintable(message));
        return 1;
    }

    std::printf("page read-all, %d pages%s:\n", PageCount,
                port.isEmpty() ? " against the in-process simulator" : " over the serial port");
    std::printf("  total %.1f ms, %.3f ms per page (pacing %d ms a tick)\n", totalMs, totalMs / PageCount,
                pageTiming.tickMs);
    if (line) {
        const std::vector<double> &d = line->deliveries;
        const std::vector<double> head(d.begin(), d.begin() + 16);
        const std::vector<double> tail(d.end() - 16, d.end());
        double sum = 0;
        for (double us : d)
            sum += us;
        std::printf("  one reply, port to page view: first %.1f us, last %.1f us\n", d.front(), d.back());
        std::printf("  median of first 16 %.1f us, of last 16 %.1f us, ratio %.2f (target <= 2)\n", median(head),
                    median(tail), median(tail) / median(head));
        std::printf("  all %zu replies %.2f ms (target < 100 ms)\n", d.size(), sum / 1e3);
        QString expected;
        for (int p = 0; p < PageCount; ++p)
            expected += QString::fromLatin1(
                (line->recorder().memory().mid(p * PageSize, PageSize) + QByteArray("\r", 1)).toHex(' ').toUpper());
        const bool same = view == expected;
        std::printf("  page view %lld characters, %s\n", qlonglong(view.size()),
                    same ? "equal to the memory" : "NOT EQUAL TO THE MEMORY");
    } else {
        std::printf("  page view %lld characters\n", qlonglong(view.size()));
    }
    std::printf("  page view text %.1f KiB; resident %ld KiB at start, %ld KiB now, peak %ld KiB\n",
                double(view.capacity()) * 2 / 1024, rssStart, statusKiB("VmRSS:"), statusKiB("VmHWM:"));

    if (!port.isEmpty())
        return 0;

    // Record by record over a fixed-slot memory, up to the 64 KB limit.
    auto fixedOwned = std::make_unique<EngineLine>(fullMemory(true));
    EngineLine *fixedLine = fixedOwned.get();
    Transport fixedTransport(std::move(fixedOwned), [](int) { return QString(); });
    fixedTransport.open();
    CommandLink fixedLink(fixedTransport);
    RecordDownload records(fixedLink, RecordDownload::Options{recordTiming});
    QObject context;
    fixedLink.registerHandler(Command::MaximumSensors, &context, [&records](const Reply &reply) {
        records.maximumSensorsReplied(decodeMaximumSensorsReply(reply.bytes));
    });
    QString pageView;
    QString recordView;
    int recordsReceived = 0;
    QObject::connect(&records, &RecordDownload::recordReceived, &records, [&](qint64 k, const RecordReply &reply) {
        pageView += reply.pageViewText;
        recordView += recordViewLine(reply, k);
        ++recordsReceived;
    });
    const int count = fixedLine->recorder().recordCount();
    timer.restart();
    records.start({1, count, fixedLine->recorder().recordPointer(), 0});
    runToEnd(records, end, message);
    const double recordMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("record read-all, %d records of %d bytes (%s):\n", recordsReceived, recordLength(8),
                end == RequestRun::End::AddressLimit ? "to the 64 KB limit" : "all");
    std::printf("  total %.1f ms, %.3f ms per record (pacing %d ms a tick)\n", recordMs,
                recordMs / std::max(1, recordsReceived), recordTiming.tickMs);
    std::printf("  page view %lld characters, record view %lld characters\n", qlonglong(pageView.size()),
                qlonglong(recordView.size()));
    return 0;
}
