// vetrel-sim: a temperature recorder on a pseudo-terminal, for running and
// testing the program without the hardware.

#include "sim/engine.h"
#include "sim/faults.h"
#include "sim/ptyserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace vetrel::sim;

namespace {

// Element 0 is read by the event loop, element 1 is written by onSignal. main fills both before it
// installs the handlers.
int g_signalPipe[2] = {-1, -1};

// SIGUSR1 takes a record (the record key); the others end the simulator.
void onSignal(int signal)
{
    const char byte = signal == SIGUSR1 ? 2 : 1;
    // write is one of the few calls allowed in a signal handler. Taking the record here instead
    // could interrupt the engine halfway through a request.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Uses stderr because stdout carries the terminal's path. Also passed to the engine as its log
// sink.
void err(const QString &line)
{
    std::fprintf(stderr, "vetrel-sim: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// An option that is not set counts as success and leaves *out alone, so the default already there
// stands. A bad value also leaves it unchanged, but prints a message and returns false.
bool parseInt(const QCommandLineParser &parser, const QString &name, int low, int high, int *out)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    // Base 0 accepts the C prefixes: 0x10 is 16, and 010 is 8.
    const int v = parser.value(name).toInt(&ok, 0);
    if (!ok || v < low || v > high) {
        err(QStringLiteral("--%1 takes a whole number from %2 to %3").arg(name).arg(low).arg(high));
        return false;
    }
    *out = v;
    return true;
}

} // namespace

// The order matters: check the command line, build the engine, open the terminal, make the link,
// install the signal handlers, and only then print the path. Whoever reads that line can therefore
// use the link and send SIGUSR1 at once. A bad option value ends with 2, a failure to set things
// up with 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vetrel-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulates a digital multi-channel temperature recorder on a pseudo-terminal.\n"
                       "Prints the terminal's path as the first line of output; open it as the serial port.\n\n") +
        faultHelp());
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("address"), QStringLiteral("Station address, 1 to 247 (default 1)."), QStringLiteral("N")},
        {QStringLiteral("sensors"),
         QStringLiteral("Attached sensors, numbered from 1; also the maximum sensor number (default 8, at most 64)."),
         QStringLiteral("N")},
        {QStringLiteral("missing"), QStringLiteral("Comma-separated sensor numbers that do not answer (read 0xFFFF)."),
         QStringLiteral("LIST")},
        {QStringLiteral("records"), QStringLiteral("Records in memory at start (default 50)."), QStringLiteral("N")},
        {QStringLiteral("mode"), QStringLiteral("Storage mode 1 to 3 (default 2)."), QStringLiteral("M")},
        {QStringLiteral("fixed-records"), QStringLiteral("Lay records out in fixed slots of 2 x sensors + 8 bytes "
                                                         "(record k at k x length) instead of the marker layout.")},
        {QStringLiteral("crlf"), QStringLiteral("End memory replies in CR LF instead of their CRC.")},
        {QStringLiteral("interval"), QStringLiteral("Recording interval in seconds, 0 = by hand only (default 300)."),
         QStringLiteral("S")},
        {QStringLiteral("contrast"), QStringLiteral("LCD contrast (default 150)."), QStringLiteral("N")},
        {QStringLiteral("clock"),
         QStringLiteral("Device clock at start, yyyy-MM-ddTHH:mm:ss (default: the PC's local time)."),
         QStringLiteral("TIME")},
        {QStringLiteral("seed"), QStringLiteral("Seed for serial numbers, temperatures and fault bytes (default 1)."),
         QStringLiteral("N")},
        {QStringLiteral("fault"), QStringLiteral("Inject a fault, KIND[=VALUE][:N]; repeatable (see above)."),
         QStringLiteral("FAULT")},
        {QStringLiteral("link"),
         QStringLiteral("Also make PATH a symbolic link to the terminal (replaces an old link; removed at exit)."),
         QStringLiteral("PATH")},
        {QStringLiteral("verbose"), QStringLiteral("Log every request and reply in hex on stderr.")},
        {QStringLiteral("log"),
         QStringLiteral("Write every request received to FILE, one line each, with the page number of a page read."),
         QStringLiteral("FILE")},
    });
    // Ends the process itself for --help or an unknown option, so the code below sees only known
    // options.
    parser.process(app);

    RecorderConfig config;
    // parseInt writes an int, so these two go through locals and are cast back after the range
    // check. The limit of 0x7FFFFFFF for the seed is the largest value a 32-bit int holds.
    int address = config.address;
    int seed = int(config.seed);
    if (!parseInt(parser, QStringLiteral("address"), 1, 247, &address) ||
        !parseInt(parser, QStringLiteral("sensors"), 0, kMaxSensorNumber, &config.sensors) ||
        !parseInt(parser, QStringLiteral("records"), 0, 20000, &config.records) ||
        !parseInt(parser, QStringLiteral("mode"), 1, 3, &config.storageMode) ||
        !parseInt(parser, QStringLiteral("interval"), 0, 65535, &config.intervalSeconds) ||
        !parseInt(parser, QStringLiteral("contrast"), 0, 255, &config.lcdContrast) ||
        !parseInt(parser, QStringLiteral("seed"), 1, 0x7FFFFFFF, &seed))
        return 2;
    config.address = std::uint8_t(address);
    config.seed = std::uint32_t(seed);
    config.fixedRecords = parser.isSet(QStringLiteral("fixed-records"));
    config.memoryCrLf = parser.isSet(QStringLiteral("crlf"));
    // Without the option the list is empty. Empty parts are skipped, so 3,,5 gives 3 and 5.
    const QStringList missing = parser.value(QStringLiteral("missing")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &m : missing) {
        bool ok = false;
        const int n = m.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > kMaxSensorNumber) {
            err(QStringLiteral("--missing takes sensor numbers from 1 to %1").arg(kMaxSensorNumber));
            return 2;
        }
        config.missing.insert(n);
    }
    if (parser.isSet(QStringLiteral("clock"))) {
        config.clock = QDateTime::fromString(parser.value(QStringLiteral("clock")), Qt::ISODate);
        if (!config.clock.isValid()) {
            err(QStringLiteral("--clock takes a time like 2015-10-12T14:30:05"));
            return 2;
        }
    }
    QList<LineFault> faults;
    // values returns every --fault given, in order, where value would return only the last.
    for (const QString &text : parser.values(QStringLiteral("fault"))) {
        QString error;
        const auto fault = parseFault(text, &error);
        if (!fault) {
            err(error);
            return 2;
        }
        faults.append(*fault);
    }

    SimEngine engine(config, faults);
    engine.setLog(err, parser.isSet(QStringLiteral("verbose")));

    QFile requestLog(parser.value(QStringLiteral("log")));
    if (!requestLog.fileName().isEmpty()) {
        if (!requestLog.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            err(QStringLiteral("cannot write the request log %1").arg(requestLog.fileName()));
            return 1;
        }
        // Flushed line by line: a test reads it while the simulator runs.
        engine.setRequestLog([&requestLog](const QString &line) {
            requestLog.write(line.toLatin1() + '\n');
            requestLog.flush();
        });
    }

    // Declared after engine and requestLog so that it is destroyed before them: it holds a
    // reference to the engine, whose request log sink refers to the file.
    PtyServer server(engine);
    QString error;
    if (!server.open(&error)) {
        err(error);
        return 1;
    }

    const QString link = parser.value(QStringLiteral("link"));
    if (!link.isEmpty()) {
        const QFileInfo info(link);
        // A link left by an earlier run may point to a terminal that is gone: exists is then false
        // but isSymLink still true, and the link is replaced. An ordinary file or directory at the
        // path is left alone.
        if (info.exists() && !info.isSymLink()) {
            err(QStringLiteral("%1 exists and is not a symbolic link; not replacing it").arg(link));
            return 1;
        }
        if (info.isSymLink())
            QFile::remove(link);
        if (!QFile::link(server.slavePath(), link)) {
            err(QStringLiteral("cannot create the link %1").arg(link));
            return 1;
        }
    }

    // Signals only write a byte; the event loop does the shutting down.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        err(QStringLiteral("socketpair failed"));
        return 1;
    }
    QSocketNotifier signalNotifier{qintptr(g_signalPipe[0]), QSocketNotifier::Read};
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&engine] {
        char byte = 0;
        // One byte is read per activation; while more are waiting the notifier fires again.
        // Anything other than a 2 ends the event loop, a failed read included.
        if (::read(g_signalPipe[0], &byte, 1) == 1 && byte == 2) {
            engine.recorder().takeRecord();
            err(QStringLiteral("record taken: count %1, pointer %2")
                    .arg(engine.recorder().recordCount())
                    .arg(engine.recorder().recordPointer()));
            return;
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Lets system calls that a signal interrupts resume, where they can, instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGUSR1, &action, nullptr);
    // Otherwise writing to a pipe whose reader has gone would kill the simulator, for instance
    // when a test closes stderr early.
    std::signal(SIGPIPE, SIG_IGN);

    {
        QTextStream out(stdout);
        // Qt::endl flushes, which a program waiting on a pipe for the path depends on.
        out << server.slavePath() << Qt::endl;
    }
    const Recorder &device = engine.recorder();
    // The sixth placeholder is empty for the marker layout, giving "(mode 2)" as against "(mode 2,
    // fixed slots)".
    err(QStringLiteral("recorder at station %1 on %2: %3 sensors, %4 records (mode %5%6), pointer %7")
            .arg(device.address())
            .arg(server.slavePath())
            .arg(device.maxSensors())
            .arg(device.recordCount())
            .arg(device.storageMode())
            .arg(device.fixedRecords() ? QStringLiteral(", fixed slots") : QString())
            .arg(device.recordPointer()));

    const int rc = app.exec();

    // Runs before server is destroyed, so the link goes while its terminal still exists. If an
    // ordinary file has taken its place, that file stays.
    if (!link.isEmpty() && QFileInfo(link).isSymLink())
        QFile::remove(link);
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    return rc;
}
