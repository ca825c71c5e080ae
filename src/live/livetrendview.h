#pragma once

#include <QWidget>
#include <limits>

class QTimer;

namespace vetrel {

class Dialogs;
class LiveTrendData;
class TimePlot;

// "实时曲线": the live trend drawn from LiveTrendData, redrawn at most a few
// times a second however fast the readings come.
class LiveTrendView : public QWidget {
    Q_OBJECT
public:
    static constexpr int RedrawMs = 500;

    LiveTrendView(LiveTrendData &trend, Dialogs &dialogs, QWidget *parent = nullptr);
    TimePlot *plot() const { return m_plot; }
    // Draws what the data hold now.
    void redraw();

private:
    LiveTrendData &m_data;
    TimePlot *m_plot;
    QTimer *m_redraw;
    bool m_dirty = false;
    int m_graphs = -1;
    double m_firstKey = std::numeric_limits<double>::quiet_NaN(); // the first reading drawn
};

} // namespace vetrel
