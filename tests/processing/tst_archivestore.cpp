// The record archive against SQLite, and with --postgres the same cases
// against a real PostgreSQL server (a throw-away cluster this program
// starts). Overlapping downloads, a cleared memory, a writer killed in the
// middle of a store, schema upgrades, and the history's export against the
// export of one download.

#include "processing/archivestore.h"
#include "processing/recordexport.h"
#include "sim/memoryimage.h"
#include "support/pageviewtext.h"
#include "support/pgcluster.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace vetrel;

namespace {

bool g_postgres = false;
test::PgCluster *g_cluster = nullptr;

const QDate Today(2026, 6, 30);
constexpr int Sensors = 8;

// count records a minute apart from start, sensor s of record k reading
// 20 + k/100 + s degrees; mode 3 gives every sensor its serial.
QList<sim::StoredRecord> minuteRecords(const QDateTime &start, int count, int first = 0)
{
    QList<sim::StoredRecord> out;
    for (int k = first; k < first + count; ++k) {
        sim::StoredRecord r;
        r.time = start.addSecs(60LL * k);
        for (int s = 0; s < Sensors; ++s) {
            r.values.append(std::uint16_t(2000 + k % 500 + 100 * s));
            r.serials.append(QByteArray::fromHex("28FF4B1A050000") + char(s));
        }
        out.append(r);
    }
    return out;
}

struct Download {
    QString view;
    DecodeResult decoded;
    DownloadMeta meta;
};

Download download(const QList<sim::StoredRecord> &records, int mode = 2,
                  const RecorderIdentity &recorder = RecorderIdentity{250, true, 300, QDate(2015, 10, 12)})
{
    const sim::MemoryImage image = sim::buildMemoryImage(records, mode);
    Download d;
    d.view = test::renderPageView(image.bytes, image.pointer / 256 + 1);
    d.decoded = decodeForArchive(d.view, image.count, Today);
    d.meta.recorder = recorder;
    d.meta.when = QDateTime(Today, QTime(12, 0));
    d.meta.user = QStringLiteral("操作员");
    d.meta.host = QStringLiteral("pc1");
    d.meta.firstPage = 1;
    d.meta.lastPage = image.pointer / 256 + 1;
    d.meta.recordCount = image.count;
    d.meta.recordPointer = image.pointer;
    return d;
}

const QDateTime March(QDate(2026, 3, 1), QTime(8, 0));

// One fresh archive per case: a file in a temporary folder, or a new
// database on the cluster.
class Archive {
public:
    Archive()
    {
        if (g_postgres) {
            QString error;
            const std::optional<ArchiveLocation> l =
                g_cluster->createDatabase(QStringLiteral("a_") + QUuid::createUuid().toString(QUuid::Id128), &error);
            if (l)
                location = *l;
            else
                qWarning("%s", qPrintable(error));
        } else {
            location.path = dir.filePath(ArchiveFileName);
        }
    }
    std::unique_ptr<ArchiveStore> open(int upTo = ArchiveStore::SchemaVersion) const
    {
        QString error;
        auto store = ArchiveStore::open(location, &error, upTo);
        if (!store)
            qWarning("%s", qPrintable(error));
        return store;
    }

    QTemporaryDir dir;
    ArchiveLocation location;
};

qint64 count(ArchiveStore &store, qint64 recorder = 0)
{
    for (const ArchivedRecorder &r : store.recorders())
        if (recorder == 0 || r.id == recorder)
            return r.records;
    return 0;
}

// The SQLite file's own check of its pages and indexes.
QString integrity(const QString &path)
{
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                result = q.value(0).toString();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

QStringList locationArgs(const ArchiveLocation &l)
{
    if (l.kind == ArchiveLocation::Kind::Sqlite)
        return {QStringLiteral("sqlite"), l.path};
    return {QStringLiteral("postgres"), l.host, QString::number(l.port), l.database, l.user, l.password};
}

ArchiveLocation locationFromArgs(const QStringList &a)
{
    ArchiveLocation l;
    if (a.value(0) == QLatin1String("sqlite")) {
        l.path = a.value(1);
        return l;
    }
    l.kind = ArchiveLocation::Kind::Postgres;
    l.host = a.value(1);
    l.port = a.value(2).toInt();
    l.database = a.value(3);
    l.user = a.value(4);
    l.password = a.value(5);
    return l;
}

// A second program storing into the archive: stores the page view (with
// "import" before the archive, as a view of no known place) and, after
// stopAfter records (0: never), says so and waits to be killed inside its
// transaction. Exits 0 once the download is stored.
int storeChild(QStringList args)
{
    QFile view(args.value(0));
    if (!view.open(QIODevice::ReadOnly))
        return 2;
    const int stopAfter = args.value(1).toInt();
    const bool imported = args.value(2) == QLatin1String("import");
    if (imported)
        args.removeAt(2);
    QString error;
    auto store = ArchiveStore::open(locationFromArgs(args.mid(2)), &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    store->setRecordHook([stopAfter](int n) {
        if (stopAfter > 0 && n == stopAfter) {
            std::fputs("mid\n", stdout);
            std::fflush(stdout);
            for (;;)
                pause();
        }
    });
    Download d = download(minuteRecords(March, 200));
    d.view = QString::fromLatin1(view.readAll());
    d.decoded = decodeForArchive(d.view, 0, Today);
    if (imported)
        d.meta.firstPage = d.meta.lastPage = 0;
    const StoreResult result = store->storeDownload(d.meta, d.view, d.decoded);
    if (!result.stored)
        std::fprintf(stderr, "%s\n", qPrintable(result.message));
    return result.stored ? 0 : 4;
}

// count records an hour apart from start, one sensor reading the same word
// in each: without dates, every time of day and its content come back each
// day, as in a cold store read over several days.
QList<sim::StoredRecord> steadyRecords(const QDateTime &start, int count, std::uint16_t word = 0xF8F8)
{
    QList<sim::StoredRecord> out;
    for (int k = 0; k < count; ++k) {
        sim::StoredRecord r;
        r.time = start.addSecs(3600LL * k);
        r.values.append(word);
        r.serials.append(QByteArray::fromHex("28FF4B1A05000001"));
        out.append(r);
    }
    return out;
}

// The download of a memory from page `from` on, as "下载新记录" reads it.
Download downloadFrom(const QList<sim::StoredRecord> &records, int mode, int from)
{
    Download d = download(records, mode);
    const sim::MemoryImage image = sim::buildMemoryImage(records, mode);
    d.view = test::renderPageView(image.bytes.mid((from - 1) * 256), image.pointer / 256 + 2 - from);
    d.decoded = decodeForArchive(d.view, 0, Today);
    d.meta.firstPage = from;
    return d;
}

QStringList timeTexts(const DecodeResult &decoded)
{
    QStringList out;
    for (const DecodedRecord &r : decoded.records)
        if (r.status == RecordStatus::Decoded && !r.endedEarly)
            out.append(r.timeText);
    return out;
}

// A connection of the test's own to an archive, to leave in it what an
// older program did.
class RawArchive {
public:
    explicit RawArchive(const ArchiveLocation &l) : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            l.kind == ArchiveLocation::Kind::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), m_name);
        if (l.kind == ArchiveLocation::Kind::Sqlite) {
            db.setDatabaseName(l.path);
        } else {
            db.setHostName(l.host);
            db.setPort(l.port);
            db.setDatabaseName(l.database);
            db.setUserName(l.user);
            db.setPassword(l.password);
        }
        if (!db.open())
            qWarning("%s", qPrintable(db.lastError().text()));
    }
    ~RawArchive()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    RawArchive(const RawArchive &) = delete;
    RawArchive &operator=(const RawArchive &) = delete;

    // Runs the statement with the values; the query, for its rows.
    QSqlQuery run(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return q;
    }

private:
    QString m_name;
};

// Stores the download as a program of schema 1 or 2 did: every record keyed
// by its time text and content alone. Returns the records it kept.
int storeAsOlderProgram(const ArchiveLocation &target, const Download &d)
{
    // The rows this program makes, less what the older one did not have.
    Archive scratch;
    QVector<QVariantList> rows;
    {
        auto store = scratch.open();
        if (!store || !store->storeDownload(d.meta, d.view, d.decoded).stored)
            return -1;
        const RawArchive raw(scratch.location);
        QSqlQuery q = raw.run(QStringLiteral("SELECT time_text, stamp, mode, entry_count, entries, content_key "
                                             "FROM records ORDER BY id"));
        while (q.next())
            rows.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
    }
    const RawArchive raw(target);
    const RecorderIdentity &who = d.meta.recorder;
    raw.run(
        QStringLiteral("INSERT INTO recorders (identity, address, factory_read, factory_number, factory_date) "
                       "VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
        {who.key(), who.address, who.factoryRead ? 1 : 0, who.factoryNumber, who.factoryDate.toString(Qt::ISODate)});
    QSqlQuery recorder = raw.run(QStringLiteral("SELECT id FROM recorders WHERE identity = ?"), {who.key()});
    if (!recorder.next())
        return -1;
    const qint64 recorderId = recorder.value(0).toLongLong();
    raw.run(QStringLiteral("INSERT INTO downloads (recorder_id, downloaded_at, user_name, host, first_page, last_page, "
                           "record_count, record_pointer, records_found, records_added, page_view) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
            {recorderId, d.meta.when.toString(Qt::ISODateWithMs), d.meta.user, d.meta.host, d.meta.firstPage,
             d.meta.lastPage, d.meta.recordCount, d.meta.recordPointer, int(timeTexts(d.decoded).size()), d.view});
    QSqlQuery download = raw.run(QStringLiteral("SELECT MAX(id) FROM downloads"));
    if (!download.next())
        return -1;
    const qint64 downloadId = download.value(0).toLongLong();
    int kept = 0;
    for (const QVariantList &row : rows) {
        const QSqlQuery q = raw.run(
            QStringLiteral("INSERT INTO records (recorder_id, download_id, time_key, stamp, time_text, mode, "
                           "entry_count, entries, content_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT DO NOTHING"),
            {recorderId, downloadId, row[0].toString().trimmed(), row[1], row[0], row[2], row[3], row[4], row[5]});
        kept += q.numRowsAffected() > 0 ? 1 : 0;
    }
    return kept;
}

bool writeView(const QString &path, const QString &view)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(view.toLatin1()) == view.size();
}

} // namespace

class ArchiveStoreTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void overlappingDownloads_addEachRecordOnce();
    void recordCutShort_waitsForTheWholeOne_data();
    void recordCutShort_waitsForTheWholeOne();
    void clearedMemory_keepsBothPeriods();
    void recorders_identityAndAddressOnly();
    void lastDownloadAndStoredRecords();
    void history_rangeAndRoundTrip_data();
    void history_rangeAndRoundTrip();
    void historyExport_equalsDownloadExport_data();
    void historyExport_equalsDownloadExport();
    void olderSchema_opensAndUpgrades_data();
    void olderSchema_opensAndUpgrades();
    void datelessRecords_toldApartByPlace_data();
    void datelessRecords_toldApartByPlace();
    void importedView_addsWhatOtherDownloadsLack();
    void importedView_keptBesideOtherPagesOfItsTimes_data();
    void importedView_keptBesideOtherPagesOfItsTimes();
    void datelessHistory_inMemoryOrder_data();
    void datelessHistory_inMemoryOrder();
    void killedMidStore_leavesArchiveConsistent();
    void concurrentWriters_neverDuplicate();
    void undatedWriterInsideAnother_neverDuplicates_data();
    void undatedWriterInsideAnother_neverDuplicates();
    void fullDisk_storesNothingAndSays();
    void readOnlyArchive_storesNothingAndSays();

private:
    std::unique_ptr<test::PgCluster> m_cluster;
};

void ArchiveStoreTest::initTestCase()
{
    if (!g_postgres)
        return;
    m_cluster = std::make_unique<test::PgCluster>();
    QString error;
    QVERIFY2(m_cluster->start(&error), qPrintable(error));
    g_cluster = m_cluster.get();
}

void ArchiveStoreTest::cleanupTestCase()
{
    g_cluster = nullptr;
    m_cluster.reset();
}

void ArchiveStoreTest::overlappingDownloads_addEachRecordOnce()
{
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    // The second download reads the first 60 records again and 40 new ones.
    const Download first = download(minuteRecords(March, 60));
    const Download second = download(minuteRecords(March, 100));
    const StoreResult a = store->storeDownload(first.meta, first.view, first.decoded);
    QVERIFY2(a.stored, qPrintable(a.message));
    QCOMPARE(a.recordsFound, 60);
    QCOMPARE(a.recordsAdded, 60);
    const StoreResult b = store->storeDownload(second.meta, second.view, second.decoded);
    QVERIFY2(b.stored, qPrintable(b.message));
    QCOMPARE(b.recordsFound, 100);
    QCOMPARE(b.recordsAdded, 40);
    QCOMPARE(b.recorderId, a.recorderId);
    const StoreResult c = store->storeDownload(second.meta, second.view, second.decoded);
    QCOMPARE(c.recordsAdded, 0);
    QCOMPARE(c.recordsIncomplete, 0);

    const QVector<ArchivedRecorder> recorders = store->recorders();
    QCOMPARE(recorders.size(), 1);
    QCOMPARE(recorders[0].records, 100);
    QCOMPARE(recorders[0].downloads, 3);
    QCOMPARE(recorders[0].first, QDateTime(March.date(), March.time(), Qt::UTC));
    QCOMPARE(recorders[0].last, QDateTime(March.date(), March.time(), Qt::UTC).addSecs(99 * 60));

    // A second program on the same archive sees the same and adds nothing.
    auto other = archive.open();
    QVERIFY(other);
    QCOMPARE(other->storeDownload(first.meta, first.view, first.decoded).recordsAdded, 0);
    QCOMPARE(count(*other), 100);
}

void ArchiveStoreTest::recordCutShort_waitsForTheWholeOne_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("atPageEnd");
    // A download that ends three bytes into the last record's entries.
    QTest::newRow("three bytes short") << 10 << false;
    // 41 records of 25 bytes end at 1025: read up to page 4, the last one
    // lacks the first byte of page 5, and the byte after page 4 is none of
    // its own.
    QTest::newRow("one byte short, at the end of a page") << 41 << true;
}

void ArchiveStoreTest::recordCutShort_waitsForTheWholeOne()
{
    QFETCH(int, records);
    QFETCH(bool, atPageEnd);
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    const QList<sim::StoredRecord> stored = minuteRecords(March, records);
    const sim::MemoryImage image = sim::buildMemoryImage(stored, 2);
    Download cut = download(stored);
    cut.view = atPageEnd ? test::renderPageView(image.bytes, image.pointer / 256)
                         : test::renderTokens(image.bytes.left(image.pointer - 3));
    cut.decoded = decodeForArchive(cut.view, 0, Today);
    QVERIFY(cut.decoded.records.back().endedEarly);
    const StoreResult a = store->storeDownload(cut.meta, cut.view, cut.decoded);
    QVERIFY2(a.stored, qPrintable(a.message));
    QCOMPARE(a.recordsIncomplete, 1);
    QCOMPARE(a.recordsAdded, records - 1);
    const Download whole = download(stored);
    QCOMPARE(store->storeDownload(whole.meta, whole.view, whole.decoded).recordsAdded, 1);
    QCOMPARE(count(*store), records);
}

void ArchiveStoreTest::clearedMemory_keepsBothPeriods()
{
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    // The memory is cleared after March; April's records fill the same
    // addresses again.
    const Download march = download(minuteRecords(March, 80));
    const QDateTime april(QDate(2026, 4, 2), QTime(9, 30));
    const Download afterClear = download(minuteRecords(april, 30));
    QCOMPARE(store->storeDownload(march.meta, march.view, march.decoded).recordsAdded, 80);
    QCOMPARE(store->storeDownload(afterClear.meta, afterClear.view, afterClear.decoded).recordsAdded, 30);

    const std::optional<DecodeResult> all = store->history(1, {});
    QVERIFY(all);
    QCOMPARE(all->records.size(), 110);
    QCOMPARE(all->records.front().timeText, march.decoded.records.front().timeText);
    QCOMPARE(all->records[79].timeText, march.decoded.records[79].timeText);
    QCOMPARE(all->records[80].timeText, afterClear.decoded.records.front().timeText);
    QCOMPARE(all->records.back().timeText, afterClear.decoded.records.back().timeText);
}

// What "下载新记录" asks: the recorder's last download that read count and
// pointer (chosen pages keep -1, an import no pages), and how many of some
// records are stored already.
void ArchiveStoreTest::lastDownloadAndStoredRecords()
{
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    const Download first = download(minuteRecords(March, 60));
    const StoreResult a = store->storeDownload(first.meta, first.view, first.decoded);
    QVERIFY2(a.stored, qPrintable(a.message));
    QString error;
    QVERIFY(!store->lastCountedDownload(a.recorderId + 1, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    Download chosen = download(minuteRecords(March, 20));
    chosen.meta.recordCount = -1;
    chosen.meta.recordPointer = -1;
    QVERIFY(store->storeDownload(chosen.meta, chosen.view, chosen.decoded).stored);
    Download imported = download(minuteRecords(March, 20));
    imported.meta.firstPage = imported.meta.lastPage = 0;
    QVERIFY(store->storeDownload(imported.meta, imported.view, imported.decoded).stored);
    const std::optional<ArchivedDownload> last = store->lastCountedDownload(a.recorderId, &error);
    QVERIFY2(last, qPrintable(error));
    QCOMPARE(last->id, a.downloadId);
    QCOMPARE(last->recordCount, first.meta.recordCount);
    QCOMPARE(last->recordPointer, first.meta.recordPointer);
    QCOMPARE(last->lastPage, first.meta.lastPage);

    // 60 of these 70 are stored; a record cut short is never counted.
    const QList<sim::StoredRecord> records = minuteRecords(March, 70);
    const sim::MemoryImage image = sim::buildMemoryImage(records, 2);
    const DecodeResult more = decodeForArchive(test::renderTokens(image.bytes.left(image.pointer - 3)), 0, Today);
    QCOMPARE(store->storedRecords(a.recorderId, more, 1, &error), std::optional<int>(60));
    QCOMPARE(store->storedRecords(a.recorderId + 1, more, 1, &error), std::optional<int>(0));
}

void ArchiveStoreTest::recorders_identityAndAddressOnly()
{
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    const QList<sim::StoredRecord> records = minuteRecords(March, 10);
    const RecorderIdentity full{250, true, 300, QDate(2015, 10, 12)};
    const RecorderIdentity sameAddressOtherNumber{250, true, 301, QDate(2015, 10, 12)};
    const RecorderIdentity addressOnly = RecorderIdentity::addressOnly(250);
    for (const RecorderIdentity &id : {full, sameAddressOtherNumber, addressOnly, full}) {
        const Download d = download(records, 2, id);
        QVERIFY(store->storeDownload(d.meta, d.view, d.decoded).stored);
    }
    const QVector<ArchivedRecorder> recorders = store->recorders();
    QCOMPARE(recorders.size(), 3);
    for (const ArchivedRecorder &r : recorders)
        QCOMPARE(r.records, 10);
    QCOMPARE(recorders[0].identity.factoryNumber, 300);
    QCOMPARE(recorders[0].identity.factoryDate, QDate(2015, 10, 12));
    QCOMPARE(recorders[0].downloads, 2);
    QVERIFY(!recorders[2].identity.factoryRead);
    QCOMPARE(recorders[2].identity.displayText(), QStringLiteral("站号 250（未读到出厂信息）"));
    QCOMPARE(store->findRecorder(addressOnly), std::optional<qint64>(recorders[2].id));
    QCOMPARE(store->findRecorder(RecorderIdentity::addressOnly(7)), std::nullopt);
}

void ArchiveStoreTest::history_rangeAndRoundTrip_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("mode 2") << 2;
    QTest::newRow("mode 3, serials") << 3;
}

void ArchiveStoreTest::history_rangeAndRoundTrip()
{
    QFETCH(int, mode);
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    QList<sim::StoredRecord> records = minuteRecords(March, 50);
    records[3].values[1] = 0xFFFF; // a sensor that did not answer
    records[4].values[0] = 0xFF9C; // -1.00
    const Download d = download(records, mode);
    const StoreResult stored = store->storeDownload(d.meta, d.view, d.decoded);
    QVERIFY2(stored.stored, qPrintable(stored.message));

    // Both ends are included.
    const TimeRange range{March.addSecs(10 * 60), March.addSecs(19 * 60)};
    const std::optional<DecodeResult> h = store->history(stored.recorderId, range);
    QVERIFY(h);
    QCOMPARE(h->records.size(), 10);
    for (int i = 0; i < 10; ++i) {
        const DecodedRecord &got = h->records[i];
        const DecodedRecord &want = d.decoded.records[10 + i];
        QCOMPARE(got.timeText, want.timeText);
        QCOMPARE(got.mode, mode);
        QCOMPARE(got.date, want.date);
        QCOMPARE(got.time, want.time);
        QCOMPARE(got.entryCount, want.entryCount);
        for (int j = 0; j < got.entryCount; ++j) {
            const DecodedEntry &g = *h->entry(got, j);
            const DecodedEntry &w = *d.decoded.entry(want, j);
            QCOMPARE(g.raw, w.raw);
            QCOMPARE(g.hundredths, w.hundredths);
            QCOMPARE(g.value, w.value);
            QCOMPARE(g.hasSerial, w.hasSerial);
            QCOMPARE(g.serial, w.serial);
        }
    }
    const std::optional<DecodeResult> all = store->history(stored.recorderId, {});
    QVERIFY(all);
    QCOMPARE(all->entry(all->records[3], 1)->raw, 0xFFFF);
    QCOMPARE(all->entry(all->records[4], 0)->hundredths, -100);
    QCOMPARE(store->history(stored.recorderId, {March.addSecs(-120), March.addSecs(-60)})->records.size(), 0);
}

void ArchiveStoreTest::historyExport_equalsDownloadExport_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("maxSensors");
    QTest::newRow("mode 2, all of one download") << 2 << 0 << 120 << Sensors;
    QTest::newRow("mode 2, a range across two downloads") << 2 << 30 << 60 << Sensors;
    QTest::newRow("mode 3, a range") << 3 << 10 << 25 << Sensors;
    // Fewer sensors set than the records hold: both show all eight.
    QTest::newRow("mode 2, fewer sensors set") << 2 << 5 << 40 << 2;
    QTest::newRow("mode 3, fewer sensors set") << 3 << 5 << 40 << 2;
}

void ArchiveStoreTest::historyExport_equalsDownloadExport()
{
    QFETCH(int, mode);
    QFETCH(int, from);
    QFETCH(int, count);
    QFETCH(int, maxSensors);
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    // Two overlapping downloads in the archive; the reference is one
    // download that holds exactly the range.
    const Download a = download(minuteRecords(March, 70), mode);
    const Download b = download(minuteRecords(March, 120), mode);
    QVERIFY(store->storeDownload(a.meta, a.view, a.decoded).stored);
    const StoreResult s = store->storeDownload(b.meta, b.view, b.decoded);
    QVERIFY(s.stored);
    const Download one = download(minuteRecords(March, count, from), mode);
    const DecodeResult reference = decodeRecords({one.view, one.meta.recordCount, maxSensors, Today});

    const std::optional<DecodeResult> h =
        store->history(s.recorderId, {March.addSecs(60LL * from), March.addSecs(60LL * (from + count - 1))});
    QVERIFY(h);
    QCOMPARE(h->records.size(), count);
    QStringList serials(65);
    serials[1] = QStringLiteral("28 FF 4B 1A 05 00 00 00");
    const auto want = recordWorkbook(reference, maxSensors, serials);
    const auto got = recordWorkbook(*h, maxSensors, serials);
    QVERIFY(want && got);
    QCOMPARE(got->fileBytes(), want->fileBytes());
    QCOMPARE(recordCsv(*h, maxSensors, serials), recordCsv(reference, maxSensors, serials));
}

void ArchiveStoreTest::olderSchema_opensAndUpgrades_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("changeAtEnd");
    QTest::addColumn<int>("earlierRecords"); // an earlier download of the first ones; 0: none
    QTest::addColumn<int>("keptBefore");
    QTest::newRow("schema 1, dated records") << 1 << 2 << 20 << false << 0 << 20;
    QTest::newRow("schema 2, dated records") << 2 << 2 << 20 << false << 12 << 20;
    // Three days of an hourly steady reading: the older program kept one
    // day of it.
    QTest::newRow("schema 2, mode 1, the same times each day") << 2 << 1 << 72 << false << 0 << 24;
    QTest::newRow("schema 1, mode 0, the same times each day") << 1 << 0 << 72 << false << 0 << 24;
    // The later download brought nothing the older program kept.
    QTest::newRow("schema 2, mode 1, two downloads") << 2 << 1 << 72 << false << 40 << 24;
    // Its last record reads otherwise and was kept: it stays after the ones
    // brought back.
    QTest::newRow("schema 2, mode 1, a change at the end") << 2 << 1 << 72 << true << 0 << 25;
}

void ArchiveStoreTest::olderSchema_opensAndUpgrades()
{
    QFETCH(int, version);
    QFETCH(int, mode);
    QFETCH(int, records);
    QFETCH(bool, changeAtEnd);
    QFETCH(int, earlierRecords);
    QFETCH(int, keptBefore);
    Archive archive;
    QList<sim::StoredRecord> stored = mode >= 2 ? minuteRecords(March, records) : steadyRecords(March, records);
    if (changeAtEnd)
        stored.back().values = {0x0101};
    const Download d = download(stored, mode);
    {
        auto old = archive.open(version);
        QVERIFY(old);
        QCOMPARE(old->schemaVersion(), version);
    }
    int kept = 0;
    if (earlierRecords > 0)
        kept += storeAsOlderProgram(archive.location, download(stored.mid(0, earlierRecords), mode));
    kept += storeAsOlderProgram(archive.location, d);
    QCOMPARE(kept, keptBefore);
    auto store = archive.open();
    QVERIFY(store);
    QCOMPARE(store->schemaVersion(), ArchiveStore::SchemaVersion);
    // The records left out come back from the kept page view, each once.
    QCOMPARE(count(*store), records);
    const std::optional<DecodeResult> all = store->history(1, {});
    QVERIFY(all);
    QCOMPARE(timeTexts(*all), timeTexts(d.decoded));
    QCOMPARE(store->storeDownload(d.meta, d.view, d.decoded).recordsAdded, 0);
    // Opening again finds nothing to do.
    auto again = archive.open();
    QVERIFY(again);
    QCOMPARE(again->schemaVersion(), ArchiveStore::SchemaVersion);
    QCOMPARE(count(*again), records);
}

void ArchiveStoreTest::datelessRecords_toldApartByPlace_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("mode 0") << 0;
    QTest::newRow("mode 1") << 1;
}

// Records of modes 0 and 1 carry the time of day alone: a steady reading
// repeats time and content every day, and only the place in memory tells
// the records apart.
void ArchiveStoreTest::datelessRecords_toldApartByPlace()
{
    QFETCH(int, mode);
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    const Download threeDays = download(steadyRecords(March, 72), mode);
    const StoreResult a = store->storeDownload(threeDays.meta, threeDays.view, threeDays.decoded);
    QVERIFY2(a.stored, qPrintable(a.message));
    QCOMPARE(a.recordsFound, 72);
    QCOMPARE(a.recordsAdded, 72);
    // Read again with ten more: the ten are new.
    const Download more = download(steadyRecords(March, 82), mode);
    QCOMPARE(store->storeDownload(more.meta, more.view, more.decoded).recordsAdded, 10);
    // The new records alone, from the page the last download ended in: its
    // first records are the ones stored.
    const QList<sim::StoredRecord> hundred = steadyRecords(March, 100);
    const int from = sim::buildMemoryImage(steadyRecords(March, 82), mode).pointer / 256 + 1;
    QVERIFY(from > 1);
    const Download newer = downloadFrom(hundred, mode, from);
    QString error;
    const int onThatPage = int(std::count_if(newer.decoded.records.cbegin(), newer.decoded.records.cend(),
                                             [](const DecodedRecord &r) { return !r.endedEarly; })) -
                           18;
    QCOMPARE(store->storedRecords(a.recorderId, newer.decoded, from, &error), std::optional<int>(onThatPage));
    QCOMPARE(store->storeDownload(newer.meta, newer.view, newer.decoded).recordsAdded, 18);

    const std::optional<DecodeResult> all = store->history(a.recorderId, {});
    QVERIFY(all);
    QCOMPARE(timeTexts(*all), timeTexts(download(hundred, mode).decoded));

    // Cleared and filled again with other readings at the same places.
    const Download refilled = download(steadyRecords(March, 30, 0x0101), mode);
    QCOMPARE(store->storeDownload(refilled.meta, refilled.view, refilled.decoded).recordsAdded, 30);
    QCOMPARE(count(*store), 130);
}

// A page view imported from a file cannot say where it stood in memory: its
// records are all kept, and a download of the same memory finds them.
void ArchiveStoreTest::importedView_addsWhatOtherDownloadsLack()
{
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    Download imported = download(steadyRecords(March, 72), 1);
    imported.meta.firstPage = imported.meta.lastPage = 0;
    QCOMPARE(store->storeDownload(imported.meta, imported.view, imported.decoded).recordsAdded, 72);
    QCOMPARE(store->storeDownload(imported.meta, imported.view, imported.decoded).recordsAdded, 0);
    const Download same = download(steadyRecords(March, 72), 1);
    QCOMPARE(store->storeDownload(same.meta, same.view, same.decoded).recordsAdded, 0);
    const Download more = download(steadyRecords(March, 82), 1);
    QCOMPARE(store->storeDownload(more.meta, more.view, more.decoded).recordsAdded, 10);
    // From page 2 on: its records found placed, whether imported or read.
    const Download newer = downloadFrom(steadyRecords(March, 90), 1, 2);
    QCOMPARE(store->storeDownload(newer.meta, newer.view, newer.decoded).recordsAdded, 8);
    Download longer = download(steadyRecords(March, 95), 1);
    longer.meta.firstPage = longer.meta.lastPage = 0;
    QCOMPARE(store->storeDownload(longer.meta, longer.view, longer.decoded).recordsAdded, 5);
    QCOMPARE(count(*store), 95);
}

// Pages first to last of four days of a steady hourly reading (mode 1), as
// read, or saved and imported (a view of no known place).
Download fourDaysPages(int first, int last, bool imported, std::uint16_t word = 0xF8F8)
{
    const QList<sim::StoredRecord> records = steadyRecords(March, 96, word);
    const sim::MemoryImage image = sim::buildMemoryImage(records, 1);
    Download d = download(records, 1);
    d.view = test::renderPageView(image.bytes.mid((first - 1) * 256), last - first + 1);
    d.decoded = decodeForArchive(d.view, 0, Today);
    d.meta.firstPage = imported ? 0 : first;
    d.meta.lastPage = imported ? 0 : last;
    return d;
}

void ArchiveStoreTest::importedView_keptBesideOtherPagesOfItsTimes_data()
{
    // Each step "read A-B" or "import A-B", and the records the archive
    // holds after it (-1: not looked at). The memory is 864 bytes: pages 1
    // to 4, records cut at the page starts 256, 512 and 768.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("counts");
    // Neither takes the other's records, of the same times and readings,
    // for its own; the whole memory then finds the imported ones.
    QTest::newRow("the last pages imported, the first ones read")
        << QStringList{"import 3-4", "read 1-2", "read 1-4"} << QList<int>{39, 95, 96};
    QTest::newRow("the first pages imported, the last ones read")
        << QStringList{"import 1-2", "read 3-4", "read 1-4"} << QList<int>{56, 95, 96};
    // The imported view keeps what the part read lacked by time and
    // content, not telling which: the whole memory stores none twice.
    QTest::newRow("a part read, then the whole imported")
        << QStringList{"read 2-3", "import 1-4", "read 1-4"} << QList<int>{56, -1, 96};
    QTest::newRow("the whole imported, then read in parts")
        << QStringList{"import 1-4", "read 2-3", "read 1-2", "read 1-4"} << QList<int>{96, 96, 96, 96};
}

void ArchiveStoreTest::importedView_keptBesideOtherPagesOfItsTimes()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, counts);
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    for (int k = 0; k < steps.size(); ++k) {
        const QStringList words = steps[k].split(QLatin1Char(' '));
        const QStringList pages = words[1].split(QLatin1Char('-'));
        const Download d = fourDaysPages(pages[0].toInt(), pages[1].toInt(), words[0] == QLatin1String("import"));
        const StoreResult r = store->storeDownload(d.meta, d.view, d.decoded);
        QVERIFY2(r.stored, qPrintable(r.message));
        if (counts[k] >= 0)
            QVERIFY2(count(*store) == counts[k],
                     qPrintable(QStringLiteral("%1: %2 records").arg(steps[k]).arg(count(*store))));
    }
}

void ArchiveStoreTest::datelessHistory_inMemoryOrder_data()
{
    // Each step "read A-B" or "import A-B" of the memory read first, or of
    // the one that filled it again with other readings after a clear ("B
    // read A-B").
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("a part read, then the whole") << QStringList{"read 2-3", "read 1-4"};
    QTest::newRow("read in parts, the last first") << QStringList{"read 3-4", "read 2-3", "read 1-2"};
    QTest::newRow("a part read, then the whole imported") << QStringList{"read 2-3", "import 1-4", "read 1-4"};
    QTest::newRow("cleared and filled again, each read in parts")
        << QStringList{"read 2-3", "read 1-4", "B read 3-4", "B read 1-4"};
}

// Records without a date tell their day by their order alone: the history
// lists them as the memory held them, each memory after the one before the
// clear, however the downloads cut it.
void ArchiveStoreTest::datelessHistory_inMemoryOrder()
{
    QFETCH(QStringList, steps);
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    bool refilled = false;
    for (const QString &step : steps) {
        QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("B")) {
            refilled = true;
            words.removeFirst();
        }
        const QStringList pages = words[1].split(QLatin1Char('-'));
        const Download d = fourDaysPages(pages[0].toInt(), pages[1].toInt(), words[0] == QLatin1String("import"),
                                         refilled ? 0x0101 : 0xF8F8);
        QVERIFY(store->storeDownload(d.meta, d.view, d.decoded).stored);
    }
    QStringList expected = timeTexts(fourDaysPages(1, 4, false).decoded);
    if (refilled)
        expected += timeTexts(fourDaysPages(1, 4, false, 0x0101).decoded);
    const std::optional<DecodeResult> all = store->history(1, {});
    QVERIFY(all);
    QCOMPARE(timeTexts(*all), expected);
}

void ArchiveStoreTest::killedMidStore_leavesArchiveConsistent()
{
    Archive archive;
    {
        auto store = archive.open();
        QVERIFY(store);
        const Download first = download(minuteRecords(March, 50));
        QCOMPARE(store->storeDownload(first.meta, first.view, first.decoded).recordsAdded, 50);
    }
    const Download big = download(minuteRecords(March, 200));
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("view.txt"));
    QVERIFY(writeView(path, big.view));
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(QStringList{QStringLiteral("--store-child"), path, QStringLiteral("120")} +
                       locationArgs(archive.location));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    QVERIFY(child.waitForStarted());
    QByteArray said;
    while (!said.contains("mid") && child.waitForReadyRead(20000))
        said += child.readAllStandardOutput();
    QVERIFY2(said.contains("mid"), said.constData());

    // The child holds its transaction open: a second writer waits for it,
    // and goes on once the child is killed.
    const qint64 pid = child.processId();
    std::thread killer([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid_t(pid), SIGKILL);
    });
    auto store = archive.open();
    QVERIFY(store);
    const Download middle = download(minuteRecords(March, 100));
    const StoreResult s = store->storeDownload(middle.meta, middle.view, middle.decoded);
    killer.join();
    QVERIFY(child.waitForFinished(5000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY2(s.stored, qPrintable(s.message));
    QCOMPARE(s.recordsAdded, 50);

    // Nothing of the killed store is left: two downloads, 100 records.
    QVector<ArchivedRecorder> recorders = store->recorders();
    QCOMPARE(recorders.size(), 1);
    QCOMPARE(recorders[0].downloads, 2);
    QCOMPARE(recorders[0].records, 100);
    if (archive.location.kind == ArchiveLocation::Kind::Sqlite)
        QCOMPARE(integrity(archive.location.path), QStringLiteral("ok"));
    // The download the child did not finish can be stored again whole.
    QCOMPARE(store->storeDownload(big.meta, big.view, big.decoded).recordsAdded, 100);
    QCOMPARE(count(*store), 200);
}

void ArchiveStoreTest::concurrentWriters_neverDuplicate()
{
    Archive archive;
    {
        auto store = archive.open(); // the schema, before the writers race
        QVERIFY(store);
    }
    // Three programs store overlapping downloads at once: records 0 to
    // 149, 50 to 199 and 100 to 249.
    QTemporaryDir scratch;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int k = 0; k < 3; ++k) {
        const QString path = scratch.filePath(QStringLiteral("view%1.txt").arg(k));
        QVERIFY(writeView(path, download(minuteRecords(March, 150, 50 * k)).view));
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 QStringList{QStringLiteral("--store-child"), path, QStringLiteral("0")} +
                     locationArgs(archive.location));
        writers.push_back(std::move(p));
    }
    for (auto &p : writers) {
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    auto store = archive.open();
    QVERIFY(store);
    const QVector<ArchivedRecorder> recorders = store->recorders();
    QCOMPARE(recorders.size(), 1);
    QCOMPARE(recorders[0].downloads, 3);
    QCOMPARE(recorders[0].records, 250);
}

void ArchiveStoreTest::undatedWriterInsideAnother_neverDuplicates_data()
{
    QTest::addColumn<bool>("outerImported");
    QTest::addColumn<bool>("innerImported");
    QTest::newRow("import inside a download") << false << true;
    QTest::newRow("download inside an import") << true << false;
    QTest::newRow("import inside an import") << true << true;
}

// Records without a date are found or counted by what other downloads hold,
// which a store not yet committed does not show to a second program: a
// second program storing the same three days of a steady reading while the
// first is in the middle of its store (the recorder already known) must
// still leave each record once.
void ArchiveStoreTest::undatedWriterInsideAnother_neverDuplicates()
{
    QFETCH(bool, outerImported);
    QFETCH(bool, innerImported);
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    const Download earlier = download(minuteRecords(March, 10));
    QCOMPARE(store->storeDownload(earlier.meta, earlier.view, earlier.decoded).recordsAdded, 10);

    Download outer = download(steadyRecords(March, 72), 1);
    if (outerImported)
        outer.meta.firstPage = outer.meta.lastPage = 0;
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("view.txt"));
    QVERIFY(writeView(path, outer.view));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    const RawArchive watcher(archive.location);
    bool childBlocked = false;
    store->setRecordHook([&](int n) {
        if (n != 20)
            return;
        QStringList args{QStringLiteral("--store-child"), path, QStringLiteral("0")};
        if (innerImported)
            args.append(QStringLiteral("import"));
        child.start(QCoreApplication::applicationFilePath(), args + locationArgs(archive.location));
        if (!child.waitForStarted() || !g_postgres)
            return; // SQLite's second writer waits for the lock at its begin
        // Until the child has stored or waits for this store to end.
        for (int k = 0; k < 400 && !child.waitForFinished(50); ++k) {
            QSqlQuery q = watcher.run(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                     "current_database() AND wait_event_type = 'Lock'"));
            if (q.next() && q.value(0).toInt() > 0) {
                childBlocked = true;
                return;
            }
        }
    });
    const StoreResult s = store->storeDownload(outer.meta, outer.view, outer.decoded);
    QVERIFY2(s.stored, qPrintable(s.message));
    QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(count(*store), 82);
    if (g_postgres)
        QVERIFY(childBlocked);
}

void ArchiveStoreTest::fullDisk_storesNothingAndSays()
{
    if (g_postgres)
        QSKIP("the disk of a server is not filled from a test");
    Archive archive;
    auto store = archive.open();
    QVERIFY(store);
    const Download small = download(minuteRecords(March, 10));
    QVERIFY(store->storeDownload(small.meta, small.view, small.decoded).stored);
    QVERIFY(store->capPages(30));
    const Download big = download(minuteRecords(March, 2000));
    const StoreResult s = store->storeDownload(big.meta, big.view, big.decoded);
    QVERIFY(!s.stored);
    QCOMPARE(s.recordsAdded, 0);
    QVERIFY2(s.message.contains(QStringLiteral("磁盘已满")), qPrintable(s.message));
    QVERIFY(s.message.contains(archive.location.path));
    QCOMPARE(count(*store), 10);
    QCOMPARE(store->recorders().value(0).downloads, 1);
}

void ArchiveStoreTest::readOnlyArchive_storesNothingAndSays()
{
    Archive archive;
    const Download d = download(minuteRecords(March, 10));
    {
        auto store = archive.open();
        QVERIFY(store);
        QVERIFY(store->storeDownload(d.meta, d.view, d.decoded).stored);
    }
    // The history still shows; a store says why it cannot add.
    ArchiveLocation reader = archive.location;
    if (g_postgres) {
        // A user that may only read.
        QString error;
        QVERIFY2(g_cluster->exec(reader.database,
                                 {QStringLiteral("CREATE ROLE reader LOGIN PASSWORD 'r'"),
                                  QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader")},
                                 &error) ||
                     error.contains(QStringLiteral("already exists")),
                 qPrintable(error));
        g_cluster->exec(reader.database, {QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader")},
                        nullptr);
        reader.user = QStringLiteral("reader");
        reader.password = QStringLiteral("r");
    } else {
        if (geteuid() == 0)
            QSKIP("root writes any file");
        QFile::setPermissions(reader.path, QFileDevice::ReadOwner);
    }
    QString error;
    auto store = ArchiveStore::open(reader, &error);
    QVERIFY2(store, qPrintable(error));
    QCOMPARE(count(*store), 10);
    const Download more = download(minuteRecords(March, 20));
    const StoreResult s = store->storeDownload(more.meta, more.view, more.decoded);
    QVERIFY(!s.stored);
    QVERIFY2(s.message.contains(g_postgres ? QStringLiteral("没有写入数据库的权限") : QStringLiteral("只读")),
             qPrintable(s.message));
    QCOMPARE(count(*store), 10);
    if (!g_postgres)
        QFile::setPermissions(reader.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--store-child"))
        return storeChild(args.mid(2));
    if (args.removeAll(QStringLiteral("--postgres")) > 0) {
        if (!test::PgCluster::available()) {
            std::fprintf(stderr, "PostgreSQL binaries not found in %s: skipped\n",
                         qPrintable(test::PgCluster::binDir()));
            return 77;
        }
        g_postgres = true;
    }
    ArchiveStoreTest test;
    return QTest::qExec(&test, args);
}

#include "tst_archivestore.moc"
