/*
 * Draws the live trend, one graph per shown box. A change in the data only sets a flag and starts
 * the timer; the timer's next tick calls redraw, which copies the rings into the plot and sets the
 * time range. Many readings between two ticks thus cost one drawing.
 */
#include "live/livetrendview.h"

#include "live/livetrend.h"
#include "ui/timeplot.h"

#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <qcustomplot.h>

namespace vetrel {

LiveTrendView::LiveTrendView(LiveTrendData &trend, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent), m_data(trend), m_plot(new TimePlot(dialogs, QStringLiteral("plotLive"), this)),
      m_redraw(new QTimer(this))
{
    (new QVBoxLayout(this))->addWidget(m_plot);
    m_redraw->setInterval(RedrawMs);
    connect(m_redraw, &QTimer::timeout, this, [this] {
        if (m_dirty)
            redraw();
    });
    connect(&m_data, &LiveTrendData::changed, this, [this] {
        m_dirty = true;
        // Starting a running timer begins its interval anew, so readings closer together than
        // RedrawMs would put off the drawing for as long as they came.
        if (!m_redraw->isActive())
            m_redraw->start();
    });
}

void LiveTrendView::redraw()
{
    m_dirty = false;
    QCustomPlot *plot = m_plot->plot();
    const int shown = m_data.shownBoxes();
    if (m_graphs != shown) {
        QVector<TimePlot::Series> series(shown);
        for (int i = 0; i < shown; ++i)
            series[i].name = QStringLiteral("%1#").arg(i + 1);
        m_plot->setSeries(series, QStringLiteral("HH:mm:ss"));
        m_graphs = shown;
    }
    QVector<double> keys;
    QVector<double> values;
    for (int i = 0; i < shown && i < plot->graphCount(); ++i) {
        m_data.buffer(i).copyTo(keys, values);
        if (!keys.isEmpty() && !std::isfinite(m_firstKey))
            m_firstKey = keys.first();
        // true tells the plot that the keys are already sorted, which holds while readings are
        // added in time order.
        plot->graph(i)->setData(keys, values, true);
    }
    // For the first ten minutes the trend grows from the left edge rather
    // than coming in at the right; then it scrolls.
    const double window = double(LiveTrendData::WindowMs) / 1000.0;
    const double latest = double(m_data.latestMs()) / 1000.0;
    // With a first key of 1000 s, a latest of 1300 shows 1000 to 1600, and a latest of 1700 shows
    // 1100 to 1700.
    const double from = std::isfinite(m_firstKey) && latest - m_firstKey < window ? m_firstKey : latest - window;
    m_plot->setTimeRange(from, from + window);
    m_plot->replot();
}

} // namespace vetrel
