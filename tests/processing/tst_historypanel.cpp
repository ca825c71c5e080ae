// The history tab "历史数据" in the whole window: the program folder's
// archive listed, a range drawn and tabled, and its exports equal to the
// per-download export of the same records.

#include "processing/archivestore.h"
#include "processing/historypanel.h"
#include "processing/recordexport.h"
#include "sim/memoryimage.h"
#include "support/pageviewtext.h"
#include "support/programfixture.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <qcustomplot.h>

using namespace vetrel;
using namespace vetrel::test;

namespace {

// Handed to the decoders and used for the download times, so the expected texts and file names do
// not depend on the day the test is run.
const QDate Today(2015, 10, 12); // the fixture's clock
// Record k of a page view lies 300 * k seconds later: record 3 at 06:15:00, record 59 at 10:55:00.
const QDateTime Start(QDate(2015, 9, 1), QTime(6, 0));

// Makes the text of a download holding records first to first + n - 1. Times and values depend on
// k itself, not on the place in the view, so a record looks the same in every view that holds it:
// record 20 has 2160 and 2210 both in pageView(0, 40) and in pageView(20, 40). That is what lets
// overlapping downloads be recognised as such.
QString pageView(int first, int n, int sensors = 2)
{
    // Values are hundredths: 2100 is tabled as 21.00. Sensor 2 of record 3 gets 0xFFFF, the mark
    // of a sensor that did not answer, so a view starting at or before record 3 has one gap to be
    // shown and exported.
    QList<sim::StoredRecord> records;
    for (int k = first; k < first + n; ++k) {
        sim::StoredRecord r;
        r.time = Start.addSecs(300LL * k);
        for (int s = 0; s < sensors; ++s)
            r.values.append(k == 3 && s == 1 ? 0xFFFF : std::uint16_t(2100 + 3 * k + 50 * s));
        records.append(r);
    }
    const sim::MemoryImage image = sim::buildMemoryImage(records, 2);
    // The pointer is a byte address and pages have 256 bytes, so the quotient plus one is the
    // one-based number of the last page to render.
    return renderPageView(image.bytes, image.pointer / 256 + 1);
}

// Two overlapping downloads of one recorder and one of an address alone.
void fillArchive(const QDir &dir, const QString &file = ArchiveFileName)
{
    // QVERIFY returns from the enclosing function without a value, so this helper has to be void
    // and keeps the store to itself. The store goes out of scope at the end, before the window
    // starts on the same file.
    QString error;
    ArchiveLocation location;
    location.path = dir.filePath(file);
    auto store = ArchiveStore::open(location, &error);
    QVERIFY2(store, qPrintable(error));
    DownloadMeta meta;
    meta.recorder = RecorderIdentity{250, true, 300, QDate(2015, 10, 12)};
    meta.when = QDateTime(Today, QTime(9, 0));
    // Records 0 to 39, then 20 to 59: 80 are handed in, 20 of them twice, and the archive must
    // hold 60 for the recorder.
    for (const QString &view : {pageView(0, 40), pageView(20, 40)})
        QVERIFY(store->storeDownload(meta, view, decodeForArchive(view, 0, Today)).stored);
    // The same times as the first recorder's records 0 to 4, under another identity, so they have
    // to count as that recorder's own five.
    meta.recorder = RecorderIdentity::addressOnly(7);
    const QString other = pageView(0, 5);
    QVERIFY(store->storeDownload(meta, other, decodeForArchive(other, 0, Today)).stored);
}

// A file that cannot be opened gives the same empty array as an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test function, and each data row, builds its own ProgramFixture and so its own program
// folder. A slot named with _data fills the rows for the slot of the same name. The archive has to
// be in the folder before the panel reads it, so tests write it first and start the window
// afterwards.
class HistoryPanelTest : public QObject {
    Q_OBJECT
private slots:
    void tabListsArchive_drawsAndTablesTheRange()
    {
        ProgramFixture f;
        fillArchive(f.dir());
        QVERIFY(f.start());
        auto *tabs = f.find<QTabWidget>("SSTab1");
        auto *panel = f.find<HistoryPanel>("HistoryPanel");
        QVERIFY(panel);
        QCOMPARE(tabs->tabText(tabs->indexOf(panel)), QStringLiteral("历史数据"));
        // No refresh() here, unlike in the other tests: bringing the tab to the front of a shown
        // window must be enough to make the panel read the archive.
        f.window().show();
        tabs->setCurrentWidget(panel);

        auto *recorders = f.find<QComboBox>("cboRecorder");
        QCOMPARE(recorders->count(), 2);
        QCOMPARE(recorders->itemText(0), QStringLiteral("1：站号 250，出厂编号 300，出厂日期 2015-10-12（60 条记录）"));
        QCOMPARE(recorders->itemText(1), QStringLiteral("2：站号 7（未读到出厂信息）（5 条记录）"));
        // The first recorder's whole period is shown at once.
        QCOMPARE(f.find<QDateTimeEdit>("dtpFrom")->dateTime().toString("yyyy-MM-dd HH:mm:ss"),
                 QStringLiteral("2015-09-01 06:00:00"));
        QCOMPARE(f.find<QDateTimeEdit>("dtpTo")->dateTime().toString("yyyy-MM-dd HH:mm:ss"),
                 Start.addSecs(300 * 59).toString("yyyy-MM-dd HH:mm:ss"));
        auto *table = f.find<QTableView>("tblHistory");
        QCOMPARE(table->model()->rowCount(), 60);
        // The time and one column per sensor, so column 2 below is sensor 2.
        QCOMPARE(table->model()->columnCount(), 3);
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("2015-09-01 06:00:00"));
        QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("21.00"));
        QCOMPARE(table->model()->index(3, 2).data().toString(), QString()); // did not answer
        QCOMPARE(f.find<QLabel>("lblHistory")->text(), QStringLiteral("共 60 条记录"));
        auto *plot = f.find<QCustomPlot>("plotHistory");
        QVERIFY(plot);
        QCOMPARE(plot->graphCount(), 2);
        // Graph 0 is sensor 1, which has a value in all 60 records; the gap at record 3 is sensor
        // 2's.
        QCOMPARE(plot->graph(0)->dataCount(), 60);

        // A narrower range: records 10 to 19.
        f.find<QDateTimeEdit>("dtpFrom")->setDateTime(QDateTime(Start.date(), Start.time(), Qt::UTC).addSecs(3000));
        // Both ends belong to the range: 06:50:00 is record 10 (3000 / 300) and 07:35:00 is record
        // 19 (5700 / 300), which makes ten rows.
        f.find<QDateTimeEdit>("dtpTo")->setDateTime(QDateTime(Start.date(), Start.time(), Qt::UTC).addSecs(5700));
        f.click("cmdQueryHistory");
        QCOMPARE(table->model()->rowCount(), 10);
        QCOMPARE(plot->graph(0)->dataCount(), 10);

        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so
        // the test emits it. This recorder's records end at 06:20:00, before the range set above
        // begins; five rows therefore show that choosing a recorder also moves the range to its
        // own period.
        recorders->setCurrentIndex(1);
        emit recorders->activated(1);
        QCOMPARE(table->model()->rowCount(), 5);
    }

    // The serial numbers the window read are those of the sensors on the
    // recorder at the line now: the archive's records may be another
    // recorder's, or older than the sensors fitted today, so the history
    // names its columns without them.
    void exports_equalThePerDownloadExport_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("success");
        QTest::addColumn<bool>("lineSerials");
        // Each format is run with and without serials in the window, and both runs are held to the
        // same reference, so serials leaking into a history export would make the second one
        // differ.
        for (const bool serials : {false, true}) {
            const char *read = serials ? ", serials read on the line" : "";
            // The workbook's name is given without a suffix and the CSV's with one, so the test
            // expects ".xls" to be added in the first case and the name to be kept in the second.
            QTest::addRow("workbook%s", read) << "cmdHistoryExcel"
                                              << "history"
                                              << "EXCEL数据表已成功生成，文件所在位置为" << serials;
            QTest::addRow("csv%s", read) << "cmdHistoryCsv"
                                         << "history.csv"
                                         << "CSV文件已成功生成，文件所在位置为" << serials;
        }
    }
    void exports_equalThePerDownloadExport()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(QString, success);
        QFETCH(bool, lineSerials);
        ProgramFixture f;
        fillArchive(f.dir());
        QVERIFY(f.start());
        // Set before refresh(), so that the panel has the chance to pick them up; the graph names
        // below must still be the plain sensor numbers.
        if (lineSerials) {
            f.window().serials().setSerial(1, QStringLiteral("28 FF 4B 1A 05 00 00 C3"));
            f.window().serials().setSerial(2, QStringLiteral("28 FF 0A 12 34 56 78 9C"));
        }
        auto *panel = f.find<HistoryPanel>("HistoryPanel");
        panel->refresh();
        QCOMPARE(panel->shown().records.size(), 60);
        auto *plot = f.find<QCustomPlot>("plotHistory");
        QCOMPARE(plot->graphCount(), 2);
        QCOMPARE(plot->graph(0)->name(), QStringLiteral("1#传感器"));
        QCOMPARE(plot->graph(1)->name(), QStringLiteral("2#传感器"));

        const QString path = f.dir().filePath(name);
        // The answer to the file dialog has to be queued before the click, which runs the export
        // through to its message.
        f.dialogs.files.enqueue(path);
        f.click(button);
        const bool workbook = button == QLatin1String("cmdHistoryExcel");
        const QString written = workbook ? path + ".xls" : path;
        // value(0) gives an empty string when no message was shown, so the comparison fails
        // instead of reading past the list.
        QCOMPARE(f.dialogs.texts().value(0), success + QDir::toNativeSeparators(written));

        // The window's own export of one download of all 60 records, with
        // the same settings (two sensors, no serials read).
        const DecodeResult decoded = decodeRecords({pageView(0, 60), 0, 2, Today});
        // Address 250 is that of the recorder the panel shows, and the 65 serials are empty
        // strings. The exporter picks its own file name under programDir, hence reference.path
        // below.
        const ExportRequest request{.programDir = f.dir().path(),
                                    .currentUser = {},
                                    .lastReplyAddress = 250,
                                    .now = QDateTime(Today, QTime(10, 1)),
                                    .maxSensors = 2,
                                    .sensorSerials = QStringList(65)};
        const ExportOutcome reference = workbook ? exportWorkbook(decoded, request) : exportCsv(decoded, request);
        QCOMPARE(reference.status, ExportStatus::Written);
        // Compared byte for byte. The panel's side was joined from two overlapping downloads, the
        // reference comes from a single one, and both include the missing value of record 3.
        QCOMPARE(readFile(written), readFile(reference.path));
    }

    void suffixAdded_asksBeforeReplacing_data()
    {
        // Carried as int, which QTest can fetch without the enum being registered as a metatype.
        QTest::addColumn<int>("answer");
        QTest::newRow("ok replaces") << int(MessageAnswer::Ok);
        QTest::newRow("cancel keeps") << int(MessageAnswer::Cancel);
    }
    void suffixAdded_asksBeforeReplacing()
    {
        QFETCH(int, answer);
        ProgramFixture f;
        fillArchive(f.dir());
        QVERIFY(f.start());
        f.find<HistoryPanel>("HistoryPanel")->refresh();
        const QString path = f.dir().filePath("old.csv");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        // The name chosen has no suffix and names no existing file. Only once ".csv" is added does
        // it meet old.csv, so the question has to come from the program after the file dialog is
        // done.
        f.dialogs.files.enqueue(f.dir().filePath("old"));
        f.dialogs.answers.enqueue(MessageAnswer(answer));
        f.click("cmdHistoryCsv");
        QVERIFY(f.dialogs.texts().value(0).startsWith(QStringLiteral("文件已存在，要替换吗？")));
        // Holds in both rows: after Cancel the file must still read "old", after Ok it must read
        // something else.
        QCOMPARE(readFile(path) == "old", answer == int(MessageAnswer::Cancel));
    }

    // "刷新" reads the archive again: what was shown came from the archive
    // as it was, and the same recorder number may now name another
    // recorder, or none.
    void refresh_showsTheArchiveAsItIsNow_data()
    {
        QTest::addColumn<bool>("replaced"); // else removed
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("status");
        QTest::newRow("another archive named") << true << 5 << "共 5 条记录";
        QTest::newRow("archive removed") << false << 0 << "记录档案中还没有记录";
    }
    void refresh_showsTheArchiveAsItIsNow()
    {
        QFETCH(bool, replaced);
        QFETCH(int, rows);
        QFETCH(QString, status);
        ProgramFixture f;
        fillArchive(f.dir());
        QVERIFY(f.start());
        auto *panel = f.find<HistoryPanel>("HistoryPanel");
        panel->refresh();
        // Makes sure there is something on show that the second reading has to replace.
        QCOMPARE(panel->shown().records.size(), 60);

        if (replaced) {
            // Recorder 1 there is another one, with five records in the range.
            QString error;
            ArchiveLocation location;
            location.path = f.dir().filePath("other.sqlite");
            auto store = ArchiveStore::open(location, &error);
            QVERIFY2(store, qPrintable(error));
            DownloadMeta meta;
            // Address 9 takes number 1 in the new archive, the number address 250 has in the old
            // one. Matching by number alone would take the one for the other.
            meta.recorder = RecorderIdentity::addressOnly(9);
            meta.when = QDateTime(Today, QTime(9, 0));
            const QString view = pageView(0, 5);
            QVERIFY(store->storeDownload(meta, view, decodeForArchive(view, 0, Today)).stored);
            // Written while the window is running, so the refresh has to read the setting again,
            // not just the file it had named at the start. The relative name stands for a file in
            // the program folder, where the store was made above.
            f.setFile(ArchiveSettingsName, "\"sqlite\",\"other.sqlite\"\r\n");
        } else {
            // The pattern also takes files whose names continue the archive's, as SQLite's journal
            // files do.
            for (const QString &name : f.dir().entryList({ArchiveFileName + "*"}, QDir::Files))
                QVERIFY(f.dir().remove(name));
        }
        f.click("cmdRefreshHistory");
        QCOMPARE(panel->shown().records.size(), rows);
        QCOMPARE(f.find<QTableView>("tblHistory")->model()->rowCount(), rows);
        // With no records the earlier curves must be gone too, not just the rows.
        QCOMPARE(f.find<QCustomPlot>("plotHistory")->graphCount(), rows > 0 ? 2 : 0);
        QCOMPARE(f.find<QLabel>("lblHistory")->text(), status);
        f.click("cmdHistoryCsv");
        // The whole list is compared, so the refresh on a removed archive must not have shown a
        // message of its own; its outcome stands in the label.
        if (rows == 0)
            QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("所选时间范围内没有记录，请先查询")});
    }

    // The history's picture is saved as the record plot's: proposed in
    // data/, and no link in the program folder followed.
    void savePicture_asTheRecordPlot()
    {
        ProgramFixture f;
        fillArchive(f.dir());
        QVERIFY(f.start());
        f.find<HistoryPanel>("HistoryPanel")->refresh();
        QTemporaryDir elsewhere;
        // Makes data in the program folder a link to a directory outside it, so the path chosen
        // below leads out through the link.
        QVERIFY(QFile::link(elsewhere.path(), f.dir().filePath("data")));
        f.dialogs.files.enqueue(f.dir().filePath("data/history.png"));
        f.click("cmdSavePicture_plotHistory");
        QCOMPARE(f.dialogs.fileRequests.size(), 1);
        // The proposal carries the fixture's date and is made although data is a link; the refusal
        // comes when the picture is to be written.
        QCOMPARE(f.dialogs.fileRequests.first().directory, f.dir().filePath("data/2015-10-12-曲线.png"));
        QCOMPARE(f.dialogs.shown.size(), 1);
        QVERIFY2(f.dialogs.shown.first().text.contains(QStringLiteral("符号链接")),
                 qPrintable(f.dialogs.shown.first().text));
        // The message alone would not prove it: nothing may have been written through the link
        // either.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    // Records of a time of day alone are in no range; the tab says where
    // they are rather than show none beside the recorder's count.
    void undatedRecords_saidWhereToFind()
    {
        ProgramFixture f;
        {
            // The inner block ends the store's life before the window opens the same file.
            QString error;
            ArchiveLocation location;
            location.path = f.dir().filePath(ArchiveFileName);
            auto store = ArchiveStore::open(location, &error);
            QVERIFY2(store, qPrintable(error));
            QList<sim::StoredRecord> records;
            // One record an hour for 30 hours, so times of day come round again: record 24 is at
            // 06:00 like record 0, with the same value 0x0834 (2100). The archive must still add
            // all 30 and not take the last six for duplicates.
            for (int k = 0; k < 30; ++k)
                records.append({Start.addSecs(3600LL * k), {0x0834}, {}});
            const sim::MemoryImage image = sim::buildMemoryImage(records, 1);
            const QString view = renderPageView(image.bytes, image.pointer / 256 + 1);
            DownloadMeta meta;
            meta.recorder = RecorderIdentity::addressOnly(3);
            meta.when = QDateTime(Today, QTime(9, 0));
            meta.firstPage = 1;
            // The same one-based page number that was given to renderPageView, so the pages noted
            // are those the view shows.
            meta.lastPage = image.pointer / 256 + 1;
            QCOMPARE(store->storeDownload(meta, view, decodeForArchive(view, 0, Today)).recordsAdded, 30);
        }
        QVERIFY(f.start());
        f.find<HistoryPanel>("HistoryPanel")->refresh();
        QCOMPARE(f.find<QComboBox>("cboRecorder")->itemText(0),
                 QStringLiteral("1：站号 3（未读到出厂信息）（30 条记录）"));
        QCOMPARE(f.find<QTableView>("tblHistory")->model()->rowCount(), 0);
        // The number in the suggested command is the one that leads the recorder's entry in the
        // list.
        QCOMPARE(f.find<QLabel>("lblHistory")->text(),
                 QStringLiteral("共 0 条记录；另有 30 条只有时刻的记录（存储模式 0、1）不在时间范围内，"
                                "可用 vetrel-cli archive export --recorder 1 导出"));
    }

    void emptyArchive_andNothingToExport()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        auto *panel = f.find<HistoryPanel>("HistoryPanel");
        panel->refresh();
        QCOMPARE(f.find<QComboBox>("cboRecorder")->count(), 0);
        QCOMPARE(f.find<QLabel>("lblHistory")->text(), QStringLiteral("记录档案中还没有记录"));
        // Looking at the history must not create an archive; SQLite by default creates a missing
        // file when it is opened for writing.
        QVERIFY(!QFileInfo::exists(f.dir().filePath(ArchiveFileName)));
        f.click("cmdHistoryCsv");
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("所选时间范围内没有记录，请先查询")});
        // With nothing to export the message comes in place of the file dialog, so no name is
        // asked for in vain.
        QVERIFY(f.dialogs.fileRequests.isEmpty());
    }
};

QTEST_MAIN(HistoryPanelTest)
#include "tst_historypanel.moc"
