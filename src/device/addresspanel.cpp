#include "device/addresspanel.h"

#include "core/boxvalue.h"
#include "device/addressframes.h"
#include "ui/widgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vetrel {

AddressPanel::AddressPanel(PanelContext &context, QWidget *parent) : QObject(parent), m_context(context)
{
    m_frame = makeFrame(parent, "fraDeviceId", QStringLiteral("设备ID修改操作"));
    QGroupBox *frame = m_frame;
    m_txtCurrentAdd = makeBox(frame, QStringLiteral("txtCurrentAdd"), QStringLiteral("0"));
    m_txtSetID[0] = makeBox(frame, QStringLiteral("txtSetID_0"), QString::number(context.settings.defaultAddress));
    m_txtSetID[1] = makeBox(frame, QStringLiteral("txtSetID_1"), QStringLiteral("1"));
    for (QLineEdit *box : {m_txtCurrentAdd, m_txtSetID[0], m_txtSetID[1]})
        box->setMaximumWidth(56);
    auto *read = makeButton(frame, "cmdReadAdd", QStringLiteral("读取"));
    auto *change = makeButton(frame, "cmdChangeID", QStringLiteral("修改"));

    auto *grid = new QGridLayout(frame);
    grid->addWidget(makeLabel(frame, QStringLiteral("地址：")), 0, 0);
    grid->addWidget(m_txtCurrentAdd, 0, 1);
    grid->addWidget(read, 0, 4);
    // "将地址 [current] 改为 [new]"
    grid->addWidget(makeLabel(frame, QStringLiteral("将地址")), 1, 0);
    grid->addWidget(m_txtSetID[0], 1, 1);
    grid->addWidget(makeLabel(frame, QStringLiteral("改为")), 1, 2);
    grid->addWidget(m_txtSetID[1], 1, 3);
    grid->addWidget(change, 1, 4);
    grid->setColumnStretch(5, 1);

    connect(read, &QPushButton::clicked, this, [this] { readAddress(); });
    connect(change, &QPushButton::clicked, this, [this] { writeAddress(); });
    context.link.registerHandler(AddressRead.reply.pendingCommand, this,
                                 [this](const Reply &reply) { addressReply(reply.bytes); });
}

void AddressPanel::readAddress()
{
    sendParameter(m_context.link, AddressRead);
}

void AddressPanel::writeAddress()
{
    const Checked<std::uint8_t> current = checkCurrentAddress(leadingNumber(m_txtSetID[0]->text()));
    const Checked<std::uint8_t> next = checkNewAddress(leadingNumber(m_txtSetID[1]->text()));
    for (const auto &[checked, box] : {std::pair{&current, m_txtSetID[0]}, std::pair{&next, m_txtSetID[1]}}) {
        if (const auto *refusal = refusalOf(*checked)) {
            m_context.dialogs.notice(refusal->text);
            box->setFocus();
            return;
        }
    }
    sendRequest(m_context.link, AddressChangeWait,
                addressChangeRequest(std::get<std::uint8_t>(current), std::get<std::uint8_t>(next)));
}

void AddressPanel::addressReply(const QByteArray &rxBytes)
{
    if (const std::optional<std::uint8_t> address = decodeAddressReply(rxBytes))
        m_txtCurrentAdd->setText(QString::number(*address));
}

} // namespace vetrel
