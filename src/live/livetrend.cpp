/*
 * Keeps recent readings per value box in growing rings and announces each change. A raw word
 * passes through liveDegrees into its box's ring, and readings outside the window are then
 * dropped. Times and values share one index, so both vectors must always change together.
 */
#include "live/livetrend.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vetrel {

namespace {

constexpr int FirstAllocation = 64;

} // namespace

// At least one slot, so that add never takes a remainder by zero after growing.
TrendBuffer::TrendBuffer(int capacity) : m_capacity(std::max(1, capacity)) {}

void TrendBuffer::grow()
{
    // The ring is unrolled into the larger storage, oldest reading first.
    const int larger = std::min(m_capacity, std::max(FirstAllocation, 2 * allocated()));
    std::vector<qint64> t(static_cast<std::size_t>(larger));
    std::vector<double> v(static_cast<std::size_t>(larger));
    for (int i = 0; i < m_size; ++i) {
        // allocated() is still the old size here, as m_t is swapped only after the loop. By
        // default the sizes run 64, 128 and so on to 8192, then 12000.
        const std::size_t from = std::size_t((m_head + i) % allocated());
        t[std::size_t(i)] = m_t[from];
        v[std::size_t(i)] = m_v[from];
    }
    m_t.swap(t);
    m_v.swap(v);
    m_head = 0;
}

void TrendBuffer::add(qint64 t, double value)
{
    if (m_size == allocated() && allocated() < m_capacity)
        grow();
    const int cap = allocated();
    const int at = (m_head + m_size) % cap;
    m_t[std::size_t(at)] = t;
    m_v[std::size_t(at)] = value;
    if (m_size < cap)
        ++m_size;
    else
        m_head = (m_head + 1) % cap; // full: the oldest reading goes
}

void TrendBuffer::dropBefore(qint64 from)
{
    // Stops at the first reading that is not older, so it relies on readings being added in time
    // order.
    while (m_size > 0 && m_t[std::size_t(m_head)] < from) {
        m_head = (m_head + 1) % allocated();
        --m_size;
    }
}

void TrendBuffer::copyTo(QVector<double> &keys, QVector<double> &values) const
{
    keys.resize(m_size);
    values.resize(m_size);
    for (int i = 0; i < m_size; ++i) {
        const std::size_t at = std::size_t((m_head + i) % allocated());
        keys[i] = double(m_t[at]) / 1000.0;
        values[i] = m_v[at];
    }
}

double liveDegrees(std::uint16_t raw)
{
    if (raw == 0xFFFF)
        return std::numeric_limits<double>::quiet_NaN();
    const int hundredths = raw <= 40000 ? int(raw) : int(raw) - 65536;
    return hundredths / 100.0;
}

LiveTrendData::LiveTrendData(QObject *parent) : QObject(parent), m_buffers(std::size_t(Boxes)) {}

void LiveTrendData::setShownBoxes(int count)
{
    m_shown = std::clamp(count, 0, Boxes);
    emit changed();
}

void LiveTrendData::add(const QDateTime &t, int box, std::uint16_t raw)
{
    if (box < 0 || box >= Boxes)
        return;
    const qint64 ms = t.toMSecsSinceEpoch();
    TrendBuffer &buffer = m_buffers[std::size_t(box)];
    buffer.add(ms, liveDegrees(raw));
    // A reading exactly WindowMs old stays, as dropBefore removes only earlier ones.
    buffer.dropBefore(ms - WindowMs);
    // A reading with an earlier time does not move the latest time back.
    m_latest = std::max(m_latest, ms);
    emit changed();
}

} // namespace vetrel
