#include "link/frame.h"
#include "sensorfixture.h"
#include "support/hex.h"

#include <QTest>

using namespace vetrel;
using sensortest::overdue;
using sensortest::SensorFixture;
using vetrel::test::hex;
using vetrel::test::sound;

Q_DECLARE_METATYPE(vetrel::SensorBox)

namespace {

// The recorder's answer to a serial read of sensor k: 28, k, then k + 0x10 ..
QByteArray serialReply(int k)
{
    QByteArray r = hex("01 23 08 28");
    r.append(char(k));
    for (int i = 0; i < 6; ++i)
        r.append(char(0x10 + i));
    PutCrc(r, int(r.size()) - 1);
    return r;
}

QString serialOf(int k)
{
    return QStringLiteral("28 %1 10 11 12 13 14 15").arg(FormatHex(std::uint8_t(k)));
}

int sensorOf(const QByteArray &request)
{
    return request.size() > 3 && std::uint8_t(request[1]) == 0x23 ? std::uint8_t(request[3]) : -1;
}

} // namespace

// Reading one and all serial numbers, identify and search, over the link on
// the fake serial device.
class SerialReaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SensorFixture> f;
    bool m_answer = true;

    void answerReads()
    {
        f->link.device().responder = [this](const QByteArray &request) {
            const int k = sensorOf(request);
            return m_answer && k >= 0 ? serialReply(k) : QByteArray();
        };
    }
    void tick() { f->reader.Timer6_Timer(); }

private slots:
    void init()
    {
        f = std::make_unique<SensorFixture>(8);
        m_answer = true;
    }

    // The sensor-number box before a click, what goes out, the box after,
    // and whether the run's end message shows.
    void readOne_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("sent"); // sensor number requested, -1: none
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("finished");
        QTest::newRow("1") << QStringLiteral("1") << 1 << QStringLiteral("2") << false;
        QTest::newRow("29") << QStringLiteral("29") << 29 << QStringLiteral("30") << false;
        QTest::newRow("30") << QStringLiteral("30") << 30 << QStringLiteral("30") << true;
        QTest::newRow("31") << QStringLiteral("31") << -1 << QStringLiteral("30") << true;
        QTest::newRow("255") << QStringLiteral("255") << -1 << QStringLiteral("30") << true;
        QTest::newRow("0") << QStringLiteral("0") << -1 << QStringLiteral("1") << false;
        QTest::newRow("-4") << QStringLiteral("-4") << -1 << QStringLiteral("1") << false;
    }
    void readOne()
    {
        QFETCH(QString, before);
        QFETCH(int, sent);
        QFETCH(QString, after);
        QFETCH(bool, finished);
        answerReads();
        f->form.setText(SensorBox::TXTsensorID, before);
        f->reader.cmdReadSensorID_Click();
        QCOMPARE(f->box(SensorBox::TXTsensorID), after);
        QCOMPARE(f->noticeTexts(), finished ? QStringList{QStringLiteral("读取完成")} : QStringList{});
        if (sent < 0) {
            QVERIFY(f->written().isEmpty());
            return;
        }
        QCOMPARE(f->written(), QByteArrayList{serialReadRequest(1, std::uint8_t(sent))});
        QCOMPARE(f->link.link().pendingCommand(), Command::SerialRead);
        QCOMPARE(f->link.link().inputLimit(), SerialReadInputLimit);
        QCOMPARE(f->link.transport().rThreshold(), SerialReadThreshold);
        QCOMPARE(f->link.status().command, RenderCommand(f->written()[0], 8));
        f->settle();
        QCOMPARE(f->lines, QStringList{QStringLiteral("%1:   ").arg(sent, 2, 10, QLatin1Char('0')) + serialOf(sent)});
        QCOMPARE(f->serials.serial(sent), serialOf(sent));
    }

    void readOne_refusals_data()
    {
        QTest::addColumn<SensorBox>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("address 256") << SensorBox::txtSta << QStringLiteral("256")
                                     << QStringLiteral("设备地址必须是0到255之间的数字");
        QTest::newRow("address empty") << SensorBox::txtSta << QString()
                                       << QStringLiteral("设备地址必须是0到255之间的数字");
        QTest::newRow("sensor number x") << SensorBox::TXTsensorID << QStringLiteral("x")
                                         << QStringLiteral("传感器编号必须是整数");
    }
    void readOne_refusals()
    {
        QFETCH(SensorBox, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        const Command pendingBefore = f->link.link().pendingCommand();
        f->form.setText(box, text);
        f->reader.cmdReadSensorID_Click();
        QCOMPARE(f->noticeTexts(), QStringList{message});
        QVERIFY(f->written().isEmpty());
        // A reply awaited by another command keeps its handler.
        QCOMPARE(f->link.link().pendingCommand(), pendingBefore);
        QCOMPARE(f->box(SensorBox::TXTsensorID), box == SensorBox::TXTsensorID ? text : QStringLiteral("1"));
    }

    // 29 then 30 by hand: the second click ends with "读取完成" and its
    // reply is still taken under 30.
    void readOne_29Then30()
    {
        answerReads();
        f->form.setText(SensorBox::TXTsensorID, QStringLiteral("29"));
        f->reader.cmdReadSensorID_Click();
        f->settle();
        f->reader.cmdReadSensorID_Click();
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("读取完成")});
        f->settle();
        QCOMPARE(f->lines,
                 (QStringList{QStringLiteral("29:   ") + serialOf(29), QStringLiteral("30:   ") + serialOf(30)}));
        QCOMPARE(f->serials.serial(30), serialOf(30));
    }

    // A reply is taken once; a frame nobody asked for is not a serial.
    void readOne_replyTakenOnce()
    {
        answerReads();
        f->form.setText(SensorBox::TXTsensorID, QStringLiteral("5"));
        f->reader.cmdReadSensorID_Click();
        f->settle();
        f->link.device().inject(serialReply(9));
        QCOMPARE(f->lines.size(), 1);
        QCOMPARE(f->serials.serial(5), serialOf(5));
    }

    // A reply in two pieces is taken once whole; one cut short is not, nor
    // anything after it, until the read is asked again.
    void readOne_shortReply()
    {
        f->form.setText(SensorBox::TXTsensorID, QStringLiteral("4"));
        f->reader.cmdReadSensorID_Click();
        // A frame cut to 10 bytes, with a threshold low enough to let it in.
        f->link.transport().setRThreshold(8);
        f->link.device().inject(serialReply(4).left(10));
        QVERIFY(f->lines.isEmpty());
        QCOMPARE(f->serials.serial(4), QString());
        f->link.device().inject(serialReply(4).mid(10));
        QCOMPARE(f->lines, QStringList{QStringLiteral("04:   ") + serialOf(4)});
        f->lines.clear();
        f->reader.cmdReadSensorID_Click();
        f->link.device().inject(serialReply(4).left(10));
        QTest::qWait(1200); // the reply timeout
        QVERIFY(f->lines.isEmpty());
        QTest::qWait(CommandLink::FrameGapMs * 2);
        f->form.setText(SensorBox::TXTsensorID, QStringLiteral("4"));
        f->reader.cmdReadSensorID_Click();
        f->link.device().inject(serialReply(4));
        QCOMPARE(f->lines, QStringList{QStringLiteral("04:   ") + serialOf(4)});
    }

    void readAll_sensors1To30()
    {
        answerReads();
        f->lines << QStringLiteral("an old line");
        f->form.setText(SensorBox::TXTsensorID, QStringLiteral("17"));
        f->reader.cmdReadAllSN_Click();
        QVERIFY(f->reader.readAllRunning());
        QCOMPARE(f->reader.timer6().interval(), 60000);
        QCOMPARE(f->box(SensorBox::TXTsensorID), QStringLiteral("1"));
        QVERIFY(f->lines.isEmpty());
        for (int i = 0; i < 30; ++i) {
            tick();
            f->settle();
        }
        QVERIFY(!f->reader.readAllRunning());
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("读取完成")});
        QCOMPARE(f->written().size(), 30);
        QCOMPARE(f->lines.size(), 30);
        for (int k = 1; k <= 30; ++k) {
            QCOMPARE(sensorOf(f->written()[k - 1]), k);
            QCOMPARE(f->serials.serial(k), serialOf(k));
        }
        QCOMPARE(f->box(SensorBox::TXTsensorID), QStringLiteral("30"));
    }

    // The run waits for the answer to sensor 30 before it says it is done.
    void readAll_endsOnTheLastAnswer()
    {
        f->form.setText(SensorBox::TXTsensorID, QStringLiteral("30"));
        f->reader.cmdReadAllSN_Click();
        f->form.setText(SensorBox::TXTsensorID, QStringLiteral("30"));
        tick();
        QVERIFY(f->reader.readAllRunning());
        QVERIFY(f->notices.isEmpty());
        f->link.device().inject(serialReply(30));
        QVERIFY(!f->reader.readAllRunning());
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("读取完成")});
    }

    // A lost answer: the same sensor is asked again, three tries in all,
    // then the run stops naming it. Ticks meanwhile send nothing.
    void readAll_lostReplies()
    {
        answerReads();
        f->reader.cmdReadAllSN_Click();
        tick();
        f->settle();
        m_answer = false;
        tick();
        f->settle();
        QCOMPARE(f->written().size(), 2);
        tick();
        tick();
        QCOMPARE(f->written().size(), 2);
        QVERIFY(overdue(f->reader.replyTimer()));
        QVERIFY(overdue(f->reader.replyTimer()));
        QCOMPARE(f->written().size(), 4);
        for (int i = 1; i < 4; ++i)
            QCOMPARE(sensorOf(f->written()[i]), 2);
        QVERIFY(f->reader.readAllRunning());
        QVERIFY(overdue(f->reader.replyTimer()));
        QVERIFY(!f->reader.readAllRunning());
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("传感器2的序列号读取无应答（已试3次），读取已停止")});
        QCOMPARE(f->written().size(), 4);
    }

    // An answer to a read asked again lets the run go on.
    void readAll_answerAfterARetry()
    {
        answerReads();
        m_answer = false;
        f->reader.cmdReadAllSN_Click();
        tick();
        m_answer = true;
        QVERIFY(overdue(f->reader.replyTimer()));
        f->settle();
        QCOMPARE(f->lines, QStringList{QStringLiteral("01:   ") + serialOf(1)});
        QVERIFY(!f->reader.replyTimer().isActive());
        tick();
        f->settle();
        QCOMPARE(sensorOf(f->written().last()), 2);
        QCOMPARE(f->lines.size(), 2);
    }

    // Sensor 1's first answer comes late, after its repeat was answered and
    // sensor 2 was asked: it is drained, never filed as sensor 2's serial.
    void readAll_lateAnswerAfterARepeat_notFiledForTheNextSensor()
    {
        int sensor1Reads = 0;
        f->link.device().responder = [&sensor1Reads](const QByteArray &request) {
            const int k = sensorOf(request);
            if (k == 1)
                return ++sensor1Reads == 1 ? QByteArray() : serialReply(1); // the first is held back
            return QByteArray();                                            // sensor 2 answers by hand below
        };
        f->reader.cmdReadAllSN_Click();
        tick();
        QVERIFY(overdue(f->reader.replyTimer()));
        f->settle();
        QCOMPARE(f->lines, QStringList{QStringLiteral("01:   ") + serialOf(1)});
        tick();
        QCOMPARE(sensorOf(f->written().last()), 2);
        f->link.device().inject(serialReply(1)); // sensor 1's late first answer
        f->settle();
        QCOMPARE(f->lines.size(), 1);
        QCOMPARE(f->serials.serial(2), QString());
        f->link.device().inject(serialReply(2));
        f->settle();
        QCOMPARE(f->lines,
                 (QStringList{QStringLiteral("01:   ") + serialOf(1), QStringLiteral("02:   ") + serialOf(2)}));
        QCOMPARE(f->serials.serial(2), serialOf(2));
    }

    // While the read-all holds the line, another command is refused.
    void readAll_holdsTheLine()
    {
        answerReads();
        f->reader.cmdReadAllSN_Click();
        QVERIFY(f->reader.readAllRunning());
        QVERIFY(f->link.link().lineHeld());
        QCOMPARE(f->link.link().request({.command = Command::ClockRead, .buffer = hex("FA 25 01 00 00 08 59 BC")}),
                 SendOutcome::Busy);
        f->reader.stopReadAll();
        QVERIFY(!f->link.link().lineHeld());
    }

    // The read-all reads sensors 1 to the count in use, not always 30.
    void readAll_toTheSensorCountInUse_data()
    {
        QTest::addColumn<int>("inUse");
        QTest::addColumn<int>("last");
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("40") << 40 << 40;
        QTest::newRow("above the serials kept") << 100 << 64;
    }
    void readAll_toTheSensorCountInUse()
    {
        QFETCH(int, inUse);
        QFETCH(int, last);
        answerReads();
        f->reader.setLastSensor(inUse);
        f->reader.cmdReadAllSN_Click();
        for (int i = 0; i < 100 && f->reader.readAllRunning(); ++i) {
            tick();
            f->settle();
        }
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("读取完成")});
        QCOMPARE(f->lines.size(), last);
        QCOMPARE(sensorOf(f->written().last()), last);
        QCOMPARE(f->serials.serial(last), serialOf(last));
    }

    void readAll_stop()
    {
        f->reader.cmdReadAllSN_Click();
        tick();
        f->reader.stopReadAll();
        QVERIFY(!f->reader.readAllRunning());
        QVERIFY(!f->reader.replyTimer().isActive());
        QVERIFY(f->notices.isEmpty());
    }

    void readAll_refusals()
    {
        f->form.setText(SensorBox::TXTtimerSet2, QStringLiteral("1s"));
        f->form.setText(SensorBox::TXTsensorID, QStringLiteral("9"));
        f->reader.cmdReadAllSN_Click();
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("定时时长必须是0到65535之间的整数（毫秒）")});
        QVERIFY(!f->reader.readAllRunning());
        QCOMPARE(f->box(SensorBox::TXTsensorID), QStringLiteral("9"));

        // An address made wrong during the run stops it with one message.
        f->notices.clear();
        f->form.setText(SensorBox::TXTtimerSet2, QStringLiteral("60000"));
        f->reader.cmdReadAllSN_Click();
        f->form.setText(SensorBox::txtSta, QStringLiteral("300"));
        tick();
        QVERIFY(!f->reader.readAllRunning());
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("设备地址必须是0到255之间的数字")});
    }

    void readAll_intervalZeroStaysIdle()
    {
        f->form.setText(SensorBox::TXTtimerSet2, QStringLiteral("0"));
        f->reader.cmdReadAllSN_Click();
        QVERIFY(!f->reader.readAllRunning());
        QCOMPARE(f->box(SensorBox::TXTsensorID), QStringLiteral("1"));
        QVERIFY(f->notices.isEmpty());
    }

    void identify_data()
    {
        QTest::addColumn<QString>("sensor");
        QTest::addColumn<QString>("after");
        QTest::newRow("1 of 8") << QStringLiteral("1") << QStringLiteral("2");
        QTest::newRow("7 of 8") << QStringLiteral("7") << QStringLiteral("8");
        QTest::newRow("at maxSensors") << QStringLiteral("8") << QStringLiteral("1");
        QTest::newRow("above maxSensors") << QStringLiteral("20") << QStringLiteral("1");
    }
    void identify()
    {
        QFETCH(QString, sensor);
        QFETCH(QString, after);
        f->link.device().responder = [](const QByteArray &) { return sound("01 22 08 28 FF 0A 12 34 56 78 9C 00 00"); };
        f->form.setText(SensorBox::txtSensorReadID, sensor);
        f->reader.cmdAutoInput_Click();
        const std::uint8_t n = std::uint8_t(sensor.toInt());
        QCOMPARE(f->written(), QByteArrayList{identifyRequest(1, n)});
        QCOMPARE(f->link.link().pendingCommand(), Command::SensorIdentify);
        QCOMPARE(f->link.link().inputLimit(), IdentifyInputLimit);
        QCOMPARE(f->link.transport().rThreshold(), IdentifyThreshold);
        QCOMPARE(f->box(SensorBox::txtSensorReadID), after);
        f->settle();
        QCOMPARE(f->lines, QStringList{QStringLiteral("传感器编号:%1序列号为：28 FF 0A 12 34 56 78 9C ").arg(sensor)});
        // What identify finds is shown, not stored.
        QCOMPARE(f->serials.serial(n), QString());
    }

    void identify_otherFamilyAddsNothing()
    {
        f->link.device().responder = [](const QByteArray &) { return hex("01 22 08 10 FF 0A 12 34 56 78 9C 00 00"); };
        f->reader.cmdAutoInput_Click();
        f->settle();
        QCOMPARE(f->link.status().replies.size(), 1);
        QVERIFY(f->lines.isEmpty());
    }

    void identify_refusals()
    {
        f->form.setText(SensorBox::txtObjStationID, QStringLiteral("abc"));
        f->reader.cmdAutoInput_Click();
        f->form.setText(SensorBox::txtObjStationID, QStringLiteral("1"));
        f->form.setText(SensorBox::txtSensorReadID, QStringLiteral("256"));
        f->reader.cmdAutoInput_Click();
        QCOMPARE(f->noticeTexts(), (QStringList{QStringLiteral("设备地址必须是0到255之间的数字"),
                                                QStringLiteral("传感器编号必须是0到255之间的数字")}));
        QVERIFY(f->written().isEmpty());
        QCOMPARE(f->box(SensorBox::txtSensorReadID), QStringLiteral("256"));
    }

    void search_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("25 01 05") << sound("FA 25 01 05 00 00") << QStringList{QStringLiteral("搜索到传感器数量为5个")};
        QTest::newRow("byte 2 is 02") << sound("FA 25 02 05 00 00") << QStringList{};
    }
    void search()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, lines);
        f->link.device().responder = [reply](const QByteArray &) { return reply; };
        f->link.device().inject(hex("01 02")); // an earlier frame in txtState
        QVERIFY(!f->link.status().received.isEmpty());
        f->reader.cmdAutoSearch_Click();
        QVERIFY(f->link.status().received.isEmpty());
        QCOMPARE(f->written(), QByteArrayList{hex("FA 25 05 01 00 02 89 4B 00")});
        QCOMPARE(f->link.status().command, QStringLiteral("FA 25 05 01 00 02 89 4B "));
        QCOMPARE(f->link.link().pendingCommand(), Command::SensorSearch);
        QCOMPARE(f->link.link().inputLimit(), SearchInputLimit);
        QCOMPARE(f->link.transport().rThreshold(), SearchThreshold);
        // The live values keep their colour: no command-started mark.
        QVERIFY(f->link.status().started.isEmpty());
        f->settle();
        QCOMPARE(f->lines, lines);
    }

    void portClosed_nothingSent()
    {
        f->link.transport().close();
        f->reader.cmdReadSensorID_Click();
        QCOMPARE(f->link.status().lamp, Lamp::NotConnected);
        QCOMPARE(f->box(SensorBox::TXTsensorID), QStringLiteral("2"));
        QVERIFY(f->written().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SerialReaderTest)
#include "tst_serialreader.moc"
