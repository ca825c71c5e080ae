/*
 * Renders the state of long work as text and hands it to a sink, either as a bar that overwrites
 * itself or as separate log lines. update picks the form by style and takes the time from the
 * clock; the static functions work from their arguments alone. After the last update, finish
 * closes the bar's line.
 */
#include "cli/progress.h"

#include <algorithm>
#include <cmath>

namespace vetrel::cli {

namespace {

constexpr int BarWidth = 30;

QString duration(qint64 seconds)
{
    // 3725 seconds give 1:02:05, 125 give 02:05.
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Rate and time left; nothing sensible before the first item is done.
QString pace(int done, int total, const QString &unit, qint64 elapsedMs)
{
    if (done <= 0 || elapsedMs <= 0)
        return QStringLiteral("-- %1/秒，剩余 --:--").arg(unit);
    // With 20 of 50 done after 4000 ms the rate is 5.0 a second, and the 30 left take 6 seconds,
    // shown as 00:06.
    const double rate = double(done) * 1000.0 / double(elapsedMs);
    const auto left = qint64(std::llround(double(total - done) / rate));
    return QStringLiteral("%1 %2/秒，剩余 %3").arg(rate, 0, 'f', 1).arg(unit, duration(left));
}

} // namespace

Progress::Progress(QString unit, int total, Style style, Sink sink, Clock clock)
    : m_unit(std::move(unit)), m_total(std::max(total, 1)), m_style(style), m_sink(std::move(sink)),
      m_clock(std::move(clock))
{
    m_elapsed.start();
    // The default clock captures this, so it reads the right timer only while the object stays
    // where it is.
    if (!m_clock)
        m_clock = [this] { return m_elapsed.elapsed(); };
}

int Progress::tenths(int done, int total)
{
    if (total <= 0)
        return 10;
    // Widened before the multiplication so that it cannot overflow an int; the division rounds
    // down, so 19 of 50 gives 3.
    return int(std::clamp(qint64(done) * 10 / total, qint64(0), qint64(10)));
}

QString Progress::barText(int done, int total, const QString &unit, qint64 elapsedMs)
{
    const int filled = total > 0 ? int(std::clamp(qint64(done) * BarWidth / total, qint64(0), qint64(BarWidth))) : 0;
    return QStringLiteral("[%1%2] %3/%4 %5  %6")
        .arg(QString(filled, QLatin1Char('#')), QString(BarWidth - filled, QLatin1Char('.')))
        .arg(done)
        .arg(total)
        .arg(unit, pace(done, total, unit, elapsedMs));
}

QString Progress::lineText(int percent, int done, int total, const QString &unit, qint64 elapsedMs)
{
    return QStringLiteral("已完成 %1%（%2/%3 %4），%5")
        .arg(percent)
        .arg(done)
        .arg(total)
        .arg(unit, pace(done, total, unit, elapsedMs));
}

void Progress::update(int done)
{
    switch (m_style) {
    case Style::Off: return;
    case Style::Bar:
        // Carriage return and erase to the end of the line: the bar is
        // redrawn where it stands.
        m_sink(QLatin1Char('\r') + barText(done, m_total, m_unit, m_clock()) + QStringLiteral("\x1b[K"));
        m_drawn = true;
        return;
    case Style::Lines: {
        const int step = tenths(done, m_total);
        // One line at most for a call, even over several tenths. update(0) prints none, and
        // neither does a step that falls back after the total has grown.
        if (step <= m_lastTenths)
            return;
        m_lastTenths = step;
        // A line per tenth crossed, but it names the share really done.
        const auto percent = int(std::clamp(qint64(done) * 100 / m_total, qint64(0), qint64(100)));
        m_sink(lineText(percent, done, m_total, m_unit, m_clock()) + QLatin1Char('\n'));
        return;
    }
    }
}

void Progress::finish()
{
    // Clearing m_drawn below keeps a second call from adding an empty line.
    if (m_style == Style::Bar && m_drawn)
        m_sink(QStringLiteral("\n"));
    m_drawn = false;
}

} // namespace vetrel::cli
