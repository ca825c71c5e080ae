#pragma once

#include "core/requestrun.h"
#include "records/newrecords.h"
#include "records/pageframes.h"

#include <functional>
#include <utility>
#include <variant>

namespace vetrel {

// Pages of the record memory: single reads and the read-all, which fetches
// pages first..last one at a time under the pacing timer (Timer3, 500 ms).
// Every page reply becomes a pageReceived(); the panel appends its chunk to
// the page view, keeps lastReplyAddress and shows the progress, and a
// command-line download does the same into a file.
class PageDownload : public RequestRun {
    Q_OBJECT
public:
    struct Options {
        RunTiming timing{500, 2000, 3};
        // A page whose CRC does not match is asked for again; off for a
        // recorder that sends none.
        bool checkCrc = true;
    };

    PageDownload(CommandLink &link, Options options, QObject *parent = nullptr);

    // Reads one page: the whole number of txtPage (0 reads page 1). Refused
    // while a download runs and for pages outside 0 to 512. After Written
    // the panel moves txtPage on by one.
    std::variant<SendResult, Refusal> readPage(qint64 page);

    // The read-all of pages first to last (1 <= first <= last <= 512).
    std::optional<Refusal> start(int first, int last);
    // Pages 1 up to the page count the record pointer calls for.
    std::optional<Refusal> startForPointer(double pointer);

    // The records a memory text holds, by the decoder's rules; the
    // composition root gives it, since the records feature cannot decode.
    using RecordCounter = std::function<int(const QString &memoryText)>;
    void setRecordCounter(RecordCounter counter) { m_counter = std::move(counter); }

    // The read-all: pages 1 up to the pointer's page, then, while the
    // records found in the pages read fall short of recordCount, on page by
    // page (into the second bank) until the count is met, an erased page is
    // read or page 512 is. The pointer reads as 16 bits, so a memory filled
    // past 64 KB gives a pointer in the first bank; the count tells. A
    // pointer of 0 with a count above 0 (a pointer of exactly 65536, cut to
    // 16 bits) starts at page 1 alone.
    std::optional<Refusal> startReadAll(double pointer, int recordCount);
    // "下载新记录" when the plan continues the earlier download: its pages,
    // then on as the read-all goes on while the records past the earlier
    // pointer fall short of the count's rise.
    std::optional<Refusal> startNewRecords(const NewRecordsPlan &plan);

    // What the last read-all found, once it has finished.
    struct ReadAllReport {
        int pages = 0;          // pages read
        int found = -1;         // records in them; -1: not counted
        int count = 0;          // the recorder's record count
        bool erasedEnd = false; // it stopped at an erased page
        bool shortfall() const { return found >= 0 && found < count; }
    };
    const ReadAllReport &readAllReport() const { return m_report; }
    // True while the current or last run is a read-all with a count.
    bool readingAll() const { return m_target > 0; }
    // True while the current or last run reads only the new records.
    bool readingNew() const { return m_newOnly; }
    // "读取所有记录：已读取N页，找到M条记录，记录总数K条", or the shortfall
    // warning.
    QString readAllText() const;

signals:
    void pageReceived(int page, const vetrel::PageReply &reply);

protected:
    CommandLink::Request requestFor(qint64 item) override;
    bool deliver(qint64 item, const QByteArray &rxBytes) override;
    QString noReplyMessage(qint64 item, bool portClosed, const QString &fault) const override;

public:
    void setCheckCrc(bool check) { m_checkCrc = check; }
    bool checkCrc() const { return m_checkCrc; }

private:
    std::optional<Refusal> startRun(int first, int last, int target, int skipBytes = -1);

    bool m_checkCrc = true;
    RecordCounter m_counter;
    int m_target = 0;
    // Of a run for the new records only: the bytes of its first page before
    // them; -1 for any other run.
    int m_skip = -1;
    bool m_newOnly = false;
    // The page chunks of the current read-all, for the counter.
    QString m_runText;
    ReadAllReport m_report;
};

} // namespace vetrel
