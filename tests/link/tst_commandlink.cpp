#include "ui/lampstack.h"
#include "link/frame.h"
#include "support/programfixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::ProgramFixture;

// The send step and the receive handler, through the real window widgets.
class CommandLinkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFixture> f;
    QList<QByteArray> handled;
    QObject handlerOwner;

    QString state() { return f->find<QPlainTextEdit>("txtState")->toPlainText(); }

private slots:
    void init()
    {
        f = std::make_unique<ProgramFixture>();
        QVERIFY(f->start());
        handled.clear();
        f->link().registerHandler(42, &handlerOwner, [this](const QByteArray &rx) { handled << rx; });
    }

    void noPendingCommand_frameIsShownAndDropped()
    {
        f->window().lamps()->bringToFront(Lamp::Yellow);
        f->device().inject(hex("01 04 04 00 EA 01 2C"));
        QCOMPARE(state(), QStringLiteral(" 01 04 04 00 EA"
                                         " 01 2C"));
        QCOMPARE(f->window().lamps()->front(), Lamp::Connected);
        QVERIFY(handled.isEmpty());
        QCOMPARE(f->transport().inBufferCount(), 0);
    }

    void send_stepsInOrder()
    {
        f->device().inject(hex("EE")); // left over from an earlier exchange
        f->link().setPendingCommand(42);
        const QByteArray request = BuildRequest({0xFA, 0x25, 0x02, 0x01, 0x08}, 8);
        QVERIFY(f->link().send({request, 7, 6, 6}));
        QCOMPARE(f->device().written, QByteArrayList{request}); // the whole array, trailing 00 too
        QCOMPARE(f->link().commandHex(), QStringLiteral("FA 25 02 01 08 56 8E "));
        QCOMPARE(f->find<QLineEdit>("txtCommand")->text(), f->link().commandHex());
        QCOMPARE(f->link().inputLimit(), 6);
        QCOMPARE(f->transport().rThreshold(), 6);
        QCOMPARE(f->transport().inBufferCount(), 0);
        QCOMPARE(f->window().lamps()->front(), Lamp::Connected);
    }

    void send_keepsInputLimitWhenNotGiven()
    {
        QVERIFY(f->link().send({hex("01 02 03"), -1, 21, 12}));
        QVERIFY(f->link().send({hex("04 05 06"), -1, std::nullopt, 6, Lamp::Yellow}));
        QCOMPARE(f->link().inputLimit(), 21);
        QCOMPARE(f->window().lamps()->front(), Lamp::Yellow);
    }

    void send_portClosedSendsNothing()
    {
        f->transport().close();
        f->link().beginCommand(42);
        QVERIFY(!f->link().send({hex("01 02 03"), -1, 9, 9}));
        QVERIFY(f->device().written.isEmpty());
        QCOMPARE(f->window().lamps()->front(), Lamp::NotConnected);
        QCOMPARE(f->link().pendingCommand(), 42);
        QCOMPARE(f->find<QLineEdit>("txtCommand")->text(), QStringLiteral("01 02 03 "));
    }

    void beginCommand_emptiesStateAndMarksValuesStale()
    {
        f->device().inject(hex("01"));
        f->link().beginCommand(42);
        QVERIFY(state().isEmpty());
        QVERIFY(f->link().commandHex().isEmpty());
        for (int i = 0; i < 32; ++i) {
            const QColor colour = f->find<QLineEdit>(QStringLiteral("txtValue_%1").arg(i))->palette().color(QPalette::Text);
            QCOMPARE(colour == QColor(Qt::red), i < 30);
        }
    }

    void receive_takesInputLimitAndDropsTheRest()
    {
        f->link().setPendingCommand(42);
        f->link().send({hex("01 04 00 00 00 02 71 CB"), -1, 9, 9});
        f->device().inject(hex("01 04 04 00 EA 01 2C 7A 3B AA BB CC"));
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled.first(), hex("01 04 04 00 EA 01 2C 7A 3B"));
        QCOMPARE(state(), QStringLiteral(" 01 04 04 00 EA 01 2C 7A 3B"));
        QCOMPARE(f->transport().inBufferCount(), 0);
        // The pending command stays for a repeated or late reply.
        QCOMPARE(f->link().pendingCommand(), 42);
    }

    void receive_thresholdNeverReachedThenNextCommandWorks()
    {
        f->link().setPendingCommand(42);
        f->link().send({hex("FA 25 01 00 00 08 59 BC"), -1, 21, 30});
        f->device().inject(hex("FA 25 07 05 30 14 12 10 02 15 AA BB"));
        QVERIFY(handled.isEmpty());
        QVERIFY(state().isEmpty());
        f->link().send({hex("FA 25 01 00 00 08 59 BC"), -1, 21, 12});
        f->device().inject(hex("FA 25 07 05 30 14 12 10 02 15 AA BB"));
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled.first().size(), 12);
    }

    void receive_handlerOfDestroyedOwnerIsNotCalled()
    {
        int calls = 0;
        {
            QObject owner;
            f->link().registerHandler(43, &owner, [&calls](const QByteArray &) { ++calls; });
        }
        f->link().setPendingCommand(43);
        f->device().inject(hex("01 02"));
        QCOMPARE(calls, 0);
        QCOMPARE(state(), QStringLiteral(" 01 02"));
    }

    void openOnComm_afterPortChoiceShowsStrayBytes()
    {
        f->link().setPendingCommand(42);
        f->link().send({hex("01 02"), -1, 9, 9});
        f->link().openOnComm();
        f->device().inject(hex("7F"));
        QCOMPARE(state(), QStringLiteral(" 7F"));
    }
};

QTEST_MAIN(CommandLinkTest)
#include "tst_commandlink.moc"
