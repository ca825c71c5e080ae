/*
 * Runs the whole program against a simulated recorder and checks what the user sees after live
 * reads and clock commands. startSimulator() starts the simulator, then the program on the
 * pseudo-terminal it offers; the tests click buttons or fire the timer and wait for the lamp or a
 * text box to change. Expected live values are decoded from the frame shown in txtState, so no
 * test depends on particular simulator readings. cleanup() takes the program down before the
 * simulator, so the far end of the line is still there while the program closes.
 */
#include "live/livepanel.h"
#include "live/livereading.h"
#include "support/programfixture.h"
#include "support/simprocess.h"
#include "ui/lampstack.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vetrel;

// The live read and the device clock against the recorder simulator, over a
// real serial port (a pseudo-terminal) through the whole program.
class LiveEndToEndTest : public QObject {
    Q_OBJECT

    static constexpr int ReplyWait = 3000; // ms, a generous bound, not a target

    test::SimProcess m_sim;
    std::unique_ptr<test::ProgramFixture> f;

    template <typename T>
    T *find(const QString &name)
    {
        return f->find<T>(name);
    }
    void click(const QString &name) { f->click(name); }
    QLineEdit *value(int i) { return f->window().livePanel().value(i); }
    bool red(int i) { return textColour(value(i)) == QColor(Qt::red); }
    QString state() { return find<QPlainTextEdit>(QStringLiteral("txtState"))->toPlainText(); }
    QString counter() { return f->window().livePanel().counter()->text(); }
    Lamp lamp() { return f->window().lamps()->front(); }
    QString time(int i) { return find<QLineEdit>(QStringLiteral("txtTime_%1").arg(i))->text(); }
    // Emits the timer's timeout directly, so a cyclic read starts now whatever the period. A
    // failed QVERIFY here leaves only this helper; the calling test runs on, already marked as
    // failed.
    void tick() { QVERIFY(QMetaObject::invokeMethod(find<QTimer>(QStringLiteral("Timer2")), "timeout")); }

    // The values of the frame txtState shows, decoded as the boxes show them.
    QStringList valuesInState(int count)
    {
        // fromHex() skips characters that are not hex digits, so the spaces between the shown
        // bytes do no harm.
        const QByteArray rx = QByteArray::fromHex(state().toLatin1());
        QStringList texts;
        // Values start at byte 3, high byte first: 00 EA gives 234. The bound is on the low byte's
        // index, so a cut frame yields a shorter list instead of a read past its end; callers
        // therefore check the list's size before indexing it. In a 21-byte frame the eighth value
        // is bytes 17 and 18, and the CRC after it is not touched.
        for (int j = 0; j < count && 4 + 2 * j < rx.size(); ++j)
            texts << decodeLiveValue(std::uint16_t(std::uint8_t(rx[3 + 2 * j]) << 8 | std::uint8_t(rx[4 + 2 * j])));
        return texts;
    }

    void startSimulator(const QStringList &options)
    {
        // An empty name means that the simulator did not start. The QVERIFY2 then returns from
        // this helper only, which is why each test asks currentTestFailed() before it uses f.
        const QString pty = m_sim.start(options, ReplyWait);
        QVERIFY2(!pty.isEmpty(), qPrintable(m_sim.errorText()));

        f = std::make_unique<test::ProgramFixture>();
        f->setFile(QStringLiteral("ModSet.set"), "1,1,8,1\r\n");
        const QString failure = f->startOnPort(pty);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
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

    void oneRead_showsTheSimulatorValues()
    {
        startSimulator({});
        if (QTest::currentTestFailed())
            return;
        click(QStringLiteral("comDoOnce"));
        // Checked before any wait, while the reply is still outstanding.
        QCOMPARE(lamp(), Lamp::Yellow);
        QTRY_COMPARE_WITH_TIMEOUT(lamp(), Lamp::Connected, ReplyWait);
        // Station 1, eight values: 2 x 8 + 5 bytes.
        QCOMPARE(QByteArray::fromHex(state().toLatin1()).size(), 21);
        // Comparing the boxes with the frame itself catches a shifted or swapped register whatever
        // the simulator measures.
        const QStringList shown = valuesInState(8);
        QCOMPARE(shown.size(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(value(i)->text(), shown[i]);
            QVERIFY(!red(i));
        }
        // The boxes the read did not ask for hold no measurement.
        for (int i = 8; i < LiveBoxCount; ++i) {
            QVERIFY(value(i)->text().isEmpty());
            QCOMPARE(textColour(value(i)), QColor(Qt::gray));
        }
        QVERIFY(f->dialogs.shown.isEmpty());
    }

    // Ticks come by hand: a real short period would race the checks under
    // the sanitizers' slow-down.
    void cyclicReads_countAndRefresh()
    {
        startSimulator({});
        if (QTest::currentTestFailed())
            return;
        // A long period keeps Timer2 from firing by itself between the ticks given by hand.
        find<QLineEdit>(QStringLiteral("txtTimerSet_0"))->setText(QStringLiteral("60000"));
        click(QStringLiteral("cmdOneM"));
        auto *timer2 = find<QTimer>(QStringLiteral("Timer2"));
        QVERIFY(timer2->isActive());
        for (int n = 1; n <= 3; ++n) {
            tick();
            // The counter stands one above the ticks given: 2 after the first, 4 after the third.
            QCOMPARE(counter(), QString::number(n + 1));
            // From the second round on the lamp is already Connected before the tick. This wait is
            // worth something only because a tick turns the lamp to Yellow at once; otherwise it
            // would end on the previous reply.
            QTRY_COMPARE_WITH_TIMEOUT(lamp(), Lamp::Connected, ReplyWait);
            const QStringList shown = valuesInState(8);
            QCOMPARE(shown.size(), 8);
            for (int i = 0; i < 8; ++i) {
                QCOMPARE(value(i)->text(), shown[i]);
                QVERIFY(!red(i));
            }
        }
        click(QStringLiteral("cmdStopOnce"));
        QVERIFY(!timer2->isActive());
    }

    void droppedReply_boxesStayRedAndTheNextTickRecovers()
    {
        // Every second reply is dropped, so the first and third ticks are answered and the second
        // is not. This holds only while cmdOneM sends no read of its own.
        startSimulator({QStringLiteral("--fault"), QStringLiteral("drop:2")});
        if (QTest::currentTestFailed())
            return;
        click(QStringLiteral("cmdOneM"));
        tick();
        QTRY_COMPARE_WITH_TIMEOUT(lamp(), Lamp::Connected, ReplyWait);
        QVERIFY(!red(0));

        tick(); // the simulator drops this reply
        // A reply that must not come can only be given time to come. The pause has to stay below
        // the program's reply timeout, which would take the lamp from Yellow to NotConnected.
        QTest::qWait(500);
        QCOMPARE(lamp(), Lamp::Yellow);
        // A read marks the boxes red when it is sent and a good reply clears the ones it fills, so
        // without a reply even the first eight stay red.
        for (int i = 0; i < 30; ++i)
            QVERIFY(red(i));

        tick();
        QTRY_COMPARE_WITH_TIMEOUT(lamp(), Lamp::Connected, ReplyWait);
        for (int i = 0; i < 8; ++i)
            QVERIFY(!red(i));
        // The unanswered read counts as well: three ticks, counter at 4.
        QCOMPARE(counter(), QStringLiteral("4"));
        click(QStringLiteral("cmdStopOnce"));
    }

    void clockRead_showsTheSimulatorClock()
    {
        startSimulator({QStringLiteral("--clock"), QStringLiteral("2015-10-12T14:30:05")});
        if (QTest::currentTestFailed())
            return;
        click(QStringLiteral("cmdTimeRead"));
        // The boxes run from seconds at 0 to the year at 6, with the weekday at 3. Only the year
        // is waited for; the others are expected to be filled by the same reply.
        QTRY_COMPARE_WITH_TIMEOUT(time(6), QStringLiteral("15"), ReplyWait);
        QCOMPARE(time(5), QStringLiteral("10"));
        QCOMPARE(time(4), QStringLiteral("12"));
        QCOMPARE(time(2), QStringLiteral("14"));
        QCOMPARE(time(1), QStringLiteral("30"));
        // The simulator's clock runs on from second 5, so a span is accepted; ending it below 30
        // leaves room for a slow run within the same minute.
        QVERIFY(time(0).toInt() >= 5 && time(0).toInt() < 30);
    }

    void currentThenWrite_setsTheSimulatorClock()
    {
        // Starting in 2015 makes sure that a year of 21 read back later can only come from the
        // write.
        startSimulator({QStringLiteral("--clock"), QStringLiteral("2015-10-12T14:30:05")});
        if (QTest::currentTestFailed())
            return;
        f->clock.current = QDateTime(QDate(2021, 3, 4), QTime(10, 20, 30)); // a Thursday
        click(QStringLiteral("cmdCurrent"));
        // The weekday is counted from Sunday as 1, so Thursday is 5.
        QCOMPARE(time(3), QStringLiteral("5"));
        click(QStringLiteral("cmdTimeWrite"));
        QVERIFY(f->dialogs.shown.isEmpty());
        // Waits for the answer to the write before going on, so that the read below does not
        // overtake it on the line.
        QTRY_VERIFY_WITH_TIMEOUT(!state().isEmpty(), ReplyWait);
        // The boxes still hold what cmdCurrent put there. Without clearing them the checks below
        // would pass even if the clock were never read back.
        for (int i = 0; i < 7; ++i)
            find<QLineEdit>(QStringLiteral("txtTime_%1").arg(i))->clear();

        click(QStringLiteral("cmdTimeRead"));
        QTRY_COMPARE_WITH_TIMEOUT(time(6), QStringLiteral("21"), ReplyWait);
        QCOMPARE(time(5), QStringLiteral("3"));
        QCOMPARE(time(4), QStringLiteral("4"));
        QCOMPARE(time(3), QStringLiteral("5"));
        QCOMPARE(time(2), QStringLiteral("10"));
        QCOMPARE(time(1), QStringLiteral("20"));
        QVERIFY(time(0).toInt() >= 30 && time(0).toInt() < 55);
    }
};

QTEST_MAIN(LiveEndToEndTest)
#include "tst_live_e2e.moc"
