/*
 * Turns a run's counts and times into the short texts the user reads. The progress text is built
 * from the done and total counts, percent() and remainingMs(), whose guards keep an unknown total
 * or a run without a first item from dividing by zero. The finished and stopped texts share one
 * wording for the range of items received.
 */
#include "core/runprogress.h"

#include <QStringList>
#include <algorithm>

namespace vetrel {

int RunProgress::percent() const
{
    if (total <= 0)
        return 0;
    // Rounds down, so 199 of 200 still shows 99; the clamp holds a count beyond the total at 100.
    return int(std::clamp<qint64>(done * 100 / total, 0, 100));
}

std::optional<qint64> RunProgress::remainingMs() const
{
    if (done <= 0 || total <= 0 || elapsedMs < 0)
        return std::nullopt;
    if (done >= total)
        return 0;
    // Multiplied before dividing to keep the precision: 5 of 20 after 4000 ms gives 4000 * 15 / 5
    // = 12000 ms.
    return elapsedMs * (total - done) / done;
}

QString durationText(qint64 ms)
{
    // Rounded up: "0 秒" would read as finished.
    const qint64 seconds = (std::max<qint64>(ms, 0) + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 秒").arg(seconds);
    return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace {

QString itemsText(qint64 first, qint64 received, const QString &unit)
{
    if (received == 1)
        return QStringLiteral("第%1%2，共1%2").arg(first).arg(unit);
    // Items are taken as consecutive: first 3 with 4 received ends at 3 + 4 - 1 = 6.
    return QStringLiteral("第%1%3到第%2%3，共%4%3").arg(first).arg(first + received - 1).arg(unit).arg(received);
}

} // namespace

QString finishedRunText(qint64 first, qint64 received, const QString &unit, qint64 elapsedMs)
{
    if (received <= 0)
        return QStringLiteral("读取完成，用时 %1").arg(durationText(elapsedMs));
    return QStringLiteral("已读取%1，用时 %2").arg(itemsText(first, received, unit), durationText(elapsedMs));
}

QString stoppedRunText(qint64 first, qint64 received, const QString &unit)
{
    if (received <= 0)
        return QStringLiteral("读取已停止；尚未收到任何一%1").arg(unit);
    return QStringLiteral("读取已停止；已收到%1").arg(itemsText(first, received, unit));
}

QString RunProgress::text() const
{
    QStringList parts;
    parts << (total > 0 ? QStringLiteral("%1/%2（%3%）").arg(done).arg(total).arg(percent())
                        : QStringLiteral("已完成 %1").arg(done));
    // remainingMs() gives 0 for a finished run, which durationText() would show as "0 秒", hence
    // the second test.
    if (const std::optional<qint64> left = remainingMs(); left && done < total)
        parts << QStringLiteral("剩余约 %1").arg(durationText(*left));
    if (retries > 0)
        parts << QStringLiteral("已重试 %1 次").arg(retries);
    return parts.join(QStringLiteral("，"));
}

} // namespace vetrel
