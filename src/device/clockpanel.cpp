#include "device/clockpanel.h"

#include "ui/widgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vetrel {

ClockPanel::ClockPanel(PanelContext &context, QWidget *parent) : QObject(parent), m_context(context)
{
    m_frame = makeFrame(parent, "fraDeviceClock", QStringLiteral("设备时钟"));
    QGroupBox *frame = m_frame;
    for (int i = 0; i < ClockBoxCount; ++i) {
        m_txtTime[std::size_t(i)] = makeBox(frame, QStringLiteral("txtTime_%1").arg(i), QString());
        m_txtTime[std::size_t(i)]->setMaximumWidth(48);
    }
    auto *fields = new QHBoxLayout;
    const std::pair<ClockBox, QString> shown[] = {
        {ClockBox::Year, QStringLiteral("年")},   {ClockBox::Month, QStringLiteral("月")},
        {ClockBox::Day, QStringLiteral("日")},    {ClockBox::Hour, QStringLiteral("时")},
        {ClockBox::Minute, QStringLiteral("分")}, {ClockBox::Second, QStringLiteral("秒")},
    };
    for (const auto &[box, label] : shown) {
        fields->addWidget(m_txtTime[std::size_t(box)]);
        fields->addWidget(makeLabel(frame, label));
    }
    // The weekday travels with the clock but is not shown.
    m_txtTime[boxIndex(ClockBox::Weekday)]->setVisible(false);
    fields->addWidget(m_txtTime[boxIndex(ClockBox::Weekday)]);
    fields->addStretch(1);

    auto *read = makeButton(frame, "cmdTimeRead", QStringLiteral("读时钟"));
    auto *current = makeButton(frame, "cmdCurrent", QStringLiteral("当前时间"));
    auto *write = makeButton(frame, "cmdTimeWrite", QStringLiteral("写时钟"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(read);
    buttons->addWidget(current);
    buttons->addWidget(write);

    auto *layout = new QVBoxLayout(frame);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(read, &QPushButton::clicked, this, [this] { readClock(); });
    connect(current, &QPushButton::clicked, this, [this] { showComputerTime(); });
    connect(write, &QPushButton::clicked, this, [this] { writeClock(); });
    context.link.registerHandler(
        ClockRead.reply.pendingCommand, this, [this](const Reply &reply) { clockReply(reply.bytes); },
        QStringLiteral("读取时钟"));
}

void ClockPanel::showTexts(const ClockTexts &texts)
{
    for (int i = 0; i < ClockBoxCount; ++i)
        m_txtTime[std::size_t(i)]->setText(texts[std::size_t(i)]);
}

void ClockPanel::readClock()
{
    sendParameter(m_context.link, ClockRead);
}

void ClockPanel::showComputerTime()
{
    const ClockTexts now = clockTextsFromDateTime(m_context.clock.now());
    showComputerClock(now);
}

void ClockPanel::showComputerClock(const ClockTexts &texts)
{
    showTexts(texts);
    m_shownCurrent = texts;
    const auto wire = clockWireFromTexts(texts);
    m_weekdayClock = refusalOf(wire) ? std::nullopt : std::optional(std::get<ClockWire>(wire));
}

void ClockPanel::writeClock()
{
    ClockTexts texts;
    for (int i = 0; i < ClockBoxCount; ++i)
        texts[std::size_t(i)] = m_txtTime[std::size_t(i)]->text();
    if (m_shownCurrent && texts == *m_shownCurrent) {
        texts = clockTextsFromDateTime(m_context.clock.now());
        showComputerClock(texts);
    }
    const auto checked = clockWireFromTexts(texts, m_weekdayClock);
    if (const Refusal *refused = refusalOf(checked)) {
        m_context.dialogs.notice(refused->text);
        m_txtTime[std::size_t(refused->field)]->setFocus();
        return;
    }
    sendParameter(m_context.link, ClockWrite, clockValue(std::get<ClockWire>(checked)));
}

void ClockPanel::clockReply(const QByteArray &rxBytes)
{
    if (const std::optional<ClockWire> clock = decodeClockReply(rxBytes)) {
        showTexts(clockTextsFromWire(*clock));
        m_shownCurrent.reset();
        m_weekdayClock = *clock;
    }
}

} // namespace vetrel
