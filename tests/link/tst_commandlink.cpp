/*
 * Sends requests through the link to a test device that records what is written and lets the test
 * inject received bytes. init() builds a new fixture and registers a handler for Command(42),
 * which collects replies in handled. A test sets pending, calls send() and injects bytes, then
 * compares handled with what the fixture's status recorded and with the transport's buffer. The
 * threshold of a request decides when the bytes are taken up, and its input limit how many of them
 * count.
 */
#include "link/frame.h"
#include "support/linkfixture.h"
#include "support/programfixture.h"

#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::LinkFixture;
using vetrel::test::sound;

// The send step and the receive handler, seen through the link's signals.
class CommandLinkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LinkFixture> f;
    // Filled by the handler from init() and emptied before each test, so its size is the number of
    // deliveries in the current test.
    QList<QByteArray> handled;
    // The registration for Command(42) lasts as long as this object; a test that resets it frees
    // the code.
    std::unique_ptr<QObject> handlerOwner;

    // Qt Test runs all slots on one object and init() does not touch this, so a value set by one
    // test lasts into the next. A test that relies on the command sets it first.
    Command pending = Command::None;

    QString state() { return f->status().received; }
    // The whole road with the command the test chose.
    bool send(CommandLink::Request request)
    {
        // Replaces whatever command the caller filled in, so pending alone decides it. The result
        // is true for SendOutcome::Written and false for any other outcome.
        request.command = pending;
        return f->link().request(request) == SendOutcome::Written;
    }
    Lamp lamp() { return f->status().lamp; }

private slots:
    // The status line names a command from its bytes, whatever pendingCommand
    // it shares with others.
    void commandNameOf_namesEveryRequestKind_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("name");
        QTest::newRow("clock read") << hex("FA 25 01 00 00 08 59 BC") << QStringLiteral("读取时钟");
        QTest::newRow("clock write") << hex("FA 25 01 01 05 30 14 12 10 02 15 5D F8") << QStringLiteral("写入时钟");
        // Many rows carry 00 00 where the CRC belongs, because the name comes from the leading
        // bytes and does not need a valid CRC. The CRC of this frame would be 08 4F.
        QTest::newRow("interval write") << hex("FA 25 03 01 01 2C 00 00") << QStringLiteral("写入自动记录时间");
        QTest::newRow("factory read") << hex("FA 25 04 00 00 08 00 00") << QStringLiteral("读取出厂信息");
        QTest::newRow("pointer write, second bank")
            << hex("FA 25 06 02 01 2C 00 10 00 00") << QStringLiteral("写入记录总数及指针");
        QTest::newRow("search") << hex("FA 25 05 00 00 08 00 00 00") << QStringLiteral("搜索传感器");
        QTest::newRow("live read") << hex("01 04 00 00 00 02 71 CB") << QStringLiteral("读取实时数据");
        QTest::newRow("page, second half") << hex("FA 07 00 00 01 00 00 00") << QStringLiteral("读取记录存储器");
        QTest::newRow("address change") << hex("01 06 00 00 00 05 00 00") << QStringLiteral("修改设备地址");
        // This row and the next both have function 22, so the function byte alone cannot tell them
        // apart; the bytes after it must be read too.
        QTest::newRow("identify") << hex("01 22 01 01 00 04 00 00") << QStringLiteral("识别传感器");
        QTest::newRow("serial write") << hex("01 22 0C 01 28 00 00 00 00 00 00 00 00 00")
                                      << QStringLiteral("写入传感器序列号");
        QTest::newRow("serial read") << hex("01 23 01 01 00 08 00 00") << QStringLiteral("读取传感器序列号");
        // A frame that cannot be named gives an empty string. That holds for an item byte without
        // a name, here 09, and for a frame that ends before the item byte.
        QTest::newRow("unknown item") << hex("FA 25 09 00 00 08") << QString();
        QTest::newRow("too short") << hex("FA 25") << QString();
    }

    void commandNameOf_namesEveryRequestKind()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, name);
        QCOMPARE(commandNameOf(frame), name);
    }

    void init()
    {
        f = std::make_unique<LinkFixture>();
        handled.clear();
        handlerOwner = std::make_unique<QObject>();
        // Every reply, sound or not: these tests watch the receive mechanics.
        QVERIFY(f->link().registerHandler(
            Command(42), handlerOwner.get(), [this](const Reply &reply) { handled << reply.bytes; }, QString(),
            Delivery::Every));
    }

    void registerHandler_refusesASecondHandlerForOneCode()
    {
#ifdef QT_NO_DEBUG
        QObject other;
        int otherCalls = 0;
        // Has to stand before the call that warns. Qt Test also fails the test if the announced
        // message never comes, so the warning itself is checked too.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("already has a handler")));
        QVERIFY(!f->link().registerHandler(Command(42), &other, [&otherCalls](const Reply &) { ++otherCalls; }));
        pending = Command(42);
        // No threshold is given, and a single injected byte is then enough to run the handler. It
        // must be the first one registered, since a refused registration changes nothing.
        QVERIFY(send({.buffer = hex("01 02 03")}));
        f->device().inject(hex("01"));
        QCOMPARE(handled.size(), 1);
        QCOMPARE(otherCalls, 0);
#else
        QSKIP("a second handler asserts in debug builds");
#endif
    }

    void registerHandler_codeIsFreeAgainOnceItsOwnerIsGone()
    {
        // Destroying the owner ends its registration; while it lived, the code would still be
        // taken and the call below refused.
        handlerOwner.reset();
        QObject next;
        QVERIFY(f->link().registerHandler(Command(42), &next, [](const Reply &) {}));
    }

    void noPendingCommand_frameIsShownAndDropped()
    {
        // Set to another colour first, so that finding Connected afterwards proves that the
        // received bytes changed the lamp.
        f->link().showLamp(Lamp::Yellow);
        f->device().inject(hex("01 04 04 00 EA 01 2C"));
        QCOMPARE(state(), QStringLiteral(" 01 04 04 00 EA"
                                         " 01 2C"));
        QCOMPARE(lamp(), Lamp::Connected);
        QVERIFY(handled.isEmpty());
        QCOMPARE(f->transport().inBufferCount(), 0);
    }

    void send_stepsInOrder()
    {
        f->device().inject(hex("EE")); // left over from an earlier exchange
        pending = Command(42);
        const QByteArray request = buildRequest({0xFA, 0x25, 0x02, 0x01, 0x08}, 8);
        // Five data bytes and two CRC bytes make a frame of 7 in an array of 8. frameLength limits
        // only the text shown, so commandHex() ends at 8E while the device gets all eight bytes.
        QVERIFY(send({.buffer = request, .frameLength = 7, .inputLimit = 6, .threshold = 6}));
        QCOMPARE(f->device().written, QByteArrayList{request}); // the whole array, trailing 00 too
        QCOMPARE(f->link().commandHex(), QStringLiteral("FA 25 02 01 08 56 8E "));
        QCOMPARE(f->status().command, f->link().commandHex());
        QCOMPARE(f->link().inputLimit(), 6);
        QCOMPARE(f->transport().rThreshold(), 6);
        QCOMPARE(f->transport().inBufferCount(), 0);
        QCOMPARE(lamp(), Lamp::Connected);
    }

    void send_keepsInputLimitWhenNotGiven()
    {
        QVERIFY(send({.buffer = hex("01 02 03"), .inputLimit = 21, .threshold = 12}));
        // Without an inputLimit the 21 of the request before stays in force, while the threshold
        // and the lamp are taken from this request.
        QVERIFY(send({.buffer = hex("04 05 06"), .threshold = 6, .lamp = Lamp::Yellow}));
        QCOMPARE(f->link().inputLimit(), 21);
        QCOMPARE(lamp(), Lamp::Yellow);
    }

    void send_portClosedSendsNothing()
    {
        f->transport().close();
        pending = Command(42);
        // A closed port stops the write, not the bookkeeping: the pending command and the command
        // text are set as usual, the lamp goes to NotConnected and one false is recorded in sent.
        QVERIFY(!send({.buffer = hex("01 02 03"), .inputLimit = 9, .threshold = 9}));
        QVERIFY(f->device().written.isEmpty());
        QCOMPARE(lamp(), Lamp::NotConnected);
        QCOMPARE(f->link().pendingCommand(), Command(42));
        QCOMPARE(f->status().command, QStringLiteral("01 02 03 "));
        QCOMPARE(f->status().sent, QList<bool>{false});
    }

    void request_emptiesStateAndTellsSubscribers()
    {
        // Gives the state some text first; otherwise finding it empty after the request would
        // prove nothing.
        f->device().inject(hex("01"));
        QCOMPARE(state(), QStringLiteral(" 01"));
        pending = Command(42);
        QVERIFY(send({.buffer = hex("01 02 03"), .threshold = 9}));
        QVERIFY(state().isEmpty());
        QVERIFY(f->link().receivedText().isEmpty());
        QCOMPARE(f->link().commandHex(), QStringLiteral("01 02 03 "));
        QCOMPARE(f->status().started, QList<Command>{Command(42)});
    }

    void request_leavingLiveValuesEmptiesStateWithoutACommandStart()
    {
        f->device().inject(hex("01 02"));
        QCOMPARE(state(), QStringLiteral(" 01 02"));
        pending = Command(42);
        // With marksStale off the old text is still cleared and the command still becomes pending,
        // but no command start is announced. Listeners that mark live values as stale therefore
        // stay quiet.
        QVERIFY(send({.buffer = hex("01 02 03"), .threshold = 9, .marksStale = false}));
        QVERIFY(state().isEmpty());
        QVERIFY(f->status().started.isEmpty());
        QCOMPARE(f->link().pendingCommand(), Command(42));
    }

    // The live panel reacts to every command start by painting its values red.
    void request_marksLiveValuesStaleInTheWindow()
    {
        test::ProgramFixture program;
        QVERIFY(program.start());
        // marksStale is left out here, and the default announces the command start that the live
        // panel waits for.
        program.link().request({.command = Command(42), .buffer = hex("01 02 03")});
        for (int i = 0; i < 32; ++i) {
            const QColor colour =
                program.find<QWidget>(QStringLiteral("txtValue_%1").arg(i))->palette().color(QPalette::Text);
            // Compares two truth values, so both directions are checked: fields 0 to 29 must be
            // red, and fields 30 and 31 must not be.
            QCOMPARE(colour == QColor(Qt::red), i < 30);
        }
    }

    void receive_takesInputLimitAndDropsTheRest()
    {
        pending = Command(42);
        send({.buffer = hex("01 04 00 00 00 02 71 CB"), .inputLimit = 9, .threshold = 9});
        // Twelve bytes arrive against a limit of 9. The first nine go to the handler, the state
        // and the listeners; AA BB CC are discarded, so they cannot turn up at the head of the
        // next reply.
        f->device().inject(hex("01 04 04 00 EA 01 2C DA 3D AA BB CC"));
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled.first(), hex("01 04 04 00 EA 01 2C DA 3D"));
        QCOMPARE(state(), QStringLiteral(" 01 04 04 00 EA 01 2C DA 3D"));
        QCOMPARE(f->transport().inBufferCount(), 0);
        QCOMPARE(f->status().replies, QList<QByteArray>{handled.first()});
        // The pending command stays for a repeated or late reply.
        QCOMPARE(f->link().pendingCommand(), Command(42));
    }

    // Those who listen beside the handler take what they hear as an answer
    // (the archive names the recorder by the factory reply): only a sound
    // reply reaches them.
    void receive_unsoundReplyReachesNoListener_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("bad CRC") << hex("01 04 04 00 EA 01 2C DA 3E");
        // E9 3D is the correct CRC for these bytes, so the station alone makes this reply unsound:
        // the request went to 01 and 02 answers.
        QTest::newRow("other station") << hex("02 04 04 00 EA 01 2C E9 3D");
    }
    void receive_unsoundReplyReachesNoListener()
    {
        QFETCH(QByteArray, reply);
        pending = Command(42);
        send({.buffer = hex("01 04 00 00 00 02 71 CB"), .inputLimit = 9, .threshold = 9});
        f->device().inject(reply);
        QCOMPARE(handled, QList<QByteArray>{reply}); // a run's handler hears it, to ask again
        QVERIFY(f->status().replies.isEmpty());
    }

    void receive_thresholdNeverReachedThenNextCommandWorks()
    {
        pending = Command(42);
        // Twelve bytes can never reach a threshold of 30, so the handler does not run and nothing
        // is shown.
        send({.buffer = hex("FA 25 01 00 00 08 59 BC"), .inputLimit = 21, .threshold = 30});
        f->device().inject(hex("FA 25 07 05 30 14 12 10 02 15 AA BB"));
        QVERIFY(handled.isEmpty());
        QVERIFY(state().isEmpty());
        // Sending again must also drop the twelve bytes still waiting. If they stayed, 24 bytes
        // would be there after the next injection and the handler would get 21 of them, the input
        // limit, instead of 12.
        send({.buffer = hex("FA 25 01 00 00 08 59 BC"), .inputLimit = 21, .threshold = 12});
        f->device().inject(hex("FA 25 07 05 30 14 12 10 02 15 AA BB"));
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled.first().size(), 12);
    }

    void receive_handlerOfDestroyedOwnerIsNotCalled()
    {
        int calls = 0;
        {
            QObject owner;
            QVERIFY(f->link().registerHandler(Command(43), &owner, [&calls](const Reply &) { ++calls; }));
        }
        pending = Command(43);
        f->device().inject(hex("01 02"));
        QCOMPARE(calls, 0);
        QCOMPARE(state(), QStringLiteral(" 01 02"));
    }

    void openOnComm_afterPortChoiceShowsStrayBytes()
    {
        pending = Command(42);
        send({.buffer = hex("01 02"), .inputLimit = 9, .threshold = 9});
        // The request above left a threshold of 9, under which a single byte would only wait in
        // the buffer. After openOnComm() one byte is enough to be shown.
        f->link().openOnComm();
        f->device().inject(hex("7F"));
        QCOMPARE(state(), QStringLiteral(" 7F"));
    }
};

QTEST_MAIN(CommandLinkTest)
#include "tst_commandlink.moc"
