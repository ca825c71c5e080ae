#include "app/newrecordsdownload.h"

#include "app/archivefeed.h"
#include "device/parametercommand.h"
#include "link/linkreport.h"
#include "link/replycheck.h"
#include "records/pagepanel.h"

#include <QSysInfo>
#include <algorithm>
#include <utility>

namespace vetrel {

NewRecordsDownload::NewRecordsDownload(PanelContext &context, PagePanel &pages, ArchiveFeed &feed, QObject *parent)
    : QObject(parent), m_context(context), m_pages(pages), m_feed(feed)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] { timedOut(); });
    connect(&m_context.link, &CommandLink::replyReceived, this,
            [this](const QByteArray &rx, Command pending) { replyReceived(rx, pending); });
    // replyReceived carries sound replies only. A damaged count or pointer
    // would plan the wrong pages and be kept as this download's: the link's
    // verdict ends the download with its fault named, not a time-out later.
    connect(&m_context.link, &CommandLink::reported, this, [this](const LinkReport &report) {
        if (m_step == Step::CountPointer && report.kind == LinkReport::Kind::Reply && !report.late &&
            !report.verdict.sound())
            endBeforePages(
                QStringLiteral("下载新记录：记录总数及记录指针的应答有误（%1）").arg(verdictText(report.verdict)));
    });
    connect(&pages, &PagePanel::downloadNewClicked, this, [this] { downloadNewRecords(); });
    // After the window's own line for the store: the number of new
    // records first, where a narrow status line still shows it.
    connect(&feed, &ArchiveFeed::stored, this, [this](const QString &, const StoreResult &result) {
        if (!std::exchange(m_storing, false))
            return;
        const PageDownload &download = m_pages.download();
        QString text = QStringLiteral("下载新记录：新记录 %1 条，已读取第 %2 页到第 %3 页，已存入记录档案")
                           .arg(result.recordsAdded)
                           .arg(download.firstItem())
                           .arg(download.lastItem());
        if (download.readAllReport().shortfall())
            text = download.readAllText() + QStringLiteral("；") + text;
        emit notice(text);
    });
    connect(&feed, &ArchiveFeed::failed, this, [this] { m_storing = false; });
    connect(&pages.download(), &PageDownload::pageReceived, this, [this](int, const PageReply &reply) {
        if (m_step == Step::Pages)
            m_runText += reply.chunk;
    });
    connect(&pages.download(), &RequestRun::ended, this, [this](RequestRun::End end) {
        if (m_step == Step::Pages)
            pagesEnded(end);
    });
}

void NewRecordsDownload::downloadNewRecords()
{
    if (busy())
        return;
    if (const std::optional<Refusal> refusal = m_pages.download().busyRefusal()) {
        m_context.dialogs.show(Message{refusal->text, refusal->title});
        return;
    }
    // The line is held from the count read to the page run, which takes
    // it over: a command sent by hand in between would take the factory
    // reply for its own, and the download would be filed by address alone.
    if (!m_context.link.claimLine(this, QStringLiteral("下载新记录"))) {
        m_context.dialogs.show(Message{lineBusyText()});
        return;
    }
    // The count and pointer panel takes the reply into its boxes as well,
    // so that a read-all that follows reads for them.
    CommandLink::Request request = countPointerReadCommand().linkRequest();
    request.marksStale = true;
    const SendOutcome sent = m_context.link.request(request, this);
    if (sent == SendOutcome::WriteFailed)
        m_context.dialogs.notice(checkHardwareText());
    if (sent != SendOutcome::Written) {
        m_context.link.releaseLine(this);
        return;
    }
    m_step = Step::CountPointer;
    // The link's own time-out and a margin for the reply's last bytes.
    m_wait.start(m_context.link.replyTimeout() + 500);
}

void NewRecordsDownload::replyReceived(const QByteArray &rxBytes, Command pending)
{
    if (m_step == Step::CountPointer && pending == Command::CountPointer) {
        const std::optional<CountPointerReply> read = decodeCountPointerReply(rxBytes);
        if (!read)
            return;
        m_read = *read;
        m_address = std::uint8_t(rxBytes[0]);
        readFactory();
    } else if (m_step == Step::Factory && pending == FactoryRead.reply.pendingCommand) {
        if (const std::optional<FactoryInfo> made = decodeFactoryReply(rxBytes))
            plan(made);
    }
}

void NewRecordsDownload::timedOut()
{
    if (m_step == Step::CountPointer)
        endBeforePages(QStringLiteral("下载新记录：读取记录总数及记录指针没有应答"));
    else if (m_step == Step::Factory)
        plan(std::nullopt);
}

void NewRecordsDownload::stop()
{
    if (m_step == Step::CountPointer || m_step == Step::Factory)
        endBeforePages(QStringLiteral("下载新记录已停止；尚未收到任何一页"));
}

void NewRecordsDownload::endBeforePages(const QString &text)
{
    m_wait.stop();
    m_step = Step::Idle;
    m_context.link.releaseLine(this);
    emit notice(text);
}

void NewRecordsDownload::readFactory()
{
    m_step = Step::Factory;
    if (m_context.link.request(linkRequest(FactoryRead), this) != SendOutcome::Written) {
        plan(std::nullopt);
        return;
    }
    m_wait.start(m_context.link.replyTimeout() + 500);
}

void NewRecordsDownload::plan(const std::optional<FactoryInfo> &made)
{
    m_wait.stop();
    m_step = Step::Idle;
    // The page run claims the line next, before any click can come.
    m_context.link.releaseLine(this);
    m_identity = recorderIdentity(m_address, made);
    m_recorderId = 0;
    std::optional<EarlierDownload> earlier;
    QString error;
    if (const std::unique_ptr<ArchiveStore> store = ArchiveStore::openChosen(m_context.programDir, &error)) {
        if (const std::optional<qint64> id = store->findRecorder(m_identity, &error)) {
            m_recorderId = *id;
            if (const std::optional<ArchivedDownload> last = store->lastCountedDownload(*id, &error))
                earlier = EarlierDownload{last->recordCount, last->recordPointer, last->lastPage};
        }
    }
    // Without the archive nothing tells what is new: all of it is.
    if (!error.isEmpty())
        m_context.dialogs.notice(error);
    m_plan = planNewRecords(earlier, m_read);
    if (m_plan.whole) {
        readWhole(m_plan.reason);
        return;
    }
    m_context.memory.clear();
    m_runText.clear();
    if (const std::optional<Refusal> refusal = m_pages.startNewRecords(m_plan)) {
        m_context.dialogs.show(Message{refusal->text, refusal->title});
        return;
    }
    m_step = Step::Pages;
    emit notice(QStringLiteral("下载新记录：上次下载后记录总数增加 %1 条，读取第 %2 页到第 %3 页")
                    .arg(m_plan.newRecords)
                    .arg(m_plan.firstPage)
                    .arg(m_plan.lastPage));
}

void NewRecordsDownload::readWhole(const QString &reason)
{
    m_step = Step::Idle;
    if (m_read.count <= 0 && m_read.pointer <= 0) {
        emit notice(QStringLiteral("下载新记录：记录仪中没有记录"));
        return;
    }
    // The page view holds this download alone, as the archive gets it.
    m_context.memory.clear();
    if (const std::optional<Refusal> refusal = m_pages.startReadAll()) {
        m_context.dialogs.show(Message{refusal->text, refusal->title});
        return;
    }
    emit notice(QStringLiteral("下载新记录：读取全部记录（%1）").arg(reason));
}

void NewRecordsDownload::pagesEnded(RequestRun::End end)
{
    m_step = Step::Idle;
    if (end != RequestRun::End::Finished)
        return; // the page panel says how it ended
    // The records of the first page before the earlier pointer are the
    // last ones stored; when the archive lacks them, the memory was cleared
    // and filled past that pointer since, and all of it is new.
    const QDate today = m_context.clock.now().date();
    const DecodeResult before = decodeForArchive(m_runText.left(qsizetype(m_plan.skipBytes) * 3), 0, today);
    const int complete = int(std::count_if(before.records.cbegin(), before.records.cend(), [](const auto &r) {
        return r.status == RecordStatus::Decoded && !r.endedEarly;
    }));
    QString error;
    const std::unique_ptr<ArchiveStore> store = ArchiveStore::openChosen(m_context.programDir, &error);
    const std::optional<int> stored =
        store ? store->storedRecords(m_recorderId, before, m_plan.firstPage, &error) : std::nullopt;
    if (stored && *stored < complete) {
        readWhole(QStringLiteral("上次下载的最后几条记录已不在存储器中，存储器已清空"));
        return;
    }
    // The page view and the exports hold the new records; the archive
    // gets the pages as read, their old records dropped as duplicates.
    m_context.memory.setPages(newRecordsView(m_runText, m_plan.skipBytes));
    DownloadMeta meta;
    meta.recorder = m_identity;
    meta.when = m_context.clock.now();
    meta.user = m_context.currentUser.name();
    meta.host = QSysInfo::machineHostName();
    meta.firstPage = int(m_pages.download().firstItem());
    meta.lastPage = int(m_pages.download().lastItem());
    meta.recordCount = m_read.count;
    meta.recordPointer = m_read.pointer;
    m_storing = true;
    m_feed.storeDownload(meta, m_runText, 0);
}

} // namespace vetrel
