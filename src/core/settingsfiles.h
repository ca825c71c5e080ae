#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <optional>

namespace vetrel {

inline constexpr int MaxUsers = 101; // user tables hold entries 0 to 100

struct UserTable {
    QStringList names;
    QStringList passwords;
    // Per record as read: the bytes of its line, written back as they are
    // while the record is unchanged, and whether it was GB18030 text, which
    // a changed record is written in again. Records added later have
    // neither.
    QList<QByteArray> lines;
    QList<bool> legacy;

    // The first count records.
    UserTable first(qsizetype count) const;
};

// What start-up reads from the program folder.
struct StartupSettings {
    // comm.set
    qint16 portNumber = 4;
    qint16 baudRate = 19200;
    // ModSet.set
    qint16 channelCount = 1;
    qint16 defaultAddress = 1;
    qint16 maxSensors = 2;
    qint16 moduleCount = 2;
    // SetInfo.set
    QStringList setInfo;
    // login.set
    UserTable users;

    // maxSensors x moduleCount, already checked to fit 16 bits.
    int liveBoxCount() const { return int(maxSensors) * int(moduleCount); }
};

struct SettingsError {
    QString file;
    QString reason;
    QString message() const;
};

// Reads comm.set, ModSet.set, SetInfo.set and login.set. Any fault is fatal
// to start-up and comes back as the file and what is wrong with it.
std::optional<SettingsError> loadStartupSettings(const QDir &dir, StartupSettings &out);
// comm.set alone, and ModSet.set alone with the same checks, for a tool
// that needs only the port or the module settings.
std::optional<SettingsError> loadCommSet(const QDir &dir, StartupSettings &out);
std::optional<SettingsError> loadModSet(const QDir &dir, StartupSettings &out);

// login.set alone: records of two texts, at most MaxUsers are kept.
std::optional<SettingsError> readUserFile(const QString &path, UserTable &out);

// The records of two texts that login.set and startlogin.set hold, one a
// line, all of them. Nothing when every record is whole, otherwise which
// record is damaged and how; out then holds the records before it. A record
// that is neither UTF-8 nor GB18030 text is damaged, and so is a file of
// blank lines only (an empty file holds no record).
std::optional<QString> parseUserRecords(const QByteArray &content, UserTable &out);

// Writers of the settings records; an empty string means saved.
QString saveCommSet(const QDir &dir, qint64 portNumber, qint64 baudRate);
QString saveModSet(const QDir &dir, qint64 channelCount, qint64 defaultAddress, qint64 maxSensors, qint64 moduleCount);

// ports.set: optional records of a port number and a device path that map
// COMn to a device. Bad records are skipped and reported in warning.
struct PortMap {
    QMap<int, QString> devices;
    QString warning;
    QString resolve(int portNumber) const;
};
PortMap loadPortMap(const QDir &dir);
// Adds the record "portNumber,"path"" to ports.set, keeping what the file
// holds (even records the loader skips), and to map. An empty string means
// saved; the file is replaced atomically.
QString addPortMapping(const QDir &dir, PortMap &map, int portNumber, const QString &path);

} // namespace vetrel
