#pragma once

#include <QString>
#include <QWidget>

namespace vetrel {

class Dialogs;
class TimePlot;
struct RecordCurves;

// "温度曲线": the decoded records drawn as one line per sensor. The plot
// widget is plotRecords; its buttons cmdShowAll_plotRecords and
// cmdSavePicture_plotRecords.
class RecordPlotView : public QWidget {
    Q_OBJECT
public:
    // Lines of at most this many records show a dot per record.
    static constexpr int MaxDottedRecords = 120;

    // plotName names the plot widget (a second view in the window needs its
    // own).
    RecordPlotView(Dialogs &dialogs, QWidget *parent = nullptr,
                   const QString &plotName = QStringLiteral("plotRecords"));

    // Draws the curves in place of what was shown, the whole time range.
    void showCurves(const RecordCurves &curves);
    // Shows no line (nothing decoded).
    void clear();
    TimePlot *plot() const { return m_plot; }

private:
    TimePlot *m_plot;
    QString m_tickFormat = QStringLiteral("MM-dd HH:mm");
};

} // namespace vetrel
