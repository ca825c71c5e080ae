// Decoding and exporting a full record memory (512 pages): prints the time to
// decode the page view into the record tables and the record view, to build
// and save the workbook and the CSV, and, for reference, the time Debian's
// python3-xlwt takes to write the same workbook. Then what the window does
// with a decode: the record view shown, the first plot of the records, a
// redraw after a zoom. Last, the decode of 512 pages of random bytes, where
// every record is looked for after garbage (target for a full memory:
// under 5 ms; garbage must not take much longer).
//
//     bench_decode [ROUNDS]    rounds per figure (default 20); the best and
//                              the median round are printed

#include "processing/recordcurves.h"
#include "processing/recorddecoder.h"
#include "processing/recordexport.h"
#include "processing/recordplotview.h"
#include "sim/memoryimage.h"
#include "support/fakes.h"
#include "support/pageviewtext.h"
#include "ui/timeplot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <qcustomplot.h>
#include <vector>

using namespace vetrel;

namespace {

const QDate Today(2016, 1, 5);

struct Figures {
    double best = 0;
    double median = 0;
};

// A few rounds first, untimed: the first ones pay for the allocator's
// warm-up, which a program that decodes more than once pays only once.
Figures timeIt(int rounds, const std::function<void()> &work)
{
    for (int k = 0; k < 3; ++k)
        work();
    std::vector<double> ms;
    for (int k = 0; k < rounds; ++k) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

// Records one minute apart from 1 December, temperatures drifting around
// 20 degrees, every 50th reading of the last sensor missing.
sim::MemoryImage fullMemory(int mode, int sensors)
{
    QList<sim::StoredRecord> records;
    const QDateTime start(QDate(2015, 12, 1), QTime(0, 0, 0));
    for (int k = 0; k < 16000; ++k) {
        sim::StoredRecord r;
        r.time = start.addSecs(qint64(k) * 60);
        for (int s = 0; s < sensors; ++s) {
            const int hundredths = 2000 + (k * 7 + s * 131) % 900 - 300;
            r.values.append(s == sensors - 1 && k % 50 == 0 ? std::uint16_t(0xFFFF) : std::uint16_t(hundredths));
            r.serials.append(QByteArray::fromHex("28FF4B1A050000C3"));
        }
        records.append(r);
    }
    return sim::buildMemoryImage(records, mode);
}

// The same cells through xlwt: headers, time texts, numbers as "00.00".
const char *XlwtScript = R"PY(
import json, sys, time
import xlwt
rows = json.load(open(sys.argv[1], encoding="utf-8"))
best = None
for _ in range(3):
    t = time.perf_counter()
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    style = xlwt.easyxf(num_format_str="00.00")
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            if cell is None:
                continue
            if isinstance(cell, str):
                sheet.write(r, c, cell)
            else:
                sheet.write(r, c, cell, style)
    book.save(sys.argv[2])
    ms = (time.perf_counter() - t) * 1000
    best = ms if best is None else min(best, ms)
print("%.1f" % best)
)PY";

double xlwtMs(const DecodeResult &d, int sensors, const QString &dir)
{
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlwt")}) !=
        0)
        return -1;
    QJsonArray rows;
    QJsonArray header{QStringLiteral("传感器序列号")};
    QJsonArray names{QStringLiteral("日期")};
    for (int j = 0; j < sensors; ++j) {
        header.append(QJsonValue());
        names.append(QString::number(j + 1) + QStringLiteral("#传感器"));
    }
    rows.append(header);
    rows.append(names);
    for (const DecodedRecord &r : d.records) {
        QJsonArray row{r.timeText};
        for (int j = 0; j < r.entryCount; ++j)
            row.append(double(d.entries[r.firstEntry + j].hundredths) / 100.0);
        rows.append(row);
    }
    const QString json = dir + QStringLiteral("/rows.json");
    QFile f(json);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    f.write(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    f.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(XlwtScript), json, dir + QStringLiteral("/xlwt.xls")});
    if (!python.waitForFinished(300000) || python.exitCode() != 0)
        return -1;
    return python.readAllStandardOutput().trimmed().toDouble();
}

// The window's side of a decode: the record view's text shown, the records
// drawn on a fresh plot, and the plot redrawn after a zoom.
void runDisplay(const DecodeResult &d, const QStringList &serials, int rounds)
{
    QPlainTextEdit view;
    view.resize(780, 300);
    view.show();
    QCoreApplication::processEvents();
    const Figures shown = timeIt(std::max(3, rounds / 4), [&] {
        view.setPlainText(d.recordView);
        QCoreApplication::processEvents();
    });
    std::printf("  record view shown:      best %7.2f ms, median %7.2f ms (target: under 200 ms)\n", shown.best,
                shown.median);

    test::FakeDialogs dialogs;
    std::unique_ptr<RecordPlotView> plotView;
    std::vector<double> firstMs;
    for (int k = 0; k < std::max(3, rounds / 2); ++k) {
        plotView = std::make_unique<RecordPlotView>(dialogs);
        plotView->resize(780, 360);
        plotView->show();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        plotView->showCurves(makeRecordCurves(d, serials));
        plotView->plot()->plot()->replot(QCustomPlot::rpImmediateRefresh);
        firstMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(firstMs.begin(), firstMs.end());
    std::printf("  first plot:             best %7.2f ms, median %7.2f ms (target: under 100 ms; %d lines)\n",
                firstMs.front(), firstMs[firstMs.size() / 2], int(plotView->plot()->plot()->graphCount()));

    // Zoom steps in and out around the middle, as the mouse wheel does.
    QCustomPlot *plot = plotView->plot()->plot();
    const QCPRange all = plot->xAxis->range();
    int step = 0;
    const Figures redraw = timeIt(rounds, [&] {
        const double factor = (step++ % 8 < 4) ? 0.85 : 1.0 / 0.85;
        plot->xAxis->scaleRange(factor, all.center());
        plot->replot(QCustomPlot::rpImmediateRefresh);
    });
    std::printf("  redraw after a zoom:    best %7.2f ms, median %7.2f ms (target: under 30 ms)\n", redraw.best,
                redraw.median);
}

void run(const char *title, int mode, int sensors, int rounds, const QString &dir)
{
    const sim::MemoryImage image = fullMemory(mode, sensors);
    const QString view = test::renderPageView(image.bytes, 512);
    const DecodeInput input{view, image.count, sensors, Today};

    DecodeResult d;
    const Figures decode = timeIt(rounds, [&] { d = decodeRecords(input); });
    std::printf("%s: %d records, page view %lld characters, record view %lld characters\n", title, d.recordCount,
                static_cast<long long>(view.size()), static_cast<long long>(d.recordView.size()));
    if (d.recordCount != image.count)
        std::printf("  WRONG: %d records in memory\n", image.count);
    std::printf("  decode:                 best %7.2f ms, median %7.2f ms\n", decode.best, decode.median);

    QStringList serials(65);
    const Figures build = timeIt(rounds, [&] { (void)recordWorkbook(d, sensors, serials)->fileBytes(); });
    std::printf("  workbook in memory:     best %7.2f ms, median %7.2f ms\n", build.best, build.median);

    // The export as the panel runs it: decode, folders, marker file, the
    // workbook saved under a temporary name, synced and renamed.
    // Each round in a minute of its own, so no earlier file is there.
    ExportRequest request{dir, QString(), 1, QDateTime(Today, QTime(9, 0)), sensors, serials};
    ExportOutcome outcome;
    int minute = 0;
    const Figures whole = timeIt(rounds, [&] {
        request.now = QDateTime(Today, QTime(10, 0)).addSecs(qint64(minute++) * 60);
        const DecodeResult again = decodeRecords(input);
        outcome = exportWorkbook(again, request);
    });
    if (outcome.status != ExportStatus::Written)
        std::printf("  export FAILED: %s\n", qPrintable(outcome.message));
    std::printf("  decode + export (file): best %7.2f ms, median %7.2f ms, %lld bytes\n", whole.best, whole.median,
                static_cast<long long>(QFile(outcome.path).size()));

    // Again and again in one minute: each export looks for the next free
    // name beside the earlier files.
    request.now = QDateTime(Today, QTime(9, 0));
    const Figures again = timeIt(rounds, [&] {
        const DecodeResult decoded = decodeRecords(input);
        outcome = exportWorkbook(decoded, request);
    });
    if (outcome.status != ExportStatus::Written)
        std::printf("  export FAILED: %s\n", qPrintable(outcome.message));
    std::printf("  the same, same minute:  best %7.2f ms, median %7.2f ms (a new file each, the last %s)\n", again.best,
                again.median, qPrintable(QFileInfo(outcome.path).fileName()));

    const Figures csvText = timeIt(rounds, [&] { (void)recordCsv(d, sensors, serials); });
    std::printf("  CSV in memory:          best %7.2f ms, median %7.2f ms\n", csvText.best, csvText.median);
    const Figures csv = timeIt(rounds, [&] { outcome = exportCsv(d, request); });
    std::printf("  CSV (file):             best %7.2f ms, median %7.2f ms, %lld bytes (target: under 30 ms)\n",
                csv.best, csv.median, static_cast<long long>(QFile(outcome.path).size()));

    // xlwt saves without syncing the file, so it is set against the decode
    // and the workbook in memory.
    const double xlwt = xlwtMs(d, sensors, dir);
    if (xlwt < 0)
        std::printf("  xlwt: not available (python3-xlwt under /usr/bin/python3)\n");
    else
        std::printf("  xlwt, same cells:       best %7.1f ms, %.0f times decode + workbook (%.0f times with the "
                    "synced file)\n",
                    xlwt, xlwt / (decode.best + build.best), xlwt / whole.best);

    runDisplay(d, serials, rounds);
}

} // namespace

// 512 pages of random bytes, and the same with a marker pair and a sound
// header sown every few bytes: the resync over garbage must stay linear.
void runGarbage(int rounds)
{
    std::srand(4054);
    QByteArray random(131072, '\0');
    for (char &c : random)
        c = char(std::rand() & 0xFF);
    QByteArray sown = random;
    for (qsizetype at = 0; at + 9 < sown.size(); at += 7 + std::rand() % 20)
        sown.replace(at, 8, QByteArray::fromHex("4054020510120830"));
    for (const auto &[title, memory] : {std::pair("random bytes", random), std::pair("random, markers sown", sown)}) {
        const QString view = test::renderPageView(memory, 512);
        DecodeResult d;
        const Figures f = timeIt(rounds, [&] { d = decodeRecords({view, 0, 8, Today}); });
        std::printf("512 pages of %s: %d records found, %d tokens skipped\n", title, d.recordCount, d.skippedBytes);
        std::printf("  decode:                 best %7.2f ms, median %7.2f ms\n", f.best, f.median);
    }
}

int main(int argc, char **argv)
{
    // The plot and the record view are drawn off screen unless a display
    // is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    run("mode 2, 4 sensors", 2, 4, rounds, dir.path());
    run("mode 1, 1 sensor", 1, 1, rounds, dir.path());
    run("mode 3, 4 sensors", 3, 4, rounds, dir.path());
    runGarbage(rounds);
    return 0;
}
