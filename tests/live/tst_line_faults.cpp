#include "link/frame.h"
#include "live/livepanel.h"
#include "live/livereading.h"
#include "support/programfixture.h"
#include "support/simprocess.h"
#include "ui/lampstack.h"
#include "ui/statuspanel.h"
#include "ui/trafficlog.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace vetrel;

// What the user is told when the line misbehaves: the live read against the
// recorder simulator over its pseudo-terminal, one fault on every second
// reply, so that a good exchange comes before and after the faulty one.
class LineFaultsTest : public QObject {
    Q_OBJECT

    static constexpr int ReplyWait = 4000; // ms, a generous bound, not a target
    static constexpr int TimeoutMs = 400;

    test::SimProcess m_sim;
    std::unique_ptr<test::ProgramFixture> f;

    QLineEdit *value(int i) { return f->window().livePanel().value(i); }
    bool red(int i) { return textColour(value(i)) == QColor(Qt::red); }
    QString status() { return f->find<QLabel>(QStringLiteral("lblCommandStatus"))->text(); }
    QString traffic() { return f->window().statusPanel().trafficLog()->text(); }
    Lamp lamp() { return f->window().lamps()->front(); }
    bool allRed()
    {
        for (int i = 0; i < LiveWrittenBoxes; ++i) {
            if (!red(i))
                return false;
        }
        return true;
    }
    bool eightFresh()
    {
        for (int i = 0; i < 8; ++i) {
            if (red(i))
                return false;
        }
        return true;
    }
    static QString requestHex(int start)
    {
        return renderCommand(liveReadRequest({1, 4, std::uint8_t(start), 8}), LiveFrameLength).trimmed();
    }

    void startSimulator(const QStringList &options)
    {
        const QString pty = m_sim.start(options, ReplyWait);
        QVERIFY2(!pty.isEmpty(), qPrintable(m_sim.errorText()));

        f = std::make_unique<test::ProgramFixture>();
        f->setFile(QStringLiteral("ModSet.set"), "1,1,8,1\r\n");
        f->setFile(QStringLiteral("options.set"), QByteArray::number(TimeoutMs) + ",0\r\n");
        const QString failure = f->startOnPort(pty);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void readOnce(int start = 0)
    {
        f->find<QLineEdit>(QStringLiteral("txtStartID"))->setText(QString::number(start));
        f->click(QStringLiteral("comDoOnce"));
    }

    void expectGoodRead()
    {
        readOnce();
        const QString good = QStringLiteral("应答正常：读取实时数据 (%1)").arg(requestHex(0));
        QTRY_COMPARE_WITH_TIMEOUT(status(), good, ReplyWait);
        QVERIFY(eightFresh());
        QCOMPARE(lamp(), Lamp::Connected);
    }

private slots:
    void init()
    {
        if (!test::SimProcess::available())
            QSKIP("the recorder simulator is not built (VETREL_SIM)");
    }
    void cleanup()
    {
        f.reset();
        m_sim.stop(ReplyWait);
    }

    void fault_data()
    {
        QTest::addColumn<QString>("fault"); // the simulator's --fault, empty for none
        QTest::addColumn<int>("start");     // start register of the faulty read
        QTest::addColumn<QString>("said");  // the status line starts with this
        QTest::addColumn<bool>("fresh");    // the eight boxes show new values
        QTest::addColumn<Lamp>("lampAfter");
        QTest::addColumn<QString>("logged"); // the traffic log holds this outcome
        QTest::newRow("drop") << "drop:2" << 0 << "无应答：读取实时数据" << false << Lamp::NotConnected
                              << "无应答（400 毫秒）";
        QTest::newRow("cut") << "cut=10:2" << 0 << "应答不完整（收到 10 字节，应为 21 字节）：读取实时数据" << false
                             << Lamp::NotConnected << "应答不完整（收到 10 字节，应为 21 字节）";
        // Still handled when it comes, as the reply to the pending read.
        QTest::newRow("delay beyond the timeout")
            << "delay=900:2" << 0 << "应答迟到（" << true << Lamp::Connected << "应答正常，迟到（";
        QTest::newRow("extra") << "extra=3:2" << 0 << "应答后多出 3 字节：读取实时数据" << true << Lamp::Connected
                               << "应答后的多余字节";
        QTest::newRow("badcrc") << "badcrc:2" << 0 << "应答校验错误：读取实时数据" << false << Lamp::NotConnected
                                << "应答校验错误";
        QTest::newRow("wrongaddr") << "wrongaddr:2" << 0 << "应答来自站号 2：读取实时数据" << false
                                   << Lamp::NotConnected << "应答来自站号 2";
        QTest::newRow("noise") << "noise=4:2" << 0 << "应答后多出 4 字节：读取实时数据" << true << Lamp::Connected
                               << "应答后的多余字节";
        // Not a line fault: registers past sensor 64 get Modbus exception 2.
        QTest::newRow("exception") << "" << 60 << "设备返回异常码 02：读取实时数据" << false << Lamp::NotConnected
                                   << "设备返回异常码 02";
    }
    void fault()
    {
        QFETCH(QString, fault);
        QFETCH(int, start);
        QFETCH(QString, said);
        QFETCH(bool, fresh);
        QFETCH(Lamp, lampAfter);
        QFETCH(QString, logged);
        startSimulator(fault.isEmpty() ? QStringList{} : QStringList{QStringLiteral("--fault"), fault});
        if (QTest::currentTestFailed())
            return;

        expectGoodRead();
        if (QTest::currentTestFailed())
            return;

        readOnce(start);
        QTRY_VERIFY2_WITH_TIMEOUT(status().startsWith(said), qPrintable(status()), ReplyWait);
        QVERIFY2(status().contains(requestHex(start)), qPrintable(status()));
        QVERIFY(f->find<QLabel>(QStringLiteral("lblCommandStatus"))->palette().color(QPalette::WindowText) ==
                QColor(Qt::red));
        QCOMPARE(fresh ? eightFresh() : allRed(), true);
        // A lamp the timeout may still change: wait for what the user is left with.
        QTRY_COMPARE_WITH_TIMEOUT(lamp(), lampAfter, ReplyWait);
        const QString log = traffic();
        QVERIFY2(log.contains(QStringLiteral("发送  %1  读取实时数据").arg(requestHex(start))), qPrintable(log));
        QVERIFY2(log.contains(logged), qPrintable(log));

        expectGoodRead();
        QVERIFY(traffic().endsWith(QStringLiteral("  应答正常")));
    }
};

QTEST_MAIN(LineFaultsTest)
#include "tst_line_faults.moc"
