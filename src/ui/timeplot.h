#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

class QCustomPlot;
class QPushButton;

namespace vetrel {

class Dialogs;

// A plot of temperatures against time: one line per series, a date-time
// axis, mouse-wheel zoom and drag to pan along the time axis only, a button
// that shows everything again and one that saves the plot as PNG.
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
    // The time range shown; the value axis follows the data.
    void setTimeRange(double from, double to);
    void showAll();
    // Redraws now (setSeries does not, so that a caller can batch changes).
    void replot();

    QString savePng(const QString &path, int width, int height);
    QCustomPlot *plot() const { return m_plot; }

private:
    void saveClicked();

    Dialogs &m_dialogs;
    QCustomPlot *m_plot;
    QPushButton *m_showAll;
    QPushButton *m_save;
};

} // namespace vetrel
