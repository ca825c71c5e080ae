#include "records/newrecords.h"

#include "records/pageframes.h"

#include <algorithm>

namespace vetrel {

namespace {

// FF FF reads as 65536 but names the last byte of the bank at most.
int inBank(int pointer)
{
    return std::clamp(pointer, 0, BankSize - 1);
}

NewRecordsPlan whole(const QString &reason)
{
    NewRecordsPlan plan;
    plan.reason = reason;
    return plan;
}

} // namespace

NewRecordsPlan planNewRecords(const std::optional<EarlierDownload> &earlier, const CountPointerReply &now)
{
    if (!earlier || earlier->count <= 0)
        return whole(QStringLiteral("档案中没有此记录仪的上次下载"));
    if (now.countErased || now.count < earlier->count)
        return whole(QStringLiteral("记录总数比上次下载时少，存储器已清空"));
    const int before = inBank(earlier->pointer);
    // A read that reached the page of the pointer taken in the second bank
    // (the read-all goes on there while the count says more) stood there;
    // its last record may end in the page before.
    const int bank = earlier->lastPage + 1 >= int(pageOfPointer(before + BankSize)) ? BankSize : 0;
    const int from = before + bank;
    const int to = inBank(now.pointer) + bank;
    if (to < from)
        return whole(QStringLiteral("记录指针比上次下载时小，存储器已清空"));
    NewRecordsPlan plan;
    plan.whole = false;
    plan.firstPage = int(pageOfPointer(from));
    plan.lastPage = std::min(int(pageOfPointer(to)), PageCount);
    plan.newRecords = now.count - earlier->count;
    plan.skipBytes = from % PageSize;
    return plan;
}

QString newRecordsView(const QString &pageView, int skipBytes)
{
    // Inside the first chunk every token is two digits and a blank.
    return pageView.mid(qsizetype(skipBytes) * 3);
}

} // namespace vetrel
