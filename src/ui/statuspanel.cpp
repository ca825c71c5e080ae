#include "ui/statuspanel.h"

#include "ui/elidedlabel.h"
#include "ui/trafficlog.h"
#include "ui/widgets.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSizePolicy>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vetrel {

StatusPanel::StatusPanel(CommandLink &link, Dialogs &dialogs, Clock &clock, const QDir &programDir, QWidget *parent)
    : QObject(parent), m_frame(makeFrame(parent, "Frame1", QStringLiteral("命令执行状态")))
{
    m_tabs = new QTabWidget(m_frame);
    m_tabs->setObjectName(QStringLiteral("tabStatus"));

    auto *current = new QWidget;
    m_txtCommand = new QLineEdit(current);
    m_txtCommand->setObjectName(QStringLiteral("txtCommand"));
    m_txtCommand->setReadOnly(true);
    m_txtState = new QPlainTextEdit(current);
    m_txtState->setObjectName(QStringLiteral("txtState"));
    m_txtState->setReadOnly(true);
    m_txtState->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtState->setMinimumHeight(40);
    auto *grid = new QGridLayout(current);
    grid->addWidget(makeLabel(current, QStringLiteral("发送命令:")), 0, 0);
    grid->addWidget(m_txtCommand, 0, 1);
    grid->addWidget(m_txtState, 1, 0, 1, 2);
    m_tabs->addTab(current, QStringLiteral("收发数据"));

    m_trafficLog = new TrafficLog(link, dialogs, clock, programDir);
    m_tabs->addTab(m_trafficLog, QStringLiteral("通信记录"));

    auto *layout = new QVBoxLayout(m_frame);
    layout->addWidget(m_tabs);
    // The splitter may shrink the panel to its caption; the contents are
    // hidden then rather than squeezed over each other.
    m_frame->setMinimumHeight(collapsedHeight());
    m_frame->installEventFilter(this);

    m_statusLine = new ElidedLabel(Qt::ElideRight, parent);
    m_statusLine->setObjectName(QStringLiteral("lblCommandStatus"));
    // A long line must not widen the window; the tooltip shows all of it.
    m_statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    connect(&link, &CommandLink::commandSent, m_txtCommand,
            [this](const QString &commandHex) { m_txtCommand->setText(commandHex); });
    connect(&link, &CommandLink::receivedTextChanged, m_txtState,
            [this](const QString &text) { m_txtState->setPlainText(text); });
    connect(&link, &CommandLink::reported, m_statusLine, [this](const LinkReport &report) { showReport(report); });
    // What the line said about the last command no longer holds once the
    // port changed ("串口未打开，命令未发送" after the port reopened). The
    // port's own text is on the right of the bar, where a long reason is
    // cut short; what the user can do about a port that would not open
    // (join the dialout group) is said here as well.
    const Transport &transport = link.transport();
    connect(&transport, &Transport::stateChanged, m_statusLine, [this, &transport](bool open) {
        if (open) {
            showLine(QStringLiteral("串口已打开，可以发送命令"), false);
            return;
        }
        const QString reason = transport.failureReason();
        showLine(reason.isEmpty() ? QStringLiteral("串口已关闭，命令不会发送")
                                  : QStringLiteral("串口未打开：%1").arg(reason),
                 true);
    });
}

int StatusPanel::collapsedHeight() const
{
    QStyleOptionGroupBox option;
    option.initFrom(m_frame);
    option.text = m_frame->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.lineWidth = 1;
    const QRect label =
        m_frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, m_frame);
    return label.bottom() + 1 + m_frame->fontMetrics().height() / 2 + 2;
}

bool StatusPanel::collapsed() const
{
    return m_tabs->isHidden();
}

bool StatusPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_frame && event->type() == QEvent::Resize)
        fitContents();
    return QObject::eventFilter(watched, event);
}

void StatusPanel::fitContents()
{
    const int needed = collapsedHeight() + m_tabs->minimumSizeHint().height();
    m_tabs->setVisible(m_frame->height() >= needed);
}

void StatusPanel::showReport(const LinkReport &report)
{
    showLine(report.text(), report.failed());
}

void StatusPanel::showLine(const QString &text, bool fault)
{
    m_statusLine->setText(text);
    m_statusLine->setToolTip(text);
    QPalette palette = m_statusLine->palette();
    palette.setColor(QPalette::WindowText, fault ? QColor(Qt::red) : m_frame->palette().color(QPalette::WindowText));
    m_statusLine->setPalette(palette);
}

} // namespace vetrel
