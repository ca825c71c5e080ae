/*
 * Turns page data into an output file and reads saved page data back. The extension of the path
 * chooses the kind; writeOutput then either stores the page text itself or decodes it and builds a
 * CSV file or workbook, complete in memory before safeSave is given the path. Faults come back as
 * values with a message for the user; where the result is an optional text, an empty optional
 * means success.
 */
#include "cli/output.h"

#include "core/recordmemory.h"
#include "core/safesave.h"
#include "processing/recorddecoder.h"
#include "processing/recordexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace vetrel::cli {

namespace {

// Serial numbers of the sensors for the workbook's first row: a command line
// has read none, as a window fresh from start has not.
QStringList noSerials()
{
    // These are 65 empty strings, not an empty list.
    return QStringList(65);
}

int decodedRecords(const DecodeResult &decoded)
{
    // Entries with another status stay in decoded.records but are not counted, so the number can
    // be below the size of the list.
    return int(std::count_if(decoded.records.begin(), decoded.records.end(),
                             [](const DecodedRecord &r) { return r.status == RecordStatus::Decoded; }));
}

} // namespace

std::optional<OutputKind> outputKindOf(const QString &path)
{
    // Only the part after the last dot counts, in either case: "a.b.XLS" is a workbook, "a.xlsx"
    // is nothing known.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return OutputKind::Workbook;
    if (suffix == QLatin1String("csv"))
        return OutputKind::Csv;
    if (suffix == QLatin1String("txt"))
        return OutputKind::PageView;
    return std::nullopt;
}

QString unknownOutputText(const QString &path)
{
    return QStringLiteral("输出文件“%1”的扩展名应为 .xls（EXCEL 工作簿）、.csv 或 .txt（原始页数据）").arg(path);
}

std::optional<QString> outputFolderProblem(const QString &path)
{
    // A bare file name resolves to the current folder. This is only an early look; saving can
    // still fail later, which writeOutput reports.
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("%1 是一个文件夹").arg(QDir::toNativeSeparators(path));
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("文件夹 %1 不存在").arg(QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isWritable())
        return QStringLiteral("没有在文件夹 %1 中写文件的权限").arg(QDir::toNativeSeparators(folder.filePath()));
    return std::nullopt;
}

OutputResult writeOutput(OutputKind kind, const QString &path, const RecordSource &source)
{
    QByteArray bytes;
    int records = 0;
    if (kind == OutputKind::PageView) {
        // One byte per character, matching fromLatin1 in readPageViewFile. Nothing is decoded for
        // this kind, so the record count stays 0.
        bytes = source.pageView.toLatin1();
    } else {
        const DecodeResult decoded =
            decodeRecords(DecodeInput{source.endsInPage ? withoutPageTrailer(source.pageView) : source.pageView,
                                      source.recordBound, source.maxSensors, source.today});
        if (decoded.emptyView)
            return {Status::Usage, emptyViewMessage(), 0};
        records = decodedRecords(decoded);
        // Without requireRecords, a result of no records is still written as a file.
        if (records == 0 && source.requireRecords)
            return {Status::Usage, QStringLiteral("未找到记录"), 0};
        if (kind == OutputKind::Csv) {
            bytes = recordCsv(decoded, source.maxSensors, noSerials());
        } else {
            QString problem;
            const std::unique_ptr<xls::Workbook> book =
                recordWorkbook(decoded, source.maxSensors, noSerials(), &problem);
            if (!book)
                return {Status::OutputFailed, problem, records};
            bytes = book->fileBytes();
        }
    }
    // An empty text from safeSave means the file was saved.
    const QString failure = safeSave(path, bytes, {.commandLine = true});
    if (!failure.isEmpty())
        return {Status::OutputFailed,
                QStringLiteral("无法保存文件：%1（%2）").arg(QDir::toNativeSeparators(path), failure), records};
    return {Status::Done, {}, records};
}

std::optional<QString> readPageViewFile(const QString &path, QString &view)
{
    constexpr qint64 MaxPageViewBytes = qint64(64) * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString());
    const QString tooLarge = QStringLiteral("%1 大于 64 MB（160 个完整存储器的页数据），不是页数据文件，未读取")
                                 .arg(QDir::toNativeSeparators(path));
    if (file.size() > MaxPageViewBytes)
        return tooLarge;
    // Asking for one byte beyond the limit shows whether there is more than size() reported, for
    // instance in a file still growing. Exactly 67108864 bytes pass; one more is refused, and view
    // is left untouched.
    const QByteArray bytes = file.read(MaxPageViewBytes + 1);
    if (bytes.size() > MaxPageViewBytes)
        return tooLarge;
    view = QString::fromLatin1(bytes);
    return std::nullopt;
}

} // namespace vetrel::cli
