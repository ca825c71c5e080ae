#pragma once

#include "link/commandlink.h"
#include "processing/archivestore.h"
#include "ui/panelcontext.h"

#include <QObject>
#include <QTimer>
#include <optional>

namespace vetrel {

struct FactoryInfo;

// The recorder as the archive names it: by its factory number and date
// when the factory read answered, else by its address alone.
RecorderIdentity recorderIdentity(int address, const std::optional<FactoryInfo> &made);

// Puts every finished download of the window into the record archive. The
// recorder is named by a factory read made right after the download, or by
// the address of the replies alone when that read gets no answer. The
// features know nothing of each other; this is where they meet.
class ArchiveFeed : public QObject {
    Q_OBJECT
public:
    ArchiveFeed(PanelContext &context, QObject *parent);

    // pageView is a finished download of these pages, made for this count
    // and pointer. Stores it once the factory read has its answer or timed
    // out; the result comes as a signal.
    void downloadFinished(int firstPage, int lastPage, qint64 recordCount, qint64 recordPointer,
                          const QString &pageView);
    // A download whose recorder was named before it ("下载新记录" asks
    // first): stored at once, its records decoded up to recordBound (0:
    // all).
    void storeDownload(const DownloadMeta &meta, const QString &pageView, int recordBound);

signals:
    // How many of the download's records were new to the archive.
    void stored(const QString &text, const vetrel::StoreResult &result);
    // The store's message; the download itself is untouched.
    void failed(const QString &message);

private:
    void factoryReply(const QByteArray &rxBytes);
    void store(const RecorderIdentity &identity);

    PanelContext &m_context;
    QTimer m_wait;
    bool m_waiting = false;
    DownloadMeta m_meta;
    QString m_pageView;
    int m_recordBound = 0;
};

} // namespace vetrel
