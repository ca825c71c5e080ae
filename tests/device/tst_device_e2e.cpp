/*
 * Drives the whole program against a recorder simulator and checks that the device settings
 * survive a round trip. Each test starts the simulator, opens the port it reports through the
 * program fixture, then clicks buttons by object name and waits for the link's replyReceived
 * signal before reading a box. Simulator, fixture and signal spy are shared members, created in
 * that order by startSimulator() and released in reverse by cleanup().
 */
#include "support/programfixture.h"
#include "support/simprocess.h"
#include "ui/pageview.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace vetrel;

// The device settings against the recorder simulator, over a real serial
// port (a pseudo-terminal) through the whole program: every read shows the
// simulator's value, every write changes it and the next read shows it.
class DeviceEndToEndTest : public QObject {
    Q_OBJECT

    static constexpr int ReplyWait = 3000; // ms, a generous bound, not a target

    test::SimProcess m_sim;
    // The fixture holds the link that the spy watches, so it is declared before the spy and
    // outlives it on destruction.
    std::unique_ptr<test::ProgramFixture> f;
    std::unique_ptr<QSignalSpy> m_replies;

    QLineEdit *box(const QString &name) { return f->find<QLineEdit>(name); }
    QStringList texts(const QStringList &boxes)
    {
        QStringList shown;
        for (const QString &name : boxes)
            shown << box(name)->text();
        return shown;
    }
    // Clicks and waits until the reply was handled.
    void exchange(const QString &button)
    {
        // Counting before the click means that a reply handled during the click itself is not
        // missed, and that replies of earlier exchanges do not end the wait.
        const qsizetype before = m_replies->size();
        f->click(button);
        QTRY_VERIFY_WITH_TIMEOUT(m_replies->size() > before, ReplyWait);
    }

    void startSimulator(const QStringList &options)
    {
        const QString pty = m_sim.start(options, ReplyWait);
        QVERIFY2(!pty.isEmpty(), qPrintable(m_sim.errorText()));

        f = std::make_unique<test::ProgramFixture>();
        f->layout = WindowLayout::Service;
        const QString failure = f->startOnPort(pty);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        f->logIn(); // the factory write needs a login
        // Made last, so that exchange() counts no reply from the start or the login.
        m_replies = std::make_unique<QSignalSpy>(&f->link(), &CommandLink::replyReceived);
    }

private slots:
    void init()
    {
        if (!test::SimProcess::available())
            QSKIP("the recorder simulator is not built (VETREL_SIM)");
    }
    void cleanup()
    {
        // The spy watches the fixture's link, and the fixture uses the port whose other end
        // belongs to the simulator, hence this order. The pointers are still null when a test
        // stopped early, which reset() accepts.
        m_replies.reset();
        f.reset();
        m_sim.stop(ReplyWait);
    }

    void readWriteRead_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("initial");
        QTest::addColumn<QStringList>("written");
        const auto list = [](std::initializer_list<const char *> items) {
            QStringList l;
            for (const char *i : items)
                l << QString::fromUtf8(i);
            return l;
        };
        // The option sets the value the simulator starts from, which the first read must show. The
        // written value differs from it, so a write without effect fails at the second read.
        QTest::newRow("recording interval")
            << list({"--interval", "300"}) << QStringLiteral("cmdReadRecTime") << QStringLiteral("cmdWriteRECtime")
            << list({"txtTimerSet_1"}) << list({"300"}) << list({"65535"});
        QTest::newRow("storage mode") << list({"--mode", "2"}) << QStringLiteral("cmdRECformat")
                                      << QStringLiteral("cmdWriteFormatREC") << list({"txtSaveType"}) << list({"2"})
                                      << list({"3"});
        QTest::newRow("LCD contrast") << list({"--contrast", "150"}) << QStringLiteral("cmdLcdValue")
                                      << QStringLiteral("cmdWriteLcdValue") << list({"txtLcdValue"}) << list({"150"})
                                      << list({"120"});
        QTest::newRow("maximum sensors") << list({"--sensors", "8"}) << QStringLiteral("cmdReadSensorNum")
                                         << QStringLiteral("cmdWriteSensorNum") << list({"txtShowSensorNum"})
                                         << list({"8"}) << list({"16"});
        // Without options, 14, 6, 20 and 1001 are what the simulator reports by itself.
        QTest::newRow("factory information")
            << QStringList{} << QStringLiteral("CmdReadProductInfo") << QStringLiteral("CmdWriteProductInfo")
            << list({"txtProductTime_0", "txtProductTime_1", "txtProductTime_2", "txtProductTime_3"})
            << list({"14", "6", "20", "1001"}) << list({"15", "10", "12", "300"});
        QTest::newRow("device address") << list({"--address", "3"}) << QStringLiteral("cmdReadAdd")
                                        << QStringLiteral("cmdChangeID") << list({"txtCurrentAdd"}) << list({"3"})
                                        << list({"5"});
    }
    void readWriteRead()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QString, read);
        QFETCH(QString, write);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, initial);
        QFETCH(QStringList, written);
        startSimulator(simOptions);
        // QVERIFY2 inside startSimulator() returns only from that function, so the failure has to
        // be asked for here before the fixture is used.
        if (QTest::currentTestFailed())
            return;

        exchange(read);
        QCOMPARE(texts(boxes), initial);

        // The address is read into one box but changed through two others: txtSetID_0 takes the
        // current address 3 and txtSetID_1 the new address 5.
        if (read == QStringLiteral("cmdReadAdd")) {
            box(QStringLiteral("txtSetID_0"))->setText(initial.first());
            box(QStringLiteral("txtSetID_1"))->setText(written.first());
        } else {
            for (int i = 0; i < boxes.size(); ++i)
                box(boxes[i])->setText(written[i]);
        }
        exchange(write);
        // The storage mode asks first (answered OK); nothing else does.
        QCOMPARE(f->dialogs.shown.size(), write == QStringLiteral("cmdWriteFormatREC") ? 1 : 0);

        // Wipes the typed texts, so that only the reply can satisfy the last comparison. No row
        // writes 0, which keeps this filler distinct.
        for (const QString &name : boxes)
            box(name)->setText(QStringLiteral("0"));
        exchange(read);
        QCOMPARE(texts(boxes), written);
    }

    // The LCD contrast reply is shown in the status panel, never in the
    // page view.
    void lcdContrast_staysOutOfThePageView()
    {
        startSimulator({});
        if (QTest::currentTestFailed())
            return;
        exchange(QStringLiteral("cmdLcdValue"));
        QCOMPARE(box(QStringLiteral("txtLcdValue"))->text(), QStringLiteral("150"));
        // Shows that the reply did reach the link; without it the two checks for emptiness below
        // would prove little.
        QVERIFY(!f->link().receivedText().isEmpty());
        QCOMPARE(f->window().views().txtReceive->text(), QString());
        QVERIFY(f->window().memory().isEmpty());
    }
};

QTEST_MAIN(DeviceEndToEndTest)
#include "tst_device_e2e.moc"
