#include "app/downloadexport.h"

#include "processing/processingpanel.h"
#include "processing/recordplotview.h"
#include "records/countpointer.h"
#include "records/countpointerpanel.h"
#include "records/pagepanel.h"
#include "records/recordmemorypanels.h"

#include <QPlainTextEdit>

namespace vetrel {

namespace {

QString notWrittenText()
{
    return QStringLiteral("未写入文件");
}

} // namespace

DownloadExport::DownloadExport(PanelContext &context, RecordMemoryPanels &memory, ProcessingPanel &processing,
                               QObject *parent)
    : QObject(parent), m_context(context), m_memory(memory), m_processing(processing)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] { countPointerTimedOut(); });
    connect(&memory.countPointer(), &CountPointerPanel::countPointerShown, this, [this] { countPointerShown(); });
    connect(&memory.pages().download(), &RequestRun::ended, this,
            [this](RequestRun::End end, const QString &message) { pagesEnded(end, message); });
    connect(&processing, &ProcessingPanel::downloadExportClicked, this, [this] { toggle(); });
    connect(this, &DownloadExport::runningChanged, &processing, &ProcessingPanel::showDownloadExportRunning);
}

void DownloadExport::setPhase(Phase phase)
{
    const bool was = running();
    m_phase = phase;
    if (was != running())
        emit runningChanged(running());
}

void DownloadExport::toggle()
{
    if (running())
        stop();
    else
        start();
}

void DownloadExport::start()
{
    if (running())
        return;
    if (!m_context.link.claimLine(this, QStringLiteral("下载并导出"))) {
        m_context.dialogs.notice(lineBusyText());
        return;
    }
    m_attempt = 0;
    setPhase(Phase::CountPointer);
    sendCountPointer();
}

void DownloadExport::sendCountPointer()
{
    const SendOutcome sent = m_context.link.request(countPointerReadCommand().linkRequest(), this);
    if (sent == SendOutcome::Written) {
        // Repeated as a page of the run that follows would be.
        m_wait.start(m_memory.pages().download().timing().repeatMs);
        return;
    }
    const QString text =
        sent == SendOutcome::PortClosed ? QStringLiteral("串口未打开，无法读取记录总数及指针") : checkHardwareText();
    fail(text, text + QStringLiteral("；") + notWrittenText());
}

void DownloadExport::countPointerTimedOut()
{
    if (m_phase != Phase::CountPointer)
        return;
    const int retries = m_memory.pages().download().timing().retries;
    if (m_attempt < retries) {
        ++m_attempt;
        sendCountPointer();
        return;
    }
    const QString text =
        QStringLiteral("记录总数及指针没有应答（已重试%1次），下载并导出已停止；尚未收到任何一页").arg(retries);
    fail(text, text + QStringLiteral("；") + notWrittenText());
}

void DownloadExport::countPointerShown()
{
    if (m_phase != Phase::CountPointer)
        return;
    m_wait.stop();
    m_context.link.releaseLine(this);
    const CountPointerPanel &countPointer = m_memory.countPointer();
    if (countPointer.recordCount() == 0 && countPointer.recordPointer() == 0) {
        const QString text = QStringLiteral("记录仪中没有记录");
        fail(text, text + QStringLiteral("，") + notWrittenText());
        return;
    }
    // The files hold this download alone, not what an earlier one left in
    // the views.
    m_context.memory.clear();
    m_context.views.txtHaveDone->clear();
    m_processing.plotView()->clear();
    setPhase(Phase::Pages);
    // Started while nothing else can take the line: this runs in one go.
    if (const std::optional<Refusal> refusal = m_memory.pages().startReadAll()) {
        setPhase(Phase::Idle);
        m_context.dialogs.show(Message{refusal->text, refusal->title});
    }
}

void DownloadExport::pagesEnded(RequestRun::End end, const QString &message)
{
    if (m_phase != Phase::Pages)
        return;
    if (end == RequestRun::End::Finished) {
        // Not from here: the run ends inside the last page's reply, and
        // while that is being handled the port announces nothing more, so
        // under the notice's modal loop the archive's factory read would
        // never get its answer.
        setPhase(Phase::Export);
        QTimer::singleShot(0, this, [this] {
            m_processing.exportDownload();
            setPhase(Phase::Idle);
        });
        return;
    }
    setPhase(Phase::Idle);
    // The page panel has put the run's end on the status line and shown a
    // failure's message.
    const PageDownload &pages = m_memory.pages().download();
    if (end == RequestRun::End::Stopped)
        emit notice(stoppedRunText(pages.firstItem(), pages.receivedCount(), QStringLiteral("页")) +
                    QStringLiteral("；") + notWrittenText());
    else
        emit notice(message + QStringLiteral("；") + notWrittenText());
}

void DownloadExport::stop()
{
    switch (m_phase) {
    case Phase::Idle: return;
    case Phase::CountPointer:
        m_wait.stop();
        m_context.link.releaseLine(this);
        setPhase(Phase::Idle);
        emit notice(QStringLiteral("下载并导出已停止；尚未收到任何一页；") + notWrittenText());
        return;
    case Phase::Pages:
        // Its end comes back through pagesEnded.
        m_memory.pages().download().stop();
        return;
    case Phase::Export: return; // the files are being written
    }
}

void DownloadExport::fail(const QString &message, const QString &statusText)
{
    m_wait.stop();
    m_context.link.releaseLine(this);
    setPhase(Phase::Idle);
    emit notice(statusText);
    if (!message.isEmpty())
        m_context.dialogs.notice(message);
}

} // namespace vetrel
