#include "records/recordpanel.h"

#include "records/boxnumber.h"
#include "records/countpointerpanel.h"
#include "ui/pageview.h"
#include "ui/progressbox.h"
#include "ui/widgets.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace vetrel {

RecordPanel::RecordPanel(PanelContext &context, const CountPointerPanel &countPointer, QWidget *parent)
    : QObject(parent), m_context(context), m_countPointer(countPointer)
{
    m_download = new RecordDownload(context.link, RecordDownload::Options{}, this);
    m_download->pacingTimer()->setObjectName(QStringLiteral("Timer4"));
    m_download->followReplyTimeout();

    m_frame =
        makeFrame(parent, "Frame15", QStringLiteral("按记录按条读取（建议数据量较小及记录未中断过的情况下使用）"));
    QGroupBox *frame = m_frame;
    // The long caption is the panel's advice; it must be read whole.
    frame->setMinimumWidth(frame->fontMetrics().horizontalAdvance(frame->title()) + 24);
    m_txtRecCount = makeBox(frame, QStringLiteral("txtRecCount"), QStringLiteral("1"));
    m_cmdReadOneRec = makeButton(frame, "cmdReadOneRec", QStringLiteral("单条"));
    m_Command1 = makeButton(frame, "Command1", QStringLiteral("读取所有记录"));
    m_cmdStopGet = makeButton(frame, "cmdStopGet", QStringLiteral("停止"));

    auto *recordRow = new QHBoxLayout;
    recordRow->addWidget(makeLabel(frame, QStringLiteral("正在读取第")));
    recordRow->addWidget(m_txtRecCount, 1);
    recordRow->addWidget(makeLabel(frame, QStringLiteral("条")));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdReadOneRec);
    buttons->addWidget(m_Command1);
    buttons->addWidget(m_cmdStopGet);
    auto *layout = new QGridLayout(frame);
    layout->addLayout(recordRow, 0, 0);
    layout->addLayout(buttons, 1, 0);

    connect(m_cmdReadOneRec, &QPushButton::clicked, this, [this] { readOneRecord(); });
    connect(m_Command1, &QPushButton::clicked, this, [this] { readAllRecords(); });
    connect(m_cmdStopGet, &QPushButton::clicked, this, [this] { m_download->stop(); });

    connect(m_download, &RequestRun::requested, this,
            [this](qint64 record, int, bool written) { recordRequested(record, written); });
    connect(m_download, &RecordDownload::recordReceived, this,
            [this](qint64 record, const RecordReply &reply) { recordReceived(record, reply); });
    connect(m_download, &RequestRun::progressed, this, [this](const RunProgress &progress) {
        if (ProgressBox *box = m_context.views.progress; box && m_download->running())
            box->showProgress(progress);
    });
    connect(m_download, &RequestRun::ended, this,
            [this](RequestRun::End end, const QString &message) { runEnded(end, message); });

    // readingAllRecords is the run's: the maximum-sensors reply that comes
    // while it is 1 starts the records (Timer4). The reply is decoded once
    // and published; the run only subscribes.
    connect(m_download, &RecordDownload::readingAllRecordsChanged, this,
            [this](bool reading) { m_context.session.setReadingAllRecords(reading ? 1 : 0); });
    connect(&context.session, &SessionState::maximumSensorsReported, this, [this](int sensors) {
        if (m_download->readingAllRecords())
            m_download->maximumSensorsReplied(sensors);
    });
    m_download->setCheckCrc(context.session.checkMemoryCrc());
    connect(&context.session, &SessionState::checkMemoryCrcChanged, this,
            [this](bool check) { m_download->setCheckCrc(check); });
    m_download->setFastPacing(context.session.fastDownload(), context.session.fastGapMs());
    connect(&context.session, &SessionState::fastDownloadChanged, this,
            [this](bool fast, int gapMs) { m_download->setFastPacing(fast, gapMs); });
}

void RecordPanel::setCommandsEnabled(bool enabled)
{
    m_cmdReadOneRec->setEnabled(enabled);
    m_Command1->setEnabled(enabled);
}

void RecordPanel::showRefusal(const Refusal &refusal)
{
    m_context.dialogs.show(Message{refusal.text, refusal.title});
}

qint64 RecordPanel::takeRecordCount()
{
    const qint64 count = m_countPointer.recordCount();
    m_context.records.setRecordCount(
        int(std::clamp<qint64>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    return count;
}

void RecordPanel::readOneRecord()
{
    const qint64 count = takeRecordCount();
    const qint64 record = boxWholeNumber(m_txtRecCount->text());
    const std::variant<SendResult, Refusal> result =
        m_download->readRecord({.record = record,
                                .sensors = m_context.session.deviceSensorCount(),
                                .pointer = m_countPointer.recordPointer()});
    if (const Refusal *refusal = std::get_if<Refusal>(&result)) {
        showRefusal(*refusal);
        return;
    }
    switch (std::get<SendResult>(result)) {
    case SendResult::Written: m_txtRecCount->setText(QString::number(record + 1)); break;
    case SendResult::AddressLimit: m_txtRecCount->setText(QString::number(count)); break;
    case SendResult::PortClosed: break;
    }
}

void RecordPanel::readAllRecords()
{
    if (const std::optional<Refusal> busy = m_download->busyRefusal()) {
        showRefusal(*busy);
        return;
    }
    const qint64 count = takeRecordCount();
    const std::optional<Refusal> refusal = m_download->start({.first = boxWholeNumber(m_txtRecCount->text()),
                                                              .recordCount = count,
                                                              .pointer = m_countPointer.recordPointer(),
                                                              .sensors = m_context.session.deviceSensorCount()});
    if (refusal) {
        showRefusal(*refusal);
        return;
    }
    if (ProgressBox *progress = m_context.views.progress) {
        const ProgressTexts texts = recordRunProgressTexts(m_countPointer.txtRecord()->text());
        progress->setVisible(true);
        progress->Label5_0()->setText(texts.label5);
        progress->Label6()->setText(texts.label6);
        progress->Label4_3()->setText(texts.label4);
        progress->lblCountIC()->setText(QStringLiteral("0"));
        progress->showProgress(m_download->progress());
    }
    if (QPlainTextEdit *view = m_context.views.txtHaveDone)
        view->clear();
    if (m_txtRecCount->text().isEmpty())
        m_txtRecCount->setText(QStringLiteral("0"));
}

void RecordPanel::recordRequested(qint64 record, bool written)
{
    // The single read moves txtRecCount on in its click handler.
    if (!m_download->running())
        return;
    if (ProgressBox *progress = m_context.views.progress)
        progress->lblCountIC()->setText(QString::number(record));
    if (written)
        m_txtRecCount->setText(QString::number(record + 1));
}

void RecordPanel::recordReceived(qint64 record, const RecordReply &reply)
{
    m_context.session.setLastReplyAddress(reply.address);
    // Into the memory in its page layout, so that a decode afterwards gives
    // exactly the records shown here.
    m_context.memory.appendRecord(reply.pageViewText);

    // The address limit keeps record numbers far below the int range.
    const int k = int(record);
    RecordTable &records = m_context.records;
    // A reply too short for the time stamp leaves the record's time text.
    const QString time =
        reply.hasTime || k >= records.recordTexts().size() ? reply.timeText : records.recordTexts().at(k);
    records.setRecord(k, time, reply.temperatures());

    if (QPlainTextEdit *view = m_context.views.txtHaveDone) {
        QTextCursor cursor(view->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(recordViewLine(reply, record));
    }
}

void RecordPanel::runEnded(RequestRun::End end, const QString &message)
{
    if (end == RequestRun::End::AddressLimit)
        m_txtRecCount->setText(QString::number(m_download->runRecordCount()));
    // However the run ended, no "请稍等" stays; the status line and the
    // message say how far it got.
    if (ProgressBox *progress = m_context.views.progress)
        progress->clear();
    const qint64 first = m_download->firstItem();
    const qint64 received = m_download->receivedCount();
    const QString unit = QStringLiteral("条");
    if (end == RequestRun::End::Finished || end == RequestRun::End::AddressLimit)
        emit notice(message.isEmpty() ? finishedRunText(first, received, unit, m_download->progress().elapsedMs)
                                      : message);
    else if (end == RequestRun::End::Stopped)
        emit notice(stoppedRunText(first, received, unit));
    else
        emit notice(message);
    if (!message.isEmpty())
        m_context.dialogs.notice(message);
}

} // namespace vetrel
