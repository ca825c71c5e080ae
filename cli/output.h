#pragma once

#include "cli/status.h"

#include <QDate>
#include <QString>
#include <optional>

namespace vetrel::cli {

// What the output file's extension asks for: the workbook of the export,
// the CSV of the records, or the page view itself, kept for a later decode.
enum class OutputKind { Workbook, Csv, PageView };

std::optional<OutputKind> outputKindOf(const QString &path);
// The message for a name of no known kind.
QString unknownOutputText(const QString &path);

// Why a file cannot be created at path (its folder is missing or not
// writable, or path is a folder), or nothing. Asked before a download, so
// that minutes of reading are not lost to a typing error.
std::optional<QString> outputFolderProblem(const QString &path);

// A saved page view read for decode or import. A page view is some 400 KB
// a memory; a file far larger (over 64 MB, 160 memories) is no page view and
// is refused before it is read, and the read itself is bounded too, for a
// file that grows or a device that reports no size. Nothing on success, else
// the message.
std::optional<QString> readPageViewFile(const QString &path, QString &view);

// The downloaded or loaded memory and what decoding it needs.
struct RecordSource {
    QString pageView;
    int recordBound = 0; // the device's record count; 0 decodes every record
    int maxSensors = 0;
    QDate today;
    // The view ends in the byte after its last page (a download's pages),
    // which the decode leaves out.
    bool endsInPage = false;
    // A workbook or CSV of no record is refused ("未找到记录", Usage).
    bool requireRecords = false;
};

struct OutputResult {
    Status status = Status::Done; // Done, Usage (nothing to decode) or OutputFailed
    QString message;
    int records = 0; // records decoded (the workbook and the CSV)
};

// Decodes (unless the page view itself is asked for) and writes the file
// under a temporary name, renamed into place once whole.
OutputResult writeOutput(OutputKind kind, const QString &path, const RecordSource &source);

} // namespace vetrel::cli
