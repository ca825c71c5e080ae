/*
 * Tests the record download against a simulated device, from single reads to whole runs and the
 * ways a run can end. make() builds the rig, the download on its link, and the handler that passes
 * the sensor count on. A run then goes from start() through the maximum-sensors read and
 * maximumSensorsReplied() to one read per record, until an end is signalled. Tests drop, delay or
 * replace replies at the rig, then compare what the view collected with the simulator's memory and
 * the written frames. The view outlives a single test, so init() has to empty it.
 */
#include "downloadrig.h"
#include "records/recorddownload.h"
#include "support/hex.h"

#include <QSignalSpy>
#include <QTest>

using namespace vetrel;
using namespace recordstest;
using vetrel::test::hex;
using vetrel::test::sound;

namespace {

// Tick 0, a 60 ms wait for each reply and 3 repeats. A request that is never answered is therefore
// written 4 times, which the no-reply tests count.
constexpr RunTiming Fast{0, 60, 3};
constexpr int Wait = 5000; // ms, a generous bound, not a target
constexpr int Sensors = 4;
constexpr int Length = 16; // 2 x 4 + 8

// The frame a run sends before any record. Tests also match on it to tell this read from the
// record reads, so it must equal the download's request byte for byte.
const QByteArray MaximumSensorsRead = hex("FA 25 02 00 00 08 59 F8");

// What a panel does with the download's signals: the page view, the
// record view and the record tables.
struct RecordViewModel {
    QString pageView;
    QString recordView;
    // Keyed by record number, so a record delivered twice just overwrites its entry here. The
    // received list and the page view keep every arrival in order and are what reveal a duplicate.
    QMap<qint64, QString> texts;
    QMap<qint64, QList<float>> values;
    QList<qint64> received;
    QList<RequestRun::End> ends;
    QStringList messages;
    QList<bool> readingAllRecords;

    void attach(RecordDownload &download)
    {
        // The download is the context object, so these connections go away with it. The lambdas
        // write into this model by pointer, so the model must stay in place while the download can
        // still signal.
        QObject::connect(&download, &RecordDownload::recordReceived, &download,
                         [this](qint64 k, const RecordReply &reply) {
                             appendRecordText(pageView, reply.pageViewText);
                             recordView += recordViewLine(reply, k);
                             texts[k] = reply.timeText;
                             values[k] = reply.temperatures();
                             received << k;
                         });
        QObject::connect(&download, &RequestRun::ended, &download, [this](RequestRun::End end, const QString &message) {
            ends << end;
            messages << message;
        });
        QObject::connect(&download, &RecordDownload::readingAllRecordsChanged, &download,
                         [this](bool reading) { readingAllRecords << reading; });
    }
};

// Time text and temperatures of record k as the simulator stored it.
QString storedTime(const QByteArray &memory, int k)
{
    // Records sit in fixed slots: record k starts at k * 16, so record 3 is bytes 48 to 63. Within
    // a slot, bytes 2 to 6 hold the time, byte 7 the sensor count, and the values start at byte 8.
    const QByteArray r = memory.mid(k * Length, Length);
    // Each time byte is shown as its two hex digits, not converted to decimal: bytes 10 12 08 30
    // 00 in hex give "10-12 08:30:00".
    const auto h = [&r](int j) { return QString::fromLatin1(r.mid(j, 1).toHex().toUpper()); };
    return h(2) + QLatin1Char('-') + h(3) + QLatin1Char(' ') + h(4) + QLatin1Char(':') + h(5) + QLatin1Char(':') + h(6);
}

// Works out the temperatures from the raw memory without using the download's own decoder, so a
// mistake in the decoder cannot hide in the expected values.
QList<float> storedValues(const QByteArray &memory, int k)
{
    const QByteArray r = memory.mid(k * Length, Length);
    QList<float> values;
    for (int i = 0; i < std::uint8_t(r[7]); ++i) {
        // Values are two bytes, high byte first. The casts to unsigned keep a byte such as 0xFF
        // from being sign-extended and spoiling the sum.
        const int raw = std::uint8_t(r[8 + 2 * i]) << 8 | std::uint8_t(r[9 + 2 * i]);
        // 0xFFFF must be tested first, or it would come out as -0.01 instead of 0. Above 12500 a
        // value counts as negative: 0xFF9C is 65436, less 65536 is -100, so -1.00. The number
        // 12500 itself stays 125.00.
        values << float(raw == 0xFFFF ? 0 : raw > 12500 ? raw - 65536 : raw) / 100.0f;
    }
    return values;
}

} // namespace

// The record-by-record download against the simulator's engine with a
// fixed-slot memory of four sensors: the single read, the read-all through
// the maximum-sensors read, readingAllRecords, stop, lost replies and the
// address limit.
class RecordDownloadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SimRig> rig;
    // Declared after the rig so that it is destroyed first; it is built on the rig's link.
    std::unique_ptr<RecordDownload> download;
    RecordViewModel view;
    QObject sensorsHandler;
    // What the maximum-sensors reply passes on; the test may replace it.
    std::function<std::optional<int>(const QByteArray &)> sensorsFromReply = decodeMaximumSensorsReply;

    // Called once at the start of a test, after init(). Faults and timing have to be given here
    // because the rig and the download take them at construction; hold and responder can still be
    // set afterwards.
    void make(int records, QList<sim::LineFault> faults = {}, RunTiming timing = Fast)
    {
        rig = std::make_unique<SimRig>(fixedConfig(records), std::move(faults));
        download = std::make_unique<RecordDownload>(*rig->link, RecordDownload::Options{timing});
        view.attach(*download);
        // The maximum-sensors panel's part: it passes its reply on while
        // readingAllRecords is set.
        rig->link->registerHandler(Command::MaximumSensors, &sensorsHandler, [this](const Reply &reply) {
            // Without this check a reply that arrives after a stop would still be handed to the
            // download. sensorsFromReply is looked up when the reply comes, so a test may replace
            // it after make().
            if (download->readingAllRecords())
                download->maximumSensorsReplied(sensorsFromReply(reply.bytes));
        });
    }
    qint64 pointer() const { return rig->engine.recorder().recordPointer(); }
    // The end may already have been signalled before the wait begins, and waiting for another
    // signal would then run into the timeout. The recorded ends are therefore looked at first.
    bool waitForEnd(int timeoutMs = Wait) { return !view.ends.isEmpty() || waitForRunEnd(*download, timeoutMs); }

    // Checks the records one by one, then the whole page view, which must hold exactly first to
    // last in order: a missing, extra or repeated record fails there. A failing QCOMPARE leaves
    // only this helper, and the calling test goes on.
    void compareRecords(qint64 first, qint64 last)
    {
        QString pageView;
        for (qint64 k = first; k <= last; ++k) {
            QCOMPARE(view.texts.value(k), storedTime(rig->memory(), int(k)));
            QCOMPARE(view.values.value(k), storedValues(rig->memory(), int(k)));
            appendRecordText(pageView, expectedRecordText(rig->memory(), Sensors, int(k)));
        }
        QCOMPARE(view.pageView, pageView);
    }

private slots:
    void init()
    {
        // Qt Test calls this before every test function and every data row, so neither collected
        // signals nor a replaced sensorsFromReply carry over.
        view = RecordViewModel{};
        sensorsFromReply = decodeMaximumSensorsReply;
    }
    void cleanup()
    {
        // The download goes before the rig, because it works on the rig's link.
        download.reset();
        rig.reset();
    }

    void readRecord_one()
    {
        make(10);
        const auto sent = download->readRecord({1, Sensors, pointer()});
        QCOMPARE(std::get<SendResult>(sent), SendResult::Written);
        // Address 00 10 is record 1 times 16 bytes, and the second 00 10 is the length, 16 bytes
        // again.
        QCOMPARE(rig->device->written, QByteArrayList{hex("FA 05 00 10 00 10 D8 48")});
        QTRY_COMPARE_WITH_TIMEOUT(view.received, QList<qint64>{1}, Wait);
        compareRecords(1, 1);
        QCOMPARE(view.values.value(1).size(), 4);
        QVERIFY(view.recordView.endsWith(QStringLiteral(" @1\r\n")));
        QCOMPARE(view.recordView.count(QStringLiteral("【")), 4);
    }

    void readRecord_refused_data()
    {
        QTest::addColumn<qlonglong>("record");
        QTest::addColumn<int>("sensors");
        QTest::addColumn<qlonglong>("pointer");
        QTest::addColumn<QString>("message");
        QTest::newRow("pointer not read") << 1LL << 4 << 0LL << "请先读取记录总数及记录指针后再操作";
        QTest::newRow("sensors not read") << 1LL << 0 << 176LL << "请先读取传感器总数再操作";
        // 123 sensors make a record of 2 * 123 + 8 = 254 bytes, which still fits one length byte;
        // 124 would make 256.
        QTest::newRow("124 sensors") << 1LL << 124 << 176LL << "最大传感器数不能大于123，无法按记录读取";
        QTest::newRow("negative record") << -1LL << 4 << 176LL << "记录号不能为负数，请输入正确的记录号";
    }
    void readRecord_refused()
    {
        QFETCH(qlonglong, record);
        QFETCH(int, sensors);
        QFETCH(qlonglong, pointer);
        QFETCH(QString, message);
        make(3);
        QCOMPARE(std::get<Refusal>(download->readRecord({record, sensors, pointer})), Refusal{message});
        // Gives a send that was only queued the chance to show up before the device's input is
        // checked.
        QTest::qWait(10);
        QVERIFY(rig->device->written.isEmpty());
    }

    void readRecord_addressLimit_sendsNothing()
    {
        make(3);
        // Record 4096 would start at 4096 * 16 = 65536, one past the largest 16-bit address.
        // Record 4095 starts at 65520, FF F0, and is still sent. Only 3 records are stored, so the
        // single read does not hold the number against a count.
        QCOMPARE(std::get<SendResult>(download->readRecord({4096, Sensors, 176})), SendResult::AddressLimit);
        QCOMPARE(std::get<SendResult>(download->readRecord({4095, Sensors, 176})), SendResult::Written);
        QCOMPARE(rig->device->written, QByteArrayList{hex("FA 05 FF F0 00 10 E9 AA")});
    }

    void run_recordsOneToThree()
    {
        make(3);
        QSignalSpy running(download.get(), &RequestRun::runningChanged);
        // start() returns a refusal or nothing, so the negation means accepted. The last field is
        // the typed sensor count; 0 leaves the count to the device's reply.
        QVERIFY(!download->start({1, 3, pointer(), 0}));
        QVERIFY(download->running());
        QVERIFY(download->readingAllRecords());
        // Checked before the event loop runs again: start() itself writes only the maximum-sensors
        // read, and no record is asked for until its reply gives the record length.
        QCOMPARE(rig->device->written, QByteArrayList{MaximumSensorsRead});
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Finished});
        QCOMPARE(view.received, (QList<qint64>{1, 2, 3}));
        QCOMPARE(download->runSensors(), Sensors);
        compareRecords(1, 3);
        QCOMPARE(rig->device->written,
                 (QByteArrayList{MaximumSensorsRead, hex("FA 05 00 10 00 10 D8 48"),
                                 recordReadCommand(4, 2).request.buffer, recordReadCommand(4, 3).request.buffer}));
        QCOMPARE(view.recordView.count(QStringLiteral("\r\n")), 3);
        // readingAllRecords ends with the run: a later maximum-sensors read
        // starts nothing.
        QCOMPARE(view.readingAllRecords, (QList<bool>{true, false}));
        QCOMPARE(running.size(), 2);
        const qsizetype before = rig->device->written.size();
        // Calls the entry point directly, past the handler's own check, so it is the download that
        // has to ignore a count arriving outside a run.
        download->maximumSensorsReplied(4);
        QTest::qWait(50);
        QCOMPARE(rig->device->written.size(), before);
        QVERIFY(!download->running());
    }

    void run_startsAtTheGivenRecord()
    {
        make(10);
        QVERIFY(!download->start({8, 10, pointer(), 0}));
        QVERIFY(waitForEnd());
        QCOMPARE(view.received, (QList<qint64>{8, 9, 10}));
        compareRecords(8, 10);
    }

    // The progress knows the run's length from its first record on, record
    // 0 (where an empty box starts) included: done of total, to the end.
    void run_progressCountsTheWholeRun_data()
    {
        QTest::addColumn<int>("first");
        QTest::newRow("from record 1") << 1;
        QTest::newRow("from record 0") << 0;
    }
    void run_progressCountsTheWholeRun()
    {
        QFETCH(int, first);
        make(3);
        QList<RunProgress> progress;
        connect(download.get(), &RequestRun::progressed, download.get(),
                [&progress](const RunProgress &p) { progress << p; });
        QVERIFY(!download->start({first, 3, pointer(), 0}));
        // A total of 0 means the length is not yet reported. Only the sensor count lets the
        // records begin.
        QCOMPARE(download->progress().total, 0); // the maximum-sensors read comes first
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Finished});
        const int total = 3 - first + 1;
        QCOMPARE(view.received.size(), total);
        // One report with done 0 opens the record phase and one follows each record. From record 0
        // to 3 that is 4 records and 5 reports, from record 1 it is 3 and 4.
        QCOMPARE(progress.size(), total + 1);
        for (int i = 0; i <= total; ++i) {
            QCOMPARE(progress[i].done, i);
            QCOMPARE(progress[i].total, total);
        }
        QCOMPARE(progress.last().percent(), 100);
    }

    void run_firstPastTheCount_fetchesNothing()
    {
        make(3);
        // The first record lies past the last, yet the run is accepted, reads the sensor count and
        // finishes normally without asking for a record.
        QVERIFY(!download->start({4, 3, pointer(), 0}));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Finished});
        QCOMPARE(rig->device->written, QByteArrayList{MaximumSensorsRead});
    }

    void run_pointerNotRead_isRefused()
    {
        make(3);
        // A missing pointer is refused by start() itself, before anything is sent. An unusable
        // sensor count shows only after the reply, so it ends a run already started.
        QCOMPARE(download->start({1, 3, 0, 4}), Refusal{QStringLiteral("请先读取记录总数及记录指针后再操作")});
        QVERIFY(!download->running());
        QVERIFY(!download->readingAllRecords());
        QVERIFY(rig->device->written.isEmpty());
    }

    void run_sensorsFromTheReply_data()
    {
        QTest::addColumn<int>("fromReply"); // -1: the reply carries none
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("reply 4") << 4 << 0 << int(RequestRun::End::Finished) << "";
        QTest::newRow("no match, box 4") << -1 << 4 << int(RequestRun::End::Finished) << "";
        // A count in the reply wins over the typed one even when it is 0. The typed 4 is used only
        // when the reply carries no count at all.
        QTest::newRow("reply 0") << 0 << 4 << int(RequestRun::End::Refused) << "请先读取传感器总数再操作";
        QTest::newRow("no match, box 0") << -1 << 0 << int(RequestRun::End::Refused) << "请先读取传感器总数再操作";
        QTest::newRow("reply 124") << 124 << 4 << int(RequestRun::End::Refused)
                                   << "最大传感器数不能大于123，无法按记录读取";
    }
    void run_sensorsFromTheReply()
    {
        QFETCH(int, fromReply);
        QFETCH(int, typed);
        QFETCH(int, end);
        QFETCH(QString, message);
        make(2);
        sensorsFromReply = [fromReply](const QByteArray &) {
            return fromReply < 0 ? std::nullopt : std::optional<int>(fromReply);
        };
        QVERIFY(!download->start({1, 2, pointer(), typed}));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End(end)});
        QCOMPARE(view.messages.first(), message);
        QCOMPARE(view.received.size(), message.isEmpty() ? 2 : 0);
        QVERIFY(!download->readingAllRecords());
    }

    void run_everyThirdReplyDropped_stillComplete()
    {
        // Losses never fall on two replies in a row, so one repeat brings each lost answer back,
        // well within the three allowed.
        make(10, {sim::LineFault{sim::FaultKind::Drop, -1, 3}});
        QVERIFY(!download->start({1, 10, pointer(), 0}));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Finished});
        QCOMPARE(view.received, (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        compareRecords(1, 10);
    }

    // Fast pacing: the maximum-sensors read, then each record a gap after
    // the previous reply, not on the tick (a minute here); a dropped reply
    // is asked for again as at the tick.
    void run_fastPacing_everyThirdReplyDropped_stillComplete()
    {
        // With a 60000 ms tick a run that waited for it even once would exceed the 5000 ms bound
        // of waitForEnd(). The last two fields switch fast pacing on and set its gap to 5 ms.
        make(10, {sim::LineFault{sim::FaultKind::Drop, -1, 3}}, RunTiming{60000, 60, 3, true, 5});
        QVERIFY(!download->start({1, 10, pointer(), 0}));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Finished});
        QCOMPARE(view.received, (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        compareRecords(1, 10);
    }

    void run_noSensorsReply_stops()
    {
        make(3);
        // hold returns the delay of a reply in ms: 0 lets it through at once, -1 keeps it back for
        // good.
        rig->hold = [](const QByteArray &request, const QByteArray &) {
            return request == MaximumSensorsRead ? -1 : 0;
        };
        // The typed count of 4 does not help here. It stands in for a reply without a count, not
        // for a reply that never came.
        QVERIFY(!download->start({1, 3, pointer(), 4}));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::NoReply});
        QCOMPARE(view.messages.first(), QStringLiteral("读取最大传感器数没有应答（已重试3次），读取已停止"));
        QCOMPARE(rig->writtenCount(MaximumSensorsRead), 4);
        QCOMPARE(rig->device->written.size(), 4);
        QVERIFY(!download->readingAllRecords());
    }

    void run_noRecordReply_stopsNamingTheRecord()
    {
        make(5);
        const QByteArray record3 = recordReadCommand(Sensors, 3).request.buffer;
        rig->hold = [record3](const QByteArray &request, const QByteArray &) { return request == record3 ? -1 : 0; };
        QVERIFY(!download->start({1, 5, pointer(), 0}));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::NoReply});
        QCOMPARE(view.messages.first(),
                 QStringLiteral("第3条记录没有应答（已重试3次），读取已停止；已收到第1条到第2条，共2条"));
        QCOMPARE(rig->writtenCount(record3), 4);
        compareRecords(1, 2);
    }

    // The recorder's exception ends the run at once; the message counts the
    // repeats that went out.
    void run_refused_data()
    {
        QTest::addColumn<int>("lost"); // requests for record 3 left unanswered before the refusal
        QTest::newRow("refused at once") << 0;
        QTest::newRow("refused when asked again") << 2;
    }
    void run_refused()
    {
        QFETCH(int, lost);
        make(5);
        const QByteArray record3 = recordReadCommand(Sensors, 3).request.buffer;
        int asked = 0;
        const auto simulator = rig->device->responder;
        // An empty array means no answer. With lost 2, the first two requests for record 3 go
        // unanswered and the third gets the exception, so record 3 is written 3 times and the
        // message names 2 repeats.
        rig->device->responder = [&asked, lost, record3, simulator](const QByteArray &request) {
            if (request != record3)
                return simulator(request);
            return ++asked > lost ? sound("01 85 02 00 00") : QByteArray();
        };
        QVERIFY(!download->start({1, 5, pointer(), 0}));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Refused});
        QCOMPARE(view.messages.first(),
                 QStringLiteral("第3条记录的应答有误（设备返回异常码 02，已重试%1次），读取已停止；"
                                "已收到第1条到第2条，共2条")
                     .arg(lost));
        QCOMPARE(rig->writtenCount(record3), lost + 1);
        compareRecords(1, 2);
    }

    void run_addressLimitEndsTheRun()
    {
        make(3);
        // The limit is met on the way, not at the start: records 4094 and 4095 at 65504 and 65520
        // are read, and 4096 at 65536 ends the run before it is sent.
        QVERIFY(!download->start({4094, 4200, pointer(), 0}));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::AddressLimit});
        QCOMPARE(view.messages.first(),
                 QStringLiteral("第4096条记录的地址超出65535，读取已停止；已收到第4094条到第4095条，共2条"));
        QCOMPARE(view.received, (QList<qint64>{4094, 4095}));
        QCOMPARE(rig->device->written.last(), hex("FA 05 FF F0 00 10 E9 AA"));
        QVERIFY(!download->readingAllRecords());
    }

    void stop_whileWaitingForTheSensors()
    {
        make(3);
        rig->hold = [](const QByteArray &request, const QByteArray &) {
            return request == MaximumSensorsRead ? 40 : 0;
        };
        QVERIFY(!download->start({1, 3, pointer(), 0}));
        // stop() signals the end before it returns, so the checks below need no event loop. The
        // reply is still 40 ms away and falls into the wait further down.
        download->stop();
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Stopped});
        QVERIFY(!download->running());
        QVERIFY(!download->readingAllRecords());
        QTest::qWait(150); // the late reply starts nothing
        QCOMPARE(rig->device->written, QByteArrayList{MaximumSensorsRead});
    }

    void stop_betweenRecords()
    {
        make(10, {}, RunTiming{10, 500, 3});
        // The view was connected first, in make(), and Qt calls slots in connection order, so
        // record 2 is already stored when this stops the run. The 500 ms reply wait keeps repeats
        // out of the count of 3 frames: the sensors read and two records.
        connect(download.get(), &RecordDownload::recordReceived, download.get(), [this](qint64 k) {
            if (k == 2)
                download->stop();
        });
        QVERIFY(!download->start({1, 10, pointer(), 0}));
        QVERIFY(waitForEnd());
        QCOMPARE(view.ends, QList<RequestRun::End>{RequestRun::End::Stopped});
        QTest::qWait(100);
        QCOMPARE(view.received, (QList<qint64>{1, 2}));
        QCOMPARE(rig->device->written.size(), 3);
        compareRecords(1, 2);
    }

    // A record's reply that came only after its repeat: taken once.
    void run_lateReply_takenOnce()
    {
        make(4);
        const QByteArray record2 = recordReadCommand(Sensors, 2).request.buffer;
        int answers = 0;
        rig->hold = [&answers, record2](const QByteArray &request, const QByteArray &) {
            // The counter rises only for record 2, since && skips it otherwise. Its first answer
            // is held 100 ms, longer than the 60 ms wait, so the request is repeated and the
            // repeat is answered at once.
            return request == record2 && ++answers == 1 ? 100 : 0;
        };
        QSignalSpy dropped(download.get(), &RequestRun::replyDropped);
        int drained = 0;
        connect(rig->link, &CommandLink::reported, download.get(), [&drained](const LinkReport &report) {
            drained += report.kind == LinkReport::Kind::LateDrained ? 1 : 0;
        });
        QVERIFY(!download->start({1, 4, pointer(), 0}));
        QVERIFY(waitForEnd());
        QCOMPARE(view.received, (QList<qint64>{1, 2, 3, 4}));
        compareRecords(1, 4);
        // The second answer never reaches the run: the link drains it.
        QCOMPARE(dropped.size(), 0);
        // The late answer can arrive after the run has already finished, so the count is waited
        // for rather than compared once.
        QTRY_COMPARE(drained, 1);
    }
};

QTEST_GUILESS_MAIN(RecordDownloadTest)
#include "tst_recorddownload.moc"
