/*
 * Drives the count and pointer panel of the running program by setting boxes and clicking buttons,
 * then looks at what reached the fake device and what the window shows. Most cases inject a reply
 * by hand or need none; one puts the recorder simulator behind the device, and one starts a second
 * program on a device that cannot write. A click passes through the confirmation and the range
 * checks, where there are any, to the link, and the reply comes back through the receive handler
 * to the boxes, the session and the record tables. Each case starts from a newly started program.
 */
#include "link/frame.h"
#include "panelrig.h"

#include <QGroupBox>
#include <QTabWidget>

using namespace vetrel;
using namespace recordstest;
using vetrel::test::hex;
using vetrel::test::sound;

namespace {

// A fake device whose writes fail while it is open, as a port that breaks
// under the program does.
class BrokenWriteDevice : public test::FakeSerialDevice {
public:
    // Only writing is replaced, so the port still opens and the failure first shows when a request
    // is sent.
    bool write(const QByteArray &) override { return false; }
};

// These 8 bytes are the whole write; the read gets no closing 00.
const QByteArray ReadRequest = hex("FA 25 06 00 00 08 58 C8");
// The 10-byte frame and a closing 00, which is written to the device as well. The bytes are those
// of a write with count 0 and pointer 0 in bank 1.
const QByteArray ClearBlock = hex("FA 25 06 01 00 00 00 00 86 54 00");

// A 9-byte count and pointer reply; the CRC bytes are not examined.
QByteArray reply(const char *countAndPointer)
{
    // Three head bytes, four for count and pointer and two places for the CRC make 9, so the
    // argument must hold exactly four bytes.
    QByteArray r = hex("01 25 04") + hex(countAndPointer) + hex("00 00");
    // The index of the last byte under the CRC: 9 - 3 = 6, with the CRC in bytes 7 and 8.
    putCrc(r, int(r.size()) - 3);
    return r;
}

} // namespace

// The panel "有效记录总数（及指针）" through the real window on a fake device:
// the controls of the three record-memory panels, the read, write and
// clear with their confirmations and refusals, and the reply handler.
class CountPointerPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowRig> r;

    // The helpers stand before the private slots so that QTest does not run them as tests. They go
    // through r and are valid only while it holds a rig.
    test::ProgramFixture &f() { return r->f; }
    bool red(int i) { return textColour(f().window().livePanel().value(i)) == QColor(Qt::red); }
    // Gives the 30 live boxes a known colour, so that red found later must come from the click
    // under test.
    void paintLiveBoxesBlack()
    {
        for (int i = 0; i < 30; ++i)
            setTextColour(f().window().livePanel().value(i), Qt::black);
    }

private slots:
    // QTest calls this before each test function and again for each data row, so a row finds no
    // boxes, dialogs or written requests left by another. If the start fails, the test function is
    // not run.
    void init()
    {
        r = std::make_unique<WindowRig>();
        QVERIFY(r->start());
    }
    // Also runs after a test that has already dropped the rig; resetting an empty pointer does
    // nothing.
    void cleanup() { r.reset(); }

    // The text column is the content for a box and the caption for a button.
    void controls_namesCaptionsAndDefaults_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const QString f14 = QStringLiteral("Frame14");
        const QString f4 = QStringLiteral("Frame4");
        const QString f15 = QStringLiteral("Frame15");
        QTest::newRow("txtRecord") << f14 << QStringLiteral("txtRecord") << QStringLiteral("0");
        QTest::newRow("txtRecPoint") << f14 << QStringLiteral("txtRecPoint") << QStringLiteral("0");
        QTest::newRow("cmdPoint") << f14 << QStringLiteral("cmdPoint") << QStringLiteral("读指针");
        QTest::newRow("cmdWriteREC") << f14 << QStringLiteral("cmdWriteREC") << QStringLiteral("清零");
        QTest::newRow("cmdWritePoint") << f14 << QStringLiteral("cmdWritePoint") << QStringLiteral("写指针");
        QTest::newRow("txtPage") << f4 << QStringLiteral("txtPage") << QStringLiteral("1");
        QTest::newRow("cmdReadEEPROM") << f4 << QStringLiteral("cmdReadEEPROM") << QStringLiteral("读");
        QTest::newRow("cmdReadAll") << f4 << QStringLiteral("cmdReadAll") << QStringLiteral("读取所有记录");
        QTest::newRow("cmdReadFirstPage") << f4 << QStringLiteral("cmdReadFirstPage") << QStringLiteral("第一页");
        QTest::newRow("CmdCurrentPage") << f4 << QStringLiteral("CmdCurrentPage") << QStringLiteral("当前指针页");
        QTest::newRow("txtRecCount") << f15 << QStringLiteral("txtRecCount") << QStringLiteral("1");
        QTest::newRow("cmdReadOneRec") << f15 << QStringLiteral("cmdReadOneRec") << QStringLiteral("单条");
        QTest::newRow("Command1") << f15 << QStringLiteral("Command1") << QStringLiteral("读取所有记录");
        QTest::newRow("cmdStopGet") << f15 << QStringLiteral("cmdStopGet") << QStringLiteral("停止");
    }
    void controls_namesCaptionsAndDefaults()
    {
        QFETCH(QString, frame);
        QFETCH(QString, name);
        QFETCH(QString, text);
        auto *group = f().find<QGroupBox>(frame);
        QVERIFY(group);
        // Searching below the frame, not the whole window, also proves that the control sits in
        // the right panel.
        QWidget *control = group->findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        // The type of the control picks the checks: a line edit is compared by content and
        // alignment, and anything else has to be an enabled push button. That includes the stop
        // button, although no run is going.
        if (auto *box = qobject_cast<QLineEdit *>(control)) {
            QCOMPARE(box->text(), text);
            // The mask leaves out the vertical alignment bits, which are free to differ.
            QCOMPARE(box->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        } else {
            auto *button = qobject_cast<QPushButton *>(control);
            QVERIFY(button);
            QCOMPARE(button->text(), text);
            QVERIFY(button->isEnabled());
        }
    }

    void frames_captionsLabelsTimersAndTab()
    {
        const std::pair<const char *, const char *> frames[] = {
            {"Frame14", "有效记录总数（及指针）"},
            {"Frame4", "按页（每页256个字节）"},
            {"Frame15", "按记录按条读取（建议数据量较小及记录未中断过的情况下使用）"},
        };
        auto *tabs = f().find<QTabWidget>(QStringLiteral("SSTab1"));
        for (const auto &[name, caption] : frames) {
            auto *frame = f().find<QGroupBox>(QLatin1String(name));
            QVERIFY2(frame, name);
            QCOMPARE(frame->title(), QString::fromUtf8(caption));
            // Tabs count from 0, so this is the fourth one.
            QVERIFY(tabs->widget(3)->isAncestorOf(frame));
        }
        const std::pair<const char *, QStringList> labels[] = {
            {"Frame14", {QStringLiteral("条数"), QStringLiteral("指针")}},
            {"Frame4", {QStringLiteral("第"), QStringLiteral("页")}},
            {"Frame15", {QStringLiteral("正在读取第"), QStringLiteral("条")}},
        };
        for (const auto &[name, texts] : labels) {
            QStringList shown;
            for (const QLabel *label : f().find<QGroupBox>(QLatin1String(name))->findChildren<QLabel *>())
                shown << label->text();
            // Whole lists are compared, so the number of labels and their order matter as well as
            // their texts.
            QCOMPARE(shown, texts);
        }
        // The long caption is shown whole in the window's own size.
        f().window().show();
        // The tab must be current and the pending events handled before measuring; until then the
        // layout may not have given the frame its final size.
        tabs->setCurrentIndex(3);
        QCoreApplication::processEvents();
        auto *f15 = f().find<QGroupBox>(QStringLiteral("Frame15"));
        QVERIFY(f15->width() >= f15->fontMetrics().horizontalAdvance(f15->title()));
        QVERIFY(f15->geometry().right() <= tabs->widget(3)->width());

        // Right after the start no download may be under way: both timers exist but stand still,
        // and the progress box is hidden.
        auto *timer3 = f().find<QTimer>(QStringLiteral("Timer3"));
        auto *timer4 = f().find<QTimer>(QStringLiteral("Timer4"));
        QVERIFY(timer3 && timer4);
        QVERIFY(!timer3->isActive() && !timer4->isActive());
        QVERIFY(!r->progress()->isVisible());
    }

    // No simulator is attached and no reply is injected, so all that is checked here comes from
    // the click itself.
    void read_sendsAndCopiesThePointerToTheCounter()
    {
        r->setText(QStringLiteral("txtRecPoint"), QStringLiteral("1234"));
        r->click(QStringLiteral("cmdPoint"));
        QCOMPARE(r->device->written, QByteArrayList{ReadRequest});
        QCOMPARE(r->command(), QStringLiteral("FA 25 06 00 00 08 58 C8 "));
        QCOMPARE(commandNumber(f().link().pendingCommand()), quint16(13));
        QCOMPARE(f().link().inputLimit(), quint16(21));
        QCOMPARE(f().transport().rThreshold(), 9);
        // The counter takes the text of the pointer box at the click, before any answer: 1234 goes
        // over as it stands.
        QCOMPARE(r->progress()->lblCountIC()->text(), QStringLiteral("1234"));
        QCOMPARE(f().window().lamps()->front(), Lamp::Connected);
        for (int i = 0; i < 30; ++i)
            QVERIFY(red(i));
        // A read changes nothing on the device and is sent without a confirmation.
        QVERIFY(f().dialogs.shown.isEmpty());
    }

    // A closed port is shown by the lamp alone. The message box belongs to the other case, where
    // the port is open and the write fails.
    void read_portClosedShowsTheLampOnly()
    {
        f().transport().close();
        r->click(QStringLiteral("cmdPoint"));
        QVERIFY(r->device->written.isEmpty());
        QCOMPARE(f().window().lamps()->front(), Lamp::NotConnected);
        QVERIFY(f().dialogs.shown.isEmpty());
    }

    // New tables have one entry more than the count, as index 0 is included: 300 gives 301 and 0
    // gives 1. The high counts would turn negative if they were read as signed 16-bit numbers.
    void reply_boxesAndTables_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<int>("tableEntries"); // -1: the tables stay as they were
        QTest::newRow("300 and 0x1234") << reply("01 2C 12 34") << QStringLiteral("300") << QStringLiteral("4660")
                                        << 301;
        QTest::newRow("count 0") << reply("00 00 00 10") << QStringLiteral("0") << QStringLiteral("16") << 1;
        QTest::newRow("count FF FF") << reply("FF FF 00 10") << QStringLiteral("0") << QStringLiteral("16") << -1;
        QTest::newRow("pointer FF FF") << reply("00 05 FF FF") << QStringLiteral("5") << QStringLiteral("65536") << 6;
        QTest::newRow("pointer FF FE") << reply("00 05 FF FE") << QStringLiteral("5") << QStringLiteral("65534") << 6;
        QTest::newRow("count 32768 unsigned")
            << reply("80 00 00 00") << QStringLiteral("32768") << QStringLiteral("0") << 32769;
        QTest::newRow("count 65534 unsigned")
            << reply("FF FE 00 00") << QStringLiteral("65534") << QStringLiteral("0") << 65535;
    }
    void reply_boxesAndTables()
    {
        QFETCH(QByteArray, rx);
        QFETCH(QString, count);
        QFETCH(QString, pointer);
        QFETCH(int, tableEntries);
        // Tables from an earlier read, to see whether they are re-created.
        r->table().recreate(7, 3);
        r->table().setRecord(2, QStringLiteral("10-12 14:30:05"), {1.5f});
        // The click comes first because it sets the pending command, input limit and threshold
        // under which the injected reply is handled.
        r->click(QStringLiteral("cmdPoint"));
        r->device->inject(rx);
        QCOMPARE(r->text(QStringLiteral("txtRecord")), count);
        QCOMPARE(r->text(QStringLiteral("txtRecPoint")), pointer);
        // The session holds the same count as the box, so FF FF is stored as 0 there too.
        QCOMPARE(r->session().deviceRecordCount(), count.toInt());
        const RecordTable &table = r->table();
        // With FF FF the boxes have changed, but the tables must keep their size and the marked
        // entry.
        if (tableEntries < 0) {
            QCOMPARE(table.recordTexts().size(), 7);
            QCOMPARE(table.recordTexts().at(2), QStringLiteral("10-12 14:30:05"));
            return;
        }
        // Entries 0 to count, sensors 0 to maxSensors (2 in ModSet.set).
        QCOMPARE(table.recordTexts().size(), tableEntries);
        QVERIFY(std::all_of(table.recordTexts().begin(), table.recordTexts().end(),
                            [](const QString &t) { return t.isEmpty(); }));
        // The outer index is the sensor, the inner one the record. Sensors 0 to 2 make 3 lists,
        // each as long as the list of texts.
        QCOMPARE(table.recordValues().size(), 3);
        for (const QVector<float> &values : table.recordValues()) {
            QCOMPARE(values.size(), tableEntries);
            QVERIFY(std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; }));
        }
    }

    // A negative threshold only marks the row that sends its own request; its amount is not used.
    void reply_notOfTheLayoutChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<int>("threshold");
        QTest::newRow("8 bytes") << hex("01 25 04 00 05 00 10 00") << 8;
        QTest::newRow("function 0x05") << hex("01 05 04 00 05 00 10 00 00") << 9;
        // The maximum-sensors write shares pendingCommand 13 and its 6-byte limit.
        QTest::newRow("maximum-sensors write reply") << hex("FA 25 02 01 08 00 00 00 00") << -6;
    }
    void reply_notOfTheLayoutChangesNothing()
    {
        QFETCH(QByteArray, rx);
        QFETCH(int, threshold);
        // The values 7 and 99 and the 4 table entries occur in none of the replies, so a reply
        // taken by mistake would show.
        r->setText(QStringLiteral("txtRecord"), QStringLiteral("7"));
        r->setText(QStringLiteral("txtRecPoint"), QStringLiteral("99"));
        r->table().recreate(4, 2);
        if (threshold < 0) {
            // The reply of this row has 9 bytes and 0x25 in byte 1. Taken whole it would decode as
            // count 01 08 = 264 and pointer 0, so it is the limit of 6 that must keep it out of
            // the boxes.
            f().link().request({.command = Command::CountPointer,
                                .buffer = hex("FA 25 02 01 08 56 8E 00"),
                                .frameLength = 7,
                                .inputLimit = 6,
                                .threshold = 6});
        } else {
            r->click(QStringLiteral("cmdPoint"));
            // Has to follow the click, which sets the threshold to 9. With 8 the short reply is
            // handed on instead of waiting for a ninth byte.
            f().transport().setRThreshold(threshold);
        }
        r->device->inject(rx);
        QCOMPARE(r->text(QStringLiteral("txtRecord")), QStringLiteral("7"));
        QCOMPARE(r->text(QStringLiteral("txtRecPoint")), QStringLiteral("99"));
        QCOMPARE(r->table().recordTexts().size(), 4);
    }

    // The frames are given without CRC and closing 00. The first two rows lie on either side of
    // the bank border: 65535 is bank 1 with FF FF, 65536 is bank 2 with 00 00.
    void write_confirmedSendsTheBlock_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("pointer 65535, first bank")
            << QStringLiteral("0") << QStringLiteral("65535") << hex("FA 25 06 01 00 00 FF FF");
        QTest::newRow("pointer 65536, second bank")
            << QStringLiteral("0") << QStringLiteral("65536") << hex("FA 25 06 02 00 00 00 00");
        QTest::newRow("pointer 131070") << QStringLiteral("0") << QStringLiteral("131070")
                                        << hex("FA 25 06 02 00 00 FF FE");
        QTest::newRow("count 300") << QStringLiteral("300") << QStringLiteral("640") << hex("FA 25 06 01 01 2C 02 80");
        QTest::newRow("count 65535, blanks around")
            << QStringLiteral(" 65535 ") << QStringLiteral("0") << hex("FA 25 06 01 FF FF 00 00");
    }
    void write_confirmedSendsTheBlock()
    {
        QFETCH(QString, count);
        QFETCH(QString, pointer);
        QFETCH(QByteArray, frame);
        QByteArray expected = frame;
        // The last index of the 8-byte frame is 7, so the CRC follows in bytes 8 and 9.
        putCrc(expected, int(expected.size()) - 1);
        r->setText(QStringLiteral("txtRecord"), count);
        r->setText(QStringLiteral("txtRecPoint"), pointer);
        paintLiveBoxesBlack();
        // Gives the state box some text, so that finding it empty after the click proves that the
        // write clears it.
        r->device->inject(hex("01 02 03")); // a stray frame in txtState
        QVERIFY(!r->state().isEmpty());
        r->click(QStringLiteral("cmdWritePoint"));
        QCOMPARE(r->state(), QString());

        // No answer is queued, so the case relies on the fixture's dialogs confirming by
        // themselves.
        QCOMPARE(f().dialogs.shown.size(), 1);
        const Message &asked = f().dialogs.shown.first();
        QCOMPARE(asked.text, QStringLiteral("确认要对记录指针进行写操作嘛?"));
        QCOMPARE(asked.title, QStringLiteral("系统提示"));
        QCOMPARE(asked.buttons, MessageButtons::OkCancel);
        // The device gets 11 bytes, the frame and a closing 00, while the command box shows the 10
        // bytes of the frame and a blank after the last.
        QCOMPARE(r->device->written, QByteArrayList{expected + QByteArray(1, '\0')});
        QCOMPARE(r->command(), QString::fromLatin1(expected.toHex(' ').toUpper() + ' '));
        QCOMPARE(commandNumber(f().link().pendingCommand()), quint16(13));
        QCOMPARE(f().link().inputLimit(), quint16(10));
        QCOMPARE(f().transport().rThreshold(), 9);
        // The boxes wait for the device's answer; the live values keep their colour.
        QCOMPARE(r->text(QStringLiteral("txtRecord")), count);
        QCOMPARE(r->text(QStringLiteral("txtRecPoint")), pointer);
        for (int i = 0; i < 30; ++i)
            QVERIFY(!red(i));
    }

    void write_refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        const QString notice = QStringLiteral("系统提示");
        const QString pointerRange = QStringLiteral("记录指针必须是0到131070之间的整数");
        const QString countRange = QStringLiteral("记录总数必须是0到65535之间的整数");
        QTest::newRow("pointer 131071") << QStringLiteral("0") << QStringLiteral("131071")
                                        << QStringLiteral("错误的指针") << QStringLiteral("软件提示");
        QTest::newRow("pointer -1") << QStringLiteral("0") << QStringLiteral("-1") << pointerRange << notice;
        QTest::newRow("pointer 12.5") << QStringLiteral("0") << QStringLiteral("12.5") << pointerRange << notice;
        QTest::newRow("pointer empty") << QStringLiteral("0") << QString() << pointerRange << notice;
        QTest::newRow("pointer 10abc") << QStringLiteral("0") << QStringLiteral("10abc") << pointerRange << notice;
        QTest::newRow("count 65536") << QStringLiteral("65536") << QStringLiteral("0") << countRange << notice;
        QTest::newRow("count -5") << QStringLiteral("-5") << QStringLiteral("0") << countRange << notice;
        QTest::newRow("count x") << QStringLiteral("x") << QStringLiteral("0") << countRange << notice;
        // The pointer is checked first.
        QTest::newRow("both wrong") << QStringLiteral("x") << QStringLiteral("131071") << QStringLiteral("错误的指针")
                                    << QStringLiteral("软件提示");
    }
    // The question is asked before the boxes are checked, so a refused write shows two dialogs:
    // the confirmation at 0 and the refusal at 1.
    void write_refusedBeforeSending()
    {
        QFETCH(QString, count);
        QFETCH(QString, pointer);
        QFETCH(QString, message);
        QFETCH(QString, title);
        r->setText(QStringLiteral("txtRecord"), count);
        r->setText(QStringLiteral("txtRecPoint"), pointer);
        const Command pendingBefore = f().link().pendingCommand();
        r->click(QStringLiteral("cmdWritePoint"));
        QCOMPARE(f().dialogs.shown.size(), 2);
        const Message &refused = f().dialogs.shown.at(1);
        QCOMPARE(refused.text, message);
        QCOMPARE(refused.title, title);
        QCOMPARE(refused.buttons, MessageButtons::Ok);
        QCOMPARE(refused.icon, MessageIcon::None);
        QVERIFY(r->device->written.isEmpty());
        // The pending command decides how the next reply is read, so a refused write must leave it
        // alone.
        QCOMPARE(f().link().pendingCommand(), pendingBefore);
    }

    void confirmations_cancelSendsNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        QTest::newRow("write") << QStringLiteral("cmdWritePoint") << QStringLiteral("确认要对记录指针进行写操作嘛?");
        QTest::newRow("clear") << QStringLiteral("cmdWriteREC") << QStringLiteral("确认清空所有记录吗?");
    }
    void confirmations_cancelSendsNothing()
    {
        QFETCH(QString, button);
        QFETCH(QString, question);
        const Command pendingBefore = f().link().pendingCommand();
        // The answer must be queued before the click, because the dialog is answered during it.
        f().dialogs.answers.enqueue(MessageAnswer::Cancel);
        paintLiveBoxesBlack();
        r->click(button);
        // The question must be the only dialog: cancelling ends the action without a further
        // message.
        QCOMPARE(f().dialogs.texts(), QStringList{question});
        QCOMPARE(f().dialogs.shown.first().buttons, MessageButtons::OkCancel);
        QVERIFY(r->device->written.isEmpty());
        QCOMPARE(f().link().pendingCommand(), pendingBefore);
        QVERIFY(!red(0));
    }

    void clear_confirmedSendsTheBlockAndTheReplyFillsTheBoxes()
    {
        // Values other than 0, so that the zeros from the reply can be told from what stood there
        // before.
        r->setText(QStringLiteral("txtRecord"), QStringLiteral("50"));
        r->setText(QStringLiteral("txtRecPoint"), QStringLiteral("1250"));
        r->click(QStringLiteral("cmdWriteREC"));
        QCOMPARE(f().dialogs.texts(), QStringList{QStringLiteral("确认清空所有记录吗?")});
        QCOMPARE(r->device->written, QByteArrayList{ClearBlock});
        QCOMPARE(r->command(), QStringLiteral("FA 25 06 01 00 00 00 00 86 54 "));
        QCOMPARE(f().link().inputLimit(), quint16(10));
        QCOMPARE(f().transport().rThreshold(), 9);
        // Clearing turns the live values red as the read does; writing the pointer leaves their
        // colour.
        QVERIFY(red(0));
        // Sending alone does not touch the boxes; they change when the device has answered.
        QCOMPARE(r->text(QStringLiteral("txtRecord")), QStringLiteral("50"));
        r->device->inject(reply("00 00 00 00"));
        QCOMPARE(r->text(QStringLiteral("txtRecord")), QStringLiteral("0"));
        QCOMPARE(r->text(QStringLiteral("txtRecPoint")), QStringLiteral("0"));
    }

    // Checks the frames by their effect on a recorder that interprets them, not by their bytes.
    void clearAndWrite_againstTheSimulator()
    {
        r->serve(memoryConfig(40));
        QVERIFY(r->readCountAndPointer());
        QCOMPARE(r->text(QStringLiteral("txtRecord")), QStringLiteral("40"));
        // With 8 sensors a record takes 25 bytes: 2 start bytes, mode, number of values, 5 time
        // bytes and 8 x 2 value bytes. 40 x 25 = 1000.
        QCOMPARE(r->text(QStringLiteral("txtRecPoint")), QStringLiteral("1000"));

        r->setText(QStringLiteral("txtRecord"), QStringLiteral("12"));
        // Beyond 65535, so the bank has to be right as well: 70000 - 65536 = 4464 in bank 2.
        r->setText(QStringLiteral("txtRecPoint"), QStringLiteral("70000"));
        r->click(QStringLiteral("cmdWritePoint"));
        // Waits for the count; the pointer comes in the same block and can then be compared at
        // once.
        QTRY_COMPARE(r->engine->recorder().recordCount(), 12);
        QCOMPARE(r->engine->recorder().recordPointer(), 70000);

        r->click(QStringLiteral("cmdWriteREC"));
        QTRY_COMPARE(r->engine->recorder().recordCount(), 0);
        // The box held 12 until now, so 0 means that the reply to the clear has come back through
        // the event loop. The pointer box is filled from the same reply.
        QTRY_COMPARE(r->text(QStringLiteral("txtRecord")), QStringLiteral("0"));
        QCOMPARE(r->text(QStringLiteral("txtRecPoint")), QStringLiteral("0"));
        // Clearing sets the whole memory to FF, not just the count and pointer.
        QCOMPARE(r->engine->recorder().memory(), QByteArray(MemorySize, char(0xFF)));
    }

    // The port is open but the write fails: reported as the read's failure.
    void portFailure_reportedForReadWriteAndClear_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("messages"); // confirmation included
        QTest::newRow("read") << QStringLiteral("cmdPoint") << 1;
        QTest::newRow("write") << QStringLiteral("cmdWritePoint") << 2;
        QTest::newRow("clear") << QStringLiteral("cmdWriteREC") << 2;
    }
    void portFailure_reportedForReadWriteAndClear()
    {
        QFETCH(QString, button);
        QFETCH(int, messages);
        // Ends the usual program before another is started. From here on r is empty, so f() and
        // the other helpers must not be used.
        r.reset();
        test::ProgramFixture broken;
        QVERIFY(broken.startWith(std::make_unique<BrokenWriteDevice>()));
        // Rules out the closed-port case, which would show the lamp and no message.
        QVERIFY(broken.transport().portOpen());
        // The boxes still hold their default 0, which passes the range checks, so the write gets
        // as far as the port.
        broken.click(button);
        QCOMPARE(broken.dialogs.shown.size(), messages);
        QCOMPARE(broken.dialogs.shown.last().text, QStringLiteral("请检查硬件是否正确连接!"));
        QCOMPARE(broken.dialogs.shown.last().title, QStringLiteral("系统提示"));
    }
};

// The tests open the real window, which needs a QApplication.
QTEST_MAIN(CountPointerPanelTest)
#include "tst_countpointerpanel.moc"
