#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace vetrel {

// pendingCommand of the sensor serial-number commands.

// Reply thresholds and input limits.
inline constexpr int SerialReadThreshold = 13;
inline constexpr quint16 SerialReadInputLimit = 14;
inline constexpr int IdentifyThreshold = 13;
inline constexpr quint16 IdentifyInputLimit = 13;
inline constexpr int SearchThreshold = 5;
inline constexpr quint16 SearchInputLimit = 6;
inline constexpr int SerialWriteThreshold = 13;
inline constexpr quint16 SerialWriteInputLimit = 14;

// The search goes out as its 8 frame bytes and one byte 0x00; only the
// frame is shown.
inline constexpr int SearchFrameLength = 8;
inline constexpr int SearchBlockLength = 9;
inline constexpr int SerialWriteLength = 14;

// The one-wire family code a temperature sensor's serial number begins with;
// the recorder answers an identify with it in byte 3.
inline constexpr std::uint8_t TemperatureFamily = 0x28;

// A sensor's 64-bit serial number, first byte first.
using SerialBytes = std::array<std::uint8_t, 8>;

// ReadSensorID: address, 0x23, channel 0x01, sensor, 0x00, 0x08, CRC.
QByteArray serialReadRequest(std::uint8_t address, std::uint8_t sensor);
// Identify: address, 0x22, channel 0x01, sensor, 0x00, 0x04, CRC.
QByteArray identifyRequest(std::uint8_t address, std::uint8_t sensor);
// Search: FA 25 05 01 00 02, CRC, then one byte 0x00 (9 bytes).
QByteArray searchRequest();
// WriteSensorID: address, 0x22, 0x0C, sensor, the 8 serial bytes, CRC.
QByteArray serialWriteRequest(std::uint8_t address, std::uint8_t sensor, const SerialBytes &serial);

// Reply bytes 3 to 10 of a serial read; nothing when fewer arrived.
std::optional<SerialBytes> decodeSerialReadReply(const QByteArray &rxBytes);
// The same bytes of an identify reply, only when byte 3 is the family code.
std::optional<SerialBytes> decodeIdentifyReply(const QByteArray &rxBytes);
// Byte 3 of a search reply whose bytes 1 and 2 are 0x25 and 0x01.
std::optional<int> decodeSearchReply(const QByteArray &rxBytes);

// As sensorSerials holds it: 8 two-digit hex bytes separated by blanks.
QString serialText(const SerialBytes &serial);

// The observation-window lines (without their line end).
// "03:   40 00 ..." for sensor 3.
QString serialReadLine(int sensor, const SerialBytes &serial);
// "传感器编号:5序列号为：28 ... " (each byte followed by a blank).
QString identifyLine(int sensor, const SerialBytes &serial);
// "搜索到传感器数量为5个".
QString searchLine(int found);

// The recorder confirms a write with a byte 0x28 somewhere in its reply
// after the station byte and before the two bytes of its CRC (bytes 1 to
// 10 at most).
bool serialWriteConfirmed(const QString &receivedText);
// "成功写入03#序列号:" and the received bytes from byte 3 on, or
// "写入3 #序列号失败或序列号不正确".
QString serialWriteLine(int sensor, const QString &receivedText);

} // namespace vetrel
