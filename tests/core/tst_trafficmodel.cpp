/*
 * Drives a real CommandLink over a simulated device and checks what TrafficModel makes of the
 * entries the link logs. A test sends a request, injects reply bytes or lets the timeout pass, and
 * the link's traffic signal appends a row to the model. The tests then read the rows, the fault
 * flags, the counters, the filter and the saved text and CSV. Injected bytes are handled at once,
 * while timeouts need the event loop, so tests wait with QTRY_COMPARE just where a timeout row is
 * due.
 */
#include "core/trafficmodel.h"
#include "link/frame.h"
#include "support/hex.h"
#include "support/linkfixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::LinkFixture;

namespace {

// The index passed is that of the last payload byte, and putCrc adds two bytes after it: the 6
// bytes of ClockRead become 8, ending in 59 BC. ClockReply grows from 10 to 12 in the same way.
QByteArray withCrc(const char *text)
{
    QByteArray bytes = hex(text);
    putCrc(bytes, int(bytes.size()) - 1);
    return bytes;
}

const QByteArray ClockRead = withCrc("FA 25 01 00 00 08");
const QByteArray ClockReply = withCrc("01 25 07 05 30 14 12 10 02 15");
// Each row gets this fixed time, so the expected texts can hold 14:30:05.120 literally.
const QDateTime At(QDate(2015, 10, 12), QTime(14, 30, 5, 120));

const QByteArray SensorsRead = withCrc("FA 25 02 00 00 08");

enum class Scenario {
    Good,
    BadCrc,
    Silent,
    Cut,
    Extra,
    Late,
    LateDrained,
    LateDrainedBadCrc,
    PortClosed,
    WriteFails,
    PortLost,
    ClosedAndOpened
};

using Kinds = QList<TrafficKind>;
using Faults = QList<bool>;

} // namespace

// QFETCH and addColumn carry values in QVariant, which needs these types declared.
Q_DECLARE_METATYPE(Scenario)
Q_DECLARE_METATYPE(vetrel::TrafficModel::Counters)

namespace vetrel {
// For QCOMPARE's failure message.
char *toString(const TrafficModel::Counters &c)
{
    // The string is allocated and QCOMPARE frees it. The overload has to stand in the namespace of
    // Counters to be found by argument-dependent lookup.
    return QTest::toString(
        QStringLiteral("%1,%2,%3,%4").arg(c.requests).arg(c.replies).arg(c.noReply).arg(c.badReplies));
}
} // namespace vetrel

// The traffic table over the link's own entries: what each entry counts as,
// the columns, the cap, the pause, the fault filter and the two saved forms.
class TrafficModelTest : public QObject {
    Q_OBJECT

    static constexpr int Timeout = 40; // ms

    // Members are destroyed in reverse order, so the model goes before the link that feeds it, as
    // in cleanup.
    std::unique_ptr<LinkFixture> f;
    std::unique_ptr<TrafficModel> model;

    // The threshold of 12 is the full length of ClockReply, check bytes included. The result is
    // false when the port is closed or the write fails, which the scenarios for those cases rely
    // on.
    bool sendClockRead()
    {
        return f->link().request(
                   {.command = Command::ClockRead, .buffer = ClockRead, .inputLimit = 21, .threshold = 12}) ==
               SendOutcome::Written;
    }
    // Works the kinds out from the stored entries, while faults() below asks the model through its
    // role, so a wrong fault flag can't hide behind a right kind.
    Kinds kinds() const
    {
        Kinds list;
        for (int i = 0; i < model->rowCount(); ++i)
            list << trafficKindOf(model->row(i).entry);
        return list;
    }
    Faults faults() const
    {
        Faults list;
        for (int i = 0; i < model->rowCount(); ++i)
            list << model->index(i, 0).data(TrafficModel::FaultRole).toBool();
        return list;
    }
    // The number is kept whole in the outcome text because the single data byte repeats after 256
    // entries. The cap test uses it to tell which rows survived. No request comes before these
    // entries, and they count as bad replies.
    static TrafficEntry received(int i)
    {
        return {TrafficEntry::Direction::Received, QByteArray(1, char(i & 0xFF)), QString::number(i)};
    }

private slots:
    // Runs before every test and every data row, so each starts with an empty model and a link
    // that owes nothing.
    void init()
    {
        f = std::make_unique<LinkFixture>();
        model = std::make_unique<TrafficModel>();
        f->link().setReplyTimeout(Timeout);
        // The model is the context object, so the connection ends with it. Entries are stamped
        // with the fixed time instead of the clock.
        connect(&f->link(), &CommandLink::traffic, model.get(),
                [this](const TrafficEntry &e) { model->append(At, e); });
        // The handler ignores the reply. It is registered for its name, which the table then shows
        // for the command.
        QVERIFY(f->link().registerHandler(
            Command::ClockRead, model.get(), [](const Reply &) {}, QStringLiteral("读取时钟")));
    }
    void cleanup()
    {
        // The model goes first: its connection is then gone, and whatever the link logs while it
        // is torn down reaches no dead object.
        model.reset();
        f.reset();
    }

    void kinds_ofWhatTheLinkLogs_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<Kinds>("expectedKinds");
        QTest::addColumn<Faults>("expectedFaults");
        QTest::addColumn<TrafficModel::Counters>("counters"); // requests, replies, no reply, bad
        using K = TrafficKind;
        QTest::newRow("good") << Scenario::Good << Kinds{K::Request, K::Reply} << Faults{false, false}
                              << TrafficModel::Counters{1, 1, 0, 0};
        QTest::newRow("bad crc") << Scenario::BadCrc << Kinds{K::Request, K::BadReply} << Faults{false, true}
                                 << TrafficModel::Counters{1, 0, 0, 1};
        QTest::newRow("silent") << Scenario::Silent << Kinds{K::Request, K::NoReply} << Faults{false, true}
                                << TrafficModel::Counters{1, 0, 1, 0};
        // A few bytes and then silence is a bad reply, not a missing one.
        QTest::newRow("cut") << Scenario::Cut << Kinds{K::Request, K::BadReply} << Faults{false, true}
                             << TrafficModel::Counters{1, 0, 0, 1};
        // The extra bytes are a fault of their own, not a second reply.
        QTest::newRow("extra") << Scenario::Extra << Kinds{K::Request, K::Reply, K::Stray} << Faults{false, false, true}
                               << TrafficModel::Counters{1, 1, 0, 0};
        // Nothing in time, then the reply: both are told, the reply as a fault.
        QTest::newRow("late") << Scenario::Late << Kinds{K::Request, K::NoReply, K::Reply} << Faults{false, true, true}
                              << TrafficModel::Counters{1, 1, 1, 0};
        // The late answer to a request the next one superseded is drained:
        // a reply by its own checks, and a fault for being late.
        QTest::newRow("late, drained") << Scenario::LateDrained << Kinds{K::Request, K::NoReply, K::Request, K::Reply}
                                       << Faults{false, true, false, true} << TrafficModel::Counters{2, 1, 1, 0};
        QTest::newRow("late, drained, bad crc")
            << Scenario::LateDrainedBadCrc << Kinds{K::Request, K::NoReply, K::Request, K::BadReply}
            << Faults{false, true, false, true} << TrafficModel::Counters{2, 0, 1, 1};
        // Closing the port is an ordinary event, but the send that then fails is a fault. A
        // request that never left is not counted as a request.
        QTest::newRow("port closed") << Scenario::PortClosed << Kinds{K::PortEvent, K::NotSent} << Faults{false, true}
                                     << TrafficModel::Counters{0, 0, 0, 0};
        QTest::newRow("write fails") << Scenario::WriteFails << Kinds{K::NotSent} << Faults{true}
                                     << TrafficModel::Counters{0, 0, 0, 0};
        // Losing the port is a fault, unlike closing it on purpose in the row below.
        QTest::newRow("port lost") << Scenario::PortLost << Kinds{K::PortFault} << Faults{true}
                                   << TrafficModel::Counters{0, 0, 0, 0};
        QTest::newRow("closed and opened") << Scenario::ClosedAndOpened << Kinds{K::PortEvent, K::PortEvent}
                                           << Faults{false, false} << TrafficModel::Counters{0, 0, 0, 0};
    }
    void kinds_ofWhatTheLinkLogs()
    {
        QFETCH(Scenario, scenario);
        QFETCH(Kinds, expectedKinds);
        QFETCH(Faults, expectedFaults);
        QFETCH(TrafficModel::Counters, counters);
        QSignalSpy changed(model.get(), &TrafficModel::countersChanged);
        switch (scenario) {
        case Scenario::Good:
            QVERIFY(sendClockRead());
            f->device().inject(ClockReply);
            break;
        case Scenario::BadCrc: {
            QByteArray bad = ClockReply;
            // Flipping one bit of the last check byte keeps the length right, so only the check
            // can reject the reply.
            bad[bad.size() - 1] = char(bad.back() ^ 0x01);
            QVERIFY(sendClockRead());
            f->device().inject(bad);
            break;
        }
        case Scenario::Silent:
            QVERIFY(sendClockRead());
            // Turns the event loop until the 40 ms timeout has added the second row.
            QTRY_COMPARE(model->rowCount(), 2);
            break;
        case Scenario::Cut:
            QVERIFY(sendClockRead());
            // 5 of the 12 bytes stay below the threshold, so it is the timeout that ends the wait
            // and logs them.
            f->device().inject(ClockReply.left(5));
            QTRY_COMPARE(model->rowCount(), 2);
            break;
        case Scenario::Extra:
            QVERIFY(sendClockRead());
            // 14 bytes in one go: the first 12 complete the reply and the last 2 are left over as
            // a row of their own.
            f->device().inject(ClockReply + hex("00 11"));
            break;
        case Scenario::Late:
            QVERIFY(sendClockRead());
            // The timeout row must be there before the reply is injected; otherwise this would be
            // the good case.
            QTRY_COMPARE(model->rowCount(), 2);
            f->device().inject(ClockReply);
            break;
        case Scenario::LateDrained:
        case Scenario::LateDrainedBadCrc: {
            QVERIFY(sendClockRead());
            QTRY_COMPARE(model->rowCount(), 2);
            // A second request goes out while the first still has an answer due. The reply
            // injected below therefore belongs to the first one.
            QVERIFY(f->link().request(
                        {.command = Command::ClockRead, .buffer = SensorsRead, .inputLimit = 21, .threshold = 12}) ==
                    SendOutcome::Written);
            QByteArray late = ClockReply;
            if (scenario == Scenario::LateDrainedBadCrc)
                late[late.size() - 1] = char(late.back() ^ 0x01);
            f->device().inject(late);
            // No answer is owed any more, so the late bytes were booked to the first request. The
            // second is still waiting, and its timeout adds no row because the event loop doesn't
            // run before the checks below.
            QCOMPARE(f->link().owedAnswers(), 0);
            break;
        }
        case Scenario::PortClosed:
            f->transport().close();
            QVERIFY(!sendClockRead());
            break;
        case Scenario::WriteFails:
            f->device().failWrites = true;
            QVERIFY(!sendClockRead());
            break;
        case Scenario::PortLost: f->device().pullOut(); break;
        case Scenario::ClosedAndOpened:
            f->transport().close();
            QVERIFY(f->transport().open());
            break;
        }
        QCOMPARE(kinds(), expectedKinds);
        QCOMPARE(faults(), expectedFaults);
        QCOMPARE(model->counters(), counters);
        // One signal for each row, port events included, although those leave the counters as they
        // were.
        QCOMPARE(changed.size(), expectedKinds.size());
    }

    // A request and its reply, column by column, as the table shows them.
    void columns_nameTheCommandAndCountTheBytes()
    {
        QVERIFY(sendClockRead());
        f->device().inject(ClockReply);
        QCOMPARE(model->columnCount(), int(TrafficModel::ColumnCount));
        QCOMPARE(model->rowCount(), 2);
        // Reads the display text through the model's index, as a view would.
        const auto cells = [this](int row) {
            QStringList list;
            for (int c = 0; c < model->columnCount(); ++c)
                list << model->index(row, c).data().toString();
            return list;
        };
        // 8 counts the two check bytes. A request has no outcome of its own, so that column
        // repeats the command's name.
        QCOMPARE(cells(0),
                 (QStringList{"14:30:05.120", "发送", "读取时钟", "读取时钟", "8", "FA 25 01 00 00 08 59 BC"}));
        QCOMPARE(cells(1), (QStringList{"14:30:05.120", "接收", "读取时钟", "应答正常", "12",
                                        renderReceived(ClockReply).trimmed()}));
        QStringList titles;
        for (int c = 0; c < model->columnCount(); ++c)
            titles << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"时间", "方向", "命令", "结果", "字节数", "数据（十六进制）"}));

        // A port change belongs to no command, though one was sent before.
        f->transport().close();
        // With no bytes moved the count is blank rather than 0.
        QCOMPARE(cells(2), (QStringList{"14:30:05.120", "——", "", "串口 COM1 已关闭", "", ""}));
    }

    void cap_keepsTheLastRows_pausedOrNot()
    {
        // Entries 0 to MaxRows + 49 go in and the oldest 50 fall out, so row 0 holds number 50.
        for (int i = 0; i < TrafficModel::MaxRows + 50; ++i)
            model->append(At, received(i));
        QCOMPARE(model->rowCount(), TrafficModel::MaxRows);
        QCOMPARE(model->row(0).entry.outcome, QStringLiteral("50"));
        QCOMPARE(model->counters().badReplies, TrafficModel::MaxRows + 50); // counted since the clear

        // Paused: kept and counted, not shown; the cap holds for all kept.
        model->setPaused(true);
        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
        for (int i = 0; i < 30; ++i)
            model->append(At, received(100000 + i));
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(model->heldCount(), 30);
        QCOMPARE(model->rowCount() + model->heldCount(), TrafficModel::MaxRows);
        // The 30 held entries take room under the cap, so 30 more shown rows leave at the top: 50
        // + 30 = 80.
        QCOMPARE(model->row(0).entry.outcome, QStringLiteral("80"));
        // The saved lines include held entries. The byte is BD because 100029 is 390 * 256 + 189.
        QCOMPARE(model->lines().last(), QStringLiteral("14:30:05.120  接收  BD  100029"));
        model->setPaused(false);
        // All held rows arrive in a single insertion, which spares a view 30 separate updates.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model->heldCount(), 0);
        QCOMPARE(model->rowCount(), TrafficModel::MaxRows);
        QCOMPARE(model->row(TrafficModel::MaxRows - 1).entry.outcome, QStringLiteral("100029"));

        // More held than the cap: only the newest survive.
        model->setPaused(true);
        // 5 more than the cap are held, so numbers 200000 to 200004 are lost and every row shown
        // before goes too.
        for (int i = 0; i < TrafficModel::MaxRows + 5; ++i)
            model->append(At, received(200000 + i));
        model->setPaused(false);
        QCOMPARE(model->rowCount(), TrafficModel::MaxRows);
        QCOMPARE(model->row(0).entry.outcome, QStringLiteral("200005"));

        model->clear();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->counters(), TrafficModel::Counters{});
    }

    void filter_showsOnlyTheFaults()
    {
        QVERIFY(sendClockRead());
        f->device().inject(ClockReply);
        QVERIFY(sendClockRead());
        // Without this wait the next request would go out while the second is still unanswered,
        // and the row counts below would differ.
        QTRY_COMPARE(model->rowCount(), 4); // the second one times out
        QVERIFY(sendClockRead());
        f->device().inject(ClockReply + hex("00"));
        TrafficFaultFilter filter;
        filter.setSourceModel(model.get());
        // 2 rows for the good exchange, 2 for the timeout and 3 for the reply with an extra byte
        // make 7. Two are faults: the missing reply and the stray byte.
        QCOMPARE(filter.rowCount(), 7);
        filter.setOnlyFaults(true);
        QCOMPARE(filter.rowCount(), 2);
        QCOMPARE(filter.index(0, TrafficModel::Outcome).data().toString(), QStringLiteral("无应答（40 毫秒）"));
        QCOMPARE(filter.index(1, TrafficModel::Outcome).data().toString(), QStringLiteral("应答后的多余字节"));
        // Rows that come while filtering are filtered too.
        QVERIFY(sendClockRead());
        // The request row itself stays hidden; the third fault appears when its timeout passes.
        QTRY_COMPARE(filter.rowCount(), 3);
        filter.setOnlyFaults(false);
        // The last request and its timeout add 2 rows to the 7.
        QCOMPARE(filter.rowCount(), 9);
    }

    void savedForms_textAsBeforeAndCsv()
    {
        // Closing and opening gives two rows without command or bytes, and so the empty fields of
        // both forms.
        f->transport().close();
        QVERIFY(f->transport().open());
        QVERIFY(sendClockRead());
        f->device().inject(ClockReply);
        const QString reply = renderReceived(ClockReply).trimmed();
        const QString opened = model->row(1).entry.outcome; // "串口 COM1（COM1）已打开，9600,N,8,1"
        // Guards the CSV check below: without a comma in this text the field would need no quotes
        // and the quoting would go untested.
        QVERIFY(opened.contains(QLatin1Char(',')));
        // Fields are parted by two blanks and empty ones are left out, so port rows are shorter.
        // In the CSV they keep their empty columns, so each row has six fields.
        QCOMPARE(QString::fromUtf8(model->text()),
                 QStringLiteral("14:30:05.120  ——  串口 COM1 已关闭\r\n"
                                "14:30:05.120  ——  %1\r\n"
                                "14:30:05.120  发送  FA 25 01 00 00 08 59 BC  读取时钟\r\n"
                                "14:30:05.120  接收  %2  应答正常\r\n")
                     .arg(opened, reply));
        QVERIFY(model->csv().startsWith("\xEF\xBB\xBF")); // so spreadsheets read UTF-8
        // Skips the three bytes of the mark checked above.
        QCOMPARE(QString::fromUtf8(model->csv().mid(3)),
                 QStringLiteral("时间,方向,命令,结果,字节数,数据（十六进制）\r\n"
                                "14:30:05.120,——,,串口 COM1 已关闭,,\r\n"
                                "14:30:05.120,——,,\"%1\",,\r\n"
                                "14:30:05.120,发送,读取时钟,读取时钟,8,FA 25 01 00 00 08 59 BC\r\n"
                                "14:30:05.120,接收,读取时钟,应答正常,12,%2\r\n")
                     .arg(opened, reply));
    }
};

// The link's timeouts need a running event loop, so this program has to start with an application
// object.
QTEST_MAIN(TrafficModelTest)
#include "tst_trafficmodel.moc"
