/*
 * Drives the record panel's boxes and buttons in a window on a fake serial device and checks the
 * requests written, the texts shown and the session state. Each test starts from a fresh rig r;
 * some inject replies by hand, while most read-all tests let the rig serve a fixed-slot memory,
 * from which storedLine and expectedPageView work out what the window must show. serveFixedMemory
 * has to come before such a run, because the run needs the count and pointer it reads. Requests
 * gather in r->device->written, which recordsRequested turns back into record numbers.
 */
#include "panelrig.h"

#include <QSignalSpy>

using namespace vetrel;
using namespace recordstest;
using vetrel::test::hex;
using vetrel::test::sound;

namespace {

constexpr int Wait = 5000; // ms, a generous bound, not a target
constexpr int Sensors = 4;
constexpr int Length = 16; // 2 x 4 + 8

const QByteArray MaximumSensorsRead = hex("FA 25 02 00 00 08 59 F8");

// "00.00": two integer digits at least, two decimals, the sign before.
QString shown(double value)
{
    // The width of 5 would count a minus sign as one of its places, so -1.0 would come out as
    // -1.00. Formatting the positive value behind a literal minus gives -01.00.
    return value < 0 ? QString::asprintf("-%05.2f", -value) : QString::asprintf("%05.2f", value);
}

// The record-view line of record k as the fixed-slot memory holds it.
QString storedLine(const QByteArray &memory, int k)
{
    // Slot k starts at k x 16, so record 1 fills bytes 16 to 31.
    const QByteArray r = memory.mid(k * Length, Length);
    const auto h = [&r](int j) { return QString::fromLatin1(r.mid(j, 1).toHex().toUpper()); };
    QString line = h(2) + QLatin1Char('-') + h(3) + QLatin1Char(' ') + h(4) + QLatin1Char(':') + h(5) +
                   QLatin1Char(':') + h(6) + QLatin1Char(' ');
    // Byte 7 holds the number of values, each two bytes, high byte first, from byte 8 on. Four
    // values end at byte 15, the last of the slot, so a larger count would read past r.
    for (int i = 0; i < std::uint8_t(r[7]); ++i) {
        const int raw = std::uint8_t(r[8 + 2 * i]) << 8 | std::uint8_t(r[9 + 2 * i]);
        // 0xFFFF is tested first, since the subtraction would turn it into -1, shown as -00.01.
        // Above 12500 the value is negative: 0xFF9C is 65436, less 65536 gives -100, shown as
        // -01.00; 0x30D4 is exactly 12500 and stays 125.00.
        const int hundredths = raw == 0xFFFF ? 0 : raw > 12500 ? raw - 65536 : raw;
        line += QStringLiteral("【%1】").arg(i + 1) + shown(hundredths / 100.0) + QLatin1Char(' ');
    }
    return line + QLatin1Char('@') + QString::number(k);
}

} // namespace

// The panel "按记录按条读取（...）" through the real window: the single read
// and txtRecCount, its refusals and the address limit, the reply into the
// record view, the record tables and the page view, and the read-all under
// Timer4 through the maximum-sensors read against the simulator's engine,
// with readingAllRecords, stop, lost replies and the address limit.
class RecordPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowRig> r;

    test::ProgramFixture &f() { return r->f; }
    QList<qint64> recordsRequested()
    {
        // Turns the address in bytes 2 and 3 back into a record number: 00 10 is 16, and 16 / 16
        // is record 1. Dividing by Length is right for records of four sensors and no other count.
        QList<qint64> records;
        // The size is tested before the bytes are indexed, and byte 1 keeps out the
        // maximum-sensors read, which has 0x25 there.
        for (const QByteArray &w : r->device->written)
            if (w.size() == RecordRequestLength && std::uint8_t(w[1]) == 0x05)
                records << (std::uint8_t(w[2]) * 256 + std::uint8_t(w[3])) / Length;
        return records;
    }
    bool commandsEnabled()
    {
        return std::all_of(RecordMemoryCommands.begin(), RecordMemoryCommands.end(),
                           [this](const QString &name) { return r->button(name)->isEnabled(); });
    }
    // Count and pointer of a fixed-slot memory of four sensors, read through
    // the panel; the device settings panel takes the maximum-sensors reply.
    void serveFixedMemory(int records, QList<sim::LineFault> faults = {})
    {
        r->serve(fixedConfig(records), std::move(faults));
        QVERIFY(r->readCountAndPointer());
        QCOMPARE(r->text(QStringLiteral("txtRecord")), QString::number(records));
        // Drops the count and pointer request, so that written starts with the first request of
        // the run under test.
        r->device->written.clear();
    }
    QStringList expectedLines(int first, int last)
    {
        QStringList lines;
        for (int k = first; k <= last; ++k)
            lines << storedLine(r->memory(), k);
        return lines;
    }
    QString expectedPageView(int first, int last)
    {
        QString text;
        for (int k = first; k <= last; ++k)
            appendRecordText(text, expectedRecordText(r->memory(), Sensors, k));
        return text;
    }
    QStringList viewLines()
    {
        // split gives one empty string for an empty view and an empty last part after a closing
        // line break. Dropping it makes an empty view an empty list; an empty line further up is
        // kept.
        QStringList lines = r->recordView().split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private slots:
    void init()
    {
        r = std::make_unique<WindowRig>();
        QVERIFY(r->start());
    }
    void cleanup() { r.reset(); }

    void single_sendsAndWalksOn()
    {
        // The boxes are filled by hand in place of the reads that normally fill them. txtRecCount
        // keeps its starting value 1, so the request carries address 1 x 16, the bytes 00 10 after
        // FA 05.
        r->showSensors(Sensors);
        r->setText(QStringLiteral("txtRecPoint"), QStringLiteral("1000"));
        r->setText(QStringLiteral("txtRecord"), QStringLiteral("30"));
        r->click(QStringLiteral("cmdReadOneRec"));
        QCOMPARE(r->device->written, QByteArrayList{hex("FA 05 00 10 00 10 D8 48")});
        QCOMPARE(r->command(), QStringLiteral("FA 05 00 10 00 10 D8 48 "));
        QCOMPARE(r->text(QStringLiteral("txtRecCount")), QStringLiteral("2"));
        QCOMPARE(commandNumber(f().link().pendingCommand()), quint16(11));
        QCOMPARE(f().link().inputLimit(), quint16(37));
        // 21 is the size of a reply with a four-sensor record: 3 bytes in front, 16 of record and
        // 2 at the end.
        QCOMPARE(f().transport().rThreshold(), 21);
        QCOMPARE(f().window().lamps()->front(), Lamp::Connected);
        QCOMPARE(r->table().recordCount(), 30);
        QVERIFY(f().dialogs.shown.isEmpty());
    }

    void single_refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<int>("sensors");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("message");
        // Each row spoils one box and leaves the others valid, so the message shows which check
        // refused. A pointer that is no number is answered like 0.
        QTest::newRow("pointer 0") << QStringLiteral("0") << Sensors << QStringLiteral("1")
                                   << QStringLiteral("请先读取记录总数及记录指针后再操作");
        QTest::newRow("pointer not a number") << QStringLiteral("x") << Sensors << QStringLiteral("1")
                                              << QStringLiteral("请先读取记录总数及记录指针后再操作");
        QTest::newRow("sensors 0") << QStringLiteral("16") << 0 << QStringLiteral("1")
                                   << QStringLiteral("请先读取传感器总数再操作");
        // 124 is the first count above the limit. By 2 x n + 8, 123 sensors make a record of 254
        // bytes and 124 one of 256, more than a single byte can express.
        QTest::newRow("sensors 124") << QStringLiteral("16") << 124 << QStringLiteral("1")
                                     << QStringLiteral("最大传感器数不能大于123，无法按记录读取");
        QTest::newRow("record -1") << QStringLiteral("16") << Sensors << QStringLiteral("-1")
                                   << QStringLiteral("记录号不能为负数，请输入正确的记录号");
    }
    void single_refusedBeforeSending()
    {
        QFETCH(QString, pointer);
        QFETCH(int, sensors);
        QFETCH(QString, record);
        QFETCH(QString, message);
        r->showSensors(sensors);
        r->setText(QStringLiteral("txtRecPoint"), pointer);
        r->setText(QStringLiteral("txtRecCount"), record);
        // Taken before the click, because a refusal must leave the link's pending command as it
        // was, whatever start-up put there.
        const Command pendingBefore = f().link().pendingCommand();
        r->click(QStringLiteral("cmdReadOneRec"));
        QCOMPARE(f().dialogs.texts(), QStringList{message});
        QCOMPARE(f().dialogs.shown.first().title, QStringLiteral("系统提示"));
        QVERIFY(r->device->written.isEmpty());
        QCOMPARE(r->text(QStringLiteral("txtRecCount")), record);
        QCOMPARE(f().link().pendingCommand(), pendingBefore);
    }

    void single_addressLimit_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("after");
        QTest::newRow("4095, address 65520") << QStringLiteral("4095") << true << QStringLiteral("4096");
        // A record past the limit sends nothing and raises no dialog; the box falls back to the
        // total in txtRecord, here 30.
        QTest::newRow("4096, address 65536") << QStringLiteral("4096") << false << QStringLiteral("30");
        // 1e15 x 16 is a multiple of 65536, so an address cut to 16 bits would be 0 and pass as
        // valid. The limit has to be applied to the full product.
        QTest::newRow("far past") << QStringLiteral("1e15") << false << QStringLiteral("30");
    }
    void single_addressLimit()
    {
        QFETCH(QString, record);
        QFETCH(bool, sent);
        QFETCH(QString, after);
        r->showSensors(Sensors);
        r->setText(QStringLiteral("txtRecPoint"), QStringLiteral("16"));
        r->setText(QStringLiteral("txtRecord"), QStringLiteral("30"));
        r->setText(QStringLiteral("txtRecCount"), record);
        r->click(QStringLiteral("cmdReadOneRec"));
        QCOMPARE(r->device->written.size(), sent ? 1 : 0);
        if (sent)
            QCOMPARE(r->device->written.first(), recordReadCommand(Sensors, 4095).request.buffer);
        QCOMPARE(r->text(QStringLiteral("txtRecCount")), after);
        QVERIFY(f().dialogs.shown.isEmpty());
    }

    void single_portClosedLeavesTheNumber()
    {
        r->showSensors(Sensors);
        r->setText(QStringLiteral("txtRecPoint"), QStringLiteral("16"));
        // Closed after the rig has started the window, so the click meets a connection that has
        // gone. The number moves on with a request sent, and none is, so it stays 1.
        f().transport().close();
        r->click(QStringLiteral("cmdReadOneRec"));
        QVERIFY(r->device->written.isEmpty());
        QCOMPARE(r->text(QStringLiteral("txtRecCount")), QStringLiteral("1"));
        QCOMPARE(f().window().lamps()->front(), Lamp::NotConnected);
    }

    // Two replies by hand from a recorder that ends them in CR LF (the CRC
    // check off): the record view's lines, the tables, the records in the
    // page layout of the memory, and a reply whose values stop at the end.
    void reply_recordViewTablesAndPageView()
    {
        r->session().setCheckMemoryCrc(false);
        r->showSensors(Sensors);
        r->setText(QStringLiteral("txtRecPoint"), QStringLiteral("16"));
        r->setText(QStringLiteral("txtRecord"), QStringLiteral("5"));
        r->table().recreate(6, 3);

        r->click(QStringLiteral("cmdReadOneRec"));
        // The reply is 01 05 10, the 16-byte record and 0D 0A. In the record the value count 04
        // follows the time, while the page view expects it before the time, behind 02, so the
        // bytes are rearranged on their way into the memory. 09 29 is 2345, shown as 23.45.
        r->device->inject(hex("01 05 10 40 54 10 12 14 30 05 04 09 29 FF FF FF 9C 30 D4 0D 0A"));
        QCOMPARE(r->session().lastReplyAddress(), 1);
        // 0xFFFF, shown as 00.00, enters the memory as it came: no value,
        // as a page read of the same memory gives it.
        QCOMPARE(r->pageView(), QStringLiteral("40 54 02 04 10 12 14 30 05 09 29 FF FF FF 9C 30 D4"));
        QCOMPARE(viewLines(),
                 QStringList{QStringLiteral("10-12 14:30:05 【1】23.45 【2】00.00 【3】-01.00 【4】125.00 @1")});
        QCOMPARE(r->table().recordTexts().at(1), QStringLiteral("10-12 14:30:05"));
        // The first index is the sensor counted from 0, the second the record number, so
        // at(2).at(1) is the third value of record 1. The table holds 0 for FF FF, where the page
        // view keeps the bytes.
        QCOMPARE(r->table().recordValues().at(0).at(1), 23.45f);
        QCOMPARE(r->table().recordValues().at(1).at(1), 0.0f);
        QCOMPARE(r->table().recordValues().at(2).at(1), -1.0f);
        QCOMPARE(r->table().recordValues().at(3).at(1), 125.0f);

        // Record 2 announces six values; four lie before the CRC. 12501 is
        // -530.35, a value the page layout cannot tell from 125.01, and stays
        // as read. The record view keeps its lines; records are a blank apart
        // in the memory.
        r->click(QStringLiteral("cmdReadOneRec"));
        r->device->inject(hex("02 05 10 40 54 10 12 14 35 05 06 30 D5 00 00 00 64 80 00 12 34"));
        QCOMPARE(r->session().lastReplyAddress(), 2);
        // The count byte in the memory is 04, the values received, not the 06 announced; with 06
        // the record would claim two values it does not have.
        QCOMPARE(r->pageView(), QStringLiteral("40 54 02 04 10 12 14 30 05 09 29 FF FF FF 9C 30 D4 "
                                               "40 54 02 04 10 12 14 35 05 30 D5 00 00 00 64 80 00"));
        QCOMPARE(viewLines(),
                 (QStringList{QStringLiteral("10-12 14:30:05 【1】23.45 【2】00.00 【3】-01.00 【4】125.00 @1"),
                              QStringLiteral("10-12 14:35:05 【1】-530.35 【2】00.00 【3】01.00 【4】-327.68 @2")}));
        QCOMPARE(r->table().recordTexts().at(2), QStringLiteral("10-12 14:35:05"));
        QCOMPARE(r->table().recordValues().at(2).at(2), 1.0f);
        QCOMPARE(r->text(QStringLiteral("txtRecCount")), QStringLiteral("3"));
    }

    void readAll_recordsOneToThree()
    {
        serveFixedMemory(3);
        f().window().views().txtHaveDone->setPlainText(QStringLiteral("earlier lines"));
        QList<int> reading;
        // scope is declared after reading and so destroyed before it, which ends the connection
        // while the list the lambda refers to still exists.
        QObject scope;
        connect(&r->session(), &SessionState::readingAllRecordsChanged, &scope, [&](int v) { reading << v; });

        r->click(QStringLiteral("Command1"));
        // The checks from here on describe the state right after the click: one request out, the
        // mode set, progress at 0. Record requests wait for the sensor count, on which the slot
        // length and so the addresses depend.
        QCOMPARE(r->device->written, QByteArrayList{MaximumSensorsRead});
        QCOMPARE(commandNumber(f().link().pendingCommand()), quint16(8));
        QCOMPARE(r->session().readingAllRecords(), 1);
        QVERIFY(!r->progress()->isHidden());
        QCOMPARE(r->progressLine(), QStringLiteral("正在读取第|0|条记录,共3条|请稍等"));
        QCOMPARE(r->recordView(), QString());
        QVERIFY(!r->button(QStringLiteral("Command1"))->isEnabled());
        QVERIFY(r->button(QStringLiteral("cmdStopGet"))->isEnabled());

        QVERIFY(WindowRig::waitForEnd(r->records(), Wait));
        QTRY_COMPARE(viewLines(), expectedLines(1, 3));
        QCOMPARE(recordsRequested(), (QList<qint64>{1, 2, 3}));
        QCOMPARE(r->pageView(), expectedPageView(1, 3));
        QCOMPARE(r->text(QStringLiteral("txtRecCount")), QStringLiteral("4"));
        QCOMPARE(r->text(QStringLiteral("txtShowSensorNum")), QString::number(Sensors));
        // The box is emptied; the status line says the run finished.
        QCOMPARE(r->progressLine(), QStringLiteral("|0||"));
        QVERIFY(r->progress()->isHidden());
        QVERIFY(f().find<QLabel>(QStringLiteral("lblCommandStatus"))
                    ->text()
                    .startsWith(QStringLiteral("已读取第1条到第3条，共3条，用时")));
        QCOMPARE(reading, (QList<int>{1, 0}));
        QVERIFY(commandsEnabled());
        QVERIFY(!f().find<QTimer>(QStringLiteral("Timer4"))->isActive());
        QVERIFY(f().dialogs.shown.isEmpty());
        // The tables hold each record under its own number.
        for (int k = 1; k <= 3; ++k)
            QVERIFY(viewLines().at(k - 1).startsWith(r->table().recordTexts().at(k) + QLatin1Char(' ')));

        // The mode ended with the run: a later maximum-sensors reply starts
        // nothing.
        f().link().request(maximumSensorsReadCommand().linkRequest());
        // Three repeat times leave room for the reply and for a record request that would wrongly
        // follow it.
        QTest::qWait(3 * WindowTiming.repeatMs);
        QCOMPARE(recordsRequested(), (QList<qint64>{1, 2, 3}));
        QCOMPARE(r->session().readingAllRecords(), 0);
    }

    void readAll_startsFromTheNumberShown()
    {
        serveFixedMemory(5);
        r->setText(QStringLiteral("txtRecCount"), QStringLiteral("3"));
        r->click(QStringLiteral("Command1"));
        QVERIFY(WindowRig::waitForEnd(r->records(), Wait));
        QCOMPARE(recordsRequested(), (QList<qint64>{3, 4, 5}));
        QTRY_COMPARE(viewLines(), expectedLines(3, 5));
    }

    void readAll_refusedBeforeAnythingIsSent()
    {
        r->click(QStringLiteral("Command1"));
        QCOMPARE(f().dialogs.texts(), QStringList{QStringLiteral("请先读取记录总数及记录指针后再操作")});
        QVERIFY(r->device->written.isEmpty());
        QCOMPARE(r->session().readingAllRecords(), 0);
        QVERIFY(r->progress()->isHidden());
        QVERIFY(commandsEnabled());
    }

    // The recorder reports no sensors: the run ends with the message.
    void readAll_noSensorsEndsTheRun()
    {
        // Answers the maximum-sensors read alone. The sensor count can be checked only after that
        // reply, so the run starts, sends this one request and ends without asking for a record.
        r->device->responder = [](const QByteArray &request) {
            return request == MaximumSensorsRead ? sound("FA 25 01 00 00 00") : QByteArray();
        };
        r->setText(QStringLiteral("txtRecPoint"), QStringLiteral("16"));
        r->setText(QStringLiteral("txtRecord"), QStringLiteral("3"));
        r->click(QStringLiteral("Command1"));
        QVERIFY(WindowRig::waitForEnd(r->records(), Wait));
        QCOMPARE(f().dialogs.texts(), QStringList{QStringLiteral("请先读取传感器总数再操作")});
        QCOMPARE(r->device->written, QByteArrayList{MaximumSensorsRead});
        QCOMPARE(r->session().readingAllRecords(), 0);
        QVERIFY(commandsEnabled());
    }

    void readAll_lostRepliesAreAskedForAgain()
    {
        serveFixedMemory(3);
        // The first maximum-sensors reply and the first reply to record 2.
        r->hold = [sensors = 0, second = 0](const QByteArray &request, const QByteArray &) mutable {
            // -1 keeps the reply back and 0 lets it through. The counters live in the lambda,
            // which is mutable so that they last from call to call; counting up after the
            // comparison loses just the first reply of each kind.
            if (request == MaximumSensorsRead)
                return sensors++ == 0 ? -1 : 0;
            if (request == recordReadCommand(Sensors, 2).request.buffer)
                return second++ == 0 ? -1 : 0;
            return 0;
        };
        r->click(QStringLiteral("Command1"));
        QVERIFY(WindowRig::waitForEnd(r->records(), Wait));
        QTRY_COMPARE(viewLines(), expectedLines(1, 3));
        QCOMPARE(r->pageView(), expectedPageView(1, 3));
        // The lost reply makes record 2 be asked for twice, before 3, while both views hold it
        // once.
        QCOMPARE(recordsRequested(), (QList<qint64>{1, 2, 2, 3}));
        QCOMPARE(r->device->written.count(MaximumSensorsRead), 2);
        QVERIFY(f().dialogs.shown.isEmpty());
    }

    void stop_endsTheRunAtOnce()
    {
        serveFixedMemory(20);
        QObject scope;
        // The stop comes from inside the signal for record 2, before record 3 is asked for; a
        // click after a timed wait could fall anywhere in the run.
        connect(r->records(), &RecordDownload::recordReceived, &scope, [this](qint64 k) {
            if (k == 2)
                r->click(QStringLiteral("cmdStopGet"));
        });
        QSignalSpy ended(r->records(), &RequestRun::ended);
        r->click(QStringLiteral("Command1"));
        QVERIFY(ended.wait(Wait));
        QCOMPARE(ended.first().first().value<RequestRun::End>(), RequestRun::End::Stopped);
        // Time for three repeats, so that a request still pending or a timer still running would
        // show up as a further record.
        QTest::qWait(3 * WindowTiming.repeatMs);
        QCOMPARE(recordsRequested(), (QList<qint64>{1, 2}));
        QCOMPARE(viewLines(), expectedLines(1, 2));
        QCOMPARE(r->session().readingAllRecords(), 0);
        QVERIFY(r->progress()->isHidden());
        QCOMPARE(r->progressLine(), QStringLiteral("|0||"));
        QCOMPARE(f().find<QLabel>(QStringLiteral("lblCommandStatus"))->text(),
                 QStringLiteral("读取已停止；已收到第1条到第2条，共2条"));
        QVERIFY(commandsEnabled());
        QVERIFY(f().dialogs.shown.isEmpty());
    }

    // Records of four sensors reach address 65536 at record 4096.
    void readAll_addressLimitEndsTheRun()
    {
        serveFixedMemory(3);
        // Raised by hand, because a total of 3 would not let the run reach the address limit. From
        // 4094 the addresses are 65504 and 65520; record 4096 would need 65536.
        r->setText(QStringLiteral("txtRecord"), QStringLiteral("5000"));
        r->setText(QStringLiteral("txtRecCount"), QStringLiteral("4094"));
        r->click(QStringLiteral("Command1"));
        QVERIFY(WindowRig::waitForEnd(r->records(), Wait));
        QCOMPARE(recordsRequested(), (QList<qint64>{4094, 4095}));
        QTRY_COMPARE(viewLines().size(), 2);
        QCOMPARE(f().dialogs.texts(), QStringList{QStringLiteral(
                                          "第4096条记录的地址超出65535，读取已停止；已收到第4094条到第4095条，共2条")});
        // As after a single read past the limit, the box takes the total from txtRecord, not the
        // 4096 that could not be read.
        QCOMPARE(r->text(QStringLiteral("txtRecCount")), QStringLiteral("5000"));
        QVERIFY(r->progress()->isHidden());
    }
};

QTEST_MAIN(RecordPanelTest)
#include "tst_recordpanel.moc"
