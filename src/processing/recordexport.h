#pragma once

#include "processing/recorddecoder.h"
#include "processing/xlsworkbook.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace vetrel {

// Where an export goes, all under the program folder A.
struct ExportPaths {
    QString userFolder;   // A/<user>, A/admin when nobody is logged in
    QString deviceFolder; // A/<user>/Vetrel-<address>, A/data when nobody is logged in
    QString dataFolder;   // A/data
    QString workbookFile; // A/data/M-D-H-N.xls (month, day, hour, minute)
    QString csvFile;      // A/data/M-D-H-N.csv
    QString markerFile;   // A/excel.bz: while it exists the workbook export refuses
    // Set when the user name cannot be a folder name; the other fields are
    // then empty.
    QString refusal;
};

// True when name can be a single folder level: the user-name rule of
// core/username, the same one adding an account and the login keep.
bool safeFolderName(const QString &name);

ExportPaths makeExportPaths(const QString &programDir, const QString &currentUser, int lastReplyAddress,
                            const QDateTime &now);
// Where an export meant for file goes: file itself when nothing is there,
// otherwise the first free name with -2, -3 and so on before the suffix.
QString freeExportName(const QString &file);

// The sensor columns of an export: the settings' sensor count, or more when
// a record holds more entries. The workbook and the CSV both have them.
int sensorColumns(const DecodeResult &decoded, int maxSensors);

// The workbook of the records: row 1 the sensors' serial numbers, row 2 the
// sensor names, then one row per record (time text, then one cell per
// entry: numbers in the format "00.00" for modes 0 to 2, the bracketed
// serial text for mode 3). The two header rows stay in view when scrolling.
// Null with *problem set when the records need more rows than a sheet holds.
std::unique_ptr<xls::Workbook> recordWorkbook(const DecodeResult &decoded, int maxSensors,
                                              const QStringList &sensorSerials, QString *problem = nullptr);

// The same records as CSV: UTF-8 with a byte-order mark, comma separated,
// CR LF line ends, a header row, one row per decoded record.
QByteArray recordCsv(const DecodeResult &decoded, int maxSensors, const QStringList &sensorSerials);

struct ExportRequest {
    QString programDir;
    QString currentUser;
    int lastReplyAddress = 0;
    QDateTime now;
    int maxSensors = 0;
    QStringList sensorSerials; // entry k is sensorSerials(k), 0 to 64
};

enum class ExportStatus { Written, UnsafeUserName, FolderFailed, MarkerPresent, EmptyView, TooManyRows, SaveFailed };

struct ExportOutcome {
    ExportStatus status = ExportStatus::Written;
    QString path;    // the file written or meant to be written
    QString message; // what the panel shows, titled messageTitle()
    bool warning = false;
};

// Creates the folders, checks the marker file and the page view, and writes
// the workbook atomically. An export never writes into an earlier file: when
// data/M-D-H-N.xls is there (an export of the same minute), the file is
// M-D-H-N-2.xls, then -3 and so on. Every outcome carries the one message to
// show, naming the file written.
ExportOutcome exportWorkbook(const DecodeResult &decoded, const ExportRequest &request);
// The same for the CSV file (named likewise), which the marker file does not
// block.
ExportOutcome exportCsv(const DecodeResult &decoded, const ExportRequest &request);

QString workbookProgressCaption(); // Label6 while the workbook is made

} // namespace vetrel
