/*
 * Builds plot curves from decoded records, one curve per sensor over a shared time axis.
 * makeRecordCurves() first settles whether dated or time-of-day records are drawn, then gives each
 * drawn record a key in seconds, sorts dated ones and fills the curves in that order. Names come
 * last, from serials in the records or else from the given list.
 */
#include "processing/recordcurves.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace vetrel {

namespace {

constexpr qint64 SecondsPerDay = 24 * 60 * 60;
constexpr qint64 EpochDay = 2440588;      // Julian day of 1 January 1970
constexpr qint64 TimeOriginDay = 2451545; // Julian day of 1 January 2000

// Seconds since 1970 of a wall-clock time taken as UTC.
double secondsOf(qint64 julianDay, int secondOfDay)
{
    return double((julianDay - EpochDay) * SecondsPerDay + secondOfDay);
}

bool hasDate(const DecodedRecord &r)
{
    // The decoder accepts days 1 to 31 for each month, so a stamp of 31 April reaches this point
    // as an invalid date and is left out.
    return r.status == RecordStatus::Decoded && r.mode >= 2 && r.date.isValid() && r.time.isValid();
}

bool hasTimeOfDay(const DecodedRecord &r)
{
    return r.status == RecordStatus::Decoded && r.mode >= 0 && r.mode <= 1 && r.time.isValid();
}

} // namespace

QString RecordCurves::tickFormat() const
{
    // Records are seconds apart at the least: a zoomed-in axis needs them.
    return dated ? QStringLiteral("MM-dd\nHH:mm:ss") : QStringLiteral("HH:mm:ss");
}

RecordCurves makeRecordCurves(const DecodeResult &decoded, const QStringList &sensorSerials)
{
    RecordCurves out;
    const auto &records = decoded.records;
    const auto datedCount = std::count_if(records.begin(), records.end(), hasDate);
    const auto timeCount = std::count_if(records.begin(), records.end(), hasTimeOfDay);
    // The first test matters when neither kind is present: 0 >= 0 alone would call an empty plot
    // dated.
    out.dated = datedCount > 0 && datedCount >= timeCount;

    // The records drawn, in memory order, with their keys.
    std::vector<int> drawn;
    // Runs parallel to drawn: keyOf[i] is the key of records[drawn[i]], so both must grow
    // together.
    std::vector<double> keyOf;
    drawn.reserve(std::size_t(records.size()));
    keyOf.reserve(std::size_t(records.size()));
    qint64 day = 0;
    int previous = -1;
    for (int i = 0; i < int(records.size()); ++i) {
        const DecodedRecord &r = records[i];
        if (out.dated ? !hasDate(r) : !hasTimeOfDay(r))
            continue;
        const int second = r.time.msecsSinceStartOfDay() / 1000;
        if (out.dated) {
            keyOf.push_back(secondsOf(r.date.toJulianDay(), second));
        } else {
            // After 23:59:50 (86390), a record at 00:00:10 (10) moves to the next day, which puts
            // the keys 20 seconds apart. Equal times stay on the same day, and the initial -1
            // keeps the first record from counting as a step back.
            if (previous >= 0 && second < previous)
                ++day;
            previous = second;
            keyOf.push_back(secondsOf(TimeOriginDay + day, second));
        }
        drawn.push_back(i);
    }
    // Dated records need not lie in time order in the memory (a clock set
    // back, a memory written round); the plot wants ascending keys.
    std::vector<std::size_t> order(drawn.size());
    // The sort permutes indexes and leaves drawn in memory order, which the serial search below
    // needs. Time-of-day keys already ascend through the day count.
    std::iota(order.begin(), order.end(), std::size_t(0));
    if (out.dated)
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keyOf[a] < keyOf[b]; });

    // Skipped records do not count, so a sensor found only in them gets no curve.
    int sensors = 0;
    for (const int i : drawn)
        sensors = std::max(sensors, records[i].entryCount);

    out.keys.resize(qsizetype(drawn.size()));
    out.curves.resize(sensors);
    for (auto &curve : out.curves)
        curve.values.resize(qsizetype(drawn.size()));
    QVector<QString> recordSerials(sensors);
    constexpr double Gap = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t k = 0; k < order.size(); ++k) {
        const DecodedRecord &r = records[drawn[order[k]]];
        out.keys[qsizetype(k)] = keyOf[order[k]];
        for (int j = 0; j < sensors; ++j) {
            const DecodedEntry *e = decoded.entry(r, j);
            // Without the test, 0xFFFF would plot as -0.01 degrees, since the decoder turns that
            // word into -1 hundredth.
            out.curves[j].values[qsizetype(k)] = e && e->raw != 0xFFFF ? double(e->hundredths) / 100.0 : Gap;
        }
    }
    // The serial numbers the latest mode 3 records carry.
    for (std::size_t k = drawn.size(); k-- > 0;) {
        // Walks backwards through memory order, not date order, and the isEmpty() test below keeps
        // the first serial met for each sensor.
        const DecodedRecord &r = records[drawn[k]];
        for (int j = 0; j < r.entryCount && j < sensors; ++j) {
            const DecodedEntry *e = decoded.entry(r, j);
            if (e && e->hasSerial && recordSerials[j].isEmpty())
                recordSerials[j] = serialText(*e);
        }
    }
    for (int j = 0; j < sensors; ++j) {
        QString name = QString::number(j + 1) + QStringLiteral("#传感器");
        // Slot 0 of the list is unused here, hence j + 1. value() gives an empty string past the
        // end, which leaves the name without brackets.
        const QString serial = recordSerials[j].isEmpty() ? sensorSerials.value(j + 1).trimmed() : recordSerials[j];
        if (!serial.isEmpty())
            name += QLatin1Char('(') + serial + QLatin1Char(')');
        out.curves[j].name = name;
    }
    return out;
}

} // namespace vetrel
