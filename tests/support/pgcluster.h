#pragma once

#include "processing/archivesettings.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace vetrel::test {

// A throw-away PostgreSQL cluster for one test program: initdb in a
// temporary folder, the server listening on a unix socket in that folder
// only (no TCP), password authentication, stopped and removed at the end.
// As root (CI) the server runs as the unprivileged user nobody, since
// PostgreSQL refuses to run as root.
class PgCluster {
public:
    // The folder of initdb and pg_ctl: VETREL_PG_BIN, else PostgreSQL 15's.
    static QString binDir();
    // False when the binaries are missing: the test then skips.
    static bool available();

    PgCluster() = default;
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    bool start(QString *error);
    void stop();

    // A new, empty database; its location carries the password.
    std::optional<ArchiveLocation> createDatabase(const QString &name, QString *error);
    ArchiveLocation location(const QString &database) const;
    // Runs statements as the cluster's superuser in database.
    bool exec(const QString &database, const QStringList &statements, QString *error);
    QString socketDir() const { return m_dir ? m_dir->path() : QString(); }

    static inline const QString User = QStringLiteral("vetrel");
    static inline const QString Password = QStringLiteral("archive-test-pw");

private:
    bool run(const QString &program, const QStringList &args, QString *error, int timeoutMs = 60000);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_data;
    bool m_running = false;
    int m_uid = -1;
    int m_gid = -1;
};

} // namespace vetrel::test
