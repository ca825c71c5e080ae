#include "users/userstore.h"

#include "core/safesave.h"
#include "core/seqfile.h"

#include <QFile>

namespace vetrel {

namespace {

const QLatin1String LoginFileName("login.set");
const QLatin1String RememberFileName("startlogin.set");

// Longest folder name Linux file systems take, in bytes.
constexpr qsizetype MaxFolderNameBytes = 255;

constexpr int PasswordFileMode = 0600;

bool isFolderName(const QString &name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.front().isSpace() || name.back().isSpace())
        return false;
    if (name.toUtf8().size() > MaxFolderNameBytes)
        return false;
    for (const QChar ch : name) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> initialAdminPassword(const QDir &programDir)
{
    const QString fromEnvironment = qEnvironmentVariable("VETREL_ADMIN_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QFile file(programDir.filePath(QStringLiteral("admin.set")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    SeqReader reader(file.readAll());
    std::optional<QString> field = reader.readField();
    if (!field || field->isEmpty())
        return std::nullopt;
    return field;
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
    SeqWriter writer;
    for (qsizetype i = 0; i < records.names.size(); ++i)
        writer.text(records.names[i]).text(records.passwords[i]).endRecord();
    // Owner-only at every save: the verifiers are no one else's business.
    const QString reason = safeSave(path, writer.data(), {m_dir.absolutePath(), PasswordFileMode});
    if (reason.isEmpty())
        return {};
    return QStringLiteral("无法保存用户文件 %1：%2").arg(QFileInfo(path).fileName(), reason);
}

void UserStore::setAccounts(const UserTable &accounts)
{
    m_accounts.names = accounts.names.mid(0, MaxUsers);
    m_accounts.passwords = accounts.passwords.mid(0, MaxUsers);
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
    return error;
}

UserStore::InitialResult UserStore::ensureInitialAccount()
{
    UserTable all;
    bool missing = false;
    if (QString error = readAll(loginFile(), all, missing); !error.isEmpty())
        return {Initial::Present, error};
    // An installation ships an empty login.set, which start-up needs; without
    // this nobody could ever log in there.
    if (!missing && !all.names.isEmpty())
        return {Initial::Present, {}};
    const std::optional<QString> password = initialAdminPassword(m_dir);
    if (!password)
        return {Initial::NoPassword, {}};
    const std::optional<QString> verifier = makeVerifier(*password, m_limits);
    if (!verifier)
        return {Initial::Present, QStringLiteral("无法生成密码校验值（内存不足）")};
    UserTable initial;
    initial.names << InitialAccountName;
    initial.passwords << *verifier;
    if (QString error = write(loginFile(), initial); !error.isEmpty())
        return {Initial::Present, error};
    return {Initial::Created, {}};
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
    const std::optional<QString> password = m_protector.reveal(all.passwords.last());
    return {all.names.last(), password.value_or(QString()), {}};
}

UserStore::LoginResult UserStore::login(const QString &name, const QString &typed, bool remember)
{
    int match = -1;
    for (int i = 0; i < count() && match < 0; ++i) {
        if (m_accounts.names[i] == name && passwordMatches(m_accounts.passwords[i], typed))
            match = i;
    }
    if (match < 0)
        return {Login::Refused, {}};

    if (remember) {
        const PasswordProtector::Sealed sealed = m_protector.protect(typed);
        if (!sealed.error.isEmpty())
            return {Login::Failed, sealed.error};
        UserTable all;
        bool missing = false;
        // Only the last record counts: a damaged tail is dropped rather than
        // left to hide the new one.
        readAll(rememberFile(), all, missing);
        all.names << name;
        all.passwords << sealed.text;
        if (QString error = write(rememberFile(), all); !error.isEmpty())
            return {Login::Failed, error};
    }
    if (!isVerifier(m_accounts.passwords[match]))
        upgradeClearField(match, typed);
    return {Login::LoggedIn, {}};
}

void UserStore::upgradeClearField(int index, const QString &password)
{
    // Best effort: the login stands, and a field that stays clear is
    // upgraded at the next one.
    UserTable all;
    bool missing = false;
    if (!readAll(loginFile(), all, missing).isEmpty() || index >= all.names.size())
        return;
    if (all.names[index] != m_accounts.names[index] || all.passwords[index] != m_accounts.passwords[index])
        return; // the file changed since it was loaded
    const std::optional<QString> verifier = makeVerifier(password, m_limits);
    if (!verifier)
        return;
    all.passwords[index] = *verifier;
    if (write(loginFile(), all).isEmpty())
        reload();
}

std::optional<QString> UserStore::newAccountRefusal(const QString &name, const QString &password) const
{
    if (name.contains(QLatin1Char('"')) || password.contains(QLatin1Char('"')))
        return QStringLiteral("用户名和密码中不能含有双引号(\")，请重新输入！");
    if (!isFolderName(name))
        return QStringLiteral("用户名将用作导出数据的文件夹名：不能含有“/”、“\\”或控制字符，不能是“.”或“..”，"
                              "首尾不能有空格，长度不超过%1个字节，请重新输入！")
            .arg(MaxFolderNameBytes);
    if (count() >= MaxUsers)
        return QStringLiteral("用户数已达上限（%1个），不能再增加用户！").arg(MaxUsers);
    return std::nullopt;
}

QString UserStore::addAccount(const QString &name, const QString &password)
{
    if (name.isEmpty())
        return QStringLiteral("用户名不能为空，请输入正确的用户名！");
    if (const auto refusal = newAccountRefusal(name, password))
        return *refusal;
    UserTable all;
    bool missing = false;
    if (QString error = readAll(loginFile(), all, missing); !error.isEmpty())
        return error;
    // The file may hold more than was loaded.
    if (all.names.contains(name))
        return QStringLiteral("已经有同名的用户名存在，请重新输入新的用户名!");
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
    UserTable kept;
    for (qsizetype i = 0; i < all.names.size(); ++i) {
        // The first record is never deleted.
        if (i == 0 || all.names[i] != name) {
            kept.names << all.names[i];
            kept.passwords << all.passwords[i];
        }
    }
    if (kept.names.size() != all.names.size()) {
        if (QString error = write(loginFile(), kept); !error.isEmpty())
            return error;
    }
    return reload();
}

} // namespace vetrel
