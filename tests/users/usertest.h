#pragma once

#include "core/sharedstate.h"
#include "support/fakes.h"
#include "users/userstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace vetrel::test {

// A program folder, a user configuration folder and a machine id of their
// own, and a user store on them that hashes with the fastest limits.
struct UserFixture {
    QTemporaryDir program;
    QTemporaryDir config;
    FakeDialogs dialogs;
    CurrentUser currentUser;
    std::unique_ptr<UserStore> store;

    explicit UserFixture(const QByteArray &login = QByteArray())
    {
        // A developer's shell must not decide the initial password here.
        qunsetenv("VETREL_ADMIN_PASSWORD");
        setMachineId("0123456789abcdef0123456789abcdef");
        setFile("admin.set", "\"initial-pw\"\r\n");
        if (!login.isNull())
            setFile("login.set", login);
        store = std::make_unique<UserStore>(dir(), protector(), HashLimits::fastest());
    }

    QDir dir() const { return QDir(program.path()); }
    QString keyFolder() const { return config.filePath(QStringLiteral("vetrel")); }
    QString machineIdFile() const { return config.filePath(QStringLiteral("machine-id")); }
    PasswordProtector protector() const { return PasswordProtector(keyFolder(), machineIdFile()); }

    void setMachineId(const QByteArray &id)
    {
        QFile file(machineIdFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(id + '\n');
    }
    // admin.set is written owner-only, as it must be to count.
    void setFile(const QString &name, const QByteArray &content)
    {
        QFile file(dir().filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        if (name == QLatin1String("admin.set"))
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    void removeFile(const QString &name) { QFile::remove(dir().filePath(name)); }
    bool exists(const QString &name) const { return QFile::exists(dir().filePath(name)); }
    QByteArray file(const QString &name) const
    {
        QFile f(dir().filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The records of a file, to check what was written.
    UserTable records(const QString &name) const
    {
        UserTable table;
        if (auto damage = parseUserRecords(file(name), table))
            qWarning("%s: %s", qPrintable(name), qPrintable(*damage));
        return table;
    }
};

// login.set content of clear-text accounts, as an earlier installation wrote.
inline QByteArray clearAccounts(const QList<std::pair<const char *, const char *>> &accounts)
{
    QByteArray content;
    for (const auto &[name, password] : accounts)
        content += QByteArray("\"") + name + "\",\"" + password + "\"\r\n";
    return content;
}

// The same accounts as verifiers, as this program writes them.
inline QByteArray verifierAccounts(const QList<std::pair<const char *, const char *>> &accounts,
                                   const QByteArray &lineEnd = "\r\n")
{
    QByteArray content;
    for (const auto &[name, password] : accounts)
        content += QByteArray("\"") + name + "\",\"" +
                   makeVerifier(QString::fromUtf8(password), HashLimits::fastest()).value_or(QString()).toLatin1() +
                   "\"" + lineEnd;
    return content;
}

} // namespace vetrel::test
