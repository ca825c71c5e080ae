// vetrel-cli decode of a full record memory (512 pages) into a workbook, as a
// whole process: start, settings, read the page view, decode, build the
// workbook, save it under a temporary name and rename it. Printed beside the
// same work done in-process, as the window's export does it, and beside a
// process that only starts and prints its help, the floor of any run.
//
//     bench_cli_decode [ROUNDS] [PATH-TO-vetrel-cli]    rounds per figure
//                                                       (default 20)

#include "core/safesave.h"
#include "processing/recorddecoder.h"
#include "processing/recordexport.h"
#include "sim/memoryimage.h"
#include "support/pageviewtext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace vetrel;

namespace {

constexpr int Sensors = 4;
constexpr double TargetMs = 100;

struct Figures {
    double best = 0;
    double median = 0;
    bool ok = true;
};

Figures timeIt(int rounds, const std::function<bool()> &work)
{
    Figures f;
    for (int k = 0; k < 2; ++k)
        f.ok = work() && f.ok;
    std::vector<double> ms;
    for (int k = 0; k < rounds; ++k) {
        QElapsedTimer t;
        t.start();
        f.ok = work() && f.ok;
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    f.best = ms.front();
    f.median = ms[ms.size() / 2];
    return f;
}

// Records a minute apart, more than the memory holds, so that it is full.
sim::MemoryImage fullMemory()
{
    QList<sim::StoredRecord> records;
    const QDateTime start(QDate(2015, 12, 1), QTime(0, 0, 0));
    for (int k = 0; k < 9000; ++k) {
        sim::StoredRecord r;
        r.time = start.addSecs(qint64(k) * 60);
        for (int s = 0; s < Sensors; ++s)
            r.values.append(std::uint16_t(1500 + (k * 13 + s * 97) % 1200));
        records.append(r);
    }
    return sim::buildMemoryImage(records, 2);
}

bool runProcess(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const QString cli = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(VETREL_CLI);
    if (!QFileInfo(cli).isExecutable()) {
        std::printf("vetrel-cli not found at %s\n", qPrintable(cli));
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    const sim::MemoryImage image = fullMemory();
    const QString view = test::renderPageView(image.bytes, 512);
    const QString viewFile = dir.filePath(QStringLiteral("memory.txt"));
    const QString out = dir.filePath(QStringLiteral("memory.xls"));
    if (!safeSave(viewFile, view.toLatin1()).isEmpty() ||
        !safeSave(dir.filePath(QStringLiteral("ModSet.set")), "1,1,4,2\r\n").isEmpty())
        return 1;
    std::printf("full memory: %d records of %d sensors, page view %lld characters\n", image.count, Sensors,
                static_cast<long long>(view.size()));

    const Figures inProcess = timeIt(rounds, [&] {
        QFile file(viewFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const DecodeResult d = decodeRecords({QString::fromLatin1(file.readAll()), 0, Sensors, QDate::currentDate()});
        return safeSave(out, recordWorkbook(d, Sensors, QStringList(65))->fileBytes()).isEmpty();
    });
    std::printf("  in-process read + decode + workbook saved: best %7.2f ms, median %7.2f ms\n", inProcess.best,
                inProcess.median);

    const Figures help = timeIt(rounds, [&] { return runProcess(cli, {QStringLiteral("--help")}); });
    std::printf("  vetrel-cli --help (process start alone):  best %7.2f ms, median %7.2f ms\n", help.best, help.median);

    QFile::remove(out);
    const Figures whole = timeIt(rounds, [&] {
        return runProcess(cli, {QStringLiteral("decode"), viewFile, QStringLiteral("--out"), out,
                                QStringLiteral("--dir"), dir.path(), QStringLiteral("--quiet")});
    });
    std::printf("  vetrel-cli decode into .xls, whole process: best %7.2f ms, median %7.2f ms, %lld bytes%s\n",
                whole.best, whole.median, static_cast<long long>(QFileInfo(out).size()), whole.ok ? "" : "  FAILED");
    std::printf("  target under %.0f ms as a whole process: %s (median)\n", TargetMs,
                whole.ok && whole.median < TargetMs ? "met" : "NOT met");
    return whole.ok && inProcess.ok ? 0 : 1;
}
