/*
 * Turns the text of a page choice into checked page bounds, or into a message that says why it was
 * refused.
 */
#include "cli/pagerange.h"

#include "records/memorycommand.h"

#include <QRegularExpression>

namespace vetrel::cli {

std::variant<PageRange, QString> parsePages(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return PageRange{};
    static const QRegularExpression form(QStringLiteral("^(\\d{1,4})(?:\\s*-\\s*(\\d{1,4}))?$"));
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch())
        return QStringLiteral("页数“%1”无效：应为 all、N 或 N-M（1 到 %2）").arg(text).arg(PageCount);
    const int first = m.captured(1).toInt();
    const int last = m.captured(2).isEmpty() ? first : m.captured(2).toInt();
    // first needs no upper check here: once last is within PageCount, a larger first, as in 600-2,
    // is refused by the order check below.
    if (first < 1 || last > PageCount)
        return QStringLiteral("页数只能在 1 到 %1 之间").arg(PageCount);
    if (first > last)
        return QStringLiteral("页数范围 %1-%2 的起始页大于结束页").arg(first).arg(last);
    return PageRange{false, first, last};
}

} // namespace vetrel::cli
