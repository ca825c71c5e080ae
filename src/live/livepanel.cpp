#include "live/livepanel.h"

#include "core/boxvalue.h"
#include "live/livetrend.h"
#include "live/livetrendview.h"
#include "ui/lampstack.h"
#include "ui/timeplot.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vetrel {

namespace {

const QString &portClosedText()
{
    static const QString text = QStringLiteral("打开串口出错，请确定串口是否已被占用");
    return text;
}

QString byteRangeText(const QString &boxName)
{
    return QStringLiteral("%1必须是0到255之间的数字").arg(boxName);
}

} // namespace

LivePanel::LivePanel(PanelContext &context, QWidget *parent) : QObject(parent), m_context(context)
{
    m_modbusFrame = makeFrame(parent, "Frame10", QStringLiteral("MODBUS设置"));
    m_singleFrame = makeFrame(parent, "Frame11", QStringLiteral("单模块操作"));
    m_statusFrame = makeFrame(parent, "Frame6", QStringLiteral("运行状态指示"));
    m_valuesFrame = makeFrame(parent, "Frame2", QStringLiteral("温度数据"));
    buildRequestFrames();
    buildStatusFrame();
    buildValuesFrame();

    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    connect(m_timer2, &QTimer::timeout, this, [this] { readLiveOnTimer(); });
    // Every command marks the values stale; the reply paints fresh ones black.
    connect(&context.link, &CommandLink::commandStarted, this, [this] { markValuesStale(); });
    context.link.registerHandler(
        Command::LiveRead, this, [this](const Reply &reply) { liveReply(reply.bytes); },
        QStringLiteral("读取实时数据"));
}

void LivePanel::buildRequestFrames()
{
    QGroupBox *modbusFrame = m_modbusFrame;
    QGroupBox *singleFrame = m_singleFrame;
    m_txtStationID =
        makeBox(modbusFrame, QStringLiteral("txtStationID"), QString::number(m_context.settings.defaultAddress));
    m_txtStartID = makeBox(modbusFrame, QStringLiteral("txtStartID"), QStringLiteral("0"));
    m_txtFunID = makeBox(modbusFrame, QStringLiteral("txtFunID"), QStringLiteral("4"));
    m_txtDataLength =
        makeBox(modbusFrame, QStringLiteral("txtDataLength"), QString::number(m_context.settings.maxSensors));
    auto *modbusGrid = new QGridLayout(modbusFrame);
    const std::pair<QString, QLineEdit *> rows[] = {
        {QStringLiteral("设备地址"), m_txtStationID},
        {QStringLiteral("超始地址"), m_txtStartID},
        {QStringLiteral("功 能 码"), m_txtFunID},
        {QStringLiteral("数据长度"), m_txtDataLength},
    };
    int row = 0;
    for (const auto &[label, box] : rows) {
        modbusGrid->addWidget(makeLabel(modbusFrame, label), row, 0);
        modbusGrid->addWidget(box, row, 1);
        ++row;
    }

    m_txtTimerSet = makeBox(singleFrame, QStringLiteral("txtTimerSet_0"), QStringLiteral("1000"));
    auto *once = makeButton(singleFrame, "comDoOnce", QStringLiteral("单次"));
    auto *cyclic = makeButton(singleFrame, "cmdOneM", QStringLiteral("循环"));
    auto *stop = makeButton(singleFrame, "cmdStopOnce", QStringLiteral("停止"));
    auto *singleGrid = new QGridLayout(singleFrame);
    singleGrid->addWidget(makeLabel(singleFrame, QStringLiteral("定时时长(ms)")), 0, 0);
    singleGrid->addWidget(m_txtTimerSet, 0, 1, 1, 2);
    singleGrid->addWidget(once, 1, 0);
    singleGrid->addWidget(cyclic, 1, 1);
    singleGrid->addWidget(stop, 1, 2);

    // Every connection is made once here; the cyclic read adds none per tick.
    connect(once, &QPushButton::clicked, this, [this] { readLiveOnce(); });
    connect(cyclic, &QPushButton::clicked, this, [this] { startTimedReading(); });
    connect(stop, &QPushButton::clicked, this, [this] { stopTimedReading(); });
}

void LivePanel::buildStatusFrame()
{
    m_lamps = new LampStack(m_statusFrame);
    m_lamps->follow(m_context.link);
    m_lblCounter = makeLabel(m_statusFrame, QStringLiteral("0"), QStringLiteral("lblCounter"));
    m_lblCounter->setAlignment(Qt::AlignCenter);
    auto *statusLayout = new QHBoxLayout(m_statusFrame);
    statusLayout->addWidget(m_lamps);
    statusLayout->addWidget(m_lblCounter, 1);
}

void LivePanel::buildValuesFrame()
{
    m_valueTabs = new QTabWidget(m_valuesFrame);
    m_valueTabs->setObjectName(QStringLiteral("SSTab3"));
    auto *realTime = new QWidget;
    // In its tab before it has a layout: the current page of a tab widget
    // is shown at once, and a shown widget works out its layout, which for
    // 96 widgets on a tab nobody sees at start is text shaped for nothing.
    // Filled afterwards, the page is laid out when it is first shown.
    m_valueTabs->addTab(realTime, QStringLiteral("实时显示"));
    auto *valueGrid = new QGridLayout(realTime);
    QFont valueFont = realTime->font();
    valueFont.setPointSize(12);
    for (int i = 0; i < LiveBoxCount; ++i) {
        const int row = i % 8;
        const int column = (i / 8) * 3;
        auto *label = makeLabel(realTime, QStringLiteral("%1#").arg(i + 1), QStringLiteral("lblValue_%1").arg(i));
        auto *box = makeBox(realTime, QStringLiteral("txtValue_%1").arg(i), QStringLiteral("0"));
        box->setFont(valueFont);
        box->setMinimumWidth(70);
        box->setMaximumWidth(110);
        auto *unit = makeLabel(realTime, QStringLiteral("℃"), QStringLiteral("lblDanWei_%1").arg(i));
        valueGrid->addWidget(label, row, column, Qt::AlignRight);
        valueGrid->addWidget(box, row, column + 1);
        valueGrid->addWidget(unit, row, column + 2);
        m_values[std::size_t(i)] = box;
        m_sets[std::size_t(i) * 3] = label;
        m_sets[std::size_t(i) * 3 + 1] = box;
        m_sets[std::size_t(i) * 3 + 2] = unit;
    }
    // Boxes keep a readable width when only a few sets are shown.
    valueGrid->setColumnStretch(LiveBoxCount / 8 * 3, 1);
    valueGrid->setRowStretch(8, 1);
    m_trend = new LiveTrendData(this);
    m_trendView = new LiveTrendView(*m_trend, m_context.dialogs);
    m_trendView->plot()->proposePicturesIn(m_context.programDir, m_context.clock);
    m_valueTabs->addTab(m_trendView, QStringLiteral("实时曲线"));
    (new QVBoxLayout(m_valuesFrame))->addWidget(m_valueTabs);
}

void LivePanel::showSets(int count)
{
    const int shown = std::min(count, LiveBoxCount);
    for (int i = 0; i < LiveBoxCount; ++i)
        for (int part = 0; part < 3; ++part)
            m_sets[std::size_t(i) * 3 + std::size_t(part)]->setVisible(i < shown);
    m_trend->setShownBoxes(std::max(shown, 0));
}

void LivePanel::markValuesStale()
{
    // The live read never writes the last two boxes, so they keep their colour.
    for (int i = 0; i < LiveWrittenBoxes; ++i)
        setTextColour(m_values[std::size_t(i)], Qt::red);
}

std::optional<LiveRequest> LivePanel::requestFromBoxes(QString &message) const
{
    const std::pair<QLineEdit *, QString> boxes[] = {
        {m_txtStationID, QStringLiteral("设备地址")},
        {m_txtFunID, QStringLiteral("功能码")},
        {m_txtStartID, QStringLiteral("超始地址")},
        {m_txtDataLength, QStringLiteral("数据长度")},
    };
    std::uint8_t bytes[4] = {};
    for (int i = 0; i < 4; ++i) {
        const std::optional<std::uint8_t> value = requestByteIn(boxes[i].first->text());
        if (!value) {
            message = byteRangeText(boxes[i].second);
            return std::nullopt;
        }
        bytes[i] = *value;
    }
    return LiveRequest{bytes[0], bytes[1], bytes[2], bytes[3]};
}

void LivePanel::notice(const QString &text)
{
    m_messageOpen = true;
    m_context.dialogs.notice(text);
    m_messageOpen = false;
}

void LivePanel::ReadModule(std::uint8_t station, std::uint8_t function, std::uint8_t start, std::uint8_t count)
{
    if (m_messageOpen)
        return;
    CommandLink &link = m_context.link;
    if (!link.portOpen()) {
        // Empties commandHex and txtState and marks the values stale; the
        // pending command stays, since nothing goes out.
        link.beginWithoutSending();
        link.reportPortClosed(QStringLiteral("读取实时数据"));
        notice(portClosedText());
        link.showLamp(Lamp::NotConnected);
        m_context.session.setPortReady(false);
        return;
    }
    const int earlier = m_sentStation;
    m_sentStation = station;
    // Refused while a run holds the line, nothing changed on it: a reply
    // still due is the earlier read's.
    if (link.request(liveLinkRequest({station, function, start, count})) == SendOutcome::Busy)
        m_sentStation = earlier;
}

void LivePanel::readLiveOnce()
{
    QString message;
    const std::optional<LiveRequest> request = requestFromBoxes(message);
    if (!request) {
        notice(message);
        return;
    }
    ReadModule(request->station, request->function, request->start, request->count);
}

void LivePanel::startTimedReading()
{
    const std::optional<int> period = timerPeriodIn(m_txtTimerSet->text());
    if (!period) {
        notice(QStringLiteral("定时时长必须是0到65535之间的整数（毫秒）"));
        return;
    }
    QString message;
    if (!requestFromBoxes(message)) {
        notice(message);
        return;
    }
    m_lblCounter->setText(QStringLiteral("1"));
    // A period of 0 leaves the timer idle; a Qt timer of 0 ms would fire on
    // every turn of the event loop instead.
    if (*period == 0) {
        m_timer2->stop();
        return;
    }
    m_timer2->start(*period);
}

void LivePanel::stopTimedReading()
{
    m_timer2->stop();
}

void LivePanel::readLiveOnTimer()
{
    if (m_messageOpen)
        return;
    // Read every tick, so that edits take effect at the next one.
    QString message;
    const std::optional<LiveRequest> request = requestFromBoxes(message);
    if (!request) {
        // One message, not one per tick: the cyclic read stops here.
        m_timer2->stop();
        notice(message);
        return;
    }
    QLabel *counter = m_lblCounter;
    int count = int(leadingValue(counter->text()));
    if (count > CounterLimit) {
        count = 0;
        counter->setText(QStringLiteral("0"));
    }
    if (!m_context.session.portReady())
        return;
    // While a run holds the line the cyclic read waits, without a message
    // per tick.
    if (!m_context.link.lineFreeFor(nullptr))
        return;
    // A command clicked meanwhile is answered first: this read would
    // replace it, and its answer be drained as late. When the link waits
    // for ever, the reads wait no longer than the usual reply timeout.
    const CommandLink &link = m_context.link;
    const qint64 awaited = link.replyAwaitedMs();
    const int bound = link.replyTimeout() > 0 ? link.replyTimeout() : CommandLink::DefaultReplyTimeoutMs;
    if (awaited >= 0 && awaited < bound && link.pendingCommand() != Command::LiveRead)
        return;
    counter->setText(QString::number(count + 1));
    ReadModule(request->station, request->function, request->start, request->count);
}

void LivePanel::liveReply(const QByteArray &rxBytes)
{
    // The boxes are read as measurements: a reply with a bad CRC, from
    // another station, an exception, or one cut short changes none of them,
    // and they stay red as not refreshed.
    // The reply is checked to come from the station the request went to, so
    // its values go to that station's boxes, whatever the box says by now.
    const int station = m_sentStation;
    const QDateTime now = m_context.clock.now();
    std::array<bool, LiveBoxCount> placed{};
    placeLiveValues(rxBytes, m_context.link.inputLimit(), station, [this, &now, &placed](int box, std::uint16_t v) {
        QLineEdit *target = m_values[std::size_t(box)];
        target->setText(decodeLiveValue(v));
        showAsRequested(target, true);
        placed[std::size_t(box)] = true;
        // Only fresh readings of shown boxes go into the trend.
        if (box < m_trend->shownBoxes())
            m_trend->add(now, box, v);
    });
    // A box this read did not ask for holds no measurement: a red 0 there
    // read as a sensor at 0 ℃ that failed to answer.
    for (int i = 0; i < LiveBoxCount; ++i) {
        if (!placed[std::size_t(i)]) {
            m_values[std::size_t(i)]->clear();
            showAsRequested(m_values[std::size_t(i)], false);
        }
    }
}

void LivePanel::showAsRequested(QLineEdit *box, bool requested)
{
    setTextColour(box, requested ? QColor(Qt::black) : QColor(Qt::gray));
    QPalette palette = box->palette();
    const QColor base = requested ? QApplication::palette(box).color(QPalette::Base)
                                  : QApplication::palette(box).color(QPalette::Window);
    if (palette.color(QPalette::Base) != base) {
        palette.setColor(QPalette::Base, base);
        box->setPalette(palette);
    }
}

} // namespace vetrel
