#include "device/clockpanel.h"

#include "ui/widgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vetrel {

ClockPanel::ClockPanel(PanelContext &context, QGroupBox *frame) : QObject(frame), m_context(context)
{
    for (int i = 0; i < ClockBoxCount; ++i) {
        m_txtTime[std::size_t(i)] = makeBox(frame, QStringLiteral("txtTime_%1").arg(i), QString());
        m_txtTime[std::size_t(i)]->setMaximumWidth(48);
    }
    auto *fields = new QHBoxLayout;
    const std::pair<ClockBox, QString> shown[] = {
        {Year, QStringLiteral("年")}, {Month, QStringLiteral("月")},  {Day, QStringLiteral("日")},
        {Hour, QStringLiteral("时")}, {Minute, QStringLiteral("分")}, {Second, QStringLiteral("秒")},
    };
    for (const auto &[box, label] : shown) {
        fields->addWidget(m_txtTime[std::size_t(box)]);
        fields->addWidget(makeLabel(frame, label));
    }
    // The weekday travels with the clock but is not shown.
    m_txtTime[Weekday]->setVisible(false);
    fields->addWidget(m_txtTime[Weekday]);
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

    connect(read, &QPushButton::clicked, this, [this] { cmdTimeRead_Click(); });
    connect(current, &QPushButton::clicked, this, [this] { cmdCurrent_Click(); });
    connect(write, &QPushButton::clicked, this, [this] { cmdTimeWrite_Click(); });
    context.link.registerHandler(PendingClockRead, this, [this](const QByteArray &rxBytes) { clockReply(rxBytes); });
}

void ClockPanel::showTexts(const ClockTexts &texts)
{
    for (int i = 0; i < ClockBoxCount; ++i)
        m_txtTime[std::size_t(i)]->setText(texts[std::size_t(i)]);
}

void ClockPanel::cmdTimeRead_Click()
{
    CommandLink &link = m_context.link;
    link.beginCommand(PendingClockRead);
    link.send({clockReadRequest(), -1, ClockReadInputLimit, ClockReplyThreshold, Lamp::Connected});
}

void ClockPanel::cmdCurrent_Click()
{
    showTexts(clockTextsFromDateTime(m_context.clock.now()));
}

void ClockPanel::cmdTimeWrite_Click()
{
    ClockTexts texts;
    for (int i = 0; i < ClockBoxCount; ++i)
        texts[std::size_t(i)] = m_txtTime[std::size_t(i)]->text();
    const auto checked = clockWireFromTexts(texts);
    if (const auto *refused = std::get_if<ClockRefusal>(&checked)) {
        m_context.dialogs.notice(refused->message);
        m_txtTime[std::size_t(refused->box)]->setFocus();
        return;
    }
    CommandLink &link = m_context.link;
    // No handler acts on the reply to a write; it is only shown.
    link.beginCommand(0);
    link.send({clockWriteRequest(std::get<ClockWire>(checked)), -1, ClockWriteInputLimit, ClockReplyThreshold,
               Lamp::Connected});
}

void ClockPanel::clockReply(const QByteArray &rxBytes)
{
    if (const std::optional<ClockWire> clock = decodeClockReply(rxBytes))
        showTexts(clockTextsFromWire(*clock));
}

} // namespace vetrel
