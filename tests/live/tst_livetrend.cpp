/*
 * Tests the live trend at three levels: TrendBuffer alone, the buffers a live read fills in a
 * running program, and the plot drawn and saved from them. The program tests share one path: the
 * fixture's device gets a responder, readOnce() presses the read button, and the test waits until
 * the reading shows up in the trend. init() builds a new program before each test, so no readings
 * carry over. Time comes from the fixture's clock, which the tests move by hand, so ten minutes
 * pass without waiting.
 */
#include "link/frame.h"
#include "live/livepanel.h"
#include "live/livetrend.h"
#include "live/livetrendview.h"
#include "support/programfixture.h"
#include "ui/timeplot.h"

#include <QImage>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <qcustomplot.h>

using namespace vetrel;
using vetrel::test::ProgramFixture;

namespace {

// A live read answered with the given raw values and a correct CRC.
QByteArray liveReply(const QByteArray &request, const QList<int> &values)
{
    QByteArray reply;
    // The byte count is a single byte, so at most 127 values fit in one reply.
    reply.append(request[0]).append(request[1]).append(char(2 * values.size()));
    // High byte first: 0x0929 goes out as 09 29.
    for (int v : values)
        reply.append(char(v >> 8)).append(char(v & 0xFF));
    // The index is that of the last data byte, so this must follow the last append.
    putCrc(reply, int(reply.size()) - 1);
    return reply;
}

} // namespace

class LiveTrendTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFixture> f;

    LiveTrendData &trend() { return f->window().livePanel().trend(); }
    // Returns once the request is written, not once the reply is taken in, so a caller must still
    // wait on the trend itself. Unless device().written is cleared first, a second call finds the
    // earlier request there and returns at once.
    void readOnce()
    {
        f->click(QStringLiteral("comDoOnce"));
        QTRY_COMPARE(f->device().written.isEmpty(), false);
    }

private slots:
    void init()
    {
        // The new fixture is built before the assignment destroys the previous one, so two
        // programs exist for a moment.
        f = std::make_unique<ProgramFixture>();
        QVERIFY(f->start());
    }

    void buffer_keepsItsBoundAndOrder()
    {
        TrendBuffer buffer(100);
        for (int i = 0; i < 100000; ++i)
            buffer.add(i, i);
        QCOMPARE(buffer.size(), 100);
        QVector<double> keys, values;
        buffer.copyTo(keys, values);
        QCOMPARE(values.first(), 99900.0); // the newest hundred, oldest first
        QCOMPARE(values.last(), 99999.0);
        // The limit itself stays: 99950 to 99999 are fifty readings.
        buffer.dropBefore(99950);
        QCOMPARE(buffer.size(), 50);
    }

    void buffer_growsOnDemandInOrder_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("dropAfter"); // readings before a drop of the older half; 0: none
        QTest::addColumn<int>("readings");
        QTest::newRow("below the first allocation") << 100 << 0 << 10;
        QTest::newRow("grown several times") << 1000 << 0 << 700;
        // The drop at the 50th reading removes 0 to 23; the 876 left at the end stay below the
        // capacity, so growing must carry over a start that has moved.
        QTest::newRow("grown while wrapped") << 1000 << 50 << 900;
        // Here the capacity is passed: 700 to 999 remain, whatever the early drop removed.
        QTest::newRow("full and wrapping") << 300 << 40 << 1000;
    }
    void buffer_growsOnDemandInOrder()
    {
        QFETCH(int, capacity);
        QFETCH(int, dropAfter);
        QFETCH(int, readings);
        TrendBuffer buffer(capacity);
        QCOMPARE(buffer.allocated(), 0);
        // A model of the buffer: the readings it must still hold.
        QList<double> kept;
        for (int i = 0; i < readings; ++i) {
            buffer.add(i, i);
            kept.append(i);
            if (kept.size() > capacity)
                kept.removeFirst();
            // i + 1 is at least 1, so a dropAfter of 0 never matches.
            if (i + 1 == dropAfter) {
                // With dropAfter 50, i is 49 and from is 24: readings 24 to 49 stay.
                const qint64 from = i / 2;
                buffer.dropBefore(from);
                while (!kept.isEmpty() && kept.first() < double(from))
                    kept.removeFirst();
            }
        }
        QVector<double> keys, values;
        buffer.copyTo(keys, values);
        QCOMPARE(QList<double>(values.begin(), values.end()), kept);
        QVERIFY(buffer.allocated() <= capacity);
        QVERIFY(buffer.allocated() >= buffer.size());
    }

    void trend_allocatesNothingBeforeReadings()
    {
        // 32 boxes of ten minutes each are megabytes; a start pays none.
        for (int box = 0; box < LiveTrendData::Boxes; ++box)
            QCOMPARE(trend().buffer(box).allocated(), 0);
    }

    void freshReadingsOfShownBoxesAddPoints()
    {
        // 0x0929 is 2345, in hundredths of a degree 23.45; 0xFFFF stands for a sensor that did not
        // answer.
        f->device().responder = [](const QByteArray &request) { return liveReply(request, {0x0929, 0xFFFF}); };
        readOnce();
        QTRY_COMPARE(trend().buffer(0).size(), 1);
        // Both values came in one reply, so this needs no wait of its own.
        QCOMPARE(trend().buffer(1).size(), 1);
        QVector<double> keys, values;
        trend().buffer(0).copyTo(keys, values);
        QCOMPARE(values.first(), 23.45);
        // The clock counts milliseconds, the keys seconds, as the plot's time axis does.
        QCOMPARE(keys.first(), double(f->clock.current.toMSecsSinceEpoch()) / 1000.0);
        // No sensor answering is a gap, not a point at 0.
        trend().buffer(1).copyTo(keys, values);
        QVERIFY(std::isnan(values.first()));
        QCOMPARE(trend().buffer(2).size(), 0); // not asked for
    }

    void staleReadingsAddNothing()
    {
        f->device().responder = nullptr; // the reply never comes
        readOnce();
        // Lets the event loop run, so that a point added by mistake would have time to appear.
        QTest::qWait(20);
        QCOMPARE(trend().buffer(0).size(), 0);
    }

    void readingsOlderThanTheWindowGo()
    {
        f->device().responder = [](const QByteArray &request) { return liveReply(request, {0x0929, 0x092A}); };
        readOnce();
        QTRY_COMPARE(trend().buffer(0).size(), 1);
        f->clock.current = f->clock.current.addSecs(11 * 60);
        f->device().written.clear();
        readOnce();
        // The old reading leaves as the new one comes, so the size is 1 before and after and
        // cannot show that the reply arrived; the latest time can.
        QTRY_COMPARE(trend().latestMs(), f->clock.current.toMSecsSinceEpoch());
        QCOMPARE(trend().buffer(0).size(), 1);
    }

    void view_drawsOneLinePerShownBoxOverTheLastTenMinutes()
    {
        f->device().responder = [](const QByteArray &request) { return liveReply(request, {0x0929, 0x092A}); };
        readOnce();
        QTRY_COMPARE(trend().buffer(0).size(), 1);
        LiveTrendView *view = f->window().livePanel().trendView();
        view->redraw();
        QCustomPlot *plot = view->plot()->plot();
        QCOMPARE(plot->graphCount(), 4); // 2 sensors x 2 modules shown
        QCOMPARE(plot->graph(0)->name(), QStringLiteral("1#"));
        QCOMPARE(plot->graph(0)->data()->size(), 1);
        // The reply carried two values only: the line of a shown box exists even while it has no
        // points.
        QCOMPARE(plot->graph(2)->data()->size(), 0);
        // The first reading sits at the left edge: the trend fills from the
        // left until ten minutes are shown, then scrolls.
        const double first = double(f->clock.current.toMSecsSinceEpoch()) / 1000.0;
        QCOMPARE(plot->xAxis->range().lower, first);
        QCOMPARE(plot->xAxis->range().size(), 600.0);

        f->clock.current = f->clock.current.addSecs(4 * 60);
        readOnce();
        // The earlier request is still in written, so this wait, not the one in readOnce(), is
        // what holds the test until the reply is in.
        QTRY_COMPARE(trend().buffer(0).size(), 2);
        view->redraw();
        QCOMPARE(plot->xAxis->range().lower, first);

        f->clock.current = f->clock.current.addSecs(8 * 60); // 12 minutes after the first
        readOnce();
        // The first reading is now twelve minutes old and drops out, leaving the size at 2, so the
        // wait is on the latest time again.
        QTRY_COMPARE(trend().latestMs(), f->clock.current.toMSecsSinceEpoch());
        view->redraw();
        const double now = double(f->clock.current.toMSecsSinceEpoch()) / 1000.0;
        // The left edge has moved to two minutes after the first reading.
        QCOMPARE(plot->xAxis->range().upper, now);
        QCOMPARE(plot->xAxis->range().size(), 600.0);
    }

    void savePicture_writesARealPngThroughTheDialog()
    {
        auto *tabs = f->find<QTabWidget>(QStringLiteral("SSTab3"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("实时曲线"));
        tabs->setCurrentIndex(1);
        f->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f->window()));
        const QString path = f->dir().filePath(QStringLiteral("trend"));
        // The answer must be queued before the click, which asks for the file name. It has no
        // extension: the program is expected to add .png.
        f->dialogs.files.enqueue(path);
        f->click(QStringLiteral("cmdSavePicture_plotLive"));
        QCOMPARE(f->dialogs.fileRequests.last().title, QStringLiteral("保存图片"));
        // Loading decodes the file, so a missing or broken picture gives a null image.
        const QImage image(path + QStringLiteral(".png"));
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= 640 && image.height() >= 400);
        QCOMPARE(f->dialogs.texts().last(), QStringLiteral("图片已保存：%1.png").arg(path));
    }
};

QTEST_MAIN(LiveTrendTest)
#include "tst_livetrend.moc"
