#pragma once

#include "records/countpointer.h"

#include <QString>
#include <optional>

namespace vetrel {

// The last download of a recorder with its count and pointer, as the
// archive keeps it: count and pointer as read (the pointer in 16 bits,
// 65536 for FF FF) and the last page it read.
struct EarlierDownload {
    int count = 0;
    int pointer = 0;
    int lastPage = 0;
};

// What "下载新记录" reads. When the count and the pointer continue the
// earlier download (neither went down), the pages from the one holding the
// earlier pointer up to the one holding the current pointer; the records
// past the earlier pointer are the new ones. Otherwise the whole memory,
// as the read-all reads it.
struct NewRecordsPlan {
    bool whole = true;
    QString reason; // why the whole memory is read
    int firstPage = 1;
    int lastPage = 1;
    int newRecords = 0; // the count's rise
    // Where the new records begin in the first page: the earlier pointer's
    // offset in it.
    int skipBytes = 0;
};

// The pointer reads in 16 bits: a memory filled past the first bank reads
// a pointer in the first. The earlier download's last page tells which
// bank its pointer stood in; the current one is taken in the same bank, so
// a pointer that wrapped into the first bank since reads as gone down and
// the whole memory is read.
NewRecordsPlan planNewRecords(const std::optional<EarlierDownload> &earlier, const CountPointerReply &now);

// The page view from the first new record's page position on: the first
// chunk's first skipBytes tokens left out.
QString newRecordsView(const QString &pageView, int skipBytes);

} // namespace vetrel
