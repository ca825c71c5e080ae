// Every save of the program on a full disk: each reports the failure and
// the earlier file stays as it was. The program folder is a small tmpfs
// mounted over the test's temporary folder in a mount namespace of the test's
// own, so nothing outlives the process; without root the test is skipped.

#include "core/safesave.h"
#include "core/settingsfiles.h"
#include "core/softwareoptions.h"
#include "processing/recorddecoder.h"
#include "processing/recordexport.h"
#include "sensors/serialfile.h"
#include "sim/recorder.h"
#include "support/pageviewtext.h"
#include "support/programfixture.h"
#include "ui/timeplot.h"
#include "users/userstore.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace vetrel;
using namespace vetrel::test;

namespace {

// The simulated memory, the decoding and the export request all take this count, so the records
// are decoded with the number of sensors they were made with.
constexpr int Sensors = 2;
// The export rows' file names come from this time: month, day, hour and minute of 2015-10-12
// 14:30:05 give 10-12-14-30. Change it and the names written out in everySave_data must change
// too.
const QDateTime ExportTime(QDate(2015, 10, 12), QTime(14, 30, 5));

// Writes until the file system refuses, in ever smaller pieces, so that not
// a byte is left.
bool fillDisk(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(QDir(folder).filePath(QStringLiteral(".filler"))).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The pieces go 65536, 32768 and so on down to 1; each size is repeated until a write is
    // refused, and a short write counts as progress. Stopping at the first refusal could leave up
    // to 64 KiB for a small settings file to fit in.
    const QByteArray chunk(64 * 1024, 'f');
    for (qsizetype size = chunk.size(); size > 0; size /= 2) {
        while (::write(fd, chunk.constData(), std::size_t(size)) > 0) {
        }
    }
    // errno still belongs to the last refused write here; it is read before the close, which may
    // overwrite it. Any other error than ENOSPC means the disk was not filled, and the caller's
    // QVERIFY stops the test.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

QByteArray contentOf(const QString &path)
{
    // The marker keeps a file that is gone apart from one that was emptied, so a failed comparison
    // shows which of the two happened.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failing QVERIFY or QCOMPARE marks the running test as failed but returns from this helper
// alone; the caller carries on.
void put(const QString &path, const QByteArray &content)
{
    // Rows with a subfolder, such as txt/serials.txt, get it made here, while the disk still has
    // room.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

QString pageView()
{
    sim::RecorderConfig config;
    config.address = 1;
    config.sensors = Sensors;
    config.records = 200;
    config.storageMode = 2;
    config.intervalSeconds = 0;
    config.clock = ExportTime;
    return renderPageView(sim::Recorder(config).memory(), 12);
}

QString cliPath()
{
    // The command-line program is looked for in the folder of the simulator that VETREL_SIM names,
    // so the two have to be built side by side.
    return QFileInfo(qEnvironmentVariable("VETREL_SIM")).dir().filePath(QStringLiteral("vetrel-cli"));
}

// What a save reports: the message it shows or returns, empty when it
// claims success.
using Save = std::function<QString(ProgramFixture &f, const QString &target)>;

// The path is seeded before the save and compared after it. Several saves ignore their target
// argument and work out the path from the program folder, so file has to name the very file that
// the save writes.
struct Case {
    QString file; // relative to the program folder
    Save save;
};

ExportRequest exportRequest(ProgramFixture &f)
{
    // The values go in by position, so they depend on the field order of ExportRequest. The list
    // holds 65 empty strings.
    return ExportRequest{f.dir().path(), QString(), 1, ExportTime, Sensors, QStringList(65)};
}

// Accounts run from user0 with pw0 to user29 with pw29; the remembered-login row relies on user3
// with pw3 being among them.
UserTable thirtyAccounts()
{
    UserTable table;
    for (int i = 0; i < 30; ++i) {
        table.names << QStringLiteral("user%1").arg(i);
        table.passwords << *makeVerifier(QStringLiteral("pw%1").arg(i), HashLimits::fastest());
    }
    return table;
}

// One line per account, name and verifier each in double quotes and ended by CRLF. Nothing is
// escaped, which holds as long as neither part contains a quote.
QByteArray accountsFile(const UserTable &table)
{
    QByteArray content;
    for (qsizetype i = 0; i < table.names.size(); ++i)
        content += "\"" + table.names[i].toUtf8() + "\",\"" + table.passwords[i].toUtf8() + "\"\r\n";
    return content;
}

// With no dialog shown the result is empty, which a Save uses for claimed success, so everySave
// fails rather than passing over a silent save.
QString lastShown(ProgramFixture &f)
{
    return f.dialogs.shown.isEmpty() ? QString() : f.dialogs.shown.last().text;
}

// A small tmpfs over a folder for as long as it lives, so that the folder
// can be removed after it.
class SmallDisk {
public:
    explicit SmallDisk(const QString &folder) : m_where(QFile::encodeName(folder))
    {
        // The mount hides whatever the folder held before, so files needed by a test have to be
        // written again afterwards. 256 KiB fills at once yet has room for the settings and the
        // seeded file.
        m_mounted = ::mount("tmpfs", m_where.constData(), "tmpfs", 0, "size=256k,mode=0755") == 0;
        if (!m_mounted)
            m_error = std::strerror(errno);
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    ~SmallDisk()
    {
        // The lazy detach takes the mount out of the folder even while a file on it is still open,
        // where a plain unmount would report it busy.
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const char *error() const { return m_error.constData(); }

private:
    QByteArray m_where;
    QByteArray m_error;
    bool m_mounted = false;
};

} // namespace

// QTest::addColumn and QFETCH carry a Case inside a QVariant, which needs the type declared to the
// meta-type system, at global scope.
Q_DECLARE_METATYPE(Case)

class FullDiskTest : public QObject {
    Q_OBJECT
private slots:
    // Each row's save runs only after everySave has filled the disk, so whatever it needs besides
    // its target has to be in memory, already on the disk, or in a temporary folder elsewhere.
    void everySave_data()
    {
        QTest::addColumn<Case>("c");
        QTest::newRow("comm.set") << Case{
            "comm.set", [](ProgramFixture &f, const QString &) { return saveCommSet(f.dir(), 5, 9600); }};
        QTest::newRow("ModSet.set") << Case{
            "ModSet.set", [](ProgramFixture &f, const QString &) { return saveModSet(f.dir(), 1, 3, 4, 2); }};
        QTest::newRow("options.set") << Case{"options.set", [](ProgramFixture &f, const QString &) {
                                                 SoftwareOptions options;
                                                 options.load(f.dir());
                                                 options.setReplyTimeoutMs(2500);
                                                 return options.save();
                                             }};
        QTest::newRow("ports.set") << Case{"ports.set", [](ProgramFixture &f, const QString &) {
                                               PortMap map = loadPortMap(f.dir());
                                               return addPortMapping(f.dir(), map, 7, QStringLiteral("/dev/ttyUSB3"));
                                           }};
        QTest::newRow("login.set, an account added to thirty")
            << Case{"login.set", [](ProgramFixture &f, const QString &) {
                        // The protector's files lie in a temporary folder of their own, off the
                        // full disk, so only the save of login.set meets the lack of space and no
                        // extra file turns up in the listing.
                        QTemporaryDir config;
                        UserStore store(f.dir(),
                                        PasswordProtector(config.filePath(QStringLiteral("k")),
                                                          config.filePath(QStringLiteral("machine-id"))),
                                        HashLimits::fastest());
                        store.reload();
                        return store.addAccount(QStringLiteral("new"), QStringLiteral("pw"));
                    }};
        QTest::newRow("startlogin.set, a remembered login")
            << Case{"startlogin.set", [](ProgramFixture &f, const QString &) {
                        QTemporaryDir config;
                        put(config.filePath(QStringLiteral("machine-id")), "0123456789abcdef0123456789abcdef\n");
                        UserStore store(f.dir(),
                                        PasswordProtector(config.filePath(QStringLiteral("k")),
                                                          config.filePath(QStringLiteral("machine-id"))),
                                        HashLimits::fastest());
                        store.reload();
                        const UserStore::LoginResult result =
                            store.login(QStringLiteral("user3"), QStringLiteral("pw3"), true);
                        // A login that succeeds counts as claimed success even though remembering
                        // it should have failed. A refusal without an error text becomes
                        // "refused", which lacks the disk-full message and so fails the test too.
                        if (result.outcome == UserStore::Login::LoggedIn)
                            return QString();
                        return result.error.isEmpty() ? QStringLiteral("refused") : result.error;
                    }};
        QTest::newRow("serial-number file")
            << Case{"txt/serials.txt", [](ProgramFixture &f, const QString &target) {
                        return writeSerialFile(target, "2\r\n\"a\"\r\n\"b\"\r\n", f.dir().path());
                    }};
        QTest::newRow("workbook export") << Case{
            "data/10-12-14-30.xls", [](ProgramFixture &f, const QString &) {
                const ExportOutcome o =
                    exportWorkbook(decodeRecords({pageView(), 0, Sensors, ExportTime.date()}), exportRequest(f));
                return o.status == ExportStatus::Written ? QString() : o.message;
            }};
        QTest::newRow("CSV export") << Case{
            "data/10-12-14-30.csv", [](ProgramFixture &f, const QString &) {
                const ExportOutcome o =
                    exportCsv(decodeRecords({pageView(), 0, Sensors, ExportTime.date()}), exportRequest(f));
                return o.status == ExportStatus::Written ? QString() : o.message;
            }};
        QTest::newRow("traffic log") << Case{"log.txt", [](ProgramFixture &f, const QString &target) {
                                                 f.click(QStringLiteral("comDoOnce"));
                                                 // Dialogs from the command just sent are dropped, so
                                                 // that lastShown can only return what the save says.
                                                 // The file answer is queued before the click because
                                                 // the click itself asks for it.
                                                 f.dialogs.shown.clear();
                                                 f.dialogs.files.enqueue(target);
                                                 f.click(QStringLiteral("cmdTrafficSave"));
                                                 const QString shown = lastShown(f);
                                                 return shown.startsWith(QStringLiteral("通信记录已保存")) ? QString()
                                                                                                           : shown;
                                             }};
        QTest::newRow("plot picture") << Case{
            "plot.png", [](ProgramFixture &f, const QString &target) {
                TimePlot plot(f.dialogs, QStringLiteral("plotFull"));
                plot.setSeries({{QStringLiteral("1#"), {1.0, 2.0}, {20.5, 21.0}}}, QStringLiteral("HH:mm:ss"));
                return plot.savePng(target, 640, 400);
            }};
        QTest::newRow("vetrel-cli decode --out")
            << Case{"out/b.csv", [](ProgramFixture &, const QString &target) {
                        // The input is kept off the full disk, so only the --out file can run out
                        // of space. The child process inherits this process's mount namespace and
                        // therefore sees the same small disk.
                        QTemporaryDir outside;
                        const QString view = outside.filePath(QStringLiteral("memory.txt"));
                        put(view, pageView().toLatin1());
                        QProcess p;
                        p.start(cliPath(), {QStringLiteral("decode"), view, QStringLiteral("--out"), target});
                        if (!p.waitForFinished(30000))
                            return QStringLiteral("did not finish");
                        const QString err = QString::fromUtf8(p.readAllStandardError());
                        return p.exitCode() == 0 ? QString() : err + QStringLiteral(" [%1]").arg(p.exitCode());
                    }};
    }

    void everySave()
    {
        QFETCH(Case, c);
        ProgramFixture f;
        // Declared after the fixture, the disk is destroyed before it, so the folder is uncovered
        // again by the time the fixture goes.
        const SmallDisk disk(f.dir().path());
        QVERIFY2(disk.mounted(), disk.error());
        // The shipped settings again, on the small disk.
        f.setFile(QStringLiteral("comm.set"), "4,19200\r\n");
        f.setFile(QStringLiteral("ModSet.set"), "1,1,2,2\r\n");
        f.setFile(QStringLiteral("SetInfo.set"), "\"a\",\"b\",\"c\",\"d\",\"e\"\r\n");
        const UserTable accounts = thirtyAccounts();
        f.setFile(QStringLiteral("login.set"), accountsFile(accounts));
        QVERIFY(f.start());

        const QString target = f.dir().filePath(c.file);
        // login.set must stay a readable account list, since its row reloads it before adding; the
        // other targets take arbitrary text. The table is made once, so the file and the expected
        // bytes agree.
        const QByteArray earlier =
            c.file == QLatin1String("login.set") ? accountsFile(accounts) : QByteArray("earlier content\r\n");
        put(target, earlier);
        // Listed after the start and the seeding, so files those steps made count as present, and
        // before the filler, which is added to the expected list by hand.
        const QStringList before = everything(f.dir().path());
        QVERIFY(fillDisk(f.dir().path()));

        const QString failure = c.save(f, target);
        QVERIFY2(failure.contains(QStringLiteral("磁盘空间不足")), qPrintable(failure));
        QCOMPARE(contentOf(target), earlier);
        // No temporary left behind, no other file made.
        QStringList after = before + QStringList{QStringLiteral(".filler")};
        // everything() returns sorted names, while the filler was appended at the end.
        after.sort();
        QCOMPARE(everything(f.dir().path()), after);
    }

    // A save that gets part of its bytes onto the disk before it is full.
    void partlyWrittenSaveFails()
    {
        QTemporaryDir base;
        const SmallDisk disk(base.path());
        QVERIFY2(disk.mounted(), disk.error());
        const QString path = base.filePath(QStringLiteral("b.csv"));
        put(path, "earlier");
        QVERIFY(fillDisk(base.path()));
        QVERIFY(::truncate(QFile::encodeName(base.filePath(QStringLiteral(".filler"))).constData(),
                           QFileInfo(base.filePath(QStringLiteral(".filler"))).size() - 8192) == 0);
        // Cutting 8192 bytes off the filler leaves that much room for a save of 7847 * 8 = 62776
        // bytes: it can begin but not finish. With the filler gone, the 256 KiB disk holds the new
        // content beside the old.
        const QString failure = safeSave(path, QByteArray(7847 * 8, 'x'), {base.path()});
        QVERIFY2(failure.startsWith(QStringLiteral("磁盘空间不足")), qPrintable(failure));
        QCOMPARE(contentOf(path), QByteArray("earlier"));
        // The same save fits once there is room.
        QVERIFY(QFile::remove(base.filePath(QStringLiteral(".filler"))));
        QCOMPARE(safeSave(path, QByteArray(7847 * 8, 'x'), {base.path()}), QString());
        QCOMPARE(contentOf(path).size(), 7847 * 8);
    }

private:
    // The files below folder; the folders an export makes do not count.
    static QStringList everything(const QString &folder)
    {
        QStringList names;
        // Hidden files are included because the filler starts with a dot, and a temporary left by
        // a save might too.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(folder).relativeFilePath(it.next());
        // The iterator promises no order, so the names are sorted to make two listings comparable.
        names.sort();
        return names;
    }
};

// The namespace is set up before QApplication exists, because unshare moves only the calling
// thread; threads started later inherit it. Making the whole tree private keeps the tmpfs mounts
// from spreading to the host where its root is shared.
int main(int argc, char **argv)
{
    // A mount namespace of our own, with nothing shared back, so the small
    // disks vanish with the process.
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::puts("SKIP: mounting a small tmpfs needs root");
        return 77;
    }
    QApplication app(argc, argv);
    FullDiskTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fulldisk.moc"
