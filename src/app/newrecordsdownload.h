#pragma once

#include "device/factoryframes.h"
#include "processing/archivestore.h"
#include "records/countpointer.h"
#include "records/newrecords.h"
#include "records/pagedownload.h"
#include "ui/panelcontext.h"

#include <QObject>
#include <QTimer>

namespace vetrel {

class ArchiveFeed;
class PagePanel;

// "下载新记录": the count and pointer, the factory read that names the
// recorder, its last download in the archive, then either the pages since
// that download or, when the memory was cleared or the archive has none,
// the read-all. The records feature reads the pages and the processing
// feature keeps the archive; they meet here.
class NewRecordsDownload : public QObject {
    Q_OBJECT
public:
    NewRecordsDownload(PanelContext &context, PagePanel &pages, ArchiveFeed &feed, QObject *parent);

    // The click of cmdDownloadNew.
    void downloadNewRecords();
    // The click of "停止": before the pages it ends the download; the page
    // run, once started, stops on the same click by itself.
    void stop();
    bool busy() const { return m_step != Step::Idle; }

signals:
    // For the status line: what is read and why.
    void notice(const QString &text);

private:
    enum class Step { Idle, CountPointer, Factory, Pages };

    void replyReceived(const QByteArray &rxBytes, Command pending);
    void timedOut();
    // Ends the download before its pages (the count read failed, or
    // "停止"): the line is free again, and text says why nothing was
    // downloaded.
    void endBeforePages(const QString &text);
    void readFactory();
    void plan(const std::optional<FactoryInfo> &made);
    void pagesEnded(RequestRun::End end);
    void readWhole(const QString &reason);

    PanelContext &m_context;
    PagePanel &m_pages;
    ArchiveFeed &m_feed;
    QTimer m_wait;
    Step m_step = Step::Idle;
    CountPointerReply m_read;
    int m_address = 0;
    RecorderIdentity m_identity;
    qint64 m_recorderId = 0;
    NewRecordsPlan m_plan;
    QString m_runText; // the pages of this run, as they came
    bool m_storing = false;
};

} // namespace vetrel
