#include "live/livetrend.h"

#include <cmath>
#include <limits>

namespace vetrel {

TrendBuffer::TrendBuffer(int capacity) : m_t(std::size_t(std::max(1, capacity))), m_v(m_t.size()) {}

void TrendBuffer::add(qint64 t, double value)
{
    const int cap = capacity();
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
    while (m_size > 0 && m_t[std::size_t(m_head)] < from) {
        m_head = (m_head + 1) % capacity();
        --m_size;
    }
}

void TrendBuffer::copyTo(QVector<double> &keys, QVector<double> &values) const
{
    keys.resize(m_size);
    values.resize(m_size);
    for (int i = 0; i < m_size; ++i) {
        const std::size_t at = std::size_t((m_head + i) % capacity());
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
    buffer.dropBefore(ms - WindowMs);
    m_latest = std::max(m_latest, ms);
    emit changed();
}

} // namespace vetrel
