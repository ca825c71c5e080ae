/*
 * Clicks the live-read buttons of the real window and checks what reaches a fake serial device and
 * what the boxes, lamp, counter and messages then show. A read goes from a click or a hand-made
 * Timer2 tick into device().written. Its answer comes from the device's responder, once deliver()
 * has run the event loop, or from bytes the test injects. A value box is red while stale, black
 * once filled by a reply, and empty and grey if the answered read did not ask for it. Each test
 * gets a fresh fixture, so no state carries over.
 */
#include "link/frame.h"
#include "live/livepanel.h"
#include "support/programfixture.h"
#include "ui/lampstack.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::ProgramFixture;
using vetrel::test::sound;

namespace {

// Plays the recorder: answers a live read with count values, value j being
// 0x0929 + j (23.45, 23.46, ...), and a correct CRC.
QByteArray recorderReply(const QByteArray &request)
{
    // Byte 5 is the low byte of the value count; station, function, the two-byte start address and
    // the count's high byte come before it. The cast keeps a count above 127 from turning negative
    // where char is signed.
    const int count = std::uint8_t(request[5]);
    QByteArray reply;
    reply.append(request[0]).append(request[1]).append(char(2 * count));
    for (int j = 0; j < count; ++j) {
        // Two bytes a value, high byte first: j = 0 gives 09 29, which is 2345 and shows as 23.45.
        const int v = 0x0929 + j;
        reply.append(char(v >> 8)).append(char(v & 0xFF));
    }
    // putCrc takes the index of the last byte to cover, not a length, and puts the two CRC bytes
    // behind it: a two-value reply grows from 7 to 9 bytes.
    putCrc(reply, int(reply.size()) - 1);
    return reply;
}

// The text a box shows for value j of a recorderReply, so valueText(1) is 23.46. The hundredths
// are joined on as text, which holds up to j = 54; 55 would give 23.100.
QString valueText(int j)
{
    return QStringLiteral("23.%1").arg(45 + j);
}

} // namespace

// The live read through the real window: the boxes, the buttons, Timer2 and
// the reply handler, on a fake device.
class LivePanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFixture> f;

    QLineEdit *box(const QString &name) { return f->find<QLineEdit>(name); }
    // i counts from 0 while the boxes are numbered from 1#, so value(2) is box 3#.
    QLineEdit *value(int i) { return f->window().livePanel().value(i); }
    QString counter() { return f->window().livePanel().counter()->text(); }
    QTimer *timer2() { return f->find<QTimer>(QStringLiteral("Timer2")); }
    Lamp lamp() { return f->window().lamps()->front(); }
    bool red(int i) { return textColour(value(i)) == QColor(Qt::red); }

    // One tick of Timer2, as the event loop would deliver it.
    void tick() { QVERIFY(QMetaObject::invokeMethod(timer2(), "timeout")); }
    // Lets the fake device deliver its answer.
    static void deliver()
    {
        // The second pass handles events that were queued while the first one ran.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Runs through init() before each test and each data row. The responder is set last, so a test
    // that wants silence or another answer simply replaces it before its first click or tick.
    void startWithRecorder()
    {
        f = std::make_unique<ProgramFixture>();
        QVERIFY(f->start());
        QVERIFY(f->transport().portOpen());
        f->device().responder = recorderReply;
    }

    // Every box but the listed ones still shows "0" in red.
    void verifyOthersUntouched(const QList<int> &written)
    {
        // A failing QVERIFY2 leaves only this helper: the failure is recorded and the calling test
        // runs on. The box number is passed as the message because the line alone would not tell
        // which box differed.
        for (int i = 0; i < 30; ++i) {
            if (written.contains(i))
                continue;
            QVERIFY2(value(i)->text() == QStringLiteral("0"), qPrintable(QString::number(i)));
            QVERIFY2(red(i), qPrintable(QString::number(i)));
        }
    }
    // Both conditions are needed: a box that is empty but still red is waiting for a reply, not
    // left out of the read.
    bool unrequested(int i) { return value(i)->text().isEmpty() && textColour(value(i)) == QColor(Qt::gray); }
    // Every box but the listed ones is empty and grey: the read did not ask
    // for it.
    void verifyOthersUnrequested(const QList<int> &written)
    {
        for (int i = 0; i < LiveBoxCount; ++i) {
            if (!written.contains(i))
                QVERIFY2(unrequested(i), qPrintable(QString::number(i)));
        }
    }

private slots:
    void init() { startWithRecorder(); }
    // Without this, the assignment in startWithRecorder() would build the new fixture while the
    // old one is still alive.
    void cleanup() { f.reset(); }

    void panels_defaultsFromSettings()
    {
        // Replaces the fixture that init() has already started, because the settings file has to
        // be in place before start().
        f = std::make_unique<ProgramFixture>();
        f->setFile(QStringLiteral("ModSet.set"), "1,3,6,2\r\n");
        QVERIFY(f->start());
        // The second field of ModSet.set, 3, turns up as the station and the third, 6, as the
        // value count. The other tests write no such file and begin with station 1 and two values.
        const std::pair<const char *, const char *> defaults[] = {{"txtStationID", "3"},
                                                                  {"txtStartID", "0"},
                                                                  {"txtFunID", "4"},
                                                                  {"txtDataLength", "6"},
                                                                  {"txtTimerSet_0", "1000"}};
        for (const auto &[name, text] : defaults) {
            QLineEdit *b = box(QLatin1String(name));
            QVERIFY2(b, name);
            QCOMPARE(b->text(), QLatin1String(text));
        }
        for (const char *name : {"txtStationID", "txtStartID", "txtFunID", "txtDataLength"})
            QCOMPARE(box(QLatin1String(name))->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        QVERIFY(timer2());
        QVERIFY(!timer2()->isActive());
        QCOMPARE(counter(), QStringLiteral("0"));
    }

    void oneRead_fillsBoxesFromReply()
    {
        // Without a responder the read stays unanswered, so the state between request and reply
        // can be checked first.
        f->device().responder = nullptr;
        f->click(QStringLiteral("comDoOnce"));
        // Station 1, function 4, start address 0, two values, then the CRC.
        QCOMPARE(f->device().written, QByteArrayList{hex("01 04 00 00 00 02 71 CB")});
        QCOMPARE(f->find<QLineEdit>(QStringLiteral("txtCommand"))->text(), QStringLiteral("01 04 00 00 00 02 71 CB "));
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(1));
        // Three header bytes, two bytes for each of the two values and two CRC bytes: 3 + 4 + 2 =
        // 9. The port's threshold is set to the same number, so its receive event waits for the
        // whole reply.
        QCOMPARE(f->link().inputLimit(), quint16(9));
        QCOMPARE(f->transport().rThreshold(), 9);
        QCOMPARE(lamp(), Lamp::Yellow);
        for (int i = 0; i < 30; ++i)
            QVERIFY(red(i));

        // A whole reply and three bytes after it, which are dropped.
        QByteArray reply = hex("01 04 04 09 29 FF 38");
        // The CRC covers bytes 0 to 6. FF 38 is 65336, which stands for a negative value: 65336 -
        // 65536 = -200, shown as -2.00.
        putCrc(reply, 6);
        // The checks follow without deliver(), so they rely on injected bytes being handled within
        // this call.
        f->device().inject(reply + hex("EE EE EE"));
        QCOMPARE(value(0)->text(), QStringLiteral("23.45"));
        QCOMPARE(value(1)->text(), QStringLiteral("-2.00"));
        QVERIFY(!red(0));
        QVERIFY(!red(1));
        QCOMPARE(textColour(value(0)), QColor(Qt::black));
        verifyOthersUnrequested({0, 1});
        QCOMPARE(lamp(), Lamp::Connected);
        QCOMPARE(counter(), QStringLiteral("0")); // a single read is not counted
    }

    // Sending a command is what turns the values red. The second read gets no reply at all, so
    // nothing else could have marked them.
    void nextCommandMarksValuesStaleAgain()
    {
        f->click(QStringLiteral("comDoOnce"));
        deliver();
        QVERIFY(!red(0));
        f->device().responder = nullptr; // no reply this time
        f->click(QStringLiteral("comDoOnce"));
        deliver();
        QVERIFY(red(0));
        QCOMPARE(value(0)->text(), valueText(0)); // the old value stays, marked stale
        QCOMPARE(lamp(), Lamp::Yellow);
    }

    // A station's values start at box 2 * (station - 1), counted from 0: station 2 starts at box
    // 2. Station 16 would start at 30, past the 30 boxes in use, and goes back to 0. Station 0
    // shares the boxes of station 1.
    void displayPositions_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QList<int>>("boxes");
        QTest::newRow("station 0") << QStringLiteral("0") << QStringLiteral("2") << QList<int>{0, 1};
        QTest::newRow("station 1") << QStringLiteral("1") << QStringLiteral("2") << QList<int>{0, 1};
        QTest::newRow("station 2") << QStringLiteral("2") << QStringLiteral("2") << QList<int>{2, 3};
        QTest::newRow("station 16 wraps to 1#") << QStringLiteral("16") << QStringLiteral("2") << QList<int>{0, 1};
        QTest::newRow("station 2, twelve values, hidden boxes too")
            << QStringLiteral("2") << QStringLiteral("12") << QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        QTest::newRow("32 values never reach 31# and 32#")
            << QStringLiteral("1") << QStringLiteral("32")
            << QList<int>{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 0,  1};
    }
    void displayPositions()
    {
        QFETCH(QString, station);
        QFETCH(QString, count);
        QFETCH(QList<int>, boxes);
        box(QStringLiteral("txtStationID"))->setText(station);
        box(QStringLiteral("txtDataLength"))->setText(count);
        f->click(QStringLiteral("comDoOnce"));
        deliver();
        QCOMPARE(f->device().written.size(), 1);
        // Later values overwrite earlier ones where the position wrapped.
        QMap<int, QString> expected;
        // With 32 values, box 0 is given 23.45 for j = 0 and then 23.75 for j = 30. The map keeps
        // the later text, as the window must.
        for (int j = 0; j < boxes.size(); ++j)
            expected[boxes[j]] = QString::number((0x0929 + j) / 100.0, 'f', 2);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QCOMPARE(value(it.key())->text(), it.value());
            QVERIFY(!red(it.key()));
        }
        // The keys are the distinct boxes that received a value, so every other box up to
        // LiveBoxCount has to be empty and grey.
        verifyOthersUnrequested(expected.keys());
    }

    // Zero is accepted as a count and a request does go out. The reply is header and CRC alone, 3
    // + 0 + 2 = 5 bytes. It still counts as a good answer, so the boxes go from red to empty grey
    // instead of staying stale.
    void countZero_leavesEveryBoxUnrequested()
    {
        box(QStringLiteral("txtDataLength"))->setText(QStringLiteral("0"));
        f->click(QStringLiteral("comDoOnce"));
        // value(0) yields an empty array if nothing was written, so the comparison fails instead
        // of reading past the end of the list.
        QCOMPARE(f->device().written.value(0), hex("01 04 00 00 00 00 F0 0A"));
        QCOMPARE(f->link().inputLimit(), quint16(5));
        deliver();
        QCOMPARE(f->find<QPlainTextEdit>(QStringLiteral("txtState"))->toPlainText(), QStringLiteral(" 01 04 00 22 C0"));
        verifyOthersUnrequested({}); // a read of no values asked for no box
    }

    // The reply comes from the station asked (the link checks it), so its
    // values go to that station's boxes whatever the box says by now.
    void stationBoxEditedBeforeReply_usesStationSent_data()
    {
        QTest::addColumn<QString>("edited");
        // 3 is a valid station with boxes of its own, 4 and 5, so values sent to the wrong place
        // would show there. The other three texts are no valid station at all.
        QTest::newRow("another station") << QStringLiteral("3");
        QTest::newRow("not a number") << QStringLiteral("abc");
        QTest::newRow("above 255") << QStringLiteral("300");
        QTest::newRow("negative") << QStringLiteral("-1");
    }
    void stationBoxEditedBeforeReply_usesStationSent()
    {
        QFETCH(QString, edited);
        f->device().responder = nullptr;
        box(QStringLiteral("txtStationID"))->setText(QStringLiteral("2"));
        f->click(QStringLiteral("comDoOnce"));
        box(QStringLiteral("txtStationID"))->setText(edited);
        // Built from the request that went out, so the reply carries station 2 in its first byte
        // whatever the box holds now.
        f->device().inject(recorderReply(f->device().written.last()));
        QCOMPARE(value(2)->text(), valueText(0));
        QCOMPARE(value(3)->text(), valueText(1));
        verifyOthersUnrequested({2, 3});
    }

    void shortReply_changesNoBox()
    {
        f->device().responder = nullptr;
        f->click(QStringLiteral("comDoOnce"));
        // The event fires early, with one value and half of the next: a
        // reply that cannot be checked is no measurement.
        f->transport().setRThreshold(6);
        // The click had set the threshold to 9, so it could be lowered to 6 only afterwards. These
        // six bytes are the header, the whole value 09 29 and the first half of the second one.
        f->device().inject(hex("01 04 04 09 29 FF"));
        verifyOthersUntouched({});
        // The device did answer in part; the waiting lamp goes at the time-out.
        QTRY_COMPARE(lamp(), Lamp::NotConnected);
    }

    // A read refused while a run holds the line sends nothing: the reply
    // still due is the earlier read's, and goes to that station's boxes.
    void refusedRead_leavesTheEarlierReadsStation()
    {
        f->device().responder = nullptr;
        f->click(QStringLiteral("comDoOnce")); // station 1
        const QByteArray request = f->device().written.last();
        // The line is claimed and released in the name of an object. A bare QObject is enough to
        // play the holder.
        QObject run;
        QVERIFY(f->link().claimLine(&run, QStringLiteral("读取所有记录")));
        box(QStringLiteral("txtStationID"))->setText(QStringLiteral("2"));
        f->click(QStringLiteral("comDoOnce"));
        QCOMPARE(f->device().written.size(), 1);
        f->link().releaseLine(&run);
        // Had the refused click changed the station of the read under way to 2, these values would
        // land in boxes 2 and 3, and boxes 0 and 1 would be grey.
        f->device().inject(recorderReply(request));
        QCOMPARE(value(0)->text(), valueText(0));
        QCOMPARE(value(1)->text(), valueText(1));
        verifyOthersUnrequested({0, 1});
    }

    // A reply with fewer values than were asked for is no answer to this
    // read: nothing of it, least of all its CRC, is shown as a temperature,
    // and the status line does not call it sound.
    void fewerValuesThanAsked_changesNoBox_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("status");
        // Seven bytes stay below the nine awaited, so this status appears only at the time-out;
        // that is why the test polls for it with QTRY_VERIFY2.
        QTest::newRow("alone") << QByteArray() << "应答不完整（收到 7 字节，应为 9 字节）";
        // The extra bytes bring the total to nine. EE EE now stands in bytes 7 and 8, where a
        // two-value reply has its CRC, so the check fails although the first seven bytes form a
        // sound frame of their own.
        QTest::newRow("bytes after it") << hex("EE EE") << "应答校验错误";
    }
    void fewerValuesThanAsked_changesNoBox()
    {
        QFETCH(QByteArray, after);
        QFETCH(QString, status);
        f->device().responder = nullptr;
        f->click(QStringLiteral("comDoOnce")); // two values: 9 bytes
        QByteArray reply = hex("01 04 02 09 29");
        putCrc(reply, 4);
        f->device().inject(reply + after);
        verifyOthersUntouched({});
        auto *line = f->find<QLabel>(QStringLiteral("lblCommandStatus"));
        QTRY_VERIFY2(line->text().startsWith(status), qPrintable(line->text()));
    }

    // Replies a user must not take as measurements leave every box red.
    void badReply_changesNoBox_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        // Gives a frame its correct CRC, so the rows built with it are turned down for their
        // station, function or exception code and not for a damaged frame.
        const auto withCrc = [](const char *text) {
            QByteArray bytes = hex(text);
            putCrc(bytes, int(bytes.size()) - 1);
            return bytes;
        };
        QByteArray badCrc = withCrc("01 04 04 09 29 FF 38");
        // Inverting every bit of the last byte makes it differ from the right one, whatever that
        // is.
        badCrc.back() = char(~badCrc.back());
        QTest::newRow("bad CRC") << badCrc << "应答校验错误";
        QTest::newRow("other station") << withCrc("02 04 04 09 29 FF 38") << "应答来自站号 2";
        QTest::newRow("other function") << withCrc("01 03 04 09 29 FF 38") << "应答功能码 03 与请求不符";
        // Exception frames are 5 bytes, under the threshold of 9: seen by
        // the link, never dispatched.
        QTest::newRow("exception") << withCrc("01 84 02") << "设备返回异常码 02";
        // Five exception bytes and four of junk make nine, so here the threshold is reached. The
        // frame must still be recognised by its 84, which is function 04 with the top bit set.
        QTest::newRow("exception beside junk") << withCrc("01 84 02") + hex("00 00 00 00") << "设备返回异常码 02";
    }
    void badReply_changesNoBox()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        f->device().responder = nullptr;
        f->click(QStringLiteral("comDoOnce"));
        f->device().inject(reply);
        verifyOthersUntouched({});
        // Checked at once and not polled: these replies are judged when their bytes arrive,
        // without waiting for the time-out.
        QVERIFY2(f->find<QLabel>(QStringLiteral("lblCommandStatus"))->text().startsWith(status),
                 qPrintable(f->find<QLabel>(QStringLiteral("lblCommandStatus"))->text()));

        // The next good reply fills the boxes again.
        f->device().responder = recorderReply;
        f->click(QStringLiteral("comDoOnce"));
        deliver();
        QCOMPARE(value(0)->text(), valueText(0));
        QVERIFY(!red(0));
    }

    // Each row spoils one box and leaves the rest at their valid defaults, so the message can only
    // concern that box. 256 and -1 lie just outside 0 to 255, and 65536 just above the period's
    // range. The cyclic rows for station and count show that cmdOneM checks the boxes of the read
    // too, before it starts the timer.
    void refusedInput_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        const QString once = QStringLiteral("comDoOnce");
        const QString cyclic = QStringLiteral("cmdOneM");
        const QString station = QStringLiteral("设备地址必须是0到255之间的数字");
        QTest::newRow("station 256") << QStringLiteral("txtStationID") << QStringLiteral("256") << once << station;
        QTest::newRow("station -1") << QStringLiteral("txtStationID") << QStringLiteral("-1") << once << station;
        QTest::newRow("station text") << QStringLiteral("txtStationID") << QStringLiteral("abc") << once << station;
        QTest::newRow("station empty, cyclic") << QStringLiteral("txtStationID") << QString() << cyclic << station;
        QTest::newRow("function 999") << QStringLiteral("txtFunID") << QStringLiteral("999") << once
                                      << QStringLiteral("功能码必须是0到255之间的数字");
        QTest::newRow("start x") << QStringLiteral("txtStartID") << QStringLiteral("x") << once
                                 << QStringLiteral("超始地址必须是0到255之间的数字");
        QTest::newRow("count 256, cyclic") << QStringLiteral("txtDataLength") << QStringLiteral("256") << cyclic
                                           << QStringLiteral("数据长度必须是0到255之间的数字");
        const QString period = QStringLiteral("定时时长必须是0到65535之间的整数（毫秒）");
        QTest::newRow("period 65536") << QStringLiteral("txtTimerSet_0") << QStringLiteral("65536") << cyclic << period;
        QTest::newRow("period -5") << QStringLiteral("txtTimerSet_0") << QStringLiteral("-5") << cyclic << period;
        // The period must be a whole number, whereas a request box takes a fraction and rounds it
        // down; see requestByte in tst_livereading.cpp.
        QTest::newRow("period 1.5") << QStringLiteral("txtTimerSet_0") << QStringLiteral("1.5") << cyclic << period;
        QTest::newRow("period text") << QStringLiteral("txtTimerSet_0") << QStringLiteral("abc") << cyclic << period;
    }
    void refusedInput()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(QString, message);
        f->device().inject(hex("01 02 03")); // shown in txtState; the refusal must not clear it
        const QString stateBefore = f->find<QPlainTextEdit>(QStringLiteral("txtState"))->toPlainText();
        box(boxName)->setText(text);
        f->click(button);
        QCOMPARE(f->dialogs.shown.size(), 1);
        const Message &shown = f->dialogs.shown.first();
        QCOMPARE(shown.text, message);
        QCOMPARE(shown.title, QStringLiteral("系统提示"));
        QCOMPARE(shown.icon, MessageIcon::None);
        QCOMPARE(shown.buttons, MessageButtons::Ok);
        // A refusal has to come before anything changes: no bytes sent, no command shown, the
        // received text kept, the timer idle and the counter still 0.
        QVERIFY(f->device().written.isEmpty());
        QCOMPARE(f->find<QLineEdit>(QStringLiteral("txtCommand"))->text(), QString());
        QCOMPARE(f->find<QPlainTextEdit>(QStringLiteral("txtState"))->toPlainText(), stateBefore);
        QVERIFY(!timer2()->isActive());
        QCOMPARE(counter(), QStringLiteral("0"));
    }

    void cyclic_countsAndRefreshes()
    {
        box(QStringLiteral("txtTimerSet_0"))->setText(QStringLiteral("250"));
        f->click(QStringLiteral("cmdOneM"));
        // The start itself counts as 1, before any read, so after n ticks that send a read the
        // counter shows n + 1.
        QCOMPARE(counter(), QStringLiteral("1"));
        QVERIFY(timer2()->isActive());
        QCOMPARE(timer2()->interval(), 250);
        QVERIFY(f->device().written.isEmpty()); // the first read comes one period later

        tick();
        QCOMPARE(counter(), QStringLiteral("2"));
        QCOMPARE(f->device().written.size(), 1);
        deliver();
        QCOMPARE(value(0)->text(), valueText(0));
        QVERIFY(!red(0));

        // Edits take effect at the next tick.
        box(QStringLiteral("txtStationID"))->setText(QStringLiteral("2"));
        tick();
        QCOMPARE(counter(), QStringLiteral("3"));
        QCOMPARE(f->device().written.last(), hex("02 04 00 00 00 02 71 F8"));
        QVERIFY(red(0)); // not refreshed by this read
        deliver();
        QCOMPARE(value(2)->text(), valueText(0));
        // The reply for station 2 clears box 0, which had kept its old text in red while that
        // reply was awaited.
        QVERIFY(unrequested(0)); // station 2 fills from 3#
        QVERIFY(!red(2));

        // A second start restarts the counter and applies the new period.
        box(QStringLiteral("txtTimerSet_0"))->setText(QStringLiteral("500"));
        f->click(QStringLiteral("cmdOneM"));
        QCOMPARE(counter(), QStringLiteral("1"));
        QCOMPARE(timer2()->interval(), 500);

        // The read is sent before the stop and its reply arrives after it. Stopping ends the ticks
        // but does not withdraw a read that is already out.
        f->device().responder = nullptr;
        tick();
        f->click(QStringLiteral("cmdStopOnce"));
        QVERIFY(!timer2()->isActive());
        // A reply already on its way is still shown.
        f->device().inject(recorderReply(f->device().written.last()));
        QCOMPARE(value(2)->text(), valueText(0));
        QVERIFY(!red(2));
    }

    // Zero is a valid period, so no message appears and the counter is set to 1 as usual, but the
    // timer must stay off. A QTimer running at interval 0 would fire on every pass of the event
    // loop and flood the line with reads.
    void cyclic_periodZeroNeverTicks()
    {
        box(QStringLiteral("txtTimerSet_0"))->setText(QStringLiteral("0"));
        f->click(QStringLiteral("cmdOneM"));
        QCOMPARE(counter(), QStringLiteral("1"));
        QVERIFY(!timer2()->isActive());
        QVERIFY(f->dialogs.shown.isEmpty());
    }

    // The count is kept in the label itself: the test writes 65535 there and the next tick goes on
    // from it. At 65536 a tick first falls back to 0 and then counts, so 1 is what shows. All
    // three ticks send a read, the wrapping one included.
    void counter_wrapsAfter65536()
    {
        f->click(QStringLiteral("cmdOneM"));
        f->window().livePanel().counter()->setText(QStringLiteral("65535"));
        tick();
        QCOMPARE(counter(), QStringLiteral("65536"));
        tick();
        QCOMPARE(counter(), QStringLiteral("1"));
        tick();
        QCOMPARE(counter(), QStringLiteral("2"));
        QCOMPARE(f->device().written.size(), 3);
    }

    // The wrap happens before the check for a ready port and the counting after it. A suspended
    // tick at 65536 therefore ends at 0, with no step to 1 and no read.
    void counter_wrapsEvenWhileSuspended()
    {
        f->click(QStringLiteral("cmdOneM"));
        f->window().livePanel().counter()->setText(QStringLiteral("65536"));
        f->window().session().setPortReady(false);
        tick();
        QCOMPARE(counter(), QStringLiteral("0"));
        QVERIFY(f->device().written.isEmpty());
    }

    void badBoxDuringCyclic_stopsWithOneMessage()
    {
        f->click(QStringLiteral("cmdOneM"));
        tick();
        box(QStringLiteral("txtDataLength"))->setText(QStringLiteral("300"));
        // tick() emits timeout even when Timer2 has been stopped. A single message therefore shows
        // that the handler itself turns away a tick under the message box, not merely that the
        // timer no longer runs.
        f->dialogs.whileShown = [this](const Message &) { tick(); };
        tick();
        QCOMPARE(f->dialogs.texts(), QStringList{QStringLiteral("数据长度必须是0到255之间的数字")});
        QVERIFY(!timer2()->isActive());
        QCOMPARE(f->device().written.size(), 1);
        // 1 from the start and 2 from the good tick. The tick that met the bad box is not counted.
        QCOMPARE(counter(), QStringLiteral("2"));
    }

    void portClosed_suspendsUntilAPortIsChosen()
    {
        f->click(QStringLiteral("cmdOneM"));
        tick();
        deliver();
        QCOMPARE(f->device().written.size(), 1);
        f->transport().close();

        tick();
        QCOMPARE(f->dialogs.shown.size(), 1);
        const Message &shown = f->dialogs.shown.first();
        QCOMPARE(shown.text, QStringLiteral("打开串口出错，请确定串口是否已被占用"));
        QCOMPARE(shown.title, QStringLiteral("系统提示"));
        QCOMPARE(shown.icon, MessageIcon::None);
        QCOMPARE(shown.buttons, MessageButtons::Ok);
        QCOMPARE(lamp(), Lamp::NotConnected);
        QVERIFY(!f->window().session().portReady());
        QCOMPARE(f->device().written.size(), 1);
        // The values go stale although no request could leave. The failed tick is counted as well:
        // 1 for the start, 2 for the answered tick, 3 for this one.
        QVERIFY(red(0));
        QCOMPARE(counter(), QStringLiteral("3"));

        // The timer keeps running, but its ticks skip until a port is chosen.
        tick();
        tick();
        QVERIFY(timer2()->isActive());
        QCOMPARE(counter(), QStringLiteral("3"));
        QCOMPARE(f->dialogs.shown.size(), 1);

        auto *combo = f->find<QComboBox>(QStringLiteral("Combo1"));
        QVERIFY(combo);
        combo->setCurrentIndex(3);
        // setCurrentIndex() does not emit activated, which Qt reserves for a choice made by the
        // user, so the test emits it to play that choice.
        emit combo->activated(3);
        QVERIFY(f->transport().portOpen());
        QVERIFY(f->window().session().portReady());
        tick();
        QCOMPARE(counter(), QStringLiteral("4"));
        QCOMPARE(f->device().written.size(), 2);
        QCOMPARE(lamp(), Lamp::Yellow);
        deliver();
        QCOMPARE(lamp(), Lamp::Connected);
        QVERIFY(!red(0));
    }

    void portClosed_ticksUnderTheMessageDoNotStack()
    {
        f->click(QStringLiteral("cmdOneM"));
        f->transport().close();
        int ticksUnderBox = 0;
        f->dialogs.whileShown = [&](const Message &) {
            // The modal box runs the event loop; Timer2 keeps firing.
            for (int i = 0; i < 3; ++i) {
                tick();
                ++ticksUnderBox;
            }
        };
        tick();
        // A second message would have run the hook again and made three more ticks, so exactly 3
        // means that the box opened once.
        QCOMPARE(ticksUnderBox, 3);
        QCOMPARE(f->dialogs.shown.size(), 1);
        // 1 from the start and 1 from the outer tick; the three ticks under the message add
        // nothing.
        QCOMPARE(counter(), QStringLiteral("2"));
        QVERIFY(!f->window().session().portReady());
        QCOMPARE(lamp(), Lamp::NotConnected);
    }

    // A single read meets the closed port as a tick does: same message, same lamp. It clears
    // portReady too, which is the flag that makes the ticks of a cyclic read skip.
    void portClosed_oneReadShowsTheMessageToo()
    {
        f->transport().close();
        f->click(QStringLiteral("comDoOnce"));
        QCOMPARE(f->dialogs.texts(), QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QCOMPARE(lamp(), Lamp::NotConnected);
        QVERIFY(!f->window().session().portReady());
        QVERIFY(f->device().written.isEmpty());
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(0)); // nothing went out
    }

    // A command clicked during the cyclic read gets its answer: a tick
    // that falls while it is awaited sends nothing, since its read would
    // replace the command and the answer be drained as late. The reads go
    // on once the answer is in, or once the reply timeout (a second when
    // it is 0, "wait for ever") has passed without one.
    void cyclic_waitsForTheAnswerToAClickedCommand_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("replyTimeoutMs");
        QTest::newRow("answered") << true << 1000;
        QTest::newRow("no answer") << false << 50;
        QTest::newRow("no answer, waiting for ever") << false << 0;
    }
    void cyclic_waitsForTheAnswerToAClickedCommand()
    {
        QFETCH(bool, answered);
        QFETCH(int, replyTimeoutMs);
        f->link().setReplyTimeout(replyTimeoutMs);
        // Answers live reads only, function 04. The empty array means no reply to the time
        // command, so each row decides for itself whether one comes.
        f->device().responder = [](const QByteArray &request) {
            return std::uint8_t(request[1]) == 0x04 ? recorderReply(request) : QByteArray();
        };
        // Ticks only by hand: this test waits out a second.
        box(QStringLiteral("txtTimerSet_0"))->setText(QStringLiteral("60000"));
        f->click(QStringLiteral("cmdOneM"));
        tick();
        deliver();
        // Emptied first, so the 5 checked further down can only come from the injected answer.
        f->find<QLineEdit>(QStringLiteral("txtTime_0"))->clear();
        f->click(QStringLiteral("cmdTimeRead"));
        // Taken after the click, so the time command is included. The tick that is held back must
        // change neither this number nor the counter.
        const qsizetype sent = f->device().written.size();
        const QString count = counter();
        tick();
        QCOMPARE(f->device().written.size(), sent);
        QCOMPARE(counter(), count);
        if (answered) {
            f->device().inject(sound("FA 25 07 05 30 14 12 10 02 15 00 00"));
            QCOMPARE(f->find<QLineEdit>(QStringLiteral("txtTime_0"))->text(), QStringLiteral("5"));
        } else {
            // A timeout of 0 never runs out, so the link's default is waited for instead. The
            // extra 100 ms are a margin: the row with 50 waits 150 ms.
            QTest::qWait((replyTimeoutMs > 0 ? replyTimeoutMs : CommandLink::DefaultReplyTimeoutMs) + 100);
        }
        tick();
        QCOMPARE(f->device().written.size(), sent + 1);
        QCOMPARE(f->device().written.last(), hex("01 04 00 00 00 02 71 CB"));
        deliver();
        QCOMPARE(value(0)->text(), valueText(0));
    }

    // An unanswered live read does not hold the ticks up as a clicked command does. The next tick
    // sends a new read without waiting for the reply timeout, and its answer clears both the red
    // and the waiting lamp.
    void noReply_nextTickRecovers()
    {
        f->click(QStringLiteral("cmdOneM"));
        const auto responder = f->device().responder;
        f->device().responder = nullptr;
        tick();
        deliver();
        verifyOthersUntouched({});
        QCOMPARE(lamp(), Lamp::Yellow);
        f->device().responder = responder;
        tick();
        deliver();
        QCOMPARE(value(0)->text(), valueText(0));
        QVERIFY(!red(0));
        QCOMPARE(lamp(), Lamp::Connected);
    }
};

// The tests open real widgets, so they need the application object with a GUI that this macro
// creates.
QTEST_MAIN(LivePanelTest)
#include "tst_livepanel.moc"
