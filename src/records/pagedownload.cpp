/*
 * Reads pages of the record memory, singly or as a run, and decides how far a run goes on. The
 * start functions turn a range, a pointer or a plan into a first and last page and meet in
 * startRun(), which resets the run's state. Replies come to deliver(), which, given a record count
 * as target, collects the page text, counts the records at the last page and extends the run by a
 * page while they fall short. readAllText() puts the resulting report into words.
 */
#include "records/pagedownload.h"

#include "core/recordmemory.h"

#include <algorithm>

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
    return startRun(first, last, 0);
}

std::optional<Refusal> PageDownload::startRun(int first, int last, int target, int skipBytes)
{
    if (std::optional<Refusal> busy = busyRefusal())
        return busy;
    if (first < 1 || last > PageCount || first > last)
        return Refusal{pageLimitText()};
    if (!enterRun(QStringLiteral("读取所有页")))
        return busyRefusal();
    // Target 0 means a plain range, for which deliver() collects and counts nothing. A skip of 0
    // is a real offset, a pointer on a page boundary, so a negative value marks the other runs.
    // All this is set after enterRun() succeeds, so a refused start leaves the last report
    // readable.
    m_target = std::max(0, target);
    m_skip = skipBytes;
    m_newOnly = skipBytes >= 0;
    m_runText.clear();
    m_report = ReadAllReport{0, -1, m_target, false};
    startItems(first, last);
    return std::nullopt;
}

std::optional<Refusal> PageDownload::startReadAll(double pointer, int recordCount)
{
    if (std::optional<Refusal> busy = busyRefusal())
        return busy;
    // With pointer 0 and a count of 5000 the run begins as page 1 to 1, and deliver() extends it
    // page by page.
    if (pointer == 0 && recordCount > 0)
        return startRun(1, 1, recordCount);
    const std::variant<int, Refusal> total = pageTotalForPointer(pointer);
    if (const Refusal *refusal = std::get_if<Refusal>(&total))
        return *refusal;
    return startRun(1, std::get<int>(total), recordCount);
}

std::optional<Refusal> PageDownload::startNewRecords(const NewRecordsPlan &plan)
{
    // A plan for the whole memory is not turned into a read-all here; the caller has to call
    // startReadAll() for that.
    if (plan.whole)
        return Refusal{readCountAndPointerFirst()};
    return startRun(plan.firstPage, plan.lastPage, plan.newRecords, std::clamp(plan.skipBytes, 0, PageSize - 1));
}

QString PageDownload::readAllText() const
{
    const ReadAllReport &r = m_report;
    if (m_newOnly) {
        // A plan with no new records gives target 0: its pages are still read, but deliver() does
        // not count, so found stays at -1.
        if (r.found < 0)
            return QStringLiteral("下载新记录：记录总数没有增加");
        if (!r.shortfall())
            return QStringLiteral("下载新记录：记录指针后找到%1条记录").arg(r.found);
        return QStringLiteral("警告：下载新记录只找到%1条新记录，少于记录总数增加的%2条（已读取%3页）")
            .arg(r.found)
            .arg(r.count)
            .arg(receivedCount());
    }
    if (r.found < 0)
        return QStringLiteral("读取所有记录：已读取%1页，记录总数%2条").arg(r.pages).arg(r.count);
    if (!r.shortfall())
        return QStringLiteral("读取所有记录：已读取%1页，找到%2条记录，记录总数%3条")
            .arg(r.pages)
            .arg(r.found)
            .arg(r.count);
    const QString where =
        r.erasedEnd ? QStringLiteral("第%1页为空白页").arg(r.pages) : QStringLiteral("已读到第%1页").arg(r.pages);
    return QStringLiteral("警告：读取所有记录只找到%1条记录，少于记录总数%2条（已读取%3页，%4）")
        .arg(r.found)
        .arg(r.count)
        .arg(r.pages)
        .arg(where);
}

std::optional<Refusal> PageDownload::startForPointer(double pointer)
{
    if (std::optional<Refusal> busy = busyRefusal())
        return busy;
    const std::variant<int, Refusal> total = pageTotalForPointer(pointer);
    if (const Refusal *refusal = std::get_if<Refusal>(&total))
        return *refusal;
    // No target is passed on, so the run ends at the pointer's page whatever the record count
    // says.
    return start(1, std::get<int>(total));
}

CommandLink::Request PageDownload::requestFor(qint64 item)
{
    CommandLink::Request request = pageReadCommand(int(item)).linkRequest();
    // The same flag goes to decodePageReply() in deliver(), so that the link and the decoder agree
    // on whether a CRC is expected.
    request.checkCrc = m_checkCrc;
    return request;
}

bool PageDownload::deliver(qint64 item, const QByteArray &rxBytes)
{
    const std::optional<PageReply> page = decodePageReply(rxBytes, m_checkCrc);
    if (!page)
        return false;
    emit pageReceived(int(item), *page);
    // running() is asked after the signal, since a slot may have stopped the run. It also keeps
    // single reads out, as m_target holds its value after a run.
    if (m_target > 0 && running()) {
        // The text of the whole run is kept, since a record may begin in one page and end in the
        // next; counting page by page would miss it.
        m_runText += page->chunk;
        m_report.pages = int(receivedCount());
        // At the last page of the run: go on while the count says more.
        if (item >= lastItem() && m_counter) {
            // The byte after the last page is none of the memory's: a record
            // it would end is not whole yet.
            m_report.found = m_counter(withoutPageTrailer(m_skip >= 0 ? newRecordsView(m_runText, m_skip) : m_runText));
            const QByteArray data = rxBytes.mid(PageDataStart, PageSize);
            // Erased means a full 256 bytes of FF; a shorter reply does not pass for an erased
            // page.
            const bool erased = data.size() == PageSize && data.count(char(0xFF)) == PageSize;
            m_report.erasedEnd = erased && m_report.found < m_target;
            // Moving the end by one page makes the next reply the last again, so this check
            // repeats. If 990 of 1000 records are found by page 40, page 41 is asked for; page 512
            // is the limit.
            if (m_report.found < m_target && !erased && item < PageCount)
                extendLast(item + 1);
        }
    }
    return true;
}

QString PageDownload::noReplyMessage(qint64 item, bool portClosed, const QString &fault) const
{
    // tries() includes the first request, so 4 tries are reported as 3 repeats. A closed port is
    // named ahead of a faulty reply, and silence is what remains.
    const QString summary = receivedSummary(QStringLiteral("页"), QStringLiteral("尚未收到任何一页"));
    if (portClosed)
        return QStringLiteral("串口未打开，第%1页无法发出（已重试%2次），读取已停止；%3")
            .arg(item)
            .arg(tries() - 1)
            .arg(summary);
    if (!fault.isEmpty())
        return QStringLiteral("第%1页的应答有误（%2，已重试%3次），读取已停止；%4")
            .arg(item)
            .arg(fault)
            .arg(tries() - 1)
            .arg(summary);
    return QStringLiteral("第%1页没有应答（已重试%2次），读取已停止；%3").arg(item).arg(tries() - 1).arg(summary);
}

} // namespace vetrel
