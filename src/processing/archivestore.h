#pragma once

#include "processing/archivesettings.h"
#include "processing/recorddecoder.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace vetrel {

// The decode of a page view for the archive: every entry of every record,
// whatever number of sensors the settings give.
DecodeResult decodeForArchive(const QString &pageView, int recordBound, const QDate &today);

// Who the records came from. The factory number and date (the factory
// read) with the device address name a recorder; when the factory read got
// no answer, the address alone does, and the recorder is marked so.
struct RecorderIdentity {
    int address = 0;
    bool factoryRead = false;
    int factoryNumber = 0;
    QDate factoryDate; // as the recorder holds it (year 2000 + its two digits)

    static RecorderIdentity addressOnly(int address) { return RecorderIdentity{address, false, 0, {}}; }
    static RecorderIdentity withFactory(int address, int number, const QDate &date)
    {
        return RecorderIdentity{address, true, number, date};
    }
    // The unique text the archive keys recorders by.
    QString key() const;
    // What an operator reads: "站号 250，出厂编号 300，出厂日期 2015-10-12".
    QString displayText() const;
};

// One finished download: when, by whom, what was read.
struct DownloadMeta {
    RecorderIdentity recorder;
    QDateTime when;
    QString user;      // the logged-in user, empty when nobody logged in
    QString host;      // this computer's name
    int firstPage = 0; // pages count from 1; 0: a page view of no known place (imported)
    int lastPage = 0;
    int recordCount = 0; // the device's count and pointer as read before the download
    int recordPointer = 0;
};

struct StoreResult {
    bool stored = false;
    QString message; // why nothing was stored; the export files are written anyway
    int recordsFound = 0;
    int recordsAdded = 0;
    // Records cut short (an entry missing, as at the end of a partial
    // download): not stored, since a later download brings them whole; the
    // page view keeps them.
    int recordsIncomplete = 0;
    qint64 recorderId = 0;
    qint64 downloadId = 0;
};

// A download as the archive keeps it.
struct ArchivedDownload {
    qint64 id = 0;
    int firstPage = 0; // pages count from 1; 0: a page view of no known place (imported)
    int lastPage = 0;
    int recordCount = 0;
    int recordPointer = 0;
};

struct ArchivedRecorder {
    qint64 id = 0;
    RecorderIdentity identity;
    qint64 records = 0;
    qint64 undated = 0; // of them, records of storage modes 0 and 1 (time of day alone)
    qint64 downloads = 0;
    // Of the records with a full date and time; invalid when there are none.
    QDateTime first;
    QDateTime last;
};

// A time range of the history, both ends included, in the recorder's wall
// clock. An unset end is open.
struct TimeRange {
    QDateTime from;
    QDateTime to;
};

// The archive of records across downloads: embedded SQLite (archive.sqlite
// in the program folder) or a PostgreSQL server, one schema and one code for
// both. A record already stored for its recorder (same time, mode and
// entries; for a record without a date, also the same place in memory) is
// never stored twice, so overlapping downloads add only what is new; each
// download is one transaction.
class ArchiveStore {
public:
    static constexpr int SchemaVersion = 3;

    ~ArchiveStore();
    ArchiveStore(const ArchiveStore &) = delete;
    ArchiveStore &operator=(const ArchiveStore &) = delete;

    // Opens the archive and brings its schema up to SchemaVersion (or to
    // upToVersion, for a test that builds an older archive). Null with
    // *error set when it cannot be opened or upgraded.
    static std::unique_ptr<ArchiveStore> open(const ArchiveLocation &location, QString *error,
                                              int upToVersion = SchemaVersion);
    // The archive the program folder's settings choose (chooseArchive),
    // opened. Null with *error set when the settings are wrong or it
    // cannot be opened.
    static std::unique_ptr<ArchiveStore> openChosen(const QDir &programDir, QString *error);

    int schemaVersion() const;
    ArchiveLocation::Kind kind() const { return m_location.kind; }

    // Stores the recorder (once), the download with its raw page view, and
    // every decoded record not stored before. All or nothing. decoded is
    // decodeForArchive's (or a decode with every entry).
    StoreResult storeDownload(const DownloadMeta &meta, const QString &pageView, const DecodeResult &decoded);

    QVector<ArchivedRecorder> recorders(QString *error = nullptr);
    std::optional<qint64> findRecorder(const RecorderIdentity &identity, QString *error = nullptr);
    // The recorder's latest download that read the count and pointer (a
    // download of chosen pages keeps -1 for both, an imported page view
    // no pages). Nothing with *error empty when there is none.
    std::optional<ArchivedDownload> lastCountedDownload(qint64 recorderId, QString *error = nullptr);
    // How many of the decoded records (whole ones) the recorder already has
    // stored; nothing with *error set when the archive cannot say. decoded
    // is a view starting at firstPage's first byte (pages count from 1; 0:
    // a view of no known place).
    std::optional<int> storedRecords(qint64 recorderId, const DecodeResult &decoded, int firstPage,
                                     QString *error = nullptr);
    // Adds the recorder when it is new; its id either way.
    std::optional<qint64> addRecorder(const RecorderIdentity &identity, QString *error = nullptr);

    // The records of a recorder in a range, in time order, as a decode
    // gives them, so that the same plot and writers take them. Records
    // without a date (storage modes 0 and 1) have no place in a range and
    // come only when both ends are open, after the dated ones.
    std::optional<DecodeResult> history(qint64 recorderId, const TimeRange &range, QString *error = nullptr);

    // Called after every record a store inserted, with the number so far:
    // lets a test stop a store in the middle.
    void setRecordHook(std::function<void(int)> hook) { m_recordHook = std::move(hook); }
    // SQLite: caps the file at this many pages, as a full disk would (for
    // tests). False when the archive is no SQLite file.
    bool capPages(int pages);

private:
    struct Connection;
    ArchiveStore(ArchiveLocation location, std::unique_ptr<Connection> connection);
    bool migrate(int upToVersion, QString *error);
    bool placeStoredDatelessRecords(QString *error);

    ArchiveLocation m_location;
    std::unique_ptr<Connection> m_db;
    std::function<void(int)> m_recordHook;
};

// The seconds-since-1970 key of a wall-clock time taken as UTC, as the
// record plot keys it.
qint64 archiveStamp(const QDate &date, const QTime &time);

} // namespace vetrel
