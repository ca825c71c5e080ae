#include "ui/trafficlog.h"

#include "core/safesave.h"
#include "link/frame.h"
#include "ui/widgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace vetrel {

TrafficLog::TrafficLog(CommandLink &link, Dialogs &dialogs, Clock &clock, const QDir &programDir, QWidget *parent)
    : QWidget(parent), m_dialogs(dialogs), m_clock(clock), m_programDir(programDir)
{
    setObjectName(QStringLiteral("TrafficLog"));
    m_view = new QPlainTextEdit(this);
    m_view->setObjectName(QStringLiteral("txtTraffic"));
    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_view->setMaximumBlockCount(MaxLines);
    m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_view->setMinimumHeight(40);
    auto *clear = makeButton(this, "cmdTrafficClear", QStringLiteral("清除"));
    auto *save = makeButton(this, "cmdTrafficSave", QStringLiteral("保存"));

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(clear);
    buttons->addWidget(save);
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    connect(clear, &QPushButton::clicked, this, [this] { cmdTrafficClear_Click(); });
    connect(save, &QPushButton::clicked, this, [this] { cmdTrafficSave_Click(); });
    connect(&link, &CommandLink::traffic, this, &TrafficLog::append);
}

QString TrafficLog::line(const QDateTime &time, const TrafficEntry &entry)
{
    QStringList parts{time.toString(QStringLiteral("HH:mm:ss.zzz")), directionText(entry.direction)};
    if (!entry.bytes.isEmpty())
        parts << RenderReceived(entry.bytes).trimmed();
    if (!entry.outcome.isEmpty())
        parts << entry.outcome;
    return parts.join(QStringLiteral("  "));
}

void TrafficLog::append(const TrafficEntry &entry)
{
    m_view->appendPlainText(line(m_clock.now(), entry));
}

QString TrafficLog::text() const
{
    return m_view->toPlainText();
}

int TrafficLog::lineCount() const
{
    return m_view->document()->isEmpty() ? 0 : m_view->document()->blockCount();
}

void TrafficLog::cmdTrafficClear_Click()
{
    m_view->clear();
}

void TrafficLog::cmdTrafficSave_Click()
{
    const QString suggested =
        m_programDir.filePath(m_clock.now().toString(QStringLiteral("'通信记录-'yyyyMMdd-HHmmss'.txt'")));
    const QString path = m_dialogs.saveFile(
        {QStringLiteral("保存通信记录"), suggested, QStringLiteral("文本文件 (*.txt);;所有文件 (*)")});
    if (path.isEmpty())
        return;
    QByteArray content;
    if (lineCount() > 0) {
        for (QTextBlock block = m_view->document()->begin(); block.isValid(); block = block.next())
            content += block.text().toUtf8() + "\r\n";
    }
    const QString failure = safeSave(path, content, {m_programDir.absolutePath()});
    if (!failure.isEmpty()) {
        m_dialogs.show(
            {QStringLiteral("通信记录保存失败：%1").arg(failure), QStringLiteral("系统提示"), MessageIcon::Warning});
        return;
    }
    m_dialogs.notice(QStringLiteral("通信记录已保存到 %1").arg(path));
}

} // namespace vetrel
