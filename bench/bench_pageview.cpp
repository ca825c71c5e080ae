// The cost of appending downloaded pages to the page view, first against
// last. Target: the last append at most twice the first.
#include "benchstats.h"
#include "ui/pageview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using vetrel::bench::median;

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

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
    return 0;
}
