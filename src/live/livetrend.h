#pragma once

#include <QDateTime>
#include <QObject>
#include <QVector>
#include <cstdint>
#include <vector>

namespace vetrel {

// The readings of the last minutes for one value box, in a ring of bounded
// capacity: a day of polling costs no more memory than ten minutes. The
// ring grows as readings come, so boxes nobody polls cost nothing.
class TrendBuffer {
public:
    explicit TrendBuffer(int capacity = 12000);

    // Adds a reading at t (ms since the epoch); a NaN value is a gap.
    void add(qint64 t, double value);
    // Forgets readings older than from.
    void dropBefore(qint64 from);

    int size() const { return m_size; }
    int capacity() const { return m_capacity; }
    // Readings the storage holds room for now; grows up to capacity().
    int allocated() const { return int(m_t.size()); }
    // Readings oldest first, keys in seconds as the plot takes them.
    void copyTo(QVector<double> &keys, QVector<double> &values) const;

private:
    void grow();

    std::vector<qint64> m_t;
    std::vector<double> m_v;
    int m_capacity;
    int m_head = 0; // index of the oldest reading
    int m_size = 0;
};

// The live trend: what the cyclic read showed over the last ten minutes, per
// shown box. Only fresh readings add points; a box left stale adds none.
class LiveTrendData : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 WindowMs = 10 * 60 * 1000;
    static constexpr int Boxes = 32;

    explicit LiveTrendData(QObject *parent = nullptr);

    void setShownBoxes(int count);
    int shownBoxes() const { return m_shown; }
    // A reading of box at time t; raw 0xFFFF (no sensor) is a gap.
    void add(const QDateTime &t, int box, std::uint16_t raw);
    const TrendBuffer &buffer(int box) const { return m_buffers[std::size_t(box)]; }
    qint64 latestMs() const { return m_latest; }

signals:
    void changed();

private:
    std::vector<TrendBuffer> m_buffers;
    int m_shown = 0;
    qint64 m_latest = 0;
};

// The degrees a raw live value stands for, as the value boxes show it; NaN
// for 0xFFFF.
double liveDegrees(std::uint16_t raw);

} // namespace vetrel
