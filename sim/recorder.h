#pragma once

#include "sim/memoryimage.h"
#include "sim/sensors.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>

namespace vetrel::sim {

// Address every recorder answers its parameter commands and memory reads at.
inline constexpr std::uint8_t kParameterAddress = 0xFA;
inline constexpr int kMaxSensorNumber = 64;

struct RecorderConfig {
    std::uint8_t address = 1;
    int sensors = 8;     // attached sensors, numbered 1 .. sensors
    QSet<int> missing;   // attached in the table but not answering
    int records = 50;    // records in memory at start
    int storageMode = 2; // 1 to 3
    int intervalSeconds = 300;
    int lcdContrast = 150;
    bool fixedRecords = false;
    // Memory replies end in CR LF instead of their CRC, as some recorders'
    // do.
    bool memoryCrLf = false;
    std::uint32_t seed = 1;
    // Device clock at start, as wall-clock fields (the time zone is ignored);
    // invalid means the PC's local time.
    QDateTime clock;
    // Factory information.
    int factoryYear = 14;
    int factoryMonth = 6;
    int factoryDay = 20;
    int factoryNumber = 1001;
};

// Result of one request: the reply (empty: none) and a line for the log.
struct Answer {
    QByteArray reply;
    QString note;
};

// The recorder itself: clock, settings, sensor table, live values and the
// record memory, answering one complete request at a time. Time comes from a
// monotonic millisecond source so that tests can move it.
class Recorder {
public:
    using MonotonicMs = std::function<std::int64_t()>;

    explicit Recorder(const RecorderConfig &config, MonotonicMs now = {});

    // frame: a whole request with a good CRC (the framer checks it).
    Answer handle(const QByteArray &frame);

    std::uint8_t address() const { return m_address; }
    QDateTime clock() const;
    int weekday() const; // 1 = Sunday .. 7 = Saturday
    int storageMode() const { return m_storageMode; }
    int maxSensors() const { return m_maxSensors; }
    int intervalSeconds() const { return m_intervalSeconds; }
    int lcdContrast() const { return m_lcdContrast; }
    int recordCount() const { return m_recordCount; }
    int recordPointer() const { return m_recordPointer; }
    const QByteArray &memory() const { return m_memory; }
    bool fixedRecords() const { return m_fixedRecords; }

    // ROM code stored for a sensor number; empty when the table has none.
    QByteArray serial(int sensor) const { return m_serials.value(sensor); }
    // What the sensor reads now, as the 16-bit wire value (0xFFFF: no answer).
    std::uint16_t liveValue(int sensor) const;
    int sensorsFound() const;

    // Takes one record now, as a press of the record key does (a second
    // after the last one when that is not earlier).
    void takeRecord();
    // Takes the records the recording interval calls for up to now (at most
    // one per call; the interval is seconds, far longer than a call apart).
    void tick();

private:
    Answer parameter(const QByteArray &frame);
    Answer liveRead(const QByteArray &frame);
    Answer memoryRead(const QByteArray &frame);
    Answer addressWrite(const QByteArray &frame);
    Answer serialRead(const QByteArray &frame);
    Answer identifyOrWrite(const QByteArray &frame);

    QByteArray withCrc(QByteArray reply) const;
    QByteArray clockBytes() const;
    StoredRecord recordAt(const QDateTime &time) const;
    double sensorSeconds() const;
    void setClock(const QDateTime &time, int weekday);
    void storeRecord(const StoredRecord &record);
    std::uint16_t valueAt(int sensor, double seconds) const;
    void scheduleNextRecord();

    MonotonicMs m_now;
    std::uint8_t m_address;
    int m_storageMode;
    int m_maxSensors;
    int m_intervalSeconds;
    int m_lcdContrast;
    bool m_fixedRecords;
    bool m_memoryCrLf;
    int m_factoryYear, m_factoryMonth, m_factoryDay, m_factoryNumber;

    // The clock runs from this setting on.
    QDateTime m_clockBase;
    int m_weekdayBase = 1;
    std::int64_t m_clockSetAt = 0;

    // The sensor table (sensor number to ROM code) and the sensors that are
    // physically on the buses (ROM code to what it reads).
    QMap<int, QByteArray> m_serials;
    QMap<QByteArray, SensorProfile> m_attached;
    QSet<int> m_missing;
    std::uint32_t m_seed;
    std::uint32_t m_newSensors = 0;
    QDateTime m_nextRecord;
    QDateTime m_lastRecord; // the time of the record taken last

    QByteArray m_memory;
    int m_recordCount = 0;
    int m_recordPointer = 0;
};

} // namespace vetrel::sim
