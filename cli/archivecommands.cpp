// archive recorders, stats, export and import: the record archive from the
// command line, with the window's decoder and writers.

#include "cli/archivecommands.h"

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/output.h"
#include "core/safesave.h"
#include "core/sharedstate.h"
#include "processing/recordexport.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

namespace vetrel::cli {

namespace {

// Serves the archive subcommands as single runs: check the options, open the store, find the
// recorder, then print, save or import. The helpers print a fault themselves and return nothing,
// leaving the exit code in a shared Status reference, so a caller only has to pass that status on.
// Listing and statistics draw on one common query for the recorders. Export and import instead
// work on a single recorder, named by a number or an identity. Export settles its options, target
// folder and settings before it opens the archive, and import decodes the page text before it
// does.
std::unique_ptr<ArchiveStore> openArchive(const ArchiveOptions &options, const Console &console, Status &status)
{
    const std::variant<ArchiveLocation, QString> chosen =
        chooseArchive(programFolder(options.common), QString::fromStdString(options.archive));
    if (const QString *fault = std::get_if<QString>(&chosen)) {
        console.error(*fault);
        status = Status::Usage;
        return nullptr;
    }
    QString error;
    auto store = ArchiveStore::open(std::get<ArchiveLocation>(chosen), &error);
    // Status is written only on failure, so the Done that callers start with survives a successful
    // open.
    if (!store) {
        console.error(error);
        status = Status::OutputFailed;
    }
    return store;
}

QString timeText(const QDateTime &t)
{
    // The dash is for the text output. The JSON branch of the statistics tests validity itself and
    // gives null instead.
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}

// The recorder --recorder names; an identity not yet in the archive only
// when it may be added (import).
std::optional<qint64> resolveRecorder(ArchiveStore &store, const ArchiveOptions &options, bool add,
                                      const Console &console, Status &status, RecorderIdentity *identity = nullptr)
{
    // Set in advance for the early returns below. It still reads Usage after a successful lookup,
    // so callers may look at status only when no id comes back.
    status = Status::Usage;
    const std::variant<RecorderRef, QString> parsed = parseRecorderRef(QString::fromStdString(options.recorder));
    if (const QString *fault = std::get_if<QString>(&parsed)) {
        console.error(*fault);
        return std::nullopt;
    }
    const RecorderRef ref = std::get<RecorderRef>(parsed);
    QString error;
    // The parser lets only positive numbers through as ids, so an id above zero means the recorder
    // was named by number. The whole list is searched because the identity is wanted along with
    // the id.
    if (ref.id > 0) {
        const QVector<ArchivedRecorder> all = store.recorders(&error);
        for (const ArchivedRecorder &r : all) {
            if (r.id == ref.id) {
                if (identity)
                    *identity = r.identity;
                return r.id;
            }
        }
        console.error(
            error.isEmpty()
                ? QStringLiteral("记录档案中没有编号为 %1 的记录仪（见 vetrel-cli archive recorders）").arg(ref.id)
                : error);
        return std::nullopt;
    }
    // Filled before the lookup, so that import has the identity to store even when the archive
    // does not know the recorder yet.
    if (identity)
        *identity = ref.identity;
    // An empty result has two meanings: with an error text the lookup failed, without one the
    // recorder is simply not in the archive. Only the second may lead to adding it.
    std::optional<qint64> id = store.findRecorder(ref.identity, &error);
    // Zero is a placeholder, not a usable id. Import checks only that a value came back and
    // reports the id that storing the download yields.
    if (!id && error.isEmpty() && add)
        return qint64(0); // new: the store adds it with the download
    if (!id) {
        console.error(error.isEmpty() ? QStringLiteral("记录档案中没有记录仪 %1").arg(ref.identity.displayText())
                                      : error);
        status = error.isEmpty() ? Status::Usage : Status::OutputFailed;
    }
    return id;
}

} // namespace

// Accepts either a bare number, as in "7", or a list of key=value parts, as in
// "addr=5,no=12,date=2015-10-12". The result is a reference, or the message to show. Order of the
// keys does not matter, and a repeated key takes its last value.
std::variant<RecorderRef, QString> parseRecorderRef(const QString &text)
{
    const QString t = text.trimmed();
    const QString usage =
        QStringLiteral("--recorder 应为档案中的记录仪编号，或 addr=站号[,no=出厂编号,date=出厂日期]：“%1”").arg(text);
    bool ok = false;
    const qint64 id = t.toLongLong(&ok);
    // Any whole number is settled here, so "0" and "-3" get the usage message rather than being
    // tried as key=value parts.
    if (ok)
        return id > 0 ? std::variant<RecorderRef, QString>(RecorderRef{id, {}}) : usage;
    RecorderRef ref;
    bool haveAddress = false;
    bool haveNumber = false;
    bool haveDate = false;
    // Empty parts are skipped, so a trailing comma does no harm, while a part without "=" rejects
    // the whole text.
    for (const QString &part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            return usage;
        const QString key = part.left(eq).trimmed();
        const QString value = part.mid(eq + 1).trimmed();
        if (key == QLatin1String("addr")) {
            ref.identity.address = value.toInt(&ok);
            if (!ok || ref.identity.address < 0 || ref.identity.address > 255)
                return QStringLiteral("站号应为 0 到 255：“%1”").arg(value);
            haveAddress = true;
        } else if (key == QLatin1String("no")) {
            ref.identity.factoryNumber = value.toInt(&ok);
            if (!ok || ref.identity.factoryNumber < 0 || ref.identity.factoryNumber > 65535)
                return QStringLiteral("出厂编号应为 0 到 65535：“%1”").arg(value);
            haveNumber = true;
        } else if (key == QLatin1String("date")) {
            ref.identity.factoryDate = QDate::fromString(value, Qt::ISODate);
            if (!ref.identity.factoryDate.isValid())
                return QStringLiteral("出厂日期应为 yyyy-MM-dd：“%1”").arg(value);
            haveDate = true;
        } else {
            return usage;
        }
    }
    // The address is required, and factory number and date must come together or not at all:
    // "addr=5" passes, "addr=5,no=12" does not.
    if (!haveAddress || haveNumber != haveDate)
        return usage;
    // Tells an identity with number and date from one known by address alone, whose number and
    // date must not be taken as read.
    ref.identity.factoryRead = haveNumber;
    return ref;
}

// Both ends of a range are inclusive to the second, so a shortened time is filled up according to
// the end it stands for. "2015-10-12" becomes 00:00:00 as the start and 23:59:59 as the end.
std::variant<QDateTime, QString> parseRangeTime(const QString &text, bool endOfRange)
{
    QString t = text.trimmed();
    // Lets the ISO form "2015-10-12T14:30" match the formats below, which have a space.
    t.replace(QLatin1Char('T'), QLatin1Char(' '));
    const QDate date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        return QDateTime(date, endOfRange ? QTime(23, 59, 59) : QTime(0, 0), Qt::UTC);
    for (const QString &format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm")}) {
        QDateTime at = QDateTime::fromString(t, format);
        if (at.isValid()) {
            // A minute alone reaches to its last second at the end.
            if (endOfRange && format.size() == 16)
                at = at.addSecs(59);
            // Date and time are relabelled as UTC, not converted: 14:30 typed stays 14:30 in any
            // time zone. This also makes the value comparable with the date-only results above.
            return QDateTime(at.date(), at.time(), Qt::UTC);
        }
    }
    return QStringLiteral("时间应为 yyyy-MM-dd、yyyy-MM-dd HH:mm 或 yyyy-MM-dd HH:mm:ss：“%1”").arg(text);
}

// The recorders of the archive, or nothing with status set and the fault
// told.
static std::optional<QVector<ArchivedRecorder>> archivedRecorders(const ArchiveOptions &options, const Console &console,
                                                                  Status &status)
{
    auto store = openArchive(options, console, status);
    if (!store)
        return std::nullopt;
    QString error;
    QVector<ArchivedRecorder> all = store->recorders(&error);
    // The error text decides, not the size of the list, since an archive without recorders is a
    // valid answer.
    if (!error.isEmpty()) {
        console.error(error);
        status = Status::OutputFailed;
        return std::nullopt;
    }
    return all;
}

// Gives one data line or one JSON object per recorder. Factory number and date are null in JSON
// when they were not read, so that a default value is not mistaken for a real one.
Status runArchiveRecorders(const ArchiveOptions &options)
{
    const Console console(options.common.quiet, options.common.json);
    Status status = Status::Done;
    const std::optional<QVector<ArchivedRecorder>> recorders = archivedRecorders(options, console, status);
    if (!recorders)
        return status;
    const QVector<ArchivedRecorder> &all = *recorders;
    for (const ArchivedRecorder &r : all) {
        if (console.json()) {
            console.data(JsonFields{
                {QStringLiteral("id"), r.id},
                {QStringLiteral("address"), r.identity.address},
                {QStringLiteral("factoryRead"), r.identity.factoryRead},
                {QStringLiteral("factoryNumber"),
                 r.identity.factoryRead ? QJsonValue(r.identity.factoryNumber) : QJsonValue()},
                {QStringLiteral("factoryDate"),
                 r.identity.factoryRead ? QJsonValue(r.identity.factoryDate.toString(Qt::ISODate)) : QJsonValue()},
                {QStringLiteral("downloads"), r.downloads}});
        } else {
            console.data(QStringLiteral("%1\t%2\t下载 %3 次").arg(r.id).arg(r.identity.displayText()).arg(r.downloads));
        }
    }
    // An empty archive gets a note, not an error, and the command still ends as Done.
    if (all.isEmpty())
        console.note(QStringLiteral("记录档案中还没有记录仪"));
    return Status::Done;
}

Status runArchiveStats(const ArchiveOptions &options)
{
    const Console console(options.common.quiet, options.common.json);
    Status status = Status::Done;
    const std::optional<QVector<ArchivedRecorder>> recorders = archivedRecorders(options, console, status);
    if (!recorders)
        return status;
    const QVector<ArchivedRecorder> &all = *recorders;
    for (const ArchivedRecorder &r : all) {
        if (console.json()) {
            console.data(
                JsonFields{{QStringLiteral("id"), r.id},
                           {QStringLiteral("records"), r.records},
                           {QStringLiteral("undatedRecords"), r.undated},
                           {QStringLiteral("first"), r.first.isValid() ? QJsonValue(timeText(r.first)) : QJsonValue()},
                           {QStringLiteral("last"), r.last.isValid() ? QJsonValue(timeText(r.last)) : QJsonValue()}});
        } else {
            // Records of a time of day alone are outside first and last.
            const QString undated = r.undated > 0 ? QStringLiteral("（其中 %1 条只有时刻）").arg(r.undated) : QString();
            // The numbers fill %1 and %2 first. The four texts then go in with one call, which
            // replaces them in a single pass, so a percent sign inside one text is not taken for a
            // place marker.
            console.data(QStringLiteral("%1\t%2 条记录%3\t%4\t%5\t%6")
                             .arg(r.id)
                             .arg(r.records)
                             .arg(undated, timeText(r.first), timeText(r.last), r.identity.displayText()));
        }
    }
    return Status::Done;
}

Status runArchiveExport(const ArchiveOptions &options)
{
    const Console console(options.common.quiet, false);
    const QString path = QString::fromStdString(options.out);
    const std::optional<OutputKind> kind = outputKindOf(path);
    // The page view is a known output kind, but what comes from the archive here is decoded
    // records, so it is refused like an unknown extension.
    if (!kind || *kind == OutputKind::PageView) {
        console.error(QStringLiteral("输出文件“%1”的扩展名应为 .xls（EXCEL 工作簿）或 .csv").arg(path));
        return Status::Usage;
    }
    TimeRange range;
    // Handles both ends alike, with the flag choosing the rounding and the field to set. An option
    // left out leaves its end of the range invalid, which the order check below passes over.
    for (const auto &[text, end] : {std::pair{options.from, false}, std::pair{options.to, true}}) {
        if (text.empty())
            continue;
        const std::variant<QDateTime, QString> t = parseRangeTime(QString::fromStdString(text), end);
        if (const QString *fault = std::get_if<QString>(&t)) {
            console.error(*fault);
            return Status::Usage;
        }
        (end ? range.to : range.from) = std::get<QDateTime>(t);
    }
    // Compared after rounding, so the same day given for both options is a valid range of 00:00:00
    // to 23:59:59.
    if (range.from.isValid() && range.to.isValid() && range.from > range.to) {
        console.error(QStringLiteral("--from 晚于 --to"));
        return Status::Usage;
    }
    // Checked before the archive is opened and read, so a bad target folder is reported without
    // that work.
    if (const std::optional<QString> problem = outputFolderProblem(path)) {
        console.error(QStringLiteral("无法写出 %1：%2").arg(QDir::toNativeSeparators(path), *problem));
        return Status::OutputFailed;
    }
    const std::variant<StartupSettings, QString> settings = moduleSettings(options.common);
    if (const QString *fault = std::get_if<QString>(&settings)) {
        console.error(*fault);
        return Status::Usage;
    }
    const int maxSensors = std::get<StartupSettings>(settings).maxSensors;

    Status status = Status::Done;
    auto store = openArchive(options, console, status);
    if (!store)
        return status;
    // Adding is switched off: exporting a recorder the archive does not hold is an error, and
    // there would be nothing to write.
    const std::optional<qint64> recorder = resolveRecorder(*store, options, false, console, status);
    if (!recorder)
        return status;
    QString error;
    // A missing result is a failed read. A history without records is not stopped here and goes on
    // to the writers.
    const std::optional<DecodeResult> history = store->history(*recorder, range, &error);
    if (!history) {
        console.error(error);
        return Status::OutputFailed;
    }
    // A command line has read no serial numbers, as for download.
    const QStringList serials(SensorSerials::Count);
    // The whole file is built in memory first, so a workbook that cannot be made ends the command
    // before the target path is touched.
    QByteArray bytes;
    if (*kind == OutputKind::Csv) {
        bytes = recordCsv(*history, maxSensors, serials);
    } else {
        QString problem;
        const std::unique_ptr<xls::Workbook> book = recordWorkbook(*history, maxSensors, serials, &problem);
        if (!book) {
            console.error(problem);
            return Status::OutputFailed;
        }
        bytes = book->fileBytes();
    }
    // An empty text means the file was saved; otherwise it is the reason shown to the user.
    const QString failure = safeSave(path, bytes, {.commandLine = true});
    if (!failure.isEmpty()) {
        console.error(QStringLiteral("无法保存文件：%1（%2）").arg(QDir::toNativeSeparators(path), failure));
        return Status::OutputFailed;
    }
    console.note(
        QStringLiteral("已写出 %1（%2 条记录）").arg(QDir::toNativeSeparators(path)).arg(history->records.size()));
    return Status::Done;
}

Status runArchiveImport(const ArchiveOptions &options)
{
    const Console console(options.common.quiet, false);
    const QString input = QString::fromStdString(options.input);
    QString view;
    if (const std::optional<QString> problem = readPageViewFile(input, view)) {
        console.error(*problem);
        return Status::Usage;
    }
    // Decoding comes before opening the archive, so a file without page data ends the command with
    // the archive unopened. The count option is used here and again in the download's details,
    // which keeps the two in step.
    const DecodeResult decoded = decodeForArchive(view, options.count, QDate::currentDate());
    if (decoded.emptyView) {
        console.error(emptyViewMessage());
        return Status::Usage;
    }

    Status status = Status::Done;
    auto store = openArchive(options, console, status);
    if (!store)
        return status;
    DownloadMeta meta;
    // Only the presence of an id matters here, as it is 0 for a new recorder. What the store works
    // from is the identity written into meta.
    if (!resolveRecorder(*store, options, true, console, status, &meta.recorder))
        return status;
    // The time, user and host are those of the import, not of the moment the recorder was read.
    // The user stays empty when USER is not set.
    meta.when = QDateTime::currentDateTime();
    meta.user = qEnvironmentVariable("USER");
    meta.host = QSysInfo::machineHostName();
    meta.recordCount = options.count;
    // The page text goes in beside the decoded records, so records too incomplete to be stored
    // still have their raw data kept.
    const StoreResult result = store->storeDownload(meta, view, decoded);
    if (!result.stored) {
        console.error(result.message);
        return Status::OutputFailed;
    }
    console.note(QStringLiteral("已导入 %1：%2 条记录，其中新记录 %3 条（记录仪 %4）")
                     .arg(QDir::toNativeSeparators(input))
                     .arg(result.recordsFound)
                     .arg(result.recordsAdded)
                     .arg(result.recorderId));
    if (result.recordsIncomplete > 0)
        console.note(QStringLiteral("%1 条记录不完整，未存入档案（原始页数据已保存）").arg(result.recordsIncomplete));
    return Status::Done;
}

} // namespace vetrel::cli
