#include "records/pagedownload.h"

namespace vetrel {

PageDownload::PageDownload(CommandLink &link, Options options, QObject *parent)
    : RequestRun(link, Command::Page, options.timing, parent), m_checkCrc(options.checkCrc)
{
}

std::variant<SendResult, Refusal> PageDownload::readPage(qint64 page)
{
    if (std::optional<Refusal> busy = busyRefusal())
        return *busy;
    const std::variant<int, Refusal> checked = pageToRead(page);
    if (const Refusal *refusal = std::get_if<Refusal>(&checked))
        return *refusal;
    return sendSingle(std::get<int>(checked));
}

std::optional<Refusal> PageDownload::start(int first, int last)
{
    if (std::optional<Refusal> busy = busyRefusal())
        return busy;
    if (first < 1 || last > PageCount || first > last)
        return Refusal{pageLimitText()};
    if (!enterRun(QStringLiteral("读取所有页")))
        return busyRefusal();
    startItems(first, last);
    return std::nullopt;
}

std::optional<Refusal> PageDownload::startForPointer(double pointer)
{
    if (std::optional<Refusal> busy = busyRefusal())
        return busy;
    const std::variant<int, Refusal> total = pageTotalForPointer(pointer);
    if (const Refusal *refusal = std::get_if<Refusal>(&total))
        return *refusal;
    return start(1, std::get<int>(total));
}

CommandLink::Request PageDownload::requestFor(qint64 item)
{
    CommandLink::Request request = pageReadCommand(int(item)).linkRequest();
    request.checkCrc = m_checkCrc;
    return request;
}

bool PageDownload::deliver(qint64 item, const QByteArray &rxBytes)
{
    const std::optional<PageReply> page = decodePageReply(rxBytes, m_checkCrc);
    if (!page)
        return false;
    emit pageReceived(int(item), *page);
    return true;
}

QString PageDownload::noReplyMessage(qint64 item, bool portClosed, const QString &fault) const
{
    const QString summary = receivedSummary(QStringLiteral("页"), QStringLiteral("尚未收到任何一页"));
    if (portClosed)
        return QStringLiteral("串口未打开，第%1页无法发出（已重试%2次），读取已停止；%3")
            .arg(item)
            .arg(timing().retries)
            .arg(summary);
    if (!fault.isEmpty())
        return QStringLiteral("第%1页的应答有误（%2，已重试%3次），读取已停止；%4")
            .arg(item)
            .arg(fault)
            .arg(timing().retries)
            .arg(summary);
    return QStringLiteral("第%1页没有应答（已重试%2次），读取已停止；%3").arg(item).arg(timing().retries).arg(summary);
}

} // namespace vetrel
