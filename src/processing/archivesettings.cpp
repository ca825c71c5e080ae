/*
 * Finds out where the record archive lives. chooseArchive picks between a named file, the settings
 * file and the default database; settings go through loadArchiveSettings to parseArchiveSettings,
 * which fetches the password through readPasswordFile. Each step hands back either its result or a
 * message for the operator, and the first fault ends the search.
 */
#include "processing/archivesettings.h"

#include "core/seqfile.h"

#include <QFile>
#include <QFileInfo>

namespace vetrel {

namespace {

constexpr int MaxPort = 65535;

QString fault(const QString &what)
{
    return ArchiveSettingsName + QStringLiteral("：") + what;
}

} // namespace

QString ArchiveLocation::describe() const
{
    if (kind == Kind::Sqlite)
        return QDir::toNativeSeparators(path);
    // The password is left out, as this text goes into messages.
    return QStringLiteral("%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

// Both alternatives are QString, so only the index tells them apart: 0 is the password, 1 the
// message. That is why each return names its index and callers must test index().
std::variant<QString, QString> readPasswordFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::variant<QString, QString>(std::in_place_index<1>,
                                              QStringLiteral("密码文件 %1 不存在").arg(QDir::toNativeSeparators(path)));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One bit for group or others is enough to refuse: 0640 fails on group read, 0600 passes.
    if (info.permissions() & others)
        return std::variant<QString, QString>(
            std::in_place_index<1>,
            QStringLiteral("密码文件 %1 应只允许其所有者读写（chmod 600）").arg(QDir::toNativeSeparators(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::variant<QString, QString>(
            std::in_place_index<1>,
            QStringLiteral("无法读取密码文件 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    QByteArray line = file.readLine();
    // Only line ends are cut. Blanks stay, since they may belong to the password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return std::variant<QString, QString>(std::in_place_index<0>, QString::fromUtf8(line));
}

std::variant<ArchiveLocation, QString> parseArchiveSettings(const QByteArray &content, const QDir &programDir)
{
    SeqReader reader(content);
    QStringList fields;
    while (std::optional<QString> field = reader.readField())
        fields.append(*field);
    if (fields.isEmpty())
        return fault(QStringLiteral("文件为空"));
    ArchiveLocation location;
    const QString kind = fields.front().trimmed().toLower();
    if (kind == QLatin1String("sqlite")) {
        if (fields.size() != 2 || fields[1].trimmed().isEmpty())
            return fault(QStringLiteral("sqlite 之后应为数据库文件名"));
        location.kind = ArchiveLocation::Kind::Sqlite;
        // An absolute file name is kept, and a relative one is joined to programDir:
        // "../data/a.sqlite" under /opt/app becomes /opt/data/a.sqlite.
        location.path = QDir::cleanPath(programDir.absoluteFilePath(fields[1].trimmed()));
        return location;
    }
    if (kind != QLatin1String("postgresql"))
        return fault(QStringLiteral("第一项应为 \"postgresql\" 或 \"sqlite\""));
    if (fields.size() < 5 || fields.size() > 6)
        return fault(QStringLiteral("应为 \"postgresql\",\"主机\",端口,\"数据库\",\"用户\"[,\"密码文件\"]"));
    location.kind = ArchiveLocation::Kind::Postgres;
    location.host = fields[1].trimmed();
    bool ok = false;
    location.port = fields[2].trimmed().toInt(&ok);
    // ok catches text that is no integer, the range catches 0 and 65536.
    if (!ok || location.port < 1 || location.port > MaxPort)
        return fault(QStringLiteral("端口应为 1 到 65535 的整数"));
    location.database = fields[3].trimmed();
    location.user = fields[4].trimmed();
    if (location.host.isEmpty() || location.database.isEmpty() || location.user.isEmpty())
        return fault(QStringLiteral("主机、数据库和用户不能为空"));
    // An empty sixth field counts as none, and the password then stays empty.
    if (fields.size() == 6 && !fields[5].trimmed().isEmpty()) {
        const std::variant<QString, QString> password =
            readPasswordFile(programDir.absoluteFilePath(fields[5].trimmed()));
        if (password.index() == 1)
            return fault(std::get<1>(password));
        location.password = std::get<0>(password);
    }
    return location;
}

std::variant<ArchiveLocation, QString> loadArchiveSettings(const QString &path, const QDir &programDir)
{
    QFile file(path);
    // This message names the path itself, so it does not go through fault().
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString());
    return parseArchiveSettings(file.readAll(), programDir);
}

std::variant<ArchiveLocation, QString> chooseArchive(const QDir &programDir, const QString &named)
{
    if (!named.isEmpty()) {
        // Relative names inside a named .set file are resolved against that file's own folder, not
        // the program folder: /data/site.set naming "a.sqlite" means /data/a.sqlite.
        if (QFileInfo(named).suffix().compare(QLatin1String("set"), Qt::CaseInsensitive) == 0)
            return loadArchiveSettings(named, QFileInfo(named).absoluteDir());
        // kind keeps its default, Sqlite. A relative name is taken from the current working
        // directory.
        ArchiveLocation location;
        location.path = QFileInfo(named).absoluteFilePath();
        return location;
    }
    const QString settings = programDir.absoluteFilePath(ArchiveSettingsName);
    // Once the file exists its faults are returned; there is no falling back to the default
    // archive, which would split the records between two places.
    if (QFileInfo::exists(settings))
        return loadArchiveSettings(settings, programDir);
    ArchiveLocation location;
    location.path = programDir.absoluteFilePath(ArchiveFileName);
    return location;
}

} // namespace vetrel
