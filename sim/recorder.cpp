#include "sim/recorder.h"

#include "link/frame.h"
#include "sim/bcd.h"

#include <QElapsedTimer>
#include <QTimeZone>
#include <algorithm>
#include <memory>

namespace vetrel::sim {

namespace {

std::uint8_t at(const QByteArray &frame, int i)
{
    return std::uint8_t(frame.at(i));
}

int word(const QByteArray &frame, int i)
{
    return at(frame, i) << 8 | at(frame, i + 1);
}

void appendWord(QByteArray &out, int v)
{
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

// The device clock has no time zone: keep its fields as they are shown.
QDateTime naive(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

// 1 = Sunday .. 7 = Saturday, as the recorder counts.
int weekdayOf(const QDate &date)
{
    return date.dayOfWeek() % 7 + 1;
}

constexpr int kMaxLiveValues = 125; // what one Modbus register read may ask
constexpr int kMaxMemoryRead = 512;

} // namespace

Recorder::Recorder(const RecorderConfig &config, MonotonicMs now)
    : m_now(std::move(now)), m_address(config.address), m_storageMode(std::clamp(config.storageMode, 1, 3)),
      m_maxSensors(std::clamp(config.sensors, 0, kMaxSensorNumber)),
      m_intervalSeconds(std::clamp(config.intervalSeconds, 0, 65535)), m_lcdContrast(config.lcdContrast & 0xFF),
      m_fixedRecords(config.fixedRecords), m_memoryCrLf(config.memoryCrLf), m_factoryYear(config.factoryYear),
      m_factoryMonth(config.factoryMonth), m_factoryDay(config.factoryDay), m_factoryNumber(config.factoryNumber),
      m_missing(config.missing), m_seed(config.seed)
{
    if (!m_now) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_now = [timer] { return std::int64_t(timer->elapsed()); };
    }
    if (config.clock.isValid()) {
        setClock(naive(config.clock.date(), config.clock.time()), weekdayOf(config.clock.date()));
    } else {
        const QDateTime local = QDateTime::currentDateTime();
        setClock(naive(local.date(), local.time()), weekdayOf(local.date()));
    }

    const QList<SensorProfile> profiles = defaultProfiles(m_maxSensors, m_seed);
    for (int s = 1; s <= m_maxSensors; ++s) {
        const QByteArray rom = makeSensorSerial(m_seed * 131u + std::uint32_t(s));
        m_serials.insert(s, rom);
        m_attached.insert(rom, profiles[s - 1]);
    }

    // The memory as the recorder would have filled it before it was read:
    // one record per interval up to the last interval boundary.
    const int step = m_intervalSeconds > 0 ? m_intervalSeconds : 300;
    const std::int64_t nowSecs = clock().toSecsSinceEpoch();
    const std::int64_t last = nowSecs - nowSecs % step;
    QList<StoredRecord> records;
    for (int i = std::max(config.records, 0) - 1; i >= 0; --i)
        records.append(recordAt(QDateTime::fromSecsSinceEpoch(last - std::int64_t(i) * step, Qt::UTC)));
    const MemoryImage image =
        m_fixedRecords ? buildFixedMemoryImage(records, m_maxSensors) : buildMemoryImage(records, m_storageMode);
    m_memory = image.bytes;
    m_recordCount = image.count;
    m_recordPointer = image.pointer;
    if (!records.isEmpty())
        m_lastRecord = records.last().time;
    scheduleNextRecord();
}

QDateTime Recorder::clock() const
{
    return m_clockBase.addMSecs(m_now() - m_clockSetAt);
}

int Recorder::weekday() const
{
    const qint64 days = m_clockBase.date().daysTo(clock().date());
    return int(((m_weekdayBase - 1 + days) % 7 + 7) % 7) + 1;
}

void Recorder::setClock(const QDateTime &time, int weekday)
{
    m_clockBase = time;
    m_weekdayBase = weekday;
    m_clockSetAt = m_now();
}

double Recorder::sensorSeconds() const
{
    return double(clock().toMSecsSinceEpoch()) / 1000.0;
}

std::uint16_t Recorder::valueAt(int sensor, double seconds) const
{
    const QByteArray rom = m_serials.value(sensor);
    const auto it = m_attached.constFind(rom);
    if (rom.isEmpty() || it == m_attached.cend() || m_missing.contains(sensor))
        return 0xFFFF;
    return std::uint16_t(sensorReading(*it, seconds));
}

std::uint16_t Recorder::liveValue(int sensor) const
{
    return valueAt(sensor, sensorSeconds());
}

int Recorder::sensorsFound() const
{
    int found = 0;
    for (auto it = m_attached.cbegin(); it != m_attached.cend(); ++it) {
        const int number = m_serials.key(it.key(), 0);
        if (!m_missing.contains(number))
            ++found;
    }
    return found;
}

StoredRecord Recorder::recordAt(const QDateTime &when) const
{
    QDateTime time = when;
    // Minute 40 and second 54 would put the record marker into the time
    // stamp; the recorder's own firmware takes such a record a second late.
    if (time.time().minute() == 40 && time.time().second() == 54)
        time = time.addSecs(1);
    StoredRecord record;
    record.time = time;
    const double seconds = double(time.toSecsSinceEpoch());
    for (int s = 1; s <= m_maxSensors; ++s) {
        record.values.append(valueAt(s, seconds));
        QByteArray rom = m_serials.value(s);
        rom.resize(8, kErased);
        record.serials.append(rom);
    }
    return record;
}

void Recorder::storeRecord(const StoredRecord &record)
{
    QByteArray bytes;
    if (m_fixedRecords) {
        m_recordPointer = std::max(m_recordPointer, fixedRecordLength(m_maxSensors));
        bytes = encodeFixedRecord(record, m_maxSensors);
    } else {
        bytes = encodeRecord(record, m_storageMode);
    }
    if (m_recordPointer + bytes.size() > kMemorySize)
        return; // full: the recorder stops recording
    m_memory.replace(m_recordPointer, bytes.size(), bytes);
    m_recordPointer += int(bytes.size());
    ++m_recordCount;
    m_lastRecord = record.time;
}

void Recorder::takeRecord()
{
    // The stamp holds whole seconds; presses within one second still give
    // records of their own.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(clock().toSecsSinceEpoch(), Qt::UTC);
    storeRecord(recordAt(m_lastRecord.isValid() && now <= m_lastRecord ? m_lastRecord.addSecs(1) : now));
}

void Recorder::scheduleNextRecord()
{
    if (m_intervalSeconds <= 0) {
        m_nextRecord = QDateTime();
        return;
    }
    const std::int64_t secs = clock().toSecsSinceEpoch();
    m_nextRecord = QDateTime::fromSecsSinceEpoch(secs - secs % m_intervalSeconds + m_intervalSeconds, Qt::UTC);
}

void Recorder::tick()
{
    if (!m_nextRecord.isValid() || clock() < m_nextRecord)
        return;
    storeRecord(recordAt(m_nextRecord));
    scheduleNextRecord();
}

QByteArray Recorder::withCrc(QByteArray reply) const
{
    putCrc(reply, int(reply.size()) - 1);
    return reply;
}

QByteArray Recorder::clockBytes() const
{
    const QDateTime now = clock();
    QByteArray out;
    out.append(char(toBcd(now.time().second())));
    out.append(char(toBcd(now.time().minute())));
    out.append(char(toBcd(now.time().hour())));
    out.append(char(toBcd(now.date().day())));
    out.append(char(toBcd(now.date().month())));
    out.append(char(toBcd(weekday())));
    out.append(char(toBcd(now.date().year() % 100)));
    return out;
}

Answer Recorder::handle(const QByteArray &frame)
{
    if (frame.size() < 4)
        return {{}, QStringLiteral("too short to be a request")};
    const std::uint8_t to = at(frame, 0);
    const std::uint8_t function = at(frame, 1);
    // Every recorder answers its parameter commands and memory reads at
    // 0xFA; its Modbus requests only at its own station.
    const bool atParameterAddress =
        to == kParameterAddress && (function == 0x25 || function == 0x05 || function == 0x07);
    if (to != m_address && !atParameterAddress)
        return {{}, QStringLiteral("for station %1, not for us (%2)").arg(to).arg(m_address)};
    switch (function) {
    case 0x25: return parameter(frame);
    case 0x03:
    case 0x04: return liveRead(frame);
    case 0x05:
    case 0x07: return memoryRead(frame);
    case 0x06: return addressWrite(frame);
    case 0x23: return serialRead(frame);
    case 0x22: return identifyOrWrite(frame);
    default: return {{}, QStringLiteral("unknown function 0x%1").arg(function, 2, 16, QLatin1Char('0'))};
    }
}

Answer Recorder::parameter(const QByteArray &frame)
{
    const std::uint8_t item = at(frame, 2);
    const bool write = at(frame, 3) != 0x00;
    QByteArray reply;
    reply.append(char(m_address));
    reply.append(char(0x25));
    QString note;

    auto oneByte = [&](int value) {
        reply.append(char(0x01));
        reply.append(char(value));
    };

    switch (item) {
    case 0x01:
        if (write) {
            const int sec = fromBcd(at(frame, 4)), min = fromBcd(at(frame, 5)), hour = fromBcd(at(frame, 6));
            const int day = fromBcd(at(frame, 7)), month = fromBcd(at(frame, 8));
            const int wday = fromBcd(at(frame, 9)), year = fromBcd(at(frame, 10));
            const QDate date(2000 + year, month, day);
            const QTime time(hour, min, sec);
            if (year >= 0 && date.isValid() && time.isValid() && wday >= 1 && wday <= 7) {
                setClock(naive(date, time), wday);
                scheduleNextRecord();
                note = QStringLiteral("clock set");
            } else {
                note = QStringLiteral("clock write refused: not a valid BCD time");
            }
        } else {
            note = QStringLiteral("clock read");
        }
        reply.append(char(0x07));
        reply.append(clockBytes());
        break;
    case 0x02:
        if (write) {
            const int n = at(frame, 4);
            if (n <= kMaxSensorNumber) {
                m_maxSensors = n;
                note = QStringLiteral("maximum sensor number set to %1").arg(n);
            } else {
                note = QStringLiteral("maximum sensor number %1 refused").arg(n);
            }
        } else {
            note = QStringLiteral("maximum sensor number / address read");
        }
        oneByte(m_maxSensors);
        break;
    case 0x03:
        if (write) {
            m_intervalSeconds = word(frame, 4);
            scheduleNextRecord();
            note = QStringLiteral("recording interval set to %1 s").arg(m_intervalSeconds);
        } else {
            note = QStringLiteral("recording interval read");
        }
        reply.append(char(0x02));
        appendWord(reply, m_intervalSeconds);
        break;
    case 0x04:
        if (write) {
            m_factoryYear = at(frame, 4);
            m_factoryMonth = at(frame, 5);
            m_factoryDay = at(frame, 6);
            m_factoryNumber = word(frame, 7);
            note = QStringLiteral("factory information set");
        } else {
            note = QStringLiteral("factory information read");
        }
        reply.append(char(0x07));
        reply.append(char(m_factoryYear));
        reply.append(char(m_factoryMonth));
        reply.append(char(m_factoryDay));
        appendWord(reply, m_factoryNumber);
        reply.append(2, '\0'); // reserved
        break;
    case 0x05:
        note = QStringLiteral("sensor search: %1 found").arg(sensorsFound());
        oneByte(sensorsFound());
        break;
    case 0x06:
        if (write) {
            const int count = word(frame, 4);
            const int pointer = word(frame, 6) + (at(frame, 3) == 0x02 ? 65536 : 0);
            if (pointer > kMemorySize - 2) {
                note = QStringLiteral("record pointer %1 refused").arg(pointer);
            } else {
                m_recordCount = count;
                m_recordPointer = pointer;
                if (count == 0 && pointer == 0) {
                    m_memory.fill(kErased);
                    note = QStringLiteral("record memory cleared");
                } else {
                    note = QStringLiteral("record count %1, pointer %2 set").arg(count).arg(pointer);
                }
            }
        } else {
            note = QStringLiteral("record count and pointer read");
        }
        reply.append(char(0x04));
        appendWord(reply, m_recordCount);
        // The pointer register is 16 bits wide; past the first bank it
        // wraps, so the pointer reads as one in the first bank.
        appendWord(reply, m_recordPointer & 0xFFFF);
        break;
    case 0x07:
        if (write) {
            const int mode = at(frame, 4);
            if (mode >= 1 && mode <= 3) {
                m_storageMode = mode;
                note = QStringLiteral("storage mode set to %1").arg(mode);
            } else {
                note = QStringLiteral("storage mode %1 refused").arg(mode);
            }
        } else {
            note = QStringLiteral("storage mode read");
        }
        oneByte(m_storageMode);
        break;
    case 0x08:
        if (write) {
            m_lcdContrast = at(frame, 4);
            note = QStringLiteral("LCD contrast set to %1").arg(m_lcdContrast);
        } else {
            note = QStringLiteral("LCD contrast read");
        }
        oneByte(m_lcdContrast);
        break;
    default: return {{}, QStringLiteral("unknown parameter item 0x%1").arg(item, 2, 16, QLatin1Char('0'))};
    }
    return {withCrc(reply), note};
}

Answer Recorder::liveRead(const QByteArray &frame)
{
    const std::uint8_t function = at(frame, 1);
    const int start = word(frame, 2);
    const int count = word(frame, 4);
    QByteArray reply;
    reply.append(char(m_address));
    if (count < 1 || count > kMaxLiveValues || start + count > kMaxSensorNumber) {
        // Modbus exception: 3 illegal quantity, 2 illegal register.
        const bool badCount = count < 1 || count > kMaxLiveValues;
        reply.append(char(function | 0x80));
        reply.append(char(badCount ? 0x03 : 0x02));
        return {withCrc(reply),
                QStringLiteral("live read of %1 values from register %2 refused").arg(count).arg(start)};
    }
    reply.append(char(function));
    reply.append(char(2 * count));
    for (int r = start; r < start + count; ++r)
        appendWord(reply, liveValue(r + 1));
    return {withCrc(reply), QStringLiteral("live read of %1 values from register %2").arg(count).arg(start)};
}

Answer Recorder::memoryRead(const QByteArray &frame)
{
    const std::uint8_t function = at(frame, 1);
    const int start = word(frame, 2) + (function == 0x07 ? 65536 : 0);
    const int length = word(frame, 4);
    if (length < 1 || length > kMaxMemoryRead)
        return {{}, QStringLiteral("memory read of %1 bytes refused").arg(length)};
    // Memory replies end in their CRC like every other reply, or, with
    // memoryCrLf, in CR LF as some recorders' bulk output does.
    QByteArray reply;
    reply.append(char(m_address));
    reply.append(char(function));
    reply.append(char(length & 0xFF));
    for (int i = 0; i < length; ++i)
        reply.append(m_memory.at((start + i) % kMemorySize));
    if (!m_memoryCrLf)
        return {withCrc(reply), QStringLiteral("memory read of %1 bytes at %2").arg(length).arg(start)};
    reply.append("\r\n", 2);
    return {reply, QStringLiteral("memory read of %1 bytes at %2").arg(length).arg(start)};
}

Answer Recorder::addressWrite(const QByteArray &frame)
{
    QByteArray reply;
    reply.append(char(m_address));
    const int reg = word(frame, 2);
    const int value = word(frame, 4);
    if (reg != 0x0B00) {
        reply.append(char(0x86));
        reply.append(char(0x02));
        return {withCrc(reply), QStringLiteral("write to unknown register 0x%1").arg(reg, 4, 16, QLatin1Char('0'))};
    }
    // 0 is the broadcast address and 248 up are reserved, 0xFA among them.
    if (value < 1 || value > 247) {
        reply.append(char(0x86));
        reply.append(char(0x03));
        return {withCrc(reply), QStringLiteral("device address %1 refused").arg(value)};
    }
    const int old = m_address;
    m_address = std::uint8_t(value);
    // The standard answer to a register write is the request itself.
    return {frame.left(8), QStringLiteral("device address changed from %1 to %2").arg(old).arg(value)};
}

Answer Recorder::serialRead(const QByteArray &frame)
{
    const int sensor = at(frame, 3);
    QByteArray rom = m_serials.value(sensor);
    rom.resize(8, kErased);
    QByteArray reply;
    reply.append(char(m_address));
    reply.append(char(0x23));
    reply.append(char(0x08));
    reply.append(rom);
    return {withCrc(reply), QStringLiteral("serial number of sensor %1 read").arg(sensor)};
}

Answer Recorder::identifyOrWrite(const QByteArray &frame)
{
    const int sensor = at(frame, 3);
    QByteArray reply;
    reply.append(char(m_address));
    reply.append(char(0x22));
    if (at(frame, 2) == 0x0C) {
        const QByteArray rom = frame.mid(4, 8);
        if (sensor < 1 || sensor > kMaxSensorNumber || !isValidTemperatureSerial(rom)) {
            // Refused: nothing stored, and no family code in the answer.
            reply.append(char(0x00));
            reply.append(8, kErased);
            return {withCrc(reply), QStringLiteral("serial number for sensor %1 refused").arg(sensor)};
        }
        m_serials.insert(sensor, rom);
        reply.append(char(0x08));
        reply.append(rom);
        return {withCrc(reply), QStringLiteral("serial number of sensor %1 written").arg(sensor)};
    }

    if (sensor < 1 || sensor > kMaxSensorNumber)
        return {{}, QStringLiteral("identify of sensor number %1 ignored").arg(sensor)};
    // The sensor on the channel: the one already known under this number,
    // else one on the bus that the table does not hold yet, else a sensor
    // just plugged in.
    QByteArray rom = m_serials.value(sensor);
    if (rom.isEmpty() || !m_attached.contains(rom) || m_missing.contains(sensor)) {
        rom.clear();
        for (auto it = m_attached.cbegin(); it != m_attached.cend(); ++it) {
            if (m_serials.key(it.key(), 0) == 0) {
                rom = it.key();
                break;
            }
        }
    }
    if (rom.isEmpty()) {
        rom = makeSensorSerial(m_seed * 7919u + 1000u + ++m_newSensors);
        m_attached.insert(rom, defaultProfiles(1, m_seed + m_newSensors).first());
    }
    m_serials.insert(sensor, rom);
    m_missing.remove(sensor);
    reply.append(char(0x08));
    reply.append(rom);
    return {withCrc(reply), QStringLiteral("sensor %1 identified").arg(sensor)};
}

} // namespace vetrel::sim
