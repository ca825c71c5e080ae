// vetrel-cli download --fast against vetrel-sim with every reply held back
// by the time a 19200-baud line takes to carry it (--fault delay=136), both
// as whole processes over the simulator's terminal, beside a paced download
// of fewer pages. Prints the seconds, the line's limit (each page's request
// and reply, ten bits a byte) and the ratio; the target is a fast download
// within 1.15 times the limit. The page view written is checked against the
// simulator's memory.
//
//     bench_fastdownload [PAGES] [PACED-PAGES]    default 512 and 16
//
// With the defaults the fast run takes about 82 s, the paced one 8 s.

#include "sim/recorder.h"
#include "support/pageviewtext.h"
#include "support/simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace vetrel;

namespace {

constexpr int Baud = 19200;
constexpr int RequestBytes = 8;
constexpr int ReplyBytes = 261;
// A reply of 261 bytes at 19200 baud, ten bits a byte, rounded up.
constexpr int ReplyMs = (ReplyBytes * 10 * 1000 + Baud - 1) / Baud;
constexpr double Target = 1.15;
constexpr int MemoryPages = 512;

// The line's own time for the pages: every request and every reply.
double lineLimitSeconds(int pages)
{
    return double(pages) * (RequestBytes + ReplyBytes) * 10 / Baud;
}

// More records than fit: every page holds records.
sim::RecorderConfig fullMemory()
{
    sim::RecorderConfig c;
    c.sensors = 8;
    c.records = 6000;
    c.storageMode = 2;
    c.intervalSeconds = 0;
    c.clock = QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5), Qt::UTC);
    return c;
}

struct Download {
    bool ok = false;
    double seconds = 0;
    QString error;
};

Download download(const QString &pty, const QTemporaryDir &folder, int pages, const QStringList &pacing,
                  const QString &expected)
{
    const QString out = folder.filePath(QStringLiteral("view.txt"));
    QFile::remove(out);
    QProcess cli;
    QElapsedTimer timer;
    timer.start();
    cli.start(QStringLiteral(VETREL_CLI),
              QStringList{QStringLiteral("download"), QStringLiteral("--pages"), QStringLiteral("1-%1").arg(pages),
                          QStringLiteral("--out"), out, QStringLiteral("--port"), pty, QStringLiteral("--dir"),
                          folder.path(), QStringLiteral("--quiet")} +
                  pacing);
    Download d;
    if (!cli.waitForStarted() || !cli.waitForFinished(pages * 2000 + 60000)) {
        cli.kill();
        cli.waitForFinished();
        d.error = QStringLiteral("vetrel-cli did not finish");
        return d;
    }
    d.seconds = double(timer.nsecsElapsed()) / 1e9;
    if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        d.error = QStringLiteral("status %1: %2")
                      .arg(cli.exitCode())
                      .arg(QString::fromUtf8(cli.readAllStandardError()).trimmed());
        return d;
    }
    QFile written(out);
    if (!written.open(QIODevice::ReadOnly) || QString::fromLatin1(written.readAll()) != expected) {
        d.error = QStringLiteral("the page view is NOT the simulator's memory");
        return d;
    }
    d.ok = true;
    return d;
}

bool writeFile(const QTemporaryDir &folder, const QString &name, const QByteArray &content)
{
    QFile f(folder.filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int pages = args.size() > 1 ? args[1].toInt() : MemoryPages;
    const int pacedPages = args.size() > 2 ? args[2].toInt() : 16;
    if (pages < 1 || pages > MemoryPages || pacedPages < 0 || pacedPages > MemoryPages) {
        std::fprintf(stderr, "usage: bench_fastdownload [PAGES 1-512] [PACED-PAGES 0-512]\n");
        return 2;
    }
    qputenv("VETREL_SIM", VETREL_SIM);
    QTemporaryDir folder;
    if (!folder.isValid() || !writeFile(folder, QStringLiteral("ModSet.set"), "1,1,8,2\r\n") ||
        !writeFile(folder, QStringLiteral("comm.set"), "4,19200\r\n")) {
        std::fprintf(stderr, "cannot make the program folder\n");
        return 1;
    }
    test::SimProcess sim;
    const QString pty =
        sim.start({QStringLiteral("--records"), QString::number(fullMemory().records), QStringLiteral("--interval"),
                   QStringLiteral("0"), QStringLiteral("--clock"), QStringLiteral("2015-10-12T14:30:05"),
                   QStringLiteral("--fault"), QStringLiteral("delay=%1").arg(ReplyMs)});
    if (pty.isEmpty()) {
        std::fprintf(stderr, "the simulator did not start: %s\n", qPrintable(sim.errorText()));
        return 1;
    }
    const sim::Recorder twin(fullMemory());
    std::printf("vetrel-cli download against vetrel-sim, each reply %d ms late (%d bytes at %d baud)\n", ReplyMs,
                ReplyBytes, Baud);

    const Download fast =
        download(pty, folder, pages, {QStringLiteral("--fast")}, test::renderPageView(twin.memory(), pages));
    if (!fast.ok) {
        std::fprintf(stderr, "fast download: %s\n", qPrintable(fast.error));
        return 1;
    }
    const double limit = lineLimitSeconds(pages);
    const double ratio = fast.seconds / limit;
    std::printf("  fast (--fast, gap 20 ms): %d pages in %.2f s, %.1f ms a page\n", pages, fast.seconds,
                fast.seconds * 1000 / pages);
    std::printf("  line limit: %d x (%d + %d bytes) x 10 bits / %d = %.2f s\n", pages, RequestBytes, ReplyBytes, Baud,
                limit);
    std::printf("  ratio %.3f (target <= %.2f): %s\n", ratio, Target, ratio <= Target ? "met" : "NOT MET");
    std::printf("  page view equal to the simulator's memory\n");

    if (pacedPages > 0) {
        const Download paced = download(pty, folder, pacedPages, {}, test::renderPageView(twin.memory(), pacedPages));
        if (!paced.ok) {
            std::fprintf(stderr, "paced download: %s\n", qPrintable(paced.error));
            return 1;
        }
        const double perPage = paced.seconds / pacedPages;
        std::printf("  paced (500 ms): %d pages in %.2f s, %.1f ms a page; %d pages at that rate %.1f s, "
                    "ratio %.2f to the line limit\n",
                    pacedPages, paced.seconds, perPage * 1000, pages, perPage * pages,
                    paced.seconds / lineLimitSeconds(pacedPages));
    }
    sim.stop();
    return ratio <= Target ? 0 : 3;
}
