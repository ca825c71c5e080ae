#pragma once

// Shared by the simulator tests: a clock the test moves by hand, the device
// the reply tables are written against, and hex helpers.

#include "link/frame.h"
#include "sim/engine.h"
#include "sim/recorder.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace simtest {

using namespace vetrel::sim;

class ManualClock {
public:
    Recorder::MonotonicMs source() const
    {
        auto ms = m_ms;
        return [ms] { return *ms; };
    }
    void advanceSeconds(std::int64_t s) { *m_ms += s * 1000; }

private:
    std::shared_ptr<std::int64_t> m_ms = std::make_shared<std::int64_t>(0);
};

// Monday 7 March 2016, 09:15:42; six sensors of which number 4 is silent;
// ten records in storage mode 3, one every 600 s.
inline RecorderConfig fixtureConfig()
{
    RecorderConfig c;
    c.address = 1;
    c.sensors = 6;
    c.missing = {4};
    c.records = 10;
    c.storageMode = 3;
    c.intervalSeconds = 600;
    c.lcdContrast = 120;
    c.clock = QDateTime(QDate(2016, 3, 7), QTime(9, 15, 42), Qt::UTC);
    c.factoryYear = 14;
    c.factoryMonth = 6;
    c.factoryDay = 20;
    c.factoryNumber = 1001;
    c.seed = 1;
    return c;
}

// Four sensors in fixed record slots (record length 16).
inline RecorderConfig fixedFixtureConfig()
{
    RecorderConfig c = fixtureConfig();
    c.sensors = 4;
    c.missing = {};
    c.storageMode = 2;
    c.fixedRecords = true;
    return c;
}

inline QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// A frame with its CRC, padded to arrayLength as the program sends it.
inline QByteArray request(std::initializer_list<std::uint8_t> data, int arrayLength = 0)
{
    return vetrel::buildRequest(data, arrayLength);
}

inline bool hasValidCrc(const QByteArray &frame)
{
    if (frame.size() < 3)
        return false;
    const vetrel::Crc crc = vetrel::Crc16(frame, int(frame.size()) - 3);
    return std::uint8_t(frame.at(frame.size() - 2)) == crc.crcLow &&
           std::uint8_t(frame.at(frame.size() - 1)) == crc.crcHigh;
}

// Compares reply against a pattern of hex tokens, "??" matching any byte.
// Returns an empty text on a match, else what differs.
inline QString matchPattern(const QByteArray &reply, const QString &pattern)
{
    const QStringList tokens = pattern.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == QLatin1String("??"))
            continue;
        if (i >= reply.size())
            return QStringLiteral("reply ends before byte %1").arg(i);
        bool ok = false;
        const int want = tokens[i].toInt(&ok, 16);
        if (std::uint8_t(reply[i]) != want)
            return QStringLiteral("byte %1 is %2, expected %3")
                .arg(i)
                .arg(std::uint8_t(reply[i]), 2, 16, QLatin1Char('0'))
                .arg(tokens[i]);
    }
    return {};
}

// The single reply the engine puts on the line for these bytes (empty when
// there is none or more than one).
inline QByteArray onlyReply(SimEngine &engine, const QByteArray &bytes)
{
    const QList<Transmission> out = engine.receive(bytes);
    return out.size() == 1 ? out.first().bytes : QByteArray();
}

} // namespace simtest
