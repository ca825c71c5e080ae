/*
 * Runs the window's record-memory buttons against a simulator process on a pseudo-terminal and
 * compares the views with a recorder model built in the test. startSimulator starts the process
 * first and then opens the window on the port it names; readCountAndPointer then fills the boxes
 * the read-alls work from. allPages and allRecords hold the steps and checks shared by the runs
 * with and without faults. A failed check in a helper leaves just that helper, so its callers ask
 * QTest::currentTestFailed() after startSimulator or allRecords before they go on.
 */
#include "panelrig.h"
#include "support/simprocess.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace vetrel;
using namespace recordstest;

// The record-memory panels against the recorder simulator over a real
// serial port (a pseudo-terminal), from the window's buttons: the count and
// pointer read, the read-all of pages and of records, with and without lost
// replies, and stop.
class RecordPanelsEndToEndTest : public QObject {
    Q_OBJECT

    static constexpr int ReplyWait = 3000; // ms, a generous bound, not a target
    // Quicker pacing than the window's, the same retries.
    static constexpr RunTiming Paced{20, 400, 3};

    test::SimProcess m_sim;
    std::unique_ptr<test::ProgramFixture> f;

    QLineEdit *box(const QString &name) { return f->find<QLineEdit>(name); }
    QString text(const QString &name) { return box(name)->text(); }
    PageDownload *pages() { return f->window().findChild<PageDownload *>(); }
    RecordDownload *records() { return f->window().findChild<RecordDownload *>(); }
    QString pageView() { return f->window().views().txtReceive->text(); }
    QStringList recordLines()
    {
        QStringList lines = f->window().views().txtHaveDone->toPlainText().split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    void startSimulator(const QStringList &options)
    {
        // The fixed clock keeps the record times the same from run to run, so the model built in
        // the test can hold the same memory as the process.
        const QString pty = m_sim.start(QStringList{QStringLiteral("--clock"), QStringLiteral("2015-10-12T14:30:05"),
                                                    QStringLiteral("--interval"), QStringLiteral("0")} +
                                            options,
                                        ReplyWait);
        QVERIFY2(!pty.isEmpty(), qPrintable(m_sim.errorText()));

        f = std::make_unique<test::ProgramFixture>();
        const QString failure = f->startOnPort(pty);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        pages()->setTiming(Paced);
        records()->setTiming(Paced);
    }

    void readCountAndPointer(const QString &count, const QString &pointer)
    {
        // Emptied first, so that the wait below ends on the new reply and not on a pointer left
        // from before. The count is then compared without a wait, which relies on it being there
        // once the pointer is.
        box(QStringLiteral("txtRecPoint"))->clear();
        f->click(QStringLiteral("cmdPoint"));
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("txtRecPoint")), pointer, ReplyWait);
        QCOMPARE(text(QStringLiteral("txtRecord")), count);
    }

    void allPages(const QStringList &faults)
    {
        startSimulator(QStringList{QStringLiteral("--records"), QStringLiteral("40")} + faults);
        if (QTest::currentTestFailed())
            return;
        readCountAndPointer(QStringLiteral("40"), QStringLiteral("1000"));
        f->click(QStringLiteral("cmdReadAll"));
        QCOMPARE(f->window().views().progress->Label4_3()->text(), QStringLiteral("页数据,共5页"));
        QVERIFY(WindowRig::waitForEnd(pages(), 20 * ReplyWait));
        // The twin is a recorder model in the test's own process, set up to match the simulator,
        // so the expected bytes pass through neither the program nor the port.
        const sim::Recorder twin(memoryConfig(40));
        QTRY_COMPARE_WITH_TIMEOUT(pageView(), expectedPages(twin.memory(), 1, 5), ReplyWait);
        QCOMPARE(text(QStringLiteral("txtPage")), QStringLiteral("6"));
        QVERIFY(f->window().views().progress->isHidden());
        QCOMPARE(f->window().session().lastReplyAddress(), 1);
        QVERIFY(f->dialogs.shown.isEmpty());
    }

    void allRecords(const QStringList &faults)
    {
        startSimulator(QStringList{QStringLiteral("--fixed-records"), QStringLiteral("--sensors"), QStringLiteral("4"),
                                   QStringLiteral("--records"), QStringLiteral("3")} +
                       faults);
        if (QTest::currentTestFailed())
            return;
        // Slots are 16 bytes and record 1 starts at 16, so record 3 ends at 63 and the pointer
        // stands at 64.
        readCountAndPointer(QStringLiteral("3"), QStringLiteral("64"));
        f->click(QStringLiteral("Command1"));
        QCOMPARE(f->window().session().readingAllRecords(), 1);
        QVERIFY(WindowRig::waitForEnd(records(), 20 * ReplyWait));
        // Waits for three lines, because the loop below indexes them without a check.
        QTRY_COMPARE_WITH_TIMEOUT(recordLines().size(), 3, ReplyWait);
        QCOMPARE(text(QStringLiteral("txtShowSensorNum")), QStringLiteral("4"));
        const sim::Recorder twin(fixedConfig(3));
        QString expected;
        for (int k = 1; k <= 3; ++k) {
            appendRecordText(expected, expectedRecordText(twin.memory(), 4, k));
            QVERIFY(recordLines().at(k - 1).endsWith(QStringLiteral("@%1").arg(k)));
            QCOMPARE(recordLines().at(k - 1).count(QStringLiteral("【")), 4);
            QVERIFY(!f->window().records().recordTexts().at(k).isEmpty());
        }
        QCOMPARE(pageView(), expected);
        QCOMPARE(text(QStringLiteral("txtRecCount")), QStringLiteral("4"));
        QCOMPARE(f->window().session().readingAllRecords(), 0);
        QVERIFY(f->dialogs.shown.isEmpty());
    }

private slots:
    void init()
    {
        if (!test::SimProcess::available())
            QSKIP("the recorder simulator is not built (VETREL_SIM)");
    }
    void cleanup()
    {
        // The window goes first, so that its port is closed before the process at the other end of
        // the pseudo-terminal stops.
        f.reset();
        m_sim.stop(ReplyWait);
    }

    void pages_viewEqualsTheMemory() { allPages({}); }
    // The expectations are those of the run without faults: a lost reply must leave neither a gap
    // nor a doubled page.
    void pages_everyThirdReplyDropped() { allPages({QStringLiteral("--fault"), QStringLiteral("drop:3")}); }
    void records_oneToThree() { allRecords({}); }
    void records_everyThirdReplyDropped() { allRecords({QStringLiteral("--fault"), QStringLiteral("drop:3")}); }

    // "读取" of the LCD contrast while the pages come: refused with the run's
    // message, and the memory is exactly the recorder's.
    void contrastClickDuringARun_isRefused()
    {
        startSimulator(QStringList{QStringLiteral("--records"), QStringLiteral("40")});
        if (QTest::currentTestFailed())
            return;
        readCountAndPointer(QStringLiteral("40"), QStringLiteral("1000"));
        const QString contrastBefore = text(QStringLiteral("txtLcdValue"));
        QObject scope;
        // Clicking from the signal for page 2 puts the click inside the run, whatever the speed of
        // the port.
        connect(pages(), &PageDownload::pageReceived, &scope, [this](int page) {
            if (page == 2)
                f->click(QStringLiteral("cmdLcdValue"));
        });
        f->click(QStringLiteral("cmdReadAll"));
        QVERIFY(WindowRig::waitForEnd(pages(), 20 * ReplyWait));
        const sim::Recorder twin(memoryConfig(40));
        // Leaves time for the reply to a contrast read that went out after all; it would show in
        // the view or the box.
        QTest::qWait(300);
        QCOMPARE(pageView(), expectedPages(twin.memory(), 1, 5));
        QCOMPARE(f->window().memory().text(), pageView());
        QCOMPARE(f->dialogs.texts(), QStringList{lineBusyText()});
        QCOMPARE(text(QStringLiteral("txtLcdValue")), contrastBefore);
    }

    // Records fetched one by one, then "处理数据": the decode gives exactly
    // the times and temperatures the download showed (as many sensors as
    // the program's settings show).
    void records_thenProcess_giveTheRecordsShown()
    {
        allRecords({});
        if (QTest::currentTestFailed())
            return;
        // Copied before the decode, which writes its lines into the same view.
        const QStringList shown = recordLines();
        f->click(QStringLiteral("cmdDoWithData"));
        QStringList decoded = recordLines();
        decoded.removeAll(QString());
        QCOMPARE(f->window().records().recordCount(), 3);
        QCOMPARE(decoded.size(), 3);
        // Captures the number behind each bracketed sensor number, with its sign and two decimals,
        // so that lines laid out differently can still be compared by value.
        const QRegularExpression value(QStringLiteral("【\\d+】(-?\\d+\\.\\d\\d)"));
        const auto values = [&value](const QString &line) {
            QStringList found;
            for (const QRegularExpressionMatch &m : value.globalMatch(line))
                found << m.captured(1);
            return found;
        };
        for (int k = 0; k < 3; ++k) {
            // Sections 0 and 1 are the date and the time, as in 10-12 14:30:05.
            QVERIFY2(decoded.at(k).contains(shown.at(k).section(QLatin1Char(' '), 0, 1)), qPrintable(decoded.at(k)));
            const QStringList d = values(decoded.at(k));
            // The decode may show fewer sensors than the four received, so it is compared with as
            // many leading values. Without this check an empty list would equal an empty front
            // part and pass.
            QVERIFY(!d.isEmpty());
            QCOMPARE(d, values(shown.at(k)).mid(0, d.size()));
        }
    }

    // A memory of 400 pages: the pointer reads as 16 bits (102250 cut to
    // 36714, page 144), the count says 4090 records, and "读取所有记录" reads
    // on into the second bank until they are all there, then says so on the
    // status line. With a count the memory does not hold, it stops at the
    // first erased page with a warning.
    void pages_readAllPastTheFirstBank_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<QString>("status");
        // Both rows read the same memory of 4090 x 25 = 102250 bytes. A total of 4090 is met on
        // page 400; a total of 5000 is not, so the run goes on to page 401, finds it blank and
        // stops.
        QTest::newRow("to the count") << QStringLiteral("4090") << 400
                                      << QStringLiteral("读取所有记录：已读取400页，找到4090条记录，记录总数4090条");
        QTest::newRow("count above the records")
            << QStringLiteral("5000") << 401
            << QStringLiteral("警告：读取所有记录只找到4090条记录，少于记录总数5000条（已读取401页，第401页为空白页）");
    }
    void pages_readAllPastTheFirstBank()
    {
        QFETCH(QString, count);
        QFETCH(int, lastPage);
        QFETCH(QString, status);
        startSimulator(QStringList{QStringLiteral("--records"), QStringLiteral("4090")});
        if (QTest::currentTestFailed())
            return;
        // Has to come before the total is changed, because this read fills txtRecord itself.
        readCountAndPointer(QStringLiteral("4090"), QStringLiteral("36714"));
        // A count written to the recorder before, which its memory does not
        // hold.
        box(QStringLiteral("txtRecord"))->setText(count);
        f->click(QStringLiteral("cmdReadAll"));
        // 144 pages is what the cut pointer gives, 102250 - 65536 = 36714; the run must not take
        // it as its end.
        QCOMPARE(f->window().views().progress->Label4_3()->text(), QStringLiteral("页数据,共144页"));
        QVERIFY(WindowRig::waitForEnd(pages(), 60 * ReplyWait));
        const sim::Recorder twin(memoryConfig(4090));
        QTRY_COMPARE_WITH_TIMEOUT(pageView(), expectedPages(twin.memory(), 1, lastPage), ReplyWait);
        QCOMPARE(text(QStringLiteral("txtPage")), QString::number(lastPage + 1));
        // It stays in front of the archive's notice, which comes after.
        auto *line = f->find<QLabel>(QStringLiteral("lblCommandStatus"));
        QTRY_VERIFY_WITH_TIMEOUT(line->text().contains(QStringLiteral("；已存入")), 2 * ReplyWait);
        QVERIFY2(line->text().startsWith(status + QStringLiteral("；已读取第1页到第")), qPrintable(line->text()));
        QVERIFY(f->dialogs.shown.isEmpty());
        // Decoding gives 4090 records in both rows, as the blank page adds none and the total
        // typed into the box does not count.
        f->click(QStringLiteral("cmdDoWithData"));
        QCOMPARE(f->window().records().recordCount(), 4090);
    }

    void stop_endsThePageRunAtOnce()
    {
        startSimulator({});
        if (QTest::currentTestFailed())
            return;
        // No count and pointer are read here; a pointer this large leaves many pages to come when
        // page 3 stops the run.
        box(QStringLiteral("txtRecPoint"))->setText(QStringLiteral("131000"));
        QList<int> received;
        QObject scope;
        connect(pages(), &PageDownload::pageReceived, &scope, [&](int page) {
            received << page;
            if (page == 3)
                f->click(QStringLiteral("cmdStopGet"));
        });
        f->click(QStringLiteral("cmdReadAll"));
        QVERIFY(WindowRig::waitForEnd(pages(), 10 * ReplyWait));
        // Time for a page already asked for to come in; the list must still end at 3.
        QTest::qWait(300);
        QCOMPARE(received, (QList<int>{1, 2, 3}));
        QVERIFY(f->window().views().progress->isHidden());
        QVERIFY(f->find<QPushButton>(QStringLiteral("cmdReadAll"))->isEnabled());
    }
};

QTEST_MAIN(RecordPanelsEndToEndTest)
#include "tst_recordpanels_e2e.moc"
