#pragma once

#include "core/clock.h"
#include "link/commandlink.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QObject>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace vetrel {

class TrafficLog;

// The status panel "命令执行状态" (Frame1): the sent command, the received
// frame (txtState) and, on a tab beside it, the traffic log; and the status
// line that names what became of each command. The window lays out the
// panel and the line.
class StatusPanel : public QObject {
    Q_OBJECT
public:
    StatusPanel(CommandLink &link, Dialogs &dialogs, Clock &clock, const QDir &programDir, QWidget *parent);

    QGroupBox *frame() const { return m_frame; }
    // lblCommandStatus, for the window's status bar.
    QLabel *statusLine() const { return m_statusLine; }
    TrafficLog *trafficLog() const { return m_trafficLog; }

    // The height of the panel showing only its caption.
    int collapsedHeight() const;
    bool collapsed() const;

    // A line of the status bar; a fault in red, anything else in the
    // panel's own colour whatever the line before it was.
    void showLine(const QString &text, bool fault);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showReport(const LinkReport &report);
    void fitContents();

    QGroupBox *m_frame;
    QTabWidget *m_tabs;
    QLineEdit *m_txtCommand;
    QPlainTextEdit *m_txtState;
    TrafficLog *m_trafficLog;
    QLabel *m_statusLine;
};

} // namespace vetrel
