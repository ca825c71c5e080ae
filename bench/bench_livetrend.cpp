// The live trend's cost per reading, early and after a long day of polling:
// each reading adds eight values and the view is redrawn, as it is at a
// one-second period. The figures at 1,000 and at 100,000 readings should
// match, and so should the memory.
#include "live/livetrend.h"
#include "live/livetrendview.h"
#include "support/fakes.h"
#include "ui/timeplot.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace vetrel;

namespace {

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
    test::FakeDialogs dialogs;
    LiveTrendData data;
    data.setShownBoxes(8);
    LiveTrendView view(data, dialogs);
    view.resize(700, 400);
    view.show();

    QDateTime t(QDate(2026, 12, 31), QTime(0, 0));
    constexpr int Sample = 500;
    std::printf("%10s %16s %10s\n", "readings", "us per reading", "RSS KiB");
    int done = 0;
    for (const int mark : {1000, 100000}) {
        for (; done < mark - Sample; ++done) {
            t = t.addSecs(1);
            for (int box = 0; box < 8; ++box)
                data.add(t, box, std::uint16_t(2000 + (done + box * 37) % 500));
        }
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < Sample; ++i, ++done) {
            t = t.addSecs(1);
            for (int box = 0; box < 8; ++box)
                data.add(t, box, std::uint16_t(2000 + (done + box * 37) % 500));
            view.redraw();
            view.plot()->plot()->replot(QCustomPlot::rpImmediateRefresh);
        }
        std::printf("%10d %16.1f %10ld\n", done, double(elapsed.nsecsElapsed()) / 1000.0 / Sample, residentKiB());
    }
    return 0;
}
