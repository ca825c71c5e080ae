// Random byte streams, in random chunks, through the receive path of the
// real window to the handler of every registered pendingCommand: the fake
// serial device hands them to the transport exactly as the port would. A
// crash or a sanitizer report fails the run.

#include "app/mainwindow.h"
#include "app/program.h"
#include "link/frame.h"
#include "support/fakes.h"
#include "ui/pageview.h"
#include "ui/statuspanel.h"
#include "ui/trafficlog.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

using namespace vetrel;

namespace {

// Runs after which the window is built anew, so that what handlers keep
// (page views, record tables) stays bounded over a long run.
constexpr int RunsPerWindow = 500;

struct Harness {
    QTemporaryDir dir;
    test::FakeDialogs dialogs;
    test::FakeClock clock;
    test::FakePortEnumerator ports;
    test::FakeSerialDevice *device = nullptr;
    std::unique_ptr<Program> program;
    QList<Command> codes;
    int runs = 0;

    void write(const char *name, const QByteArray &content)
    {
        QFile file(QDir(dir.path()).filePath(QLatin1String(name)));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content);
    }

    void restart()
    {
        program.reset();
        auto fake = std::make_unique<test::FakeSerialDevice>();
        device = fake.get();
        program = Program::start(QDir(dir.path()), dialogs, clock, std::move(fake), WindowLayout::Shipped, &ports);
        if (!program)
            qFatal("fuzz: the program did not start");
        program->finishStartUp(); // the port opened, as once the window is shown
        codes = program->window().link().registeredCodes();
        if (codes.isEmpty())
            qFatal("fuzz: no reply handler is registered");
    }
};

Harness *harness = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vetrel-fuzz-receive";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the whole run
    harness = new Harness;
    harness->write("comm.set", "1,19200\r\n");
    harness->write("ModSet.set", "1,1,8,4\r\n");
    harness->write("SetInfo.set", "\"a\",\"b\",\"c\",\"d\",\"e\"\r\n");
    harness->write("login.set", "");
    // No reply timeout: a run is over long before one would fire.
    harness->write("options.set", "0,0\r\n");
    harness->restart();
    QStringList codes;
    for (const Command code : std::as_const(harness->codes))
        codes << QString::number(commandNumber(code));
    fprintf(stderr, "fuzz: the handlers of pendingCommand %s\n", qPrintable(codes.join(QStringLiteral(", "))));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Harness &h = *harness;
    if (++h.runs % RunsPerWindow == 0)
        h.restart();
    FuzzedDataProvider in(data, size);
    CommandLink &link = h.program->window().link();

    // A request as a feature might send it: to a station or to the
    // parameter address, with the threshold and input limit of any command.
    const Command code = h.codes[in.ConsumeIntegralInRange<qsizetype>(0, h.codes.size() - 1)];
    const std::uint8_t station = in.ConsumeBool() ? 0xFA : in.ConsumeIntegral<std::uint8_t>();
    const std::uint8_t function = in.ConsumeIntegral<std::uint8_t>();
    const std::uint8_t item = in.ConsumeIntegral<std::uint8_t>();
    const int threshold = in.ConsumeIntegralInRange<int>(1, 300);
    const auto inputLimit = quint16(in.ConsumeIntegralInRange<int>(0, 600));
    const bool checkCrc = in.ConsumeBool();
    link.request({.command = code,
                  .buffer = buildRequest({station, function, item, 0x00, 0x00, 0x08}, 8),
                  .inputLimit = inputLimit,
                  .threshold = threshold,
                  .checkCrc = checkCrc});

    while (in.remaining_bytes() > 0) {
        const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(1, 64);
        const std::string chunk = in.ConsumeBytesAsString(length);
        h.device->inject(QByteArray(chunk.data(), qsizetype(chunk.size())));
    }
    // Deferred work of the handlers (timers due, queued calls).
    QCoreApplication::processEvents();

    h.dialogs.shown.clear();
    h.device->written.clear();
    SharedViews &views = h.program->window().views();
    views.txtReceive->clear();
    views.txtHaveDone->clear();
    views.txtSn->clear();
    h.program->window().statusPanel().trafficLog()->clearTraffic();
    return 0;
}
