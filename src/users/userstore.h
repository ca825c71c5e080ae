#pragma once

#include "core/settingsfiles.h"
#include "users/passwords.h"
#include "users/protector.h"

#include <QDir>
#include <QObject>
#include <QStringList>
#include <optional>

namespace vetrel {

inline constexpr QLatin1String InitialAccountName("admin");

// The initial password of the "admin" account is a setting of the
// installation: VETREL_ADMIN_PASSWORD when it is set, otherwise the one text
// field of admin.set in the program folder. Nothing when neither holds one.
std::optional<QString> initialAdminPassword(const QDir &programDir);

// The accounts of login.set and the remembered login of startlogin.set,
// both records of two quoted texts in the program folder. Every change is
// written as a whole new file and renamed into place.
class UserStore : public QObject {
    Q_OBJECT
public:
    explicit UserStore(const QDir &programDir, PasswordProtector protector = PasswordProtector(),
                       HashLimits limits = HashLimits::interactive(), QObject *parent = nullptr);

    QDir programDir() const { return m_dir; }
    QString loginFile() const;
    QString rememberFile() const;

    // The loaded accounts, at most MaxUsers, in file order.
    const QStringList &names() const { return m_accounts.names; }
    const QStringList &passwordFields() const { return m_accounts.passwords; }
    int count() const { return int(m_accounts.names.size()); }

    // Takes tables start-up has read already.
    void setAccounts(const UserTable &accounts);
    // Reads login.set again; an empty string on success, else the message.
    QString reload();

    // login.set missing or without any account gets the initial account.
    enum class Initial { Present, Created, NoPassword };
    struct InitialResult {
        Initial state = Initial::Present;
        QString error;
    };
    InitialResult ensureInitialAccount();

    // The last record of startlogin.set, which is created with one record
    // of two empty fields when it is missing. A remembered password that
    // cannot be opened here leaves password empty.
    struct Remembered {
        QString name;
        QString password;
        QString error;
    };
    Remembered remembered();

    // Checks a login against the loaded accounts, names and passwords
    // exactly. On success a password written in the clear is replaced by a
    // verifier, and with remember the login is appended to startlogin.set
    // with the password protected. Failed means the login could not be
    // completed (error says why) and nobody is logged in.
    enum class Login { Refused, LoggedIn, Failed };
    struct LoginResult {
        Login outcome = Login::Refused;
        QString error;
    };
    LoginResult login(const QString &name, const QString &typed, bool remember);

    // Why a new account cannot be stored beyond an empty or existing name:
    // double quotes, which the record form cannot hold; a name that could
    // not be a folder name (the export names a folder after it); a full
    // table. Nothing when it can.
    std::optional<QString> newAccountRefusal(const QString &name, const QString &password) const;
    // Appends the account with a verifier of its password; the message when
    // refused or not saved, otherwise empty.
    QString addAccount(const QString &name, const QString &password);
    // Removes every account of that name but the first record.
    QString deleteAccount(const QString &name);

signals:
    void accountsChanged();

private:
    // All records of a file (not only the loaded ones), or the message.
    QString readAll(const QString &path, UserTable &out, bool &missing) const;
    QString write(const QString &path, const UserTable &records) const;
    void upgradeClearField(int index, const QString &password);

    QDir m_dir;
    PasswordProtector m_protector;
    HashLimits m_limits;
    UserTable m_accounts;
};

} // namespace vetrel
