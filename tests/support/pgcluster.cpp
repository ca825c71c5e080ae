/*
 * Runs a private PostgreSQL server through its own command line tools. start() makes the folder,
 * writes the password file, picks an unprivileged user when the test is root, then runs initdb and
 * pg_ctl through run(), which applies that user to each child process. After that, exec() and
 * createDatabase() connect through Qt's SQL driver with the settings location() builds. Databases
 * can be made only between start() and stop().
 */
#include "support/pgcluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace vetrel::test {

QString PgCluster::binDir()
{
    const QString named = qEnvironmentVariable("VETREL_PG_BIN");
    return named.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin") : named;
}

bool PgCluster::available()
{
    const QDir dir(binDir());
    return QFileInfo(dir.filePath(QStringLiteral("initdb"))).isExecutable() &&
           QFileInfo(dir.filePath(QStringLiteral("pg_ctl"))).isExecutable() &&
           QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"));
}

// The body runs before the members are destroyed, so the server is told to stop before m_dir
// removes its folder.
PgCluster::~PgCluster()
{
    stop();
}

bool PgCluster::run(const QString &program, const QStringList &args, QString *error, int timeoutMs)
{
    QProcess p;
    p.setProgram(QDir(binDir()).filePath(program));
    p.setArguments(args);
    // A folder the server's user can enter, which the test's own working directory may not be.
    p.setWorkingDirectory(m_dir->path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // initdb takes its locale from the environment, so a fixed one gives the same cluster on every
    // machine. Without PGDATA only -D names the data folder.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("PGDATA"));
    p.setProcessEnvironment(env);
    const int uid = m_uid;
    const int gid = m_gid;
    // m_uid stays -1 unless start() ran as root, and then the child keeps the test's user.
    if (uid >= 0) {
        p.setChildProcessModifier([uid, gid] {
            // The group goes first: once setuid() has given up root, setgid() would be refused.
            // Exit code 126 makes run() report a failure instead of starting the server as root.
            if (setgid(gid_t(gid)) != 0 || setuid(uid_t(uid)) != 0)
                _exit(126);
        });
    }
    p.start();
    // A program that cannot start, a timeout, a crash and a non-zero exit all end here. With the
    // channels merged, the message includes what the tool wrote to stderr.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

bool PgCluster::start(QString *error)
{
    // A short path: the socket's name must stay under about 100 bytes.
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vetrel-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    m_data = m_dir->filePath(QStringLiteral("data"));
    const QString pwfile = m_dir->filePath(QStringLiteral("pw"));
    {
        // The inner scope closes the file, so the password is flushed before initdb reads it from
        // another process.
        QFile f(pwfile);
        if (!f.open(QIODevice::WriteOnly) || f.write(Password.toUtf8() + '\n') < 0) {
            *error = QStringLiteral("cannot write the password file");
            return false;
        }
    }
    if (geteuid() == 0) {
        const passwd *nobody = getpwnam("nobody");
        if (!nobody) {
            *error = QStringLiteral("no user nobody to run the server as");
            return false;
        }
        m_uid = int(nobody->pw_uid);
        m_gid = int(nobody->pw_gid);
        // Root created both, so the new user must own them before initdb runs: it creates the data
        // folder in the one and reads the other.
        for (const QString &path : {m_dir->path(), pwfile})
            if (chown(QFile::encodeName(path).constData(), uid_t(m_uid), gid_t(m_gid)) != 0) {
                *error = QStringLiteral("cannot hand the cluster folder to nobody");
                return false;
            }
    }
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), m_data, QStringLiteral("-U"), User, QStringLiteral("--pwfile=") + pwfile,
              QStringLiteral("--auth=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--no-instructions")},
             error))
        return false;
    // -k puts the socket into the folder location() names as host. The other settings give up
    // durability after a crash for speed, which a throw-away cluster can afford.
    const QString options = QStringLiteral("-k %1 -c listen_addresses='' -c fsync=off -c synchronous_commit=off "
                                           "-c full_page_writes=off")
                                .arg(m_dir->path());
    // -w waits until the server is ready, so exec() may connect as soon as start() returns true.
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), m_data, QStringLiteral("-o"), options, QStringLiteral("-l"),
              m_dir->filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("start")},
             error))
        return false;
    m_running = true;
    return true;
}

void PgCluster::stop()
{
    if (!m_running)
        return;
    // Cleared before the command runs, so the destructor does not try again after an explicit
    // stop().
    m_running = false;
    // Immediate mode skips the shutdown checkpoint and does not wait for open connections; the
    // data is thrown away anyway.
    run(QStringLiteral("pg_ctl"),
        {QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
         QStringLiteral("stop")},
        nullptr);
}

ArchiveLocation PgCluster::location(const QString &database) const
{
    ArchiveLocation l;
    l.kind = ArchiveLocation::Kind::Postgres;
    // libpq takes a host beginning with a slash as a socket folder; the port then only selects the
    // socket file, .s.PGSQL.5432.
    l.host = socketDir();
    l.port = 5432;
    l.database = database;
    l.user = User;
    l.password = Password;
    return l;
}

bool PgCluster::exec(const QString &database, const QStringList &statements, QString *error)
{
    // A unique name, since addDatabase() replaces an existing connection of the same name.
    const QString connection = QStringLiteral("pg-admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        const ArchiveLocation admin = location(database);
        db.setHostName(admin.host);
        db.setPort(admin.port);
        db.setDatabaseName(admin.database);
        db.setUserName(admin.user);
        db.setPassword(admin.password);
        if (db.open()) {
            ok = true;
            // Stops at the first failure. No transaction is opened here, so the statements before
            // it keep their effect.
            for (const QString &sql : statements) {
                QSqlQuery q(db);
                if (!q.exec(sql)) {
                    ok = false;
                    if (error)
                        *error = q.lastError().text();
                    break;
                }
            }
            db.close();
        } else if (error) {
            *error = db.lastError().text();
        }
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection being removed, hence the inner
    // scope above.
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

std::optional<ArchiveLocation> PgCluster::createDatabase(const QString &name, QString *error)
{
    // Sent through the maintenance database postgres, which initdb creates; the quotes keep the
    // name's upper and lower case.
    if (!exec(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE \"%1\"").arg(name)}, error))
        return std::nullopt;
    return location(name);
}

} // namespace vetrel::test
