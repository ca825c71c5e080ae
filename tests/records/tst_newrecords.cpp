#include "downloadrig.h"
#include "processing/recorddecoder.h"
#include "records/newrecords.h"
#include "records/pagedownload.h"

#include <QSignalSpy>
#include <QTest>

using namespace vetrel;
using namespace recordstest;

namespace {

constexpr RunTiming Fast{0, 60, 3};
// The simulator's records: mode 2, 8 sensors, 25 bytes each.
constexpr int RecordLength = 25;

CountPointerReply now(int count, int pointer, bool erased = false)
{
    return CountPointerReply{erased, count, pointer};
}

} // namespace

// "下载新记录": which pages continue the last download, and the run that
// reads them from the simulator's memory.
class NewRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void plan_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pointer");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<int>("nowCount");
        QTest::addColumn<int>("nowPointer");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("skip");

        QTest::newRow("sequel in one page") << 40 << 1000 << 5 << 45 << 1125 << false << 4 << 5 << 232;
        QTest::newRow("nothing new: the pointer's page") << 40 << 1000 << 5 << 40 << 1000 << false << 4 << 4 << 232;
        QTest::newRow("earlier pointer on a page start") << 10 << 512 << 3 << 20 << 900 << false << 3 << 4 << 0;
        QTest::newRow("count went down") << 40 << 1000 << 5 << 10 << 1500 << true << 1 << 1 << 0;
        QTest::newRow("pointer went down") << 40 << 1000 << 5 << 50 << 600 << true << 1 << 1 << 0;
        QTest::newRow("earlier download empty") << 0 << 0 << 1 << 10 << 250 << true << 1 << 1 << 0;
        // 3000 records end at 75000, read as 9464; the read-all ended at
        // its page 293, in the second bank, and so does the sequel.
        QTest::newRow("both in the second bank") << 3000 << 9464 << 293 << 4090 << 36714 << false << 293 << 400 << 248;
        // The earlier pointer 65536 was cut to 0: the read-all read pages
        // 1 to 256.
        QTest::newRow("earlier pointer 65536 cut to 0") << 2622 << 0 << 256 << 2700 << 1950 << false << 257 << 264 << 0;
        // Wrapped into the first bank since: it reads as gone down.
        QTest::newRow("wrapped since: whole") << 2000 << 50000 << 196 << 3000 << 9464 << true << 1 << 1 << 0;
        QTest::newRow("FF FF: the bank's last byte") << 40 << 65536 << 256 << 41 << 65536 << false << 256 << 256 << 255;
        QTest::newRow("never past page 512") << 5000 << 65000 << 510 << 5242 << 65535 << false << 510 << 512 << 232;
    }
    void plan()
    {
        QFETCH(int, count);
        QFETCH(int, pointer);
        QFETCH(int, lastPage);
        QFETCH(int, nowCount);
        QFETCH(int, nowPointer);
        QFETCH(bool, whole);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, skip);
        const NewRecordsPlan plan =
            planNewRecords(EarlierDownload{count, pointer, lastPage}, now(nowCount, nowPointer));
        QCOMPARE(plan.whole, whole);
        QCOMPARE(plan.reason.isEmpty(), !whole);
        if (whole)
            return;
        QCOMPARE(plan.firstPage, first);
        QCOMPARE(plan.lastPage, last);
        QCOMPARE(plan.skipBytes, skip);
        QCOMPARE(plan.newRecords, nowCount - count);
    }

    void plan_withoutEarlierOrErased_isWhole()
    {
        QVERIFY(planNewRecords(std::nullopt, now(40, 1000)).whole);
        QVERIFY(planNewRecords(EarlierDownload{40, 1000, 5}, now(0, 65536, true)).whole);
    }

    void view_leavesOutTheBytesBeforeTheEarlierPointer()
    {
        QCOMPARE(newRecordsView(QStringLiteral("01 02 40 54 0D40 54"), 2), QStringLiteral("40 54 0D40 54"));
        QCOMPARE(newRecordsView(QStringLiteral("01 02"), 0), QStringLiteral("01 02"));
    }

    // The run of the plan against the simulator's memory: its pages from
    // the earlier pointer's one, on into the second bank while the records
    // past that pointer fall short of the count's rise; the records past
    // it are exactly the new ones.
    void run_readsThePlansPagesAndTheNewRecords_data()
    {
        QTest::addColumn<int>("earlier");  // records at the earlier download
        QTest::addColumn<int>("lastRead"); // its last page
        QTest::addColumn<int>("records");  // records now
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("in the first bank") << 40 << 5 << 70 << 4 << 7;
        // More than 64 KB since: the pointer wrapped to 36714 but still
        // reads above 1000; the count carries the run into the second bank.
        QTest::newRow("past the bank since") << 40 << 5 << 4090 << 4 << 400;
        QTest::newRow("in the second bank") << 3000 << 293 << 4090 << 293 << 400;
    }
    void run_readsThePlansPagesAndTheNewRecords()
    {
        QFETCH(int, earlier);
        QFETCH(int, lastRead);
        QFETCH(int, records);
        QFETCH(int, first);
        QFETCH(int, last);
        SimRig rig(memoryConfig(records));
        PageDownload download(*rig.link, PageDownload::Options{Fast});
        const auto counter = [](const QString &text) { return wholeRecordCount(text, QDate(2015, 10, 12)); };
        download.setRecordCounter(counter);
        QString text;
        QList<int> pages;
        connect(&download, &PageDownload::pageReceived, this, [&](int page, const PageReply &reply) {
            text += reply.chunk;
            pages << page;
        });
        const int pointer = rig.engine.recorder().recordPointer();
        const NewRecordsPlan plan = planNewRecords(
            EarlierDownload{earlier, (earlier * RecordLength) % BankSize, lastRead}, now(records, pointer % BankSize));
        QVERIFY(!plan.whole);
        QVERIFY(!download.startNewRecords(plan));
        QVERIFY(waitForRunEnd(download, 60000));
        QCOMPARE(pages.first(), first);
        QCOMPARE(pages.last(), last);
        QCOMPARE(pages.size(), last - first + 1);
        QCOMPARE(text, expectedPages(rig.memory(), first, last));
        QVERIFY(download.readingNew());
        QVERIFY(!download.readAllReport().shortfall());
        QCOMPARE(counter(newRecordsView(text, plan.skipBytes)), records - earlier);
        QVERIFY2(download.readAllText().startsWith(QStringLiteral("下载新记录")), qPrintable(download.readAllText()));
    }
};

QTEST_GUILESS_MAIN(NewRecordsTest)
#include "tst_newrecords.moc"
