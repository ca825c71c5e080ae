/*
 * Saves a file so that its name holds either the old content or the whole new one. The content
 * goes to a temporary file in the target's own folder, is flushed and measured, and is then
 * renamed over the name. Where the folder is reached depends on the path: inside the program
 * folder each level is opened in turn and links are refused, while elsewhere a link at the name is
 * followed to its target. From then on the work goes through the open folder descriptor rather
 * than the path. Failures come back as text to show; an empty string means success.
 */
#include "core/safesave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vetrel {

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd(Fd &&other) noexcept : m_fd(other.release()) {}
    Fd &operator=(Fd &&other) noexcept
    {
        // release() runs before reset() closes anything, so moving an object onto itself keeps its
        // descriptor open.
        reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

QString linkRefusal(const QString &path)
{
    return QStringLiteral("%1 是符号链接，程序目录中的文件和文件夹不能是链接，未保存")
        .arg(QDir::toNativeSeparators(path));
}

// Opens a folder below dirFd without following a link; a link or a file in
// its place is refused by name.
QString openFolderBelow(Fd &dir, const QString &name, const QString &shownPath, bool create)
{
    const QByteArray n = encoded(name);
    // A name that exists already is no failure here: the open below finds out whether it is a
    // folder.
    if (create && ::mkdirat(dir.get(), n.constData(), 0777) != 0 && errno != EEXIST)
        return saveErrorText(errno);
    // O_NOFOLLOW covers just the last part of a path, which is why each call is given a single
    // part.
    Fd next(::openat(dir.get(), n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
        // Kept at once, because fstatat() may overwrite errno.
        const int error = errno;
        struct stat st {};
        // The open's error code alone does not tell a link from a plain file, so the entry itself
        // is looked at.
        if (::fstatat(dir.get(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return linkRefusal(shownPath);
        if (error == ENOTDIR)
            return QStringLiteral("%1 不是文件夹").arg(QDir::toNativeSeparators(shownPath));
        return saveErrorText(error);
    }
    // The move closes the parent's descriptor; the next level is opened relative to this one.
    dir = std::move(next);
    return {};
}

// The folders from root down to relative's parent, opened one by one
// without following links; leaf gets relative's last part.
QString walkBelow(const QString &root, const QString &relative, Fd &dir, QString &leaf, bool create)
{
    // The root itself may be reached through a link; the refusal of links starts below it.
    dir.reset(::open(encoded(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return saveErrorText(errno);
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString shown = root;
    // Stops before the last part: for "a/b/c.txt" it opens a, then b, and leaves "c.txt" as the
    // leaf.
    for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
        shown += QLatin1Char('/') + parts[k];
        if (QString failure = openFolderBelow(dir, parts[k], shown, create); !failure.isEmpty())
            return failure;
    }
    leaf = parts.value(parts.size() - 1);
    return {};
}

QString cleanAbsolute(const QString &path)
{
    // Works on the text of the path: "." and ".." are folded without resolving links, so a link is
    // still there to be found later.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Where a path outside the program folder leads: the folder and the name to
// write, after a link at the name itself.
QString followOutside(const QString &path, bool commandLine, QString &folder, QString &name)
{
    QString target = cleanAbsolute(path);
    const QFileInfo info(target);
    if (info.isSymLink()) {
        const QString linkFolder = info.absolutePath();
        struct stat folderStat {};
        // A save from the command line does not follow a link that lies in a folder with the write
        // bit for others set, such as one with mode 1777.
        if (commandLine && ::stat(encoded(linkFolder).constData(), &folderStat) == 0 &&
            (folderStat.st_mode & S_IWOTH) != 0)
            return QStringLiteral("%1 是位于他人可写的文件夹中的符号链接，未保存")
                .arg(QDir::toNativeSeparators(target));
        const QString resolved = info.symLinkTarget();
        // exists() looks through the link, so it is false when the target is missing.
        if (commandLine && !QFileInfo::exists(target))
            return QStringLiteral("%1 是指向不存在的文件的符号链接，未保存").arg(QDir::toNativeSeparators(target));
        // Through every further link of a chain, as opening the name would.
        const QString canonical = info.canonicalFilePath();
        // The canonical path is empty when the chain ends at a missing file; the link's direct
        // target is then the file to create.
        target = canonical.isEmpty() ? resolved : canonical;
    }
    folder = QFileInfo(target).absolutePath();
    name = QFileInfo(target).fileName();
    return {};
}

QString temporaryName(const QString &name)
{
    // ".", "." and eight hex digits, ".tmp": the rest of a folder's longest
    // name is left for the start of the file's own, so that a name the
    // folder takes never fails for its temporary's length.
    constexpr qsizetype Frame = 14;
    QString stem = name;
    // Measured in encoded bytes, since NAME_MAX counts bytes: with 255 the stem may take 241, and
    // a Chinese character in UTF-8 uses three of them. A surrogate pair is dropped whole, as half
    // of one cannot be encoded.
    while (!stem.isEmpty() && encoded(stem).size() > NAME_MAX - Frame)
        stem.chop(stem.size() > 1 && stem.back().isLowSurrogate() ? 2 : 1);
    return QStringLiteral(".%1.%2.tmp").arg(stem).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

bool writeAll(int fd, const QByteArray &content, int &error)
{
    const char *at = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        // write() may take less than it was given; the loop goes on from the first byte not yet
        // written.
        const ssize_t n = ::write(fd, at, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            // No progress without an error code is reported as a full disk, or the loop would
            // never end.
            error = ENOSPC;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

// Writes content into a new temporary file in dir and renames it to name.
QString replaceIn(const Fd &dir, const QString &name, const QByteArray &content, int mode)
{
    const QByteArray finalName = encoded(name);
    struct stat earlier {};
    // The entry itself is examined, not what a link points to, since the rename replaces the entry
    // too.
    const bool existed = ::fstatat(dir.get(), finalName.constData(), &earlier, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed && S_ISDIR(earlier.st_mode))
        return saveErrorText(EISDIR);
    // An explicit mode is there from the first byte on, so the content is
    // never readable by others in between.
    const mode_t createMode = mode >= 0 ? mode_t(mode) : 0666;

    QByteArray tempName;
    Fd file;
    // O_EXCL refuses a name already in use, so no existing file is overwritten; another random
    // name is then tried, up to 16 times. Any other error ends the save at once.
    for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
        tempName = encoded(temporaryName(name));
        file.reset(::openat(dir.get(), tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            createMode));
        if (!file.valid() && errno != EEXIST)
            return saveErrorText(errno);
    }
    if (!file.valid())
        return saveErrorText(EEXIST);

    int error = 0;
    bool ok = writeAll(file.get(), content, error);
    if (ok) {
        // The umask may have removed bits at creation, so fchmod() sets them exactly. Without an
        // explicit mode a replaced regular file passes on its permissions, 0640 staying 0640, and
        // a new file keeps 0666 less the umask.
        int bits = -1;
        if (mode >= 0)
            bits = mode;
        else if (existed && S_ISREG(earlier.st_mode))
            bits = int(earlier.st_mode & 07777);
        if (bits >= 0 && ::fchmod(file.get(), mode_t(bits)) != 0) {
            error = errno;
            ok = false;
        }
    }
    // The data must be on disk before the rename; otherwise a power cut could leave the final name
    // on an incomplete file.
    if (ok && ::fsync(file.get()) != 0) {
        error = errno;
        ok = false;
    }
    QString sizeProblem;
    if (ok) {
        struct stat written {};
        if (::fstat(file.get(), &written) != 0) {
            error = errno;
            ok = false;
        } else if (written.st_size != content.size()) {
            sizeProblem =
                QStringLiteral("写入后文件大小为 %1 字节，应为 %2 字节").arg(written.st_size).arg(content.size());
            ok = false;
        }
    }
    // Closed by hand because close() can still report a write error, which the destructor would
    // ignore. release() comes first so that the descriptor is not closed a second time.
    if (ok && ::close(file.release()) != 0) {
        error = errno;
        ok = false;
    }
    // Both names are in the same folder, so the rename is one atomic step: a reader opening the
    // name gets the old file or the new one.
    if (ok && ::renameat(dir.get(), tempName.constData(), dir.get(), finalName.constData()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        // The temporary file is removed on every failure from here up to its creation; what stood
        // under the final name has not been touched.
        file.reset();
        ::unlinkat(dir.get(), tempName.constData(), 0);
        return sizeProblem.isEmpty() ? saveErrorText(error) : sizeProblem;
    }
    // The rename itself reaches the disk with the folder; the file is whole
    // either way, so a failure here changes nothing.
    ::fsync(dir.get());
    return {};
}

} // namespace

QString saveErrorText(int errorCode)
{
    // Common codes get a plain reason; the system's own text follows in brackets, so that a code
    // falling to the default can still be told apart.
    QString reason;
    switch (errorCode) {
    case ENOSPC:
    case EDQUOT: reason = QStringLiteral("磁盘空间不足"); break;
    case EACCES:
    case EPERM: reason = QStringLiteral("没有写入权限"); break;
    case EROFS: reason = QStringLiteral("磁盘为只读"); break;
    case ENOENT: reason = QStringLiteral("文件夹不存在"); break;
    case ENOTDIR: reason = QStringLiteral("路径中有一级不是文件夹"); break;
    case EISDIR: reason = QStringLiteral("已有同名的文件夹"); break;
    case ELOOP: reason = QStringLiteral("路径中有符号链接"); break;
    case ENAMETOOLONG: reason = QStringLiteral("文件名太长"); break;
    case EFBIG: reason = QStringLiteral("文件太大"); break;
    case EIO: reason = QStringLiteral("磁盘读写出错"); break;
    default: reason = QStringLiteral("无法写入"); break;
    }
    return QStringLiteral("%1 (%2)").arg(reason, qt_error_string(errorCode));
}

bool pathInside(const QString &folder, const QString &path)
{
    const QString root = cleanAbsolute(folder);
    const QString p = cleanAbsolute(path);
    // The slash keeps a sibling out: "/a/bc" starts with "/a/b" but not with "/a/b/". The folder
    // itself counts as inside, and a root of "/" already ends in its slash.
    return p == root || p.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

QString safeSave(const QString &path, const QByteArray &content, const SaveRules &rules)
{
    Fd dir;
    QString name;
    if (!rules.programDir.isEmpty() && pathInside(rules.programDir, path)) {
        const QString root = cleanAbsolute(rules.programDir);
        const QString relative = QDir(root).relativeFilePath(cleanAbsolute(path));
        // Saving creates no folders: a missing level ends in an error, and makeProgramFolders() is
        // the call that makes them.
        if (QString failure = walkBelow(root, relative, dir, name, false); !failure.isEmpty())
            return failure;
        struct stat st {};
        if (name.isEmpty())
            return saveErrorText(EISDIR);
        // Tested here because the rename in replaceIn() would put a regular file in the link's
        // place without a word.
        if (::fstatat(dir.get(), encoded(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return linkRefusal(cleanAbsolute(path));
    } else {
        QString folder;
        if (QString failure = followOutside(path, rules.commandLine, folder, name); !failure.isEmpty())
            return failure;
        // The folder stays open until the save is over, so the temporary file and the rename use
        // the same folder even if its path changes meanwhile.
        dir.reset(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir.valid())
            return saveErrorText(errno);
    }
    return replaceIn(dir, name, content, rules.mode);
}

QString makeProgramFolders(const QString &programDir, const QString &folder)
{
    const QString root = cleanAbsolute(programDir);
    if (!pathInside(root, folder))
        return QDir().mkpath(folder) ? QString() : saveErrorText(errno);
    const QString relative = QDir(root).relativeFilePath(cleanAbsolute(folder));
    // The program folder itself was asked for, so there is nothing below it to make.
    if (relative == QLatin1String("."))
        return {};
    Fd dir;
    QString leaf;
    // The walk makes and opens the parents but stops short of the leaf, which the last call makes:
    // for "x/y" the walk makes x, then y follows. Levels that exist already are simply opened.
    if (QString failure = walkBelow(root, relative, dir, leaf, true); !failure.isEmpty())
        return failure;
    return openFolderBelow(dir, leaf, cleanAbsolute(folder), true);
}

} // namespace vetrel
