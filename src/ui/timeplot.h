#pragma once

#include <QDir>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>

class QCPItemText;
class QCPItemTracer;
class QCustomPlot;
class QMouseEvent;
class QPushButton;
class QWheelEvent;

namespace vetrel {

class Clock;
class Dialogs;

// A plot of temperatures against time: one line per series, a date-time
// axis, mouse-wheel zoom and drag to pan along the time axis (Ctrl+wheel
// zooms the value axis), the time and value of the point nearest the mouse,
// a click on a legend entry hides or shows its line, a button that moves
// the legend (out of the data too), one that shows everything again and one
// that saves the plot as PNG.
class TimePlot : public QWidget {
    Q_OBJECT
public:
    struct Series {
        QString name;
        QVector<double> keys;   // seconds since the epoch, ascending
        QVector<double> values; // degrees Celsius; NaN is a gap in the line
    };

    // objectName names the plot widget; the buttons get it as a suffix
    // (cmdShowAll<name>, cmdSavePicture<name>).
    TimePlot(Dialogs &dialogs, const QString &objectName, QWidget *parent = nullptr);

    // Hands over every series at once; tickFormat is a QDateTime format of
    // the time axis labels ("MM-dd HH:mm" with dates, "HH:mm:ss" without).
    void setSeries(const QVector<Series> &series, const QString &tickFormat);
    // The QDateTime format of the time in the readout; a plot of times of
    // day alone shows no date there.
    void setReadoutFormat(const QString &format) { m_readoutFormat = format; }
    // The time range shown; the value axis follows the data.
    void setTimeRange(double from, double to);
    void showAll();
    // Redraws now (setSeries does not, so that a caller can batch changes).
    void replot();

    QString savePng(const QString &path, int width, int height);
    QCustomPlot *plot() const { return m_plot; }

    // The point nearest a position on the plot (pixels), among the lines
    // shown; found is false when no line has a point near enough.
    struct Readout {
        bool found = false;
        QString name;
        double key = 0;
        double value = 0;
        QString text; // "1#传感器  10-12 08:30:00  23.45℃"
    };
    static constexpr double ReadoutRadius = 40; // pixels
    Readout readoutAt(const QPointF &pixel) const;
    // The readout the plot shows now; empty when none.
    QString shownReadout() const;

    // Hides or shows a line, as a click on its legend entry does.
    void toggleSeries(int index);

    // Where the legend sits; "图例位置" steps through them.
    enum class LegendPlace { TopRight, TopLeft, BottomLeft, BottomRight, Outside };
    void setLegendPlace(LegendPlace place);
    LegendPlace legendPlace() const { return m_legendPlace; }

    // "保存图片" proposes data/<date>-曲线.png in the program folder.
    void proposePicturesIn(const QDir &programDir, const Clock &clock);
    QString proposedPicture() const;

private:
    void saveClicked();
    void mouseMoved(QMouseEvent *event);
    void wheeled(QWheelEvent *event);
    void fitValueAxis(double lower, double upper);
    void labelOnlyWhatIsThere();

    Dialogs &m_dialogs;
    QCustomPlot *m_plot;
    QPushButton *m_showAll;
    QPushButton *m_save;
    QPushButton *m_legendButton;
    QCPItemText *m_readout;
    QCPItemTracer *m_tracer;
    LegendPlace m_legendPlace = LegendPlace::TopRight;
    QString m_readoutFormat = QStringLiteral("MM-dd HH:mm:ss");
    QDir m_programDir;
    const Clock *m_clock = nullptr;
};

} // namespace vetrel
