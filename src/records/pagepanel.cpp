/*
 * Builds the controls for page reads and joins them to a PageDownload, which does the link
 * traffic. Button clicks and the two start methods give it work, and its signals come back to
 * update the page box, the progress box, the page memory and the status notice. m_readingAll tells
 * a read-all from other reads: while it is set, received chunks are also gathered in m_runPages,
 * which runEnded passes on once the run has finished.
 */
#include "records/pagepanel.h"

#include "records/boxnumber.h"
#include "records/countpointerpanel.h"
#include "ui/pageview.h"
#include "ui/progressbox.h"
#include "ui/widgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <utility>

namespace vetrel {

PagePanel::PagePanel(PanelContext &context, const CountPointerPanel &countPointer, QWidget *parent)
    : QObject(parent), m_context(context), m_countPointer(countPointer)
{
    m_download = new PageDownload(context.link, PageDownload::Options{}, this);
    m_download->pacingTimer()->setObjectName(QStringLiteral("Timer3"));
    m_download->followReplyTimeout();
    // The session's value is copied at once because the signal reports only later changes. Without
    // this the download would keep its default until the setting is next switched; the same holds
    // for the fast pacing below.
    m_download->setCheckCrc(context.session.checkMemoryCrc());
    connect(&context.session, &SessionState::checkMemoryCrcChanged, this,
            [this](bool check) { m_download->setCheckCrc(check); });
    m_download->setFastPacing(context.session.fastDownload(), context.session.fastGapMs());
    connect(&context.session, &SessionState::fastDownloadChanged, this,
            [this](bool fast, int gapMs) { m_download->setFastPacing(fast, gapMs); });

    m_frame = makeFrame(parent, "Frame4", QStringLiteral("按页（每页256个字节）"));
    QGroupBox *frame = m_frame;
    m_txtPage = makeBox(frame, QStringLiteral("txtPage"), QStringLiteral("1"));
    m_cmdReadEEPROM = makeButton(frame, "cmdReadEEPROM", QStringLiteral("读"));
    m_cmdReadAll = makeButton(frame, "cmdReadAll", QStringLiteral("读取所有记录"));
    m_cmdReadFirstPage = makeButton(frame, "cmdReadFirstPage", QStringLiteral("第一页"));
    m_CmdCurrentPage = makeButton(frame, "CmdCurrentPage", QStringLiteral("当前指针页"));
    m_cmdDownloadNew = makeButton(frame, "cmdDownloadNew", QStringLiteral("下载新记录"));

    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(makeLabel(frame, QStringLiteral("第")));
    pageRow->addWidget(m_txtPage, 1);
    pageRow->addWidget(makeLabel(frame, QStringLiteral("页")));
    pageRow->addWidget(m_cmdReadEEPROM);
    auto *layout = new QGridLayout(frame);
    layout->addLayout(pageRow, 0, 0, 1, 2);
    layout->addWidget(m_cmdReadFirstPage, 1, 0);
    layout->addWidget(m_CmdCurrentPage, 1, 1);
    layout->addWidget(m_cmdReadAll, 2, 0);
    layout->addWidget(m_cmdDownloadNew, 2, 1);

    connect(m_cmdReadEEPROM, &QPushButton::clicked, this, [this] { readPageInBox(); });
    connect(m_cmdReadFirstPage, &QPushButton::clicked, this, [this] { readFirstPage(); });
    connect(m_CmdCurrentPage, &QPushButton::clicked, this, [this] { showPointerPage(); });
    connect(m_cmdReadAll, &QPushButton::clicked, this, [this] { readAllPages(); });
    connect(m_cmdDownloadNew, &QPushButton::clicked, this, [this] { emit downloadNewClicked(); });

    connect(m_download, &RequestRun::requested, this,
            [this](qint64 page, int, bool written) { pageRequested(page, written); });
    connect(m_download, &PageDownload::pageReceived, this,
            [this](int page, const PageReply &reply) { pageReceived(page, reply); });
    connect(m_download, &RequestRun::progressed, this, [this](const RunProgress &progress) {
        // The box is looked up at each signal and may be null; reads then go on without a display.
        // Progress that arrives outside a run leaves the box alone.
        if (ProgressBox *box = m_context.views.progress; box && m_download->running())
            box->showProgress(progress);
    });
    connect(m_download, &RequestRun::ended, this,
            [this](RequestRun::End end, const QString &message) { runEnded(end, message); });
}

// Covers the buttons only; txtPage stays editable while they are disabled.
void PagePanel::setCommandsEnabled(bool enabled)
{
    for (QPushButton *button : {m_cmdReadEEPROM, m_cmdReadAll, m_cmdReadFirstPage, m_CmdCurrentPage, m_cmdDownloadNew})
        button->setEnabled(enabled);
}

void PagePanel::showRefusal(const Refusal &refusal)
{
    m_context.dialogs.show(Message{refusal.text, refusal.title});
}

void PagePanel::readPageInBox()
{
    // The text is read in two ways: the whole number chooses the page, while the value with its
    // fraction is kept for stepping the box on.
    const double typed = leadingValue(m_txtPage->text());
    const std::variant<SendResult, Refusal> result = m_download->readPage(boxWholeNumber(m_txtPage->text()));
    if (const Refusal *refusal = std::get_if<Refusal>(&result)) {
        showRefusal(*refusal);
        return;
    }
    // Repeated clicks walk through the memory; a fraction stays (2.5 reads
    // page 2 and becomes 3.5).
    if (std::get<SendResult>(result) == SendResult::Written)
        m_txtPage->setText(QString::number(typed + 1, 'g', 15));
}

void PagePanel::readFirstPage()
{
    // Tested before the box is written: during a run txtPage holds the run's position, and setting
    // it to 1 would lose that even though no read follows.
    if (const std::optional<Refusal> busy = m_download->busyRefusal()) {
        showRefusal(*busy);
        return;
    }
    m_txtPage->setText(QStringLiteral("1"));
    // The read goes through the box like a typed page, so once it is written txtPage shows 2 and
    // the next click on the read button goes on from there.
    readPageInBox();
}

void PagePanel::showPointerPage()
{
    if (const std::optional<Refusal> busy = m_download->busyRefusal()) {
        showRefusal(*busy);
        return;
    }
    // Pointer 512 gives page 3, since a pointer at a page boundary belongs to the page that starts
    // there. After a written request the box moves on to 4.
    m_txtPage->setText(QString::number(pageOfPointer(m_countPointer.recordPointer())));
    readPageInBox();
}

void PagePanel::readAllPages()
{
    if (const std::optional<Refusal> refusal = startReadAll())
        showRefusal(*refusal);
}

std::optional<Refusal> PagePanel::startReadAll()
{
    if (std::optional<Refusal> refusal =
            m_download->startReadAll(m_countPointer.recordPointerValue(), int(m_countPointer.recordCount())))
        return refusal;
    // Set only after the download has accepted the run, so a refused start leaves the flag, the
    // gathered text and the box as they were.
    m_readingAll = true;
    // A read-all that stopped or failed leaves its partial pages in m_runPages; they would
    // otherwise come first in this download's text.
    m_runPages.clear();
    m_txtPage->setText(QStringLiteral("1"));
    showRunProgress();
    return std::nullopt;
}

std::optional<Refusal> PagePanel::startNewRecords(const NewRecordsPlan &plan)
{
    // m_readingAll stays false for this run: its chunks go to the page memory but not to
    // m_runPages, and runEnded emits no readAllFinished.
    if (std::optional<Refusal> refusal = m_download->startNewRecords(plan))
        return refusal;
    m_txtPage->setText(QString::number(plan.firstPage));
    showRunProgress();
    return std::nullopt;
}

void PagePanel::showRunProgress()
{
    if (ProgressBox *progress = m_context.views.progress) {
        // The page total and the progress come from the download, so this must follow a successful
        // start; called earlier, it would not describe the new run.
        const ProgressTexts texts = pageRunProgressTexts(int(m_download->lastItem()));
        progress->Label5_0()->setText(texts.label5);
        progress->Label4_3()->setText(texts.label4);
        progress->Label6()->setText(texts.label6);
        progress->showProgress(m_download->progress());
    }
}

void PagePanel::pageRequested(qint64 page, bool)
{
    // Single reads move txtPage on in their click handler.
    if (!m_download->running())
        return;
    if (ProgressBox *progress = m_context.views.progress) {
        progress->lblCountIC()->setText(QString::number(page));
        // A read-all that goes on past the pointer's page shows its new end.
        progress->Label4_3()->setText(pageRunProgressTexts(int(m_download->lastItem())).label4);
    }
}

void PagePanel::pageReceived(int page, const PageReply &reply)
{
    // Single reads and runs both arrive here, and both add to the page memory. The chunk goes in
    // unchanged, so the gathered read-all text is built exactly as the page memory is.
    m_context.session.setLastReplyAddress(reply.address);
    m_context.memory.append(reply.chunk);
    if (m_readingAll)
        m_runPages += reply.chunk;
    // During the read-all txtPage names the next page only once this one
    // came, so that a failed run leaves it on the page that was missing.
    if (m_download->running())
        m_txtPage->setText(QString::number(page + 1));
}

void PagePanel::runEnded(RequestRun::End end, const QString &message)
{
    // However the run ended, no "请稍等" stays; the status line and the
    // message say how far it got.
    if (ProgressBox *progress = m_context.views.progress)
        progress->clear();
    const qint64 first = m_download->firstItem();
    const qint64 received = m_download->receivedCount();
    const QString unit = QStringLiteral("页");
    // A finished read-all or new-records run puts its own result text before the page count; other
    // finished runs give the count alone. An end that is neither finished nor stopped, such as a
    // missing reply, uses the message the download composed.
    if (end == RequestRun::End::Finished && (m_download->readingAll() || m_download->readingNew()))
        emit notice(m_download->readAllText() + QStringLiteral("；") +
                    finishedRunText(first, received, unit, m_download->progress().elapsedMs));
    else if (end == RequestRun::End::Finished)
        emit notice(finishedRunText(first, received, unit, m_download->progress().elapsedMs));
    else if (end == RequestRun::End::Stopped)
        emit notice(stoppedRunText(first, received, unit));
    else
        emit notice(message);
    // A message goes to the dialogs as well as to the status line, whichever end came with it.
    if (!message.isEmpty())
        m_context.dialogs.notice(message);
    // Cleared for every kind of end, or the next new-records run would count as a read-all. It is
    // cleared before the signal goes out, so a receiver that starts another read-all does not have
    // its flag wiped afterwards.
    const bool readAll = std::exchange(m_readingAll, false);
    // Only a finished read-all hands over its pages. The exchange leaves m_runPages empty, so the
    // text is not held twice.
    if (readAll && end == RequestRun::End::Finished)
        emit readAllFinished(int(m_download->firstItem()), int(m_download->lastItem()), m_countPointer.recordCount(),
                             m_countPointer.recordPointer(), std::exchange(m_runPages, QString()));
}

} // namespace vetrel
