// The whole record memory read with the window's own "读取所有记录" of the
// page panel, against the recorder simulator's engine in the same process:
// every reply takes the program's whole path (transport, link, the status
// panel's txtState, the panel's handler, the page view). Prints the cost of
// one reply from the port to the end of the page view, first against last
// (appending must not slow down as the text grows), the total over the 512
// replies, and the run's time.
// Targets: the last reply at most twice the first; all replies under 100 ms.
//
//   bench_pagepanel            pacing timer at 0 ms: only the program's work
//   bench_pagepanel --paced    the window's own 500 ms pacing (about 256 s)
#include "app/program.h"
#include "benchstats.h"
#include "records/pagedownload.h"
#include "sim/engine.h"
#include "support/engineline.h"
#include "support/fakes.h"
#include "ui/pageview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vetrel;
using vetrel::test::EngineLine;

using vetrel::bench::median;

namespace {

void write(const QDir &dir, const char *name, const QByteArray &content)
{
    QFile file(dir.filePath(QLatin1String(name)));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool paced = app.arguments().contains(QStringLiteral("--paced"));

    QTemporaryDir dir;
    write(QDir(dir.path()), "comm.set", "4,19200\r\n");
    write(QDir(dir.path()), "ModSet.set", "1,1,8,1\r\n");
    write(QDir(dir.path()), "SetInfo.set", "\"a\",\"b\",\"c\",\"d\",\"e\"\r\n");
    write(QDir(dir.path()), "login.set", "");
    test::FakeDialogs dialogs;
    test::FakeClock clock;

    sim::RecorderConfig config;
    config.records = 6000; // more than fit: the memory is full
    config.intervalSeconds = 0;
    config.clock = QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5), Qt::UTC);
    // Only page replies (more than 256 bytes) are timed.
    auto owned = std::make_unique<EngineLine>(config, 257);
    EngineLine *line = owned.get();
    std::unique_ptr<Program> program = Program::start(QDir(dir.path()), dialogs, clock, std::move(owned));
    if (!program) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(dialogs.texts().join(QLatin1Char(' '))));
        return 1;
    }
    program->finishStartUp(); // the port opened, as once the window is shown
    MainWindow &window = program->window();
    auto *pages = window.findChild<PageDownload *>();
    if (!paced)
        pages->setTiming({0, 2000, 3});

    window.findChild<QLineEdit *>(QStringLiteral("txtRecPoint"))->setText(QStringLiteral("131070"));
    QEventLoop loop;
    QObject::connect(pages, &RequestRun::ended, &loop, &QEventLoop::quit);
    QElapsedTimer run;
    run.start();
    window.findChild<QAbstractButton *>(QStringLiteral("cmdReadAll"))->click();
    loop.exec();
    const double runMs = double(run.nsecsElapsed()) / 1e6;

    const std::vector<double> &d = line->deliveries;
    if (d.size() != std::size_t(PageCount)) {
        std::fprintf(stderr, "the run took %zu page replies: %s\n", d.size(),
                     qPrintable(dialogs.texts().join(QLatin1Char(' '))));
        return 1;
    }
    double sum = 0;
    for (double us : d)
        sum += us;
    const std::vector<double> head(d.begin(), d.begin() + 16);
    const std::vector<double> tail(d.end() - 16, d.end());
    QString expected;
    for (int p = 0; p < PageCount; ++p)
        expected += QString::fromLatin1(
            (line->recorder().memory().mid(p * PageSize, PageSize) + QByteArray("\r", 1)).toHex(' ').toUpper());
    const QString &view = window.views().txtReceive->text();

    std::printf("page read-all from the window, %d pages, pacing %d ms a tick:\n", PageCount, pages->timing().tickMs);
    std::printf("  run %.1f ms (%.1f s)\n", runMs, runMs / 1000);
    std::printf("  one reply, port to page view: first %.1f us, last %.1f us\n", d.front(), d.back());
    std::printf("  median of first 16 %.1f us, of last 16 %.1f us, ratio %.2f (target <= 2)\n", median(head),
                median(tail), median(tail) / median(head));
    std::printf("  all %zu replies %.2f ms (target < 100 ms)\n", d.size(), sum / 1e3);
    std::printf("  page view %lld characters, %s\n", qlonglong(view.size()),
                view == expected ? "equal to the memory" : "NOT EQUAL TO THE MEMORY");
    return view == expected ? 0 : 1;
}
