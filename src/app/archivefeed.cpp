#include "app/archivefeed.h"

#include "device/factoryframes.h"
#include "device/parametercommand.h"

#include <QSysInfo>

namespace vetrel {

RecorderIdentity recorderIdentity(int address, const std::optional<FactoryInfo> &made)
{
    return made ? RecorderIdentity::withFactory(address, made->number, made->date())
                : RecorderIdentity::addressOnly(address);
}

ArchiveFeed::ArchiveFeed(PanelContext &context, QObject *parent) : QObject(parent), m_context(context)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        if (m_waiting)
            store(RecorderIdentity::addressOnly(m_meta.recorder.address));
    });
    connect(&m_context.link, &CommandLink::replyReceived, this, [this](const QByteArray &rx, Command pending) {
        // Only sound replies come here: a damaged answer names no recorder,
        // and the wait goes on.
        if (m_waiting && pending == FactoryRead.reply.pendingCommand)
            factoryReply(rx);
    });
}

void ArchiveFeed::downloadFinished(int firstPage, int lastPage, qint64 recordCount, qint64 recordPointer,
                                   const QString &pageView)
{
    m_meta = DownloadMeta{};
    m_meta.recorder = RecorderIdentity::addressOnly(m_context.session.lastReplyAddress());
    m_meta.firstPage = firstPage;
    m_meta.lastPage = lastPage;
    m_meta.recordCount = int(recordCount);
    m_meta.recordPointer = int(recordPointer);
    // Not the page view: pages read before the run would come first there,
    // and the count's bound would cut off the newest records.
    m_pageView = pageView;
    m_recordBound = int(recordCount);
    m_waiting = true;
    // Held until the answer or its time-out: a command sent by hand in
    // between would take the factory reply for its own, and the download
    // would be filed by the address alone, as another recorder.
    m_context.link.claimLine(this, QStringLiteral("读取出厂信息"));
    if (m_context.link.request(linkRequest(FactoryRead), this) != SendOutcome::Written) {
        store(m_meta.recorder);
        return;
    }
    // The link's own time-out and a margin for the reply's last bytes.
    m_wait.start(m_context.link.replyTimeout() + 500);
}

void ArchiveFeed::storeDownload(const DownloadMeta &meta, const QString &pageView, int recordBound)
{
    m_meta = meta;
    m_pageView = pageView;
    m_recordBound = recordBound;
    store(meta.recorder);
}

void ArchiveFeed::factoryReply(const QByteArray &rxBytes)
{
    const std::optional<FactoryInfo> made = decodeFactoryReply(rxBytes);
    if (!made)
        return;
    store(recorderIdentity(m_meta.recorder.address, made));
}

void ArchiveFeed::store(const RecorderIdentity &identity)
{
    m_waiting = false;
    m_wait.stop();
    m_context.link.releaseLine(this);
    m_meta.recorder = identity;
    m_meta.when = m_context.clock.now();
    m_meta.user = m_context.currentUser.name();
    m_meta.host = QSysInfo::machineHostName();

    QString error;
    const auto archive = ArchiveStore::openChosen(m_context.programDir, &error);
    if (!archive) {
        emit failed(error);
        return;
    }
    const DecodeResult decoded = decodeForArchive(m_pageView, m_recordBound, m_meta.when.date());
    const StoreResult result = archive->storeDownload(m_meta, m_pageView, decoded);
    if (!result.stored) {
        emit failed(result.message);
        return;
    }
    QString text =
        QStringLiteral("已存入记录档案：%1 条记录，其中新记录 %2 条").arg(result.recordsFound).arg(result.recordsAdded);
    if (!identity.factoryRead)
        text += QStringLiteral("（未读到出厂日期，记录仪仅以地址 %1 标识）").arg(identity.address);
    emit stored(text, result);
}

} // namespace vetrel
