#include "downloadrig.h"
#include "processing/recorddecoder.h"
#include "records/pagedownload.h"
#include "records/recorddownload.h"
#include "support/hex.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSignalSpy>
#include <QTest>

using namespace vetrel;
using namespace recordstest;
using vetrel::test::hex;
using vetrel::test::sound;

namespace {

// Fast pacing for tests; the reply timeout far above a reply's way through
// the event loop.
constexpr RunTiming Fast{0, 60, 3};
constexpr int Wait = 5000; // ms, a generous bound, not a target

// What a panel does with the download's signals, kept for the checks.
struct PageViewModel {
    QString text;
    QList<int> received;
    QList<std::pair<qint64, int>> requests; // item, attempt
    QList<RequestRun::End> ends;
    QStringList messages;
    int dropped = 0;
    int address = -1;

    void attach(PageDownload &download)
    {
        QObject::connect(&download, &PageDownload::pageReceived, &download, [this](int page, const PageReply &reply) {
            text += reply.chunk;
            received << page;
            address = reply.address;
        });
        QObject::connect(&download, &RequestRun::requested, &download, [this](qint64 item, int attempt, bool) {
            requests << std::pair{item, attempt};
        });
        QObject::connect(&download, &RequestRun::ended, &download, [this](RequestRun::End end, const QString &message) {
            ends << end;
            messages << message;
        });
        QObject::connect(&download, &RequestRun::replyDropped, &download, [this] { ++dropped; });
    }
    int retries() const
    {
        return int(std::count_if(requests.begin(), requests.end(), [](const auto &r) { return r.second > 0; }));
    }
};

} // namespace

// The page download against the simulator's engine: single reads, the
// read-all with its pacing, stop, lost and late replies, and clicks during
// a run.
class PageDownloadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SimRig> rig;
    std::unique_ptr<PageDownload> download;
    PageViewModel view;

    void make(const sim::RecorderConfig &config, QList<sim::LineFault> faults = {}, RunTiming timing = Fast)
    {
        rig = std::make_unique<SimRig>(config, std::move(faults));
        download = std::make_unique<PageDownload>(*rig->link, PageDownload::Options{timing});
        view.attach(*download);
    }
    bool waitForEnd(int timeoutMs = Wait) { return !view.ends.isEmpty() || waitForRunEnd(*download, timeoutMs); }

private slots:
    void init() { view = PageViewModel{}; }
    void cleanup()
    {
        download.reset();
        rig.reset();
    }

    void readPage_appendsOneChunk()
    {
        make(memoryConfig(40));
        const auto sent = download->readPage(1);
        QCOMPARE(std::get<SendResult>(sent), SendResult::Written);
        QCOMPARE(rig->device->written, QByteArrayList{hex("FA 05 00 00 01 00 D9 D1")});
        QCOMPARE(rig->link->pendingCommand(), Command::Page);
        QTRY_COMPARE_WITH_TIMEOUT(view.received, QList<int>{1}, Wait);
        // 261 bytes came; the input limit took 260, the final 0A was dropped.
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, 1));
        QCOMPARE(view.text.size(), 770);
        QVERIFY(view.text.endsWith(QStringLiteral(" 0D")));
        QCOMPARE(view.address, 1);
        QVERIFY(!download->running());
    }

    void readPage_zeroReadsPageOne_andLimitsAreRefused()
    {
        make(memoryConfig(40));
        QCOMPARE(std::get<SendResult>(download->readPage(0)), SendResult::Written);
        QCOMPARE(std::get<Refusal>(download->readPage(513)).text,
                 QStringLiteral("对不起，页数最多为512，请输入正确的页数"));
        QCOMPARE(std::get<Refusal>(download->readPage(-1)).text, QStringLiteral("页数不能为负数，请输入正确的页数"));
        QCOMPARE(rig->device->written, QByteArrayList{hex("FA 05 00 00 01 00 D9 D1")});
        QCOMPARE(std::get<SendResult>(download->readPage(257)), SendResult::Written);
        QCOMPARE(rig->device->written.last(), hex("FA 07 00 00 01 00 A0 11"));
    }

    void readPage_portClosedSendsNothing()
    {
        make(memoryConfig(40));
        rig->transport->close();
        QCOMPARE(std::get<SendResult>(download->readPage(1)), SendResult::PortClosed);
        QVERIFY(rig->device->written.isEmpty());
    }

    // Two quick clicks outside a run: the first page's answer, coming after
    // the second request went out, is drained as the late answer it is;
    // only the second page is taken, never the first one under its number.
    void readPageTwice_theLateAnswerIsDrained()
    {
        make(memoryConfig(40));
        download->readPage(1);
        download->readPage(2);
        QTRY_COMPARE_WITH_TIMEOUT(view.received.size(), 1, Wait);
        QTest::qWait(200);
        QCOMPARE(view.received, QList<int>{2});
        QCOMPARE(view.text, expectedPages(rig->memory(), 2, 2));
    }

    void run_fetchesPagesUpToThePointer()
    {
        make(memoryConfig(40));
        const int pointer = rig->engine.recorder().recordPointer();
        QCOMPARE(pointer, 1000); // 40 records of 25 bytes: 1000 / 256 + 1 = 4.9, 5 pages
        QSignalSpy running(download.get(), &RequestRun::runningChanged);
        QList<RunProgress> progress;
        connect(download.get(), &RequestRun::progressed, download.get(),
                [&progress](const RunProgress &p) { progress << p; });
        QVERIFY(!download->startForPointer(pointer));
        QVERIFY(download->running());
        QVERIFY(rig->link->lineHeld());
        QVERIFY(waitForEnd());
        // Progress for a bar: items done of the total, retries, time.
        QCOMPARE(progress.size(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(progress[i].done, i);
            QCOMPARE(progress[i].total, 5);
            QCOMPARE(progress[i].retries, 0);
        }
        QVERIFY(progress.last().elapsedMs >= progress.first().elapsedMs);
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Finished});
        QCOMPARE(view.messages, QStringList{QString()});
        QCOMPARE(view.received, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(view.retries(), 0);
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, 5));
        QCOMPARE(running.size(), 2);
        QVERIFY(!download->running());
        QCOMPARE(download->receivedCount(), 5);
        QVERIFY(!rig->link->lineHeld());
    }

    // The pointer reads as 16 bits: a memory filled into the second bank
    // gives a pointer in the first, and the count says there is more. The
    // read-all goes on page by page until the count is met, an erased page
    // is read or page 512 is; the records are counted by the decoder, as
    // the window and the command line count them. 4090 records of 25 bytes
    // end at 102250, in page 400; cut to 16 bits the pointer is 36714, 144
    // pages.
    void readAll_goesOnWhileTheCountSaysMore_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("pointer");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<bool>("shortfall");
        QTest::addColumn<bool>("erasedEnd");
        QTest::newRow("into the second bank, to the count") << 4090 << 36714 << 4090 << 400 << false << false;
        QTest::newRow("count above the records: stops at the erased page")
            << 4090 << 36714 << 5000 << 401 << true << true;
        QTest::newRow("count met by the pointer's page") << 40 << 1000 << 40 << 5 << false << false;
        // 4086 records end at 102150: the last one begins in page 399, its
        // header whole, and ends in page 400.
        QTest::newRow("the last record runs into the next page") << 4086 << 36614 << 4086 << 400 << false << false;
        // 2857 records end at 71425: the last byte of the last one is the
        // first of page 280, not the byte after page 279.
        QTest::newRow("the last record's last byte begins the next page")
            << 2857 << 5889 << 2857 << 280 << false << false;
        QTest::newRow("pointer 65536 cut to 0, the count starts it") << 4090 << 0 << 4090 << 400 << false << false;
        QTest::newRow("full memory, count above it: never past 512") << 5242 << 65514 << 6000 << 512 << true << false;
    }
    void readAll_goesOnWhileTheCountSaysMore()
    {
        QFETCH(int, records);
        QFETCH(int, pointer);
        QFETCH(int, count);
        QFETCH(int, lastPage);
        QFETCH(bool, shortfall);
        QFETCH(bool, erasedEnd);
        make(memoryConfig(records));
        download->setRecordCounter([](const QString &text) { return wholeRecordCount(text, QDate(2015, 10, 12)); });
        QVERIFY(!download->startReadAll(pointer, count));
        QVERIFY(waitForEnd(60000));
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Finished});
        QCOMPARE(view.received.size(), lastPage);
        QCOMPARE(view.received.last(), lastPage);
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, lastPage));
        // The second bank is asked for with its own function.
        if (lastPage > 256) {
            QCOMPARE(quint8(rig->device->written.last().at(1)), quint8(0x07));
            QCOMPARE(quint8(rig->device->written.last().at(2)), quint8(lastPage - 257));
        }
        const PageDownload::ReadAllReport &report = download->readAllReport();
        QCOMPARE(report.pages, lastPage);
        QCOMPARE(report.found, std::min(records, count));
        QCOMPARE(report.count, count);
        QCOMPARE(report.shortfall(), shortfall);
        QCOMPARE(report.erasedEnd, erasedEnd);
        QVERIFY(download->readingAll());
        const QString text = download->readAllText();
        QCOMPARE(text.startsWith(QStringLiteral("警告")), shortfall);
        QVERIFY2(text.contains(QStringLiteral("已读取%1页").arg(lastPage)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("记录总数%1条").arg(count)), qPrintable(text));
    }

    // Without a count the read-all stops at the pointer's page, as before.
    void readAll_withoutCount_stopsAtThePointersPage()
    {
        make(memoryConfig(4090));
        download->setRecordCounter([](const QString &) { return 0; });
        QVERIFY(!download->startReadAll(36714, 0));
        QVERIFY(waitForEnd());
        QCOMPARE(view.received.size(), 144);
        QVERIFY(!download->readingAll());
        QCOMPARE(download->startReadAll(0, 0), Refusal{QStringLiteral("请先读取记录总数及记录指针后再操作")});
    }

    void run_pointerNotRead_isRefused()
    {
        make(memoryConfig(40));
        QCOMPARE(download->startForPointer(0), Refusal{QStringLiteral("请先读取记录总数及记录指针后再操作")});
        QVERIFY(!download->running());
        QTest::qWait(20);
        QVERIFY(rig->device->written.isEmpty());
    }

    void run_wholeMemory()
    {
        make(memoryConfig(6000)); // more than fit: the memory is full
        QVERIFY(!download->start(1, PageCount));
        QVERIFY(waitForEnd(60000));
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Finished});
        QCOMPARE(view.received.size(), PageCount);
        QCOMPARE(view.text.size(), PageCount * 770);
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, PageCount));
        QCOMPARE(rig->writtenCount(hex("FA 07 FF 00 01 00 90 05")), 1);
    }

    void run_everyThirdReplyDropped_stillComplete()
    {
        make(memoryConfig(120), {sim::LineFault{sim::FaultKind::Drop, -1, 3}});
        QVERIFY(!download->start(1, 12));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Finished});
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, 12));
        QCOMPARE(view.received, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        QVERIFY(view.retries() >= 5);
        QCOMPARE(view.dropped, 0);
    }

    // Fast pacing: each page goes out a gap after the previous reply was
    // taken, not on the tick (a minute here, which a paced run of five pages
    // would not outlast), with the paced run's checks, repeats and drained
    // late answers. A run keeps the pacing it began with; the next one takes
    // the new one.
    void fastPacing_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("clean") << QStringList();
        QTest::newRow("dropped") << QStringList{QStringLiteral("drop:3")};
        QTest::newRow("bad CRC") << QStringList{QStringLiteral("badcrc:2")};
        QTest::newRow("cut") << QStringList{QStringLiteral("cut:3")};
        QTest::newRow("late beyond the repeat time") << QStringList{QStringLiteral("delay=90:3")};
        QTest::newRow("extra bytes") << QStringList{QStringLiteral("extra:2")};
    }
    void fastPacing()
    {
        QFETCH(QStringList, faults);
        QList<sim::LineFault> injected;
        for (const QString &text : faults)
            injected << sim::parseFault(text, nullptr).value();
        constexpr int Gap = 15;
        make(memoryConfig(120), injected, RunTiming{60000, 60, 3, true, Gap});
        QElapsedTimer clock;
        clock.start();
        QMap<qint64, qint64> firstSent; // page: ns
        QMap<qint64, qint64> taken;
        connect(download.get(), &RequestRun::requested, download.get(), [&](qint64 page, int attempt, bool) {
            if (attempt == 0)
                firstSent[page] = clock.nsecsElapsed();
        });
        connect(download.get(), &PageDownload::pageReceived, download.get(),
                [&](int page) { taken[page] = clock.nsecsElapsed(); });
        QVERIFY(!download->start(1, 5));
        download->setFastPacing(false, 0);
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Finished});
        QCOMPARE(view.received, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, 5));
        if (!faults.isEmpty() && !faults.first().startsWith(QLatin1String("extra")))
            QVERIFY(view.retries() > 0);
        for (qint64 page = 2; page <= 5; ++page)
            QVERIFY2(firstSent.value(page) - taken.value(page - 1) >= (Gap - 1) * 1000000LL,
                     qPrintable(QString::number(page)));
        QVERIFY(!download->pacingTimer()->isSingleShot());
        QCOMPARE(download->pacingTimer()->interval(), 60000);
    }

    // A reply that comes after its repeat was sent: the page is taken once,
    // and the link drains the second answer, so it is not taken for the
    // next page.
    void run_lateReply_takenOnce()
    {
        make(memoryConfig(120));
        int drained = 0;
        connect(rig->link, &CommandLink::reported, download.get(), [&drained](const LinkReport &report) {
            drained += report.kind == LinkReport::Kind::LateDrained ? 1 : 0;
        });
        int page2Answers = 0;
        rig->hold = [&page2Answers](const QByteArray &request, const QByteArray &) {
            if (request != hex("FA 05 01 00 01 00 D8 2D"))
                return 0;
            return ++page2Answers == 1 ? 100 : 0; // first answer after the 60 ms timeout
        };
        QVERIFY(!download->start(1, 4));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Finished});
        QCOMPARE(view.received, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, 4));
        QCOMPARE(view.dropped, 0);
        QTRY_COMPARE(drained, 1);
        QCOMPARE(rig->writtenCount(hex("FA 05 01 00 01 00 D8 2D")), 2);
    }

    void run_noReply_stopsNamingThePage()
    {
        make(memoryConfig(120));
        rig->hold = [](const QByteArray &request, const QByteArray &) {
            return request == hex("FA 05 02 00 01 00 D8 69") ? -1 : 0; // page 3 never answers
        };
        QVERIFY(!download->start(1, 5));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::NoReply});
        QCOMPARE(view.messages.first(),
                 QStringLiteral("第3页没有应答（已重试3次），读取已停止；已收到第1页到第2页，共2页"));
        QCOMPARE(rig->writtenCount(hex("FA 05 02 00 01 00 D8 69")), 4);
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, 2));
        QVERIFY(!download->running());
        QVERIFY(!rig->link->lineHeld());
        QTest::qWait(100);
        QCOMPARE(rig->device->written.size(), 6); // nothing after the end
    }

    // The recorder's exception ends the run at once; the message counts the
    // repeats that went out, not the repeats the run would have allowed.
    void run_refused_data()
    {
        QTest::addColumn<int>("lost"); // requests for page 3 left unanswered before the refusal
        QTest::newRow("refused at once") << 0;
        QTest::newRow("refused when asked again") << 1;
    }
    void run_refused()
    {
        QFETCH(int, lost);
        make(memoryConfig(120));
        const QByteArray page3 = hex("FA 05 02 00 01 00 D8 69");
        int asked = 0;
        const auto simulator = rig->device->responder;
        rig->device->responder = [&asked, lost, page3, simulator](const QByteArray &request) {
            if (request != page3)
                return simulator(request);
            return ++asked > lost ? sound("01 85 02 00 00") : QByteArray();
        };
        QVERIFY(!download->start(1, 5));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Refused});
        QCOMPARE(view.messages.first(), QStringLiteral("第3页的应答有误（设备返回异常码 02，已重试%1次），读取已停止；"
                                                       "已收到第1页到第2页，共2页")
                                            .arg(lost));
        QCOMPARE(rig->writtenCount(page3), lost + 1);
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, 2));
    }

    void run_portClosed_stopsAndSaysSo()
    {
        make(memoryConfig(40));
        rig->transport->close();
        QVERIFY(!download->start(1, 3));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::PortClosed});
        QCOMPARE(view.messages.first(),
                 QStringLiteral("串口未打开，第1页无法发出（已重试3次），读取已停止；尚未收到任何一页"));
        QVERIFY(rig->device->written.isEmpty());
    }

    // Stop ends the run at once; the reply already on its way is still
    // appended, once, and nothing more is asked for.
    void stop_endsAtOnce()
    {
        make(memoryConfig(120));
        connect(download.get(), &RequestRun::requested, download.get(), [this](qint64 item) {
            if (item == 3)
                download->stop();
        });
        QVERIFY(!download->start(1, 8));
        QTRY_VERIFY_WITH_TIMEOUT(!view.ends.isEmpty(), Wait);
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Stopped});
        QVERIFY(!download->running());
        QTRY_COMPARE_WITH_TIMEOUT(view.received, (QList<int>{1, 2, 3}), Wait);
        QTest::qWait(200);
        QCOMPARE(view.received, (QList<int>{1, 2, 3}));
        QCOMPARE(rig->device->written.size(), 3);
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, 3));
    }

    void stop_whenIdleDoesNothing()
    {
        make(memoryConfig(40));
        download->stop();
        QVERIFY(view.ends.isEmpty());
    }

    // Whatever is clicked during a run: no single read, no second start and
    // no record run goes out; the run's pages arrive once each.
    void clicksDuringARun_areRefused()
    {
        make(memoryConfig(120), {}, RunTiming{20, 500, 3});
        RecordDownload records(*rig->link, RecordDownload::Options{Fast});
        const Refusal busy{QStringLiteral("正在读取数据，请等待读取完成或停止后再操作")};
        QList<Refusal> refusals;
        connect(download.get(), &PageDownload::pageReceived, download.get(), [&](int page) {
            if (page != 2)
                return;
            refusals << std::get<Refusal>(download->readPage(1));
            refusals << download->start(1, 4).value_or(Refusal{});
            refusals << download->startForPointer(1000).value_or(Refusal{});
            refusals << records.start({1, 3, 176, 4}).value_or(Refusal{});
            refusals << std::get<Refusal>(records.readRecord({1, 4, 176}));
        });
        QVERIFY(!download->start(1, 4));
        QVERIFY(waitForEnd());
        QCOMPARE(refusals, QList<Refusal>(5, busy));
        QCOMPARE(view.received, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, 4));
        QCOMPARE(rig->device->written.size(), 4);
        QVERIFY(!records.readingAllRecords());
        // Free again once the run is over.
        QVERIFY(!records.busyRefusal());
    }

    // A page reply during a run with no request outstanding is not taken
    // into the page view.
    void strayReplyDuringARun_isDropped()
    {
        make(memoryConfig(120), {}, RunTiming{150, 1000, 3});
        QVERIFY(!download->start(1, 2));
        QTRY_COMPARE_WITH_TIMEOUT(view.received.size(), 1, Wait);
        rig->device->inject(hex("01 05 00") + QByteArray(256, '\x77') + hex("0D 0A"));
        QCOMPARE(view.dropped, 1);
        QVERIFY(waitForEnd());
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, 2));
    }

    // After the run, late answers to the repeats of the last page are not
    // appended again.
    void lastPageRepeated_duplicateNotAppended()
    {
        make(memoryConfig(40));
        rig->hold = [](const QByteArray &request, const QByteArray &) {
            return request == hex("FA 05 01 00 01 00 D8 2D") ? 90 : 0;
        };
        QVERIFY(!download->start(1, 2));
        QVERIFY(waitForEnd());
        QTest::qWait(200);
        QCOMPARE(view.received, (QList<int>{1, 2}));
        QCOMPARE(view.text, expectedPages(rig->memory(), 1, 2));
        // The link drains the answers to the repeats; none reaches the run.
        QCOMPARE(view.dropped, 0);
    }
};

QTEST_GUILESS_MAIN(PageDownloadTest)
#include "tst_pagedownload.moc"
