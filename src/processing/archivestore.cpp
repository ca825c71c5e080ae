#include "processing/archivestore.h"

#include "core/recordmemory.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <vector>

namespace vetrel {

namespace {

// Serialises schema upgrades of PostgreSQL clients that open one database
// at the same moment; SQLite's BEGIN IMMEDIATE does it there.
constexpr qint64 MigrationLockKey = 0x56657472656C; // "Vetrel"
constexpr int BusyTimeoutMs = 10000;
constexpr int EntryBytes = 15; // raw (2), hundredths (4), flags (1), serial (8)

// Statements differ only in these words between the two databases.
struct Dialect {
    QString id;         // an auto-numbered primary key
    QString blob;       // bytes
    QString ignoreHead; // how an insert that meets the unique key does nothing
    QString ignoreTail;
};

Dialect dialectOf(ArchiveLocation::Kind kind)
{
    if (kind == ArchiveLocation::Kind::Sqlite)
        return {QStringLiteral("INTEGER PRIMARY KEY"), QStringLiteral("BLOB"), QStringLiteral("INSERT OR IGNORE"), {}};
    return {QStringLiteral("BIGSERIAL PRIMARY KEY"), QStringLiteral("BYTEA"), QStringLiteral("INSERT"),
            QStringLiteral(" ON CONFLICT DO NOTHING")};
}

QString withDialect(QString sql, const Dialect &d)
{
    sql.replace(QLatin1String("{ID}"), d.id);
    sql.replace(QLatin1String("{BLOB}"), d.blob);
    return sql;
}

// Each step brings the schema from version k to k + 1; an archive of an
// older program runs the steps it has not had. Steps are never changed once
// released, only added.
QStringList migrationStep(int toVersion)
{
    switch (toVersion) {
    case 1:
        return {
            // identity is RecorderIdentity::key(); factory_read 0 marks a
            // recorder known by its address alone.
            QStringLiteral("CREATE TABLE recorders ("
                           "id {ID}, identity TEXT NOT NULL UNIQUE, address INTEGER NOT NULL, "
                           "factory_read INTEGER NOT NULL, factory_number INTEGER, factory_date TEXT)"),
            // The raw page view stays, so that a later decoder can decode
            // every download again.
            QStringLiteral("CREATE TABLE downloads ("
                           "id {ID}, recorder_id BIGINT NOT NULL REFERENCES recorders(id), "
                           "downloaded_at TEXT NOT NULL, user_name TEXT NOT NULL, host TEXT NOT NULL, "
                           "first_page INTEGER NOT NULL, last_page INTEGER NOT NULL, "
                           "record_count INTEGER NOT NULL, record_pointer INTEGER NOT NULL, "
                           "records_found INTEGER NOT NULL, records_added INTEGER NOT NULL, "
                           "page_view TEXT NOT NULL)"),
            // entries: per entry the raw word (2 bytes), the hundredths of a
            // degree (4 bytes, signed), a flag byte (1: a serial follows)
            // and the 8 serial bytes, all high byte first. time_key is the
            // time text without its blank (the year as decoded); content_key
            // 64 bits of a digest of the mode and the entries' raw words and
            // serials. stamp: seconds since 1970 of the wall-clock time read
            // as UTC, null without a full date and time.
            QStringLiteral("CREATE TABLE records ("
                           "id {ID}, recorder_id BIGINT NOT NULL REFERENCES recorders(id), "
                           "download_id BIGINT NOT NULL REFERENCES downloads(id), "
                           "time_key TEXT NOT NULL, stamp BIGINT, time_text TEXT NOT NULL, "
                           "mode INTEGER NOT NULL, entry_count INTEGER NOT NULL, entries {BLOB} NOT NULL, "
                           "content_key BIGINT NOT NULL, UNIQUE (recorder_id, time_key, content_key))"),
        };
    case 2:
        // The history asks for a recorder's time range.
        return {QStringLiteral("CREATE INDEX records_by_time ON records (recorder_id, stamp)")};
    case 3:
        // Records without a date (storage modes 0 and 1) repeat their time
        // of day every day, and a steady temperature repeats the content:
        // by time and content alone, the records of a long memory were
        // taken for one another. Such a record is now told apart by place:
        // the byte of the memory it starts at, and time_key is its time
        // text, "@" and that place. A record of an imported page view,
        // which cannot say where it stood, keeps place null and a time_key
        // of its time text, "@?", its download and its byte in that view;
        // so do, with the bare time text, the records stored before. Only
        // those are looked up by time text: dated records stay out of the
        // index, which every insert would otherwise pay for.
        return {
            QStringLiteral("ALTER TABLE records ADD COLUMN place BIGINT"),
            QStringLiteral("CREATE INDEX records_by_time_text ON records (recorder_id, time_text, content_key) "
                           "WHERE mode <= 1"),
            QStringLiteral("CREATE INDEX records_unplaced ON records (recorder_id) WHERE place IS NULL AND mode <= 1")};
    default: return {};
    }
}

void putBigEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int k = bytes - 1; k >= 0; --k)
        out.append(char((value >> (8 * k)) & 0xFF));
}

quint32 getBigEndian(const char *p, int bytes)
{
    quint32 v = 0;
    for (int k = 0; k < bytes; ++k)
        v = (v << 8) | quint8(p[k]);
    return v;
}

QByteArray encodeEntries(const DecodeResult &decoded, const DecodedRecord &record)
{
    QByteArray out;
    out.reserve(record.entryCount * EntryBytes);
    for (int j = 0; j < record.entryCount; ++j) {
        const DecodedEntry &e = decoded.entries[record.firstEntry + j];
        putBigEndian(out, e.raw, 2);
        putBigEndian(out, quint32(qint32(e.hundredths)), 4);
        out.append(char(e.hasSerial ? 1 : 0));
        for (const std::uint8_t b : e.serial)
            out.append(char(b));
    }
    return out;
}

void decodeEntries(const QByteArray &bytes, QVector<DecodedEntry> &out)
{
    const char *p = bytes.constData();
    for (qsizetype k = 0; k + EntryBytes <= bytes.size(); k += EntryBytes) {
        DecodedEntry e;
        e.raw = std::uint16_t(getBigEndian(p + k, 2));
        e.hundredths = qint32(getBigEndian(p + k + 2, 4));
        e.value = float(double(e.hundredths) / 100.0);
        e.hasSerial = p[k + 6] != 0;
        for (std::size_t b = 0; b < e.serial.size(); ++b)
            e.serial[b] = std::uint8_t(p[k + 7 + qsizetype(b)]);
        out.append(e);
    }
}

// What makes two records the same besides their time: the mode and every
// entry's raw word and serial. 64 bits of a digest: the key only tells apart
// records of one recorder stamped with the same time.
qint64 contentKey(int mode, const DecodeResult &decoded, const DecodedRecord &record)
{
    QByteArray bytes;
    bytes.reserve(1 + record.entryCount * 11);
    bytes.append(char(mode));
    for (int j = 0; j < record.entryCount; ++j) {
        const DecodedEntry &e = decoded.entries[record.firstEntry + j];
        putBigEndian(bytes, e.raw, 2);
        bytes.append(char(e.hasSerial ? 1 : 0));
        if (e.hasSerial)
            for (const std::uint8_t b : e.serial)
                bytes.append(char(b));
    }
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    quint64 key = 0;
    for (int k = 0; k < 8; ++k)
        key = (key << 8) | quint8(digest[k]);
    return qint64(key);
}

// The recorder's memory page: downloads name their pages from 1.
constexpr qint64 PageBytes = 256;
// A record of modes 0 and 1: marker, mode, n and three time bytes, then two
// bytes an entry.
constexpr qint64 DatelessHeader = 7;
constexpr qint64 DatelessEntry = 2;

// A record without a date as the history reads it, by download and place.
struct DatelessRow {
    qint64 download = 0;
    std::optional<qint64> place;
    qint64 length = 0; // its bytes in memory
    int index = 0;     // in the history as read
};

// The records without a date in the order the memory held them. Their
// order is all that tells their days. One memory's records stand at
// places apart, and downloads of parts of it (pages chosen, an imported
// view claimed later) bring them in any order: a download's records join
// the memory of the one before unless one of them lies over bytes of a
// record of it, which only a memory cleared and filled again gives; each
// memory is then listed by place. Records of no place (of an imported
// view) come first in their memory's list, in the order they were stored.
// rows: by download, in the order the query gives.
std::vector<int> inMemoryOrder(const std::vector<DatelessRow> &rows)
{
    std::vector<int> out;
    out.reserve(rows.size());
    std::vector<int> loose;
    std::vector<std::pair<qint64, int>> placed;
    std::map<qint64, qint64> taken; // the bytes of this memory's records: start, end
    auto flush = [&] {
        out.insert(out.end(), loose.begin(), loose.end());
        std::sort(placed.begin(), placed.end());
        for (const auto &p : placed)
            out.push_back(p.second);
        loose.clear();
        placed.clear();
        taken.clear();
    };
    auto overlaps = [&](qint64 from, qint64 to) {
        const auto next = taken.lower_bound(from);
        if (next != taken.end() && next->first < to)
            return true;
        return next != taken.begin() && std::prev(next)->second > from;
    };
    for (std::size_t k = 0; k < rows.size();) {
        std::size_t end = k;
        bool refilled = false;
        for (; end < rows.size() && rows[end].download == rows[k].download; ++end)
            if (rows[end].place && overlaps(*rows[end].place, *rows[end].place + rows[end].length))
                refilled = true;
        if (refilled)
            flush();
        for (; k < end; ++k) {
            if (!rows[k].place) {
                loose.push_back(rows[k].index);
                continue;
            }
            placed.emplace_back(*rows[k].place, rows[k].index);
            taken[*rows[k].place] = *rows[k].place + rows[k].length;
        }
    }
    flush();
    return out;
}

// The byte of the recorder's memory a download's page view starts at;
// nothing for a view that names no pages (one imported from a file).
std::optional<qint64> viewStart(int firstPage)
{
    if (firstPage < 1)
        return std::nullopt;
    return qint64(firstPage - 1) * PageBytes;
}

// Storage modes 0 and 1 keep the time of day alone.
bool dateless(const DecodedRecord &record)
{
    return record.mode <= 1;
}

// The time part of a record's unique key: its time text, and for a record
// without a date its place (see the schema's step 3).
QString timeKey(const DecodedRecord &record, std::optional<qint64> start, qint64 downloadId)
{
    QString key = record.timeText.trimmed();
    if (!dateless(record))
        return key;
    if (start)
        return key + QLatin1Char('@') + QString::number(*start + record.start);
    return key + QStringLiteral("@?") + QString::number(downloadId) + QLatin1Char('+') + QString::number(record.start);
}

// What lays an imported page view over the memory: its length in bytes
// (tokens), and where a page starts in it, counted modulo the page (the
// tokens of four digits, where two pages joined, stand at the first byte of
// a page); no phase when the view shows no join (less than a page, or
// records fetched one by one) or its joins disagree.
struct ViewShape {
    qint64 tokens = 0;
    std::optional<qint64> phase;
};

ViewShape viewShape(const QString &view)
{
    ViewShape shape;
    bool agree = true;
    qsizetype k = 0;
    const qsizetype n = view.size();
    auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    };
    while (k < n) {
        while (k < n && blank(view[k]))
            ++k;
        if (k >= n)
            break;
        const qsizetype from = k;
        while (k < n && !blank(view[k]))
            ++k;
        if (k - from == 4) {
            const qint64 at = shape.tokens % PageBytes;
            agree = agree && (!shape.phase || *shape.phase == at);
            shape.phase = at;
        }
        ++shape.tokens;
    }
    if (!agree)
        shape.phase.reset();
    return shape;
}

// Puts the records of one download into the archive, each record once.
// A record without a date of known place is the record stored at that
// place; else, when time and content agree, a record of an imported view
// laid over the bytes it stands in (see alignImported), or one an older
// program stored without a place; either then takes the place. One of
// unknown place is new only beyond the records of that time and content
// that other downloads hold. Records of one view are never one another.
class RecordInserter {
public:
    RecordInserter(const QSqlDatabase &db, const Dialect &dialect)
        : m_insert(db), m_placed(db), m_claim(db), m_claimImported(db), m_imported(db), m_importedView(db),
          m_elsewhere(db), m_anyUnplaced(db)
    {
        m_insert.prepare(dialect.ignoreHead +
                         QStringLiteral(" INTO records (recorder_id, download_id, time_key, stamp, time_text, mode, "
                                        "entry_count, entries, content_key, place) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") +
                         dialect.ignoreTail);
        m_placed.prepare(
            QStringLiteral("SELECT 1 FROM records WHERE recorder_id = ? AND time_key = ? AND content_key = ?"));
        // Only a record an older program stored: one of an imported view
        // (its time_key holds "@?") is claimed by its place alone.
        m_claim.prepare(QStringLiteral("UPDATE records SET place = ?, time_key = ? WHERE id = (SELECT MIN(id) FROM "
                                       "records WHERE recorder_id = ? AND time_text = ? AND content_key = ? AND "
                                       "place IS NULL AND mode <= 1 AND time_key NOT LIKE '%@?%')"));
        m_claimImported.prepare(
            QStringLiteral("UPDATE records SET place = ?, time_key = ? WHERE id = ? AND place IS NULL"));
        m_imported.prepare(QStringLiteral("SELECT id, download_id, time_key, time_text, content_key FROM records "
                                          "WHERE recorder_id = ? AND place IS NULL AND mode <= 1 AND "
                                          "time_key LIKE '%@?%'"));
        m_importedView.prepare(QStringLiteral("SELECT page_view FROM downloads WHERE id = ?"));
        m_elsewhere.prepare(QStringLiteral("SELECT COUNT(*) FROM records WHERE recorder_id = ? AND time_text = ? AND "
                                           "content_key = ? AND mode <= 1 AND download_id <> ?"));
        m_anyUnplaced.prepare(QStringLiteral("SELECT 1 FROM records WHERE recorder_id = ? AND place IS NULL AND "
                                             "mode <= 1 LIMIT 1"));
    }

    // Whether the record was new; nothing when a statement failed
    // (lastError says why). start: where the view stands in memory.
    std::optional<bool> add(qint64 recorder, qint64 download, std::optional<qint64> start, const DecodeResult &decoded,
                            const DecodedRecord &r)
    {
        const qint64 content = contentKey(r.mode, decoded, r);
        const QString key = timeKey(r, start, download);
        if (dateless(r)) {
            const std::optional<bool> known = start ? placed(recorder, download, *start, decoded, key, r, content)
                                                    : heldElsewhere(recorder, download, r, content);
            if (!known || *known)
                return known ? std::optional<bool>(false) : std::nullopt;
        }
        const bool full = r.mode >= 2 && r.date.isValid() && r.time.isValid();
        const QVariant none{QMetaType(QMetaType::LongLong)};
        m_insert.bindValue(0, recorder);
        m_insert.bindValue(1, download);
        m_insert.bindValue(2, key);
        m_insert.bindValue(3, full ? QVariant(archiveStamp(r.date, r.time)) : none);
        m_insert.bindValue(4, r.timeText);
        m_insert.bindValue(5, r.mode);
        m_insert.bindValue(6, r.entryCount);
        m_insert.bindValue(7, encodeEntries(decoded, r));
        m_insert.bindValue(8, content);
        m_insert.bindValue(9, dateless(r) && start ? QVariant(*start + r.start) : none);
        if (!m_insert.exec())
            return failed(m_insert);
        const bool added = m_insert.numRowsAffected() > 0;
        m_insert.finish();
        return added;
    }

    QSqlError lastError() const { return m_error; }

private:
    // Stored at its place already, or now given the place of a record
    // stored without one.
    std::optional<bool> placed(qint64 recorder, qint64 download, qint64 start, const DecodeResult &decoded,
                               const QString &key, const DecodedRecord &r, qint64 content)
    {
        const qint64 place = start + r.start;
        // Nearly always there is no record without a place to give it,
        // and the insert's own unique key finds the one at its place.
        auto none = m_noneUnplaced.find(recorder);
        if (none == m_noneUnplaced.end()) {
            m_anyUnplaced.bindValue(0, recorder);
            if (!m_anyUnplaced.exec())
                return failed(m_anyUnplaced);
            none = m_noneUnplaced.emplace(recorder, !m_anyUnplaced.next()).first;
            m_anyUnplaced.finish();
        }
        if (none->second)
            return false;
        m_placed.bindValue(0, recorder);
        m_placed.bindValue(1, key);
        m_placed.bindValue(2, content);
        if (!m_placed.exec())
            return failed(m_placed);
        const bool there = m_placed.next();
        m_placed.finish();
        if (there)
            return true;
        if (!alignImported(recorder, download, start, decoded))
            return std::nullopt;
        for (Aligned &view : m_aligned) {
            if (place < view.from || place >= view.to)
                continue;
            const auto ids = view.ids.find({r.timeText, content});
            if (ids == view.ids.end() || ids->second.empty())
                continue;
            m_claimImported.bindValue(0, place);
            m_claimImported.bindValue(1, key);
            m_claimImported.bindValue(2, ids->second.back());
            ids->second.pop_back();
            if (!m_claimImported.exec())
                return failed(m_claimImported);
            const bool claimed = m_claimImported.numRowsAffected() > 0;
            m_claimImported.finish();
            if (claimed)
                return true;
        }
        m_claim.bindValue(0, place);
        m_claim.bindValue(1, key);
        m_claim.bindValue(2, recorder);
        m_claim.bindValue(3, r.timeText);
        m_claim.bindValue(4, content);
        if (!m_claim.exec())
            return failed(m_claim);
        const bool claimed = m_claim.numRowsAffected() > 0;
        m_claim.finish();
        return claimed;
    }

    // The imported views that stand in this view's bytes. Each imported
    // view, whose records' bytes in it their time_key keeps, is laid over
    // this one at the shift most of its records agree with; it stands there
    // when its page joins fall on page starts and every record of it that
    // falls among this view's records meets one of the same time and
    // content at that place. Time and content alone say nothing: a steady
    // reading repeats them every day, and another part of the memory (or a
    // memory since cleared) would take the imported records for its own.
    // The records an imported view kept are those of a time and content
    // beyond what the archive held then, not telling which of them: any of
    // them stands for a record of that time and content within its bytes.
    bool alignImported(qint64 recorder, qint64 download, qint64 start, const DecodeResult &decoded)
    {
        if (m_alignedFor == download)
            return true;
        m_alignedFor = download;
        m_aligned.clear();
        struct Imported {
            qint64 id;
            qint64 at; // its byte in the imported view
            Kind kind;
        };
        std::map<qint64, std::vector<Imported>> views;
        m_imported.bindValue(0, recorder);
        if (!m_imported.exec()) {
            m_error = m_imported.lastError();
            return false;
        }
        while (m_imported.next()) {
            const QString timeKey = m_imported.value(2).toString();
            bool ok = false;
            const qint64 at = timeKey.mid(timeKey.lastIndexOf(QLatin1Char('+')) + 1).toLongLong(&ok);
            if (ok)
                views[m_imported.value(1).toLongLong()].push_back(
                    {m_imported.value(0).toLongLong(),
                     at,
                     {m_imported.value(3).toString(), m_imported.value(4).toLongLong()}});
        }
        m_imported.finish();
        if (views.empty())
            return true;
        std::map<qint64, Kind> here; // this view's records by place
        std::map<Kind, std::vector<qint64>> placesOf;
        for (const DecodedRecord &r : decoded.records) {
            if (r.status != RecordStatus::Decoded || r.endedEarly || !dateless(r))
                continue;
            const Kind kind{r.timeText, contentKey(r.mode, decoded, r)};
            here.emplace(start + r.start, kind);
            placesOf[kind].push_back(start + r.start);
        }
        if (here.empty())
            return true;
        const qint64 first = here.begin()->first;
        const qint64 last = here.rbegin()->first;
        for (const auto &[view, records] : views) {
            m_importedView.bindValue(0, view);
            if (!m_importedView.exec()) {
                m_error = m_importedView.lastError();
                return false;
            }
            const ViewShape shape = m_importedView.next() ? viewShape(m_importedView.value(0).toString()) : ViewShape{};
            m_importedView.finish();
            std::map<qint64, int> votes;
            for (const Imported &i : records)
                if (const auto p = placesOf.find(i.kind); p != placesOf.end())
                    for (const qint64 place : p->second)
                        ++votes[place - i.at];
            std::vector<std::pair<int, qint64>> shifts;
            shifts.reserve(votes.size());
            for (const auto &[shift, n] : votes)
                shifts.emplace_back(-n, shift);
            std::sort(shifts.begin(), shifts.end());
            int bestMet = 0;
            qint64 best = 0;
            for (const auto &[negVotes, shift] : shifts) {
                if (-negVotes <= bestMet)
                    break; // no later shift can meet more
                if (shape.phase && ((*shape.phase + shift) % PageBytes + PageBytes) % PageBytes != 0)
                    continue;
                int met = 0;
                bool fits = true;
                for (const Imported &i : records) {
                    const qint64 place = i.at + shift;
                    if (place < first || place > last)
                        continue;
                    const auto h = here.find(place);
                    if (h == here.end() || h->second != i.kind) {
                        fits = false;
                        break;
                    }
                    ++met;
                }
                if (fits && met > bestMet) {
                    bestMet = met;
                    best = shift;
                }
            }
            if (bestMet == 0)
                continue;
            qint64 end = shape.tokens;
            for (const Imported &i : records)
                end = std::max(end, i.at + 1);
            Aligned aligned{best, best + end, {}};
            for (const Imported &i : records)
                aligned.ids[i.kind].push_back(i.id);
            m_aligned.push_back(std::move(aligned));
        }
        return true;
    }

    // One of the records of this time and content that other downloads
    // hold, counting those of this view met so far.
    std::optional<bool> heldElsewhere(qint64 recorder, qint64 download, const DecodedRecord &r, qint64 content)
    {
        m_elsewhere.bindValue(0, recorder);
        m_elsewhere.bindValue(1, r.timeText);
        m_elsewhere.bindValue(2, content);
        m_elsewhere.bindValue(3, download);
        if (!m_elsewhere.exec() || !m_elsewhere.next())
            return failed(m_elsewhere);
        const qint64 held = m_elsewhere.value(0).toLongLong();
        m_elsewhere.finish();
        qint64 &met = m_met[{download, r.timeText, content}];
        if (met >= held)
            return false;
        ++met;
        return true;
    }

    std::optional<bool> failed(const QSqlQuery &q)
    {
        m_error = q.lastError();
        return std::nullopt;
    }

    QSqlQuery m_insert;
    QSqlQuery m_placed;
    QSqlQuery m_claim;
    QSqlQuery m_claimImported;
    QSqlQuery m_imported;
    QSqlQuery m_importedView;
    QSqlQuery m_elsewhere;
    QSqlQuery m_anyUnplaced;
    QSqlError m_error;
    // Rows without a place are only claimed, never made, by a store with
    // places: once a recorder has none, it keeps none.
    std::map<qint64, bool> m_noneUnplaced;
    std::map<std::tuple<qint64, QString, qint64>, qint64> m_met;
    using Kind = std::pair<QString, qint64>; // time text and content
    struct Aligned {
        qint64 from = 0; // the bytes of the memory the imported view holds
        qint64 to = 0;
        std::map<Kind, std::vector<qint64>> ids; // its records not yet claimed
    };
    qint64 m_alignedFor = 0; // the download m_aligned was made for
    std::vector<Aligned> m_aligned;
};

// Why a statement failed, said so that an operator knows what to do.
QString failureText(const QSqlError &error, ArchiveLocation::Kind kind)
{
    const QString code = error.nativeErrorCode();
    QString reason;
    if (kind == ArchiveLocation::Kind::Sqlite) {
        // The primary result code is the low byte of the extended one.
        const int primary = code.toInt() & 0xFF;
        if (primary == 13)
            reason = QStringLiteral("磁盘已满");
        else if (primary == 8)
            reason = QStringLiteral("记录档案是只读的");
        else if (primary == 5 || primary == 6)
            reason = QStringLiteral("另一个程序长时间占用记录档案");
    } else {
        if (code == QLatin1String("53100"))
            reason = QStringLiteral("数据库服务器的磁盘已满");
        else if (code == QLatin1String("25006") || code == QLatin1String("42501"))
            reason = QStringLiteral("没有写入数据库的权限");
    }
    QString detail = error.text().trimmed();
    if (reason.isEmpty())
        return detail;
    return detail.isEmpty() ? reason : reason + QStringLiteral("（") + detail + QStringLiteral("）");
}

// A null QString binds as SQL NULL; the texts of a download are empty
// instead.
QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString identityKey(const RecorderIdentity &id)
{
    if (!id.factoryRead)
        return QStringLiteral("address:%1").arg(id.address);
    return QStringLiteral("address:%1;number:%2;date:%3")
        .arg(id.address)
        .arg(id.factoryNumber)
        .arg(id.factoryDate.toString(Qt::ISODate));
}

} // namespace

QString RecorderIdentity::key() const
{
    return identityKey(*this);
}

QString RecorderIdentity::displayText() const
{
    if (!factoryRead)
        return QStringLiteral("站号 %1（未读到出厂信息）").arg(address);
    return QStringLiteral("站号 %1，出厂编号 %2，出厂日期 %3")
        .arg(address)
        .arg(factoryNumber)
        .arg(factoryDate.toString(Qt::ISODate));
}

DecodeResult decodeForArchive(const QString &pageView, int recordBound, const QDate &today)
{
    // The downloads end in the byte after their last page: a record cut
    // there would take it for its last byte and be stored with a value the
    // recorder never wrote.
    const QString memory = withoutPageTrailer(pageView);
    // The decoder reads every entry a record holds; the sensor setting only
    // sizes its value table, which the archive does not use.
    return decodeRecords({memory, recordBound, 0, today});
}

qint64 archiveStamp(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

// The connection by its unique name; removed from Qt's registry on close.
struct ArchiveStore::Connection {
    QString name;
    Dialect dialect;
    ArchiveLocation::Kind kind = ArchiveLocation::Kind::Sqlite;
    bool readOnly = false;

    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
    ~Connection()
    {
        {
            QSqlDatabase d = db();
            if (d.isOpen())
                d.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Runs one statement; on failure *error says why.
    bool exec(const QString &sql, QString *error) const
    {
        QSqlQuery q(db());
        if (q.exec(sql))
            return true;
        if (error)
            *error = failureText(q.lastError(), kind);
        return false;
    }

    bool begin(QString *error) const
    {
        // IMMEDIATE takes SQLite's write lock now, so a second writer waits
        // here (busy timeout) instead of failing halfway through.
        return exec(kind == ArchiveLocation::Kind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"),
                    error);
    }
    void rollback() const { exec(QStringLiteral("ROLLBACK"), nullptr); }
};

ArchiveStore::ArchiveStore(ArchiveLocation location, std::unique_ptr<Connection> connection)
    : m_location(std::move(location)), m_db(std::move(connection))
{
}

ArchiveStore::~ArchiveStore() = default;

std::unique_ptr<ArchiveStore> ArchiveStore::openChosen(const QDir &programDir, QString *error)
{
    const std::variant<ArchiveLocation, QString> chosen = chooseArchive(programDir);
    if (const QString *fault = std::get_if<QString>(&chosen)) {
        *error = *fault;
        return nullptr;
    }
    return open(std::get<ArchiveLocation>(chosen), error);
}

std::unique_ptr<ArchiveStore> ArchiveStore::open(const ArchiveLocation &location, QString *error, int upToVersion)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = QStringLiteral("无法打开记录档案 %1：%2").arg(location.describe(), text);
        return nullptr;
    };
    auto connection = std::make_unique<Connection>();
    connection->name = QStringLiteral("vetrel-archive-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    connection->kind = location.kind;
    connection->dialect = dialectOf(location.kind);
    const bool sqlite = location.kind == ArchiveLocation::Kind::Sqlite;
    const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver))
        return fail(QStringLiteral("缺少 Qt 数据库驱动 %1").arg(driver));
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection->name);
    if (sqlite) {
        const QFileInfo file(location.path);
        if (!file.absoluteDir().exists())
            return fail(QStringLiteral("文件夹不存在"));
        // A file or folder that cannot be written is still read: the history
        // shows, and a store says why it cannot add.
        connection->readOnly = (file.exists() && !file.isWritable()) || !QFileInfo(file.absolutePath()).isWritable();
        if (connection->readOnly && !file.exists())
            return fail(QStringLiteral("文件夹是只读的"));
        db.setDatabaseName(location.path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
        if (connection->readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
    } else {
        db.setHostName(location.host);
        db.setPort(location.port);
        db.setDatabaseName(location.database);
        db.setUserName(location.user);
        if (!location.password.isEmpty())
            db.setPassword(location.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    }
    if (!db.open())
        return fail(failureText(db.lastError(), location.kind));
    QString why;
    // The server's notices (a table that already exists) are no news to an
    // operator.
    if (!sqlite && !connection->exec(QStringLiteral("SET client_min_messages TO WARNING"), &why))
        return fail(why);
    if (sqlite) {
        // WAL: readers never block the one writer, and a killed writer
        // leaves the last committed state. NORMAL syncing is safe with it.
        if (!connection->readOnly && (!connection->exec(QStringLiteral("PRAGMA journal_mode=WAL"), &why) ||
                                      !connection->exec(QStringLiteral("PRAGMA synchronous=NORMAL"), &why)))
            return fail(why);
        if (!connection->exec(QStringLiteral("PRAGMA foreign_keys=ON"), &why))
            return fail(why);
    }
    std::unique_ptr<ArchiveStore> store(new ArchiveStore(location, std::move(connection)));
    if (!store->migrate(std::clamp(upToVersion, 1, SchemaVersion), &why))
        return fail(why);
    return store;
}

int ArchiveStore::schemaVersion() const
{
    QSqlQuery q(m_db->db());
    if (q.exec(QStringLiteral("SELECT version FROM archive_schema")) && q.next())
        return q.value(0).toInt();
    return 0;
}

bool ArchiveStore::migrate(int upToVersion, QString *error)
{
    const int found = schemaVersion();
    if (found > SchemaVersion) {
        *error =
            QStringLiteral("记录档案来自较新的程序版本（结构版本 %1，本程序支持到 %2）").arg(found).arg(SchemaVersion);
        return false;
    }
    if (found >= upToVersion)
        return true;
    if (m_db->readOnly) {
        *error = QStringLiteral("记录档案是只读的，无法升级其结构");
        return false;
    }
    if (!m_db->begin(error))
        return false;
    auto abandon = [&] {
        m_db->rollback();
        return false;
    };
    if (m_db->kind == ArchiveLocation::Kind::Postgres &&
        !m_db->exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(MigrationLockKey), error))
        return abandon();
    if (!m_db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS archive_schema (version INTEGER NOT NULL)"), error))
        return abandon();
    // Read again under the lock: another program may have upgraded meanwhile.
    int version = 0;
    {
        QSqlQuery q(m_db->db());
        if (!q.exec(QStringLiteral("SELECT version FROM archive_schema"))) {
            *error = failureText(q.lastError(), m_db->kind);
            return abandon();
        }
        if (q.next()) {
            version = q.value(0).toInt();
        } else if (!m_db->exec(QStringLiteral("INSERT INTO archive_schema (version) VALUES (0)"), error)) {
            return abandon();
        }
    }
    for (int v = version + 1; v <= upToVersion; ++v) {
        for (const QString &sql : migrationStep(v))
            if (!m_db->exec(withDialect(sql, m_db->dialect), error))
                return abandon();
        if (v == 3 && !placeStoredDatelessRecords(error))
            return abandon();
    }
    if (upToVersion > version &&
        !m_db->exec(QStringLiteral("UPDATE archive_schema SET version = %1").arg(upToVersion), error))
        return abandon();
    if (!m_db->exec(QStringLiteral("COMMIT"), error))
        return abandon();
    return true;
}

// The records without a date that an older program stored were told apart
// by time and content alone, so a record of another day with the same time
// and values was never stored. Every download that names its pages keeps
// its page view: decoded again in the order they came, their records give
// the stored ones their places and add the ones left out. A download whose
// decode now finds another number of records than it did is left as it
// stands.
bool ArchiveStore::placeStoredDatelessRecords(QString *error)
{
    QSqlDatabase db = m_db->db();
    // Only recorders with such records can have lost any. The list first,
    // then one page view at a time: a result still being read is lost on
    // the PostgreSQL connection once another statement runs.
    struct Stored {
        qint64 download = 0;
        qint64 recorder = 0;
        int firstPage = 0;
        int count = 0;
        int found = 0;
        QDate day;
    };
    std::vector<Stored> list;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT id, recorder_id, first_page, record_count, records_found, downloaded_at "
                                   "FROM downloads WHERE first_page >= 1 AND recorder_id IN "
                                   "(SELECT recorder_id FROM records WHERE mode <= 1) ORDER BY id"))) {
            *error = failureText(q.lastError(), m_db->kind);
            return false;
        }
        while (q.next())
            list.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toInt(), q.value(3).toInt(),
                            q.value(4).toInt(),
                            QDateTime::fromString(q.value(5).toString(), Qt::ISODateWithMs).date()});
    }
    QSqlQuery pageView(db);
    pageView.prepare(QStringLiteral("SELECT page_view FROM downloads WHERE id = ?"));
    RecordInserter insert(db, m_db->dialect);
    auto failed = [&](const QSqlError &e) {
        *error = failureText(e, m_db->kind);
        return false;
    };
    for (const Stored &stored : list) {
        pageView.bindValue(0, stored.download);
        if (!pageView.exec() || !pageView.next())
            return failed(pageView.lastError());
        const QString view = pageView.value(0).toString();
        pageView.finish();
        const qint64 download = stored.download;
        const qint64 recorder = stored.recorder;
        const std::optional<qint64> start = viewStart(stored.firstPage);
        const int count = stored.count;
        const int found = stored.found;
        const QDate day = stored.day;
        // A read of the whole memory was bounded by the recorder's count,
        // a read of new records was not.
        DecodeResult decoded = decodeForArchive(view, std::max(count, 0), day);
        auto whole = [](const DecodeResult &d) {
            return int(std::count_if(d.records.cbegin(), d.records.cend(),
                                     [](const DecodedRecord &r) { return r.status == RecordStatus::Decoded; }));
        };
        if (whole(decoded) != found && count > 0)
            decoded = decodeForArchive(view, 0, day);
        if (whole(decoded) != found)
            continue;
        for (const DecodedRecord &r : decoded.records) {
            if (r.status != RecordStatus::Decoded || r.endedEarly || !dateless(r))
                continue;
            if (!insert.add(recorder, download, start, decoded, r))
                return failed(insert.lastError());
        }
    }
    return true;
}

std::optional<qint64> ArchiveStore::findRecorder(const RecorderIdentity &identity, QString *error)
{
    QSqlQuery q(m_db->db());
    q.prepare(QStringLiteral("SELECT id FROM recorders WHERE identity = ?"));
    q.addBindValue(identity.key());
    if (!q.exec()) {
        if (error)
            *error = failureText(q.lastError(), m_db->kind);
        return std::nullopt;
    }
    if (q.next())
        return q.value(0).toLongLong();
    if (error)
        error->clear();
    return std::nullopt;
}

std::optional<ArchivedDownload> ArchiveStore::lastCountedDownload(qint64 recorderId, QString *error)
{
    QSqlQuery q(m_db->db());
    q.prepare(QStringLiteral("SELECT id, first_page, last_page, record_count, record_pointer FROM downloads "
                             "WHERE recorder_id = ? AND last_page > 0 AND record_count >= 0 AND record_pointer >= 0 "
                             "ORDER BY id DESC LIMIT 1"));
    q.addBindValue(recorderId);
    if (!q.exec()) {
        if (error)
            *error = failureText(q.lastError(), m_db->kind);
        return std::nullopt;
    }
    if (error)
        error->clear();
    if (!q.next())
        return std::nullopt;
    return ArchivedDownload{q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                            q.value(4).toInt()};
}

std::optional<int> ArchiveStore::storedRecords(qint64 recorderId, const DecodeResult &decoded, int firstPage,
                                               QString *error)
{
    const std::optional<qint64> start = viewStart(firstPage);
    QSqlQuery byKey(m_db->db());
    byKey.prepare(QStringLiteral("SELECT 1 FROM records WHERE recorder_id = ? AND time_key = ? AND content_key = ?"));
    // A record of no known place matches a dateless one by time and content.
    QSqlQuery unplaced(m_db->db());
    unplaced.prepare(QStringLiteral("SELECT 1 FROM records WHERE recorder_id = ? AND time_text = ? AND content_key = ? "
                                    "AND mode <= 1 AND place IS NULL LIMIT 1"));
    QSqlQuery anywhere(m_db->db());
    anywhere.prepare(
        QStringLiteral("SELECT 1 FROM records WHERE recorder_id = ? AND time_text = ? AND content_key = ? AND "
                       "mode <= 1 LIMIT 1"));
    auto found = [&](QSqlQuery &q, const QVariantList &values) -> std::optional<bool> {
        for (int k = 0; k < values.size(); ++k)
            q.bindValue(k, values[k]);
        if (!q.exec()) {
            if (error)
                *error = failureText(q.lastError(), m_db->kind);
            return std::nullopt;
        }
        const bool hit = q.next();
        q.finish();
        return hit;
    };
    int stored = 0;
    for (const DecodedRecord &r : decoded.records) {
        if (r.status != RecordStatus::Decoded || r.endedEarly)
            continue;
        const qint64 content = contentKey(r.mode, decoded, r);
        std::optional<bool> hit;
        if (!dateless(r)) {
            hit = found(byKey, {recorderId, r.timeText.trimmed(), content});
        } else if (!start) {
            hit = found(anywhere, {recorderId, r.timeText, content});
        } else {
            hit = found(byKey, {recorderId, timeKey(r, start, 0), content});
            if (hit && !*hit)
                hit = found(unplaced, {recorderId, r.timeText, content});
        }
        if (!hit)
            return std::nullopt;
        if (*hit)
            ++stored;
    }
    return stored;
}

std::optional<qint64> ArchiveStore::addRecorder(const RecorderIdentity &identity, QString *error)
{
    QSqlQuery q(m_db->db());
    q.prepare(m_db->dialect.ignoreHead +
              QStringLiteral(" INTO recorders (identity, address, factory_read, factory_number, factory_date) "
                             "VALUES (?, ?, ?, ?, ?)") +
              m_db->dialect.ignoreTail);
    q.addBindValue(identity.key());
    q.addBindValue(identity.address);
    q.addBindValue(identity.factoryRead ? 1 : 0);
    q.addBindValue(identity.factoryRead ? QVariant(identity.factoryNumber) : QVariant(QMetaType(QMetaType::Int)));
    q.addBindValue(identity.factoryRead ? QVariant(identity.factoryDate.toString(Qt::ISODate))
                                        : QVariant(QMetaType(QMetaType::QString)));
    if (!q.exec()) {
        if (error)
            *error = failureText(q.lastError(), m_db->kind);
        return std::nullopt;
    }
    QString why;
    const std::optional<qint64> id = findRecorder(identity, &why);
    if (!id && error)
        *error = why.isEmpty() ? QStringLiteral("记录仪未能存入档案") : why;
    return id;
}

StoreResult ArchiveStore::storeDownload(const DownloadMeta &meta, const QString &pageView, const DecodeResult &decoded)
{
    StoreResult result;
    for (const DecodedRecord &r : decoded.records) {
        if (r.status != RecordStatus::Decoded)
            continue;
        ++result.recordsFound;
        if (r.endedEarly)
            ++result.recordsIncomplete;
    }
    auto fail = [&](const QString &why) {
        result.stored = false;
        result.recordsAdded = 0;
        result.message = QStringLiteral("记录未存入记录档案 %1：%2").arg(m_location.describe(), why);
        return result;
    };
    if (m_db->readOnly)
        return fail(QStringLiteral("记录档案是只读的"));

    QString why;
    if (!m_db->begin(&why))
        return fail(why);
    auto abandon = [&](const QString &text) {
        m_db->rollback();
        return fail(text);
    };
    const std::optional<qint64> recorder = addRecorder(meta.recorder, &why);
    if (!recorder)
        return abandon(why);
    result.recorderId = *recorder;

    QSqlDatabase db = m_db->db();
    // Stores of one recorder take turns, as BEGIN IMMEDIATE makes every
    // SQLite writer do: a record without a date is found, claimed or counted
    // by what other downloads hold, which a store not yet committed does not
    // show, and two stores at once would both add it.
    if (m_db->kind == ArchiveLocation::Kind::Postgres) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT id FROM recorders WHERE id = ? FOR UPDATE"));
        q.addBindValue(*recorder);
        if (!q.exec())
            return abandon(failureText(q.lastError(), m_db->kind));
    }
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO downloads (recorder_id, downloaded_at, user_name, host, first_page, "
                                 "last_page, record_count, record_pointer, records_found, records_added, page_view) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"));
        q.addBindValue(*recorder);
        q.addBindValue(meta.when.toString(Qt::ISODateWithMs));
        q.addBindValue(notNull(meta.user));
        q.addBindValue(notNull(meta.host));
        q.addBindValue(meta.firstPage);
        q.addBindValue(meta.lastPage);
        q.addBindValue(meta.recordCount);
        q.addBindValue(meta.recordPointer);
        q.addBindValue(result.recordsFound);
        q.addBindValue(notNull(pageView));
        if (!q.exec())
            return abandon(failureText(q.lastError(), m_db->kind));
        result.downloadId = q.lastInsertId().toLongLong();
        if (result.downloadId <= 0)
            return abandon(QStringLiteral("下载记录未能存入档案"));
    }

    RecordInserter insert(db, m_db->dialect);
    const std::optional<qint64> start = viewStart(meta.firstPage);
    int inserted = 0;
    for (const DecodedRecord &r : decoded.records) {
        if (r.status != RecordStatus::Decoded || r.endedEarly)
            continue;
        const std::optional<bool> added = insert.add(*recorder, result.downloadId, start, decoded, r);
        if (!added)
            return abandon(failureText(insert.lastError(), m_db->kind));
        if (*added)
            ++result.recordsAdded;
        ++inserted;
        if (m_recordHook)
            m_recordHook(inserted);
    }

    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE downloads SET records_added = ? WHERE id = ?"));
        q.addBindValue(result.recordsAdded);
        q.addBindValue(result.downloadId);
        if (!q.exec())
            return abandon(failureText(q.lastError(), m_db->kind));
    }
    if (!m_db->exec(QStringLiteral("COMMIT"), &why))
        return abandon(why);
    result.stored = true;
    return result;
}

bool ArchiveStore::capPages(int pages)
{
    if (m_db->kind != ArchiveLocation::Kind::Sqlite)
        return false;
    return m_db->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages), nullptr);
}

QVector<ArchivedRecorder> ArchiveStore::recorders(QString *error)
{
    QVector<ArchivedRecorder> out;
    QSqlQuery q(m_db->db());
    q.setForwardOnly(true);
    const bool ok = q.exec(
        QStringLiteral("SELECT r.id, r.address, r.factory_read, r.factory_number, r.factory_date, "
                       "COUNT(c.id), MIN(c.stamp), MAX(c.stamp), "
                       "(SELECT COUNT(*) FROM downloads d WHERE d.recorder_id = r.id), COUNT(c.id) - COUNT(c.stamp) "
                       "FROM recorders r LEFT JOIN records c ON c.recorder_id = r.id "
                       "GROUP BY r.id, r.address, r.factory_read, r.factory_number, r.factory_date ORDER BY r.id"));
    if (!ok) {
        if (error)
            *error = failureText(q.lastError(), m_db->kind);
        return out;
    }
    while (q.next()) {
        ArchivedRecorder a;
        a.id = q.value(0).toLongLong();
        a.identity.address = q.value(1).toInt();
        a.identity.factoryRead = q.value(2).toInt() != 0;
        a.identity.factoryNumber = q.value(3).toInt();
        a.identity.factoryDate = QDate::fromString(q.value(4).toString(), Qt::ISODate);
        a.records = q.value(5).toLongLong();
        if (!q.value(6).isNull())
            a.first = QDateTime::fromSecsSinceEpoch(q.value(6).toLongLong(), Qt::UTC);
        if (!q.value(7).isNull())
            a.last = QDateTime::fromSecsSinceEpoch(q.value(7).toLongLong(), Qt::UTC);
        a.downloads = q.value(8).toLongLong();
        a.undated = q.value(9).toLongLong();
        out.append(a);
    }
    if (error)
        error->clear();
    return out;
}

std::optional<DecodeResult> ArchiveStore::history(qint64 recorderId, const TimeRange &range, QString *error)
{
    const bool open = !range.from.isValid() && !range.to.isValid();
    // A range holds dated records only, which need no download or place:
    // a year of them reads faster without.
    QString sql = open ? QStringLiteral("SELECT time_text, stamp, mode, entries, download_id, place FROM records "
                                        "WHERE recorder_id = ?")
                       : QStringLiteral("SELECT time_text, stamp, mode, entries FROM records WHERE recorder_id = ?");
    if (range.from.isValid())
        sql += QStringLiteral(" AND stamp >= ?");
    if (range.to.isValid())
        sql += QStringLiteral(" AND stamp <= ?");
    if (!open)
        sql += QStringLiteral(" AND stamp IS NOT NULL");
    // Undated records last, by the download that brought them and their
    // place in memory (records an older program left out come back later
    // than the ones around them; inMemoryOrder then puts those of one
    // memory together); a range has none, and its order comes straight
    // from the time index.
    sql += open ? QStringLiteral(" ORDER BY CASE WHEN stamp IS NULL THEN 1 ELSE 0 END, stamp, download_id, "
                                 "COALESCE(place, 0), id")
                : QStringLiteral(" ORDER BY stamp, id");
    QSqlQuery q(m_db->db());
    q.setForwardOnly(true);
    q.prepare(sql);
    q.addBindValue(recorderId);
    if (range.from.isValid())
        q.addBindValue(archiveStamp(range.from.date(), range.from.time()));
    if (range.to.isValid())
        q.addBindValue(archiveStamp(range.to.date(), range.to.time()));
    if (!q.exec()) {
        if (error)
            *error = failureText(q.lastError(), m_db->kind);
        return std::nullopt;
    }
    DecodeResult out;
    out.recordTexts.append(QString());
    std::vector<DatelessRow> dateless;
    while (q.next()) {
        DecodedRecord r;
        r.status = RecordStatus::Decoded;
        r.timeText = q.value(0).toString();
        r.mode = q.value(2).toInt();
        if (!q.value(1).isNull()) {
            const QDateTime t = QDateTime::fromSecsSinceEpoch(q.value(1).toLongLong(), Qt::UTC);
            r.date = t.date();
            r.time = t.time();
        } else if (r.mode <= 1) {
            r.time = QTime::fromString(r.timeText.trimmed(), QStringLiteral("HH:mm:ss"));
        }
        r.firstEntry = int(out.entries.size());
        decodeEntries(q.value(3).toByteArray(), out.entries);
        r.entryCount = int(out.entries.size()) - r.firstEntry;
        r.sensorCount = r.entryCount;
        if (q.value(1).isNull() && r.mode <= 1)
            dateless.push_back({q.value(4).toLongLong(),
                                q.value(5).isNull() ? std::nullopt : std::optional<qint64>(q.value(5).toLongLong()),
                                DatelessHeader + qint64(r.entryCount) * DatelessEntry, int(out.records.size())});
        out.records.append(r);
        out.recordTexts.append(r.timeText);
    }
    if (q.lastError().isValid()) {
        if (error)
            *error = failureText(q.lastError(), m_db->kind);
        return std::nullopt;
    }
    if (!dateless.empty()) {
        // Into the rows they had: undated ones of modes 2 and 3 stay.
        const std::vector<int> order = inMemoryOrder(dateless);
        const QVector<DecodedRecord> records = out.records;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const int at = dateless[k].index;
            out.records[at] = records[order[k]];
            out.recordTexts[at + 1] = records[order[k]].timeText;
        }
    }
    out.recordCount = int(out.records.size());
    out.lastCounter = out.recordCount;
    const int rows = std::max(1, out.maxEntries());
    out.recordValues = QVector<QVector<float>>(rows, QVector<float>(out.recordCount + 1, 0.0f));
    for (int i = 0; i < out.recordCount; ++i) {
        const DecodedRecord &r = out.records[i];
        for (int j = 0; j < r.entryCount; ++j)
            out.recordValues[j][i] = out.entries[r.firstEntry + j].value;
    }
    if (error)
        error->clear();
    return out;
}

} // namespace vetrel
