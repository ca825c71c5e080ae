/*
 * Turns the memory text held in the shared context into records, and feeds the file writers, the
 * record tables, the record view and the plot from one DecodeResult. run() serves the three single
 * commands, while exportDownload() writes one or two files after a download that is driven from
 * outside. Both call beginProgress(), then decode(), then build the export request. That order
 * matters, because decode() updates the session's sensor count, which the request reads. The
 * progress box, the record view and the record tables are shared through m_context.
 */
#include "processing/processingpanel.h"

#include "processing/recordcurves.h"
#include "processing/recordplotview.h"
#include "ui/pageview.h"
#include "ui/progressbox.h"
#include "ui/timeplot.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vetrel {

namespace {

QString csvProgressCaption()
{
    return QStringLiteral("请稍等,正在生成CSV文件");
}

} // namespace

ProcessingPanel::ProcessingPanel(PanelContext &context, QWidget *parent) : QObject(parent), m_context(context)
{
    m_doWithData = makeButton(parent, "cmdDoWithData", QStringLiteral("处理数据"));
    m_toExcel = makeButton(parent, "cmdToExcel", QStringLiteral("处理并导出EXCEL文件 "));
    m_toCsv = makeButton(parent, "cmdToCsv", QStringLiteral("导出CSV"));
    m_downloadExport = makeButton(parent, "cmdDownloadExport", QStringLiteral("下载并导出"));
    m_alsoCsv = new QCheckBox(QStringLiteral("同时导出CSV"), parent);
    m_alsoCsv->setObjectName(QStringLiteral("chkAlsoCsv"));
    m_plotView = new RecordPlotView(context.dialogs, parent);
    m_plotView->plot()->proposePicturesIn(context.programDir, context.clock);
    connect(m_doWithData, &QPushButton::clicked, this, [this] { decodeMemory(); });
    connect(m_toExcel, &QPushButton::clicked, this, [this] { saveWorkbook(); });
    connect(m_toCsv, &QPushButton::clicked, this, [this] { saveCsv(); });
    connect(m_downloadExport, &QPushButton::clicked, this, [this] { downloadAndExport(); });
}

void ProcessingPanel::showDownloadExportRunning(bool running)
{
    // The button stays enabled in both states and its click emits the same signal, so the receiver
    // has to know whether a run is going on.
    m_downloadExport->setText(running ? QStringLiteral("停止") : QStringLiteral("下载并导出"));
    // Only this button stops the run; the others would decode half a
    // download.
    for (QPushButton *button : {m_doWithData, m_toExcel, m_toCsv})
        button->setEnabled(!running);
    m_alsoCsv->setEnabled(!running);
}

QStringList ProcessingPanel::sensorSerials() const
{
    QStringList serials;
    serials.reserve(SensorSerials::Count);
    // Slot 0 is kept so that a list index equals the serial index. makeRecordCurves() relies on
    // this and reads entry 1 for its first curve.
    for (int k = 0; k < SensorSerials::Count; ++k)
        serials.append(m_context.serials.serial(k));
    return serials;
}

ExportRequest ProcessingPanel::exportRequest() const
{
    return ExportRequest{.programDir = m_context.programDir.absolutePath(),
                         .currentUser = m_context.currentUser.name(),
                         .lastReplyAddress = m_context.session.lastReplyAddress(),
                         .now = m_context.clock.now(),
                         .maxSensors = m_context.session.sensorCountInUse(),
                         .sensorSerials = sensorSerials()};
}

void ProcessingPanel::hideProgress()
{
    m_context.views.progress->setVisible(false);
}

void ProcessingPanel::noteRecordSensors(const DecodeResult &decoded)
{
    // Counts entries actually read, not the count byte of a record: a record announcing 8 sensors
    // but cut after 3 counts as 3. With no entries at all, the session keeps the count it had.
    const int held = decoded.maxEntries();
    if (held <= 0)
        return;
    const int configured = m_context.session.configuredSensorCount();
    m_context.session.setReportedSensorCount(held);
    // With 6 sensors held and 4 configured the notice goes out once. It goes out again when either
    // number changes, say to 6 and 5, because just the last pair is remembered.
    if (held <= configured || m_toldSensors == std::pair(held, configured))
        return;
    m_toldSensors = {held, configured};
    // The first arg() fills both %1 markers with the held count, so two calls serve three places.
    emit notice(QStringLiteral("记录中有%1个传感器，多于软件设置的%2个，已按%1个传感器处理").arg(held).arg(configured));
}

void ProcessingPanel::show(const DecodeResult &decoded)
{
    // Replaces the "1" that decode() put there. The counter can differ from recordCount: with 12
    // records found and a bound of 10, the decode loop stops at 11.
    m_context.views.progress->lblCountIC()->setText(QString::number(decoded.lastCounter));
    m_context.records.assign(decoded.recordCount, decoded.recordTexts, decoded.recordValues);
    m_context.views.txtHaveDone->setPlainText(decoded.recordView);
    m_plotView->showCurves(makeRecordCurves(decoded, sensorSerials()));
}

void ProcessingPanel::beginProgress()
{
    SharedViews &views = m_context.views;
    ProgressBox &box = *views.progress;
    // Paths that end without show() rely on this clearing to leave no records of an earlier run in
    // the view.
    views.txtHaveDone->clear();
    box.Label5_0()->setText(processingCaption());
    box.Label6()->setText(pleaseWaitCaption());
    box.setVisible(true);
}

DecodeResult ProcessingPanel::decode()
{
    // The decode takes milliseconds even for a full memory, so it runs in
    // one go: no events are let in halfway, and page text appended meanwhile
    // cannot reach it.
    DecodeResult decoded = decodeRecords({.pageView = m_context.memory.memoryText(),
                                          .recordBound = m_context.session.deviceRecordCount(),
                                          .maxSensors = m_context.session.sensorCountInUse(),
                                          .today = m_context.clock.now().date()});
    // The decode above still used the sensor count from before this call. No column is lost by
    // that, since the decoder sizes its value table by the larger of that count and the entries
    // found.
    if (!decoded.emptyView)
        noteRecordSensors(decoded);
    ProgressBox &box = *m_context.views.progress;
    box.Label4_3()->setText(recordTotalCaption(decoded.recordCount));
    box.lblCountIC()->setText(QStringLiteral("1"));
    return decoded;
}

bool ProcessingPanel::exportDownload()
{
    beginProgress();
    const DecodeResult decoded = decode();
    ProgressBox &box = *m_context.views.progress;
    box.Label6()->setText(workbookProgressCaption());
    // One request for both files: the same minute, so the same stem.
    const ExportRequest request = exportRequest();
    // The CSV below is attempted even when the workbook fails, so each file has its own outcome.
    QList<ExportOutcome> outcomes{exportWorkbook(decoded, request)};
    if (m_alsoCsv->isChecked()) {
        box.Label6()->setText(csvProgressCaption());
        outcomes.append(exportCsv(decoded, request));
    }
    // Only an empty view clears the plot here. Unlike in run(), decoded records are shown whatever
    // the writers reported.
    if (decoded.emptyView)
        m_plotView->clear();
    else
        show(decoded);
    hideProgress();

    QStringList texts;
    QString folder;
    bool warning = false;
    for (const ExportOutcome &outcome : outcomes) {
        texts.append(outcome.message);
        warning = warning || outcome.warning;
        // The first written file gives the folder, so a failed workbook with a written CSV still
        // yields one. From here on, a non-empty folder also means that something was written: it
        // decides the extra button and the return value.
        if (outcome.status == ExportStatus::Written && folder.isEmpty())
            folder = QFileInfo(outcome.path).absolutePath();
    }
    Message message{.text = texts.join(QLatin1Char('\n')),
                    .title = messageTitle(),
                    .icon = warning ? MessageIcon::Warning : MessageIcon::None};
    if (!folder.isEmpty())
        message.extraButton = QStringLiteral("打开文件夹");
    const MessageAnswer answer = m_context.dialogs.show(message);
    if (!folder.isEmpty() && answer == MessageAnswer::Extra && !m_context.dialogs.openFolder(folder))
        m_context.dialogs.notice(QStringLiteral("无法打开文件夹：") + QDir::toNativeSeparators(folder));
    // Failing to open the folder does not change the result, as the file exists by then.
    return !folder.isEmpty();
}

void ProcessingPanel::run(Run kind)
{
    beginProgress();
    const DecodeResult decoded = decode();
    ProgressBox &box = *m_context.views.progress;

    if (kind == Run::Decode) {
        // An empty view ends the command before show(), so the old curves have to be cleared here.
        if (decoded.emptyView) {
            m_plotView->clear();
            m_context.dialogs.notice(emptyViewMessage());
            hideProgress();
            return;
        }
        show(decoded);
        hideProgress();
        return;
    }

    box.Label6()->setText(kind == Run::Workbook ? workbookProgressCaption() : csvProgressCaption());
    const ExportRequest request = exportRequest();
    // The writers get the finished decode, so the file and the display below come from the same
    // records.
    const ExportOutcome outcome =
        kind == Run::Workbook ? exportWorkbook(decoded, request) : exportCsv(decoded, request);
    const Message message{.text = outcome.message,
                          .title = messageTitle(),
                          .icon = outcome.warning ? MessageIcon::Warning : MessageIcon::None};
    // Each case has to show the message and hide the progress box itself. A status without a case
    // would do neither and leave the box on screen.
    switch (outcome.status) {
    case ExportStatus::Written:
    case ExportStatus::SaveFailed:
    case ExportStatus::TooManyRows:
        // The records were decoded; only the file may have failed.
        show(decoded);
        hideProgress();
        m_context.dialogs.show(message);
        break;
    case ExportStatus::MarkerPresent:
    case ExportStatus::EmptyView:
        // Refused before decoding: the record view stays empty.
        m_plotView->clear();
        // The box stays up until this message is answered, whereas the next group hides it first.
        m_context.dialogs.show(message);
        hideProgress();
        break;
    case ExportStatus::UnsafeUserName:
    case ExportStatus::FolderFailed:
        m_plotView->clear();
        hideProgress();
        m_context.dialogs.show(message);
        break;
    }
}

} // namespace vetrel
