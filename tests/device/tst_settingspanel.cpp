/*
 * Checks four groups of setting controls by driving the program's window against a fake device. A
 * test usually fills a box, clicks a button, compares the bytes the device received, then injects
 * a reply and reads the boxes, the status text, the lamp and the session. The click comes before
 * the reply because it sets the pending command, the receive threshold and the input limit, which
 * govern how the incoming bytes are taken. Methods ending in _data supply the rows for the test of
 * the same name, and each row runs on a fresh fixture.
 */
#include "device/settingframes.h"
#include "link/frame.h"
#include "live/livepanel.h"
#include "support/programfixture.h"
#include "ui/lampstack.h"
#include "ui/pageview.h"
#include "ui/widgets.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::ProgramFixture;
using vetrel::test::sound;

namespace {

QByteArray one(int value)
{
    // The second argument is the width in bytes, so a value such as 3 becomes the single data byte
    // 03 of a request.
    return valueBytes(quint32(value), 1);
}

} // namespace

// The four setting panels of "仪器设置" through the real window on a fake
// device.
class SettingsPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFixture> f;

    // The helpers look widgets up by object name at each call and keep no pointers, so nothing is
    // left dangling when cleanup() destroys the fixture between rows.
    QLineEdit *box(const QString &name) { return f->find<QLineEdit>(name); }
    QString text(const QString &name) { return box(name)->text(); }
    QString state() { return f->find<QPlainTextEdit>(QStringLiteral("txtState"))->toPlainText(); }
    QString command() { return f->find<QLineEdit>(QStringLiteral("txtCommand"))->text(); }
    QString page() { return f->find<PageView>(QStringLiteral("txtReceive"))->text(); }
    Lamp lamp() { return f->window().lamps()->front(); }
    SessionState &session() { return f->window().session(); }
    // A command with the input limit 21 and a reply, so that what a click
    // changes shows.
    void earlierExchange()
    {
        // The pending command becomes 8 here, and badInput_refusedBeforeSending relies on that
        // number still standing after a refused write.
        f->click(QStringLiteral("cmdReadSensorNum"));
        f->device().inject(sound("FA 25 01 05 00 00"));
        // Forgets the read request just sent, so that a caller comparing the written list sees its
        // own click and nothing else.
        f->device().written.clear();
        QCOMPARE(f->link().inputLimit(), quint16(21));
        QVERIFY(!state().isEmpty());
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so box texts,
    // the last reported storage mode and queued dialog answers never carry over from one row to
    // the next.
    void init()
    {
        f = std::make_unique<ProgramFixture>();
        QVERIFY(f->start());
        QVERIFY(f->transport().portOpen());
    }
    // Destroys the window and the fake device after each row instead of leaving it to the next
    // init(), so the last fixture is gone before the application object is.
    void cleanup() { f.reset(); }

    void layout_framesBoxesLabelsAndButtons()
    {
        // The window must be shown and the tab selected, since isVisible() is false for a widget
        // on a hidden page. Processing the events then lets the layouts run, without which the x()
        // positions compared below would mean nothing.
        f->window().show();
        f->find<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(2);
        QCoreApplication::processEvents();
        // One expected panel: the object names of the group box, the value box and the two
        // buttons, the caption, and label texts that must be present. Labels beyond those listed
        // do not fail the test.
        struct Panel {
            const char *frame;
            const char *caption;
            const char *box;
            const char *read;
            const char *write;
            QStringList labels;
        };
        const Panel panels[] = {
            {"fraRecTime",
             "自动记录时间设置",
             "txtTimerSet_1",
             "cmdReadRecTime",
             "cmdWriteRECtime",
             {QStringLiteral("秒,值范围:1-65536"), QStringLiteral("若此值为0，则手动记录有效")}},
            {"fraSaveType",
             "数据存储模式",
             "txtSaveType",
             "cmdRECformat",
             "cmdWriteFormatREC",
             {QStringLiteral("1-带时间:时分秒"), QStringLiteral("2-带时间:日月时分秒"),
              QStringLiteral("3-带传感器8字节识别序列号带时间:日月时分秒"), storageModeWarning()}},
            {"fraLcdValue",
             "液晶屏对比度调节",
             "txtLcdValue",
             "cmdLcdValue",
             "cmdWriteLcdValue",
             {QStringLiteral("液晶屏对比度"), QStringLiteral("值范围:100-200")}},
            {"fraSensorNum", "最大传感器数", "txtShowSensorNum", "cmdReadSensorNum", "cmdWriteSensorNum", {}},
        };
        // The value box and buttons are searched inside their own frame, not in the whole window,
        // so a control that moved to another panel fails here even if its name is unchanged.
        for (const Panel &p : panels) {
            auto *frame = f->find<QGroupBox>(QString::fromLatin1(p.frame));
            QVERIFY2(frame, p.frame);
            QVERIFY(frame->isVisible());
            QCOMPARE(frame->title(), QString::fromUtf8(p.caption));
            auto *value = frame->findChild<QLineEdit *>(QString::fromLatin1(p.box));
            QVERIFY2(value, p.box);
            QCOMPARE(value->text(), QStringLiteral("0"));
            // The alignment also carries vertical flags, so it is masked down to the horizontal
            // centre bit before the comparison.
            QCOMPARE(value->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
            QCOMPARE(frame->findChild<QPushButton *>(QString::fromLatin1(p.read))->text(), QStringLiteral("读数据"));
            QCOMPARE(frame->findChild<QPushButton *>(QString::fromLatin1(p.write))->text(), QStringLiteral("写数据"));
            // Labels are matched by text because the table holds no object names for them. Their
            // order within the frame does not matter.
            QStringList shown;
            for (const QLabel *label : frame->findChildren<QLabel *>())
                shown << label->text();
            for (const QString &label : p.labels)
                QVERIFY2(shown.contains(label), qPrintable(label));
        }
        // The red warning stands right of a vertical line, right of the modes.
        auto *warning = f->find<QLabel>(QStringLiteral("Label9"));
        QCOMPARE(warning->palette().color(QPalette::WindowText), QColor(Qt::red));
        auto *line = f->find<QFrame>(QStringLiteral("lineSaveType"));
        QCOMPARE(line->frameShape(), QFrame::VLine);
        QVERIFY(line->x() > box(QStringLiteral("txtSaveType"))->x());
        QVERIFY(warning->x() > line->x());
        // The LCD contrast box stands between its two labels.
        auto *lcd = box(QStringLiteral("txtLcdValue"));
        // A label with any text other than the caption counts as the one on the right, so an extra
        // label added to this frame must also stand right of the box.
        for (const QLabel *label : f->find<QGroupBox>(QStringLiteral("fraLcdValue"))->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("液晶屏对比度"))
                QVERIFY(label->x() < lcd->x());
            else
                QVERIFY(label->x() > lcd->x());
        }
    }

    // Every button's request: the bytes written, what txtCommand shows (the
    // frame without a trailing 0x00), pendingCommand, threshold, input limit.
    void requests_data()
    {
        // The columns must stay in the order in which the row lambda streams its values, and their
        // names must match the QFETCH variables in requests().
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("shownBytes");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("limit");
        // Box texts are decoded as UTF-8 and object names as Latin-1. An empty boxName marks a
        // read, for which requests() fills in no box.
        const auto row = [](const char *name, const char *button, const char *boxName, const char *boxText,
                            const QByteArray &written, int shown, int pending, int threshold, int limit) {
            QTest::newRow(name) << QString::fromLatin1(button) << QString::fromLatin1(boxName)
                                << QString::fromUtf8(boxText) << written << shown << pending << threshold << limit;
        };
        // Reading the interval waits for 7 bytes where the other reads wait for 6, because its
        // reply carries two data bytes instead of one.
        row("interval read", "cmdReadRecTime", "", "", hex("FA 25 03 00 00 08 58 04"), 8, 9, 7, 7);
        // 300 is 0x012C and goes out high byte first as 01 2C. The frame ends in an extra 00, so 9
        // bytes are written and 8 are shown.
        row("interval 300", "cmdWriteRECtime", "txtTimerSet_1", "300", hex("FA 25 03 01 01 2C 08 4F 00"), 8, 10, 7, 6);
        // The interval is rounded to the nearest whole number: 299.6 gives the same frame as 300.
        // The storage mode and the contrast below drop the fraction instead.
        row("interval 299.6 rounds", "cmdWriteRECtime", "txtTimerSet_1", "299.6", hex("FA 25 03 01 01 2C 08 4F 00"), 8,
            10, 7, 6);
        // The largest interval accepted, which fills both data bytes. One more, 65536, is refused
        // in badInput_refusedBeforeSending.
        row("interval 65535", "cmdWriteRECtime", "txtTimerSet_1", "65535",
            parameterRequest(IntervalWrite, hex("FF FF")), 8, 10, 7, 6);
        row("mode read", "cmdRECformat", "", "", hex("FA 25 07 00 00 00 58 F2"), 8, 14, 6, 6);
        // A mode write sets the input limit from the mode being written: 2 * 255 + 5 = 515 for
        // mode 2 and 3 * 255 + 5 = 770 for mode 3. The receive threshold stays at 6. No mode was
        // read before, so the click also asks for confirmation, which the fixture answers with OK
        // when no answer is queued.
        row("mode 2", "cmdWriteFormatREC", "txtSaveType", "2", hex("FA 25 07 01 02 00 08 52"), 8, 14, 6, 2 * 255 + 5);
        // The fraction is cut off, not rounded: 2.6 sends mode 2, and the input limit follows the
        // cut value too, 515 and not 770.
        row("mode 2.6 is 2", "cmdWriteFormatREC", "txtSaveType", "2.6", hex("FA 25 07 01 02 00 08 52"), 8, 14, 6,
            2 * 255 + 5);
        row("mode 3", "cmdWriteFormatREC", "txtSaveType", "3", parameterRequest(StorageModeWrite, one(3)), 8, 14, 6,
            3 * 255 + 5);
        row("contrast read", "cmdLcdValue", "", "", hex("FA 25 08 00 00 00 5B E6"), 8, 15, 6, 6);
        // 150 is 0x96. Unlike the contrast read, which sets the input limit to 6, the write leaves
        // it alone, so the 21 from earlierExchange() is still there.
        row("contrast 150, limit kept", "cmdWriteLcdValue", "txtLcdValue", "150", hex("FA 25 08 01 96 00 65 86"), 8, 15,
            6, 21);
        // The leading number is taken and the letters after it are ignored. A text with no number
        // at the front, such as x, is refused instead.
        row("contrast 150abc", "cmdWriteLcdValue", "txtLcdValue", "150abc", hex("FA 25 08 01 96 00 65 86"), 8, 15, 6,
            21);
        // 2 lies outside the 100-200 printed on the panel and is still sent; a write is checked
        // against 0 to 255. The fraction is cut off as for the storage mode.
        row("contrast 2.6 is 2", "cmdWriteLcdValue", "txtLcdValue", "2.6", parameterRequest(LcdContrastWrite, one(2)),
            8, 15, 6, 21);
        row("sensors read", "cmdReadSensorNum", "", "", hex("FA 25 02 00 00 08 59 F8"), 8, 8, 6, 21);
        // The frame is 8 bytes with its closing 00, of which 7 are shown. The write has pending
        // command 13 while the read has 8, whereas mode and contrast use one number for both
        // directions.
        row("8 sensors", "cmdWriteSensorNum", "txtShowSensorNum", "8", hex("FA 25 02 01 08 56 8E 00"), 7, 13, 6, 6);
        // The count is rounded like the interval, so 7.5 becomes 8 and gives the same bytes as the
        // row before.
        row("7.5 sensors round to 8", "cmdWriteSensorNum", "txtShowSensorNum", "7.5", hex("FA 25 02 01 08 56 8E 00"), 7,
            13, 6, 6);
    }
    void requests()
    {
        QFETCH(QString, button);
        QFETCH(QString, boxName);
        QFETCH(QString, boxText);
        QFETCH(QByteArray, written);
        QFETCH(int, shownBytes);
        QFETCH(int, pending);
        QFETCH(int, threshold);
        QFETCH(int, limit);
        // Runs before the box is filled, because its reply changes the sensor count box and would
        // overwrite a text placed there for the sensor rows.
        earlierExchange();
        if (!boxName.isEmpty())
            box(boxName)->setText(boxText);
        f->click(button);
        // Comparing the whole list also proves that the click sent exactly one frame, not just
        // that the right one was among them.
        QCOMPARE(f->device().written, QByteArrayList{written});
        QCOMPARE(command(), renderCommand(written, shownBytes));
        // The cast is needed because QCOMPARE wants both sides to have the same type, and the
        // command number is a quint16.
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(pending));
        QCOMPARE(f->transport().rThreshold(), threshold);
        QCOMPARE(f->link().inputLimit(), quint16(limit));
        // The reply shown by earlierExchange() must be gone: sending a request empties the status
        // text.
        QCOMPARE(state(), QString());
        QCOMPARE(lamp(), Lamp::Connected);
        // Sending a request also turns the 30 live values red, even when the request concerns a
        // setting and not the live readings.
        for (int i = 0; i < 30; ++i)
            QCOMPARE(textColour(f->window().livePanel().value(i)), QColor(Qt::red));
    }

    void intervalReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<Lamp>("lampAfter");
        // The two data bytes are read high byte first: 0x01 * 256 + 0x2C = 256 + 44 = 300.
        QTest::newRow("01 2C") << sound("FA 25 02 01 2C 00 00") << QStringLiteral("300") << Lamp::Connected;
        QTest::newRow("FF FF") << sound("FA 25 02 FF FF 00 00") << QStringLiteral("65535") << Lamp::Connected;
        // The top bit is set here, so a signed 16-bit reading would show -32768 instead of 32768.
        QTest::newRow("80 00") << sound("FA 25 02 80 00 00 00") << QStringLiteral("32768") << Lamp::Connected;
        // One data byte announced: the CRC is read in the wrong place.
        QTest::newRow("01 in byte 2") << sound("FA 25 01 01 2C 00 00") << QStringLiteral("7") << Lamp::NotConnected;
    }
    void intervalReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        QFETCH(Lamp, lampAfter);
        // A starting value that none of the replies carries, so that a refused reply shows as an
        // unchanged 7.
        box(QStringLiteral("txtTimerSet_1"))->setText(QStringLiteral("7"));
        f->click(QStringLiteral("cmdReadRecTime"));
        f->device().inject(reply);
        QCOMPARE(text(QStringLiteral("txtTimerSet_1")), shown);
        // The raw bytes are shown whether or not the reply passes its check. A refused reply
        // differs in the box and in the lamp, not here.
        QCOMPARE(state(), renderReceived(reply));
        QCOMPARE(lamp(), lampAfter);
    }

    // The storage mode is byte 3 whatever bytes 1 and 2 hold, for the read
    // and the write alike.
    void storageModeReply_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("read") << QStringLiteral("cmdRECformat") << sound("FA 25 01 03 00 00");
        // The first byte is 01 instead of FA and the reply is still taken, since the handler does
        // not look at it.
        QTest::newRow("write") << QStringLiteral("cmdWriteFormatREC") << sound("01 25 01 03 12 34");
    }
    void storageModeReply()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, reply);
        // Mode 2 is valid, so the write row gets past the range check, and it differs from the 3
        // in the reply, so the final text can only come from the reply.
        box(QStringLiteral("txtSaveType"))->setText(QStringLiteral("2"));
        f->click(button);
        f->device().inject(reply);
        QCOMPARE(text(QStringLiteral("txtSaveType")), QStringLiteral("3"));
    }

    // The contrast reply goes into its box and the status panel, never
    // into the downloaded memory.
    void lcdContrastReply_staysOutOfTheMemory()
    {
        // Puts known text into the memory, which the receive page shows. A reply routed there by
        // mistake would then change or extend it.
        f->window().memory().setText(QStringLiteral("40 54 02"));
        f->click(QStringLiteral("cmdLcdValue"));
        f->device().inject(sound("FA 25 01 96 A1 B2"));
        // Byte 3, counting from 0, holds the contrast: 0x96 is 150.
        QCOMPARE(text(QStringLiteral("txtLcdValue")), QStringLiteral("150"));
        QCOMPARE(state(), renderReceived(sound("FA 25 01 96 A1 B2")));
        QCOMPARE(page(), QStringLiteral("40 54 02"));

        // The reply to a write is taken in the same way.
        box(QStringLiteral("txtLcdValue"))->setText(QStringLiteral("130"));
        f->click(QStringLiteral("cmdWriteLcdValue"));
        f->device().inject(sound("FA 25 01 82 00 00"));
        QCOMPARE(text(QStringLiteral("txtLcdValue")), QStringLiteral("130"));
        QCOMPARE(page(), QStringLiteral("40 54 02"));
        QCOMPARE(f->window().memory().text(), QStringLiteral("40 54 02"));
    }

    void sensorCountReply_showsTheNumber()
    {
        f->click(QStringLiteral("cmdReadSensorNum"));
        f->device().inject(sound("FA 25 01 08 00 00"));
        QCOMPARE(text(QStringLiteral("txtShowSensorNum")), QStringLiteral("8"));
        QCOMPARE(session().deviceSensorCount(), 8);
        // A second reply with no new click, so the pending command is still the sensor read. Its
        // byte 2 is 02 instead of 01, so the 0C (12) in byte 3 is not taken and the box keeps 8.
        f->device().inject(sound("FA 25 02 0C 00 00"));
        QCOMPARE(text(QStringLiteral("txtShowSensorNum")), QStringLiteral("8"));
    }

    // The maximum-sensors reply is decoded once and published: the box
    // and the session follow it; a reply of another layout publishes
    // nothing.
    void sensorCountReply_published_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("reports");
        QTest::newRow("matched") << sound("FA 25 01 08 00 00") << QStringLiteral("8") << 1;
        QTest::newRow("02 in byte 2") << sound("FA 25 02 08 00 00") << QStringLiteral("4") << 0;
        // Holds the same bytes as the first row but is built with hex() instead of sound(), so its
        // last two bytes stay 00 00 and do not match the CRC.
        QTest::newRow("bad CRC") << hex("FA 25 01 08 00 00") << QStringLiteral("4") << 0;
    }
    void sensorCountReply_published()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        QFETCH(int, reports);
        // Typing into the box already sets the session's count to 4. That is why the last check
        // can expect the session to equal the shown text in the refused rows as well.
        box(QStringLiteral("txtShowSensorNum"))->setText(QStringLiteral("4"));
        QSignalSpy reported(&session(), &SessionState::maximumSensorsReported);
        f->click(QStringLiteral("cmdReadSensorNum"));
        f->device().inject(reply);
        QCOMPARE(text(QStringLiteral("txtShowSensorNum")), shown);
        QCOMPARE(reported.size(), reports);
        QCOMPARE(session().deviceSensorCount(), shown.toInt());
    }

    void sessionState_followsTheShownNumber()
    {
        // The session follows the text as it changes, with no click or reply: 12.6 is rounded to
        // 13, and a text that is no number counts as 0.
        box(QStringLiteral("txtShowSensorNum"))->setText(QStringLiteral("12.6"));
        QCOMPARE(session().deviceSensorCount(), 13);
        box(QStringLiteral("txtShowSensorNum"))->setText(QStringLiteral("x"));
        QCOMPARE(session().deviceSensorCount(), 0);
    }

    // Writes whose pendingCommand belongs to another handler: their replies
    // change no box here.
    void sharedPendingCommands_repliesOnlyShown_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QByteArray>("reply");
        // The interval write has pending command 10 and the sensor write 13, different from the
        // reads' 9 and 8. These replies would fill the boxes with 300 and 8 if they arrived after
        // a read.
        QTest::newRow("interval write") << QStringLiteral("cmdWriteRECtime") << QStringLiteral("txtTimerSet_1")
                                        << sound("FA 25 02 01 2C 00 00");
        QTest::newRow("sensors write") << QStringLiteral("cmdWriteSensorNum") << QStringLiteral("txtShowSensorNum")
                                       << sound("FA 25 01 08 00 00");
    }
    void sharedPendingCommands_repliesOnlyShown()
    {
        QFETCH(QString, button);
        QFETCH(QString, boxName);
        QFETCH(QByteArray, reply);
        box(boxName)->setText(QStringLiteral("5"));
        // Two boxes outside the setting panels are remembered, to show that the replies do not
        // leak into them either.
        const QStringList factory = {text(QStringLiteral("txtProductTime_0")),
                                     text(QStringLiteral("txtProductTime_3"))};
        QSignalSpy reported(&session(), &SessionState::maximumSensorsReported);
        f->click(button);
        f->device().inject(reply);
        // The interval write takes 6 of the 7 bytes.
        QCOMPARE(state(), renderReceived(reply.left(f->link().inputLimit())));
        QCOMPARE(text(boxName), QStringLiteral("5"));
        QCOMPARE((QStringList{text(QStringLiteral("txtProductTime_0")), text(QStringLiteral("txtProductTime_3"))}),
                 factory);
        QCOMPARE(reported.size(), 0);
    }

    // A reply too short for the byte its handler reads changes nothing.
    void shortReplies_changeNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QByteArray>("reply");
        // Four bytes, although the interval needs bytes 3 and 4. The other rows stop after byte 2,
        // so byte 3, which their handlers read, is absent.
        QTest::newRow("interval") << QStringLiteral("cmdReadRecTime") << QStringLiteral("txtTimerSet_1")
                                  << hex("FA 25 02 01");
        QTest::newRow("mode") << QStringLiteral("cmdRECformat") << QStringLiteral("txtSaveType") << sound("FA 25 01");
        QTest::newRow("contrast") << QStringLiteral("cmdLcdValue") << QStringLiteral("txtLcdValue")
                                  << sound("FA 25 01");
        QTest::newRow("sensors") << QStringLiteral("cmdReadSensorNum") << QStringLiteral("txtShowSensorNum")
                                 << hex("FA 25 01");
    }
    void shortReplies_changeNothing()
    {
        QFETCH(QString, button);
        QFETCH(QString, boxName);
        QFETCH(QByteArray, reply);
        box(boxName)->setText(QStringLiteral("5"));
        f->click(button);
        // Lowers the threshold to the length of the reply, so that the short input is noticed at
        // all. This must follow the click, because the click sets the threshold to 6 or 7.
        f->transport().setRThreshold(int(reply.size()));
        f->device().inject(reply);
        // A reply that never becomes whole is never handed on.
        QCOMPARE(state(), QString());
        QCOMPARE(text(boxName), QStringLiteral("5"));
        QCOMPARE(page(), QString());
        // The lamp is Connected although no reply was accepted: an incomplete reply does not count
        // as a failed one.
        QCOMPARE(lamp(), Lamp::Connected);
    }

    // Bad box texts are refused before anything is sent: the earlier
    // exchange still shows and its pendingCommand stays.
    void badInput_refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QString>("message");
        // The expected texts state the accepted ranges. The rows test values just outside them,
        // such as 65536, 0 and 4, 256 and 124, as well as texts that are not numbers.
        const QString interval = QStringLiteral("自动记录时间必须是0到65535之间的数字（秒）");
        const QString mode = QStringLiteral("数据存储模式必须是1到3之间的数字");
        const QString contrast = QStringLiteral("液晶屏对比度必须是0到255之间的数字");
        const QString sensors = QStringLiteral("最大传感器数必须是0到123之间的数字（一条记录最长255字节）");
        const auto row = [](const char *name, const char *button, const char *boxName, const char *text,
                            const QString &message) {
            QTest::newRow(name) << QString::fromLatin1(button) << QString::fromLatin1(boxName)
                                << QString::fromUtf8(text) << message;
        };
        row("interval abc", "cmdWriteRECtime", "txtTimerSet_1", "abc", interval);
        row("interval 65536", "cmdWriteRECtime", "txtTimerSet_1", "65536", interval);
        row("interval -5", "cmdWriteRECtime", "txtTimerSet_1", "-5", interval);
        row("mode empty", "cmdWriteFormatREC", "txtSaveType", "", mode);
        row("mode 0", "cmdWriteFormatREC", "txtSaveType", "0", mode);
        row("mode 4", "cmdWriteFormatREC", "txtSaveType", "4", mode);
        row("contrast x", "cmdWriteLcdValue", "txtLcdValue", "x", contrast);
        row("contrast 256", "cmdWriteLcdValue", "txtLcdValue", "256", contrast);
        row("sensors 124", "cmdWriteSensorNum", "txtShowSensorNum", "124", sensors);
        row("sensors 300", "cmdWriteSensorNum", "txtShowSensorNum", "300", sensors);
        row("sensors none", "cmdWriteSensorNum", "txtShowSensorNum", "无", sensors);
    }
    void badInput_refusedBeforeSending()
    {
        QFETCH(QString, button);
        QFETCH(QString, boxName);
        QFETCH(QString, boxText);
        QFETCH(QString, message);
        earlierExchange();
        const QString shownBefore = state();
        const QString commandBefore = command();
        box(boxName)->setText(boxText);
        f->click(button);
        // Exactly one message may appear. For the storage mode this also proves that the range is
        // checked first, since otherwise the question about changing the mode would be listed too.
        QCOMPARE(f->dialogs.texts(), QStringList{message});
        const Message &shown = f->dialogs.shown.first();
        QCOMPARE(shown.title, QStringLiteral("系统提示"));
        QCOMPARE(shown.icon, MessageIcon::None);
        QCOMPARE(shown.buttons, MessageButtons::Ok);
        QVERIFY(f->device().written.isEmpty());
        // 8 is the sensor read from earlierExchange(). A refused write must not replace it, or a
        // late reply to that read would go to the wrong handler.
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(8));
        QCOMPARE(state(), shownBefore);
        QCOMPARE(command(), commandBefore);
        // The rejected text stays in the box for the user to correct; it is neither cleared nor
        // reset.
        QCOMPARE(text(boxName), boxText);
    }

    // A write of a mode other than the one last reported asks first with the
    // panel's warning; Cancel sends nothing.
    void storageModeWrite_confirmsAChange()
    {
        box(QStringLiteral("txtSaveType"))->setText(QStringLiteral("2"));
        // Answers are queued before the click, because the question is put and answered while the
        // click is being handled.
        f->dialogs.answers.enqueue(MessageAnswer::Cancel);
        f->click(QStringLiteral("cmdWriteFormatREC")); // nothing read yet: it asks
        QCOMPARE(f->dialogs.shown.size(), 1);
        const Message &asked = f->dialogs.shown.first();
        QCOMPARE(asked.text, storageModeWarning());
        QCOMPARE(asked.title, QStringLiteral("系统提示"));
        QCOMPARE(asked.icon, MessageIcon::Warning);
        QCOMPARE(asked.buttons, MessageButtons::OkCancel);
        QVERIFY(f->device().written.isEmpty());

        f->click(QStringLiteral("cmdRECformat"));
        // The reply makes 2 the last reported mode, against which the next write is compared.
        // Clearing the written list afterwards lets the later size checks count from the first
        // mode write.
        f->device().inject(sound("FA 25 01 02 00 00"));
        f->device().written.clear();
        f->click(QStringLiteral("cmdWriteFormatREC")); // the same mode: no question
        QCOMPARE(f->dialogs.shown.size(), 1);
        QCOMPARE(f->device().written, QByteArrayList{hex("FA 25 07 01 02 00 08 52")});
        f->device().inject(sound("FA 25 01 02 00 00"));

        box(QStringLiteral("txtSaveType"))->setText(QStringLiteral("3"));
        f->dialogs.answers.enqueue(MessageAnswer::Cancel);
        f->click(QStringLiteral("cmdWriteFormatREC"));
        QCOMPARE(f->dialogs.shown.size(), 2);
        // Still the single frame from the write of mode 2: the cancelled change to mode 3 added
        // nothing.
        QCOMPARE(f->device().written.size(), 1);
        // The queued Cancel was used up by the click before, and with an empty queue the dialog
        // returns OK. The question comes again because a cancelled write does not change the
        // reported mode.
        f->click(QStringLiteral("cmdWriteFormatREC")); // answered OK
        QCOMPARE(f->dialogs.shown.size(), 3);
        QCOMPARE(f->device().written.last(), parameterRequest(StorageModeWrite, one(3)));
        // The recorder's answer to the write is the mode now in force.
        f->device().inject(sound("FA 25 01 03 00 00"));
        f->click(QStringLiteral("cmdWriteFormatREC"));
        // Still three dialogs: mode 3 was reported by the reply to the write itself, so writing 3
        // again needs no question and no separate read.
        QCOMPARE(f->dialogs.shown.size(), 3);
    }

    void portClosed_nothingSent_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("pending");
        // The numbers are those of an open port: the pending command is set even though the
        // request cannot go out.
        QTest::newRow("interval read") << QStringLiteral("cmdReadRecTime") << 9;
        QTest::newRow("interval write") << QStringLiteral("cmdWriteRECtime") << 10;
        QTest::newRow("mode read") << QStringLiteral("cmdRECformat") << 14;
        QTest::newRow("mode write") << QStringLiteral("cmdWriteFormatREC") << 14;
        QTest::newRow("contrast read") << QStringLiteral("cmdLcdValue") << 15;
        QTest::newRow("contrast write") << QStringLiteral("cmdWriteLcdValue") << 15;
        QTest::newRow("sensors read") << QStringLiteral("cmdReadSensorNum") << 8;
        QTest::newRow("sensors write") << QStringLiteral("cmdWriteSensorNum") << 13;
    }
    void portClosed_nothingSent()
    {
        QFETCH(QString, button);
        QFETCH(int, pending);
        // All boxes get values within range, so that a write is stopped by the closed port and not
        // by the input check. The mode box, for example, starts at 0, which would be refused.
        box(QStringLiteral("txtTimerSet_1"))->setText(QStringLiteral("300"));
        box(QStringLiteral("txtSaveType"))->setText(QStringLiteral("2"));
        box(QStringLiteral("txtLcdValue"))->setText(QStringLiteral("150"));
        box(QStringLiteral("txtShowSensorNum"))->setText(QStringLiteral("8"));
        f->transport().close();
        f->click(button);
        QVERIFY(f->device().written.isEmpty());
        QCOMPARE(lamp(), Lamp::NotConnected);
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(pending));
        // The command text is filled in although nothing was sent, so it shows the request that
        // was tried and is no proof of a transmission.
        QVERIFY(!command().isEmpty());
        // Only the mode write asks (nothing was read); no message otherwise.
        QCOMPARE(f->dialogs.shown.size(), button == QStringLiteral("cmdWriteFormatREC") ? 1 : 0);
    }
};

// Supplies main() with a QApplication, which the widgets need. The generated moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SettingsPanelTest)
#include "tst_settingspanel.moc"
