#include "link/frame.h"
#include "sensorfixture.h"
#include "support/hex.h"

#include <QTest>

using namespace vetrel;
using sensortest::overdue;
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
    PutCrc(r, int(r.size()) - 1);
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
    void tick()
    {
        f->writer.Timer5_Timer();
        f->settle();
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
            << written << QStringLiteral("成功写入03#序列号:") + RenderReceived(written.mid(3)).trimmed();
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
        f->writer.cmdFirst_Click();
        QCOMPARE(f->box(SensorBox::txtObjSensorid), QStringLiteral("1"));
        QCOMPARE(writtenSensors(), QList<int>{1});
        QCOMPARE(f->form.serial[1], QStringLiteral("01"));
    }

    void writeFirst_withoutAList()
    {
        make(30, -1);
        f->writer.cmdFirst_Click();
        QVERIFY(f->written().isEmpty());
        QVERIFY(f->notices.isEmpty());
    }

    // serialList(1) with fewer than eight parts: said, nothing written.
    void writeFirst_shortSerial()
    {
        make(30, -1);
        f->writer.importContent("2\r\n\"28 FF\"\r\n\"28 FF 0A 12 34 56 78 9C\"\r\n");
        f->notices.clear();
        f->writer.cmdFirst_Click();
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
        f->writer.cmdWriteNext_Click();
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
        QTest::addColumn<int>("ticks"); // ticks until "操作结束"
        QTest::addColumn<int>("lastWritten");
        QTest::newRow("maxSensors 6, 4 listed: ends at the fifth tick") << 6 << 4 << 5 << 4;
        QTest::newRow("4 of 4") << 4 << 4 << 5 << 4;
        QTest::newRow("maxSensors 3 of 10 listed") << 3 << 10 << 4 << 3;
        QTest::newRow("40 listed, maxSensors 40: ends after 30") << 40 << 40 << 30 << 30;
        QTest::newRow("nothing listed: the first tick ends it") << 8 << 0 << 1 << 0;
    }
    void run()
    {
        QFETCH(int, maxSensors);
        QFETCH(int, listed);
        QFETCH(int, ticks);
        QFETCH(int, lastWritten);
        make(qint16(maxSensors), listed);
        f->form.setText(SensorBox::txtObjSensorid, QStringLiteral("9"));
        f->writer.cmdWriteAllSn_Click();
        QCOMPARE(f->box(SensorBox::txtObjSensorid), QStringLiteral("1"));
        QCOMPARE(f->noticeTexts(),
                 listed == 0 ? QStringList{QStringLiteral("请按正确的格式，先导入正确的传感器序列号")} : QStringList{});
        f->notices.clear();
        QVERIFY(f->writer.writeAllRunning());
        for (int i = 1; i < ticks; ++i) {
            tick();
            QVERIFY2(f->writer.writeAllRunning(), qPrintable(QStringLiteral("ended at tick %1").arg(i)));
        }
        tick();
        QVERIFY(!f->writer.writeAllRunning());
        QCOMPARE(f->notices.size(), 1);
        QCOMPARE(f->notices[0].text, QStringLiteral("操作结束"));
        QVERIFY(f->notices[0].withCancel);
        QList<int> expected;
        for (int k = 1; k <= lastWritten; ++k)
            expected << k;
        QCOMPARE(writtenSensors(), expected);
        QCOMPARE(f->lines.size(), lastWritten);
        if (lastWritten > 0)
            QVERIFY(
                f->lines.last().startsWith(QStringLiteral("成功写入%1#").arg(lastWritten, 2, 10, QLatin1Char('0'))));
    }

    // A missing serial in the list is reported beside the written ones and
    // the run goes on.
    void run_skipsSerialsItCannotWrite()
    {
        make(4, -1);
        f->writer.importContent("4\r\n\"" + serialOf(1).toLatin1() + "\"\r\n\"\"\r\n\"28 ZZ 00 00 00 00 00 00\"\r\n\"" +
                                serialOf(4).toLatin1() + "\"\r\n");
        f->lines.clear();
        f->writer.cmdWriteAllSn_Click();
        for (int i = 0; i < 5; ++i)
            tick();
        QCOMPARE(writtenSensors(), (QList<int>{1, 4}));
        QCOMPARE(f->lines.size(), 4);
        QCOMPARE(f->lines[1], QStringLiteral("传感器2的序列号不足8个字节，未写入"));
        QCOMPARE(f->lines[2], QStringLiteral("传感器3未写入：序列号第2个字节必须是00到FF之间的十六进制数"));
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("操作结束")});
    }

    // A write that was not answered is sent again, the same bytes, three
    // tries in all; then the run stops naming the sensor.
    void run_lostReplies()
    {
        make(8, 8);
        f->writer.cmdWriteAllSn_Click();
        tick();
        m_answer = false;
        tick();
        tick();
        QCOMPARE(writtenSensors(), (QList<int>{1, 2}));
        QVERIFY(overdue(f->writer.replyTimer()));
        QVERIFY(overdue(f->writer.replyTimer()));
        QCOMPARE(writtenSensors(), (QList<int>{1, 2, 2, 2}));
        QCOMPARE(f->written()[3], f->written()[1]);
        QVERIFY(overdue(f->writer.replyTimer()));
        QVERIFY(!f->writer.writeAllRunning());
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("传感器2的序列号写入无应答（已试3次），自动写入已停止")});
    }

    // A write that was answered, even with a failure, is not sent again.
    void run_answeredFailureIsNotRepeated()
    {
        make(8, 8);
        f->link.device().responder = [](const QByteArray &) { return sound("01 22 00 FF FF FF FF FF FF FF FF 00 00"); };
        f->writer.cmdWriteAllSn_Click();
        tick();
        QVERIFY(!f->writer.replyTimer().isActive());
        tick();
        QCOMPARE(writtenSensors(), (QList<int>{1, 2}));
        QCOMPARE(f->lines, (QStringList{QStringLiteral("写入1 #序列号失败或序列号不正确"),
                                        QStringLiteral("写入2 #序列号失败或序列号不正确")}));
    }

    void run_stop()
    {
        make(8, 8);
        f->writer.cmdWriteAllSn_Click();
        tick();
        f->writer.cmdStopWrite_Click();
        QVERIFY(!f->writer.writeAllRunning());
        QVERIFY(f->notices.isEmpty());
        QCOMPARE(f->box(SensorBox::txtObjSensorid), QStringLiteral("2"));
    }

    void run_refusals()
    {
        make(8, 8);
        f->form.setText(SensorBox::txtTimer5, QStringLiteral("2 s"));
        f->writer.cmdWriteAllSn_Click();
        QVERIFY(!f->writer.writeAllRunning());
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("定时时长必须是0到65535之间的整数（毫秒）")});

        f->notices.clear();
        f->form.setText(SensorBox::txtTimer5, QStringLiteral("60000"));
        f->writer.cmdWriteAllSn_Click();
        f->form.setText(SensorBox::txtObjStationID, QStringLiteral("999"));
        tick();
        QVERIFY(!f->writer.writeAllRunning());
        QCOMPARE(f->noticeTexts(), QStringList{QStringLiteral("设备地址必须是0到255之间的数字")});
        QVERIFY(f->written().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SerialWriterTest)
#include "tst_serialwriter.moc"
