// The record archive in SQLite: storing a full memory's worth of records
// (15,000 records of 8 sensors) into a fresh archive and once more into one
// that holds them already (every record a duplicate), dated and of time of
// day alone (storage mode 1, told apart by place), and the history of a
// year (100,000 records of 8 sensors) queried and drawn as the history tab
// does: the query, the plot lines, the plot and the table.
//
//     bench_archive [ROUNDS]    rounds per figure (default 5); the best and
//                               the median round are printed
//
// Targets: a store under 200 ms, the year's query and plot under 300 ms.

#include "processing/archivestore.h"
#include "processing/historypanel.h"
#include "processing/recordcurves.h"
#include "processing/recordplotview.h"
#include "support/fakes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vetrel;

namespace {

constexpr int Sensors = 8;
const QDateTime Start(QDate(2025, 1, 1), QTime(0, 0));

// count records of mode 2 (or 1), interval seconds apart, as a decode
// gives them.
DecodeResult records(int count, int interval, int mode = 2)
{
    DecodeResult d;
    d.recordCount = count;
    d.lastCounter = count;
    d.records.reserve(count);
    d.entries.reserve(qsizetype(count) * Sensors);
    for (int i = 0; i < count; ++i) {
        const QDateTime t = Start.addSecs(qint64(interval) * i);
        DecodedRecord r;
        r.status = RecordStatus::Decoded;
        r.mode = mode;
        r.time = t.time();
        if (mode >= 2) {
            r.date = t.date();
            r.timeText = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")); // with its trailing blank, as decoded
        } else {
            r.timeText = t.toString(QStringLiteral("HH:mm:ss "));
        }
        r.start = i * (7 + 2 * Sensors);
        r.firstEntry = int(d.entries.size());
        r.entryCount = Sensors;
        for (int s = 0; s < Sensors; ++s) {
            DecodedEntry e;
            e.hundredths = 1500 + (i * 7 + s * 311) % 1000;
            e.raw = std::uint16_t(e.hundredths);
            e.value = float(e.hundredths / 100.0);
            d.entries.append(e);
        }
        d.records.append(r);
    }
    return d;
}

DownloadMeta meta()
{
    DownloadMeta m;
    m.recorder = RecorderIdentity{1, true, 300, QDate(2015, 10, 12)};
    m.when = QDateTime::currentDateTime();
    m.firstPage = 1;
    m.lastPage = 512;
    return m;
}

struct Figures {
    double best = 0;
    double median = 0;
};

Figures timeRounds(int rounds, const std::function<void()> &prepare, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int k = 0; k < rounds; ++k) {
        prepare();
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

void print(const char *what, const Figures &f, double target)
{
    std::printf("%-58s best %8.1f ms  median %8.1f ms  (target %.0f ms: %s)\n", what, f.best, f.median, target,
                f.median < target ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    // A page view's worth of text stored with the download, as a full
    // memory gives.
    const QString pageView(394000, QLatin1Char('F'));

    const DecodeResult memory = records(15000, 300);
    std::unique_ptr<ArchiveStore> store;
    int n = 0;
    auto fresh = [&] {
        store.reset();
        ArchiveLocation l;
        l.path = dir.filePath(QStringLiteral("store-%1.sqlite").arg(++n));
        QString error;
        store = ArchiveStore::open(l, &error);
        if (!store)
            std::fprintf(stderr, "%s\n", qPrintable(error));
    };
    int added = 0;
    const Figures first =
        timeRounds(rounds, fresh, [&] { added = store->storeDownload(meta(), pageView, memory).recordsAdded; });
    std::printf("store: %d records of %d sensors added\n", added, Sensors);
    print("store 15,000 records x 8 sensors into a fresh archive", first, 200);
    const Figures again = timeRounds(
        rounds, [] {}, [&] { added = store->storeDownload(meta(), pageView, memory).recordsAdded; });
    std::printf("store again: %d records added\n", added);
    print("store the same 15,000 records again (all duplicates)", again, 200);

    const DecodeResult timesOfDay = records(15000, 300, 1);
    const Figures firstOfDay =
        timeRounds(rounds, fresh, [&] { added = store->storeDownload(meta(), pageView, timesOfDay).recordsAdded; });
    std::printf("store: %d records of mode 1 added\n", added);
    print("store 15,000 records of mode 1 into a fresh archive", firstOfDay, 200);
    const Figures againOfDay = timeRounds(
        rounds, [] {}, [&] { added = store->storeDownload(meta(), pageView, timesOfDay).recordsAdded; });
    std::printf("store again: %d records added\n", added);
    print("store the same 15,000 records of mode 1 again", againOfDay, 200);

    // A year at one record every 5 minutes and a quarter: 100,000 records.
    fresh();
    const DecodeResult year = records(100000, 315);
    QElapsedTimer fill;
    fill.start();
    store->storeDownload(meta(), pageView, year);
    std::printf("(filling the year: %.0f ms)\n", double(fill.nsecsElapsed()) / 1e6);
    const qint64 recorder = store->recorders().value(0).id;
    const TimeRange range{Start, Start.addYears(1)};

    test::FakeDialogs dialogs;
    RecordPlotView view(dialogs);
    view.resize(1000, 500);
    view.show();
    HistoryTableModel model;
    QTableView table;
    table.setModel(&model);
    table.resize(1000, 300);
    table.show();
    QApplication::processEvents();
    std::optional<DecodeResult> shown;
    int rows = 0;
    const Figures query = timeRounds(
        rounds, [] {},
        [&] {
            model.setRecords(nullptr);
            shown = store->history(recorder, range);
            model.setRecords(&*shown);
            view.showCurves(makeRecordCurves(*shown, QStringList(65)));
            rows = int(shown->records.size());
        });
    std::printf("history: %d records of %d sensors\n", rows, Sensors);
    print("query, plot and table of a year (100,000 x 8)", query, 300);
    const Figures queryOnly = timeRounds(
        rounds, [] {}, [&] { shown = store->history(recorder, range); });
    print("  of which the query alone", queryOnly, 300);
    model.setRecords(nullptr);
    return 0;
}
