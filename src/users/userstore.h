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
// installation: the one text field of admin.set in the program folder, or
// else VETREL_ADMIN_PASSWORD. admin.set counts only when it belongs to this
// user and nobody else may read or write it; otherwise problem says why and
// no password comes back. Nothing and no problem when neither holds one.
struct InitialPassword {
    std::optional<QString> password;
    QString problem;
};
InitialPassword initialAdminPassword(const QDir &programDir);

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
    // Once the account admin exists, admin.set is emptied: the password is
    // no longer the installation's but admin's. NoPassword carries in
    // problem why admin.set was not used, when it was there.
    enum class Initial { Present, Created, NoPassword };
    struct InitialResult {
        Initial state = Initial::Present;
        QString error;
        QString problem;
    };
    InitialResult ensureInitialAccount();

    // The last record of startlogin.set, which is created with one record
    // of two empty fields when it is missing. A remembered password that
    // cannot be opened here leaves password empty. Passwords an earlier
    // installation remembered in the clear are sealed at once.
    struct Remembered {
        QString name;
        QString password;
        QString error;
    };
    Remembered remembered();

    // Checks a login against the loaded accounts: the name in its NFC form
    // and by the user-name rule (BadName, error says why), names and
    // passwords exactly. On success a verifier weaker than today's limits
    // (or a clear field still there) is replaced; with remember the login is
    // appended to startlogin.set with the password protected, without it
    // every remembered password of that user is removed. Failed means the
    // login could not be completed (error says why) and nobody is logged in.
    enum class Login { Refused, LoggedIn, Failed, BadName };
    struct LoginResult {
        Login outcome = Login::Refused;
        QString error;
    };
    LoginResult login(const QString &name, const QString &typed, bool remember);

    // Why a new account cannot be stored beyond an empty or existing name:
    // double quotes, which the record form cannot hold; a name against the
    // user-name rule (the export names a folder after it); a full table.
    // Nothing when it can. The name is taken in its NFC form.
    std::optional<QString> newAccountRefusal(const QString &name, const QString &password) const;
    // Appends the account with a verifier of its password; the message when
    // refused or not saved, otherwise empty.
    QString addAccount(const QString &name, const QString &password);
    // Removes every account of that name but the first record, and the
    // remembered password of a name that is gone.
    QString deleteAccount(const QString &name);
    // Gives the account a new password, by the rules of adding one; the
    // message when refused or not saved, otherwise empty.
    QString changePassword(const QString &name, const QString &password);

    // Replaces every password of login.set still in the clear by its
    // verifier, when the file can be written. Done whenever the store reads
    // the file; start-up, which reads it itself, calls it after.
    void sealClearFields();

signals:
    void accountsChanged();

private:
    // All records of a file (not only the loaded ones), or the message.
    QString readAll(const QString &path, UserTable &out, bool &missing) const;
    QString write(const QString &path, const UserTable &records) const;
    // Replaces the field of record index by a verifier of password when the
    // file still holds what was loaded; best effort.
    void replaceField(int index, const QString &password);
    // Removes every remembered password of name from startlogin.set.
    QString forgetRemembered(const QString &name);

    QDir m_dir;
    PasswordProtector m_protector;
    HashLimits m_limits;
    UserTable m_accounts;
};

} // namespace vetrel
