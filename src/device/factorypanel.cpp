#include "device/factorypanel.h"

#include "core/boxvalue.h"
#include "ui/widgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vetrel {

FactoryPanel::FactoryPanel(PanelContext &context, QWidget *parent) : QObject(parent), m_context(context)
{
    m_frame = makeFrame(parent, "fraProductInfo", QStringLiteral("仪器出厂设置"));
    QGroupBox *frame = m_frame;
    frame->setVisible(false);
    for (int i = 0; i < FactoryBoxCount; ++i) {
        m_txtProductTime[std::size_t(i)] =
            makeBox(frame, QStringLiteral("txtProductTime_%1").arg(i), QStringLiteral("0"));
        m_txtProductTime[std::size_t(i)]->setMaximumWidth(i == 3 ? 72 : 48);
    }
    auto *fields = new QHBoxLayout;
    const QString dateLabels[] = {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日")};
    for (int i = 0; i < 3; ++i) {
        fields->addWidget(m_txtProductTime[std::size_t(i)]);
        fields->addWidget(makeLabel(frame, dateLabels[i]));
    }
    fields->addSpacing(16);
    fields->addWidget(makeLabel(frame, QStringLiteral("出厂编号")));
    fields->addWidget(m_txtProductTime[3]);
    fields->addStretch(1);

    // One row, so that showing the panel takes little from the others.
    auto *read = makeButton(frame, "CmdReadProductInfo", QStringLiteral("读出厂日期"));
    auto *write = makeButton(frame, "CmdWriteProductInfo", QStringLiteral("写出厂日期"));
    auto *current = makeButton(frame, "CmdCurrentDate", QStringLiteral("当前日期"));
    fields->addWidget(read);
    fields->addWidget(current);
    fields->addWidget(write);
    (new QVBoxLayout(frame))->addLayout(fields);

    connect(read, &QPushButton::clicked, this, [this] { readFactoryInfo(); });
    connect(write, &QPushButton::clicked, this, [this] { writeFactoryInfo(); });
    connect(current, &QPushButton::clicked, this, [this] { fillTodayAsFactoryDate(); });
    context.link.registerHandler(FactoryRead.reply.pendingCommand, this,
                                 [this](const Reply &reply) { factoryReply(reply.bytes); });
}

void FactoryPanel::showTexts(const FactoryTexts &texts)
{
    for (int i = 0; i < FactoryBoxCount; ++i)
        m_txtProductTime[std::size_t(i)]->setText(texts[std::size_t(i)]);
}

void FactoryPanel::readFactoryInfo()
{
    sendParameter(m_context.link, FactoryRead);
}

void FactoryPanel::fillTodayAsFactoryDate()
{
    showTexts(factoryTextsFromDate(m_context.clock.now().date()));
}

void FactoryPanel::writeFactoryInfo()
{
    // The recorder's factory data are a service technician's to write.
    if (!m_context.loginGranted())
        return;
    std::array<std::optional<double>, FactoryBoxCount> leading;
    for (int i = 0; i < FactoryBoxCount; ++i)
        leading[std::size_t(i)] = leadingNumber(m_txtProductTime[std::size_t(i)]->text());
    const Checked<FactoryInfo> checked = checkFactoryInfo(leading);
    if (const auto *refusal = refusalOf(checked)) {
        m_context.dialogs.notice(refusal->text);
        return;
    }
    sendParameter(m_context.link, FactoryWrite, factoryValue(std::get<FactoryInfo>(checked)));
}

void FactoryPanel::factoryReply(const QByteArray &rxBytes)
{
    if (const std::optional<FactoryInfo> info = decodeFactoryReply(rxBytes))
        showTexts(factoryTexts(*info));
}

} // namespace vetrel
