/*
 * Checks how chooseProgramFolder picks the folder that holds the program's settings, given an
 * optional chosen folder and the executable's folder. Each test gets its own temporary root, lays
 * out a build tree, an installation or neither, calls the function and then looks at the returned
 * dir and error and at what is on disk. The environment is part of the input: init points
 * XDG_DATA_HOME into the root before each test, and cleanup puts the saved values back, so the
 * real user's data folder stays out of it.
 */
#include "core/programfolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace vetrel;

namespace {

// Makes the parent folders first, so a test can name a deep path straight away. A failed QVERIFY
// in here marks the test as failed but returns from this helper alone; the calling test runs on.
void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A file that is missing or can't be opened reads as empty, so comparing the result with non-empty
// content also proves that the file exists.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A fake root: <root>/usr/bin for the executable, <root>/usr/share/vetrel
// for the shipped settings, <root>/home for the user's data.
class ProgramFolderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // Process-wide values taken in init and restored in cleanup, since a test may change or unset
    // them.
    QByteArray m_savedXdg;
    QByteArray m_savedHome;

    QString path(const QString &relative) const { return m_root->filePath(relative); }
    QString bin() const { return path(QStringLiteral("usr/bin")); }
    // Follows from the XDG_DATA_HOME that init sets, <root>/home/data, plus the program's own
    // folder. A test that changes the variable has to spell out its expected path instead.
    QString user() const { return path(QStringLiteral("home/data/vetrel")); }

    // Has two files at the top and one in a subfolder, so that a copy which doesn't descend is
    // noticed. The mode of comm.set is changed last because write needs to open it for writing.
    void ship()
    {
        write(path("usr/share/vetrel/comm.set"), "4,19200\r\n");
        write(path("usr/share/vetrel/ModSet.set"), "1,1,2,2\r\n");
        write(path("usr/share/vetrel/txt/sample.txt"), "x\r\n");
        // Shipped read-only, as a package installs them.
        QFile::setPermissions(path("usr/share/vetrel/comm.set"), QFileDevice::ReadOwner | QFileDevice::ReadOther);
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        QVERIFY(QDir().mkpath(bin()));
        m_savedXdg = qgetenv("XDG_DATA_HOME");
        m_savedHome = qgetenv("HOME");
        qputenv("XDG_DATA_HOME", path("home/data").toUtf8());
    }
    void cleanup()
    {
        qputenv("XDG_DATA_HOME", m_savedXdg);
        qputenv("HOME", m_savedHome);
        // The tests make folders read-only; the temporary root must go.
        QFile::setPermissions(bin(), QFile::permissions(bin()) | QFileDevice::WriteOwner);
        // Where a test never made this folder the call merely fails, and its result is ignored.
        QFile::setPermissions(path("home"), QFile::permissions(path("home")) | QFileDevice::WriteOwner);
        m_root.reset();
    }

    // Both layouts are present here, and the comm.set beside the executable decides: that folder
    // is used and no user copy is made.
    void buildTree_isTheExecutablesFolder()
    {
        ship(); // even beside an installation's files
        write(bin() + "/comm.set", "7,9600\r\n");
        const ProgramFolder folder = chooseProgramFolder({}, bin());
        QCOMPARE(folder.dir.absolutePath(), bin());
        QVERIFY(folder.error.isEmpty());
        QVERIFY(!QFileInfo::exists(user()));
    }

    void dirOption_wins_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("build tree") << false;
        QTest::newRow("installation") << true;
    }
    void dirOption_wins()
    {
        QFETCH(bool, installed);
        if (installed)
            ship();
        else
            write(bin() + "/comm.set", "7,9600\r\n");
        // Left empty on purpose: the chosen folder is returned even though it holds no settings.
        const QString chosen = path("elsewhere");
        QVERIFY(QDir().mkpath(chosen));
        const ProgramFolder folder = chooseProgramFolder(chosen, bin());
        QCOMPARE(folder.dir.absolutePath(), chosen);
        QVERIFY(!QFileInfo::exists(user())); // nothing copied
    }

    void installed_firstStartCopiesTheShippedFolder()
    {
        ship();
        // The executable's folder cannot be written, as /usr/bin for a user.
        QVERIFY(QFile::setPermissions(bin(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const ProgramFolder folder = chooseProgramFolder({}, bin());
        QVERIFY2(folder.error.isEmpty(), qPrintable(folder.error));
        QCOMPARE(folder.dir.absolutePath(), user());
        QCOMPARE(read(user() + "/comm.set"), QByteArray("4,19200\r\n"));
        QCOMPARE(read(user() + "/ModSet.set"), QByteArray("1,1,2,2\r\n"));
        QCOMPARE(read(user() + "/txt/sample.txt"), QByteArray("x\r\n"));
        // The copy is the user's to save into, though the shipped file is not.
        QVERIFY(QFileInfo(user() + "/comm.set").isWritable() || ::geteuid() == 0);
        // The mode bit is checked by itself because the check above passes for root whatever the
        // copy's mode is.
        QVERIFY(QFile::permissions(user() + "/comm.set") & QFileDevice::WriteOwner);
        // No staging folder is left beside it.
        QCOMPARE(QDir(path("home/data")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("vetrel")});
    }

    void installed_laterStartsKeepWhatTheUserSaved()
    {
        ship();
        // The first start makes the copy; the edit and the deletion below then stand for a user's
        // changes before the second start.
        QVERIFY(chooseProgramFolder({}, bin()).error.isEmpty());
        write(user() + "/comm.set", "2,9600\r\n");
        QFile::remove(user() + "/ModSet.set");
        const ProgramFolder again = chooseProgramFolder({}, bin());
        QCOMPARE(again.dir.absolutePath(), user());
        QCOMPARE(read(user() + "/comm.set"), QByteArray("2,9600\r\n"));
        // A file the user deleted is not put back behind their back; the
        // start-up names it.
        QVERIFY(!QFileInfo::exists(user() + "/ModSet.set"));
    }

    void installed_withoutXdgDataHome_usesLocalShare_data()
    {
        QTest::addColumn<QByteArray>("xdg");
        QTest::newRow("unset") << QByteArray();
        QTest::newRow("relative, which the standard says to ignore") << QByteArray("data");
    }
    void installed_withoutXdgDataHome_usesLocalShare()
    {
        QFETCH(QByteArray, xdg);
        ship();
        // A null array stands for the unset row; the other row's "data" is non-null and is set as
        // it is.
        if (xdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", xdg);
        // Must come before the call: the fallback is built from HOME, so <root>/home gives
        // <root>/home/.local/share/vetrel.
        qputenv("HOME", path("home").toUtf8());
        const ProgramFolder folder = chooseProgramFolder({}, bin());
        QVERIFY2(folder.error.isEmpty(), qPrintable(folder.error));
        QCOMPARE(folder.dir.absolutePath(), path("home/.local/share/vetrel"));
        QCOMPARE(read(folder.dir.filePath("comm.set")), QByteArray("4,19200\r\n"));
    }

    void installed_folderThatCannotBeMade_isAnError_data()
    {
        QTest::addColumn<QString>("file"); // a plain file where a folder must go
        QTest::newRow("in the way of the data folder") << QStringLiteral("home/data");
        QTest::newRow("in the way of the program folder") << QStringLiteral("home/data/vetrel");
    }
    void installed_folderThatCannotBeMade_isAnError()
    {
        QFETCH(QString, file);
        ship();
        write(path(file), "mine\n");
        const ProgramFolder folder = chooseProgramFolder({}, bin());
        QVERIFY(!folder.error.isEmpty());
        QCOMPARE(read(path(file)), QByteArray("mine\n")); // left as it was
        // In the first row home/data is itself a plain file, so there is no folder to list.
        if (file.endsWith(QLatin1String("vetrel")))       // and no staging folder beside it
            QCOMPARE(QDir(path("home/data")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList{QStringLiteral("vetrel")});
    }

    void installed_copyCutShort_leavesNoHalfFolder()
    {
        ship();
        // A shipped file that cannot be read stops the copy half-way.
        write(path("usr/share/vetrel/zz-unreadable.set"), "1\r\n");
        // Clears every permission bit, which has to follow the write that creates the file.
        QVERIFY(QFile::setPermissions(path("usr/share/vetrel/zz-unreadable.set"), QFileDevice::Permissions()));
        if (::geteuid() == 0)
            QSKIP("root reads any file");
        const ProgramFolder folder = chooseProgramFolder({}, bin());
        QVERIFY(!folder.error.isEmpty());
        QVERIFY(!QFileInfo::exists(user()));
        // Hidden entries are listed too, so a leftover whose name starts with a dot would also
        // fail the test.
        QCOMPARE(QDir(path("home/data")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // With nothing in either place the result is still the executable's folder with an empty
    // error, unlike a failed copy, which sets error.
    void neitherTreeNorInstallation_isTheExecutablesFolder()
    {
        // The start-up then names the missing settings file, as before.
        const ProgramFolder folder = chooseProgramFolder({}, bin());
        QCOMPARE(folder.dir.absolutePath(), bin());
        QVERIFY(folder.error.isEmpty());
        QVERIFY(!QFileInfo::exists(user()));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(ProgramFolderTest)
#include "tst_programfolder.moc"
