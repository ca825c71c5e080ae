#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <array>
#include <cstdint>

namespace vetrel {

// One sensor entry of a decoded record.
struct DecodedEntry {
    std::uint16_t raw = 0;  // high byte * 256 + low byte; 0xFFFF: no sensor answered
    int hundredths = 0;     // the temperature in hundredths of a degree, after the sign rule
    float value = 0;        // the same as single precision, as recordValues holds it
    bool hasSerial = false; // storage mode 3 only
    std::array<std::uint8_t, 8> serial{};
};

enum class RecordStatus {
    Decoded,   // time text and entries read
    TooShort,  // not given any more: a record is found only with its header
    OtherMode, // not given any more: a record is found only with a mode 0 to 3
    NotReached // past the device's record count: not looked at
};

struct DecodedRecord {
    RecordStatus status = RecordStatus::NotReached;
    int mode = -1;       // 0 to 3 when known
    int sensorCount = 0; // n, the entries the record says it holds
    QString timeText;    // the text recordTexts holds, with its trailing blank
    QDate date;          // modes 2 and 3, when the stamp is a valid date (year by the rule)
    QTime time;          // when the stamp is a valid time of day
    int firstEntry = 0;  // index into DecodeResult::entries
    int entryCount = 0;
    bool endedEarly = false; // an entry could not be read and ended the record
    // The token of the page view the record's marker stands at: its byte in
    // the memory, counted from the view's first byte. -1 when not reached.
    int start = -1;
};

// Everything one decode of the page view gives: the shared record tables, the
// per-record detail a plot or an export needs, and the record view text.
struct DecodeResult {
    // The page view held no byte token at all: the panel shows
    // emptyViewMessage() and nothing else is valid.
    bool emptyView = false;
    // Number of records found: each starts where the one before ends, or
    // after skipped bytes at a marker with a valid header.
    int recordCount = 0;
    // Tokens skipped between records (erased memory, garbage, damaged
    // records).
    int skippedBytes = 0;
    // The last record number the loop reached (the progress counter's final
    // figure); below recordCount when the device's count ended the loop.
    int lastCounter = 0;
    // Entry i (1 to recordCount) is record i's time text; entry 0 stays empty.
    QStringList recordTexts;
    // recordValues[j][i - 1] is entry j of record i; j runs over 0 to
    // maxSensors, or further when a record holds more entries (at most 255:
    // n is one byte).
    QVector<QVector<float>> recordValues;
    // records[i - 1] is record i; its entries are
    // entries[firstEntry .. firstEntry + entryCount - 1].
    QVector<DecodedRecord> records;
    QVector<DecodedEntry> entries;
    // The text of the record view: one line per shown record, each followed
    // by an empty line, lines ending with CR LF.
    QString recordView;

    // The most entries any record yielded.
    int maxEntries() const;
    const DecodedEntry *entry(const DecodedRecord &record, int j) const
    {
        return j >= 0 && j < record.entryCount ? &entries[record.firstEntry + j] : nullptr;
    }
};

struct DecodeInput {
    QString pageView;
    // The whole number in the record count box; above 0 it bounds the
    // records decoded.
    int recordBound = 0;
    int maxSensors = 0;
    // Today's date: records store no year.
    QDate today;
};

// The records of a memory read so far, less a last one that runs on past
// the text (into a page not yet read): what a read-all counts against the
// recorder's record count.
int wholeRecordCount(const QString &memory, const QDate &today = QDate::currentDate());

// Finds the records of the page view by their length and reads every entry
// each holds. Pure and fast: a full memory takes a few milliseconds, so the
// panel needs no pauses.
DecodeResult decodeRecords(const DecodeInput &input);

// The year of a record dated month/day, seen today: a date after today is
// from the year before (records of December read in January). Feb 29 goes to
// the latest leap year not after that.
int recordYear(int month, int day, const QDate &today);

// Texts the panel shows around a decode.
QString emptyViewMessage();            // "数据源为空，请先读取记录仪数据!"
QString processingCaption();           // Label5_0 during a decode
QString pleaseWaitCaption();           // Label6 during a decode
QString recordTotalCaption(int count); // Label4_3: "共" count "条"
QString messageTitle();                // every message box: "系统提示"

// "00.00": at least two integer digits, exactly two decimals (05.50, -01.00).
void appendPadded(QString &out, int hundredths);
QString formatPadded(int hundredths);
// Two decimals without padding (5.50, -1.00), for the CSV.
void appendPlain(QString &out, int hundredths);
// The eight serial bytes as hex tokens separated by blanks, no trailing blank.
QString serialText(const DecodedEntry &entry);

} // namespace vetrel
