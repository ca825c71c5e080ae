// Start-up time (settings read and window built, until shown) and the cost
// of appending downloaded pages to the page view, first against last.
// Targets: start-up under 200 ms; the last append at most twice the first.
#include "app/program.h"
#include "link/qtserialdevice.h"
#include "support/fakes.h"
#include "ui/pageview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void write(const QDir &dir, const char *name, const QByteArray &content)
{
    QFile file(dir.filePath(QLatin1String(name)));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vetrel::test::FakeDialogs dialogs;
    vetrel::SystemClock clock;

    // Start-up, several rounds in fresh folders; the first pays for fonts.
    std::vector<double> startups;
    for (int round = 0; round < 7; ++round) {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        write(dir, "comm.set", "4,19200\r\n");
        write(dir, "ModSet.set", "1,1,8,4\r\n");
        write(dir, "SetInfo.set", "\"a\",\"b\",\"c\",\"d\",\"e\"\r\n");
        write(dir, "login.set", "\"admin\",\"x\"\r\n");
        write(dir, "ports.set", "4,\"/dev/null-no-such-port\"\r\n");
        QElapsedTimer timer;
        timer.start();
        auto program = vetrel::Program::start(dir, dialogs, clock, std::make_unique<vetrel::QtSerialDevice>());
        if (!program)
            return 1;
        program->window().show();
        if (!QTest::qWaitForWindowExposed(&program->window()))
            std::fprintf(stderr, "window not exposed\n");
        startups.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("start-up (settings read, window built and shown):\n");
    std::printf("  first run %.1f ms, median of %zu runs %.1f ms (target < 200 ms)\n", startups.front(),
                startups.size(), median(startups));

    // 512 pages of 256 bytes as hex text: 770 characters each.
    vetrel::PageView view;
    view.resize(760, 360);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::fprintf(stderr, "page view not exposed\n");
    QString chunk;
    for (int i = 0; i < 256; ++i)
        chunk += QStringLiteral(" %1").arg(i % 256, 2, 16, QLatin1Char('0')).toUpper();
    chunk += QStringLiteral("0D");
    chunk.truncate(770);
    std::vector<double> appends;
    for (int page = 0; page < 512; ++page) {
        QElapsedTimer timer;
        timer.start();
        view.append(chunk);
        view.viewport()->repaint(); // the cost the user sees: append and draw
        appends.push_back(timer.nsecsElapsed() / 1e3);
    }
    const std::vector<double> head(appends.begin(), appends.begin() + 16);
    const std::vector<double> tail(appends.end() - 16, appends.end());
    std::printf("page view, 512 appends of %lld characters (%lld in all):\n", qlonglong(chunk.size()),
                qlonglong(view.text().size()));
    std::printf("  first append %.1f us, last append %.1f us\n", appends.front(), appends.back());
    std::printf("  median of first 16 %.1f us, of last 16 %.1f us, ratio %.2f (target <= 2)\n", median(head),
                median(tail), median(tail) / median(head));
    for (const QString &text : dialogs.texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return 0;
}
