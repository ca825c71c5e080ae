/*
 * Exercises safeSave, makeProgramFolders and saveErrorText against real files in temporary
 * folders. The save calls return an empty string on success and a message for the user on failure,
 * so the tests compare with QString() or look for words in the message. The braced last argument
 * of safeSave sets the rules for links: with a program folder links below it are refused, on the
 * command line some are, and with neither the link is followed. After a save the tests look at the
 * disk as well as the result: content, mode bits, links still in place and no left-over names.
 * Each test makes its own folders, so they share no state.
 */
#include "core/safesave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

using namespace vetrel;

namespace {

// A file that can't be opened gives a marker instead of an empty array, so a missing file can't
// pass for an empty one and the failed comparison shows why.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Opening with WriteOnly truncates an earlier file, and the destructor closes this one, so the
// bytes are on disk before the caller goes on. A failed check here returns from this helper only:
// the test is marked failed, but the caller still runs its next lines.
void put(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. A failed stat
// gives -1, which equals no real mode. As stat follows links, a link reports the mode of its
// target.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Names that are neither the target nor the files a test made: left-over
// temporaries.
QStringList strays(const QString &folder, const QStringList &expected)
{
    // Hidden is needed for temporaries whose names start with a dot, and System for entries such
    // as dangling links, which a plain listing leaves out.
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // An expected name that isn't there is no error: this finds additions, not losses.
    for (const QString &name : expected)
        left.removeAll(name);
    return left;
}

} // namespace

class SafeSaveTest : public QObject {
    Q_OBJECT
private slots:
    void replacesWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("comm.set"));
        QCOMPARE(safeSave(path, "4,19200\r\n", {dir.path()}), QString());
        // The second content is one byte shorter than the first (8 against 9), so writing over the
        // old file without cutting it would leave a stray line feed at the end.
        QCOMPARE(safeSave(path, "7,9600\r\n", {dir.path()}), QString());
        QCOMPARE(contentOf(path), QByteArray("7,9600\r\n"));
        QCOMPARE(strays(dir.path(), {QStringLiteral("comm.set")}), QStringList());
    }

    // The temporary beside the file is no longer than a folder allows, so
    // every name the folder takes can be saved: a name at that limit, in
    // Latin letters or in Chinese (three bytes a character).
    void longestNamesSave_data()
    {
        QTest::addColumn<QString>("name");
        // 251 letters and the 4 bytes of ".txt" make 255.
        QTest::newRow("255 bytes") << QString(251, QLatin1Char('a')) + QStringLiteral(".txt");
        // 83 characters of 3 bytes are 249, and ".txt" makes 253. One character more would come to
        // 256 and no longer fit.
        QTest::newRow("83 Chinese characters") << QString(83, QChar(0x5E8F)) + QStringLiteral(".txt");
    }
    void longestNamesSave()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // Each name is saved with the program folder set and then with an empty one. The second
        // pass finds the file of the first, so both creating and replacing are covered.
        for (const QString &programDir : {dir.path(), QString()}) {
            QCOMPARE(safeSave(path, "28 FF\r\n", {programDir}), QString());
            QCOMPARE(contentOf(path), QByteArray("28 FF\r\n"));
            QCOMPARE(strays(dir.path(), {name}), QStringList());
        }
    }

    void failureKeepsNothingBehind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder at the name") << "blocked"
                                            << "已有同名的文件夹";
        // The parent folder isn't there, and safeSave must not make it: a new "missing" folder
        // would show up among the strays below.
        QTest::newRow("missing folder") << "missing/x.set"
                                        << "文件夹不存在";
    }
    void failureKeepsNothingBehind()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("blocked")));
        for (const QString &programDir : {dir.path(), QString()}) {
            const QString failure = safeSave(dir.filePath(name), "x", {programDir});
            // Only the start is compared, which leaves the message free to go on with details
            // after the reason.
            QVERIFY2(failure.startsWith(reason), qPrintable(failure));
            QVERIFY(QFileInfo(dir.filePath(QStringLiteral("blocked"))).isDir());
            QCOMPARE(strays(dir.path(), {QStringLiteral("blocked")}), QStringList());
        }
    }

    // A link anywhere from the program folder down sends nothing elsewhere:
    // the folder or file it points to stays as it was.
    void linksInsideProgramFolderRefused_data()
    {
        // "linked" is the path that becomes a symbolic link, "save" the path then written. They
        // are equal when the file itself is the link; otherwise the link is a folder somewhere
        // above the file.
        QTest::addColumn<QString>("linked");
        QTest::addColumn<QString>("save");
        QTest::newRow("file") << "data/1-2-3-4.xls"
                              << "data/1-2-3-4.xls";
        QTest::newRow("data folder") << "data"
                                     << "data/1-2-3-4.xls";
        QTest::newRow("user folder") << "li"
                                     << "li/Vetrel-01/x.xls";
        QTest::newRow("device folder") << "li/Vetrel-01"
                                       << "li/Vetrel-01/x.xls";
        QTest::newRow("txt folder") << "txt"
                                    << "txt/serials.txt";
        QTest::newRow("settings file") << "login.set"
                                       << "login.set";
    }
    void linksInsideProgramFolderRefused()
    {
        QFETCH(QString, linked);
        QFETCH(QString, save);
        QTemporaryDir program;
        QTemporaryDir elsewhere;
        QDir root(program.path());
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        const bool isFile = linked == save;
        if (isFile) {
            put(target, "precious");
        } else {
            QVERIFY(QDir().mkpath(target));
            // The folder is filled so that a save that did follow the link would hit an existing
            // file. With "li/Vetrel-01" linked, x.xls lies directly in the target; with "li"
            // linked, it lies in Vetrel-01 below it.
            put(QDir(target).filePath(QFileInfo(save).fileName()), "precious");
            QVERIFY(QDir().mkpath(QDir(target).filePath(QStringLiteral("Vetrel-01"))));
            put(QDir(target).filePath(QStringLiteral("Vetrel-01/x.xls")), "precious");
        }
        // Only the folders above the link are real. For "li/Vetrel-01" this makes "li"; for "data"
        // the path is "." and nothing is made.
        QVERIFY(root.mkpath(QFileInfo(linked).path()));
        QVERIFY(QFile::link(target, root.filePath(linked)));

        const QString failure = safeSave(root.filePath(save), "new", {program.path()});
        QVERIFY2(failure.contains(QStringLiteral("符号链接")), qPrintable(failure));
        // The message has to name the link itself, which for a linked folder is not the path that
        // was being saved.
        QVERIFY2(failure.contains(QDir::toNativeSeparators(root.filePath(linked))), qPrintable(failure));
        const QStringList kept =
            QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
        QCOMPARE(kept, QStringList{QStringLiteral("target")});
        if (isFile) {
            QCOMPARE(contentOf(target), QByteArray("precious"));
        } else {
            const QString under = QDir(target).filePath(QFileInfo(save).fileName());
            QCOMPARE(contentOf(QFileInfo::exists(under) ? under : QDir(target).filePath("Vetrel-01/x.xls")),
                     QByteArray("precious"));
            QCOMPARE(strays(target, {QFileInfo(save).fileName(), QStringLiteral("Vetrel-01")}), QStringList());
        }
        // A save that renamed its temporary over the link would leave the target alone and still
        // lose the link, so the link is checked too.
        QVERIFY(QFileInfo(root.filePath(linked)).isSymLink());

        // Nor are the folders of an export made through one.
        const QString folders = makeProgramFolders(program.path(), root.filePath(save + QStringLiteral(".d/deeper")));
        // When the file is the link, "data/1-2-3-4.xls.d" merely begins with its name. No part of
        // that path is a link, so no refusal is expected.
        if (!isFile) {
            QVERIFY2(folders.contains(QStringLiteral("符号链接")), qPrintable(folders));
            QVERIFY(!QFileInfo::exists(QDir(target).filePath(QStringLiteral("deeper"))));
        }
    }

    void danglingLinkInsideProgramFolderCreatesNothing()
    {
        QTemporaryDir program;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("made"));
        // The target doesn't exist, so a check that asks only whether the path exists would take
        // the link for a free name, and writing through it would create the file elsewhere.
        QVERIFY(QFile::link(target, program.filePath(QStringLiteral("comm.set"))));
        QVERIFY(!safeSave(program.filePath(QStringLiteral("comm.set")), "4,19200\r\n", {program.path()}).isEmpty());
        QVERIFY(!QFileInfo::exists(target));
    }

    void makeProgramFoldersMakesEveryLevel()
    {
        QTemporaryDir program;
        QCOMPARE(makeProgramFolders(program.path(), program.filePath(QStringLiteral("li/Vetrel-01"))), QString());
        // Levels that already exist count as success, so callers may repeat the call before each
        // save.
        QCOMPARE(makeProgramFolders(program.path(), program.filePath(QStringLiteral("li/Vetrel-01"))), QString());
        QVERIFY(QFileInfo(program.filePath(QStringLiteral("li/Vetrel-01"))).isDir());
        // The program folder itself has nothing below it to make, which is success too.
        QCOMPARE(makeProgramFolders(program.path(), program.path()), QString());
        // A plain file where a folder is needed must be reported.
        put(program.filePath(QStringLiteral("plain")), "x");
        QVERIFY(!makeProgramFolders(program.path(), program.filePath(QStringLiteral("plain/sub"))).isEmpty());
    }

    // A file the user picked in a dialog is where the user wants it, link or not.
    void userChoiceFollowsLink()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("real.txt"));
        put(target, "old");
        QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("link.txt"))));
        // Without a third argument neither the program folder nor the command line rule applies.
        // The new content lands in real.txt and link.txt stays a link.
        QCOMPARE(safeSave(dir.filePath(QStringLiteral("link.txt")), "new"), QString());
        QCOMPARE(contentOf(target), QByteArray("new"));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("link.txt"))).isSymLink());
    }

    void commandLineLinks_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<bool>("othersWrite");
        QTest::addColumn<bool>("saved");
        QTest::newRow("link in own folder") << false << false << true;
        QTest::newRow("dangling link") << true << false << false;
        QTest::newRow("link in a folder others write to") << false << true << false;
    }
    void commandLineLinks()
    {
        QFETCH(bool, dangling);
        QFETCH(bool, othersWrite);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("real.csv"));
        if (!dangling)
            put(target, "old");
        const QString folder = dir.filePath(QStringLiteral("links"));
        QVERIFY(QDir().mkpath(folder));
        // 01777 is the mode usual for /tmp: everyone may write, and the sticky bit stops users
        // from removing each other's entries. There somebody else could have placed the link.
        if (othersWrite)
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        const QString link = QDir(folder).filePath(QStringLiteral("out.csv"));
        QVERIFY(QFile::link(target, link));
        const QString failure = safeSave(link, "new", {.commandLine = true});
        QCOMPARE(failure.isEmpty(), saved);
        // The target is missing afterwards only if it was missing before and the save was refused,
        // which shows that a dangling link creates nothing.
        QCOMPARE(QFileInfo::exists(target), !dangling || saved);
        if (!dangling)
            QCOMPARE(contentOf(target), saved ? QByteArray("new") : QByteArray("old"));
    }

    void modes()
    {
        QTemporaryDir dir;
        const QString secret = dir.filePath(QStringLiteral("login.set"));
        put(secret, "old");
        // These flags are 0644, readable by all, so the 0600 asked for below has to narrow the
        // mode of a file that already exists.
        QVERIFY(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ReadGroup));
        QCOMPARE(safeSave(secret, "new", {dir.path(), 0600}), QString());
        QCOMPARE(modeOf(secret), 0600);

        // Without a mode an earlier file keeps its bits and a new one gets the umask.
        const QString kept = dir.filePath(QStringLiteral("kept.csv"));
        put(kept, "old");
        // 0640 is neither the 0600 used above nor the 0644 a usual umask gives, so finding it
        // again proves that it was carried over.
        QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0640) == 0);
        QCOMPARE(safeSave(kept, "new", {dir.path()}), QString());
        QCOMPARE(modeOf(kept), 0640);

        // The umask belongs to the whole process, so it is fixed for this one save, where 0666
        // without 022 gives 0644. It is put back before the comparison because a failing QCOMPARE
        // returns at once and would leave it changed for later tests.
        const mode_t mask = ::umask(022);
        const QString fresh = dir.filePath(QStringLiteral("fresh.csv"));
        const QString result = safeSave(fresh, "new", {dir.path()});
        ::umask(mask);
        QCOMPARE(result, QString());
        QCOMPARE(modeOf(fresh), 0644);
    }

    void reasons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        // A full disk and a used-up quota are separate codes that give the user the same words;
        // the system's text in brackets tells them apart.
        QTest::newRow("full") << ENOSPC << "磁盘空间不足";
        QTest::newRow("quota") << EDQUOT << "磁盘空间不足";
        QTest::newRow("permission") << EACCES << "没有写入权限";
        QTest::newRow("read-only") << EROFS << "磁盘为只读";
    }
    void reasons()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        // The words, then the system's own text.
        QCOMPARE(saveErrorText(code), QStringLiteral("%1 (%2)").arg(reason, qt_error_string(code)));
    }
};

QTEST_GUILESS_MAIN(SafeSaveTest)
#include "tst_safesave.moc"
