// Cyclic live polling over many ticks on an in-memory recorder: prints the
// time per tick and the process memory per batch, so that growth over hours
// of polling shows as rising figures.
#include "app/program.h"
#include "live/livepanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

using namespace vetrel;

namespace {

// Answers every live read at once with count values.
class EchoRecorder : public SerialDevice {
public:
    bool open(const QString &, const LineSettings &) override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    QByteArray readAll() override
    {
        QByteArray all;
        all.swap(m_pending);
        return all;
    }
    bool write(const QByteArray &bytes) override
    {
        const int count = std::uint8_t(bytes[5]);
        m_pending.append(bytes[0]).append(bytes[1]).append(char(2 * count));
        for (int j = 0; j < count; ++j)
            m_pending.append(char(0x09)).append(char((0x29 + m_tick + j) & 0xFF));
        m_pending.append(2, '\0');
        ++m_tick;
        QMetaObject::invokeMethod(this, &SerialDevice::readyRead, Qt::QueuedConnection);
        return true;
    }
    void discardInput() override { m_pending.clear(); }
    void discardOutput() override {}
    QString errorString() const override { return QString(); }

private:
    bool m_open = false;
    int m_tick = 0;
    QByteArray m_pending;
};

class PrintingDialogs : public Dialogs {
public:
    MessageAnswer show(const Message &message) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(message.text));
        ++shown;
        return MessageAnswer::Ok;
    }
    QString openFile(const FileRequest &) override { return QString(); }
    QString saveFile(const FileRequest &) override { return QString(); }
    int shown = 0;
};

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int batches = argc > 1 ? std::atoi(argv[1]) : 5;
    constexpr int TicksPerBatch = 20000;

    QTemporaryDir dir;
    const std::pair<const char *, QByteArray> files[] = {{"comm.set", "4,19200\r\n"},
                                                         {"ModSet.set", "1,1,16,2\r\n"},
                                                         {"SetInfo.set", "\"a\",\"b\",\"c\",\"d\",\"e\"\r\n"},
                                                         {"login.set", ""}};
    for (const auto &[name, content] : files) {
        QFile file(QDir(dir.path()).filePath(QLatin1String(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return 1;
    }
    PrintingDialogs dialogs;
    SystemClock clock;
    std::unique_ptr<Program> program =
        Program::start(QDir(dir.path()), dialogs, clock, std::make_unique<EchoRecorder>());
    if (!program)
        return 1;
    MainWindow &window = program->window();
    auto *timer2 = window.findChild<QTimer *>(QStringLiteral("Timer2"));
    auto *start = window.findChild<QObject *>(QStringLiteral("cmdOneM"));
    if (!timer2 || !start)
        return 1;
    QMetaObject::invokeMethod(start, "click");

    std::printf("%8s %12s %14s %10s %10s\n", "batch", "ticks", "us per tick", "RSS KiB", "objects");
    for (int batch = 1; batch <= batches; ++batch) {
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < TicksPerBatch; ++i) {
            QMetaObject::invokeMethod(timer2, "timeout");
            QCoreApplication::processEvents();
        }
        const double perTick = double(elapsed.nsecsElapsed()) / 1000.0 / TicksPerBatch;
        std::printf("%8d %12d %14.2f %10ld %10lld\n", batch, batch * TicksPerBatch, perTick, residentKiB(),
                    qlonglong(window.findChildren<QObject *>().size()));
        std::fflush(stdout);
    }
    std::printf("counter %s, messages %d\n", qPrintable(window.livePanel().counter()->text()), dialogs.shown);
    return dialogs.shown == 0 ? 0 : 1;
}
