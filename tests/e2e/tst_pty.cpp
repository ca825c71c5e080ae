/*
 * Runs the whole program on a pseudo-terminal, so bytes pass through a real port layer in both
 * directions. Each test starts with a new terminal pair and a program opened on its slave path,
 * while the test writes and reads at the other end. Received bytes arrive through the event loop,
 * so their effects are awaited with the QTRY macros instead of being compared at once.
 */
#include "link/frame.h"
#include "support/programfixture.h"
#include "support/pty.h"
#include "ui/lampstack.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::ProgramFixture;
using vetrel::test::PtyPair;
using vetrel::test::sound;

// The real QSerialPort-based layer on a pseudo-terminal, the test playing
// the recorder on the other side.
class PtyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PtyPair> pty;
    // Declared after pty, so it is also destroyed before it if cleanup() has not run.
    std::unique_ptr<ProgramFixture> f;

    QString state() { return f->find<QPlainTextEdit>("txtState")->toPlainText(); }

private slots:
    void init()
    {
        pty = std::make_unique<PtyPair>();
        QVERIFY(pty->isValid());
        f = std::make_unique<ProgramFixture>();
        const QString failure = f->startOnPort(pty->slavePath());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    void cleanup()
    {
        // The program goes before the terminal pair, so the slave path it was started on exists as
        // long as the program does.
        f.reset();
        pty.reset();
    }

    void bytesFromTheLine_appearInState()
    {
        pty->write(hex("01 04 04 00 EA 01 2C"));
        QTRY_COMPARE(state(), QStringLiteral(" 01 04 04 00 EA 01 2C"));
        QCOMPARE(f->window().lamps()->front(), Lamp::Connected);
    }

    void request_reachesTheLineAndReplyIsDispatched()
    {
        QByteArray seen;
        QObject owner;
        // A code no feature uses, so the test's handler is the only one.
        QVERIFY(f->link().registerHandler(Command(42), &owner, [&seen](const Reply &reply) { seen = reply.bytes; }));
        const QByteArray request = buildRequest({0xFA, 0x25, 0x01, 0x00, 0x00, 0x08}, 8);
        QCOMPARE(f->link().request({.command = Command(42), .buffer = request, .inputLimit = 21, .threshold = 12}),
                 SendOutcome::Written);
        QCOMPARE(pty->read(8), hex("FA 25 01 00 00 08 59 BC"));
        // The reply arrives in two pieces; the handler runs once it is whole.
        pty->write(hex("01 25 07 05 30"));
        // Five bytes stay below the threshold of 12, so they wait in the input buffer and seen is
        // still empty.
        QTRY_COMPARE(f->transport().inBufferCount(), 5);
        QVERIFY(seen.isEmpty());
        // The whole reply is ten bytes plus the CRC that putCrc places after index 9, twelve in
        // all. The first five are already sent, so only the part from index 5 follows.
        QByteArray rest = hex("01 25 07 05 30 14 12 10 02 15");
        putCrc(rest, 9);
        pty->write(rest.mid(5));
        QTRY_COMPARE(seen, rest);
        QCOMPARE(state(), renderReceived(rest));
    }

    void hangUp_closesThePortCleanly()
    {
        pty->closeMaster();
        // The hang-up is noticed some time after the master closes, so the wait may take up to
        // five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!f->transport().portOpen(), 5000);
        QVERIFY(!f->find<QLabel>("lblPortStatus")->text().isEmpty());
        QVERIFY(f->link().request({.command = Command::ClockRead,
                                   .buffer = hex("FA 25 01 00 00 08 59 BC"),
                                   .inputLimit = 21,
                                   .threshold = 12}) != SendOutcome::Written);
        QCOMPARE(f->window().lamps()->front(), Lamp::NotConnected);
    }
};

QTEST_MAIN(PtyTest)
#include "tst_pty.moc"
