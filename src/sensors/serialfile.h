#pragma once

#include "core/sharedstate.h"
#include "sensors/sensorinput.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace vetrel {

// The serial-number file: a first line with the count N, then N serial
// numbers, one a line, in double quotes, sensor 1 first.

QString serialFileFormatError(); // 输入的文件数据格式有误！请检查

// The file dialogs: both open in the folder txt beside the program.
QString serialFileFolder(const QString &programDir);
QString serialFileOpenTitle();  // 打开文件
QString serialFileOpenFilter(); // serial-number files (*.txt), all files
QString serialFileSaveFilter(); // txt (*.txt)

// What an import read, also when it failed half way: the caller keeps
// everything up to the failure.
// serialList holds entries 0 to 128; an import fills 1 to N.
inline constexpr int MaxListedSerial = 128;

struct SerialFileImport {
    std::optional<qint16> count;      // nothing when the first field is missing or no 16-bit number
    QStringList serials;              // sensor 1 first, at most 128
    QStringList lines;                // the observation-window lines, without line ends
    std::optional<SerialBoxes> boxes; // the first serial number's eight parts
    bool complete = false;            // false: show serialFileFormatError()
};

// Text of files written here is ASCII, which is also valid UTF-8; files of
// earlier installations are in the Chinese Windows code page (GBK, read as
// its superset GB18030). CR LF, LF or CR alone end a line.
QString decodeSerialFile(const QByteArray &content);

SerialFileImport readSerialFile(const QByteArray &content);

// maxSensors, then sensorSerials(1) .. sensorSerials(maxSensors) quoted,
// "" for entries never read; records end with CR LF. Serial numbers are
// hex, so the file is ASCII.
QByteArray serialFileContent(int maxSensors, const SensorSerials &serials);

// The name a save writes to: ".txt" is appended unless the chosen name
// already ends in exactly ".txt" (list.TXT becomes list.TXT.txt).
QString serialFileSavePath(const QString &chosen);

// Writes the file atomically; an empty string on success, else the reason.
QString writeSerialFile(const QString &path, const QByteArray &content, const QString &programDir = {});
// The message for a save that failed.
QString serialFileSaveError(const QString &path, const QString &reason);

} // namespace vetrel
