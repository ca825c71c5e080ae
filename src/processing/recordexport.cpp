/*
 * Turns a decoded set of records into an .xls workbook or a CSV file under the program folder.
 * Both exports take the same path: work out every path from one moment in time, make the folders,
 * stop on a condition that rules the export out, build the whole file in memory, then save it
 * under a name not yet taken. Each step that can fail yields an outcome with its own status and
 * message, which is handed straight back to the caller. The table builders touch no disk and share
 * one column count, so both files have room for the same sensors.
 */
#include "processing/recordexport.h"

#include "core/safesave.h"
#include "core/seqfile.h"
#include "core/username.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace vetrel {

namespace {

// Sheet rows count from 0: the headers take rows 0 and 1, and record i goes to row i + 1.
constexpr int HeaderRows = 2;
constexpr int MaxSheetSensors = xls::MaxColumns - 1; // column 0 holds the time
constexpr int NumberWidth = 8;                       // "-529.92" and a margin

// Cleaning folds double slashes and resolves ".." by text alone; it does not look at the disk or
// follow links.
QString joined(const QString &folder, const QString &name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// True when path lies strictly inside folder, after "." and ".." are
// resolved.
bool inside(const QString &folder, const QString &path)
{
    // The closing slash keeps a sibling out: with root "/app/", the path "/app2/x" does not match,
    // and neither does "/app" itself.
    const QString root = QDir::cleanPath(folder) + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(root);
}

// Pads but never cuts: 5 gives "05", 123 stays "123".
QString atLeastTwoDigits(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// Nothing is padded, so 7 March 09:05 gives "3-7-9-5". Year and seconds are left out, so two
// exports can get the same stem; freeExportName then tells them apart.
QString fileStem(const QDateTime &now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    return QStringLiteral("%1-%2-%3-%4").arg(d.month()).arg(d.day()).arg(t.hour()).arg(t.minute());
}

// Characters a text takes in a cell of the default font: a CJK character
// or a full-width sign counts as two.
int shownWidth(const QString &text)
{
    int w = 0;
    // Counts UTF-16 units. Surrogates (0xD800 to 0xDFFF) count one each, so a character made of a
    // pair still comes to two. "1#传感器" gives 1 + 1 + 3 * 2 = 8.
    for (const QChar c : text)
        w += c.unicode() >= 0x1100 && (c.unicode() < 0xD800 || c.unicode() >= 0xF900) ? 2 : 1;
    return w;
}

// j counts from 0, the shown number from 1.
QString sensorName(int j)
{
    return QString::number(j + 1) + QStringLiteral("#传感器");
}

// The warning flag defaults to true, so outcomes that only inform must pass false.
ExportOutcome outcome(ExportStatus status, QString path, QString message, bool warning = true)
{
    return ExportOutcome{status, std::move(path), std::move(message), warning};
}

// The folders of an export, none of them reached through a link; a failure
// names the folder that could not be made.
ExportOutcome prepare(const QString &programDir, const ExportPaths &paths, const QString &file)
{
    // Has to come first: with a refusal set, the folder names below are empty.
    if (!paths.refusal.isEmpty())
        return outcome(ExportStatus::UnsafeUserName, {}, paths.refusal);
    // The user folder comes before the device folder, which lies inside it after a login.
    for (const QString &folder : {paths.userFolder, paths.deviceFolder, paths.dataFolder}) {
        if (const QString failure = makeProgramFolders(programDir, folder); !failure.isEmpty())
            return outcome(ExportStatus::FolderFailed, file,
                           QStringLiteral("无法创建文件夹：") + QDir::toNativeSeparators(folder) + QLatin1Char('\n') +
                               failure);
    }
    // Written only means "go on" here; no file exists yet. The callers return any other status
    // unchanged.
    return outcome(ExportStatus::Written, file, {}, false);
}

// success is the sentence that the saved path is appended to, so it must read well with the path
// right after it.
ExportOutcome saved(const QString &programDir, const QString &path, const QByteArray &bytes, const QString &success)
{
    const QString error = safeSave(path, bytes, {programDir});
    if (!error.isEmpty())
        return outcome(ExportStatus::SaveFailed, path,
                       QStringLiteral("无法保存文件：") + QDir::toNativeSeparators(path) + QLatin1Char('\n') + error);
    return outcome(ExportStatus::Written, path, success + QDir::toNativeSeparators(path), false);
}

// A CSV field; quoted only when it holds a separator, a quote or a line end.
void appendField(QString &line, const QString &field)
{
    // A plain field goes in as it is. Otherwise inner quotes are doubled and the whole is wrapped,
    // so a"b,c becomes "a""b,c".
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\r')) &&
        !field.contains(QLatin1Char('\n'))) {
        line += field;
        return;
    }
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    line += QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

bool safeFolderName(const QString &name)
{
    // The user name rule returns a reason for refusing, so no value means the name is accepted.
    return !userNameRefusal(name).has_value();
}

// Only computes names and creates nothing. Without a login the name check is skipped, the user
// folder is "admin" and the device folder is the data folder itself.
ExportPaths makeExportPaths(const QString &programDir, const QString &currentUser, int lastReplyAddress,
                            const QDateTime &now)
{
    ExportPaths paths;
    const QString root = QDir::cleanPath(programDir);
    const bool loggedIn = !currentUser.isEmpty();
    if (loggedIn && !safeFolderName(currentUser)) {
        paths.refusal = QStringLiteral("当前用户名不能用作文件夹名，未导出");
        return paths;
    }
    paths.userFolder = joined(root, loggedIn ? currentUser : QStringLiteral("admin"));
    paths.dataFolder = joined(root, QStringLiteral("data"));
    // The mask keeps the low 16 bits, so a negative address still gives a plain number: -1 becomes
    // "Vetrel-65535", and 5 becomes "Vetrel-05".
    paths.deviceFolder =
        loggedIn ? joined(paths.userFolder, QStringLiteral("Vetrel-") + atLeastTwoDigits(lastReplyAddress & 0xFFFF))
                 : paths.dataFolder;
    const QString stem = fileStem(now);
    paths.workbookFile = joined(paths.dataFolder, stem + QStringLiteral(".xls"));
    paths.csvFile = joined(paths.dataFolder, stem + QStringLiteral(".csv"));
    paths.markerFile = joined(root, QStringLiteral("excel.bz"));
    // The checks above already keep every path inside; this guards the rule
    // itself.
    for (const QString &p : {paths.userFolder, paths.deviceFolder, paths.workbookFile, paths.markerFile}) {
        if (!inside(root, p)) {
            // Resetting the whole struct keeps the rule that a refusal comes with no usable path.
            paths = ExportPaths();
            paths.refusal = QStringLiteral("当前用户名不能用作文件夹名，未导出");
            break;
        }
    }
    return paths;
}

QString freeExportName(const QString &file)
{
    // exists() follows links and reports false for one whose target is gone, so the link itself is
    // tested too.
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
        return file;
    const QFileInfo info(file);
    // completeBaseName() runs up to the last dot, so "3-7-9-5.xls" leads to "3-7-9-5-2.xls", then
    // "3-7-9-5-3.xls".
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('-');
    const QString suffix = QLatin1Char('.') + info.suffix();
    for (int k = 2;; ++k) {
        QString name = stem + QString::number(k) + suffix;
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
}

int sensorColumns(const DecodeResult &decoded, int maxSensors)
{
    // With 4 sensors set and a record of 6 entries the result is 6. The upper limit leaves column
    // 0 free for the time.
    return std::clamp(std::max(maxSensors, decoded.maxEntries()), 0, MaxSheetSensors);
}

std::unique_ptr<xls::Workbook> recordWorkbook(const DecodeResult &decoded, int maxSensors,
                                              const QStringList &sensorSerials, QString *problem)
{
    // This is the number of the last decoded record, not a count. Records not reached at the end
    // take no rows, while an undecoded one in between keeps its row, left blank.
    int lastRecord = 0;
    for (int i = 1; i <= int(decoded.records.size()); ++i)
        if (decoded.records[i - 1].status == RecordStatus::Decoded)
            lastRecord = i;
    if (lastRecord + HeaderRows > xls::MaxRows) {
        if (problem)
            *problem =
                QStringLiteral("记录数超过EXCEL工作表的上限（%1条），请导出CSV文件").arg(xls::MaxRows - HeaderRows);
        return nullptr;
    }

    auto book = std::make_unique<xls::Workbook>();
    const xls::NumberFormat padded = book->numberFormat(QStringLiteral("00.00"));
    // The book owns the sheet; the reference is valid only as long as the book is.
    xls::Sheet &sheet = *book->addSheet(QStringLiteral("Sheet1"));
    const int sensors = sensorColumns(decoded, maxSensors);

    // Each column as wide as its widest text: the time texts, the serial
    // numbers, the bracketed mode-3 entries.
    std::vector<int> widths(std::size_t(sensors) + 2, NumberWidth);
    // Writes a cell and widens its column to fit. Number cells bypass it and rely on the
    // NumberWidth every column starts with. The column must lie within widths, so 0 to sensors +
    // 1.
    const auto text = [&](int row, int column, const QString &value) {
        sheet.setText(row, column, value);
        int &w = widths[std::size_t(column)];
        w = std::max(w, shownWidth(value));
    };

    text(0, 0, QStringLiteral("传感器序列号"));
    // Serial numbers are stored from index 1, hence j + 1. value() gives an empty string past the
    // end of the list, so a short list is fine.
    for (int j = 0; j < sensors; ++j)
        text(0, j + 1, sensorSerials.value(j + 1));
    text(1, 0, QStringLiteral("日期"));
    sheet.setText(1, 1, QStringLiteral("数据(单位：℃)"));
    for (int j = 0; j < sensors; ++j)
        text(1, j + 1, sensorName(j));

    for (int i = 1; i <= lastRecord; ++i) {
        const DecodedRecord &r = decoded.records[i - 1];
        if (r.status != RecordStatus::Decoded)
            continue;
        const int row = i + HeaderRows - 1;
        text(row, 0, r.timeText);
        for (int j = 0; j < r.entryCount; ++j) {
            const DecodedEntry &e = decoded.entries[r.firstEntry + j];
            if (r.mode == 3) {
                // Brackets and serial make this cell text, not a number. A value of 550 hundredths
                // ends it with "]=05.50".
                text(row, j + 1, QLatin1Char('[') + serialText(e) + QStringLiteral(" ]=") + formatPadded(e.hundredths));
            } else {
                // The exact decimal, not the single-precision value widened.
                sheet.setNumber(row, j + 1, double(e.hundredths) / 100.0, padded);
            }
        }
    }
    // One character is added as a margin between neighbouring columns.
    for (int c = 0; c <= sensors; ++c)
        sheet.setColumnWidth(c, widths[std::size_t(c)] + 1);
    sheet.freezeRows(HeaderRows);
    return book;
}

QByteArray recordCsv(const DecodeResult &decoded, int maxSensors, const QStringList &sensorSerials)
{
    const int columns = sensorColumns(decoded, maxSensors);
    // Decided once for the whole file: a single mode 3 record gives every sensor a second column
    // in every row, so the header and all rows keep the same number of fields.
    const bool withSerials = std::any_of(decoded.records.begin(), decoded.records.end(), [](const DecodedRecord &r) {
        return r.status == RecordStatus::Decoded && r.mode == 3;
    });

    QString text;
    // A rough size to save regrowing the string; a wrong guess costs time, not content.
    text.reserve(qsizetype(decoded.records.size()) * (12 + columns * 8) + 64);
    text += QStringLiteral("时间");
    for (int j = 0; j < columns; ++j) {
        text += QLatin1Char(',');
        QString name = sensorName(j);
        const QString serial = sensorSerials.value(j + 1).trimmed();
        if (!serial.isEmpty())
            name += QLatin1Char('(') + serial + QLatin1Char(')');
        // Goes through the quoting because the serial number is free text from the caller and
        // could hold a comma.
        appendField(text, name);
        if (withSerials)
            text += QLatin1Char(',') + sensorName(j) + QStringLiteral("序列号");
    }
    text += QStringLiteral("\r\n");

    for (const DecodedRecord &r : decoded.records) {
        if (r.status != RecordStatus::Decoded)
            continue;
        // The time text carries a trailing blank, which is cut here.
        text += r.timeText.trimmed();
        for (int j = 0; j < columns; ++j) {
            // Null past the record's last entry. The comma is written regardless, so short records
            // are filled up with empty fields and later columns stay in line.
            const DecodedEntry *e = decoded.entry(r, j);
            text += QLatin1Char(',');
            // 0xFFFF means no sensor answered, so the temperature field stays empty instead of
            // showing a false reading.
            if (e && e->raw != 0xFFFF)
                appendPlain(text, e->hundredths);
            if (withSerials) {
                text += QLatin1Char(',');
                if (e)
                    text += serialText(*e);
            }
        }
        text += QStringLiteral("\r\n");
    }
    // The three bytes are the UTF-8 byte-order mark, by which spreadsheet programs recognise the
    // encoding; toUtf8() adds none itself.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

ExportOutcome exportWorkbook(const DecodeResult &decoded, const ExportRequest &request)
{
    const ExportPaths paths =
        makeExportPaths(request.programDir, request.currentUser, request.lastReplyAddress, request.now);
    ExportOutcome ready = prepare(request.programDir, paths, paths.workbookFile);
    if (ready.status != ExportStatus::Written)
        return ready;
    // Tested after the folders are made, so those exist even when the marker file stops the
    // export.
    if (QFileInfo::exists(paths.markerFile))
        return outcome(ExportStatus::MarkerPresent, paths.workbookFile, QStringLiteral("EXCEL已打开"), false);
    // With an empty view no other field of the decode result is valid, so this must come before
    // the tables are built.
    if (decoded.emptyView)
        return outcome(ExportStatus::EmptyView, paths.workbookFile, emptyViewMessage(), false);
    QString problem;
    const std::unique_ptr<xls::Workbook> book =
        recordWorkbook(decoded, request.maxSensors, request.sensorSerials, &problem);
    if (!book)
        return outcome(ExportStatus::TooManyRows, paths.workbookFile, problem);
    // Two downloads in one minute are two files: an earlier one is never
    // written into or replaced.
    return saved(request.programDir, freeExportName(paths.workbookFile), book->fileBytes(),
                 QStringLiteral("EXCEL数据表已成功生成，文件所在位置为"));
}

ExportOutcome exportCsv(const DecodeResult &decoded, const ExportRequest &request)
{
    const ExportPaths paths =
        makeExportPaths(request.programDir, request.currentUser, request.lastReplyAddress, request.now);
    ExportOutcome ready = prepare(request.programDir, paths, paths.csvFile);
    if (ready.status != ExportStatus::Written)
        return ready;
    // No row limit applies here, which is why the workbook's message about too many records points
    // to this export.
    if (decoded.emptyView)
        return outcome(ExportStatus::EmptyView, paths.csvFile, emptyViewMessage(), false);
    return saved(request.programDir, freeExportName(paths.csvFile),
                 recordCsv(decoded, request.maxSensors, request.sensorSerials),
                 QStringLiteral("CSV文件已成功生成，文件所在位置为"));
}

QString workbookProgressCaption()
{
    return QStringLiteral("请稍等,正在生成EXCEL数据");
}

} // namespace vetrel
