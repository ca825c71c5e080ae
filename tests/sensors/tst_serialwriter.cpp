#include "link/frame.h"
#include "sensorfixture.h"
#include "support/hex.h"

#include <QTest>

using namespace vetrel;
using sensortest::SensorFixture;
using vetrel::test::hex;
using vetrel::test::sound;

namespace {

QString serialOf(int k)
{
    return QStringLiteral("28 %1 10 11 12 13 14 15").arg(FormatHex(std::uint8_t(k)));
}

// A serial-number file of count entries, serialOf(k) for sensor k.
QByteArray fileOf(int count)
{
    QByteArray content = QByteArray::number(count) + "\r\n";
    for (int k = 1; k <= count; ++k)
        content += "\"" + serialOf(k).toLatin1() + "\"\r\n";
    return content;
}

int sensorOf(const QByteArray &request)
{
    return request.size() > 3 && std::uint8_t(request[1]) == 0x22 ? std::uint8_t(request[3]) : -1;
}

// The recorder confirms a write by echoing the serial after 01 22 08.
QByteArray confirmation(const QByteArray &request)
{
    QByteArray r = hex("01 22 08") + request.mid(4, 8);
    putCrc(r, int(r.size()) - 1);
    return r;
}

} // namespace

// Writing serial numbers: WriteSensorID, first, next, the timed run and its
// stop, and the reply check, over the link on the fake serial device.
class SerialWriterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SensorFixture> f;
    bool m_answer = true;

    void make(qint16 maxSensors, int listed)
    {
        f = std::make_unique<SensorFixture>(maxSensors);
        m_answer = true;
        f->link.device().responder = [this](const QByteArray &request) {
            return m_answer ? confirmation(request) : QByteArray();
        };
        if (listed >= 0) {
            f->writer.importContent(fileOf(listed));
            f->lines.clear();
            f->notices.clear();
        }
    }
    QList<int> writtenSensors() const
    {
        QList<int> sensors;
        for (const QByteArray &w : f->written())
            sensors << sensorOf(w);
        return sensors;
    }

private slots:
    void writeSensorID_defaults()
    {
        make(30, -1);
        f->link.device().inject(hex("01 02")); // an earlier frame in txtState
        QVERIFY(!f->link.status().received.isEmpty());
        QVERIFY(f->writer.WriteSensorID());
        QVERIFY(f->link.status().received.isEmpty());
        QCOMPARE(f->written(), QByteArrayList{hex("01 22 0C 01 40 00 00 00 00 00 00 00 F0 26")});
        QCOMPARE(f->link.status().command, QStringLiteral("01 22 0C 01 40 00 00 00 00 00 00 00 F0 26 "));
        QCOMPARE(f->link.link().pendingCommand(), Command::SerialWrite);
        QCOMPARE(f->link.link().inputLimit(), SerialWriteInputLimit);
        QCOMPARE(f->link.transport().rThreshold(), SerialWriteThreshold);
        QCOMPARE(f->link.status().lamp, Lamp::Yellow);
        QVERIFY(f->link.status().started.isEmpty());
    }

    void writeReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("line");
        const QByteArray written = sound("01 22 08 28 FF 0A 12 34 56 78 9C 00 00");
        QTest::newRow("success for sensor 3")
            << written << QStringLiteral("成功写入03#序列号:") + renderReceived(written.mid(3)).trimmed();
        // The refusal: 00 and eight FF bytes in place of the code.
        QTest::newRow("refused") << sound("01 22 00 FF FF FF FF FF FF FF FF 00 00")
                                 << QStringLiteral("写入3 #序列号失败或序列号不正确");
    }
    void writeReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, line);
        make(30, -1);
        f->link.device().responder = [reply](const QByteArray &) { return reply; };
        f->form.setText(SensorBox::txtObjSensorid, QStringLiteral("3"));
        QVERIFY(f->writer.WriteSensorID());
        f->settle();
        QCOMPARE(f->lines, QStringList{line});
    }

    void writeSensorID_refusals_data()
    {
        QTest::addColumn<int>("box");      // serial box index, -1: none
        QTest::addColumn<QString>("text"); // for that box, or for the sensor number
        QTest::addColumn<QString>("message");
        const QString third = QStringLiteral("传感器1未写入：序列号第3个字节必须是00到FF之间的十六进制数");
        QTest::newRow("box empty") << 2 << QString() << third;
        QTest::newRow("box not hex") << 2 << QStringLiteral("G1") << third;
        QTest::newRow("box above FF") << 2 << QStringLiteral("100") << third;
        QTest::newRow("sensor 256") << -1 << QStringLiteral("256")
                                    << QStringLiteral("传感器序号必须是0到255之间的数字");
        QTest::newRow("sensor -1") << -1 << QStringLiteral("-1") << QStringLiteral("传感器序号必须是0到255之间的数字");
    }
    void writeSensorID_refusals()
    {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        make(30, -1);
        const Command pendingBefore = f->link.link().pendingCommand();
        if (box >= 0)
            f->form.serial[std::size_t(box)] = text;
        else
            f->form.setText(SensorBox::txtObjSensorid, text);
        QVERIFY(!f->writer.WriteSensorID());
        QCOMPARE(f->noticeTexts(), QStringList{message});
        QVERIFY(f->written().isEmpty());
        QCOMPARE(f->link.link().pendingCommand(), pendingBefore);
    }

    void writeFirst()
    {
        make(30, 3);
        f->form.setText(SensorBox::txtObjSensorid, QStringLiteral("7"));
        f->form.serial = {};
        f->writer.writeFirstSerial();
        QCOMPARE(f->box(SensorBox::txtObjSensorid), QStringLiteral("1"));
        QCOMPARE(writtenSensors(), QList<int>{1});
        QCOMPARE(f->form.serial[1], QStringLiteral("01"));
    }

    // Nothing to write for sensor 1: said, as the other write commands say
    // it, and nothing is sent.
    void writeFirst_withoutAList_data()
    {
        QTest::addColumn<QByteArray>("file"); // imported first; empty: none
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing imported") << QByteArray() << QStringLiteral("请按正确的格式，先导入正确的传感器序列号");
        QTest::newRow("sensor 1 never read") << QByteArray("2\r\n\"\"\r\n\"28 FF 0A 12 34 56 78 9C\"\r\n")
                                             << QStringLiteral("传感器1的序列号不足8个字节，未写入");
    }
    void writeFirst_withoutAList()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        make(30, -1);
        if (!file.isEmpty())
            f->writer.importContent(file);
        f->notices.clear();
        f->form.setText(SensorBox::txtObjSensorid, QStringLiteral("7"));
        f->writer.writeFirstSerial();
        QVERIFY(f->written().isEmpty());
        QCOMPARE(f->noticeTexts(), QStringList{message});
        QCOMPARE(f->box(SensorBox::txtObjSensorid), QStringLiteral("1"));
    }

    // serialList(1) with fewer than eight parts: said, nothing written.
    void writeFirst_shortSerial()
    {
        make(30, -1);
        f->writer.importContent("2\r\n\"28 FF\"\r\n\"28 FF 0A 12 34 56 78 9C\"\r\n");
        f->notices.clear();
        f->writer.writeFirstSerial();
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("传感器1的序列号不足8个字节，未写入")});
        QVERIFY(f->written().isEmpty());
    }

    void writeNext_data()
    {
        QTest::addColumn<int>("maxSensors");
        QTest::addColumn<int>("listed"); // serialCount, -1: nothing imported
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("written"); // sensor, -1: none
        QTest::addColumn<QString>("message");
        QTest::newRow("2 writes 3") << 8 << 8 << QStringLiteral("2") << QStringLiteral("3") << 3 << QString();
        // Each wrap to sensor 1 is said.
        QTest::newRow("at maxSensors") << 8 << 8 << QStringLiteral("8") << QStringLiteral("1") << -1
                                       << QStringLiteral("已超过最大传感器数 8，传感器序号回到 1，本次未写入");
        QTest::newRow("past serialCount") << 8 << 4 << QStringLiteral("4") << QStringLiteral("1") << 1
                                          << QStringLiteral("序列号列表只有 4 个，已回到第 1 个传感器写入");
        QTest::newRow("no list") << 8 << -1 << QStringLiteral("2") << QStringLiteral("3") << -1
                                 << QStringLiteral("请按正确的格式，先导入正确的传感器序列号");
        QTest::newRow("100 of 120") << 120 << 128 << QStringLiteral("100") << QStringLiteral("101") << 101 << QString();
        QTest::newRow("at 101") << 120 << 128 << QStringLiteral("101") << QStringLiteral("101") << -1
                                << QStringLiteral("写操作结束");
        QTest::newRow("not a number") << 8 << 8 << QStringLiteral("x") << QStringLiteral("x") << -1
                                      << QStringLiteral("传感器序号必须是0到255之间的数字");
    }
    void writeNext()
    {
        QFETCH(int, maxSensors);
        QFETCH(int, listed);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, written);
        QFETCH(QString, message);
        make(qint16(maxSensors), listed);
        f->form.setText(SensorBox::txtObjSensorid, before);
        f->writer.writeNextSerial();
        QCOMPARE(f->box(SensorBox::txtObjSensorid), after);
        QCOMPARE(writtenSensors(), written < 0 ? QList<int>{} : QList<int>{written});
        QCOMPARE(f->noticeTexts(), message.isEmpty() ? QStringList{} : QStringList{message});
        if (written > 0) {
            QCOMPARE(f->written()[0].mid(4, 8), hex(serialOf(written).toLatin1()));
            f->settle();
            QCOMPARE(f->lines.size(), 1);
            QVERIFY(f->lines[0].startsWith(QStringLiteral("成功写入%1#序列号:").arg(written, 2, 10, QLatin1Char('0'))));
        }
    }

    // The run writes 1 to the smallest of maxSensors, serialCount and 30.
    void run_data()
    {
        QTest::addColumn<int>("maxSensors");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("lastWritten");
        QTest::newRow("maxSensors 6, 4 listed") << 6 << 4 << 4;
        QTest::newRow("4 of 4") << 4 << 4 << 4;
        QTest::newRow("maxSensors 3 of 10 listed") << 3 << 10 << 3;
        QTest::newRow("40 listed, maxSensors 40: ends after 30") << 40 << 40 << 30;
    }
    void run()
    {
        QFETCH(int, maxSensors);
        QFETCH(int, listed);
        QFETCH(int, lastWritten);
        make(qint16(maxSensors), listed);
        f->form.setText(SensorBox::txtObjSensorid, QStringLiteral("9"));
        f->writer.writeAllSerials();
        QCOMPARE(f->box(SensorBox::txtObjSensorid), QStringLiteral("1"));
        QVERIFY(f->writer.writeAllRunning());
        QCOMPARE(f->writer.run().pacingTimer()->objectName(), QStringLiteral("Timer5"));
        QVERIFY(SensorFixture::waitForEnd(f->writer.run()));
        QCOMPARE(f->notices.size(), 1);
        QCOMPARE(f->notices[0].text, QStringLiteral("操作结束"));
        QVERIFY(f->notices[0].withCancel);
        QList<int> expected;
        for (int k = 1; k <= lastWritten; ++k)
            expected << k;
        QCOMPARE(writtenSensors(), expected);
        QCOMPARE(f->lines.size(), lastWritten);
        QVERIFY(f->lines.last().startsWith(QStringLiteral("成功写入%1#").arg(lastWritten, 2, 10, QLatin1Char('0'))));
        // The byte boxes show the serial written last.
        QCOMPARE(f->form.serial[1], FormatHex(std::uint8_t(lastWritten)));
        QCOMPARE(f->statuses.size(), 1);
        QVERIFY2(f->statuses[0].startsWith(
                     QStringLiteral("自动写入完成：已写入%1个（成功%1个，失败0个），用时").arg(lastWritten)),
                 qPrintable(f->statuses[0]));
    }

    // Without a list the run is refused once; nothing is written.
    void run_withoutAList()
    {
        make(8, 0);
        f->writer.writeAllSerials();
        QVERIFY(!f->writer.writeAllRunning());
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("请按正确的格式，先导入正确的传感器序列号")});
        QVERIFY(f->written().isEmpty());
    }

    // A serial in the list that cannot be written is reported beside the
    // written ones, in its place, and the run goes on.
    void run_skipsSerialsItCannotWrite()
    {
        make(5, -1);
        f->writer.importContent("5\r\n\"\"\r\n\"" + serialOf(2).toLatin1() +
                                "\"\r\n\"\"\r\n\"28 ZZ 00 00 00 00 00 00\"\r\n\"" + serialOf(5).toLatin1() + "\"\r\n");
        f->lines.clear();
        f->notices.clear();
        f->writer.writeAllSerials();
        QVERIFY(SensorFixture::waitForEnd(f->writer.run()));
        QCOMPARE(writtenSensors(), (QList<int>{2, 5}));
        QCOMPARE(f->lines.size(), 5);
        QCOMPARE(f->lines[0], QStringLiteral("传感器1的序列号不足8个字节，未写入"));
        QVERIFY(f->lines[1].startsWith(QStringLiteral("成功写入02#")));
        QCOMPARE(f->lines[2], QStringLiteral("传感器3的序列号不足8个字节，未写入"));
        QCOMPARE(f->lines[3], QStringLiteral("传感器4未写入：序列号第2个字节必须是00到FF之间的十六进制数"));
        QVERIFY(f->lines[4].startsWith(QStringLiteral("成功写入05#")));
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("操作结束")});
    }

    // Replies lost, late beyond the repeat time, or a refusal: each answer
    // is reported under the sensor it answers, a late confirmation never as
    // the next sensor's success, an answered write is never sent again, and
    // the run says how it ended. answers lists the delay of each reply to
    // sensor.try in ms (-1: none), "refused" for a recorder that refuses
    // that sensor's serial, and sensor.try=exception for its exception frame
    // at once.
    void run_faults_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QList<int>>("requested"); // the sensor of each write
        QTest::addColumn<QStringList>("lines");    // s: success, f: failure, for sensors 1 up
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("status"); // the start of the status line
        const int late = SensorFixture::RepeatMs + 100;
        const QString done = QStringLiteral("操作结束");
        const QString allWritten = QStringLiteral("自动写入完成：已写入3个（成功3个，失败0个），用时");
        const QString oneFailed = QStringLiteral("自动写入完成：已写入3个（成功2个，失败1个），用时");
        const QString noReply =
            QStringLiteral("传感器2的序列号写入无应答（已试3次），自动写入已停止；已写入1个（成功1个，失败0个）");
        QTest::newRow("clean") << QString() << QList<int>{1, 2, 3} << QStringList{"s", "s", "s"} << done << allWritten;
        QTest::newRow("sensor 2 never answers") << QStringLiteral("2.1=-1 2.2=-1 2.3=-1") << QList<int>{1, 2, 2, 2}
                                                << QStringList{"s"} << noReply << noReply;
        // An exception ends the run at once; the message counts the writes
        // that went out.
        const QString exception = QStringLiteral("传感器2的序列号写入应答有误（设备返回异常码 "
                                                 "02，已试%1次），自动写入已停止；已写入1个（成功1个，失败0个）");
        QTest::newRow("sensor 2 answers an exception") << QStringLiteral("2.1=exception") << QList<int>{1, 2}
                                                       << QStringList{"s"} << exception.arg(1) << exception.arg(1);
        QTest::newRow("sensor 2 answers an exception when asked again")
            << QStringLiteral("2.1=-1 2.2=exception") << QList<int>{1, 2, 2} << QStringList{"s"} << exception.arg(2)
            << exception.arg(2);
        QTest::newRow("sensor 2 refused, not sent again")
            << QStringLiteral("2=refused") << QList<int>{1, 2, 3} << QStringList{"s", "f", "s"} << done << oneFailed;
        // Sensor 1's confirmation comes after its repeat was answered and
        // sensor 2, refused, was asked: sensor 2 is a failure.
        QTest::newRow("sensor 1's late confirmation, sensor 2 refused")
            << QStringLiteral("1.1=%1 1.2=0 2.1=%2 2=refused").arg(late * 2).arg(late) << QList<int>{1, 1, 2, 2, 3}
            << QStringList{"s", "f", "s"} << done << oneFailed;
        QTest::newRow("every first answer late")
            << QStringLiteral("1.1=%1 2.1=%1 3.1=%1").arg(late) << QList<int>{1, 1, 2, 2, 3, 3}
            << QStringList{"s", "s", "s"} << done << allWritten;
    }
    void run_faults()
    {
        QFETCH(QString, answers);
        QFETCH(QList<int>, requested);
        QFETCH(QStringList, lines);
        QFETCH(QString, notice);
        QFETCH(QString, status);
        make(3, 3);
        QMap<QString, QString> plan;
        for (const QString &entry : answers.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            plan[entry.section(QLatin1Char('='), 0, 0)] = entry.section(QLatin1Char('='), 1);
        QMap<int, int> tries;
        f->answerWith([&](const QByteArray &request) {
            const int k = sensorOf(request);
            const QString key = QStringLiteral("%1.%2").arg(k).arg(++tries[k]);
            if (plan.value(key) == QLatin1String("exception"))
                return std::pair{sound("01 A2 02 00 00"), 0};
            const QByteArray reply = plan.value(QString::number(k)) == QLatin1String("refused")
                                         ? sound("01 22 00 FF FF FF FF FF FF FF FF 00 00")
                                         : confirmation(request);
            return std::pair{reply, plan.value(key, QStringLiteral("0")).toInt()};
        });
        f->writer.writeAllSerials();
        QVERIFY(SensorFixture::waitForEnd(f->writer.run()));
        QTest::qWait(3 * SensorFixture::RepeatMs);
        QCOMPARE(writtenSensors(), requested);
        QCOMPARE(f->noticeTexts(), QStringList{notice});
        QStringList expected;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const int k = int(i) + 1;
            // A success shows the serial the recorder echoed: sensor k's own.
            expected << (lines[i] == QLatin1String("s")
                             ? QStringLiteral("成功写入%1#序列号:").arg(k, 2, 10, QLatin1Char('0')) + serialOf(k) +
                                   QLatin1Char(' ')
                             : QStringLiteral("写入%1 #序列号失败或序列号不正确").arg(k));
        }
        QCOMPARE(f->lines.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(f->lines[i].startsWith(expected[i]), qPrintable(f->lines[i]));
        QCOMPARE(f->statuses.size(), 1);
        QVERIFY2(f->statuses[0].startsWith(status), qPrintable(f->statuses[0]));
    }

    // Stopped while a write is unanswered: no message, the status line says
    // what was written, and nothing more is sent.
    void run_stop()
    {
        make(8, 8);
        QObject scope;
        QObject::connect(&f->writer.run(), &RequestRun::requested, &scope, [this](qint64 item) {
            if (item == 2)
                f->writer.stopWriting();
        });
        f->writer.writeAllSerials();
        QVERIFY(SensorFixture::waitForEnd(f->writer.run()));
        QVERIFY(f->notices.isEmpty());
        QCOMPARE(f->statuses, QStringList{QStringLiteral("自动写入已停止；已写入1个（成功1个，失败0个）")});
        QTest::qWait(3 * SensorFixture::RepeatMs);
        QCOMPARE(writtenSensors(), (QList<int>{1, 2}));
        // The answer to the write on its way is still reported, under its sensor.
        QCOMPARE(f->lines.size(), 2);
        QVERIFY(f->lines[1].startsWith(QStringLiteral("成功写入02#")));
    }

    // Refused before anything is written; a write by hand during the run is
    // refused as the line is busy.
    void run_refusals()
    {
        make(8, 8);
        f->form.setText(SensorBox::txtTimer5, QStringLiteral("2 s"));
        f->writer.writeAllSerials();
        f->form.setText(SensorBox::txtTimer5, QStringLiteral("1"));
        f->form.setText(SensorBox::txtObjStationID, QStringLiteral("999"));
        f->writer.writeAllSerials();
        QVERIFY(!f->writer.writeAllRunning());
        QCOMPARE(f->noticeTexts(), (QStringList{QStringLiteral("定时时长必须是0到65535之间的整数（毫秒）"),
                                                QStringLiteral("设备地址必须是0到255之间的数字")}));
        QVERIFY(f->written().isEmpty());

        f->notices.clear();
        f->form.setText(SensorBox::txtObjStationID, QStringLiteral("1"));
        f->writer.writeAllSerials();
        QVERIFY(f->writer.writeAllRunning());
        f->writer.writeNextSerial();
        f->writer.writeFirstSerial();
        QVERIFY(!f->writer.WriteSensorID());
        QCOMPARE(f->noticeTexts(), QStringList(3, lineBusyText()));
        f->writer.stopWriting();
    }
};

QTEST_GUILESS_MAIN(SerialWriterTest)
#include "tst_serialwriter.moc"
