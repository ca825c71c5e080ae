/*
 * Drives a shown TimePlot with mouse and wheel events and checks what the user would see: readout
 * text, axis ranges, legend place and the saved picture. init() builds a plot with two lines and
 * cleanup() destroys it, so zooming or hiding a line in one test does not reach the next. The fake
 * dialogs stand in for message boxes and the file chooser: a test queues the replies, clicks a
 * button, then looks at the recorded requests. Pixel positions come from the plot's current axes,
 * so the plot has to be laid out before they are worked out.
 */
#include "support/fakes.h"
#include "ui/timeplot.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <qcustomplot.h>

using namespace vetrel;
using vetrel::test::FakeClock;
using vetrel::test::FakeDialogs;

namespace {

// 2015-10-12 08:30:00 UTC and a minute apart.
constexpr double T0 = 1444638600;

} // namespace

// The plot the record view and the live trend share, driven as the user
// would: the readout under the mouse, legend clicks, Ctrl+wheel, the
// legend moved out of the data, the margin of the value axis and the
// picture's proposed name.
class TimePlotTest : public QObject {
    Q_OBJECT

    FakeDialogs dialogs;
    // Declared after dialogs, which it is constructed with, so the plot is destroyed first.
    std::unique_ptr<TimePlot> p;

    QCustomPlot *plot() const { return p->plot(); }
    // Converts with the axis ranges of the moment, so a result is stale after a zoom, a resize or
    // new series; the tests call it again for each check.
    QPointF pixelOf(double key, double value) const
    {
        return {plot()->xAxis->coordToPixel(key), plot()->yAxis->coordToPixel(value)};
    }
    // One wheel notch forward over the middle of the data area: an angle delta of 120 is in
    // eighths of a degree, so 15 degrees. sendEvent() delivers at once and does not take
    // ownership, so the event can live on the stack.
    void wheel(Qt::KeyboardModifiers modifiers)
    {
        const QPointF at = plot()->axisRect()->center();
        QWheelEvent event(at, plot()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(plot(), &event);
    }

private slots:
    // Qt Test runs init() and cleanup() around each data row too, so each row starts with its own
    // plot.
    void init()
    {
        // The name becomes the ending of the child buttons' names, such as cmdLegend_plotTest, by
        // which the tests find them.
        p = std::make_unique<TimePlot>(dialogs, QStringLiteral("plotTest"));
        // T0 is 08:30 in UTC. The ticker uses local time by default, which would make the labels
        // depend on the machine's time zone.
        if (auto ticker = plot()->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>())
            ticker->setDateTimeSpec(Qt::UTC);
        // The NaN in the second line is a gap at T0 + 60, which the "in a gap" row of the readout
        // test relies on.
        p->setSeries({{QStringLiteral("1#传感器"), {T0, T0 + 60, T0 + 120}, {20.0, 21.0, 22.0}},
                      {QStringLiteral("2#传感器"), {T0, T0 + 60, T0 + 120}, {30.0, qQNaN(), 28.5}}},
                     QStringLiteral("MM-dd HH:mm"));
        p->resize(640, 420);
        p->show();
        // The window needs its final size and the plot a finished layout before coordToPixel() and
        // the legend's rectangles mean anything; the immediate replot does that layout now.
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    void cleanup()
    {
        // Only the records of what was shown or asked are cleared. Queued answers and file names
        // are not, so a test should queue just what its clicks use up.
        p.reset();
        dialogs.shown.clear();
        dialogs.fileRequests.clear();
    }

    void readout_nearestPoint_data()
    {
        QTest::addColumn<double>("key");
        QTest::addColumn<double>("value");
        QTest::addColumn<QPointF>("offset"); // pixels from that point
        QTest::addColumn<QString>("text");   // empty: no readout
        QTest::newRow("on a point") << T0 + 60 << 21.0 << QPointF(0, 0) << "1#传感器  10-12 08:31:00  21.00℃";
        // The offset is about 7.8 pixels long, so a readout needs no exact hit.
        QTest::newRow("beside one") << T0 + 120 << 28.5 << QPointF(-6, 5) << "2#传感器  10-12 08:32:00  28.50℃";
        // The gap of 2# is no point: 1# at that time is the nearest.
        QTest::newRow("in a gap") << T0 + 60 << 21.6 << QPointF(0, 0) << "1#传感器  10-12 08:31:00  21.00℃";
        // The axis shows 19.5 to 30.5 here, and 21.0 lies 5 of those 11 degrees below the mouse,
        // too far to count. The "in a gap" row is only 0.6 degrees off, less than 23 of the 420
        // pixels.
        QTest::newRow("far from all") << T0 + 60 << 26.0 << QPointF(0, 0) << "";
    }
    void readout_nearestPoint()
    {
        QFETCH(double, key);
        QFETCH(double, value);
        QFETCH(QPointF, offset);
        QFETCH(QString, text);
        // Asked directly first, without any event, so a failure here is in the search for the
        // point and not in the mouse handling.
        const TimePlot::Readout readout = p->readoutAt(pixelOf(key, value) + offset);
        QCOMPARE(readout.found, !text.isEmpty());
        QCOMPARE(readout.text, text);

        // Moving the mouse there shows the same text on the plot.
        QTest::mouseMove(plot(), (pixelOf(key, value) + offset).toPoint());
        // The mouse position was rounded to whole pixels, so each row must lie clear of the limit
        // of the search for both checks to agree.
        QCOMPARE(p->shownReadout(), text);
    }

    void legendClick_hidesAndShowsItsLine()
    {
        QCPAbstractLegendItem *entry = plot()->legend->item(0);
        QTest::mouseClick(plot(), Qt::LeftButton, {}, entry->rect().center());
        QVERIFY(!plot()->graph(0)->visible());
        QVERIFY(plot()->graph(1)->visible());
        // A hidden line has no readout.
        QVERIFY(!p->readoutAt(pixelOf(T0 + 60, 21.0)).found);
        // The entry's rectangle is read again for the second click, and the entry must still be
        // there while its line is hidden, or the line could not be brought back.
        QTest::mouseClick(plot(), Qt::LeftButton, {}, entry->rect().center());
        QVERIFY(plot()->graph(0)->visible());
        QVERIFY(p->readoutAt(pixelOf(T0 + 60, 21.0)).found);
    }

    void wheel_zoomsTimeAndCtrlWheelTheValues()
    {
        const QCPRange keys = plot()->xAxis->range();
        const QCPRange values = plot()->yAxis->range();
        wheel(Qt::ControlModifier);
        QCOMPARE(plot()->xAxis->range(), keys);
        QVERIFY(plot()->yAxis->range().size() < values.size());
        // The Ctrl+wheel result is the new baseline: the plain wheel must leave the value axis as
        // zoomed, not return it to the range at the start.
        const QCPRange zoomedValues = plot()->yAxis->range();
        wheel(Qt::NoModifier);
        QVERIFY(plot()->xAxis->range().size() < keys.size());
        QCOMPARE(plot()->yAxis->range(), zoomedValues);
    }

    void showAll_keepsAMarginAroundTheTraces_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("margin");
        // The span is 2 degrees and a twentieth of it only 0.1, so the minimum of 0.5 applies: the
        // axis runs from 19.5 to 22.5.
        QTest::newRow("narrow: half a degree") << 20.0 << 22.0 << 0.5;
        // The span is 100 degrees and a twentieth of it is 5, more than the minimum: the axis runs
        // from -25 to 85.
        QTest::newRow("wide: a twentieth") << -20.0 << 80.0 << 5.0;
    }
    void showAll_keepsAMarginAroundTheTraces()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, margin);
        p->setSeries({{QStringLiteral("1#"), {T0, T0 + 60}, {low, high}}}, QStringLiteral("HH:mm"));
        QCOMPARE(plot()->yAxis->range().lower, low - margin);
        QCOMPARE(plot()->yAxis->range().upper, high + margin);
        // Choosing a time range must not drop the margin from the value axis.
        p->setTimeRange(T0, T0 + 60);
        QCOMPARE(plot()->yAxis->range().lower, low - margin);
    }

    void legend_movesOutOfTheDataAndBack()
    {
        QCPLegend *legend = plot()->legend;
        QVERIFY(plot()->axisRect()->rect().contains(legend->outerRect()));
        // One button steps through the places in a circle: four clicks lead from the starting
        // place to Outside, and the fifth, further down, to TopRight.
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("cmdLegend_plotTest")), Qt::LeftButton);
        QCOMPARE(p->legendPlace(), TimePlot::LegendPlace::Outside);
        // QCustomPlot places its layout elements during a replot, so the rectangles are out of
        // date until then.
        plot()->replot(QCustomPlot::rpImmediateRefresh);
        // Outside means beside the whole axis rectangle with its labels, not merely beyond the
        // data area.
        QVERIFY2(legend->outerRect().left() >= plot()->axisRect()->outerRect().right(),
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(legend->outerRect().left())
                                .arg(plot()->axisRect()->outerRect().right())));
        QVERIFY(legend->visible() && legend->outerRect().width() > 20);
        // The data keep most of the width.
        QVERIFY(plot()->axisRect()->outerRect().width() > plot()->width() * 2 / 3);
        // Clicks on the moved legend still hide lines.
        QTest::mouseClick(plot(), Qt::LeftButton, {}, legend->item(1)->rect().center());
        QVERIFY(!plot()->graph(1)->visible());

        QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("cmdLegend_plotTest")), Qt::LeftButton);
        QCOMPARE(p->legendPlace(), TimePlot::LegendPlace::TopRight);
        plot()->replot(QCustomPlot::rpImmediateRefresh);
        QVERIFY(plot()->axisRect()->rect().contains(legend->outerRect()));
        // The column that held the legend must go as well, leaving the data the only one.
        QCOMPARE(plot()->plotLayout()->columnCount(), 1);
    }

    void timeAxis_labelledOnlyOnceThereAreReadings()
    {
        // Not the seconds of 1970 that an empty plot's default range is.
        // Nor an empty legend frame while there is no line to name.
        TimePlot empty(dialogs, QStringLiteral("plotEmpty"));
        QVERIFY(!empty.plot()->xAxis->tickLabels());
        QVERIFY(!empty.plot()->legend->visible());
        // Two lines without readings: the legend has names to show, but the time axis still has no
        // time to label.
        empty.setSeries({{QStringLiteral("1#"), {}, {}}, {QStringLiteral("2#"), {}, {}}}, QStringLiteral("HH:mm:ss"));
        empty.replot();
        QVERIFY(!empty.plot()->xAxis->tickLabels());
        QVERIFY(empty.plot()->legend->visible());
        // Readings handed to a line itself, as the live trend does.
        empty.plot()->graph(1)->setData({T0}, {20.5}, true);
        // The reading went straight to the graph, past setSeries(), so the labels are checked only
        // after TimePlot's own replot().
        empty.replot();
        QVERIFY(empty.plot()->xAxis->tickLabels());
        // Taking all lines away hides labels and legend at once, with no replot() in between.
        empty.setSeries({}, QStringLiteral("HH:mm:ss"));
        QVERIFY(!empty.plot()->xAxis->tickLabels());
        QVERIFY(!empty.plot()->legend->visible());
        QVERIFY(plot()->xAxis->tickLabels()); // the fixture's plot has readings
    }

    void savePicture_proposesTheDatedNameInData()
    {
        QTemporaryDir dir;
        FakeClock clock;
        // A fixed clock makes the dated name predictable; the time of day does not appear in it.
        clock.current = QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5));
        p->proposePicturesIn(QDir(dir.path()), clock);
        dialogs.files.enqueue(QString()); // cancelled
        QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("cmdSavePicture_plotTest")), Qt::LeftButton);
        QCOMPARE(dialogs.fileRequests.size(), 1);
        // The request's directory field holds the full proposed path, folder and file name
        // together.
        QCOMPARE(dialogs.fileRequests.first().directory, QDir(dir.path()).filePath("data/2015-10-12-曲线.png"));
        // data/ exists even though the user cancelled, since it is there by the time the dialog
        // proposes a name in it.
        QVERIFY(QDir(dir.path()).exists("data"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // A name picked without ".png" is saved with it: the dialog asked about
    // the other name, so an earlier picture is replaced only when the user
    // says so.
    void savePicture_suffixAdded_asksBeforeReplacing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("ok replaces") << int(MessageAnswer::Ok);
        QTest::newRow("cancel keeps") << int(MessageAnswer::Cancel);
    }
    void savePicture_suffixAdded_asksBeforeReplacing()
    {
        QFETCH(int, answer);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("curves.png"));
        QFile old(picture);
        // Known content, so that a kept picture can be told from a replaced one.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        dialogs.files.enqueue(dir.filePath(QStringLiteral("curves")));
        // Both replies are queued before the click, because the click runs the file choice and the
        // question to the end before it returns.
        dialogs.answers.enqueue(MessageAnswer(answer));
        QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("cmdSavePicture_plotTest")), Qt::LeftButton);
        QVERIFY(!dialogs.shown.isEmpty());
        QCOMPARE(dialogs.shown.first().buttons, MessageButtons::OkCancel);
        QVERIFY2(dialogs.shown.first().text.startsWith(QStringLiteral("文件已存在，要替换吗？")),
                 qPrintable(dialogs.shown.first().text));
        QFile file(picture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Covers both rows: after Cancel the content must still be "old", after Ok it must be
        // something else.
        QCOMPARE(file.readAll() == "old", answer == int(MessageAnswer::Cancel));
        QCOMPARE(dialogs.shown.size(), answer == int(MessageAnswer::Cancel) ? 1 : 2); // then "图片已保存"
    }

    // In the program folder, as for every other save there, a link at the
    // picture's name or at data/ is refused and its target left alone.
    void savePicture_refusesLinksInTheProgramFolder_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::newRow("data/ linked") << "data";
        QTest::newRow("the picture's name linked") << "data/2015-10-12-曲线.png";
    }
    void savePicture_refusesLinksInTheProgramFolder()
    {
        QFETCH(QString, linked);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        // The target lies in a second temporary folder, so anything written through the link would
        // turn up there.
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        if (linked == QLatin1String("data")) {
            QVERIFY(QDir().mkpath(target));
        } else {
            // The picture's link goes inside data/, so in this row data/ must be a real folder
            // first.
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data")));
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("precious");
        }
        QVERIFY(QFile::link(target, QDir(dir.path()).filePath(linked)));
        FakeClock clock;
        clock.current = QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5));
        p->proposePicturesIn(QDir(dir.path()), clock);
        // The name already ends in ".png", so no question about an added suffix comes up and the
        // refusal is the only message.
        dialogs.files.enqueue(QDir(dir.path()).filePath(QStringLiteral("data/2015-10-12-曲线.png")));
        QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("cmdSavePicture_plotTest")), Qt::LeftButton);
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY2(dialogs.shown.first().text.contains(QStringLiteral("符号链接")),
                 qPrintable(dialogs.shown.first().text));
        if (linked == QLatin1String("data")) {
            // Still empty, so the picture was not written through the linked folder.
            QVERIFY(QDir(target).isEmpty());
        } else {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("precious"));
        }
    }
};

QTEST_MAIN(TimePlotTest)
#include "tst_timeplot.moc"
