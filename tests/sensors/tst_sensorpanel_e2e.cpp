#include "support/programfixture.h"
#include "support/simprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QTimer>

using namespace vetrel;

// The serial-number round trip through the whole program against two
// recorder simulators over real serial ports (pseudo-terminals), with the
// runs on their own timers: read all serials of one recorder, save them,
// import them into a second installation, write them into the second
// recorder in a timed run and read them back.
class SensorPanelEndToEndTest : public QObject {
    Q_OBJECT

    // Generous bounds, not targets: a run of 30 requests at 50 ms a tick.
    static constexpr int ReplyWait = 3000;
    static constexpr int RunWait = 30000;
    static constexpr int Sensors = 30;
    // Beyond the runs' repeat time of 2 s.
    static constexpr int LateMs = 2100;

    struct Installation {
        test::SimProcess sim;
        std::unique_ptr<test::ProgramFixture> program;

        QLineEdit *box(const char *name) { return program->find<QLineEdit>(QLatin1String(name)); }
        QTimer *timer(const char *name) { return program->find<QTimer>(QLatin1String(name)); }
        QString sn() { return program->find<QPlainTextEdit>(QStringLiteral("txtSn"))->toPlainText(); }
        QStringList serials()
        {
            QStringList texts;
            for (int k = 1; k <= Sensors; ++k)
                texts << program->window().serials().serial(k);
            return texts;
        }
    };
    std::array<Installation, 2> m_at;

    void startInstallation(Installation &at, int seed, int sensors = Sensors, const QStringList &faults = {})
    {
        const QString pty =
            at.sim.start(QStringList{QStringLiteral("--sensors"), QString::number(sensors), QStringLiteral("--records"),
                                     QStringLiteral("0"), QStringLiteral("--seed"), QString::number(seed)} +
                             faults,
                         ReplyWait);
        QVERIFY2(!pty.isEmpty(), qPrintable(at.sim.errorText()));

        at.program = std::make_unique<test::ProgramFixture>();
        at.program->setFile(QStringLiteral("ModSet.set"), "1,1," + QByteArray::number(sensors) + ",1\r\n");
        const QString failure = at.program->startOnPort(pty);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        at.box("TXTtimerSet2")->setText(QStringLiteral("50"));
        at.box("txtTimer5")->setText(QStringLiteral("50"));
    }

    // Reads sensors 1 to 30 on the run's own timer.
    static void readAll(Installation &at)
    {
        at.program->dialogs.shown.clear();
        at.program->click(QStringLiteral("cmdReadAllSN"));
        QVERIFY(at.timer("Timer6")->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!at.timer("Timer6")->isActive(), RunWait);
        QCOMPARE(at.program->dialogs.texts(), QStringList{QStringLiteral("读取完成")});
        QCOMPARE(at.sn().count(QLatin1Char('\n')), Sensors);
    }

    // The read-all or the batch write on its own timer, to its end, which
    // says finished; the bar in its frame is gone and the status line says
    // so.
    static void runToTheEnd(Installation &at, const char *button, const char *timer, const QString &done,
                            const QString &status)
    {
        at.program->dialogs.shown.clear();
        at.program->click(QLatin1String(button));
        QVERIFY(at.timer(timer)->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!at.timer(timer)->isActive(), RunWait);
        QCOMPARE(at.program->dialogs.texts(), QStringList{done});
        for (const char *bar : {"prgReadSN", "prgWriteSN"})
            QVERIFY(!at.program->find<QWidget>(QLatin1String(bar))
                         ->isVisibleTo(at.program->find<QWidget>(QStringLiteral("Pic") + QLatin1String(bar).mid(3))));
        const QString line = at.program->find<QLabel>(QStringLiteral("lblCommandStatus"))->text();
        QVERIFY2(line.startsWith(status), qPrintable(line));
    }

private slots:
    void init()
    {
        if (!test::SimProcess::available())
            QSKIP("the recorder simulator is not built (VETREL_SIM)");
    }
    void cleanup()
    {
        for (Installation &at : m_at) {
            at.program.reset();
            at.sim.stop(ReplyWait);
        }
    }

    void readSaveImportWriteReadBack()
    {
        Installation &first = m_at[0];
        Installation &second = m_at[1];
        startInstallation(first, 1);
        if (QTest::currentTestFailed())
            return;
        startInstallation(second, 2);
        if (QTest::currentTestFailed())
            return;

        readAll(first);
        if (QTest::currentTestFailed())
            return;
        const QStringList serials = first.serials();
        for (const QString &serial : serials)
            QVERIFY2(serial.startsWith(QStringLiteral("28 ")) && serial.size() == 23, qPrintable(serial));
        QCOMPARE(first.sn().section(QLatin1Char('\n'), 2, 2), QStringLiteral("03:   ") + serials[2]);

        const QString saved = first.program->dir().filePath(QStringLiteral("txt/recorder1"));
        first.program->dialogs.files.enqueue(saved);
        first.program->click(QStringLiteral("cmdSaveSn"));
        QVERIFY(QFileInfo::exists(saved + QStringLiteral(".txt")));

        // The second recorder holds other serials before the write.
        readAll(second);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(second.serials() != serials);

        second.program->dialogs.shown.clear();
        second.program->dialogs.files.enqueue(saved + QStringLiteral(".txt"));
        second.program->click(QStringLiteral("cmdOpenFile"));
        QVERIFY(second.program->dialogs.shown.isEmpty());
        QVERIFY(second.sn().startsWith(QStringLiteral("该设备共有30个传感器\n01#: ") + serials[0] + QLatin1Char('\n')));

        second.program->click(QStringLiteral("cmdWriteAllSn"));
        QVERIFY(second.timer("Timer5")->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!second.timer("Timer5")->isActive(), RunWait);
        QCOMPARE(second.program->dialogs.texts(), QStringList{QStringLiteral("操作结束")});
        QCOMPARE(second.sn().count(QStringLiteral("成功写入")), Sensors);
        QVERIFY(!second.sn().contains(QStringLiteral("失败")));

        readAll(second);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(second.serials(), serials);
    }

    // Replies later than the repeat time: the read-all files every serial
    // under its own sensor, never a late answer under the next one; the
    // batch write reports each sensor's own confirmation and writes each
    // serial where it belongs, as the read-back shows.
    void lateReplies_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("every second reply late") << QStringLiteral("delay=%1:2").arg(LateMs);
        QTest::newRow("every third reply late") << QStringLiteral("delay=%1:3").arg(LateMs);
    }
    void lateReplies()
    {
        QFETCH(QString, fault);
        constexpr int Few = 3;
        Installation &at = m_at[0];
        startInstallation(at, 1, Few, {QStringLiteral("--fault"), fault});
        if (QTest::currentTestFailed())
            return;
        const QString read = QStringLiteral("读全部序列号：已读取第1个到第3个，共3个，用时");
        runToTheEnd(at, "cmdReadAllSN", "Timer6", QStringLiteral("读取完成"), read);
        if (QTest::currentTestFailed())
            return;
        const QStringList serials = at.serials().mid(0, Few);
        QCOMPARE(at.sn(), QStringLiteral("01:   %1\n02:   %2\n03:   %3\n").arg(serials[0], serials[1], serials[2]));
        QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), Few);

        // The same serials, turned round by one sensor, written back.
        const QStringList turned{serials[2], serials[0], serials[1]};
        QByteArray file = QByteArray::number(Few) + "\r\n";
        for (const QString &serial : turned)
            file += "\"" + serial.toLatin1() + "\"\r\n";
        const QString path = at.program->dir().filePath(QStringLiteral("txt/turned.txt"));
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        at.program->dialogs.files.enqueue(path);
        at.program->click(QStringLiteral("cmdOpenFile"));
        at.program->find<QPlainTextEdit>(QStringLiteral("txtSn"))->clear();
        runToTheEnd(at, "cmdWriteAllSn", "Timer5", QStringLiteral("操作结束"),
                    QStringLiteral("自动写入完成：已写入3个（成功3个，失败0个），用时"));
        if (QTest::currentTestFailed())
            return;
        const QStringList written = at.sn().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(written.size(), Few);
        for (int k = 1; k <= Few; ++k)
            QVERIFY2(written[k - 1].startsWith(
                         QStringLiteral("成功写入%1#序列号:%2 ").arg(k, 2, 10, QLatin1Char('0')).arg(turned[k - 1])),
                     qPrintable(written[k - 1]));

        runToTheEnd(at, "cmdReadAllSN", "Timer6", QStringLiteral("读取完成"), read);
        QCOMPARE(at.serials().mid(0, Few), turned);
    }
};

QTEST_MAIN(SensorPanelEndToEndTest)
#include "tst_sensorpanel_e2e.moc"
