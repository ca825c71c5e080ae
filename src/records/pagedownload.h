#pragma once

#include "core/requestrun.h"
#include "records/pageframes.h"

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
    bool m_checkCrc = true;
};

} // namespace vetrel
