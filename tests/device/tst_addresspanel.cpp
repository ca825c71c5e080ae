/*
 * Clicks the read and change buttons of the address group in a running program and checks both
 * ends: the bytes that reach the fake device, and the boxes, state text, lamp and message boxes
 * that result. A test calls start() first, since it creates the fixture that the helpers look
 * into, then clicks, injects bytes and compares. A read arms the link with command 16 and a
 * threshold of 6 bytes, and the answer's first byte becomes the current address. A change sets
 * command 0, so its echo is displayed without touching the address boxes.
 */
#include "device/addressframes.h"
#include "link/frame.h"
#include "support/programfixture.h"
#include "ui/lampstack.h"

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

// "设备ID修改操作" through the real window on a fake device.
class AddressPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFixture> f;

    QLineEdit *box(const QString &name) { return f->find<QLineEdit>(name); }
    QString text(const QString &name) { return box(name)->text(); }
    QString state() { return f->find<QPlainTextEdit>(QStringLiteral("txtState"))->toPlainText(); }
    QString command() { return f->find<QLineEdit>(QStringLiteral("txtCommand"))->text(); }
    Lamp lamp() { return f->window().lamps()->front(); }

    // The settings file has to be in place before the program starts, because txtSetID_0 takes its
    // default from the second field: 1 here, 3 in the layout test. Tests call this themselves
    // instead of relying on init(), so that one can pass its own file contents.
    void start(const QByteArray &modSet = "1,1,2,2\r\n")
    {
        f = std::make_unique<ProgramFixture>();
        f->setFile(QStringLiteral("ModSet.set"), modSet);
        QVERIFY(f->start());
        QVERIFY(f->transport().portOpen());
    }
    // Two bytes that arrive below the reply threshold of a clock read and
    // stay in the receive buffer.
    void leaveStrayBytes()
    {
        // A clock read waits for 12 bytes, so AA BB raise no receive event. The read's own request
        // is then wiped from the written list.
        f->click(QStringLiteral("cmdTimeRead"));
        f->device().inject(hex("AA BB"));
        f->device().written.clear();
    }

private slots:
    // Qt Test runs this after each test function and each data row, so no buffer, pending command
    // or box text carries over.
    void cleanup() { f.reset(); }

    void layout_labelsBoxesDefaults()
    {
        start("1,3,2,2\r\n");
        f->window().show();
        // Widgets on a tab that is not current are not visible, and positions are settled once the
        // layout has run; hence the tab switch and processEvents() before isVisible() and x() are
        // asked.
        f->find<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(2);
        QCoreApplication::processEvents();
        auto *frame = f->find<QGroupBox>(QStringLiteral("fraDeviceId"));
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->title(), QStringLiteral("设备ID修改操作"));
        QCOMPARE(text(QStringLiteral("txtCurrentAdd")), QStringLiteral("0"));
        QCOMPARE(text(QStringLiteral("txtSetID_0")), QStringLiteral("3")); // the default address of ModSet.set
        QCOMPARE(text(QStringLiteral("txtSetID_1")), QStringLiteral("1"));
        QCOMPARE(f->find<QPushButton>(QStringLiteral("cmdReadAdd"))->text(), QStringLiteral("读取"));
        QCOMPARE(f->find<QPushButton>(QStringLiteral("cmdChangeID"))->text(), QStringLiteral("修改"));
        QMap<QString, const QLabel *> labels;
        for (const QLabel *label : frame->findChildren<QLabel *>())
            labels[label->text()] = label;
        QVERIFY(labels.value(QStringLiteral("地址："))->x() < box(QStringLiteral("txtCurrentAdd"))->x());
        // "将地址 [current] 改为 [new]", left to right.
        const QWidget *order[] = {labels.value(QStringLiteral("将地址")), box(QStringLiteral("txtSetID_0")),
                                  labels.value(QStringLiteral("改为")), box(QStringLiteral("txtSetID_1"))};
        for (int i = 1; i < 4; ++i) {
            // value() gives null for a caption that is not in the group, so both pointers are
            // tested before x() is called.
            QVERIFY(order[i - 1] && order[i]);
            QVERIFY(order[i - 1]->x() < order[i]->x());
        }
        for (const char *name : {"txtCurrentAdd", "txtSetID_0", "txtSetID_1"})
            QCOMPARE(box(QLatin1String(name))->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }

    void read_showsTheAnsweringAddress()
    {
        start();
        f->click(QStringLiteral("cmdReadAdd"));
        QCOMPARE(f->device().written, QByteArrayList{hex("FA 25 02 00 00 01 99 FE")});
        QCOMPARE(command(), QStringLiteral("FA 25 02 00 00 01 99 FE "));
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(16));
        QCOMPARE(f->link().inputLimit(), quint16(7));
        QCOMPARE(f->transport().rThreshold(), 6);
        QCOMPARE(lamp(), Lamp::Connected);
        // Six bytes, exactly the threshold: the first four raise no event, the other two complete
        // it. Byte 0 is the answering address, so 05 shows as 5.
        const QByteArray reply = sound("05 25 01 08 00 00");
        f->device().inject(reply.left(4));
        QCOMPARE(text(QStringLiteral("txtCurrentAdd")), QStringLiteral("0")); // below the threshold
        f->device().inject(reply.mid(4));
        QCOMPARE(text(QStringLiteral("txtCurrentAdd")), QStringLiteral("5"));
        // A reply is taken once: a second one answers nothing.
        f->device().inject(sound("07 25 01 08 00 00"));
        QCOMPARE(text(QStringLiteral("txtCurrentAdd")), QStringLiteral("5"));
    }

    // Bytes left from an earlier exchange (the factory reply's CRC) are
    // cleared before the read, never read as the address.
    void read_dropsBufferedBytes()
    {
        start();
        leaveStrayBytes();
        f->click(QStringLiteral("cmdReadAdd"));
        const QByteArray reply = sound("01 25 01 08 00 00");
        f->device().inject(reply);
        // Equality with the reply alone proves that AA BB are gone; kept, they would put AA where
        // the address is read.
        QCOMPARE(state(), renderReceived(reply));
        QCOMPARE(text(QStringLiteral("txtCurrentAdd")), QStringLiteral("1"));
    }

    // The limit column follows 2 * new address + 5: address 2 gives 9, 1 gives 7 and 247 gives
    // 499. In the literal frame, byte 0 is the current address and byte 5 the new one. Fractions
    // are cut, not rounded: 255.7 goes out as 255, where rounding would give 256 and leave the
    // range.
    void change_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("limit");
        QTest::newRow("1 to 2") << QStringLiteral("1") << QStringLiteral("2") << hex("01 06 0B 00 00 02 0A 2F") << 9;
        QTest::newRow("defaults: 1 to 1")
            << QStringLiteral("1") << QStringLiteral("1") << addressChangeRequest(1, 1) << 7;
        QTest::newRow("255 to 247, whole parts")
            << QStringLiteral("255.7") << QStringLiteral("247.2") << addressChangeRequest(255, 247) << 2 * 247 + 5;
    }
    void change()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QByteArray, written);
        QFETCH(int, limit);
        start();
        // A read comes first so that there is an address and a state text to lose: the change must
        // clear the state and leave txtCurrentAdd at 1.
        f->click(QStringLiteral("cmdReadAdd"));
        f->device().inject(sound("01 25 01 08 00 00"));
        f->device().written.clear();
        box(QStringLiteral("txtSetID_0"))->setText(current);
        box(QStringLiteral("txtSetID_1"))->setText(next);
        f->click(QStringLiteral("cmdChangeID"));
        QVERIFY(f->dialogs.shown.isEmpty()); // no question asked
        QCOMPARE(f->device().written, QByteArrayList{written});
        QCOMPARE(command(), renderCommand(written, 8));
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(0));
        QCOMPARE(f->link().inputLimit(), quint16(limit));
        // Eight is the length of the echo, so the event comes with its last byte.
        QCOMPARE(f->transport().rThreshold(), 8);
        QCOMPARE(state(), QString());
        QCOMPARE(text(QStringLiteral("txtCurrentAdd")), QStringLiteral("1"));

        // The echo is only shown (up to the input limit).
        f->device().inject(written);
        // With limit 7, the 1 to 1 row shows seven of the echo's eight bytes; limits 9 and 499
        // show it whole.
        QCOMPARE(state(), renderReceived(written.left(limit)));
        // The row with 255 would put 255 here if the echo were taken as an address reply.
        QCOMPARE(text(QStringLiteral("txtCurrentAdd")), QStringLiteral("1"));
        QCOMPARE(text(QStringLiteral("txtSetID_0")), current);
        QCOMPARE(text(QStringLiteral("txtSetID_1")), next);
        QCOMPARE(lamp(), Lamp::Connected);
    }

    // Bytes left from an earlier exchange are cleared before the change
    // too: in front of the echo they made a change the recorder carried out
    // read as a reply with a bad CRC.
    void change_dropsBufferedBytes()
    {
        start();
        leaveStrayBytes();
        box(QStringLiteral("txtSetID_1"))->setText(QStringLiteral("2"));
        f->click(QStringLiteral("cmdChangeID"));
        f->device().inject(hex("01 06 0B 00 00 02 0A 2F"));
        QCOMPARE(state(), QStringLiteral(" 01 06 0B 00 00 02 0A 2F"));
        const QString line = f->find<QLabel>(QStringLiteral("lblCommandStatus"))->text();
        QVERIFY2(line.startsWith(QStringLiteral("应答正常")), qPrintable(line));
        // Still the initial 0: no address was read in this test, and a successful change does not
        // fill it in.
        QCOMPARE(text(QStringLiteral("txtCurrentAdd")), QStringLiteral("0"));
    }

    // The current address is checked before the new one.
    void change_refusesBadAddresses_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("message");
        // The two ranges differ: a frame can be sent to addresses up to 255, but a new address
        // stops at 247, which also rules out 250, the FA in front of the read request.
        const QString current = QStringLiteral("当前地址必须是1到255之间的数字");
        const QString next = QStringLiteral("新地址必须是1到247之间的数字");
        QTest::newRow("current x") << QStringLiteral("x") << QStringLiteral("2") << current;
        QTest::newRow("current 0, broadcast") << QStringLiteral("0") << QStringLiteral("2") << current;
        QTest::newRow("current 256") << QStringLiteral("256") << QStringLiteral("2") << current;
        QTest::newRow("new empty") << QStringLiteral("1") << QString() << next;
        QTest::newRow("new 0") << QStringLiteral("1") << QStringLiteral("0") << next;
        QTest::newRow("new 250, the parameter address") << QStringLiteral("1") << QStringLiteral("250") << next;
        QTest::newRow("new 300") << QStringLiteral("1") << QStringLiteral("300") << next;
        QTest::newRow("both bad: current first") << QStringLiteral("-1") << QStringLiteral("999") << current;
    }
    void change_refusesBadAddresses()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, message);
        start();
        // The completed read leaves command 16 and a shown reply behind. Both must survive the
        // refusal, so the boxes have to be checked before the link or the state text is touched.
        f->click(QStringLiteral("cmdReadAdd"));
        f->device().inject(sound("01 25 01 08 00 00"));
        f->device().written.clear();
        box(QStringLiteral("txtSetID_0"))->setText(current);
        box(QStringLiteral("txtSetID_1"))->setText(next);
        f->click(QStringLiteral("cmdChangeID"));
        QCOMPARE(f->dialogs.texts(), QStringList{message});
        QCOMPARE(f->dialogs.shown.first().icon, MessageIcon::None);
        QVERIFY(f->device().written.isEmpty());
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(16));
        QCOMPARE(state(), renderReceived(sound("01 25 01 08 00 00")));
    }

    void portClosed_nothingSent_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("pending");
        QTest::newRow("read") << QStringLiteral("cmdReadAdd") << 16;
        QTest::newRow("change") << QStringLiteral("cmdChangeID") << 0;
    }
    void portClosed_nothingSent()
    {
        QFETCH(QString, button);
        QFETCH(int, pending);
        // The change row passes the address checks with the defaults, 1 to 1, so the closed port
        // is what stops it and no dialog appears.
        start();
        f->transport().close();
        f->click(button);
        QVERIFY(f->device().written.isEmpty());
        QVERIFY(f->dialogs.shown.isEmpty());
        QCOMPARE(lamp(), Lamp::NotConnected);
        // The command is recorded and its text shown although the port takes nothing.
        QCOMPARE(commandNumber(f->link().pendingCommand()), quint16(pending));
        QVERIFY(!command().isEmpty());
    }
};

QTEST_MAIN(AddressPanelTest)
#include "tst_addresspanel.moc"
