// The real vetrel-sim executable: starts it, opens the terminal it prints
// with plain POSIX calls, as any serial program would, and talks to it.

#include "simtest.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace simtest;

namespace {

// Returns a descriptor the caller must close, or -1. O_NOCTTY keeps the terminal from becoming the
// controlling terminal of the test process.
int openRaw(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    // Without raw mode the terminal could hold input until a line end, echo it or translate bytes
    // such as 0x0D, which would damage binary replies.
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Sends the request and reads until `length` bytes came or the deadline passed.
QByteArray exchange(int fd, const QByteArray &request, int length, int deadlineMs = 5000)
{
    // A short write counts as a failure and gives an empty reply.
    if (::write(fd, request.constData(), size_t(request.size())) != request.size())
        return {};
    QByteArray reply;
    QDeadlineTimer deadline(deadlineMs);
    while (reply.size() < length && !deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        // A reply may come in pieces. Passing the time left, not the full limit, keeps the total
        // wait within one deadline; a timeout or error returns what has come so far.
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[512];
        // One read may bring more than was still wanted, and the surplus is kept, so the callers'
        // size checks can notice it.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        reply.append(buffer, qsizetype(n));
    }
    return reply;
}

} // namespace

class TestProcess : public QObject {
    Q_OBJECT

private slots:
    void servesOverPty();
};

void TestProcess::servesOverPty()
{
    const QString program = qEnvironmentVariable("VETREL_SIM");
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        QSKIP("VETREL_SIM does not name the simulator executable");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("ttyRecorder"));

    QProcess sim;
    // The terminal's path is expected as the first line of standard output, while the verbose log
    // is read from standard error at the end. Merged channels could put log text before the path.
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(program, {QStringLiteral("--records"), QStringLiteral("5"), QStringLiteral("--link"), link,
                        QStringLiteral("--clock"), QStringLiteral("2015-10-12T14:30:05"), QStringLiteral("--verbose")});
    QVERIFY2(sim.waitForStarted(5000), qPrintable(sim.errorString()));
    QDeadlineTimer deadline(10000);
    // One wait may deliver part of a line, so it repeats until a full line is there.
    while (!sim.canReadLine() && !deadline.hasExpired())
        sim.waitForReadyRead(int(deadline.remainingTime()));
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY2(path.startsWith(QLatin1String("/dev/")), qPrintable(path));
    QCOMPARE(QFileInfo(link).symLinkTarget(), path);

    int fd = openRaw(link);
    QVERIFY(fd >= 0);
    // Two values give 3 + 2 * 2 + 2 = 9 bytes with the CRC.
    const QByteArray live = exchange(fd, bytes("01 04 00 00 00 02 71 CB"), 9);
    QCOMPARE(live.size(), 9);
    QCOMPARE(live.left(3), bytes("01 04 04"));
    QVERIFY(hasValidCrc(live));

    const QByteArray clock = exchange(fd, bytes("FA 25 01 00 00 08 59 BC"), 12);
    QCOMPARE(clock.size(), 12);
    QCOMPARE(clock.left(3), bytes("01 25 07"));
    // 14:30:05 on 12 October 2015, a Monday; the clock runs, so only the
    // fields a few seconds cannot change are compared.
    QCOMPARE(hex(clock.mid(5, 5)), QStringLiteral("14 12 10 02 15"));
    QVERIFY(hasValidCrc(clock));
    ::close(fd);

    // The program closing and reopening its port must not stop the recorder.
    fd = openRaw(path);
    QVERIFY(fd >= 0);
    QCOMPARE(exchange(fd, bytes("FA 25 07 00 00 00 58 F2"), 6).left(4), bytes("01 25 01 02"));
    ::close(fd);

    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    // terminate() sends SIGTERM here. A process killed by it would report a crash exit, so these
    // checks require an orderly end that also removes the link.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(sim.readAllStandardError().contains("<- FA 25 01 00 00 08 59 BC"));
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
