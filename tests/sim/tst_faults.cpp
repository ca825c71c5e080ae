// Faults on demand: the option syntax, what each fault does to a reply, and
// that the request after a faulted one is answered normally.

#include "link/frame.h"
#include "sim/faults.h"
#include "simtest.h"

#include <QTest>

using namespace simtest;

namespace {
// Both requests go to FA, not to the fixture's address 1, and the tests below rely on the engine
// answering them.
const QByteArray kClockRead = bytes("FA 25 01 00 00 08 59 BC");
const QByteArray kPage1 = bytes("FA 05 00 00 01 00 D9 D1");
} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. The tests turn option texts into faults with parseFault, hand these to
// an engine and look at the transmissions it returns.
class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void faultThenNormal_data();
    void faultThenNormal();
    void wrongAddressOnMemoryReplyKeepsTrailer();
    void faultsCombineWithTheirOwnPeriods();
};

// A value of -1 stands for an option without "=", and a missing period counts as 1. The zeros in
// the rejected rows are placeholders, since parse() returns before it fetches them.
void TestFaults::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("every");

    QTest::newRow("drop") << QStringLiteral("drop") << true << int(FaultKind::Drop) << -1 << 1;
    QTest::newRow("drop every 3rd") << QStringLiteral("drop:3") << true << int(FaultKind::Drop) << -1 << 3;
    QTest::newRow("delay with value") << QStringLiteral("delay=250") << true << int(FaultKind::Delay) << 250 << 1;
    QTest::newRow("cut with value and period") << QStringLiteral("cut=4:2") << true << int(FaultKind::Cut) << 4 << 2;
    QTest::newRow("wrong address") << QStringLiteral("wrongaddr=7") << true << int(FaultKind::WrongAddress) << 7 << 1;
    QTest::newRow("unknown kind") << QStringLiteral("lose") << false << 0 << 0 << 0;
    QTest::newRow("period 0") << QStringLiteral("drop:0") << false << 0 << 0 << 0;
    QTest::newRow("value on a kind without one") << QStringLiteral("badcrc=2") << false << 0 << 0 << 0;
    QTest::newRow("value not a number") << QStringLiteral("delay=soon") << false << 0 << 0 << 0;
    // An address is a single byte on the line, so 300 has to be refused rather than cut down to
    // fit.
    QTest::newRow("address above 255") << QStringLiteral("wrongaddr=300") << false << 0 << 0 << 0;
}

void TestFaults::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QString error;
    const auto fault = parseFault(text, &error);
    QCOMPARE(fault.has_value(), ok);
    // A refused text must explain itself in error. The return also keeps the empty optional from
    // being dereferenced below.
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QFETCH(int, kind);
    QFETCH(int, value);
    QFETCH(int, every);
    QCOMPARE(int(fault->kind), kind);
    QCOMPARE(fault->value, value);
    QCOMPARE(fault->every, every);
}

// With :2 the second of three clock reads is hit; the first and third must be
// what a fault-free recorder sends.
void TestFaults::faultThenNormal_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("drop") << QStringLiteral("drop:2");
    // Without "=" the fault's value stays -1, and the check then expects 6 of the 12 bytes.
    QTest::newRow("cut") << QStringLiteral("cut:2");
    QTest::newRow("cut to 5 bytes") << QStringLiteral("cut=5:2");
    QTest::newRow("delay") << QStringLiteral("delay=300:2");
    QTest::newRow("extra") << QStringLiteral("extra=3:2");
    QTest::newRow("bad CRC") << QStringLiteral("badcrc:2");
    QTest::newRow("wrong address") << QStringLiteral("wrongaddr=7:2");
    QTest::newRow("noise") << QStringLiteral("noise=5:2");
}

// A fault-free engine supplies the reference reply, then the faulty one gets the same read three
// times. Both share one clock that is never advanced, so the time in the replies stays equal and
// they can be compared byte for byte.
void TestFaults::faultThenNormal()
{
    QFETCH(QString, option);
    const auto fault = parseFault(option, nullptr);
    QVERIFY(fault);

    ManualClock clock;
    SimEngine clean(fixtureConfig(), {}, clock.source());
    SimEngine faulty(fixtureConfig(), {*fault}, clock.source());
    const QByteArray good = onlyReply(clean, kClockRead);
    // The literal lengths in the switch build on these 12 bytes: an address, nine bytes after it
    // and two of CRC.
    QCOMPARE(good.size(), 12);

    QCOMPARE(onlyReply(faulty, kClockRead), good);

    // Calls receive() directly because onlyReply() would hide the delay and give the same empty
    // result for no reply and for two.
    const QList<Transmission> hit = faulty.receive(kClockRead);
    // A failed QCOMPARE leaves the function, so the size checks keep hit[0] and hit[1] in range.
    switch (fault->kind) {
    case FaultKind::Drop: QVERIFY(hit.isEmpty()); break;
    case FaultKind::Cut:
        QCOMPARE(hit.size(), 1);
        QCOMPARE(hit[0].bytes, good.left(fault->value >= 0 ? fault->value : 6));
        break;
    case FaultKind::Delay:
        QCOMPARE(hit.size(), 1);
        QCOMPARE(hit[0].bytes, good);
        QCOMPARE(hit[0].delayMs, 300);
        break;
    case FaultKind::Extra:
        QCOMPARE(hit.size(), 1);
        // 12 + 3 = 15; the extra bytes must follow the intact reply, and their values are left
        // open.
        QCOMPARE(hit[0].bytes.size(), 15);
        QCOMPARE(hit[0].bytes.left(12), good);
        break;
    case FaultKind::BadCrc:
        QCOMPARE(hit.size(), 1);
        // Only the last byte, the high half of the CRC, may differ.
        QCOMPARE(hit[0].bytes.left(11), good.left(11));
        QVERIFY(!hasValidCrc(hit[0].bytes));
        break;
    case FaultKind::WrongAddress:
        QCOMPARE(hit.size(), 1);
        QCOMPARE(hit[0].bytes.at(0), char(7));
        // Bytes 1 to 9 lie between the address and the CRC. The CRC itself must change with the
        // address, so it is checked for validity instead.
        QCOMPARE(hit[0].bytes.mid(1, 9), good.mid(1, 9));
        QVERIFY(hasValidCrc(hit[0].bytes));
        break;
    case FaultKind::Noise:
        QCOMPARE(hit.size(), 2);
        QCOMPARE(hit[0].bytes, good);
        QCOMPARE(hit[1].bytes.size(), 5);
        QVERIFY(hit[1].delayMs > hit[0].delayMs);
        break;
    }

    // The third read is no multiple of 2, so neither the damage nor the delay may carry over.
    const QList<Transmission> next = faulty.receive(kClockRead);
    QCOMPARE(next.size(), 1);
    QCOMPARE(next[0].bytes, good);
    QCOMPARE(next[0].delayMs, 0);
}

void TestFaults::wrongAddressOnMemoryReplyKeepsTrailer()
{
    ManualClock clock;
    SimEngine engine(fixtureConfig(), {*parseFault(QStringLiteral("wrongaddr=9"), nullptr)}, clock.source());
    const QByteArray reply = onlyReply(engine, kPage1);
    QCOMPARE(reply.size(), 261);
    QCOMPARE(reply.left(3), bytes("09 05 00"));
    // The CRC is made good again, as for every reply from another station.
    QByteArray recomputed = reply;
    // 261 - 3 = 258 is the index of the last byte before the CRC, the same argument hasValidCrc()
    // passes.
    vetrel::putCrc(recomputed, int(reply.size()) - 3);
    QCOMPARE(reply.right(2), recomputed.right(2));
}

// Every fault counts all replies, dropped ones included. If the delay skipped the dropped reply 3,
// its second hit would fall on reply 5 instead of 4.
void TestFaults::faultsCombineWithTheirOwnPeriods()
{
    ManualClock clock;
    const QList<LineFault> faults{*parseFault(QStringLiteral("drop:3"), nullptr),
                                  *parseFault(QStringLiteral("delay=100:2"), nullptr)};
    SimEngine engine(fixtureConfig(), faults, clock.source());
    // Replies 1..6: 3 and 6 dropped, 2 and 4 late, 6 would be both.
    QList<int> delays;
    for (int i = 0; i < 6; ++i) {
        const QList<Transmission> out = engine.receive(kClockRead);
        // -1 marks a reply that never came, as 0 already means one sent on time.
        delays.append(out.isEmpty() ? -1 : out.first().delayMs);
    }
    QCOMPARE(delays, (QList<int>{0, 100, -1, 100, 0, -1}));
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
