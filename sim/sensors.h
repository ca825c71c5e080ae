#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

namespace vetrel::sim {

// One-wire family code of the digital temperature sensors the recorder reads.
inline constexpr std::uint8_t kTemperatureFamily = 0x28;

// Dallas/Maxim one-wire CRC-8 (polynomial x^8 + x^5 + x^4 + 1, reflected,
// initial value 0), as carried in the last byte of every one-wire ROM code.
std::uint8_t oneWireCrc8(const QByteArray &bytes);

// True for an 8-byte ROM code of a temperature sensor whose last byte is the
// CRC-8 of the first seven.
bool isValidTemperatureSerial(const QByteArray &serial);

// A plausible ROM code: family 0x28, six serial bytes drawn from the seed,
// CRC-8 last. Never holds the record marker pair 40 54, so that a serial
// stored in a record cannot be mistaken for the start of the next record.
QByteArray makeSensorSerial(std::uint32_t seed);

// What one attached sensor reads: a base temperature with a slow swing and a
// small ripple, so that values drift while the simulator runs.
struct SensorProfile {
    double baseCelsius = 20.0;
    double swingCelsius = 1.0;
    double periodSeconds = 600.0;
    double phase = 0.0;
};

// A mix of room, cold-room and freezer sensors, negative values included.
QList<SensorProfile> defaultProfiles(int count, std::uint32_t seed);

// Temperature in hundredths of a degree at the given time (seconds on any
// fixed scale), rounded and kept to what the sensor can report
// (-55.00 to 125.00).
std::int16_t sensorReading(const SensorProfile &profile, double seconds);

} // namespace vetrel::sim
