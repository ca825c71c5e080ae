/*
 * Tests the factory settings panel by clicking its buttons in the real window, with a fake device
 * that records the bytes written and lets a test inject replies. Every test gets a new fixture
 * from init(), in the service layout and logged in. A test fills the boxes, clicks, then compares
 * the written bytes, the link's pending command and limits, the lamp and the boxes. Replies pass
 * through the program's receive path, so thresholds, partial frames and the CRC matter here and
 * not just the decoder.
 */
#include "device/factoryframes.h"
#include "link/frame.h"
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

// Byte 2 announces seven data bytes: 0F 0A 0C for 15, 10, 12, then 01 2C for 300, then two zeros.
// The last two bytes are in the place of the CRC, so the tests pass the text through sound()
// before injecting it.
const char *const ExampleReply = "FA 25 07 0F 0A 0C 01 2C 00 00 A1 B2";

} // namespace

// "仪器出厂设置" through the real window on a fake device, in the service
// layout that shows it.
class FactoryPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFixture> f;

    // Index 0 is the year, 1 the month, 2 the day and 3 the number; the lists in the tests use the
    // same order.
    QLineEdit *box(int i) { return f->find<QLineEdit>(QStringLiteral("txtProductTime_%1").arg(i)); }
    QStringList boxes()
    {
        QStringList texts;
        for (int i = 0; i < FactoryBoxCount; ++i)
            texts << box(i)->text();
        return texts;
    }
    void setBoxes(const QStringList &texts)
    {
        for (int i = 0; i < FactoryBoxCount; ++i)
            box(i)->setText(texts[i]);
    }
    QString state() { return f->find<QPlainTextEdit>(QStringLiteral("txtState"))->toPlainText(); }
    QString command() { return f->find<QLineEdit>(QStringLiteral("txtCommand"))->text(); }
    Lamp lamp() { return f->window().lamps()->front(); }
    static QStringList list(const char *y, const char *m, const char *d, const char *n)
    {
        return {QString::fromUtf8(y), QString::fromUtf8(m), QString::fromUtf8(d), QString::fromUtf8(n)};
    }

private slots:
    void init()
    {
        f = std::make_unique<ProgramFixture>();
        // The layout is chosen before start(), since the default one hides this panel.
        f->layout = WindowLayout::Service;
        QVERIFY(f->start());
        f->logIn(); // the factory write needs a login
        QVERIFY(f->transport().portOpen());
    }
    void cleanup() { f.reset(); }

    void shippedLayout_panelHidden()
    {
        // A second fixture with the default layout. isHidden() is asked because a widget in a
        // window that was never shown is not visible in either layout.
        ProgramFixture shipped;
        QVERIFY(shipped.start());
        QVERIFY(shipped.find<QGroupBox>(QStringLiteral("fraProductInfo"))->isHidden());
    }

    void layout_boxesLabelsButtons()
    {
        // The positions compared below are settled only once the window is shown, the panel's tab
        // is in front and the pending layout events have run.
        f->window().show();
        f->find<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(2);
        QCoreApplication::processEvents();
        auto *frame = f->find<QGroupBox>(QStringLiteral("fraProductInfo"));
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->title(), QStringLiteral("仪器出厂设置"));
        QCOMPARE(boxes(), list("0", "0", "0", "0"));
        // The labels are looked up by their text, which also checks the wording.
        QMap<QString, const QLabel *> labels;
        for (const QLabel *label : frame->findChildren<QLabel *>())
            labels[label->text()] = label;
        // The units for year, month and day stand to the right of their boxes, while the caption
        // of the number stands to the left of its box.
        QVERIFY(labels.value(QStringLiteral("年"))->x() > box(0)->x());
        QVERIFY(labels.value(QStringLiteral("月"))->x() > box(1)->x());
        QVERIFY(labels.value(QStringLiteral("日"))->x() > box(2)->x());
        QVERIFY(labels.value(QStringLiteral("出厂编号"))->x() < box(3)->x());
        QVERIFY(box(0)->x() < box(1)->x() && box(1)->x() < box(2)->x() && box(2)->x() < box(3)->x());
        QCOMPARE(f->find<QPushButton>(QStringLiteral("CmdReadProductInfo"))->text(), QStringLiteral("读出厂日期"));
        QCOMPARE(f->find<QPushButton>(QStringLiteral("CmdWriteProductInfo"))->text(), QStringLiteral("写出厂日期"));
        QCOMPARE(f->find<QPushButton>(QStringLiteral("CmdCurrentDate"))->text(), QStringLiteral("当前日期"));
    }

    void read_showsDateAndNumber()
    {
        f->click(QStringLiteral("CmdReadProductInfo"));
        // Comparing the whole list also proves that the click wrote exactly one frame.
        QCOMPARE(f->device().written, QByteArrayList{hex("FA 25 04 00 00 05 98 B5")});
        QCOMPARE(command(), QStringLiteral("FA 25 04 00 00 05 98 B5 "));
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(10));
        QCOMPARE(f->link().inputLimit(), quint16(15));
        QCOMPARE(f->transport().rThreshold(), 10);
        QCOMPARE(lamp(), Lamp::Connected);
        // After the read command the thirty live values are shown in red.
        for (int i = 0; i < 30; ++i)
            QCOMPARE(textColour(f->window().livePanel().value(i)), QColor(Qt::red));
        // The threshold of 10 is below the reply: the handler waits for
        // the CRC.
        const QByteArray reply = sound(ExampleReply);
        // Ten bytes reach the threshold and already hold date and number, but the frame is 3 + 7 +
        // 2 = 12 bytes long, so the boxes must stay at 0 until the last two arrive.
        f->device().inject(reply.left(10));
        QCOMPARE(boxes(), list("0", "0", "0", "0"));
        f->device().inject(reply.mid(10));
        QCOMPARE(boxes(), list("15", "10", "12", "300"));
        // txtState shows the twelve bytes as one reply, although they came in two pieces.
        QCOMPARE(state(), renderReceived(reply));
    }

    void reply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("shown");
        // A whole reply that fails its checks (these carry no CRC) shows the
        // fault lamp; a partial one leaves the lamp to the timeout.
        QTest::addColumn<Lamp>("lampAfter");
        // These texts differ from the default zeros and from the values in the replies, so both a
        // reset and an accepted reply would show.
        const QStringList unchanged = list("1", "2", "3", "4");
        // The values from 32768 up check that the number stays unsigned on its whole way into the
        // box.
        QTest::newRow("number 32768") << sound("FA 25 07 0F 0A 0C 80 00 00 00 00 00") << list("15", "10", "12", "32768")
                                      << Lamp::Connected;
        QTest::newRow("number 65535") << sound("FA 25 07 1E 0C 1F FF FF 00 00 00 00") << list("30", "12", "31", "65535")
                                      << Lamp::Connected;
        // Six data bytes announced: the CRC is read in the wrong place.
        QTest::newRow("byte 2 is 06") << sound("FA 25 06 0F 0A 0C 01 2C 00 00 00 00") << unchanged
                                      << Lamp::NotConnected;
        QTest::newRow("byte 1 is 24") << sound("FA 24 07 0F 0A 0C 01 2C 00 00 00 00") << unchanged
                                      << Lamp::NotConnected;
        // The same bytes as a good reply, but built with hex() so that the CRC stays 00 00. The
        // boxes keep their texts and the lamp reports the fault.
        QTest::newRow("bad CRC") << hex("FA 25 07 0F 0A 0C 01 2C 00 00 00 00") << unchanged << Lamp::NotConnected;
        QTest::newRow("7 bytes") << sound("FA 25 07 0F 0A 0C 01") << unchanged << Lamp::Connected;
        // decodeFactoryReply() alone would accept eight bytes. On the receive path byte 2
        // announces seven data bytes, so twelve are awaited and these count as partial.
        QTest::newRow("8 bytes") << sound("FA 25 07 0F 0A 0C 01 2C") << unchanged << Lamp::Connected;
    }
    void reply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, shown);
        QFETCH(Lamp, lampAfter);
        setBoxes(list("1", "2", "3", "4"));
        f->click(QStringLiteral("CmdReadProductInfo"));
        // The click sets the threshold to 10, which a reply of 7 or 8 bytes would not reach. It is
        // lowered to the reply's length, after the click, so that the handler runs for the short
        // rows too.
        f->transport().setRThreshold(int(std::min<qsizetype>(10, reply.size())));
        f->device().inject(reply);
        QCOMPARE(boxes(), shown);
        QCOMPARE(lamp(), lampAfter);
    }

    void currentDate_fillsFromThePcClock()
    {
        f->clock.current = QDateTime(QDate(2015, 10, 12), QTime(23, 59, 59));
        f->click(QStringLiteral("CmdCurrentDate"));
        // The year is shown as two digits and the number is set to 1, as the clock has none to
        // offer. The button only fills boxes: nothing is written and txtCommand stays empty.
        QCOMPARE(boxes(), list("15", "10", "12", "1"));
        QVERIFY(f->device().written.isEmpty());
        QCOMPARE(command(), QString());
    }

    void write_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("limit");
        // The expected limit is 255 * 15 + 2 * 10 + 5 = 3850, from the year and month that are
        // written.
        QTest::newRow("15-10-12 no. 300")
            << list("15", "10", "12", "300") << hex("FA 25 04 01 0F 0A 0C 01 2C 61 F5") << 255 * 15 + 2 * 10 + 5;
        QTest::newRow("no. 200") << list("15", "10", "12", "200")
                                 << parameterRequest(FactoryWrite, hex("0F 0A 0C 00 C8")) << 255 * 15 + 2 * 10 + 5;
        QTest::newRow("30-12-31 no. 65535")
            << list("30", "12", "31", "65535") << parameterRequest(FactoryWrite, hex("1E 0C 1F FF FF"))
            << 255 * 30 + 2 * 12 + 5;
        // Fractions are cut in each box, so 11.9, 1.5, 1.99 and 1.2 go out as 11, 1, 1 and 1. The
        // limit uses the cut values too: 255 * 11 + 2 * 1 + 5 = 2812.
        QTest::newRow("fractions cut") << list("11.9", "1.5", "1.99", "1.2")
                                       << parameterRequest(FactoryWrite, hex("0B 01 01 00 01")) << 255 * 11 + 2 + 5;
    }
    void write()
    {
        QFETCH(QStringList, texts);
        QFETCH(QByteArray, written);
        QFETCH(int, limit);
        setBoxes(texts);
        f->click(QStringLiteral("CmdWriteProductInfo"));
        QVERIFY(f->dialogs.shown.isEmpty());
        QCOMPARE(f->device().written, QByteArrayList{written});
        // The factory frame has no extra byte after its CRC, so all eleven bytes are shown.
        QCOMPARE(command(), renderCommand(written, 11));
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(10));
        QCOMPARE(f->link().inputLimit(), quint16(limit));
        QCOMPARE(f->transport().rThreshold(), 10);
        // An answer in the read layout refreshes the boxes.
        f->device().inject(sound(ExampleReply));
        QCOMPARE(boxes(), list("15", "10", "12", "300"));
    }

    void currentDateThenWrite()
    {
        f->click(QStringLiteral("CmdCurrentDate"));
        f->click(QStringLiteral("CmdWriteProductInfo"));
        // The test sets no clock, so it relies on the fixture's clock standing at 12 October 2015:
        // 0F 0A 0C, followed by the number 1 as 00 01.
        QCOMPARE(f->device().written, QByteArrayList{parameterRequest(FactoryWrite, hex("0F 0A 0C 00 01"))});
    }

    // The range checks in order; the command has begun before them, so the
    // earlier reply is gone from txtState and a late reply still fills the
    // boxes.
    void write_refusedInOrder_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("message");
        const QString year = QStringLiteral("请输入正确的仪器出厂年份，值范围11-30");
        const QString month = QStringLiteral("请输入正确的仪器出厂月份，值范围1-12");
        const QString day = QStringLiteral("请输入正确的仪器出厂日，值范围1-31");
        const QString number = QStringLiteral("请输入正确的仪器出厂编号，值范围1-65536");
        QTest::newRow("year 10") << list("10", "10", "12", "300") << year;
        QTest::newRow("year 31") << list("31", "10", "12", "300") << year;
        QTest::newRow("month 0") << list("15", "0", "12", "300") << month;
        QTest::newRow("month 13") << list("15", "13", "12", "300") << month;
        QTest::newRow("day 0") << list("15", "10", "0", "300") << day;
        QTest::newRow("day 32") << list("15", "10", "32", "300") << day;
        QTest::newRow("number 0") << list("15", "10", "12", "0") << number;
        QTest::newRow("number 65536") << list("15", "10", "12", "65536") << number;
        QTest::newRow("defaults: year first") << list("0", "0", "0", "0") << year;
        // Day and number are both out of range; only the day's message may appear, because the day
        // is checked first.
        QTest::newRow("day and number: day") << list("15", "10", "32", "0") << day;
        // The Chinese numeral for ten is no digit to the parser, so the month counts as 0 and is
        // refused.
        QTest::newRow("not a number") << list("15", "十", "12", "300") << month;
    }
    void write_refusedInOrder()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        // A complete clock read comes first, so that txtState, txtCommand and the pending command
        // hold something that a refused write could disturb.
        f->click(QStringLiteral("cmdTimeRead"));
        f->device().inject(sound("FA 25 07 05 30 14 12 10 02 15 00 00"));
        QVERIFY(!state().isEmpty());
        // Drops the clock request, so the list afterwards shows only what the write button sent.
        f->device().written.clear();
        setBoxes(texts);
        f->click(QStringLiteral("CmdWriteProductInfo"));
        // Comparing the whole list proves that one message appeared and that the later checks
        // stayed silent.
        QCOMPARE(f->dialogs.texts(), QStringList{message});
        const Message &shown = f->dialogs.shown.first();
        QCOMPARE(shown.title, QStringLiteral("系统提示"));
        QCOMPARE(shown.icon, MessageIcon::None);
        QCOMPARE(shown.buttons, MessageButtons::Ok);
        QVERIFY(f->device().written.isEmpty());
        // The refused texts stay in the boxes, where the user can correct them.
        QCOMPARE(boxes(), texts);
        // A refused write begins nothing: the earlier command stays pending.
        QVERIFY(f->link().pendingCommand() != Command::IntervalWriteOrFactory);
        QVERIFY(!state().isEmpty());
        QCOMPARE(command(), QStringLiteral("FA 25 01 00 00 08 59 BC ")); // txtCommand shows only what is sent

        // What comes after a refused write answers nothing.
        f->device().inject(sound(ExampleReply));
        QCOMPARE(boxes(), texts);
    }

    void portClosed_nothingSent_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("read") << QStringLiteral("CmdReadProductInfo");
        QTest::newRow("write") << QStringLiteral("CmdWriteProductInfo");
    }
    void portClosed_nothingSent()
    {
        QFETCH(QString, button);
        // Valid values, so that the write passes its range checks and it is the closed port that
        // stops it.
        setBoxes(list("15", "10", "12", "300"));
        f->transport().close();
        f->click(button);
        QVERIFY(f->device().written.isEmpty());
        QVERIFY(f->dialogs.shown.isEmpty());
        QCOMPARE(lamp(), Lamp::NotConnected);
        // With the port closed the command is still begun and shown in txtCommand; only the
        // sending is left out. A write refused by its range checks, in the test above, does not
        // get this far.
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(10));
        QVERIFY(!command().isEmpty());
    }
};

// Unlike the frame tests this needs a full widget application, since real windows are created.
QTEST_MAIN(FactoryPanelTest)
#include "tst_factorypanel.moc"
