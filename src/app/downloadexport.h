#pragma once

#include "core/requestrun.h"
#include "ui/panelcontext.h"

#include <QObject>
#include <QTimer>

namespace vetrel {

class ProcessingPanel;
class RecordMemoryPanels;

// "下载并导出": the count and pointer read, the read-all of the pages, then
// the workbook (and the CSV file) of what came, in one click. The records
// feature downloads and the processing feature exports; they know nothing
// of each other, so the run is driven from here. The line is held from the
// count and pointer read on, so no other command slips in before the pages.
class DownloadExport : public QObject {
    Q_OBJECT
public:
    DownloadExport(PanelContext &context, RecordMemoryPanels &memory, ProcessingPanel &processing, QObject *parent);

    bool running() const { return m_phase != Phase::Idle; }
    // The click of the button: starts, or stops a run that goes on.
    void toggle();
    void start();
    // Ends the run in any phase; nothing is written.
    void stop();

signals:
    void runningChanged(bool running);
    // For the status line: how the run ended when no file was written.
    void notice(const QString &text);

private:
    enum class Phase { Idle, CountPointer, Pages, Export };

    void sendCountPointer();
    void countPointerTimedOut();
    void countPointerShown();
    void pagesEnded(RequestRun::End end, const QString &message);
    // Back to idle; a message (if any) as a box, text on the status line.
    void fail(const QString &message, const QString &statusText);
    void setPhase(Phase phase);

    PanelContext &m_context;
    RecordMemoryPanels &m_memory;
    ProcessingPanel &m_processing;
    Phase m_phase = Phase::Idle;
    QTimer m_wait;
    int m_attempt = 0;
};

} // namespace vetrel
