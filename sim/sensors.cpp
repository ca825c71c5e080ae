#include "sim/sensors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vetrel::sim {

namespace {

// xorshift32: small, deterministic across platforms, good enough for ROM codes.
std::uint32_t nextRandom(std::uint32_t &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace

std::uint8_t oneWireCrc8(const QByteArray &bytes)
{
    std::uint8_t crc = 0;
    for (char c : bytes) {
        std::uint8_t b = std::uint8_t(c);
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ b) & 0x01) != 0;
            crc = std::uint8_t(crc >> 1);
            if (mix)
                crc ^= 0x8C;
            b = std::uint8_t(b >> 1);
        }
    }
    return crc;
}

bool isValidTemperatureSerial(const QByteArray &serial)
{
    return serial.size() == 8 && std::uint8_t(serial[0]) == kTemperatureFamily &&
           oneWireCrc8(serial.left(7)) == std::uint8_t(serial[7]);
}

QByteArray makeSensorSerial(std::uint32_t seed)
{
    std::uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    if (state == 0)
        state = 1;
    for (;;) {
        QByteArray serial(1, char(kTemperatureFamily));
        for (int i = 0; i < 6; ++i)
            serial.append(char(nextRandom(state) & 0xFF));
        serial.append(char(oneWireCrc8(serial)));
        if (!serial.contains(QByteArrayView("\x40\x54", 2)))
            return serial;
    }
}

QList<SensorProfile> defaultProfiles(int count, std::uint32_t seed)
{
    // Where the sensors of a cold-chain recorder typically hang.
    static constexpr double bases[] = {23.4, 4.2, -18.6, 21.0, 2.5, -2.3, 36.6, 12.8};
    std::uint32_t state = seed ^ 0xA5A5A5A5u;
    if (state == 0)
        state = 1;
    QList<SensorProfile> profiles;
    for (int i = 0; i < count; ++i) {
        SensorProfile p;
        const int round = i / 8; // each further round of eight a little warmer
        p.baseCelsius = bases[i % 8] + round * 0.7;
        p.swingCelsius = 0.4 + double(nextRandom(state) % 150) / 100.0;
        p.periodSeconds = 300.0 + double(nextRandom(state) % 900);
        p.phase = double(nextRandom(state) % 628) / 100.0;
        profiles.append(p);
    }
    return profiles;
}

std::int16_t sensorReading(const SensorProfile &profile, double seconds)
{
    const double w = 2.0 * std::numbers::pi / profile.periodSeconds;
    const double celsius = profile.baseCelsius + profile.swingCelsius * std::sin(w * seconds + profile.phase) +
                           0.05 * std::sin(7.3 * w * seconds);
    const double hundredths = std::clamp(std::round(celsius * 100.0), -5500.0, 12500.0);
    return std::int16_t(hundredths);
}

} // namespace vetrel::sim
