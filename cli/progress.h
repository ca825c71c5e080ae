#pragma once

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

namespace vetrel::cli {

// Progress of long work on standard error: on a terminal one line redrawn
// in place, a bar with the items done, the rate and the time left; in a log
// one plain line each time another tenth is done.
class Progress {
public:
    enum class Style { Bar, Lines, Off };
    using Clock = std::function<qint64()>; // milliseconds since the start
    using Sink = std::function<void(const QString &)>;

    Progress(QString unit, int total, Style style, Sink sink, Clock clock = {});
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // items of total are done.
    void update(int done);
    // A run that grows (a read-all going on past the pointer's page).
    void setTotal(int total) { m_total = std::max(total, 1); }
    // Ends the bar's line, so that what follows starts on a line of its own.
    void finish();

    // The texts, for the given state.
    static QString barText(int done, int total, const QString &unit, qint64 elapsedMs);
    static QString lineText(int percent, int done, int total, const QString &unit, qint64 elapsedMs);
    // The tenths step done reaches, 0 to 10.
    static int tenths(int done, int total);

private:
    QString m_unit;
    int m_total;
    Style m_style;
    Sink m_sink;
    Clock m_clock;
    QElapsedTimer m_elapsed;
    int m_lastTenths = 0;
    bool m_drawn = false;
};

} // namespace vetrel::cli
