#include "app/portpanel.h"

#include "ui/boxvalue.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace vetrel {

namespace {

constexpr int PortEntries = 25;
constexpr int StartupComparedEntries = 21;

QComboBox *makeCombo(QWidget *parent, const char *name, const QStringList &items, const QString &text)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
    return combo;
}

} // namespace

int selectedEntry(const QComboBox *combo)
{
    const int index = combo->currentIndex();
    return index >= 0 && combo->itemText(index) == combo->currentText() ? index : -1;
}

PortPanel::PortPanel(PanelContext &context, QWidget *parent)
    : QObject(parent), m_context(context), m_frame(makeFrame(parent, "Frame5", QStringLiteral("串口设置"))),
      m_portNumber(context.settings.portNumber), m_baudRate(context.settings.baudRate)
{
    QGroupBox *frame = m_frame;
    QStringList ports;
    for (int i = 1; i <= PortEntries; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    m_combo1 = makeCombo(frame, "Combo1", ports, QStringLiteral("COM4"));
    m_combo2 = makeCombo(frame, "Combo2", {QStringLiteral("9600"), QStringLiteral("19200")}, QStringLiteral("19200"));
    m_cmdCom = makeButton(frame, "cmdCom", QStringLiteral("保存设置"));

    auto *grid = new QGridLayout(frame);
    grid->addWidget(makeLabel(frame, QStringLiteral("串口号")), 0, 0);
    grid->addWidget(m_combo1, 0, 1);
    grid->addWidget(makeLabel(frame, QStringLiteral("波特率")), 1, 0);
    grid->addWidget(m_combo2, 1, 1);
    grid->addWidget(m_cmdCom, 2, 0, 1, 2);

    connect(m_combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(m_cmdCom, &QPushButton::clicked, this, [this] { cmdCom_Click(); });
}

void PortPanel::selectStored()
{
    for (int i = 0; i < m_combo2->count(); ++i) {
        if (int(leadingValue(m_combo2->itemText(i))) == m_baudRate) {
            m_combo2->setCurrentIndex(i);
            break;
        }
    }
    const QString stored = QStringLiteral("COM%1").arg(m_portNumber);
    for (int i = 0; i < StartupComparedEntries; ++i) {
        if (m_combo1->itemText(i) == stored) {
            m_combo1->setCurrentIndex(i);
            Combo1_Click();
            return;
        }
    }
}

bool PortPanel::closeForChange()
{
    Transport &transport = m_context.link.transport();
    if (transport.portOpen())
        transport.close();
    return !transport.portOpen();
}

void PortPanel::showPortInUse()
{
    m_context.dialogs.show(
        {QStringLiteral("所选的串行端口已被其他设备所使用!"), QStringLiteral("系统提示"), MessageIcon::Warning});
}

void PortPanel::Combo1_Click()
{
    Transport &transport = m_context.link.transport();
    const bool closed = closeForChange();
    transport.setCommPort(selectedEntry(m_combo1) + 1);
    if (!closed) {
        showPortInUse();
        return;
    }
    // A failure to open is not a message here; the status line gives the
    // reason and the lamps show it at the next command.
    transport.open();
    m_context.link.openOnComm();
    m_context.session.setPortReady(true);
}

void PortPanel::cmdCom_Click()
{
    Transport &transport = m_context.link.transport();
    const bool closed = closeForChange();
    transport.setCommPort(selectedEntry(m_combo1) + 1);
    m_portNumber = qint16(transport.commPort());
    const int baudEntry = selectedEntry(m_combo2);
    m_baudRate = qint16(leadingValue(m_combo2->itemText(baudEntry < 0 ? 0 : baudEntry)));
    transport.setSettings(QStringLiteral("%1,N,8,1").arg(m_baudRate));
    if (!closed) {
        showPortInUse();
        return;
    }
    transport.open();
    m_context.link.openOnComm();
    m_context.session.setPortReady(true);

    const QString failure = saveCommSet(m_context.programDir, m_portNumber, m_baudRate);
    if (!failure.isEmpty()) {
        m_context.dialogs.show(
            {QStringLiteral("串口设置保存失败：%1").arg(failure), QStringLiteral("系统提示"), MessageIcon::Warning});
        return;
    }
    m_context.dialogs.notice(QStringLiteral("串口设置保存成功"));
}

} // namespace vetrel
