#include "ui/timeplot.h"

#include "core/safesave.h"
#include "ui/dialogs.h"
#include "ui/widgets.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <qcustomplot.h>

namespace vetrel {

namespace {

// Distinct colours for up to a dozen sensors; further ones repeat.
const QColor &lineColour(int i)
{
    static const QColor colours[] = {
        QColor(31, 119, 180),  QColor(214, 39, 40),  QColor(44, 160, 44),   QColor(255, 127, 14),
        QColor(148, 103, 189), QColor(140, 86, 75),  QColor(227, 119, 194), QColor(127, 127, 127),
        QColor(188, 189, 34),  QColor(23, 190, 207), QColor(0, 0, 128),     QColor(128, 0, 0),
    };
    return colours[i % int(std::size(colours))];
}

} // namespace

TimePlot::TimePlot(Dialogs &dialogs, const QString &objectName, QWidget *parent)
    : QWidget(parent), m_dialogs(dialogs), m_plot(new QCustomPlot(this))
{
    m_plot->setObjectName(objectName);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_plot->axisRect()->setRangeZoom(Qt::Horizontal);
    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTickerDateTime>::create());
    m_plot->yAxis->setLabel(QStringLiteral("温度(℃)"));
    m_plot->legend->setVisible(true);
    m_plot->setNoAntialiasingOnDrag(true);

    m_showAll = makeButton(this, "", QStringLiteral("显示全部"));
    m_showAll->setObjectName(QStringLiteral("cmdShowAll_") + objectName);
    m_save = makeButton(this, "", QStringLiteral("保存图片"));
    m_save->setObjectName(QStringLiteral("cmdSavePicture_") + objectName);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_showAll);
    buttons->addWidget(m_save);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot, 1);
    layout->addLayout(buttons);

    connect(m_showAll, &QPushButton::clicked, this, [this] {
        showAll();
        replot();
    });
    connect(m_save, &QPushButton::clicked, this, [this] { saveClicked(); });
}

void TimePlot::setSeries(const QVector<Series> &series, const QString &tickFormat)
{
    m_plot->clearGraphs();
    for (int i = 0; i < series.size(); ++i) {
        const Series &s = series[i];
        QCPGraph *graph = m_plot->addGraph();
        graph->setName(s.name);
        graph->setPen(QPen(lineColour(i), 1.5));
        graph->setAdaptiveSampling(true);
        // Keys are sorted already: no copy is sorted again.
        graph->setData(s.keys, s.values, true);
    }
    if (auto ticker = m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>())
        ticker->setDateTimeFormat(tickFormat);
    showAll();
}

void TimePlot::setTimeRange(double from, double to)
{
    m_plot->xAxis->setRange(from, to);
    bool found = false;
    QCPRange values;
    for (int i = 0; i < m_plot->graphCount(); ++i) {
        bool has = false;
        const QCPRange r = m_plot->graph(i)->getValueRange(has, QCP::sdBoth, QCPRange(from, to));
        if (!has)
            continue;
        values = found ? QCPRange(std::min(values.lower, r.lower), std::max(values.upper, r.upper)) : r;
        found = true;
    }
    if (found)
        m_plot->yAxis->setRange(values.lower - 0.5, values.upper + 0.5);
}

void TimePlot::showAll()
{
    m_plot->rescaleAxes();
    const QCPRange keys = m_plot->xAxis->range();
    // A single point still gets a readable span around it.
    if (keys.size() <= 0)
        m_plot->xAxis->setRange(keys.lower - 60, keys.upper + 60);
    const QCPRange values = m_plot->yAxis->range();
    m_plot->yAxis->setRange(values.lower - 0.5, values.upper + 0.5);
}

void TimePlot::replot()
{
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

QString TimePlot::savePng(const QString &path, int width, int height)
{
    // Encoded in memory, then saved whole, so a failed save never leaves
    // half a picture in place of a good one.
    const QPixmap picture = m_plot->toPixmap(width, height);
    QByteArray png;
    QBuffer buffer(&png);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return QStringLiteral("无法生成图片");
    return safeSave(path, png);
}

void TimePlot::saveClicked()
{
    QString path = m_dialogs.saveFile({QStringLiteral("保存图片"), QString(), QStringLiteral("PNG图片 (*.png)")});
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    if (const QString failure = savePng(path, std::max(m_plot->width(), 640), std::max(m_plot->height(), 400));
        !failure.isEmpty()) {
        m_dialogs.show({QStringLiteral("图片保存失败：%1\n%2").arg(path, failure), QStringLiteral("系统提示"),
                        MessageIcon::Warning});
        return;
    }
    m_dialogs.notice(QStringLiteral("图片已保存：%1").arg(path));
}

} // namespace vetrel
