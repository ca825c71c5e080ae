#pragma once

#include "link/linkreport.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QSortFilterProxyModel>
#include <deque>

namespace vetrel {

// What a traffic entry stands for, for the counters and the fault filter.
enum class TrafficKind {
    Request,   // a frame written to the port
    Reply,     // a whole reply that passed its checks (a late one too)
    BadReply,  // a whole reply that failed its checks, or only part of one
    NoReply,   // nothing came for a request
    NotSent,   // the port was closed or refused the bytes
    Stray,     // bytes that belong to no reply: extra, unrequested, discarded
    PortEvent, // the port opened or closed as asked
    PortFault, // the port could not be opened or was lost
    Other,
};

// Told from the entry's direction and outcome as the link writes them.
TrafficKind trafficKindOf(const TrafficEntry &entry);
// Something the user should look at: everything but requests, sound replies
// in time and ordinary port changes.
bool isTrafficFault(const TrafficEntry &entry);

// The traffic log "通信记录" as a table: the last MaxRows frames with their
// time, and counters over everything since the last clear. While paused,
// entries are counted and kept but not shown until the pause ends.
class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int MaxRows = 10000;
    enum Column { Time, Direction, Command, Outcome, ByteCount, Hex, ColumnCount };
    // Qt::UserRole: true for a row isTrafficFault holds for.
    static constexpr int FaultRole = Qt::UserRole;

    struct Counters {
        int requests = 0;
        int replies = 0;
        int noReply = 0;
        int badReplies = 0;
        friend bool operator==(const Counters &, const Counters &) = default;
    };

    struct Row {
        QDateTime time;
        TrafficEntry entry;
        bool fault = false;
    };

    explicit TrafficModel(QObject *parent = nullptr);

    void append(const QDateTime &time, const TrafficEntry &entry);
    void clear();
    void setPaused(bool paused);
    bool paused() const { return m_paused; }
    const Counters &counters() const { return m_counters; }
    // Rows shown and rows held back by the pause.
    int heldCount() const { return int(m_held.size()); }
    const Row &row(int index) const { return m_rows[std::size_t(index)]; }

    // Every kept entry, shown and held, in order: one line each in the
    // log's text form, or CSV with a header row (RFC 4180 quoting).
    QStringList lines() const;
    QByteArray text() const; // CR LF after each line, UTF-8
    QByteArray csv() const;

    // "14:30:05.123  发送  01 04 00 00 00 02 71 CB  读取实时数据".
    static QString line(const QDateTime &time, const TrafficEntry &entry);
    static QString cell(const QDateTime &time, const TrafficEntry &entry, int column);
    static QString columnTitle(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void countersChanged(const Counters &counters);

private:
    void insert(std::deque<Row> &&rows);
    template <typename F>
    void forEachKept(F &&f) const;

    std::deque<Row> m_rows;
    std::deque<Row> m_held;
    Counters m_counters;
    bool m_paused = false;
};

// "只显示异常": only the rows TrafficModel marks as faults.
class TrafficFaultFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TrafficFaultFilter(QObject *parent = nullptr);
    void setOnlyFaults(bool only);
    bool onlyFaults() const { return m_onlyFaults; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool m_onlyFaults = false;
};

} // namespace vetrel
