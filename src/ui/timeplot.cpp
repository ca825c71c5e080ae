#include "ui/timeplot.h"

#include "core/clock.h"
#include "core/safesave.h"
#include "ui/dialogs.h"
#include "ui/widgets.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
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
    // The plot queues a first replot of itself as it is made. Every plot
    // is hidden then, on a tab nobody sees at start, and its first showing
    // replots it anyway (on its first resize event): the queued one would
    // only draw axes and labels nobody sees.
    QCoreApplication::removePostedEvents(m_plot, QEvent::MetaCall);
    m_plot->setObjectName(objectName);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_plot->axisRect()->setRangeZoom(Qt::Horizontal);
    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTickerDateTime>::create());
    // Until there is a reading, the time axis would label its default
    // range, the first seconds of 1970.
    m_plot->xAxis->setTickLabels(false);
    m_plot->yAxis->setLabel(QStringLiteral("温度(℃)"));
    m_plot->legend->setVisible(false);
    m_plot->setNoAntialiasingOnDrag(true);

    // The readout sits in the top left corner of the data, the tracer on
    // the point it tells of.
    m_readout = new QCPItemText(m_plot);
    m_readout->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_readout->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_readout->position->setCoords(0.01, 0.01);
    m_readout->setPadding(QMargins(4, 2, 4, 2));
    m_readout->setBrush(QColor(255, 255, 255, 230));
    m_readout->setPen(QPen(Qt::gray));
    m_readout->setVisible(false);
    m_tracer = new QCPItemTracer(m_plot);
    m_tracer->setStyle(QCPItemTracer::tsCircle);
    m_tracer->setSize(9);
    m_tracer->setVisible(false);

    m_showAll = makeButton(this, "", QStringLiteral("显示全部"));
    m_showAll->setObjectName(QStringLiteral("cmdShowAll_") + objectName);
    m_legendButton = makeButton(this, "", QStringLiteral("图例位置"));
    m_legendButton->setObjectName(QStringLiteral("cmdLegend_") + objectName);
    m_legendButton->setToolTip(QStringLiteral("把图例移到另一角，或移到曲线区外"));
    m_save = makeButton(this, "", QStringLiteral("保存图片"));
    m_save->setObjectName(QStringLiteral("cmdSavePicture_") + objectName);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(makeLabel(this, QStringLiteral("滚轮缩放时间，Ctrl+滚轮缩放温度，拖动平移")));
    buttons->addStretch(1);
    buttons->addWidget(m_legendButton);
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
    connect(m_legendButton, &QPushButton::clicked, this, [this] {
        setLegendPlace(m_legendPlace == LegendPlace::Outside ? LegendPlace::TopRight
                                                             : LegendPlace(int(m_legendPlace) + 1));
    });
    connect(m_plot, &QCustomPlot::mouseMove, this, &TimePlot::mouseMoved);
    connect(m_plot, &QCustomPlot::mouseWheel, this, &TimePlot::wheeled);
    connect(m_plot, &QCustomPlot::legendClick, this, [this](QCPLegend *, QCPAbstractLegendItem *item, QMouseEvent *) {
        auto *entry = qobject_cast<QCPPlottableLegendItem *>(item);
        for (int i = 0; entry && i < m_plot->graphCount(); ++i) {
            if (m_plot->graph(i) == entry->plottable())
                toggleSeries(i);
        }
    });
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
    labelOnlyWhatIsThere();
}

void TimePlot::labelOnlyWhatIsThere()
{
    bool any = false;
    for (int i = 0; !any && i < m_plot->graphCount(); ++i)
        any = !m_plot->graph(i)->data()->isEmpty();
    m_plot->xAxis->setTickLabels(any);
    // Nor a legend with no line to name: an empty frame.
    m_plot->legend->setVisible(m_plot->graphCount() > 0);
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
        fitValueAxis(values.lower, values.upper);
}

void TimePlot::fitValueAxis(double lower, double upper)
{
    // A margin of a twentieth of the span, at least half a degree, so no
    // trace runs along the frame.
    const double margin = std::max(0.5, (upper - lower) * 0.05);
    m_plot->yAxis->setRange(lower - margin, upper + margin);
}

void TimePlot::showAll()
{
    m_plot->rescaleAxes(true);
    const QCPRange keys = m_plot->xAxis->range();
    // A single point still gets a readable span around it.
    if (keys.size() <= 0)
        m_plot->xAxis->setRange(keys.lower - 60, keys.upper + 60);
    const QCPRange values = m_plot->yAxis->range();
    fitValueAxis(values.lower, values.upper);
}

TimePlot::Readout TimePlot::readoutAt(const QPointF &pixel) const
{
    Readout best;
    double bestDistance = ReadoutRadius;
    const QCPAxis *x = m_plot->xAxis;
    const QCPAxis *y = m_plot->yAxis;
    const double from = x->pixelToCoord(pixel.x() - ReadoutRadius);
    const double to = x->pixelToCoord(pixel.x() + ReadoutRadius);
    for (int i = 0; i < m_plot->graphCount(); ++i) {
        const QCPGraph *graph = m_plot->graph(i);
        if (!graph->visible())
            continue;
        const auto points = graph->data();
        // Keys are sorted: only the points within the radius sideways.
        for (auto it = points->findBegin(std::min(from, to)); it != points->findEnd(std::max(from, to)); ++it) {
            if (!std::isfinite(it->value))
                continue;
            const QPointF at(x->coordToPixel(it->key), y->coordToPixel(it->value));
            const double distance = std::hypot(at.x() - pixel.x(), at.y() - pixel.y());
            if (distance <= bestDistance) {
                bestDistance = distance;
                best.found = true;
                best.name = graph->name();
                best.key = it->key;
                best.value = it->value;
            }
        }
    }
    if (best.found) {
        const auto ticker = m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
        // The readout's time in the zone the axis labels use.
        const Qt::TimeSpec zone = ticker ? ticker->dateTimeSpec() : Qt::LocalTime;
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(best.key * 1000)), zone);
        best.text =
            QStringLiteral("%1  %2  %3℃").arg(best.name, time.toString(m_readoutFormat)).arg(best.value, 0, 'f', 2);
    }
    return best;
}

QString TimePlot::shownReadout() const
{
    return m_readout->visible() ? m_readout->text() : QString();
}

void TimePlot::mouseMoved(QMouseEvent *event)
{
    const Readout readout =
        m_plot->axisRect()->rect().contains(event->pos()) ? readoutAt(event->position()) : Readout{};
    const bool was = m_readout->visible();
    m_readout->setVisible(readout.found);
    m_tracer->setVisible(readout.found);
    if (readout.found) {
        m_readout->setText(readout.text);
        m_tracer->position->setCoords(readout.key, readout.value);
    }
    if (readout.found || was)
        replot();
}

void TimePlot::wheeled(QWheelEvent *event)
{
    // The axis rect zooms after this signal, along what is set here.
    m_plot->axisRect()->setRangeZoom(event->modifiers() & Qt::ControlModifier ? Qt::Vertical : Qt::Horizontal);
}

void TimePlot::toggleSeries(int index)
{
    if (index < 0 || index >= m_plot->graphCount())
        return;
    QCPGraph *graph = m_plot->graph(index);
    graph->setVisible(!graph->visible());
    if (QCPPlottableLegendItem *entry = m_plot->legend->itemWithPlottable(graph))
        entry->setTextColor(graph->visible() ? QColor(Qt::black) : QColor(Qt::gray));
    m_readout->setVisible(false);
    m_tracer->setVisible(false);
    replot();
}

void TimePlot::setLegendPlace(LegendPlace place)
{
    QCPLegend *legend = m_plot->legend;
    QCPLayoutGrid *layout = m_plot->plotLayout();
    if (m_legendPlace == LegendPlace::Outside) {
        if (auto *side = qobject_cast<QCPLayoutGrid *>(layout->element(0, 1))) {
            side->take(legend);
            layout->remove(side);
            layout->simplify();
        }
    } else {
        m_plot->axisRect()->insetLayout()->take(legend);
    }
    m_legendPlace = place;
    if (place == LegendPlace::Outside) {
        // A column of its own right of the data, the legend at its top.
        auto *side = new QCPLayoutGrid;
        layout->addElement(0, 1, side);
        layout->setColumnStretchFactor(1, 0.001);
        side->addElement(0, 0, legend);
        side->addElement(1, 0, new QCPLayoutElement(m_plot));
        side->setRowStretchFactor(0, 0.001);
    } else {
        const Qt::Alignment corner[] = {Qt::AlignTop | Qt::AlignRight, Qt::AlignTop | Qt::AlignLeft,
                                        Qt::AlignBottom | Qt::AlignLeft, Qt::AlignBottom | Qt::AlignRight};
        m_plot->axisRect()->insetLayout()->addElement(legend, corner[int(place)]);
    }
    // The readout moves to the corner the legend left free.
    m_readout->position->setCoords(place == LegendPlace::TopLeft ? 0.5 : 0.01, 0.01);
    replot();
}

void TimePlot::proposePicturesIn(const QDir &programDir, const Clock &clock)
{
    m_programDir = programDir;
    m_clock = &clock;
}

QString TimePlot::proposedPicture() const
{
    if (!m_clock)
        return QString();
    return m_programDir.filePath(QStringLiteral("data/") + m_clock->now().toString(QStringLiteral("yyyy-MM-dd")) +
                                 QStringLiteral("-曲线.png"));
}

void TimePlot::replot()
{
    // The live trend hands its readings to the lines themselves.
    labelOnlyWhatIsThere();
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
    // In the program folder no save follows a link, as for the exports
    // beside it in data/; elsewhere the name picked is the user's choice.
    return safeSave(path, png, {m_clock ? m_programDir.absolutePath() : QString()});
}

void TimePlot::saveClicked()
{
    const QString proposed = proposedPicture();
    // The dialog opens in data/, which the first export would have made.
    if (!proposed.isEmpty())
        QDir().mkpath(QFileInfo(proposed).path());
    QString path = m_dialogs.saveFile({QStringLiteral("保存图片"), proposed, QStringLiteral("PNG图片 (*.png)")});
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".png");
        // The dialog asked about the name without the suffix.
        if (QFileInfo::exists(path) &&
            m_dialogs.show({QStringLiteral("文件已存在，要替换吗？\n") + QDir::toNativeSeparators(path),
                            QStringLiteral("系统提示"), MessageIcon::Question, MessageButtons::OkCancel}) !=
                MessageAnswer::Ok)
            return;
    }
    if (const QString failure = savePng(path, std::max(m_plot->width(), 640), std::max(m_plot->height(), 400));
        !failure.isEmpty()) {
        m_dialogs.show({QStringLiteral("图片保存失败：%1\n%2").arg(path, failure), QStringLiteral("系统提示"),
                        MessageIcon::Warning});
        return;
    }
    m_dialogs.notice(QStringLiteral("图片已保存：%1").arg(path));
}

} // namespace vetrel
