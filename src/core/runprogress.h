#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace vetrel {

// How far a run (pages, records, serial numbers) has come, filled by the
// run and shown by the progress box.
struct RunProgress {
    qint64 done = 0;  // items finished
    qint64 total = 0; // items of the whole run; 0 when not known
    int retries = 0;  // requests sent again so far
    qint64 elapsedMs = 0;

    int percent() const;
    // From the pace so far; nothing before the first item or without a total.
    std::optional<qint64> remainingMs() const;
    // "5/20（25%），剩余约 12 秒，已重试 1 次".
    QString text() const;
};

// "12 秒", "2 分 05 秒".
QString durationText(qint64 ms);

// The status line after a run: "已读取第1页到第5页，共5页，用时 3 秒" when it
// finished, "读取已停止；已收到第1页到第2页，共2页" when stopped. unit is
// "页" or "条".
QString finishedRunText(qint64 first, qint64 received, const QString &unit, qint64 elapsedMs);
QString stoppedRunText(qint64 first, qint64 received, const QString &unit);

} // namespace vetrel
