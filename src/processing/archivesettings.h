#pragma once

#include <QDir>
#include <QString>
#include <variant>

namespace vetrel {

// Where the record archive lives: an SQLite file, or a database on a
// PostgreSQL server.
struct ArchiveLocation {
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    QString path; // SQLite: the file
    // PostgreSQL. A host that begins with "/" is the folder of the server's
    // unix socket.
    QString host;
    int port = 5432;
    QString database;
    QString user;
    // Read from the password file named in archive.set; empty lets the
    // PostgreSQL client library look in PGPASSFILE or ~/.pgpass itself.
    QString password;

    // For messages: the file, or user@host:port/database.
    QString describe() const;
};

inline const QString ArchiveFileName = QStringLiteral("archive.sqlite");
inline const QString ArchiveSettingsName = QStringLiteral("archive.set");

// archive.set, one record:
//   "postgresql","HOST",PORT,"DATABASE","USER"[,"PASSWORDFILE"]
//   "sqlite","FILE"
// A relative FILE lies in the program folder. The password never stands in
// the settings file: PASSWORDFILE holds it on its first line and must be
// readable by its owner only (0600); without it the client library's own
// PGPASSFILE or ~/.pgpass applies. A fault comes back as the message.
std::variant<ArchiveLocation, QString> parseArchiveSettings(const QByteArray &content, const QDir &programDir);
std::variant<ArchiveLocation, QString> loadArchiveSettings(const QString &path, const QDir &programDir);

// The archive of a program folder: the one archive.set names when the file
// is there, else archive.sqlite beside the program. named (the command
// line's --archive) overrides both: a .set file is read as archive.set,
// anything else is an SQLite file.
std::variant<ArchiveLocation, QString> chooseArchive(const QDir &programDir, const QString &named = {});

// The password of a password file: its first line. Refused when the file
// can be read by others than its owner.
std::variant<QString, QString> readPasswordFile(const QString &path);

} // namespace vetrel
