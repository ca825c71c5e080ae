#include "link/frame.h"
#include "records/pageframes.h"
#include "support/hex.h"
#include "support/linkfixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::LinkFixture;
using vetrel::test::sound;

namespace {

QByteArray withCrc(const char *text)
{
    QByteArray bytes = hex(text);
    putCrc(bytes, int(bytes.size()) - 1);
    return bytes;
}

// The clock read: 12 bytes come back, the handler takes up to 21.
const QByteArray ClockRead = withCrc("FA 25 01 00 00 08");
const QByteArray ClockReply = withCrc("01 25 07 05 30 14 12 10 02 15");

} // namespace

// What the link tells of each request beside the dispatch: the reply as a
// whole, the timeout, late and extra bytes, and the traffic entries.
class ReplyWatchTest : public QObject {
    Q_OBJECT

    static constexpr int Timeout = 60; // ms; QTRY waits bound every wait

    std::unique_ptr<LinkFixture> f;
    std::unique_ptr<QObject> owner;
    QList<LinkReport> reports;
    QList<TrafficEntry> entries;
    QList<QByteArray> handled;
    QList<Reply> checks;

    QString last() { return reports.isEmpty() ? QString() : reports.last().text(); }
    QStringList outcomes()
    {
        QStringList list;
        for (const TrafficEntry &e : std::as_const(entries))
            list << directionText(e.direction) + QLatin1Char('|') + renderReceived(e.bytes).trimmed() +
                        QLatin1Char('|') + e.outcome;
        return list;
    }
    bool send(Command command, CommandLink::Request request)
    {
        request.command = command;
        return f->link().request(request) == SendOutcome::Written;
    }
    bool sendClockRead() { return send(Command::ClockRead, {.buffer = ClockRead, .inputLimit = 21, .threshold = 12}); }

private slots:
    void init()
    {
        f = std::make_unique<LinkFixture>();
        owner = std::make_unique<QObject>();
        reports.clear();
        entries.clear();
        handled.clear();
        checks.clear();
        f->link().setReplyTimeout(Timeout);
        // Every reply, sound or not, to see what the link found of each.
        QVERIFY(f->link().registerHandler(
            Command::ClockRead, owner.get(),
            [this](const Reply &reply) {
                handled << reply.bytes;
                checks << reply;
            },
            QStringLiteral("读取时钟"), Delivery::Every));
        connect(&f->link(), &CommandLink::reported, owner.get(), [this](const LinkReport &r) { reports << r; });
        connect(&f->link(), &CommandLink::traffic, owner.get(), [this](const TrafficEntry &e) { entries << e; });
    }
    void cleanup()
    {
        owner.reset();
        f.reset();
    }

    void goodReply_namedWithItsCommand()
    {
        QVERIFY(sendClockRead());
        QCOMPARE(last(), QStringLiteral("等待应答：读取时钟 (FA 25 01 00 00 08 59 BC)"));
        QCOMPARE(f->status().lamp, Lamp::Connected);
        f->device().inject(ClockReply);
        QCOMPARE(handled, QList<QByteArray>{ClockReply});
        QVERIFY(checks.first().sound());
        QCOMPARE(last(), QStringLiteral("应答正常：读取时钟 (FA 25 01 00 00 08 59 BC)"));
        QCOMPARE(outcomes(), (QStringList{QStringLiteral("发送|FA 25 01 00 00 08 59 BC|读取时钟"),
                                          QStringLiteral("接收|") + renderReceived(ClockReply).trimmed() +
                                              QStringLiteral("|应答正常")}));
        // No timeout follows a reply.
        QTest::qWait(Timeout * 3);
        QCOMPARE(reports.size(), 2);
    }

    void noReply_saysSoAndTheLampStopsWaiting()
    {
        QVERIFY(sendClockRead());
        f->link().showLamp(Lamp::Yellow); // as the live read would
        QTRY_COMPARE(last(), QStringLiteral("无应答：读取时钟 (FA 25 01 00 00 08 59 BC)"));
        QCOMPARE(f->status().lamp, Lamp::NotConnected);
        QCOMPARE(outcomes().last(), QStringLiteral("——||无应答（60 毫秒）"));
        QVERIFY(reports.last().failed());
    }

    // A late reply is still handled, as the pending command's reply, and
    // named late.
    void lateReply_handledAndNamedLate()
    {
        QVERIFY(sendClockRead());
        QTRY_VERIFY(last().startsWith(QStringLiteral("无应答")));
        f->device().inject(ClockReply);
        QCOMPARE(handled.size(), 1);
        QVERIFY(last().startsWith(QStringLiteral("应答迟到（")));
        QVERIFY(last().endsWith(QStringLiteral(" 毫秒）：读取时钟 (FA 25 01 00 00 08 59 BC)")));
        QVERIFY(reports.last().elapsedMs >= Timeout);
        QCOMPARE(f->status().lamp, Lamp::Connected);
        QVERIFY(outcomes().last().contains(QStringLiteral("应答正常，迟到（")));
    }

    void cutReply_namedIncomplete()
    {
        QVERIFY(sendClockRead());
        f->device().inject(ClockReply.left(5));
        QVERIFY(handled.isEmpty()); // under the threshold
        QTRY_COMPARE(last(),
                     QStringLiteral("应答不完整（收到 5 字节，应为 12 字节）：读取时钟 (FA 25 01 00 00 08 59 BC)"));
        QCOMPARE(f->status().lamp, Lamp::NotConnected);
        QCOMPARE(outcomes().last(), QStringLiteral("——|01 25 07 05 30|应答不完整（收到 5 字节，应为 12 字节）"));
        // The next command is not disturbed by what was left: a reply does
        // not go on after a pause.
        QTest::qWait(CommandLink::FrameGapMs * 2);
        QVERIFY(sendClockRead());
        f->device().inject(ClockReply);
        QCOMPARE(handled, QList<QByteArray>{ClockReply});
        QVERIFY(last().startsWith(QStringLiteral("应答正常")));
    }

    // The handler fires at its threshold; the check waits for the reply's
    // own length, so a threshold below it gives no false alarm.
    void thresholdBelowTheReply_checkedOnceWhole()
    {
        QVERIFY(send(Command::ClockRead, {.buffer = withCrc("FA 25 04 00 00 08"), .inputLimit = 15, .threshold = 10}));
        const QByteArray reply = withCrc("01 25 07 0E 06 14 03 E9 00 00");
        f->device().inject(reply.left(10));
        QCOMPARE(handled.size(), 0); // the handler waits for the CRC
        QVERIFY(last().startsWith(QStringLiteral("等待应答")));
        f->device().inject(reply.mid(10));
        QCOMPARE(handled.size(), 1);
        QVERIFY(checks.first().sound());
        QVERIFY2(last().startsWith(QStringLiteral("应答正常：")), qPrintable(last()));
        QTest::qWait(Timeout * 3);
        QVERIFY(last().startsWith(QStringLiteral("应答正常：")));
    }

    void badReplies_named_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("dispatched");
        QByteArray badCrc = ClockReply;
        badCrc.back() = char(~badCrc.back());
        QTest::newRow("bad CRC") << badCrc << "应答校验错误：读取时钟" << true;
        // Handed on although below the threshold, so that a run learns of
        // the refusal at once.
        QTest::newRow("exception") << withCrc("01 A5 01") << "设备返回异常码 01：读取时钟" << true;
        QTest::newRow("extra bytes") << ClockReply + hex("00 11 22") << "应答后多出 3 字节：读取时钟" << true;
        QTest::newRow("other function") << withCrc("01 26 07 05 30 14 12 10 02 15")
                                        << "应答功能码 26 与请求不符：读取时钟" << true;
    }
    void badReplies_named()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        QFETCH(bool, dispatched);
        QVERIFY(sendClockRead());
        f->device().inject(reply);
        QVERIFY2(last().startsWith(status), qPrintable(last()));
        QCOMPARE(handled.size(), dispatched ? 1 : 0);
        // The reply is judged; no timeout follows.
        QTest::qWait(Timeout * 3);
        QVERIFY2(last().startsWith(status), qPrintable(last()));
    }

    // A page of the record memory ends in its CRC; a recorder that ends it
    // in CR LF is read with the check off.
    void pageReply_checkedForItsCrcUnlessSwitchedOff_data()
    {
        QTest::addColumn<bool>("withCrc");
        QTest::addColumn<bool>("checkCrc");
        QTest::addColumn<QString>("status");
        QTest::newRow("CRC, checked") << true << true << QStringLiteral("应答正常：读取记录存储器 (FA 05 00 00 01 00");
        QTest::newRow("CR LF, checked") << false << true << QStringLiteral("应答校验错误：读取记录存储器");
        QTest::newRow("CR LF, not checked") << false << false << QStringLiteral("应答正常：读取记录存储器");
    }
    void pageReply_checkedForItsCrcUnlessSwitchedOff()
    {
        QFETCH(bool, withCrc);
        QFETCH(bool, checkCrc);
        QFETCH(QString, status);
        CommandLink::Request request = pageReadCommand(1).linkRequest();
        request.checkCrc = checkCrc;
        QVERIFY(f->link().request(request) == SendOutcome::Written);
        QByteArray reply = hex("01 05 00") + QByteArray(256, char(0x40));
        if (withCrc)
            putCrc(reply, int(reply.size()) - 1);
        else
            reply += "\r\n";
        f->device().inject(reply);
        QVERIFY2(last().startsWith(status), qPrintable(last()));
    }

    void bytesAfterTheReply_countedUntilTheNextCommand()
    {
        QVERIFY(sendClockRead());
        f->device().inject(ClockReply);
        f->device().inject(hex("AA BB"));
        QVERIFY(last().startsWith(QStringLiteral("应答后多出 2 字节：")));
        f->device().inject(hex("CC"));
        QVERIFY(last().startsWith(QStringLiteral("应答后多出 3 字节：")));
        QCOMPARE(outcomes().last(), QStringLiteral("接收|CC|应答后的多余字节"));
        QCOMPARE(handled.size(), 1);
        QVERIFY(sendClockRead());
        QVERIFY(last().startsWith(QStringLiteral("等待应答")));
    }

    void nextCommandBeforeTheTimeout_namesTheLastOneUnanswered()
    {
        f->link().setReplyTimeout(0); // wait for ever
        QVERIFY(sendClockRead());
        QVERIFY(sendClockRead());
        QCOMPARE(reports.size(), 3);
        QCOMPARE(reports[1].text(), QStringLiteral("无应答：读取时钟 (FA 25 01 00 00 08 59 BC)"
                                                   "（未到超时即发出了下一条命令）"));
        QCOMPARE(last(), QStringLiteral("等待应答：读取时钟 (FA 25 01 00 00 08 59 BC)；上一条命令无应答"));
    }

    void portClosed_commandNamedNotSent()
    {
        f->transport().close();
        QVERIFY(!send(Command::None, {.buffer = withCrc("FA 25 01 01 05 30 14 12 10 02 15"),
                                      .inputLimit = 12,
                                      .threshold = 12,
                                      .name = QStringLiteral("写入时钟")}));
        QVERIFY(last().startsWith(QStringLiteral("串口未打开，命令未发送：写入时钟 (FA 25 01 01")));
        QCOMPARE(f->status().lamp, Lamp::NotConnected);
        f->link().reportPortClosed(QStringLiteral("读取实时数据"));
        QCOMPARE(last(), QStringLiteral("串口未打开，命令未发送：读取实时数据"));
        QTest::qWait(Timeout * 2);
        QVERIFY(last().startsWith(QStringLiteral("串口未打开")));
    }

    void writeFailure_named()
    {
        f->device().failWrites = true;
        QVERIFY(!sendClockRead());
        QVERIFY(last().startsWith(QStringLiteral("写入串口失败，命令未发送：读取时钟")));
    }

    void unnamedCommand_andStrayBytes()
    {
        // An item no command of ours uses, so nothing names it.
        QVERIFY(
            send(Command::CountPointer, {.buffer = withCrc("FA 25 09 00 00 08"), .inputLimit = 21, .threshold = 9}));
        QVERIFY2(last().startsWith(QStringLiteral("等待应答：命令 (FA 25 09")), qPrintable(last()));
        f->link().openOnComm(); // the port chosen again: what waited is void
        QCOMPARE(outcomes().last(), QStringLiteral("——||等待中的命令因串口变化而作废"));
        f->device().inject(hex("55"));
        QCOMPARE(outcomes().last(), QStringLiteral("接收|55|未请求的数据"));
        QTest::qWait(Timeout * 2);
        QVERIFY(!last().startsWith(QStringLiteral("无应答")));
    }

    // Bytes after a time-out are the late answer to the earlier request:
    // drained, never taken as the start of the next one's reply.
    void lateAnswer_drainedNotTakenForTheNextRequest()
    {
        QVERIFY(sendClockRead());
        QTRY_VERIFY(last().startsWith(QStringLiteral("无应答")));
        const QByteArray interval = withCrc("FA 25 03 00 00 08");
        QVERIFY(send(Command::IntervalRead, {.buffer = interval, .inputLimit = 7, .threshold = 7}));
        QCOMPARE(f->link().owedAnswers(), 1);
        f->device().inject(ClockReply); // the clock's answer, late
        QVERIFY(handled.isEmpty());
        QCOMPARE(reports.last().kind, LinkReport::Kind::LateDrained);
        QVERIFY(outcomes().last().contains(QStringLiteral("迟到应答，已丢弃")));
        QCOMPARE(f->link().owedAnswers(), 0);
        QCOMPARE(f->transport().inBufferCount(), 0);
    }

    // A request asked again: its first answer, however late, is the answer;
    // the second, a copy, is drained. Anything else after it is the next
    // request's.
    void repeatedRequest_firstAnswerTakenCopyDrained()
    {
        QVERIFY(sendClockRead());
        QTRY_VERIFY(last().startsWith(QStringLiteral("无应答")));
        QVERIFY(sendClockRead());
        f->device().inject(ClockReply);
        QCOMPARE(handled, QList<QByteArray>{ClockReply});
        f->device().inject(ClockReply); // the repeat's answer
        QCOMPARE(handled.size(), 1);
        QCOMPARE(reports.last().kind, LinkReport::Kind::LateDrained);
        // The next request's reply goes to it.
        const QByteArray other = withCrc("01 25 07 00 00 00 01 01 01 16");
        QVERIFY(sendClockRead());
        f->device().inject(other);
        QCOMPARE(handled, (QList<QByteArray>{ClockReply, other}));
    }

    // The first request had been dropped: no copy comes, and the next
    // answer, not being one, is the next request's.
    void repeatedRequest_firstDropped_nextAnswerNotLost()
    {
        QVERIFY(sendClockRead());
        QTRY_VERIFY(last().startsWith(QStringLiteral("无应答")));
        QVERIFY(sendClockRead());
        f->device().inject(ClockReply);
        const QByteArray other = withCrc("01 25 07 00 00 00 01 01 01 16");
        QVERIFY(sendClockRead());
        f->device().inject(other.left(4));
        f->device().inject(other.mid(4));
        QCOMPARE(handled, (QList<QByteArray>{ClockReply, other}));
    }

    // A recorder silent for a while answers every repeat of a request once
    // it is back, one after another or all in one chunk. The first answer
    // is taken, the others drained, however they are cut up: none is left
    // owed to take the answer of the next request in its place.
    void repeatedRequest_answersInOneChunk_nextRequestAnswered_data()
    {
        QTest::addColumn<bool>("oneChunk");
        QTest::addColumn<bool>("sameAnswer");
        QTest::newRow("one by one, next answer the same") << false << true;
        QTest::newRow("one by one, next answer another") << false << false;
        QTest::newRow("in one chunk, next answer the same") << true << true;
        QTest::newRow("in one chunk, next answer another") << true << false;
    }
    void repeatedRequest_answersInOneChunk_nextRequestAnswered()
    {
        QFETCH(bool, oneChunk);
        QFETCH(bool, sameAnswer);
        for (int attempt = 0; attempt < 3; ++attempt) {
            QVERIFY(sendClockRead());
            QTRY_VERIFY(last().startsWith(QStringLiteral("无应答")));
        }
        if (oneChunk) {
            f->device().inject(ClockReply + ClockReply + ClockReply);
        } else {
            for (int answer = 0; answer < 3; ++answer)
                f->device().inject(ClockReply);
        }
        QCOMPARE(handled, QList<QByteArray>{ClockReply});
        QCOMPARE(f->link().owedAnswers(), 0);

        const QByteArray next = sameAnswer ? ClockReply : withCrc("01 25 07 00 00 00 01 01 01 16");
        QVERIFY(sendClockRead());
        f->device().inject(next);
        QCOMPARE(handled, (QList<QByteArray>{ClockReply, next}));
        QVERIFY2(last().startsWith(QStringLiteral("应答正常")), qPrintable(last()));
    }

    // While a run holds the line, anyone else's request is refused and
    // nothing changes on the line.
    void lineHeld_otherRequestsRefused()
    {
        QObject run;
        QVERIFY(f->link().claimLine(&run, QStringLiteral("读取所有页")));
        QObject other;
        QVERIFY(!f->link().claimLine(&other, QStringLiteral("别的")));
        QSignalSpy refused(&f->link(), &CommandLink::refusedBusy);
        QCOMPARE(f->link().request({.command = Command::ClockRead, .buffer = ClockRead, .threshold = 12}),
                 SendOutcome::Busy);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toString(), QStringLiteral("正在读取数据，请等待读取完成或停止后再操作"));
        QVERIFY(f->device().written.isEmpty());
        QCOMPARE(f->link().pendingCommand(), Command::None);
        QCOMPARE(f->link().request({.command = Command::ClockRead, .buffer = ClockRead, .threshold = 12}, &run),
                 SendOutcome::Written);
        f->link().releaseLine(&run);
        QVERIFY(f->link().lineFreeFor(nullptr));
    }

    void noClearing_bufferedBytesCountTowardsTheReply()
    {
        f->transport().setRThreshold(50);
        f->device().inject(ClockReply.left(4));
        QVERIFY(
            send(Command::ClockRead, {.buffer = ClockRead, .inputLimit = 21, .threshold = 12, .clearInput = false}));
        f->device().inject(ClockReply.mid(4));
        QCOMPARE(handled, QList<QByteArray>{ClockReply});
        QVERIFY2(last().startsWith(QStringLiteral("应答正常")), qPrintable(last()));
    }
};

QTEST_GUILESS_MAIN(ReplyWatchTest)
#include "tst_replywatch.moc"
