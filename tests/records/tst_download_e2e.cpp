/*
 * Starts a simulator process on a pseudo-terminal, opens it through Transport and CommandLink,
 * runs a download and compares what arrives with a sim::Recorder built in the test from a matching
 * configuration. The two read-all helpers first ask for count and pointer and start the run from
 * the answer. The stop test starts its run directly over a fixed page range. Cleanup takes the
 * chain apart from the link down to the process, so each test begins with a new connection.
 */
#include "downloadrig.h"
#include "link/qtserialdevice.h"
#include "records/countpointer.h"
#include "records/pagedownload.h"
#include "records/recorddownload.h"

#include "support/simprocess.h"

#include <QTest>

using namespace vetrel;
using namespace recordstest;

// Both downloads against the recorder simulator over a real serial port (a
// pseudo-terminal), without any window: the count and pointer read, the
// read-all of pages and of records, with and without lost replies, and stop.
class DownloadEndToEndTest : public QObject {
    Q_OBJECT

    static constexpr int ReplyWait = 3000; // ms, a generous bound, not a target
    // A tick of 20 ms, 400 ms to wait for a reply and 3 repeats, so an item that stays silent is
    // asked for 4 times in all.
    static constexpr RunTiming Paced{20, 400, 3};

    test::SimProcess m_sim;
    std::unique_ptr<Transport> transport;
    std::unique_ptr<CommandLink> link;
    QObject handlers;
    // A member, not a local, because the handler captures this and may still run after the wait
    // has given up.
    std::optional<CountPointerReply> m_read;

    // QVERIFY2 returns only from this helper, so callers must check currentTestFailed() before
    // they use link, which may still be null.
    void startSimulator(const QStringList &options)
    {
        const QString pty = m_sim.start(QStringList{QStringLiteral("--clock"), QStringLiteral("2015-10-12T14:30:05"),
                                                    QStringLiteral("--interval"), QStringLiteral("0")} +
                                            options,
                                        ReplyWait);
        QVERIFY2(!pty.isEmpty(), qPrintable(m_sim.errorText()));
        transport =
            std::make_unique<Transport>(std::make_unique<QtSerialDevice>(), [pty](int) { return QString(pty); });
        QVERIFY2(transport->open(), qPrintable(transport->lastError()));
        link = std::make_unique<CommandLink>(*transport);
        link->openOnComm();
    }

    // The count and pointer read, as the panel's button does it.
    std::optional<CountPointerReply> readCountAndPointer()
    {
        // The test object outlives each test; a value left from an earlier read would end the wait
        // at once.
        m_read.reset();
        link->registerHandler(Command::CountPointer, &handlers,
                              [this](const Reply &reply) { m_read = decodeCountPointerReply(reply.bytes); });
        // The wait runs the event loop, which lets the handler fill m_read. A request that was not
        // written returns at once, without the 3000 ms wait.
        if (link->request(countPointerReadCommand().linkRequest()) != SendOutcome::Written ||
            !QTest::qWaitFor([this] { return m_read.has_value(); }, ReplyWait))
            return std::nullopt;
        return m_read;
    }

    void pagesOfMemory(const QStringList &faults)
    {
        startSimulator(QStringList{QStringLiteral("--records"), QStringLiteral("40")} + faults);
        if (QTest::currentTestFailed())
            return;
        const std::optional<CountPointerReply> read = readCountAndPointer();
        QVERIFY(read);
        QCOMPARE(read->count, 40);
        QCOMPARE(read->pointer, 1000);

        PageDownload download(*link, PageDownload::Options{Paced});
        QString view;
        connect(&download, &PageDownload::pageReceived, this,
                [&view](int, const PageReply &reply) { view += reply.chunk; });
        // Starts as Stopped, so a missing ended signal cannot pass for Finished.
        RequestRun::End end = RequestRun::End::Stopped;
        connect(&download, &RequestRun::ended, this, [&end](RequestRun::End e) { end = e; });
        QVERIFY(!download.startForPointer(read->pointer));
        QVERIFY(waitForRunEnd(download, 20 * ReplyWait));
        QCOMPARE(end, RequestRun::End::Finished);
        // The process's memory is out of reach, so a twin with the same 40 records stands for it.
        // They end at 40 * 25 = 1000, and 1000 / 256 + 1 = 4.9 is taken as 5 pages.
        const sim::Recorder twin(memoryConfig(40));
        QCOMPARE(view, expectedPages(twin.memory(), 1, 5));
    }

    // missing: a sensor that does not answer (0 for none).
    void recordsOfFixedMemory(const QStringList &faults, int missing = 0)
    {
        startSimulator(
            QStringList{QStringLiteral("--fixed-records"), QStringLiteral("--sensors"), QStringLiteral("4"),
                        QStringLiteral("--records"), QStringLiteral("3")} +
            faults +
            (missing > 0 ? QStringList{QStringLiteral("--missing"), QString::number(missing)} : QStringList{}));
        if (QTest::currentTestFailed())
            return;
        const std::optional<CountPointerReply> read = readCountAndPointer();
        QVERIFY(read);
        QCOMPARE(read->count, 3);

        RecordDownload download(*link, RecordDownload::Options{Paced});
        // Sensor replies reach the run through this handler, and only while it reads all records.
        link->registerHandler(Command::MaximumSensors, &download, [&download](const Reply &reply) {
            if (download.readingAllRecords())
                download.maximumSensorsReplied(decodeMaximumSensorsReply(reply.bytes));
        });
        QString pageView;
        QString recordView;
        QList<qint64> received;
        connect(&download, &RecordDownload::recordReceived, this, [&](qint64 k, const RecordReply &reply) {
            appendRecordText(pageView, reply.pageViewText);
            recordView += recordViewLine(reply, k);
            received << k;
        });
        RequestRun::End end = RequestRun::End::Stopped;
        connect(&download, &RequestRun::ended, this, [&end](RequestRun::End e) { end = e; });
        QVERIFY(!download.start({1, read->count, read->pointer, 0}));
        QVERIFY(waitForRunEnd(download, 20 * ReplyWait));
        QCOMPARE(end, RequestRun::End::Finished);
        QCOMPARE(received, (QList<qint64>{1, 2, 3}));
        sim::RecorderConfig config = fixedConfig(3);
        // The twin needs the same silent sensor as the --missing option, or the two memories would
        // differ.
        if (missing > 0)
            config.missing = {missing};
        const sim::Recorder twin(config);
        QString expected;
        for (int k = 1; k <= 3; ++k)
            appendRecordText(expected, expectedRecordText(twin.memory(), 4, k));
        QCOMPARE(pageView, expected);
        QCOMPARE(recordView.count(QStringLiteral("\r\n")), 3);
        // 3 records of 4 sensors give 12 brackets, also with a silent sensor, which therefore
        // keeps its place in the line.
        QCOMPARE(recordView.count(QStringLiteral("【")), 12);
        QVERIFY(!download.readingAllRecords());
    }

private slots:
    void init()
    {
        if (!test::SimProcess::available())
            QSKIP("the recorder simulator is not built (VETREL_SIM)");
    }
    void cleanup()
    {
        // The link was built on *transport, so it goes first; the process at the other end of the
        // port goes last. Resetting is harmless when startSimulator failed early.
        link.reset();
        transport.reset();
        m_sim.stop(ReplyWait);
    }

    void pages_viewEqualsTheMemory() { pagesOfMemory({}); }
    // Two replies in a row are never lost, so the first repeat can fill each gap.
    void pages_everyThirdReplyDropped() { pagesOfMemory({QStringLiteral("--fault"), QStringLiteral("drop:3")}); }
    void records_oneToThree() { recordsOfFixedMemory({}); }
    void records_everyThirdReplyDropped()
    {
        recordsOfFixedMemory({QStringLiteral("--fault"), QStringLiteral("drop:3")});
    }
    // The memory text keeps a silent sensor's FF FF, as the recorder holds it.
    void records_sensorThatDoesNotAnswer() { recordsOfFixedMemory({}, 2); }

    void stop_endsTheRunAtOnce()
    {
        startSimulator({});
        if (QTest::currentTestFailed())
            return;
        PageDownload download(*link, PageDownload::Options{Paced});
        QList<int> received;
        connect(&download, &PageDownload::pageReceived, this, [&](int page) {
            received << page;
            if (page == 3)
                download.stop();
        });
        // The range is the whole memory, so an end after page 3 can only come from stop().
        QVERIFY(!download.start(1, PageCount));
        QVERIFY(waitForRunEnd(download, 10 * ReplyWait));
        QVERIFY(!download.running());
        // Time for 15 more ticks of 20 ms, in which a run that had not really ended would add
        // pages.
        QTest::qWait(300);
        QCOMPARE(received, (QList<int>{1, 2, 3}));
    }
};

QTEST_GUILESS_MAIN(DownloadEndToEndTest)
#include "tst_download_e2e.moc"
