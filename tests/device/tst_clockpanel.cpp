/*
 * Works the clock group through clicks and injected bytes: reading the recorder's clock, filling
 * the boxes from the computer's clock and writing the boxes back. init() starts a new program with
 * an open port for each run, so a test begins with empty boxes and nothing sent. A read arms
 * command 7 and waits for 12 bytes, and one matching reply fills the boxes; a write arms command
 * 0, so its answer is displayed but not decoded. What a write sends depends on how the boxes were
 * filled, so the order of clicks, edits and changes to f->clock matters.
 */
#include "live/livepanel.h"
#include "support/programfixture.h"
#include "ui/lampstack.h"
#include "ui/widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::ProgramFixture;
using vetrel::test::sound;

namespace {

// ClockBox::Second, minute, hour, weekday, day, month, year, as txtTime_0 .. _6 show
// the example clock.
const QStringList ExampleBoxes = {QStringLiteral("5"),  QStringLiteral("30"), QStringLiteral("14"), QStringLiteral("2"),
                                  QStringLiteral("12"), QStringLiteral("10"), QStringLiteral("15")};
// The clock bytes have the weekday after the month: 12 10 02 15 is day, month, weekday, year,
// while ExampleBoxes has the weekday before the day. The write carries the same seven bytes as the
// reply behind a different header.
const char *const ExampleReply = "FA 25 07 05 30 14 12 10 02 15 16 72";
const char *const ExampleWrite = "FA 25 01 01 05 30 14 12 10 02 15 5D F8";

} // namespace

// The clock panel through the real window on a fake device.
class ClockPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFixture> f;

    // The index is the box's place in ExampleBoxes, not on screen, where the year comes first; 3
    // is the hidden weekday.
    QLineEdit *time(int i) { return f->find<QLineEdit>(QStringLiteral("txtTime_%1").arg(i)); }
    QStringList boxes()
    {
        QStringList texts;
        for (int i = 0; i < 7; ++i)
            texts << time(i)->text();
        return texts;
    }
    void setBoxes(const QStringList &texts)
    {
        for (int i = 0; i < 7; ++i)
            time(i)->setText(texts[i]);
    }
    Lamp lamp() { return f->window().lamps()->front(); }
    QString state() { return f->find<QPlainTextEdit>(QStringLiteral("txtState"))->toPlainText(); }

private slots:
    void init()
    {
        f = std::make_unique<ProgramFixture>();
        QVERIFY(f->start());
        QVERIFY(f->transport().portOpen());
    }
    void cleanup() { f.reset(); }

    void layout_yearToSecondWithLabels()
    {
        auto *frame = f->find<QGroupBox>(QStringLiteral("fraDeviceClock"));
        QVERIFY(frame);
        QCOMPARE(frame->title(), QStringLiteral("设备时钟"));
        frame->window()->show();
        auto *tabs = f->find<QTabWidget>(QStringLiteral("SSTab1"));
        // Unless the window is shown and this tab is current, isVisible() is false for all the
        // boxes, and the check on the hidden weekday would say nothing.
        tabs->setCurrentIndex(2);
        QCoreApplication::processEvents();
        // Left to right: year 年, month 月, day 日, hour 时, minute 分, second 秒.
        const std::pair<int, const char *> order[] = {{6, "年"}, {5, "月"}, {4, "日"}, {2, "时"}, {1, "分"}, {0, "秒"}};
        const QList<QLabel *> labels = frame->findChildren<QLabel *>();
        // Follows the row from left to right: a box must start right of the previous caption, and
        // its own caption right of the box. Starting at -1 lets the first box stand at x 0.
        int lastX = -1;
        for (const auto &[index, caption] : order) {
            QLineEdit *b = time(index);
            QVERIFY(b->isVisible());
            QCOMPARE(b->text(), QString());
            QCOMPARE(b->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
            QVERIFY(b->x() > lastX);
            const QLabel *label = nullptr;
            for (const QLabel *l : labels)
                if (l->text() == QString::fromUtf8(caption))
                    label = l;
            QVERIFY2(label, caption);
            QVERIFY(label->x() > b->x());
            lastX = label->x();
        }
        QVERIFY(!time(3)->isVisible());
        QCOMPARE(f->find<QPushButton>(QStringLiteral("cmdTimeRead"))->text(), QStringLiteral("读时钟"));
        QCOMPARE(f->find<QPushButton>(QStringLiteral("cmdCurrent"))->text(), QStringLiteral("当前时间"));
        QCOMPARE(f->find<QPushButton>(QStringLiteral("cmdTimeWrite"))->text(), QStringLiteral("写时钟"));
    }

    void read_showsTheRecorderClock()
    {
        f->click(QStringLiteral("cmdTimeRead"));
        QCOMPARE(f->device().written, QByteArrayList{hex("FA 25 01 00 00 08 59 BC")});
        QCOMPARE(f->find<QLineEdit>(QStringLiteral("txtCommand"))->text(), QStringLiteral("FA 25 01 00 00 08 59 BC "));
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(7));
        QCOMPARE(f->link().inputLimit(), quint16(21));
        QCOMPARE(f->transport().rThreshold(), 12);
        QCOMPARE(lamp(), Lamp::Connected);
        // By the time the read is out, the thirty values of the live panel are red.
        for (int i = 0; i < 30; ++i)
            QCOMPARE(textColour(f->window().livePanel().value(i)), QColor(Qt::red));

        // Nine bytes, then three: the twelfth meets the threshold and brings the whole reply in
        // one event.
        f->device().inject(hex("FA 25 07 05 30 14 12 10 02"));
        QCOMPARE(boxes(), QStringList(7, QString())); // below the threshold: no event yet
        f->device().inject(hex("15 16 72"));
        QCOMPARE(boxes(), ExampleBoxes);
        QCOMPARE(state(), QStringLiteral(" FA 25 07 05 30 14 12 10 02 15 16 72"));

        // A reply is taken once: a repeated one changes nothing.
        f->device().inject(sound("FA 25 07 59 1A 00 01 01 07 99 00 00"));
        QCOMPARE(boxes(), ExampleBoxes);

        // Not-BCD digits are shown as they are.
        f->click(QStringLiteral("cmdTimeRead"));
        // The same bytes that were ignored above now count, because the click has armed a new
        // read. The weekday byte 07 is the sixth clock byte and lands in box 3.
        f->device().inject(sound("FA 25 07 59 1A 00 01 01 07 99 00 00"));
        QCOMPARE(boxes(),
                 (QStringList{QStringLiteral("59"), QStringLiteral("1A"), QStringLiteral("0"), QStringLiteral("7"),
                              QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("99")}));
    }

    void read_mismatchedReplyLeavesBoxes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("byte 2 is 06") << sound("FA 25 06 01 02 03 04 05 06 07 00 00");
        QTest::newRow("byte 1 is 24") << sound("FA 24 07 01 02 03 04 05 06 07 00 00");
        QTest::newRow("bad CRC") << hex("FA 25 07 05 30 14 12 10 02 15 16 73");
    }
    void read_mismatchedReplyLeavesBoxes()
    {
        QFETCH(QByteArray, reply);
        // Filled beforehand so that the 01 to 07 of the first two rows would show if they were
        // taken.
        setBoxes(ExampleBoxes);
        f->click(QStringLiteral("cmdTimeRead"));
        f->device().inject(reply);
        // A refused reply still appears in the state text, whole.
        QCOMPARE(state(), QString::fromLatin1(' ' + reply.toHex(' ').toUpper()));
        QCOMPARE(boxes(), ExampleBoxes);
        QCOMPARE(lamp(), Lamp::NotConnected); // the reply fails its checks
    }

    void read_shortReplyIsIgnored()
    {
        setBoxes(ExampleBoxes);
        f->click(QStringLiteral("cmdTimeRead"));
        // The click sets the threshold to 12, so it is lowered afterwards. Five bytes then raise
        // an event with two of the seven clock bytes, and neither may reach a box.
        f->transport().setRThreshold(5);
        f->device().inject(hex("FA 25 07 01 02"));
        QCOMPARE(boxes(), ExampleBoxes);
    }

    void currentTime_fillsFromThePcClock()
    {
        f->clock.current = QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5)); // a Monday
        f->click(QStringLiteral("cmdCurrent"));
        QCOMPARE(boxes(), ExampleBoxes);
        // Filling from the computer is local: no request goes out and the command box stays empty.
        QVERIFY(f->device().written.isEmpty());
        QCOMPARE(f->find<QLineEdit>(QStringLiteral("txtCommand"))->text(), QString());
    }

    void currentThenWrite_sendsTheBoxesDigitForDigit()
    {
        // The clock is not set here: the fixture already stands at the example's moment, which is
        // why ExampleWrite is expected.
        f->click(QStringLiteral("cmdCurrent"));
        f->click(QStringLiteral("cmdTimeWrite"));
        QCOMPARE(f->device().written.last(), hex(ExampleWrite));
        QCOMPARE(f->find<QLineEdit>(QStringLiteral("txtCommand"))->text(),
                 QStringLiteral("FA 25 01 01 05 30 14 12 10 02 15 5D F8 "));
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(0));
        QCOMPARE(f->link().inputLimit(), quint16(12));
        QCOMPARE(f->transport().rThreshold(), 12);
        QVERIFY(f->dialogs.shown.isEmpty());

        // The recorder's answer is only shown; it even looks like a clock.
        f->device().inject(hex(ExampleReply).replace(3, 1, "\x00", 1));
        // The injected answer has its second changed from 05 to 00, so box 0 would read 0 if the
        // answer to a write were decoded. The length argument of replace() matters: as a plain C
        // string, "\x00" is empty and the byte would be removed instead.
        QCOMPARE(boxes(), ExampleBoxes);
        QVERIFY(state().startsWith(QStringLiteral(" FA 25 07 00 30")));
        QCOMPARE(lamp(), Lamp::NotConnected); // its CRC no longer fits
    }

    // The boxes still show what "当前时间" put there: the write takes the
    // time of its own moment. Once edited, the boxes are written as typed.
    void currentThenLaterWrite_writesTheMomentOfWriting()
    {
        f->clock.current = QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5));
        f->click(QStringLiteral("cmdCurrent"));
        f->clock.current = f->clock.current.addSecs(102); // 14:31:47
        f->click(QStringLiteral("cmdTimeWrite"));
        // The first 11 bytes are header and clock; the two CRC bytes behind them change with the
        // time and are left out.
        QCOMPARE(f->device().written.last().left(11), hex("FA 25 01 01 47 31 14 12 10 02 15"));
        // The boxes follow the frame: the write puts the time it sent back into them.
        QCOMPARE(boxes().mid(0, 3), (QStringList{QStringLiteral("47"), QStringLiteral("31"), QStringLiteral("14")}));

        f->clock.current = f->clock.current.addSecs(10);
        f->click(QStringLiteral("cmdTimeWrite")); // the boxes show the last write: still the computer's time
        QCOMPARE(f->device().written.last().left(11), hex("FA 25 01 01 57 31 14 12 10 02 15"));

        // One edited box ends this for the others too. The clock stands at 14:32:07 by the next
        // click, yet the frame takes second 57 from its box, left there by the last write, and the
        // typed minute 45.
        time(1)->setText(QStringLiteral("45"));
        f->clock.current = f->clock.current.addSecs(10);
        f->click(QStringLiteral("cmdTimeWrite"));
        QCOMPARE(f->device().written.last().left(11), hex("FA 25 01 01 57 45 14 12 10 02 15"));
    }

    // The weekday "当前时间" filled in is that day's: a date typed over it
    // sends the typed date's weekday.
    void currentThenDateEdited_sendsThatDatesWeekday()
    {
        f->clock.current = QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5)); // a Monday
        f->click(QStringLiteral("cmdCurrent"));
        time(4)->setText(QStringLiteral("15")); // a Thursday
        f->click(QStringLiteral("cmdTimeWrite"));
        // Monday is 2, so Thursday, three days later, is 5.
        QCOMPARE(f->device().written.last().left(11), hex("FA 25 01 01 05 30 14 15 10 05 15"));
    }

    // The hidden weekday goes back as the recorder counts it; a date typed
    // over the one read moves it on by as many days, so that the recorder
    // is never given a weekday of another date.
    void write_keepsTheRecorderWeekday_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QByteArray>("written");
        // The recorder's 6 for 12 October is not the calendar's 2, and the write keeps to the
        // recorder's count. One day on gives 7, and two days wrap past 7 to 1. 12 September is 30
        // days earlier, four weeks and two days, so 6 goes back to 4.
        QTest::newRow("date as read") << QStringLiteral("12") << QStringLiteral("10")
                                      << hex("FA 25 01 01 05 30 14 12 10 06 15");
        QTest::newRow("next day") << QStringLiteral("13") << QStringLiteral("10")
                                  << hex("FA 25 01 01 05 30 14 13 10 07 15");
        QTest::newRow("two days on wraps")
            << QStringLiteral("14") << QStringLiteral("10") << hex("FA 25 01 01 05 30 14 14 10 01 15");
        QTest::newRow("a month back") << QStringLiteral("12") << QStringLiteral("9")
                                      << hex("FA 25 01 01 05 30 14 12 09 04 15");
    }
    void write_keepsTheRecorderWeekday()
    {
        QFETCH(QString, day);
        QFETCH(QString, month);
        QFETCH(QByteArray, written);
        f->click(QStringLiteral("cmdTimeRead"));
        f->device().inject(sound("FA 25 07 05 30 14 12 10 06 15 00 00")); // the recorder says weekday 6
        // Both boxes are set even in the first row, where the same texts must still count as the
        // date that was read.
        time(4)->setText(day);
        time(5)->setText(month);
        f->click(QStringLiteral("cmdTimeWrite"));
        QCOMPARE(f->device().written.last().left(11).toHex(' '), written.toHex(' '));
    }

    void write_refusesBadBoxes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString second = QStringLiteral("秒必须是0到59之间的数字");
        QTest::newRow("second x") << 0 << QStringLiteral("x") << second;
        QTest::newRow("second empty") << 0 << QString() << second;
        QTest::newRow("second 123") << 0 << QStringLiteral("123") << second;
        QTest::newRow("second A") << 0 << QStringLiteral("A") << second;
        QTest::newRow("month 13") << 5 << QStringLiteral("13") << QStringLiteral("月必须是1到12之间的数字");
        QTest::newRow("year empty") << 6 << QString() << QStringLiteral("年必须是0到99之间的数字");
    }
    void write_refusesBadBoxes()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // A complete read gives the refusal something to leave alone: one written frame, command 7
        // and a shown reply. These must be the same afterwards, so the boxes have to be checked
        // before anything is sent or cleared.
        f->click(QStringLiteral("cmdTimeRead"));
        f->device().inject(hex(ExampleReply));
        const QString shownBefore = state();
        time(index)->setText(text);
        f->click(QStringLiteral("cmdTimeWrite"));
        QCOMPARE(f->dialogs.shown.size(), 1);
        const Message &shown = f->dialogs.shown.first();
        QCOMPARE(shown.text, message);
        QCOMPARE(shown.title, QStringLiteral("系统提示"));
        QCOMPARE(shown.icon, MessageIcon::None);
        QCOMPARE(shown.buttons, MessageButtons::Ok);
        QCOMPARE(f->device().written.size(), 1); // the read only
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(7));
        QCOMPARE(state(), shownBefore);
        // The wrong text stays in its box to be corrected.
        QCOMPARE(time(index)->text(), text);
    }

    void portClosed_nothingSentNoMessage_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<quint16>("pending");
        // The pending command changes even with the port closed: 7 for a read, 0 for a write.
        QTest::newRow("read") << QStringLiteral("cmdTimeRead") << quint16(7);
        QTest::newRow("write") << QStringLiteral("cmdTimeWrite") << quint16(0);
    }
    void portClosed_nothingSentNoMessage()
    {
        QFETCH(QString, button);
        QFETCH(quint16, pending);
        // With empty boxes the write row would stop at the box check and show a message, so valid
        // texts are needed to get as far as the port.
        setBoxes(ExampleBoxes);
        f->transport().close();
        f->click(button);
        QVERIFY(f->device().written.isEmpty());
        QVERIFY(f->dialogs.shown.isEmpty());
        QCOMPARE(lamp(), Lamp::NotConnected);
        QCOMPARE(commandNumber(f->link().pendingCommand()), pending);
        // The frame is still built and shown, though it was not sent.
        QVERIFY(!f->find<QLineEdit>(QStringLiteral("txtCommand"))->text().isEmpty());
    }
};

QTEST_MAIN(ClockPanelTest)
#include "tst_clockpanel.moc"
