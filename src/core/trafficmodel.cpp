/*
 * Sorts link entries into kinds by direction and outcome wording, counts them, and keeps the
 * newest for a table, a text log and CSV. append counts an entry at once, then either shows it
 * through insert or, during a pause, holds it; shown and held rows share one cap. Ending the pause
 * passes the held rows to insert as one batch. The fault flag is settled when a row is made, and
 * the filter only reads it back through FaultRole. Because kinds rest on the outcome texts,
 * rewording one in the link can change counters and filter.
 */
#include "core/trafficmodel.h"

#include "link/frame.h"

#include <QStringList>

namespace vetrel {

TrafficKind trafficKindOf(const TrafficEntry &entry)
{
    const QString &outcome = entry.outcome;
    switch (entry.direction) {
    case TrafficEntry::Direction::Sent:
        return outcome.startsWith(QStringLiteral("写入串口失败")) ? TrafficKind::NotSent : TrafficKind::Request;
    case TrafficEntry::Direction::Received:
        if (outcome.startsWith(QStringLiteral("应答正常")))
            return TrafficKind::Reply;
        // The late answer to a superseded request, drained: the verdict of
        // its checks follows only when it failed them.
        if (outcome.startsWith(QStringLiteral("上一条命令")) && outcome.endsWith(QStringLiteral("的迟到应答，已丢弃")))
            return TrafficKind::Reply;
        if (outcome == QStringLiteral("应答后的多余字节") || outcome == QStringLiteral("未请求的数据") ||
            outcome == QStringLiteral("发送下一条命令前丢弃"))
            return TrafficKind::Stray;
        return TrafficKind::BadReply; // the verdict of the checks
    case TrafficEntry::Direction::Event: break;
    }
    // Only events get this far. Their kind shows in the text alone, and the first match wins.
    if (outcome.startsWith(QStringLiteral("无应答")))
        return TrafficKind::NoReply;
    // Bytes that came after the timeout entry already counted the reply.
    if (outcome == QStringLiteral("应答不完整，已丢弃"))
        return TrafficKind::Stray;
    // The exact match above has to come first, since its text starts with this prefix too and
    // would be counted as a second bad reply.
    if (outcome.startsWith(QStringLiteral("应答不完整")))
        return TrafficKind::BadReply;
    // Tested before the port texts, so an outcome that tells of both an unsent command and a lost
    // port is NotSent.
    if (outcome.contains(QStringLiteral("命令未发送")))
        return TrafficKind::NotSent;
    // The prefix alone does not decide: a COM text with neither ending goes on to the fault test
    // below.
    if (outcome.startsWith(QStringLiteral("串口 COM")) &&
        (outcome.contains(QStringLiteral("）已打开")) || outcome.endsWith(QStringLiteral(" 已关闭"))))
        return TrafficKind::PortEvent;
    if (outcome.startsWith(QStringLiteral("无法打开串口")) || outcome.contains(QStringLiteral("已断开")))
        return TrafficKind::PortFault;
    return TrafficKind::Other;
}

bool isTrafficFault(const TrafficEntry &entry)
{
    switch (trafficKindOf(entry)) {
    case TrafficKind::Request:
    case TrafficKind::PortEvent: return false;
    // A late answer is counted as a reply but still marked, because the request it belonged to had
    // been given up.
    case TrafficKind::Reply: return entry.outcome.contains(QStringLiteral("迟到"));
    case TrafficKind::BadReply:
    case TrafficKind::NoReply:
    case TrafficKind::NotSent:
    case TrafficKind::Stray:
    case TrafficKind::PortFault:
    case TrafficKind::Other: return true;
    }
    return true;
}

TrafficModel::TrafficModel(QObject *parent) : QAbstractTableModel(parent) {}

// The one source of a column's text, so that table, tooltips and CSV agree.
QString TrafficModel::cell(const QDateTime &time, const TrafficEntry &entry, int column)
{
    switch (column) {
    case Time: return time.toString(QStringLiteral("HH:mm:ss.zzz"));
    case Direction: return directionText(entry.direction);
    case Command: return entry.command;
    case Outcome: return entry.outcome;
    case ByteCount: return entry.bytes.isEmpty() ? QString() : QString::number(entry.bytes.size());
    case Hex: return renderReceived(entry.bytes).trimmed();
    default: return QString();
    }
}

// Empty parts are skipped, as they would leave a doubled separator. The command is not part of the
// line.
QString TrafficModel::line(const QDateTime &time, const TrafficEntry &entry)
{
    QStringList parts{cell(time, entry, Time), cell(time, entry, Direction)};
    if (!entry.bytes.isEmpty())
        parts << cell(time, entry, Hex);
    if (!entry.outcome.isEmpty())
        parts << entry.outcome;
    return parts.join(QStringLiteral("  "));
}

void TrafficModel::append(const QDateTime &time, const TrafficEntry &entry)
{
    switch (trafficKindOf(entry)) {
    case TrafficKind::Request: ++m_counters.requests; break;
    case TrafficKind::Reply: ++m_counters.replies; break;
    case TrafficKind::NoReply: ++m_counters.noReply; break;
    case TrafficKind::BadReply: ++m_counters.badReplies; break;
    default: break;
    }
    Row row{time, entry, isTrafficFault(entry)};
    if (m_paused) {
        m_held.push_back(std::move(row));
        // The cap holds for everything kept; the oldest go first.
        if (m_rows.size() + m_held.size() > std::size_t(MaxRows)) {
            // A held entry can push out a shown one: with 9990 rows shown, the eleventh held entry
            // removes row 0. Held entries are dropped only when no row is shown. One removal is
            // enough, since each call adds one entry.
            if (!m_rows.empty()) {
                beginRemoveRows(QModelIndex(), 0, 0);
                m_rows.pop_front();
                endRemoveRows();
            } else {
                m_held.pop_front();
            }
        }
    } else {
        // A batch of one, so that live entries and those released by a pause share the same
        // trimming and row signals.
        std::deque<Row> one;
        one.push_back(std::move(row));
        insert(std::move(one));
    }
    emit countersChanged(m_counters);
}

// Trims the oldest shown rows before adding the new ones at the end, so the table does not exceed
// MaxRows even for a moment. With 9998 shown and 5 new, excess is 3 and rows 0 to 2 go.
void TrafficModel::insert(std::deque<Row> &&rows)
{
    // An empty batch would give beginInsertRows a last row in front of its first.
    if (rows.empty())
        return;
    const std::size_t max = MaxRows;
    // With at most max new rows, excess cannot be larger than m_rows.size(), which keeps the erase
    // below in range.
    while (rows.size() > max)
        rows.pop_front();
    const std::size_t excess = m_rows.size() + rows.size() > max ? m_rows.size() + rows.size() - max : 0;
    if (excess > 0) {
        beginRemoveRows(QModelIndex(), 0, int(excess) - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + std::ptrdiff_t(excess));
        endRemoveRows();
    }
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    for (Row &row : rows)
        m_rows.push_back(std::move(row));
    endInsertRows();
}

// Held entries go as well, but a running pause stays in force.
void TrafficModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_held.clear();
    endResetModel();
    m_counters = {};
    emit countersChanged(m_counters);
}

// Releasing the held rows leaves the counters alone, since append counted them on arrival.
void TrafficModel::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (!paused) {
        std::deque<Row> held;
        // m_held is emptied before insert signals, so a slot that exports or asks for heldCount
        // does not meet the same rows twice.
        held.swap(m_held);
        insert(std::move(held));
    }
}

// Shown before held is the order of arrival, because nothing is added to m_rows during a pause.
template <typename F>
void TrafficModel::forEachKept(F &&f) const
{
    for (const Row &row : m_rows)
        f(row);
    for (const Row &row : m_held)
        f(row);
}

QStringList TrafficModel::lines() const
{
    QStringList out;
    forEachKept([&out](const Row &row) { out << line(row.time, row.entry); });
    return out;
}

QByteArray TrafficModel::text() const
{
    QByteArray content;
    forEachKept([&content](const Row &row) { content += line(row.time, row.entry).toUtf8() + "\r\n"; });
    return content;
}

namespace {

// Quotes only where needed: a,b is wrapped in quotes, and a quote inside a field is doubled as
// well.
QString csvField(const QString &field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n')) &&
        !field.contains(QLatin1Char('\r')))
        return field;
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QByteArray TrafficModel::csv() const
{
    QStringList header;
    for (int column = 0; column < ColumnCount; ++column)
        header << csvField(columnTitle(column));
    // A byte-order mark, so spreadsheet programs take the Chinese as UTF-8.
    QByteArray content("\xEF\xBB\xBF");
    content += header.join(QLatin1Char(',')).toUtf8() + "\r\n";
    forEachKept([&content](const Row &row) {
        QStringList fields;
        for (int column = 0; column < ColumnCount; ++column)
            fields << csvField(cell(row.time, row.entry, column));
        content += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    });
    return content;
}

// Cells have no children, hence 0 for a valid parent. Held rows are not counted, which keeps them
// out of the views.
int TrafficModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TrafficModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &r = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return cell(r.time, r.entry, index.column());
    case Qt::ToolTipRole:
        return index.column() == Hex || index.column() == Outcome ? cell(r.time, r.entry, index.column()) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == ByteCount ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case FaultRole: return r.fault;
    default: return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers keep the base class's answer, the row number counted from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return columnTitle(section);
}

QString TrafficModel::columnTitle(int column)
{
    switch (column) {
    case Time: return QStringLiteral("时间");
    case Direction: return QStringLiteral("方向");
    case Command: return QStringLiteral("命令");
    case Outcome: return QStringLiteral("结果");
    case ByteCount: return QStringLiteral("字节数");
    case Hex: return QStringLiteral("数据（十六进制）");
    default: return {};
    }
}

TrafficFaultFilter::TrafficFaultFilter(QObject *parent) : QSortFilterProxyModel(parent) {}

void TrafficFaultFilter::setOnlyFaults(bool only)
{
    if (only == m_onlyFaults)
        return;
    m_onlyFaults = only;
    // The source rows have not changed, so the proxy has to be told to ask filterAcceptsRow again.
    invalidateFilter();
}

bool TrafficFaultFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!m_onlyFaults)
        return true;
    // Column 0 will do, since data answers FaultRole alike for the whole row.
    return sourceModel()->index(sourceRow, 0, sourceParent).data(TrafficModel::FaultRole).toBool();
}

} // namespace vetrel
