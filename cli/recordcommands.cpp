// download and decode: the record memory into a workbook, a CSV or the page
// view, by the window's own download run, decoder and writers.

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "cli/pagerange.h"
#include "cli/progress.h"
#include "cli/session.h"
#include "core/recordmemory.h"
#include "device/factoryframes.h"
#include "device/parametercommand.h"
#include "processing/archivestore.h"
#include "processing/recorddecoder.h"
#include "records/countpointer.h"
#include "records/newrecords.h"
#include "records/pagedownload.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSysInfo>
#include <algorithm>
#include <functional>

namespace vetrel::cli {

namespace {

Progress::Style progressStyle(const Console &console)
{
    if (console.quiet())
        return Progress::Style::Off;
    return Console::errorIsTerminal() ? Progress::Style::Bar : Progress::Style::Lines;
}

// The output's checks before anything is read: its kind, its folder, and
// for a decoded output the number of sensors from ModSet.set.
struct OutputPlan {
    OutputKind kind = OutputKind::PageView;
    QString path;
    int maxSensors = 0;
};

Status planOutput(const CommonOptions &common, const std::string &out, const Console &console, OutputPlan &plan)
{
    plan.path = QString::fromStdString(out);
    const std::optional<OutputKind> kind = outputKindOf(plan.path);
    if (!kind) {
        console.error(unknownOutputText(plan.path));
        return Status::Usage;
    }
    plan.kind = *kind;
    if (const std::optional<QString> problem = outputFolderProblem(plan.path)) {
        console.error(QStringLiteral("无法写出 %1：%2").arg(QDir::toNativeSeparators(plan.path), *problem));
        return Status::OutputFailed;
    }
    if (plan.kind != OutputKind::PageView) {
        const std::variant<StartupSettings, QString> settings = moduleSettings(common);
        if (const QString *fault = std::get_if<QString>(&settings)) {
            console.error(*fault);
            return Status::Usage;
        }
        plan.maxSensors = std::get<StartupSettings>(settings).maxSensors;
    }
    return Status::Done;
}

Status write(const OutputPlan &plan, const RecordSource &source, const Console &console)
{
    const OutputResult result = writeOutput(plan.kind, plan.path, source);
    if (result.status != Status::Done) {
        console.error(result.message);
        return result.status;
    }
    if (plan.kind == OutputKind::PageView)
        console.note(QStringLiteral("已写出 %1").arg(QDir::toNativeSeparators(plan.path)));
    else
        console.note(
            QStringLiteral("已写出 %1（%2 条记录）").arg(QDir::toNativeSeparators(plan.path)).arg(result.records));
    return Status::Done;
}

QString durationText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 秒").arg(seconds);
    return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
}

// The factory number and date name the recorder in the archive; without an
// answer the address alone does, and the archive marks it so.
std::optional<FactoryInfo> readFactory(DeviceSession &session)
{
    const DeviceSession::Answer answer =
        session.ask({.what = QStringLiteral("读取出厂日期"),
                     .pendingCommand = FactoryRead.reply.pendingCommand,
                     .request = [] { return linkRequest(FactoryRead); },
                     .accept = [](const QByteArray &rx) { return decodeFactoryReply(rx).has_value(); }});
    if (!answer.answered())
        return std::nullopt;
    return decodeFactoryReply(answer.reply);
}

RecorderIdentity identityOf(int address, const std::optional<FactoryInfo> &made)
{
    return made ? RecorderIdentity::withFactory(address, made->number, made->date())
                : RecorderIdentity::addressOnly(address);
}

// Every finished download goes into the archive. A failed store is said,
// and the output written before it stays.
Status archiveDownload(const CommonOptions &common, DownloadMeta meta, const RecordSource &source,
                       const Console &console)
{
    QString error;
    const auto store = ArchiveStore::openChosen(programFolder(common), &error);
    if (!store) {
        console.error(error);
        return Status::OutputFailed;
    }
    meta.when = QDateTime::currentDateTime();
    meta.user = qEnvironmentVariable("USER");
    meta.host = QSysInfo::machineHostName();
    const StoreResult result = store->storeDownload(
        meta, source.pageView, decodeForArchive(source.pageView, source.recordBound, source.today));
    if (!result.stored) {
        console.error(result.message);
        return Status::OutputFailed;
    }
    QString line =
        QStringLiteral("已存入记录档案：%1 条记录，其中新记录 %2 条").arg(result.recordsFound).arg(result.recordsAdded);
    if (!meta.recorder.factoryRead)
        line += QStringLiteral("（未读到出厂日期，记录仪仅以地址 %1 标识）").arg(meta.recorder.address);
    console.note(line);
    return Status::Done;
}

// One run of pages on the line, as the window's: its first and last page,
// the memory it read and the address of its replies.
struct PageRun {
    Status status = Status::Done;
    QString pageView;
    int address = 0;
    int firstPage = 0;
    int lastPage = 0;
    bool shortfall = false; // fewer records than the count said, told already
};

PageRun readPages(DeviceSession &session, const DownloadOptions &options, Interrupt &interrupt, const Console &console,
                  const QString &outPath, const std::function<std::optional<Refusal>(PageDownload &)> &start)
{
    PageRun run;
    PageDownload::Options runOptions; // the window's pacing and retries
    runOptions.timing.repeatMs = repeatTimeFor(session.replyTimeoutMs());
    runOptions.checkCrc = checkMemoryCrc(options.common);
    runOptions.timing.fast = options.fast;
    runOptions.timing.gapMs = options.gapMs >= 0 ? options.gapMs : fastGapMs(options.common);
    PageDownload download(session.link(), runOptions);
    download.setRecordCounter([](const QString &text) { return wholeRecordCount(text); });
    if (const std::optional<Refusal> refused = start(download)) {
        console.error(refused->text);
        run.status = Status::Usage;
        return run;
    }
    const int total = int(download.lastItem() - download.firstItem() + 1);
    const RunTiming &timing = download.timing();
    // Fast, a page takes its time on the line: request and reply, ten bits
    // a byte.
    constexpr int PageBits = (PageRequestLength + PageReplyThreshold) * 10;
    const qint64 pageMs =
        timing.fast ? timing.gapMs + (qint64(PageBits) * 1000 + session.baud() - 1) / session.baud() : timing.tickMs;
    console.note(QStringLiteral("读取第 %1 页到第 %2 页，共 %3 页，约需 %4")
                     .arg(download.firstItem())
                     .arg(download.lastItem())
                     .arg(total)
                     .arg(durationText((qint64(total) * pageMs + 999) / 1000)));

    Progress progress(QStringLiteral("页"), total, progressStyle(console), Console::progress);
    // The downloaded memory, as the window's model keeps it.
    RecordMemory memory;
    QEventLoop loop;
    RequestRun::End end = RequestRun::End::Stopped;
    QString endMessage;
    bool interrupted = interrupt.raised();
    QObject::connect(&download, &PageDownload::pageReceived, &loop, [&](int, const PageReply &reply) {
        memory.append(reply.chunk);
        // A read-all may have gone on past the pointer's page.
        progress.setTotal(int(download.lastItem() - download.firstItem() + 1));
        run.address = reply.address;
        progress.update(int(download.receivedCount()));
    });
    QObject::connect(&download, &RequestRun::ended, &loop, [&](RequestRun::End e, const QString &message) {
        end = e;
        endMessage = message;
        loop.quit();
    });
    QObject::connect(&interrupt, &Interrupt::interrupted, &loop, [&] {
        interrupted = true;
        download.stop();
    });
    // A port that goes away (an adapter pulled out) ends the run at once;
    // its retries could not reach the recorder anyway.
    bool lost = false;
    QObject::connect(&session.transport(), &Transport::stateChanged, &loop, [&](bool open) {
        if (!open && download.running()) {
            lost = true;
            download.stop();
        }
    });
    progress.update(0);
    if (!interrupted)
        loop.exec();
    progress.finish();

    if (interrupted) {
        console.error(QStringLiteral("已中断，未写出 %1").arg(QDir::toNativeSeparators(outPath)));
        run.status = Status::Interrupted;
        return run;
    }
    if (lost) {
        console.error(
            QStringLiteral("读取已停止，未写出 %1：%2").arg(QDir::toNativeSeparators(outPath), session.portFault()));
        run.status = Status::PortFailed;
        return run;
    }
    switch (end) {
    case RequestRun::End::Finished: break;
    case RequestRun::End::PortClosed: {
        const QString reason = session.portFault();
        console.error(reason.isEmpty() ? endMessage
                                       : endMessage + QStringLiteral("（") + reason + QStringLiteral("）"));
        run.status = Status::PortFailed;
        return run;
    }
    case RequestRun::End::NoReply:
    case RequestRun::End::AddressLimit:
    case RequestRun::End::Refused:
    case RequestRun::End::Stopped:
        console.error(endMessage.isEmpty() ? QStringLiteral("读取未完成") : endMessage);
        run.status = Status::NoAnswer;
        return run;
    }
    run.pageView = memory.text();
    run.firstPage = int(download.firstItem());
    run.lastPage = int(download.lastItem());
    // Never silence: a read-all that found fewer records than the count
    // writes what it found, says so, and tells a script by its status.
    if (download.readingAll() || download.readingNew()) {
        run.shortfall = download.readAllReport().shortfall();
        if (run.shortfall)
            console.error(download.readAllText());
        else
            console.note(download.readAllText());
    }
    return run;
}

// The read-all of the whole memory for this count and pointer. An empty
// memory (pointer 0, as after a clear) still has its first page read: the
// window refuses there only because its box may not have been read yet.
// The read-all goes on past the pointer's page while the count says there
// are more records.
std::function<std::optional<Refusal>(PageDownload &)> wholeMemory(int pointer, int count)
{
    return [pointer, count](PageDownload &download) {
        if (pointer > 0 || count > 0)
            return download.startReadAll(pointer, count);
        return download.start(1, 1);
    };
}

// The recorder's last download in the archive, when it has one.
std::optional<EarlierDownload> earlierDownload(ArchiveStore *store, const RecorderIdentity &identity,
                                               qint64 *recorderId, QString *error)
{
    if (!store)
        return std::nullopt;
    const std::optional<qint64> id = store->findRecorder(identity, error);
    if (!id)
        return std::nullopt;
    *recorderId = *id;
    const std::optional<ArchivedDownload> last = store->lastCountedDownload(*id, error);
    if (!last)
        return std::nullopt;
    return EarlierDownload{last->recordCount, last->recordPointer, last->lastPage};
}

} // namespace

Status runDownload(const DownloadOptions &options, Interrupt &interrupt)
{
    const Console console(options.common.quiet, false);
    OutputPlan plan;
    if (const Status planned = planOutput(options.common, options.out, console, plan); planned != Status::Done)
        return planned;
    const std::variant<PageRange, QString> parsed = parsePages(QString::fromStdString(options.pages));
    if (const QString *fault = std::get_if<QString>(&parsed)) {
        console.error(*fault);
        return Status::Usage;
    }
    const PageRange range = std::get<PageRange>(parsed);
    if (options.newOnly && !range.all) {
        console.error(QStringLiteral("--new 读取上次下载后的新记录，不能与 --pages N 或 N-M 同用"));
        return Status::Usage;
    }
    std::unique_ptr<DeviceSession> opened;
    if (const Status status = openSession(options.common, interrupt, console, opened); status != Status::Done)
        return status;
    DeviceSession &session = *opened;

    // "all": the count and the pointer first, as the window's read-all
    // needs them read; the count also bounds the decoding, as txtRecord does.
    RecordSource source;
    source.maxSensors = plan.maxSensors;
    CountPointerReply read;
    int address = 0;
    if (range.all) {
        const DeviceSession::Answer answer =
            session.ask({.what = QStringLiteral("读取记录总数及记录指针"),
                         .pendingCommand = Command::CountPointer,
                         .request = [] { return countPointerReadCommand().request; },
                         .accept = [](const QByteArray &rx) { return decodeCountPointerReply(rx).has_value(); }});
        if (!answer.answered()) {
            console.error(answer.status == Status::Interrupted ? QStringLiteral("已中断，未写出任何文件")
                                                               : answer.message);
            return answer.status;
        }
        read = *decodeCountPointerReply(answer.reply);
        address = std::uint8_t(answer.reply[0]);
        source.recordBound = read.count;
        console.note(QStringLiteral("记录总数 %1 条，记录指针 %2").arg(read.countText(), read.pointerText()));
    }

    // --new: the recorder's name first, for its last download in the
    // archive; the pages then start where that download ended.
    std::optional<FactoryInfo> made;
    NewRecordsPlan incremental;
    qint64 recorderId = 0;
    if (options.newOnly) {
        made = readFactory(session);
        // An interrupted factory read is no answer: it would plan and file
        // the download under the address alone.
        if (interrupt.raised()) {
            console.error(QStringLiteral("已中断，未写出任何文件"));
            return Status::Interrupted;
        }
        QString error;
        const std::unique_ptr<ArchiveStore> store = ArchiveStore::openChosen(programFolder(options.common), &error);
        const std::optional<EarlierDownload> earlier =
            earlierDownload(store.get(), identityOf(address, made), &recorderId, &error);
        if (!error.isEmpty())
            console.error(error);
        incremental = planNewRecords(earlier, read);
        if (incremental.whole)
            console.note(QStringLiteral("读取全部记录：%1").arg(incremental.reason));
        else
            console.note(QStringLiteral("上次下载后记录总数增加 %1 条").arg(incremental.newRecords));
    }

    PageRun run;
    if (!incremental.whole) {
        run = readPages(session, options, interrupt, console, plan.path,
                        [&](PageDownload &d) { return d.startNewRecords(incremental); });
        if (run.status != Status::Done)
            return run.status;
        // The records of the first page before the earlier pointer are the
        // last ones stored; when the archive lacks them, the memory was
        // cleared and filled past that pointer since, and all of it is new.
        QString error;
        const std::unique_ptr<ArchiveStore> store = ArchiveStore::openChosen(programFolder(options.common), &error);
        const DecodeResult before =
            decodeForArchive(run.pageView.left(qsizetype(incremental.skipBytes) * 3), 0, QDate::currentDate());
        const int complete = int(std::count_if(before.records.cbegin(), before.records.cend(), [](const auto &r) {
            return r.status == RecordStatus::Decoded && !r.endedEarly;
        }));
        const std::optional<int> stored =
            store ? store->storedRecords(recorderId, before, run.firstPage, &error) : std::nullopt;
        if (stored && *stored < complete) {
            incremental = NewRecordsPlan{};
            console.note(QStringLiteral("读取全部记录：上次下载的最后几条记录已不在存储器中，存储器已清空"));
        } else if (!stored) {
            console.error(error);
        }
    }
    if (incremental.whole) {
        const auto chosen = [&](PageDownload &d) { return d.start(range.first, range.last); };
        run = readPages(session, options, interrupt, console, plan.path,
                        range.all ? wholeMemory(read.pointer, read.count) : chosen);
        if (run.status != Status::Done)
            return run.status;
    }

    source.today = QDate::currentDate();
    source.pageView = run.pageView;
    source.endsInPage = true;
    if (!incremental.whole) {
        // The output holds the new records only: the page view from the
        // earlier pointer on, every record of it decoded.
        source.pageView = newRecordsView(run.pageView, incremental.skipBytes);
        source.recordBound = 0;
    }
    // After the pages, so that a recorder that does not answer costs no
    // further waits before the failure is told.
    if (!options.newOnly)
        made = readFactory(session);
    // Ctrl-C after the last page: nothing is written or filed, as anywhere
    // else in the run.
    if (interrupt.raised()) {
        console.error(QStringLiteral("已中断，未写出 %1").arg(QDir::toNativeSeparators(plan.path)));
        return Status::Interrupted;
    }
    if (const Status written = write(plan, source, console); written != Status::Done)
        return written;
    DownloadMeta meta;
    meta.recorder = identityOf(options.newOnly ? address : run.address, made);
    meta.firstPage = run.firstPage;
    meta.lastPage = run.lastPage;
    // Chosen pages read neither count nor pointer.
    meta.recordCount = range.all ? read.count : -1;
    meta.recordPointer = range.all ? read.pointer : -1;
    source.pageView = run.pageView;
    source.recordBound = incremental.whole ? read.count : 0;
    const Status archived = archiveDownload(options.common, meta, source, console);
    return archived == Status::Done && run.shortfall ? Status::Incomplete : archived;
}

Status runDecode(const DecodeOptions &options)
{
    const Console console(options.common.quiet, false);
    QString view;
    if (const std::optional<QString> problem = readPageViewFile(QString::fromStdString(options.input), view)) {
        console.error(*problem);
        return Status::Usage;
    }

    OutputPlan plan;
    if (const Status planned = planOutput(options.common, options.out, console, plan); planned != Status::Done)
        return planned;
    RecordSource source{view, options.count, plan.maxSensors, QDate::currentDate()};
    source.endsInPage = endsInPageTrailer(view);
    // A file that holds no record (binary data, UTF-16 text) says so.
    source.requireRecords = true;
    return write(plan, source, console);
}

} // namespace vetrel::cli
