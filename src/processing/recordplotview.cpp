#include "processing/recordplotview.h"

#include "processing/recordcurves.h"
#include "ui/timeplot.h"

#include <QVBoxLayout>
#include <qcustomplot.h>

namespace vetrel {

RecordPlotView::RecordPlotView(Dialogs &dialogs, QWidget *parent, const QString &plotName)
    : QWidget(parent), m_plot(new TimePlot(dialogs, plotName, this))
{
    setObjectName(QStringLiteral("RecordPlot"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);
    // Record times are the recorder's wall-clock time, kept as UTC keys, so
    // the labels show them unchanged by the computer's time zone.
    if (auto ticker = m_plot->plot()->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>())
        ticker->setDateTimeSpec(Qt::UTC);
    // A full memory's lines in wide pens go through the slow path stroker
    // (most of a second a redraw); drawn as segments they take milliseconds.
    m_plot->plot()->setPlottingHint(QCP::phFastPolylines, true);
}

void RecordPlotView::showCurves(const RecordCurves &curves)
{
    QVector<TimePlot::Series> series;
    series.reserve(curves.curves.size());
    for (const RecordCurves::Curve &c : curves.curves)
        series.append({c.name, curves.keys, c.values});
    m_tickFormat = curves.tickFormat();
    m_plot->setSeries(series, m_tickFormat);
    // Times of day alone are keyed on made-up days: no date to tell.
    m_plot->setReadoutFormat(curves.dated ? QStringLiteral("MM-dd HH:mm:ss") : QStringLiteral("HH:mm:ss"));
    // A reading between two gaps is no line at all; with few records each
    // one gets a dot, so none goes unseen.
    if (curves.keys.size() <= MaxDottedRecords) {
        for (int g = 0; g < m_plot->plot()->graphCount(); ++g)
            m_plot->plot()->graph(g)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    }
    m_plot->replot();
}

void RecordPlotView::clear()
{
    m_plot->setSeries({}, m_tickFormat);
    m_plot->replot();
}

} // namespace vetrel
