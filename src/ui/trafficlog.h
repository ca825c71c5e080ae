#pragma once

#include "core/clock.h"
#include "core/trafficmodel.h"
#include "link/commandlink.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QWidget>

class QCheckBox;
class QLabel;
class QTableView;

namespace vetrel {

// "通信记录": every frame sent and received, a row each in a table (time,
// direction, command, outcome, byte count, hex), the last MaxLines kept;
// above it the counters, the filter "只显示异常" and the pause.
class TrafficLog : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxLines = TrafficModel::MaxRows;

    TrafficLog(CommandLink &link, Dialogs &dialogs, Clock &clock, const QDir &programDir, QWidget *parent = nullptr);

    void append(const TrafficEntry &entry);
    // Every kept line in the text form, joined by line feeds.
    QString text() const;
    int lineCount() const;
    // The line as the text form shows it, e.g.
    // "14:30:05.123  发送  01 04 00 00 00 02 71 CB  读取实时数据".
    static QString line(const QDateTime &time, const TrafficEntry &entry);

    TrafficModel &model() { return m_model; }
    QTableView *view() const { return m_view; }
    // "请求 3  应答 2  无应答 1  错误应答 0".
    static QString countersText(const TrafficModel::Counters &counters);

    void clearTraffic();
    void saveTraffic();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The table's font, row height and column widths.
    void fitToFont();

    Dialogs &m_dialogs;
    Clock &m_clock;
    QDir m_programDir;
    TrafficModel m_model;
    TrafficFaultFilter m_filter;
    QTableView *m_view;
    QLabel *m_counters;
    QCheckBox *m_faultsOnly;
    QCheckBox *m_pause;
    bool m_followEnd = true;
    bool m_fitted = false;
};

} // namespace vetrel
