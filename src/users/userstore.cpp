#include "users/userstore.h"

#include "core/safesave.h"
#include "core/seqfile.h"
#include "core/username.h"

#include <QFile>
#include <QFileInfo>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vetrel {

namespace {

const QLatin1String LoginFileName("login.set");
const QLatin1String RememberFileName("startlogin.set");
const QLatin1String AdminFileName("admin.set");

// Owner-only at every save: verifiers, sealed passwords and the initial
// password are no one else's business.
constexpr int PasswordFileMode = 0600;

QByteArray recordLine(const UserTable &records, qsizetype i)
{
    const QByteArray kept = records.lines.value(i);
    if (!kept.isEmpty())
        return kept + "\r\n";
    if (records.legacy.value(i, false))
        return "\"" + encodeLegacyText(records.names[i]) + "\",\"" + encodeLegacyText(records.passwords[i]) + "\"\r\n";
    return SeqWriter().text(records.names[i]).text(records.passwords[i]).endRecord().data();
}

// A changed record is written anew, in the text form it was read in.
void setPassword(UserTable &records, qsizetype i, const QString &field)
{
    records.passwords[i] = field;
    if (i < records.lines.size())
        records.lines[i].clear();
}

void removeRecord(UserTable &records, qsizetype i)
{
    records.names.removeAt(i);
    records.passwords.removeAt(i);
    if (i < records.lines.size())
        records.lines.removeAt(i);
    if (i < records.legacy.size())
        records.legacy.removeAt(i);
}

// A password field in the clear: anything not of the form "$scheme$...".
bool isClearField(const QString &field)
{
    return !hasSchemePrefix(field) && !PasswordProtector::isProtected(field);
}

bool needsRehash(const QString &field, const HashLimits &limits)
{
    if (!isVerifier(field) || !cryptoReady())
        return false;
    const QByteArray verifier = field.toLatin1();
    return crypto_pwhash_str_needs_rehash(verifier.constData(), limits.operations, limits.memoryBytes) != 0;
}

} // namespace

InitialPassword initialAdminPassword(const QDir &programDir)
{
    const QString path = programDir.filePath(AdminFileName);
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode))
            return {std::nullopt, QStringLiteral("admin.set 不是普通文件（可能是符号链接），未使用其中的初始密码。")};
        if (st.st_uid != ::geteuid())
            return {std::nullopt, QStringLiteral("admin.set 不属于当前用户，未使用其中的初始密码。")};
        if ((st.st_mode & 077) != 0)
            return {std::nullopt, QStringLiteral("admin.set 的权限为 %1，其他用户也能读写，未使用其中的初始密码。\n"
                                                 "请改为仅本用户可读写（chmod 600 admin.set）后重新打开登录对话框。")
                                      .arg(int(st.st_mode & 0777), 4, 8, QLatin1Char('0'))};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {std::nullopt, QStringLiteral("无法读取 admin.set：%1").arg(file.errorString())};
        SeqReader reader(file.readAll());
        std::optional<QString> field = reader.readField();
        if (field && !field->isEmpty())
            return {field, {}};
    }
    const QString fromEnvironment = qEnvironmentVariable("VETREL_ADMIN_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment, {}};
    return {};
}

UserStore::UserStore(const QDir &programDir, PasswordProtector protector, HashLimits limits, QObject *parent)
    : QObject(parent), m_dir(programDir), m_protector(std::move(protector)), m_limits(limits)
{
}

QString UserStore::loginFile() const
{
    return m_dir.filePath(LoginFileName);
}

QString UserStore::rememberFile() const
{
    return m_dir.filePath(RememberFileName);
}

QString UserStore::readAll(const QString &path, UserTable &out, bool &missing) const
{
    out = {};
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    missing = !file.exists();
    if (missing)
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取用户文件 %1：%2").arg(name, file.errorString());
    if (const auto damage = parseUserRecords(file.readAll(), out))
        return QStringLiteral("用户文件 %1 已损坏：%2。请检查程序目录中的该文件。").arg(name, *damage);
    return {};
}

QString UserStore::write(const QString &path, const UserTable &records) const
{
    QByteArray content;
    for (qsizetype i = 0; i < records.names.size(); ++i)
        content += recordLine(records, i);
    const QString reason = safeSave(path, content, {m_dir.absolutePath(), PasswordFileMode});
    if (reason.isEmpty())
        return {};
    return QStringLiteral("无法保存用户文件 %1：%2").arg(QFileInfo(path).fileName(), reason);
}

void UserStore::setAccounts(const UserTable &accounts)
{
    m_accounts = accounts.first(MaxUsers);
    emit accountsChanged();
}

QString UserStore::reload()
{
    UserTable all;
    bool missing = false;
    // A missing file holds no account; adding one creates it.
    QString error = readAll(loginFile(), all, missing);
    if (!error.isEmpty())
        all = {};
    setAccounts(all);
    if (error.isEmpty() && !missing)
        sealClearFields();
    return error;
}

void UserStore::sealClearFields()
{
    UserTable all;
    bool missing = false;
    if (!readAll(loginFile(), all, missing).isEmpty() || missing || !QFileInfo(loginFile()).isWritable())
        return;
    bool changed = false;
    for (qsizetype i = 0; i < all.passwords.size(); ++i) {
        if (!isClearField(all.passwords[i]))
            continue;
        const std::optional<QString> verifier = makeVerifier(all.passwords[i], m_limits);
        if (!verifier)
            return;
        setPassword(all, i, *verifier);
        changed = true;
    }
    if (!changed)
        return;
    // The clear fields stay until the next read when this fails.
    if (const QString error = write(loginFile(), all); !error.isEmpty()) {
        qWarning("%s", qUtf8Printable(error));
        return;
    }
    setAccounts(all);
}

UserStore::InitialResult UserStore::ensureInitialAccount()
{
    UserTable all;
    bool missing = false;
    if (QString error = readAll(loginFile(), all, missing); !error.isEmpty())
        return {Initial::Present, error, {}};
    const QString adminFile = m_dir.filePath(AdminFileName);
    // An installation ships an empty login.set, which start-up needs; without
    // this nobody could ever log in there.
    if (!missing && !all.names.isEmpty()) {
        // The initial password no longer counts; left in admin.set it would
        // only tell anyone who reads it what admin once was.
        if (all.names.contains(InitialAccountName) && QFileInfo(adminFile).size() > 0 &&
            !QFileInfo(adminFile).isSymLink())
            safeSave(adminFile, {}, {m_dir.absolutePath(), PasswordFileMode});
        return {Initial::Present, {}, {}};
    }
    const InitialPassword initial = initialAdminPassword(m_dir);
    if (!initial.password)
        return {Initial::NoPassword, {}, initial.problem};
    const std::optional<QString> verifier = makeVerifier(*initial.password, m_limits);
    if (!verifier)
        return {Initial::Present, QStringLiteral("无法生成密码校验值（内存不足）"), {}};
    UserTable first;
    first.names << InitialAccountName;
    first.passwords << *verifier;
    if (QString error = write(loginFile(), first); !error.isEmpty())
        return {Initial::Present, error, {}};
    if (QFileInfo(adminFile).size() > 0)
        safeSave(adminFile, {}, {m_dir.absolutePath(), PasswordFileMode});
    return {Initial::Created, {}, {}};
}

UserStore::Remembered UserStore::remembered()
{
    UserTable all;
    bool missing = false;
    if (QString error = readAll(rememberFile(), all, missing); !error.isEmpty())
        return {{}, {}, error};
    if (missing) {
        UserTable empty;
        empty.names << QString();
        empty.passwords << QString();
        return {{}, {}, write(rememberFile(), empty)};
    }
    if (all.names.isEmpty())
        return {};
    // Passwords an earlier installation remembered in the clear are sealed
    // now, not at the next remembered login, which may never come.
    bool changed = false;
    for (qsizetype i = 0; i < all.passwords.size(); ++i) {
        const QString &field = all.passwords[i];
        if (field.isEmpty() || !isClearField(field))
            continue;
        const PasswordProtector::Sealed sealed = m_protector.protect(field);
        if (!sealed.error.isEmpty())
            break;
        setPassword(all, i, sealed.text);
        changed = true;
    }
    QString error;
    if (changed && QFileInfo(rememberFile()).isWritable())
        error = write(rememberFile(), all);
    const QString &last = all.passwords.last();
    // A field of a scheme this program does not know is nobody's password.
    const std::optional<QString> password =
        hasSchemePrefix(last) && !PasswordProtector::isProtected(last) ? std::nullopt : m_protector.reveal(last);
    return {all.names.last(), password.value_or(QString()), error};
}

UserStore::LoginResult UserStore::login(const QString &typedName, const QString &typed, bool remember)
{
    const QString name = normalizedUserName(typedName);
    if (const auto refusal = userNameRefusal(name))
        return {Login::BadName, *refusal};
    int match = -1;
    for (int i = 0; i < count() && match < 0; ++i) {
        if (normalizedUserName(m_accounts.names[i]) == name && passwordMatches(m_accounts.passwords[i], typed))
            match = i;
    }
    if (match < 0)
        return {Login::Refused, {}};

    UserTable all;
    bool missing = false;
    if (remember) {
        const PasswordProtector::Sealed sealed = m_protector.protect(typed);
        if (!sealed.error.isEmpty())
            return {Login::Failed, sealed.error};
        // Only the last record counts: a damaged tail is dropped rather than
        // left to hide the new one.
        readAll(rememberFile(), all, missing);
        all.names << m_accounts.names[match];
        all.passwords << sealed.text;
        if (QString error = write(rememberFile(), all); !error.isEmpty())
            return {Login::Failed, error};
    } else if (QString error = forgetRemembered(name); !error.isEmpty()) {
        // Not to be remembered any more.
        return {Login::Failed, error};
    }
    const QString &field = m_accounts.passwords[match];
    if (!isVerifier(field) || needsRehash(field, m_limits))
        replaceField(match, typed);
    return {Login::LoggedIn, {}};
}

QString UserStore::forgetRemembered(const QString &name)
{
    UserTable all;
    bool missing = false;
    if (!readAll(rememberFile(), all, missing).isEmpty() || missing)
        return {};
    bool changed = false;
    for (qsizetype i = all.names.size() - 1; i >= 0; --i) {
        if (normalizedUserName(all.names[i]) == name && !all.passwords[i].isEmpty()) {
            removeRecord(all, i);
            changed = true;
        }
    }
    if (!changed)
        return {};
    if (all.names.isEmpty()) {
        all.names << QString();
        all.passwords << QString();
    }
    return write(rememberFile(), all);
}

void UserStore::replaceField(int index, const QString &password)
{
    // Best effort: the login stands, and the field is replaced at the next
    // one.
    UserTable all;
    bool missing = false;
    if (!readAll(loginFile(), all, missing).isEmpty() || index >= all.names.size())
        return;
    if (all.names[index] != m_accounts.names[index] || all.passwords[index] != m_accounts.passwords[index])
        return; // the file changed since it was loaded
    const std::optional<QString> verifier = makeVerifier(password, m_limits);
    if (!verifier)
        return;
    setPassword(all, index, *verifier);
    if (write(loginFile(), all).isEmpty())
        reload();
}

std::optional<QString> UserStore::newAccountRefusal(const QString &name, const QString &password) const
{
    if (name.contains(QLatin1Char('"')) || password.contains(QLatin1Char('"')))
        return QStringLiteral("用户名和密码中不能含有双引号(\")，请重新输入！");
    if (auto refusal = userNameRefusal(normalizedUserName(name)))
        return refusal;
    if (count() >= MaxUsers)
        return QStringLiteral("用户数已达上限（%1个），不能再增加用户！").arg(MaxUsers);
    return std::nullopt;
}

QString UserStore::addAccount(const QString &typedName, const QString &password)
{
    const QString name = normalizedUserName(typedName);
    if (name.isEmpty())
        return QStringLiteral("用户名不能为空，请输入正确的用户名！");
    if (const auto refusal = newAccountRefusal(name, password))
        return *refusal;
    UserTable all;
    bool missing = false;
    if (QString error = readAll(loginFile(), all, missing); !error.isEmpty())
        return error;
    // The file may hold more than was loaded.
    for (const QString &existing : all.names) {
        if (normalizedUserName(existing) == name)
            return QStringLiteral("已经有同名的用户名存在，请重新输入新的用户名!");
    }
    if (all.names.size() >= MaxUsers)
        return QStringLiteral("用户数已达上限（%1个），不能再增加用户！").arg(MaxUsers);
    const std::optional<QString> verifier = makeVerifier(password, m_limits);
    if (!verifier)
        return QStringLiteral("无法生成密码校验值（内存不足）");
    all.names << name;
    all.passwords << *verifier;
    if (QString error = write(loginFile(), all); !error.isEmpty())
        return error;
    return reload();
}

QString UserStore::deleteAccount(const QString &name)
{
    UserTable all;
    bool missing = false;
    if (QString error = readAll(loginFile(), all, missing); !error.isEmpty())
        return error;
    bool changed = false;
    // The first record is never deleted.
    for (qsizetype i = all.names.size() - 1; i >= 1; --i) {
        if (all.names[i] == name) {
            removeRecord(all, i);
            changed = true;
        }
    }
    if (changed) {
        if (QString error = write(loginFile(), all); !error.isEmpty())
            return error;
        // The password of an account that is gone is nobody's to remember;
        // the first record may carry the same name and stays.
        if (!all.names.contains(name)) {
            if (QString error = forgetRemembered(normalizedUserName(name)); !error.isEmpty()) {
                reload();
                return error;
            }
        }
    }
    return reload();
}

QString UserStore::changePassword(const QString &name, const QString &password)
{
    if (password.contains(QLatin1Char('"')))
        return QStringLiteral("用户名和密码中不能含有双引号(\")，请重新输入！");
    UserTable all;
    bool missing = false;
    if (QString error = readAll(loginFile(), all, missing); !error.isEmpty())
        return error;
    const std::optional<QString> verifier = makeVerifier(password, m_limits);
    if (!verifier)
        return QStringLiteral("无法生成密码校验值（内存不足）");
    bool found = false;
    for (qsizetype i = 0; i < all.names.size(); ++i) {
        if (all.names[i] == name) {
            setPassword(all, i, *verifier);
            found = true;
        }
    }
    if (!found)
        return QStringLiteral("用户 %1 不存在").arg(name);
    if (QString error = write(loginFile(), all); !error.isEmpty())
        return error;
    // A remembered old password would only fail the next login.
    if (QString error = forgetRemembered(normalizedUserName(name)); !error.isEmpty())
        return error;
    return reload();
}

} // namespace vetrel
