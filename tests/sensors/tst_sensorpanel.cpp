/*
 * Runs the program's window against a fake recorder and works the sensor panels as a user would,
 * by typing into named controls and clicking them. start() builds a fresh ProgramFixture from a
 * ModSet.set line and lets recorderReply answer the frames the program writes; cleanup() drops it
 * after each test, so start() has to come first in a test. The outcome is read from written(),
 * from boxes, lamps and labels, and from f->dialogs, which records the messages shown. Answers to
 * dialogs are queued before the click that opens them. Replies and timer runs need the event loop,
 * hence settle() and the QTRY waits.
 */
#include "link/frame.h"
#include "sensors/serialreader.h"
#include "sensors/serialwriter.h"
#include "support/programfixture.h"
#include "ui/lampstack.h"
#include "ui/progressbox.h"
#include "ui/widgets.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::ProgramFixture;
using vetrel::test::sound;

namespace {

// The serial number the fake recorder holds for sensor k; byte 2 is 0x0A,
// which must show as "0A".
QByteArray serialBytesOf(int k)
{
    // Only byte 1 depends on k, which makes the serials of different sensors distinct: k = 3 gives
    // 28 03 0A 31 32 33 34 B7. The last byte stays B7 whatever k is.
    return hex("28 00 0A 31 32 33 34 B7").replace(1, 1, QByteArray(1, char(k)));
}
QString serialTextOf(int k)
{
    return QString::fromLatin1(serialBytesOf(k).toHex(' ').toUpper());
}

QByteArray withCrc(QByteArray frame)
{
    // The size is taken after the two CRC bytes have been added, so size - 3 is the index of the
    // last data byte. For the four bytes FA 25 01 05 the frame grows to six and putCrc gets 3,
    // which leaves bytes 4 and 5 for the CRC.
    frame.resize(frame.size() + 2);
    putCrc(frame, int(frame.size()) - 3);
    return frame;
}

// A recorder that knows the sensors 1 to 30: serial reads, identify,
// search (5 found) and writes, which it confirms by echoing the serial.
QByteArray recorderReply(const QByteArray &request)
{
    // Bytes 0 to 3 are read below without a further check, so shorter requests are turned away
    // here. An empty result stands for no reply.
    if (request.size() < 8)
        return {};
    const char address = request[0];
    const int sensor = std::uint8_t(request[3]);
    if (request[1] == char(0x23))
        return withCrc(QByteArray(1, address) + hex("23 08") + serialBytesOf(sensor));
    if (request[1] == char(0x22) && request[2] == char(0x01))
        return withCrc(QByteArray(1, address) + hex("22 08") + serialBytesOf(sensor));
    // Identify and write share function 22, and byte 2 tells them apart. The serial of a write
    // request is in bytes 4 to 11, hence the 12 bytes needed before mid(4, 8). The echo puts it at
    // byte 3 of the reply, where its first byte 28 confirms the write.
    if (request[1] == char(0x22) && request[2] == char(0x0C) && request.size() >= 12)
        return withCrc(QByteArray(1, address) + hex("22 08") + request.mid(4, 8));
    // The cast matters for FA: where char is signed, request[0] would be -6 and would not equal
    // 0xFA.
    if (std::uint8_t(request[0]) == 0xFA && request[1] == char(0x25))
        return withCrc(hex("FA 25 01 05"));
    return {};
}

// A serial-number file of count entries, serialTextOf(k) for sensor k.
QByteArray fileOf(int count)
{
    QByteArray content = QByteArray::number(count) + "\r\n";
    for (int k = 1; k <= count; ++k)
        content += "\"" + serialTextOf(k).toLatin1() + "\"\r\n";
    return content;
}

} // namespace

// The four sensor panels through their controls in the window, on a fake
// recorder, with the file dialogs and message boxes answered by the test.
class SensorPanelTest : public QObject {
    Q_OBJECT

    static constexpr int Wait = 10000; // ms, a generous bound, not a target

    // Holds the running program for one test. It is null until start() and again after cleanup().
    std::unique_ptr<ProgramFixture> f;

    // The tests rely on the first three fields of modSet: number of channels, station address and
    // number of sensors. "1,1,30,1" is one channel, address 1 and 30 sensors; the default has 2
    // sensors. The file must be in place before f->start(), because the window takes its first
    // values from it.
    void start(const QByteArray &modSet = "1,1,2,2\r\n")
    {
        f = std::make_unique<ProgramFixture>();
        f->setFile(QStringLiteral("ModSet.set"), modSet);
        QVERIFY(f->start());
        QVERIFY(f->transport().portOpen());
        f->device().responder = recorderReply;
    }
    // Handling one event can queue another, so the queue is worked through several times and not
    // just once.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    QLineEdit *box(const QString &name) { return f->find<QLineEdit>(name); }
    void type(const QString &name, const QString &text) { box(name)->setText(text); }
    QString sn() { return f->find<QPlainTextEdit>(QStringLiteral("txtSn"))->toPlainText(); }
    QString state() { return f->find<QPlainTextEdit>(QStringLiteral("txtState"))->toPlainText(); }
    QString command() { return box(QStringLiteral("txtCommand"))->text(); }
    QByteArrayList &written() { return f->device().written; }
    QTimer *timer(const char *name) { return f->find<QTimer>(QLatin1String(name)); }
    QString txtFolder() const { return f->dir().filePath(QStringLiteral("txt")); }
    QString inTxt(const QString &name) const { return QDir(txtFolder()).filePath(name); }
    // Imports content through the open dialog.
    void import(const QByteArray &content)
    {
        QDir().mkpath(txtFolder());
        QFile file(inTxt(QStringLiteral("import.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        // The file is closed by now, so its content is complete when the program opens it. Its
        // name is queued before the click because the open dialog takes its answer from this
        // queue.
        f->dialogs.files.enqueue(file.fileName());
        f->click(QStringLiteral("cmdOpenFile"));
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Qt Test calls this after each test slot and each data row, also after a failed one, so no
    // window or timer lives on into the next.
    void cleanup() { f.reset(); }

    void controls_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text"); // caption of a button, default of a box
        const QString f9 = QStringLiteral("Frame9"), f19 = QStringLiteral("Frame19"), f16 = QStringLiteral("Frame16"),
                      f21 = QStringLiteral("Frame21");
        const QList<std::array<QString, 3>> rows = {
            {f9, QStringLiteral("txtSensorReadID"), QStringLiteral("1")},
            {f9, QStringLiteral("cmdAutoInput"), QStringLiteral("识别")},
            {f9, QStringLiteral("cmdAutoSearch"), QStringLiteral("自动搜索")},
            {f9, QStringLiteral("Label2_10"), QStringLiteral("操作前请确保传感器已接入到需要操作的设备指定通道")},
            {f19, QStringLiteral("TXTsensorID"), QStringLiteral("1")},
            {f19, QStringLiteral("TXTtimerSet2"), QStringLiteral("1000")},
            {f19, QStringLiteral("cmdReadSensorID"), QStringLiteral("读序列号")},
            {f19, QStringLiteral("cmdReadAllSN"), QStringLiteral("读全部序列号")},
            {f19, QStringLiteral("cmdStopReadSN"), QStringLiteral("停止读取")},
            {f16, QStringLiteral("txtSenseSn_0"), QStringLiteral("40")},
            {f16, QStringLiteral("txtSenseSn_7"), QStringLiteral("0")},
            {f16, QStringLiteral("txtObjSensorid"), QStringLiteral("01")},
            {f16, QStringLiteral("txtTimer5"), QStringLiteral("2000")},
            {f16, QStringLiteral("txtInSN"), QString()},
            {f16, QStringLiteral("cmdFirst"), QStringLiteral("手动写入第一个")},
            {f16, QStringLiteral("cmdWriteNext"), QStringLiteral("手动写入下一个")},
            {f16, QStringLiteral("cmdWriteAllSn"), QStringLiteral("自动写入")},
            {f16, QStringLiteral("cmdStopWrite"), QStringLiteral("停止写入")},
            {f21, QStringLiteral("cmdOpenFile"), QStringLiteral("导入序列号")},
            {f21, QStringLiteral("cmdSaveSn"), QStringLiteral("保存序列号")},
            {f21, QStringLiteral("cmdClearSn"), QStringLiteral("清空序列号")},
        };
        for (const auto &[frame, name, text] : rows)
            QTest::newRow(qPrintable(name)) << frame << name << text;
    }
    void controls()
    {
        QFETCH(QString, frame);
        QFETCH(QString, name);
        QFETCH(QString, text);
        start();
        auto *group = f->find<QGroupBox>(frame);
        QVERIFY(group);
        // Looking inside the group, and not in the whole window, makes the test fail when a
        // control exists but sits in another frame.
        QWidget *control = group->findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        if (auto *button = qobject_cast<QPushButton *>(control))
            QCOMPARE(button->text(), text);
        else if (auto *label = qobject_cast<QLabel *>(control))
            QCOMPARE(label->text(), text);
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            QCOMPARE(edit->text(), text);
        else
            QFAIL("not a button, label or box");
    }

    void frames_captionsAndLabels()
    {
        start();
        const std::pair<const char *, QString> frames[] = {
            {"Frame9", QStringLiteral("传感器序列号写操作(命令功能号0x22)")},
            {"Frame19", QStringLiteral("序列号读写操作")},
            {"Frame16", QStringLiteral("批量写入序列号到设备")},
            {"Frame21", QStringLiteral("序列号文件操作")},
        };
        for (const auto &[name, caption] : frames)
            QCOMPARE(f->find<QGroupBox>(QLatin1String(name))->title(), caption);
        QStringList labels;
        for (QLabel *label : f->find<QGroupBox>(QStringLiteral("Frame16"))->findChildren<QLabel *>())
            labels << label->text();
        for (const char *text : {"64位一线传感器序列号", "(十六进制)", "传感器序号", "定时时长", "导入状态"})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        labels.clear();
        for (QLabel *label : f->find<QGroupBox>(QStringLiteral("Frame19"))->findChildren<QLabel *>())
            labels << label->text();
        for (const char *text : {"设备地址", "传感器编号", "定时", "mS"})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(box(QStringLiteral("txtSenseSn_%1").arg(i))->alignment(), Qt::AlignCenter);
    }

    void startUp_addressAndChannelBoxes_data()
    {
        QTest::addColumn<QByteArray>("modSet");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("channel");
        QTest::newRow("one channel") << QByteArray("1,1,2,2\r\n") << QStringLiteral("1") << QStringLiteral("1");
        // The second field, 7, must appear in both address boxes. The channel boxes start with 1
        // when there is a single channel, but with 01 when there are three.
        QTest::newRow("address 7, three channels")
            << QByteArray("3,7,2,2\r\n") << QStringLiteral("7") << QStringLiteral("01");
    }
    void startUp_addressAndChannelBoxes()
    {
        QFETCH(QByteArray, modSet);
        QFETCH(QString, address);
        QFETCH(QString, channel);
        start(modSet);
        QCOMPARE(box(QStringLiteral("txtObjStationID"))->text(), address);
        QCOMPARE(box(QStringLiteral("txtSta"))->text(), address);
        for (const char *name : {"txtObjChnid", "txtChnId"}) {
            QCOMPARE(box(QLatin1String(name))->text(), channel);
            // isHidden() asks whether the box itself was hidden; isVisible() would also be false
            // merely because the window is not shown.
            QVERIFY(box(QLatin1String(name))->isHidden());
        }
    }

    // Each command button: what goes out, what txtCommand shows, the lamp,
    // whether the live values are marked stale; txtState is emptied first.
    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<Lamp>("lamp");
        QTest::addColumn<bool>("stale");
        QTest::newRow("read") << QStringLiteral("cmdReadSensorID") << hex("01 23 01 01 00 08 95 F7")
                              << QStringLiteral("01 23 01 01 00 08 95 F7 ") << Lamp::Connected << true;
        QTest::newRow("identify") << QStringLiteral("cmdAutoInput") << hex("01 22 01 01 00 04 A8 32")
                                  << QStringLiteral("01 22 01 01 00 04 A8 32 ") << Lamp::Connected << true;
        // Nine bytes go out but txtCommand shows the first eight, without the trailing 00. Unlike
        // read and identify, a search leaves the colour of the live values alone.
        QTest::newRow("search 9 bytes, 8 shown")
            << QStringLiteral("cmdAutoSearch") << hex("FA 25 05 01 00 02 89 4B 00")
            << QStringLiteral("FA 25 05 01 00 02 89 4B ") << Lamp::Connected << false;
        // cmdFirst takes the serial from the imported list, so the frame expected is the one for
        // sensor 1 with serialBytesOf(1), 14 bytes with its CRC. Of the four buttons this is the
        // one that turns the lamp yellow.
        QTest::newRow("write first") << QStringLiteral("cmdFirst") << withCrc(hex("01 22 0C 01") + serialBytesOf(1))
                                     << QString::fromLatin1(
                                            withCrc(hex("01 22 0C 01") + serialBytesOf(1)).toHex(' ').toUpper()) +
                                            QLatin1Char(' ')
                                     << Lamp::Yellow << false;
    }
    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, sent);
        QFETCH(QString, shown);
        QFETCH(Lamp, lamp);
        QFETCH(bool, stale);
        start();
        import(fileOf(2));
        // Without a responder nothing comes back, so the lamp, the colours and the empty txtState
        // are seen as the sending left them.
        f->device().responder = nullptr;
        f->device().inject(hex("EE EE")); // an earlier frame in txtState
        QVERIFY(!state().isEmpty());
        // The values are set to black first, so that red afterwards can only come from the click.
        for (int i = 0; i < 30; ++i)
            setTextColour(f->find<QWidget>(QStringLiteral("txtValue_%1").arg(i)), Qt::black);
        written().clear();

        f->click(button);
        QCOMPARE(written(), QByteArrayList{sent});
        QCOMPARE(command(), shown);
        QCOMPARE(f->window().lamps()->front(), lamp);
        QVERIFY(state().isEmpty());
        QCOMPARE(textColour(f->find<QWidget>(QStringLiteral("txtValue_0"))) == QColor(Qt::red), stale);
        QVERIFY(f->dialogs.shown.isEmpty());
    }

    // What each reply adds to the observation window (one line each, line
    // end included) and to sensorSerials.
    void replies_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sensorBox");
        QTest::addColumn<QString>("line");
        QTest::newRow("read sensor 3") << QStringLiteral("cmdReadSensorID") << QStringLiteral("TXTsensorID")
                                       << QStringLiteral("03:   %1\n").arg(serialTextOf(3));
        QTest::newRow("identify sensor 3") << QStringLiteral("cmdAutoInput") << QStringLiteral("txtSensorReadID")
                                           << QStringLiteral("传感器编号:3序列号为：%1 \n").arg(serialTextOf(3));
        QTest::newRow("search") << QStringLiteral("cmdAutoSearch") << QString()
                                << QStringLiteral("搜索到传感器数量为5个\n");
        // The line quotes the reply from byte 3 on, so the eight echoed serial bytes are followed
        // by the two CRC bytes.
        QTest::newRow("write sensor 3")
            << QStringLiteral("cmdWriteNext") << QStringLiteral("txtObjSensorid")
            << QStringLiteral("成功写入03#序列号:%1\n")
                   .arg(QString::fromLatin1(withCrc(hex("01 22 08") + serialBytesOf(3)).mid(3).toHex(' ').toUpper()));
    }
    void replies()
    {
        QFETCH(QString, button);
        QFETCH(QString, sensorBox);
        QFETCH(QString, line);
        // Four sensors are in use, so sensor 3 is not the last one. With three, reading it would
        // end in the message 读取完成, and this test expects no message.
        start("1,1,4,1\r\n");
        import(fileOf(4));
        // This empties the window but not the imported list, which cmdWriteNext still needs.
        f->click(QStringLiteral("cmdClearSn"));
        f->find<QPlainTextEdit>(QStringLiteral("txtSn"))->setPlainText(QStringLiteral("earlier\n"));
        // cmdWriteNext advances before it writes.
        if (!sensorBox.isEmpty())
            type(sensorBox, button == QLatin1String("cmdWriteNext") ? QStringLiteral("2") : QStringLiteral("3"));
        f->click(button);
        settle();
        QCOMPARE(sn(), QStringLiteral("earlier\n") + line);
        // Of these buttons only cmdReadSensorID stores the serial. Identify and write show it in
        // the window but leave the entry for sensor 3 empty.
        QCOMPARE(f->window().serials().serial(3),
                 button == QLatin1String("cmdReadSensorID") ? serialTextOf(3) : QString());
        QVERIFY(f->dialogs.shown.isEmpty());
    }

    void refusal_isAMessageAndNothingIsSent()
    {
        start();
        type(QStringLiteral("txtObjStationID"), QStringLiteral("300"));
        f->click(QStringLiteral("cmdAutoInput"));
        QVERIFY(written().isEmpty());
        QCOMPARE(f->dialogs.shown.size(), 1);
        QCOMPARE(f->dialogs.shown[0].title, QStringLiteral("系统提示"));
        QCOMPARE(f->dialogs.shown[0].buttons, MessageButtons::Ok);
        QCOMPARE(f->dialogs.shown[0].text, QStringLiteral("设备地址必须是0到255之间的数字"));
    }

    // Sensors 1 to the count in use (here ModSet.set's 30), then the end.
    void readAll_sensors1ToTheCountInUseThenFinished()
    {
        start("1,1,30,1\r\n");
        // The run has to remove this text when it starts. A single read, by contrast, appends to
        // what is there.
        f->find<QPlainTextEdit>(QStringLiteral("txtSn"))->setPlainText(QStringLiteral("earlier\n"));
        type(QStringLiteral("TXTtimerSet2"), QStringLiteral("5"));
        f->click(QStringLiteral("cmdReadAllSN"));
        QVERIFY(timer("Timer6")->isActive());
        QCOMPARE(timer("Timer6")->interval(), 5);
        QVERIFY(sn().isEmpty());
        // Timer6 stops when the run ends, which makes it the thing to wait for. The wait itself
        // keeps the event loop going, and without that no timer would fire.
        QTRY_VERIFY_WITH_TIMEOUT(!timer("Timer6")->isActive(), Wait);
        QCOMPARE(written().size(), 30);
        QCOMPARE(f->dialogs.texts(), QStringList{QStringLiteral("读取完成")});
        QCOMPARE(f->dialogs.shown[0].buttons, MessageButtons::Ok);
        const QStringList lines = sn().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 31); // and the last line end
        QCOMPARE(lines[0], QStringLiteral("01:   %1").arg(serialTextOf(1)));
        QCOMPARE(lines[29], QStringLiteral("30:   %1").arg(serialTextOf(30)));
        QCOMPARE(f->window().serials().serial(30), serialTextOf(30));
        QCOMPARE(box(QStringLiteral("TXTsensorID"))->text(), QStringLiteral("30"));
    }

    void writeAll_runEndsWithOkCancel()
    {
        // The setting says six sensors but the file has four entries, and the run must end with
        // the file: sensors 5 and 6 are not written.
        start("1,1,6,1\r\n");
        import(fileOf(4));
        type(QStringLiteral("txtTimer5"), QStringLiteral("5"));
        written().clear();
        f->dialogs.answers.enqueue(MessageAnswer::Cancel); // has no effect
        f->click(QStringLiteral("cmdWriteAllSn"));
        QVERIFY(timer("Timer5")->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!timer("Timer5")->isActive(), Wait);
        QList<int> sensors;
        for (const QByteArray &w : std::as_const(written()))
            sensors << std::uint8_t(w[3]);
        QCOMPARE(sensors, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(f->dialogs.texts(), QStringList{QStringLiteral("操作结束")});
        QCOMPARE(f->dialogs.shown[0].buttons, MessageButtons::OkCancel);
        QCOMPARE(sn().count(QStringLiteral("成功写入")), 4);
        // The boxes follow the run and keep the last serial written. Byte 1 of sensor 4's serial
        // is 04, so that is what box 1 shows.
        QCOMPARE(box(QStringLiteral("txtSenseSn_1"))->text(), QStringLiteral("04"));
    }

    // Both runs, however they end: while they run the bar in their frame
    // counts the sensors; afterwards it is hidden and emptied, the status
    // line says how far the run got, and only a failure or the end has a
    // message box.
    void runs_progressClearedAtTheEnd_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        const QString noRead =
            QStringLiteral("传感器3的序列号读取无应答（已试3次），读取已停止；已收到第1个到第2个，共2个");
        const QString noWrite =
            QStringLiteral("传感器3的序列号写入无应答（已试3次），自动写入已停止；已写入2个（成功2个，失败0个）");
        // The expected status breaks off at 用时 because the time taken differs from run to run; the
        // test compares only the start of the label.
        QTest::newRow("read, finished") << false << QStringLiteral("finish")
                                        << QStringLiteral("读全部序列号：已读取第1个到第4个，共4个，用时")
                                        << QStringLiteral("读取完成");
        QTest::newRow("read, stopped") << false << QStringLiteral("stop")
                                       << QStringLiteral("读全部序列号：读取已停止；已收到第1个到第2个，共2个")
                                       << QString();
        // For a failed read the status line puts 读全部序列号： in front, while the message box shows the
        // bare text. For a failed write the two are the same.
        QTest::newRow("read, no reply") << false << QStringLiteral("fail") << QStringLiteral("读全部序列号：") + noRead
                                        << noRead;
        QTest::newRow("write, finished") << true << QStringLiteral("finish")
                                         << QStringLiteral("自动写入完成：已写入4个（成功4个，失败0个），用时")
                                         << QStringLiteral("操作结束");
        QTest::newRow("write, stopped") << true << QStringLiteral("stop")
                                        << QStringLiteral("自动写入已停止；已写入2个（成功2个，失败0个）") << QString();
        QTest::newRow("write, no reply") << true << QStringLiteral("fail") << noWrite << noWrite;
    }
    void runs_progressClearedAtTheEnd()
    {
        QFETCH(bool, write);
        QFETCH(QString, how);
        QFETCH(QString, status);
        QFETCH(QString, message);
        // Four sensors in use and four entries in the file give both runs the same length, so two
        // done is 2/4 and 50% in either.
        start("1,1,4,1\r\n");
        import(fileOf(4));
        type(QStringLiteral("TXTtimerSet2"), QStringLiteral("5"));
        type(QStringLiteral("txtTimer5"), QStringLiteral("5"));
        auto *reader = f->window().findChild<SerialReader *>();
        auto *writer = f->window().findChild<SerialWriter *>();
        // A short repeat time keeps the three tries for a silent sensor well within Wait.
        reader->setRepeatTime(100);
        writer->setRepeatTime(100);
        // The cast gives both branches the common base RequestRun, so the reference binds to the
        // run itself, whichever of the two is chosen.
        RequestRun &run = write ? static_cast<RequestRun &>(writer->run()) : reader->run();
        const QString name = write ? QStringLiteral("WriteSN") : QStringLiteral("ReadSN");
        auto *progress = f->find<ProgressBox>(QStringLiteral("Pic") + name);
        QVERIFY(progress);
        QCOMPARE(f->find<QProgressBar>(QStringLiteral("prg") + name), progress->bar());
        // The recorder goes silent for sensor 3 alone, found in byte 3 of the request. Sensors 1
        // and 2 therefore succeed before the run gives up, which is where the 2 in the failure
        // texts comes from.
        if (how == QLatin1String("fail"))
            f->device().responder = [](const QByteArray &request) {
                return std::uint8_t(request[3]) == 3 ? QByteArray() : recorderReply(request);
            };
        // Context object of the connection below. When it goes at the end of the test, the lambda
        // is disconnected along with its references to local variables.
        QObject scope;
        QStringList bars;
        connect(&run, &RequestRun::progressed, &scope, [&](const RunProgress &done) {
            if (progress->bar()->isVisibleTo(progress))
                bars << progress->lblRunDetail()->text();
            // Clicking stop from within the signal ends the run with exactly two sensors done, the
            // number the expected status contains.
            if (how == QLatin1String("stop") && done.done == 2)
                f->click(write ? QStringLiteral("cmdStopWrite") : QStringLiteral("cmdStopReadSN"));
        });
        f->dialogs.shown.clear();
        f->click(write ? QStringLiteral("cmdWriteAllSn") : QStringLiteral("cmdReadAllSN"));
        QVERIFY(!progress->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!run.running(), Wait);
        // Finished, stopped and failed runs alike reach two sensors done, so this one bar text can
        // be asked of every row. Only texts noted while the bar was showing are in the list.
        QVERIFY2(std::any_of(bars.cbegin(), bars.cend(),
                             [](const QString &bar) { return bar.startsWith(QStringLiteral("2/4（50%）")); }),
                 qPrintable(bars.join(QLatin1Char('|'))));
        QVERIFY(progress->isHidden());
        QVERIFY(!progress->bar()->isVisibleTo(progress));
        QVERIFY(progress->lblRunDetail()->text().isEmpty());
        auto *line = f->find<QLabel>(QStringLiteral("lblCommandStatus"));
        QVERIFY2(line->text().startsWith(status), qPrintable(line->text()));
        QCOMPARE(f->dialogs.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    }

    void import_throughTheOpenDialog()
    {
        // The second entry is empty, which the import accepts: it still counts as a sensor and is
        // listed as 02#: with nothing after it.
        start("1,1,3,1\r\n");
        import("3\r\n\"28 01 0A 31 32 33 34 B7\"\r\n\"\"\r\n\"28 03 0A 31 32 33 34 B7\"\r\n");
        QCOMPARE(f->dialogs.fileRequests.size(), 1);
        const FileRequest &request = f->dialogs.fileRequests[0];
        QCOMPARE(request.title, QStringLiteral("打开文件"));
        QCOMPARE(QDir(request.directory), QDir(txtFolder()));
        QCOMPARE(request.filter, QStringLiteral("序列号文件 (*.txt);;所有文件（*） (*)"));
        QCOMPARE(sn(), QStringLiteral("该设备共有3个传感器\n"
                                      "01#: 28 01 0A 31 32 33 34 B7\n"
                                      "02#: \n"
                                      "03#: 28 03 0A 31 32 33 34 B7\n"));
        const QStringList expected = serialTextOf(1).split(QLatin1Char(' '));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(box(QStringLiteral("txtSenseSn_%1").arg(i))->text(), expected[i]);
        QVERIFY(f->dialogs.shown.isEmpty());
        // The window only: the list is kept for writing.
        f->click(QStringLiteral("cmdClearSn"));
        QVERIFY(sn().isEmpty());
        written().clear();
        // cmdWriteNext goes on from the number in the box, so 2 becomes 3. Bytes 3 to 11 of the
        // frame are then the sensor byte 03 and the eight bytes of the third serial.
        type(QStringLiteral("txtObjSensorid"), QStringLiteral("2"));
        f->click(QStringLiteral("cmdWriteNext"));
        QCOMPARE(written().size(), 1);
        QCOMPARE(written()[0].mid(3, 9), QByteArray(1, char(3)) + serialBytesOf(3));
    }

    void import_badFileKeepsWhatWasRead()
    {
        start();
        import("3\r\n\"28 01 0A 31 32 33 34 B7\"\r\n");
        // The file announces three entries and holds one. The message is shown, but the count line
        // and the entry already read stay in the window.
        QCOMPARE(f->dialogs.texts(), QStringList{QStringLiteral("输入的文件数据格式有误！请检查")});
        QCOMPARE(sn(), QStringLiteral("该设备共有3个传感器\n01#: 28 01 0A 31 32 33 34 B7\n"));
    }

    void import_cancelledChangesNothing()
    {
        start();
        f->find<QPlainTextEdit>(QStringLiteral("txtSn"))->setPlainText(QStringLiteral("kept"));
        f->click(QStringLiteral("cmdOpenFile")); // the dialog answers with no file
        QCOMPARE(f->dialogs.fileRequests.size(), 1);
        QCOMPARE(sn(), QStringLiteral("kept"));
        QVERIFY(f->dialogs.shown.isEmpty());
    }

    void save_afterReadingSensors1And3()
    {
        start("1,1,3,1\r\n");
        for (const char *k : {"1", "3"}) {
            type(QStringLiteral("TXTsensorID"), QLatin1String(k));
            f->click(QStringLiteral("cmdReadSensorID"));
            // The reply has to be in before the next round types another sensor number.
            settle();
        }
        // Sensor 3 is the last in use: its read ends with "读取完成".
        QCOMPARE(f->dialogs.texts(), QStringList{QStringLiteral("读取完成")});
        f->dialogs.shown.clear();
        f->dialogs.files.enqueue(inTxt(QStringLiteral("serials")));
        f->click(QStringLiteral("cmdSaveSn"));
        const FileRequest &request = f->dialogs.fileRequests.last();
        QCOMPARE(QDir(request.directory), QDir(txtFolder()));
        QCOMPARE(request.filter, QStringLiteral("txt (*.txt)"));
        // The dialog must not ask about overwriting, because the chosen name may still get .txt
        // added. The program puts the question itself, for the final name, as save() checks.
        QVERIFY(!request.confirmOverwrite);
        // Sensor 2 was not read and gets an empty entry, so that the position of an entry still
        // tells its sensor. This is the same layout the import reads.
        QCOMPARE(readFile(inTxt(QStringLiteral("serials.txt"))),
                 "3\r\n\"" + serialTextOf(1).toLatin1() + "\"\r\n\"\"\r\n\"" + serialTextOf(3).toLatin1() + "\"\r\n");
        QVERIFY(f->dialogs.shown.isEmpty());
    }

    // The ".txt" rule, and the overwrite question for the name written.
    void save_data()
    {
        QTest::addColumn<QString>("chosen"); // empty: dialog cancelled
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("replace"); // the answer to the question
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("asked"); // the file the question names
        QTest::newRow("name gets .txt") << "serials" << QStringList{} << true << "serials.txt" << QString();
        QTest::newRow("ends in .txt") << "a.txt" << QStringList{} << true << "a.txt" << QString();
        // The ending is compared with regard to case, so list.TXT gets .txt added too. No question
        // comes, since list.TXT.txt does not exist yet, and the old list.TXT keeps its content.
        QTest::newRow("list.TXT") << "list.TXT" << QStringList{"list.TXT"} << true << "list.TXT.txt" << QString();
        QTest::newRow("extended name exists, replaced") << "old" << QStringList{"old.txt"} << true << "old.txt"
                                                        << "old.txt";
        QTest::newRow("extended name exists, kept")
            << "old" << QStringList{"old.txt"} << false << QString() << "old.txt";
        QTest::newRow("chosen name exists") << "b.txt" << QStringList{"b.txt"} << true << "b.txt"
                                            << "b.txt";
        QTest::newRow("cancelled") << QString() << QStringList{} << true << QString() << QString();
    }
    void save()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, existing);
        QFETCH(bool, replace);
        // In this slot, written is the expected file name and hides the member function of the
        // same name. An empty name means that nothing may be saved.
        QFETCH(QString, written);
        QFETCH(QString, asked);
        start();
        QDir().mkpath(txtFolder());
        for (const QString &name : std::as_const(existing)) {
            QFile file(inTxt(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        f->dialogs.files.enqueue(chosen.isEmpty() ? QString() : inTxt(chosen));
        f->dialogs.answers.enqueue(replace ? MessageAnswer::Ok : MessageAnswer::Cancel);
        f->click(QStringLiteral("cmdSaveSn"));

        QStringList expectedFiles = existing;
        if (!written.isEmpty() && !expectedFiles.contains(written))
            expectedFiles << written;
        QStringList files = QDir(txtFolder()).entryList(QDir::Files);
        // Both lists are put in the same order here, because entryList sorts by rules of its own.
        files.sort();
        expectedFiles.sort();
        QCOMPARE(files, expectedFiles);
        const QByteArray content = "2\r\n\"\"\r\n\"\"\r\n"; // maxSensors 2, nothing read
        // The file just saved must hold the new list, while any other file in the folder must
        // still read "old". That covers a refused overwrite and list.TXT.
        for (const QString &name : std::as_const(files))
            QCOMPARE(readFile(inTxt(name)), name == written ? content : QByteArray("old"));
        if (asked.isEmpty()) {
            QVERIFY(f->dialogs.shown.isEmpty());
        } else {
            QCOMPARE(f->dialogs.shown.size(), 1);
            QVERIFY(f->dialogs.shown[0].text.contains(QDir::toNativeSeparators(inTxt(asked))));
            QCOMPARE(f->dialogs.shown[0].buttons, MessageButtons::OkCancel);
        }
    }

    void save_failureIsReported()
    {
        start();
        // The folder does not exist, and the save must not leave a file there. The chosen name
        // lacks .txt, yet the message names serials.txt, so the ending is already added when the
        // failure is reported.
        f->dialogs.files.enqueue(f->dir().filePath(QStringLiteral("no/such/folder/serials")));
        f->click(QStringLiteral("cmdSaveSn"));
        QCOMPARE(f->dialogs.shown.size(), 1);
        QVERIFY(f->dialogs.shown[0].text.contains(QStringLiteral("serials.txt")));
        QVERIFY(!QFile::exists(f->dir().filePath(QStringLiteral("no/such/folder/serials.txt"))));
    }
};

// Widgets need a full QApplication, which this macro sets up; the guiless main of the frame tests
// would not do here.
QTEST_MAIN(SensorPanelTest)
#include "tst_sensorpanel.moc"
