#include "link/frame.h"
#include "sensorfixture.h"
#include "support/hex.h"

#include <QSignalSpy>
#include <QTest>

using namespace vetrel;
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
    putCrc(r, int(r.size()) - 1);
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
        f->reader.readNextSerial();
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
        QCOMPARE(f->link.status().command, renderCommand(f->written()[0], 8));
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
        f->reader.readNextSerial();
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
        f->reader.readNextSerial();
        f->settle();
        f->reader.readNextSerial();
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
        f->reader.readNextSerial();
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
        f->reader.readNextSerial();
        // A frame cut to 10 bytes, with a threshold low enough to let it in.
        f->link.transport().setRThreshold(8);
        f->link.device().inject(serialReply(4).left(10));
        QVERIFY(f->lines.isEmpty());
        QCOMPARE(f->serials.serial(4), QString());
        f->link.device().inject(serialReply(4).mid(10));
        QCOMPARE(f->lines, QStringList{QStringLiteral("04:   ") + serialOf(4)});
        f->lines.clear();
        f->reader.readNextSerial();
        f->link.device().inject(serialReply(4).left(10));
        QTest::qWait(1200); // the reply timeout
        QVERIFY(f->lines.isEmpty());
        QTest::qWait(CommandLink::FrameGapMs * 2);
        f->form.setText(SensorBox::TXTsensorID, QStringLiteral("4"));
        f->reader.readNextSerial();
        f->link.device().inject(serialReply(4));
        QCOMPARE(f->lines, QStringList{QStringLiteral("04:   ") + serialOf(4)});
    }

    void readAll_sensors1To30()
    {
        answerReads();
        f->lines << QStringLiteral("an old line");
        f->form.setText(SensorBox::TXTsensorID, QStringLiteral("17"));
        f->reader.readAllSerials();
        QVERIFY(f->reader.readAllRunning());
        QCOMPARE(f->reader.run().pacingTimer()->objectName(), QStringLiteral("Timer6"));
        QCOMPARE(f->reader.run().pacingTimer()->interval(), 1);
        QCOMPARE(f->box(SensorBox::TXTsensorID), QStringLiteral("1"));
        QVERIFY(f->lines.isEmpty());
        QVERIFY(SensorFixture::waitForEnd(f->reader.run()));
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("读取完成")});
        QCOMPARE(f->written().size(), 30);
        QCOMPARE(f->lines.size(), 30);
        for (int k = 1; k <= 30; ++k) {
            QCOMPARE(sensorOf(f->written()[k - 1]), k);
            QCOMPARE(f->serials.serial(k), serialOf(k));
        }
        QCOMPARE(f->box(SensorBox::TXTsensorID), QStringLiteral("30"));
        QCOMPARE(f->statuses.size(), 1);
        QVERIFY2(f->statuses[0].startsWith(QStringLiteral("读全部序列号：已读取第1个到第30个，共30个，用时")),
                 qPrintable(f->statuses[0]));
    }

    // Replies lost, late beyond the repeat time, or answered only when asked
    // again: every serial is filed under its own sensor, never a late
    // answer under the next one, and the run says how it ended. answers
    // lists the delay of each reply to sensor.try (try 1 the first
    // request), in ms, -1 for none, or "refused" for the recorder's
    // exception at once; the others come at once.
    void readAll_faults_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QList<int>>("requested"); // the sensor of each request
        QTest::addColumn<int>("filed");            // sensors 1 .. filed hold their serial
        QTest::addColumn<QString>("notice");
        const int late = SensorFixture::RepeatMs + 100;
        QTest::newRow("clean") << QString() << QList<int>{1, 2, 3, 4} << 4 << QStringLiteral("读取完成");
        QTest::newRow("sensor 2 never answers")
            << QStringLiteral("2.1=-1 2.2=-1 2.3=-1") << QList<int>{1, 2, 2, 2} << 1
            << QStringLiteral("传感器2的序列号读取无应答（已试3次），读取已停止；已收到第1个，共1个");
        // A refusal ends the run at once; the message counts the requests
        // that went out.
        QTest::newRow("sensor 2 refuses")
            << QStringLiteral("2.1=refused") << QList<int>{1, 2} << 1
            << QStringLiteral(
                   "传感器2的序列号读取应答有误（设备返回异常码 02，已试1次），读取已停止；已收到第1个，共1个");
        QTest::newRow("sensor 2 refuses when asked again")
            << QStringLiteral("2.1=-1 2.2=refused") << QList<int>{1, 2, 2} << 1
            << QStringLiteral(
                   "传感器2的序列号读取应答有误（设备返回异常码 02，已试2次），读取已停止；已收到第1个，共1个");
        QTest::newRow("sensor 1 answers when asked again")
            << QStringLiteral("1.1=-1") << QList<int>{1, 1, 2, 3, 4} << 4 << QStringLiteral("读取完成");
        // The first answer to sensor 1 comes after its repeat was answered
        // and sensor 2 was asked: it is drained.
        QTest::newRow("sensor 1's first answer late, after sensor 2 was asked")
            << QStringLiteral("1.1=%1 1.2=0 2.1=%2").arg(late * 2).arg(late) << QList<int>{1, 1, 2, 2, 3, 4} << 4
            << QStringLiteral("读取完成");
        // Each answer comes after its repeat went out: the first is taken,
        // the copy drained.
        QTest::newRow("every first answer late")
            << QStringLiteral("1.1=%1 2.1=%1 3.1=%1 4.1=%1").arg(late) << QList<int>{1, 1, 2, 2, 3, 3, 4, 4} << 4
            << QStringLiteral("读取完成");
    }
    void readAll_faults()
    {
        QFETCH(QString, answers);
        QFETCH(QList<int>, requested);
        QFETCH(int, filed);
        QFETCH(QString, notice);
        QMap<QString, QString> delays;
        for (const QString &entry : answers.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            delays[entry.section(QLatin1Char('='), 0, 0)] = entry.section(QLatin1Char('='), 1);
        QMap<int, int> tries;
        f->answerWith([&](const QByteArray &request) {
            const int k = sensorOf(request);
            const QString delay = delays.value(QStringLiteral("%1.%2").arg(k).arg(++tries[k]));
            if (delay == QLatin1String("refused"))
                return std::pair{sound("01 A3 02 00 00"), 0};
            return std::pair{serialReply(k), delay.toInt()};
        });
        f->reader.setLastSensor(4);
        f->reader.readAllSerials();
        QVERIFY(SensorFixture::waitForEnd(f->reader.run()));
        // Late answers still on their way arrive, and change nothing.
        QTest::qWait(3 * SensorFixture::RepeatMs);
        QList<int> sensors;
        for (const QByteArray &w : std::as_const(f->written()))
            sensors << sensorOf(w);
        QCOMPARE(sensors, requested);
        QCOMPARE(f->noticeTexts(), QStringList{notice});
        QStringList lines;
        for (int k = 1; k <= filed; ++k)
            lines << QStringLiteral("%1:   ").arg(k, 2, 10, QLatin1Char('0')) + serialOf(k);
        QCOMPARE(f->lines, lines);
        for (int k = 1; k <= 4; ++k)
            QCOMPARE(f->serials.serial(k), k <= filed ? serialOf(k) : QString());
        // A failed run leaves the box on the sensor that did not answer.
        QCOMPARE(f->box(SensorBox::TXTsensorID), QString::number(filed < 4 ? filed + 1 : 4));
        QCOMPARE(f->statuses.size(), 1);
        if (filed < 4)
            QCOMPARE(f->statuses[0], QStringLiteral("读全部序列号：") + notice);
    }

    // While the read-all holds the line, another command is refused, and so
    // is a single read of the panel itself.
    void readAll_holdsTheLine()
    {
        f->reader.readAllSerials();
        QVERIFY(f->reader.readAllRunning());
        QVERIFY(f->link.link().lineHeld());
        QCOMPARE(f->link.link().request({.command = Command::ClockRead, .buffer = hex("FA 25 01 00 00 08 59 BC")}),
                 SendOutcome::Busy);
        f->form.setText(SensorBox::TXTsensorID, QStringLiteral("5"));
        f->reader.readNextSerial();
        QCOMPARE(f->noticeTexts(), QStringList{lineBusyText()});
        QCOMPARE(f->box(SensorBox::TXTsensorID), QStringLiteral("5"));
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
        f->reader.readAllSerials();
        QVERIFY(SensorFixture::waitForEnd(f->reader.run()));
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("读取完成")});
        QCOMPARE(f->lines.size(), last);
        QCOMPARE(sensorOf(f->written().last()), last);
        QCOMPARE(f->serials.serial(last), serialOf(last));
    }

    // Stopped while a read is unanswered: no message, the status line says
    // what came, and the answer still on its way is filed under its sensor.
    void readAll_stop()
    {
        f->answerWith([](const QByteArray &request) {
            const int k = sensorOf(request);
            return std::pair{serialReply(k), k == 3 ? 50 : 0};
        });
        QObject scope;
        QObject::connect(&f->reader.run(), &RequestRun::requested, &scope, [this](qint64 item) {
            if (item == 3)
                f->reader.stopReadAll();
        });
        f->reader.readAllSerials();
        QVERIFY(SensorFixture::waitForEnd(f->reader.run()));
        QVERIFY(f->notices.isEmpty());
        QCOMPARE(f->statuses, QStringList{QStringLiteral("读全部序列号：读取已停止；已收到第1个到第2个，共2个")});
        QTRY_COMPARE(f->lines.size(), 3);
        QCOMPARE(f->serials.serial(3), serialOf(3));
        QTest::qWait(3 * SensorFixture::RepeatMs);
        QCOMPARE(f->written().size(), 3);
    }

    void readAll_refusals_data()
    {
        QTest::addColumn<SensorBox>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("interval") << SensorBox::TXTtimerSet2 << QStringLiteral("1s")
                                  << QStringLiteral("定时时长必须是0到65535之间的整数（毫秒）");
        QTest::newRow("address") << SensorBox::txtSta << QStringLiteral("300")
                                 << QStringLiteral("设备地址必须是0到255之间的数字");
    }
    void readAll_refusals()
    {
        QFETCH(SensorBox, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        f->form.setText(box, text);
        f->form.setText(SensorBox::TXTsensorID, QStringLiteral("9"));
        f->reader.readAllSerials();
        QCOMPARE(f->noticeTexts(), QStringList{message});
        QVERIFY(!f->reader.readAllRunning());
        QVERIFY(f->written().isEmpty());
        QCOMPARE(f->box(SensorBox::TXTsensorID), QStringLiteral("9"));
    }

    void readAll_intervalZeroStaysIdle()
    {
        f->form.setText(SensorBox::TXTtimerSet2, QStringLiteral("0"));
        f->reader.readAllSerials();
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
        f->reader.startAutoInput();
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
        f->link.device().responder = [](const QByteArray &) { return hex("01 22 08 10 FF 0A 12 34 56 78 9C BF 9B"); };
        f->reader.startAutoInput();
        f->settle();
        QCOMPARE(f->link.status().replies.size(), 1);
        QVERIFY(f->lines.isEmpty());
    }

    // Refused while a run holds the line: the box keeps its sensor, and the
    // answer still due to the identify before is labelled with that
    // identify's sensor.
    void identify_refusedWhileARunHoldsTheLine()
    {
        const QByteArray found = sound("01 22 08 28 FF 0A 12 34 56 78 9C 00 00");
        f->answerWith([found](const QByteArray &request) {
            return std::pair{std::uint8_t(request[1]) == 0x22 ? found : QByteArray(), 50};
        });
        f->form.setText(SensorBox::txtSensorReadID, QStringLiteral("3"));
        f->reader.startAutoInput();
        QCOMPARE(f->box(SensorBox::txtSensorReadID), QStringLiteral("4"));
        // A read-all whose first request is a minute away holds the line.
        f->form.setText(SensorBox::TXTtimerSet2, QStringLiteral("60000"));
        f->reader.readAllSerials();
        QVERIFY(f->reader.readAllRunning());
        QSignalSpy refused(&f->link.link(), &CommandLink::refusedBusy);
        f->reader.startAutoInput();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(f->written().size(), 1);
        QCOMPARE(f->box(SensorBox::txtSensorReadID), QStringLiteral("4"));
        QTRY_COMPARE(f->lines, QStringList{QStringLiteral("传感器编号:3序列号为：28 FF 0A 12 34 56 78 9C ")});
        f->reader.stopReadAll();
    }

    void identify_refusals()
    {
        f->form.setText(SensorBox::txtObjStationID, QStringLiteral("abc"));
        f->reader.startAutoInput();
        f->form.setText(SensorBox::txtObjStationID, QStringLiteral("1"));
        f->form.setText(SensorBox::txtSensorReadID, QStringLiteral("256"));
        f->reader.startAutoInput();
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
        f->reader.searchSensors();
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
        f->reader.readNextSerial();
        QCOMPARE(f->link.status().lamp, Lamp::NotConnected);
        QCOMPARE(f->box(SensorBox::TXTsensorID), QStringLiteral("2"));
        QVERIFY(f->written().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SerialReaderTest)
#include "tst_serialreader.moc"
