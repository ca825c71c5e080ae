#pragma once

#include "core/clock.h"
#include "link/commandlink.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace vetrel {

// "通信记录": every frame sent and received with its time, direction, hex
// and outcome, one line each, the last MaxLines kept.
class TrafficLog : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxLines = 10000;

    TrafficLog(CommandLink &link, Dialogs &dialogs, Clock &clock, const QDir &programDir, QWidget *parent = nullptr);

    void append(const TrafficEntry &entry);
    QString text() const;
    int lineCount() const;
    // The line as the log shows it, e.g.
    // "14:30:05.123  发送  01 04 00 00 00 02 71 CB  读取实时数据".
    static QString line(const QDateTime &time, const TrafficEntry &entry);

    void cmdTrafficClear_Click();
    void cmdTrafficSave_Click();

private:
    Dialogs &m_dialogs;
    Clock &m_clock;
    QDir m_programDir;
    QPlainTextEdit *m_view;
};

} // namespace vetrel
