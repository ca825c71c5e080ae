/*
 * Seals a password into text that can be stored, and opens it again for the same user on the same
 * machine. protect() and reveal() both read a secret from the key file and mix it with the
 * machine's identifier and the user's id to get the sealing key, which is itself never stored.
 * Only protect() creates a key file; reveal() gives up when there is no usable one. Both
 * directions must agree on the prefix, the Base64 form, the byte layout and the key derivation, or
 * fields sealed before no longer open.
 */
#include "users/protector.h"

#include "core/safesave.h"
#include "users/passwords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sodium.h>
#include <unistd.h>

#include <array>

namespace vetrel {

namespace {

// The form "$name$" also makes hasSchemePrefix() accept a sealed field, so passwordMatches() never
// compares it as a clear password.
const QLatin1String Prefix("$sb1$");
const QLatin1String KeyFileName("remember.key");
constexpr auto Base64Form = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr auto OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes a key when it goes out of scope, whatever the path out.
struct KeyGuard {
    Key key{};
    // sodium_memzero() is used because an ordinary memset() on an object about to die may be
    // optimised away.
    ~KeyGuard() { sodium_memzero(key.data(), key.size()); }
};

// A given path replaces both standard places; otherwise the first file with content wins. Trimming
// matters because a trailing line feed would change the derived key. The result is empty when no
// file yields an identifier, and deriveKey() refuses that.
QByteArray readMachineId(const QString &path)
{
    const QStringList candidates =
        path.isEmpty() ? QStringList{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}
                       : QStringList{path};
    for (const QString &candidate : candidates) {
        QFile file(candidate);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray id = file.readAll().trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    return {};
}

// A key file counts only when it is ours, of the right size, and nobody
// else may read or write it.
bool keyFileUsable(const QFileInfo &info)
{
    if (!info.isFile() || info.size() != qint64(crypto_secretbox_KEYBYTES))
        return false;
    if (info.ownerId() != uint(::geteuid()))
        return false;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Mode 0600 leaves no bit and passes; 0640 leaves ReadGroup and is refused.
    return (info.permissions() & others) == 0;
}

bool readKeyFile(const QString &path, Key &key)
{
    if (!keyFileUsable(QFileInfo(path)))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 got = file.read(reinterpret_cast<char *>(key.data()), qint64(key.size()));
    // After a short read the key may be partly filled, so its content counts only when the result
    // is true.
    return got == qint64(key.size());
}

QString createKeyFile(const QString &folder, const QString &path, Key &key)
{
    QDir dir(folder);
    if (!dir.exists()) {
        if (!dir.mkpath(QStringLiteral(".")))
            return QStringLiteral("无法创建文件夹 %1").arg(folder);
        // Only a folder made here gets its permissions set; an existing one keeps its own. The
        // owner needs the execute bit to enter it.
        QFile::setPermissions(folder, OwnerOnly | QFileDevice::ExeOwner);
    }
    randombytes_buf(key.data(), key.size());
    // Created owner-only, so the key is never readable by others.
    QByteArray bytes(reinterpret_cast<const char *>(key.data()), qsizetype(key.size()));
    const QString failure = safeSave(path, bytes, {.mode = 0600});
    // This copy is not held by a KeyGuard, so it is wiped here, before either path returns.
    sodium_memzero(bytes.data(), std::size_t(bytes.size()));
    if (!failure.isEmpty())
        return QStringLiteral("无法写入 %1：%2").arg(path, failure);
    // readKeyFile() applies the same test later. Failing now avoids sealing a password with a key
    // that could not be read back.
    if (!keyFileUsable(QFileInfo(path)))
        return QStringLiteral("密钥文件 %1 的权限不是仅本用户可读写").arg(path);
    return {};
}

// The sealing key: the file's secret bound to this machine and this user.
bool deriveKey(const Key &secret, const QByteArray &machineId, Key &out)
{
    if (machineId.isEmpty())
        return false;
    // The context is the hashed message and the secret is the hash's key. For user id 1000 it ends
    // in the machine's identifier, a line feed and "1000"; a change to any byte of it gives
    // another sealing key.
    QByteArray context("vetrel remembered password\n");
    context += machineId;
    context += '\n';
    context += QByteArray::number(qulonglong(::geteuid()));
    return crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char *>(context.constData()),
                              static_cast<unsigned long long>(context.size()), secret.data(), secret.size()) == 0;
}

} // namespace

PasswordProtector::PasswordProtector(QString keyFolder, QString machineIdFile)
    : m_keyFolder(std::move(keyFolder)), m_machineIdFile(std::move(machineIdFile))
{
}

QString PasswordProtector::defaultKeyFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vetrel");
}

QString PasswordProtector::keyFile() const
{
    return QDir(m_keyFolder).filePath(KeyFileName);
}

bool PasswordProtector::isProtected(const QString &field)
{
    return field.startsWith(Prefix);
}

PasswordProtector::Sealed PasswordProtector::protect(const QString &password) const
{
    if (!cryptoReady())
        return {{}, QStringLiteral("加密库无法初始化")};
    const QByteArray machineId = readMachineId(m_machineIdFile);
    if (machineId.isEmpty())
        return {{}, QStringLiteral("无法读取本机标识（/etc/machine-id）")};
    KeyGuard secret;
    // A usable key file is kept, since fields sealed earlier depend on it.
    if (!readKeyFile(keyFile(), secret.key)) {
        const QString error = createKeyFile(m_keyFolder, keyFile(), secret.key);
        if (!error.isEmpty())
            return {{}, error};
    }
    KeyGuard sealing;
    if (!deriveKey(secret.key, machineId, sealing.key))
        return {{}, QStringLiteral("无法生成加密密钥")};

    const QByteArray clear = password.toUtf8();
    // The layout is nonce, authentication tag, then ciphertext: 24 + 16 bytes before the text. An
    // 8-byte password gives 48 bytes, 64 Base64 characters, and 69 with the prefix.
    QByteArray box(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + clear.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // A nonce must not repeat under one key, so each call draws a new one; sealing the same
    // password twice gives different text.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(clear.constData()),
                          static_cast<unsigned long long>(clear.size()), nonce, sealing.key.data());
    return {Prefix + QString::fromLatin1(box.toBase64(Base64Form)), {}};
}

// A field without the prefix is taken as clear text and returned unchanged. No value means that a
// sealed field could not be opened, which differs from an empty password.
std::optional<QString> PasswordProtector::reveal(const QString &field) const
{
    if (!isProtected(field))
        return field;
    if (!cryptoReady())
        return std::nullopt;
    // By default Qt skips invalid Base64 characters; the abort option makes a damaged field fail
    // here.
    const auto decoded = QByteArray::fromBase64Encoding(field.mid(Prefix.size()).toLatin1(),
                                                        Base64Form | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray &box = *decoded;
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Exactly 40 bytes is a sealed empty password. Anything shorter would give the clear text a
    // negative size.
    if (box.size() < overhead)
        return std::nullopt;
    KeyGuard secret;
    if (!readKeyFile(keyFile(), secret.key))
        return std::nullopt;
    KeyGuard sealing;
    if (!deriveKey(secret.key, readMachineId(m_machineIdFile), sealing.key))
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray clear(box.size() - overhead, '\0');
    // The length covers tag and ciphertext but not the nonce: 48 - 24 = 24 for an 8-byte password.
    // The tag is checked first, so altered text or another key gives a non-zero result.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(box.size() - qsizetype(crypto_secretbox_NONCEBYTES)),
                                   nonce, sealing.key.data()) != 0)
        return std::nullopt;
    return QString::fromUtf8(clear);
}

} // namespace vetrel
