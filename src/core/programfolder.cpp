#include "core/programfolder.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vetrel {

namespace {

// The settings file every program folder holds; its presence marks one.
const QString MarkerFile = QStringLiteral("comm.set");

// Copies the tree below from into to (which exists); the reason on failure.
QString copyTree(const QDir &from, const QDir &to)
{
    QDirIterator it(from.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        const QString relative = from.relativeFilePath(entry.filePath());
        const QString target = to.filePath(relative);
        if (entry.isDir()) {
            if (!to.mkpath(relative))
                return QStringLiteral("无法建立 %1").arg(target);
            continue;
        }
        QFile source(entry.filePath());
        if (!source.copy(target))
            return QStringLiteral("无法复制 %1 到 %2：%3").arg(entry.filePath(), target, source.errorString());
        // The shipped files are read-only; the user's copies are the user's.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    }
    return {};
}

// The user's folder made whole or not at all: the copy is filled under a
// temporary name beside it and renamed, so a start that is cut short leaves
// no half folder that a later start would take for a made one.
QString makeFromShipped(const QString &shipped, const QString &target)
{
    const QFileInfo info(target);
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("无法建立 %1").arg(info.absolutePath());
    QTemporaryDir staging(info.absolutePath() + QStringLiteral("/.vetrel-XXXXXX"));
    if (!staging.isValid())
        return QStringLiteral("无法在 %1 中建立文件夹：%2").arg(info.absolutePath(), staging.errorString());
    if (QString failure = copyTree(QDir(shipped), QDir(staging.path())); !failure.isEmpty())
        return failure;
    QFile::setPermissions(staging.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (QDir().rename(staging.path(), target)) {
        staging.setAutoRemove(false);
        return {};
    }
    // Another start may have made it meanwhile; that one counts.
    if (QFileInfo(target).isDir())
        return {};
    return QStringLiteral("无法建立 %1").arg(target);
}

} // namespace

QString shippedSettingsDir(const QString &executableDir)
{
    return QDir::cleanPath(executableDir + QStringLiteral("/../share/vetrel"));
}

QString userProgramDir()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/vetrel"));
}

ProgramFolder chooseProgramFolder(const QString &dirOption, const QString &executableDir)
{
    if (!dirOption.isEmpty())
        return {QDir(QDir(dirOption).absolutePath()), {}};
    const QDir executable(executableDir);
    const QString shipped = shippedSettingsDir(executableDir);
    if (executable.exists(MarkerFile) || !QFileInfo::exists(shipped + QLatin1Char('/') + MarkerFile))
        return {executable, {}};
    const QString user = userProgramDir();
    ProgramFolder folder{QDir(user), {}};
    if (!QFileInfo(user).isDir())
        folder.error = makeFromShipped(shipped, user);
    return folder;
}

} // namespace vetrel
