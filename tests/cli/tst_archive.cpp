// vetrel-cli archive: its --recorder and --from/--to texts, and the program
// itself on an archive in a temporary program folder: imports that overlap,
// the listing and the statistics, and a range export that equals decode's
// export of the same records.

#include "cli/archivecommands.h"
#include "sim/memoryimage.h"
#include "support/pageviewtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vetrel;
using namespace vetrel::cli;

namespace {

// Expects vetrel-cli in the same folder as the program named by the environment variable
// VETREL_SIM, which the test run has to set.
QString cliPath()
{
    return QFileInfo(qEnvironmentVariable("VETREL_SIM")).dir().filePath(QStringLiteral("vetrel-cli"));
}

// The status stays -1 unless the program ended by itself, so a crash or a timeout cannot pass for
// one of its exit codes.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Waits up to 30 seconds. On a timeout, or if the program did not start, the untouched Run goes
// back, and the QProcess destructor kills a process still running.
Run runCli(const QStringList &args)
{
    QProcess p;
    p.start(cliPath(), args);
    Run run;
    if (!p.waitForFinished(30000))
        return run;
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// n records a minute apart from start, in storage mode 2, with 4 sensors.
sim::MemoryImage memoryImage(const QDateTime &start, int first, int n)
{
    QList<sim::StoredRecord> records;
    // k counts from the common start and not from first, so images with the same start agree where
    // they overlap: (start, 10, 25) holds records 10 to 34 of (start, 0, 50).
    for (int k = first; k < first + n; ++k) {
        sim::StoredRecord r;
        r.time = start.addSecs(60LL * k);
        // Values differ by record and sensor, so a mixed-up row or column shows. They are
        // hundredths: record 10, sensor 2 gives 1572, which is 15.72.
        for (int s = 0; s < 4; ++s)
            r.values.append(std::uint16_t(1500 + 7 * k + s));
        records.append(r);
    }
    return sim::buildMemoryImage(records, 2);
}

// Those records' page view, up to the pointer's page.
QString pageView(const QDateTime &start, int first, int n)
{
    const sim::MemoryImage image = memoryImage(start, first, n);
    // A page is 256 bytes and a record here 17, so 30 records end at 510 and need 510 / 256 + 1 =
    // 2 pages.
    return test::renderPageView(image.bytes, image.pointer / 256 + 1);
}

// False on a short write too. The file is closed on return, so a program started afterwards finds
// all of it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty result as an empty one, so the caller checks
// the program's exit status before comparing contents.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The two parsers are called directly. The other tests run the real program as a child process,
// each in its own temporary folder given with --dir.
class ArchiveCliTest : public QObject {
    Q_OBJECT
private slots:
    void recorderRef_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // 0 means that the text named the recorder by identity and not by archive number; the key
        // column then says which identity.
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("key");
        QTest::newRow("archive number") << "3" << true << qint64(3) << "";
        QTest::newRow("address alone") << "addr=250" << true << qint64(0) << "address:250";
        QTest::newRow("full identity") << "addr=250,no=300,date=2015-10-12" << true << qint64(0)
                                       << "address:250;number:300;date:2015-10-12";
        QTest::newRow("blanks") << " addr = 5 , no = 1 , date = 2020-01-02 " << true << qint64(0)
                                << "address:5;number:1;date:2020-01-02";
        QTest::newRow("number 0") << "0" << false << qint64(0) << "";
        // An identity is either the address alone or address, number and date together; anything
        // in between is refused.
        QTest::newRow("number without date") << "addr=1,no=3" << false << qint64(0) << "";
        QTest::newRow("no address") << "no=3,date=2020-01-02" << false << qint64(0) << "";
        QTest::newRow("address 256") << "addr=256" << false << qint64(0) << "";
        // 2020 is a leap year, so February has a 29th but still no 30th.
        QTest::newRow("bad date") << "addr=1,no=3,date=2020-02-30" << false << qint64(0) << "";
        QTest::newRow("unknown key") << "addr=1,port=3" << false << qint64(0) << "";
        QTest::newRow("words") << "my recorder" << false << qint64(0) << "";
    }
    void recorderRef()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // The parser returns either the reference or an error text, and the type held says which.
        const std::variant<RecorderRef, QString> parsed = parseRecorderRef(text);
        QCOMPARE(std::holds_alternative<RecorderRef>(parsed), valid);
        if (!valid)
            return;
        QFETCH(qint64, id);
        QFETCH(QString, key);
        QCOMPARE(std::get<RecorderRef>(parsed).id, id);
        // An archive number carries no identity of its own, so the key is compared only for the
        // other form.
        if (id == 0)
            QCOMPARE(std::get<RecorderRef>(parsed).identity.key(), key);
    }

    void rangeTime_data()
    {
        QTest::addColumn<QString>("text");
        // True for the end of a range. Parts left out are then filled up to the last second they
        // cover, so "2024-05-01" as an end includes the whole day.
        QTest::addColumn<bool>("end");
        QTest::addColumn<QString>("want"); // empty: refused
        QTest::newRow("date from") << "2024-05-01" << false << "2024-05-01 00:00:00";
        QTest::newRow("date to") << "2024-05-01" << true << "2024-05-01 23:59:59";
        QTest::newRow("minute to") << "2024-05-01 08:30" << true << "2024-05-01 08:30:59";
        QTest::newRow("minute from") << "2024-05-01 08:30" << false << "2024-05-01 08:30:00";
        // With seconds given there is nothing to fill in, and a T may stand between date and time.
        QTest::newRow("second") << "2024-05-01T08:30:15" << true << "2024-05-01 08:30:15";
        QTest::newRow("month 13") << "2024-13-01" << false << "";
        QTest::newRow("words") << "yesterday" << false << "";
    }
    void rangeTime()
    {
        QFETCH(QString, text);
        QFETCH(bool, end);
        QFETCH(QString, want);
        const std::variant<QDateTime, QString> parsed = parseRangeTime(text, end);
        QCOMPARE(std::holds_alternative<QDateTime>(parsed), !want.isEmpty());
        if (!want.isEmpty())
            QCOMPARE(std::get<QDateTime>(parsed).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), want);
    }

    // An import reads its file with the same bound as decode: a file far
    // larger than any page view is refused before it is read, and the
    // archive is not even made.
    void import_refusesAHugeFile()
    {
        QTemporaryDir dir;
        QFile sparse(dir.filePath("huge.txt"));
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(qint64(100) * 1024 * 1024)); // holes: no disk, no time
        sparse.close();
        const Run r =
            runCli({"archive", "import", dir.filePath("huge.txt"), "--recorder", "addr=1", "--dir", dir.path()});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("大于 64 MB")), qPrintable(r.err));
        // The refusal comes before the archive is opened, so no empty database is left behind.
        QVERIFY(!QFileInfo::exists(dir.filePath("archive.sqlite")));
    }

    void importsOverlap_statsAndExportAgree()
    {
        // Checked first so that a program that was not built is reported by its path and not as a
        // puzzling status of -1.
        QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath()));
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("ModSet.set"), "1,1,4,2\r\n"));
        const QString d = dir.path();
        const QDateTime start(QDate::currentDate().addDays(-2), QTime(8, 0));
        QVERIFY(writeFile(dir.filePath("a.txt"), pageView(start, 0, 30).toLatin1()));
        // Contains all 30 records of a.txt and 20 more. The second import must therefore report 20
        // new ones, not 50.
        QVERIFY(writeFile(dir.filePath("b.txt"), pageView(start, 0, 50).toLatin1()));
        QVERIFY(writeFile(dir.filePath("mid.txt"), pageView(start, 10, 25).toLatin1()));
        const QString id = QStringLiteral("addr=250,no=300,date=2015-10-12");

        Run r = runCli({"archive", "import", dir.filePath("a.txt"), "--recorder", id, "--dir", d});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.contains(QStringLiteral("新记录 30 条")), qPrintable(r.err));
        // The first import gave the recorder number 1. Using it here shows that number and
        // identity lead to the same recorder.
        r = runCli({"archive", "import", dir.filePath("b.txt"), "--recorder", "1", "--dir", d});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.contains(QStringLiteral("新记录 20 条")), qPrintable(r.err));
        QVERIFY(QFileInfo::exists(dir.filePath("archive.sqlite")));

        r = runCli({"archive", "recorders", "--dir", d});
        QCOMPARE(r.status, 0);
        // Each import counts as a download, even when most of its records were known.
        QCOMPARE(r.out.trimmed(), QStringLiteral("1\t站号 250，出厂编号 300，出厂日期 2015-10-12\t下载 2 次"));
        r = runCli({"archive", "stats", "--dir", d, "--json"});
        QCOMPARE(r.status, 0);
        const QString first = start.toString("yyyy-MM-dd HH:mm:ss");
        // The last record is number 49, 49 minutes after the start, so 08:49. The 50 records in
        // the statistics, and not 80, show that the overlap is stored once.
        const QString last = start.addSecs(49 * 60).toString("yyyy-MM-dd HH:mm:ss");
        QCOMPARE(r.out.trimmed(),
                 QStringLiteral("{\"id\":1,\"records\":50,\"undatedRecords\":0,\"first\":\"%1\",\"last\":\"%2\"}")
                     .arg(first, last));

        // Records 10 to 34 from the archive, and decode's export of a page
        // view that holds just those.
        for (const QString ext : {"csv", "xls"}) {
            const QString fromArchive = dir.filePath("range." + ext);
            const QString fromDecode = dir.filePath("decode." + ext);
            // Both ends belong to the range: 600 seconds is record 10 at 08:10, 34 minutes is
            // record 34 at 08:34, and 34 - 10 + 1 makes the 25 records expected.
            r = runCli({"archive", "export", "--recorder", id, "--from",
                        start.addSecs(600).toString("yyyy-MM-dd HH:mm"), "--to",
                        start.addSecs(34 * 60).toString("yyyy-MM-dd HH:mm"), "--out", fromArchive, "--dir", d});
            QCOMPARE(r.status, 0);
            QVERIFY2(r.err.contains(QStringLiteral("25 条记录")), qPrintable(r.err));
            r = runCli({"decode", dir.filePath("mid.txt"), "--out", fromDecode, "--dir", d});
            QCOMPARE(r.status, 0);
            // Compared byte for byte, so the two ways to an export have to agree in layout as well
            // as in values.
            QCOMPARE(readFile(fromArchive), readFile(fromDecode));
        }

        // Another archive named on the command line is another archive.
        r = runCli({"archive", "stats", "--archive", dir.filePath("other.sqlite"), "--dir", d});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QString());
    }

    // Two days of an hourly steady reading in storage mode 1: each time of
    // day comes twice with the same content, and each record is kept; the
    // stats say they are outside first and last.
    void importOfTimesOfDay_keptAndCounted()
    {
        QTemporaryDir dir;
        const QString d = dir.path();
        QList<sim::StoredRecord> records;
        // 48 hourly steps with one fixed value, so records 0 and 24, for example, differ only in
        // their date.
        for (int k = 0; k < 48; ++k)
            records.append({QDateTime(QDate(2026, 3, 1), QTime(0, 0)).addSecs(3600LL * k), {0x0834}, {}});
        const sim::MemoryImage image = sim::buildMemoryImage(records, 1);
        QVERIFY(
            writeFile(dir.filePath("m1.txt"), test::renderPageView(image.bytes, image.pointer / 256 + 1).toLatin1()));
        Run r = runCli({"archive", "import", dir.filePath("m1.txt"), "--recorder", "addr=3", "--dir", d});
        QCOMPARE(r.status, 0);
        // Neither an equal time of day nor an equal value makes a record a duplicate within this
        // import.
        QVERIFY2(r.err.contains(QStringLiteral("48 条记录，其中新记录 48 条")), qPrintable(r.err));
        r = runCli({"archive", "stats", "--dir", d});
        QCOMPARE(r.status, 0);
        // The fields are parted by tabs, and section 1 is the second of them.
        QCOMPARE(r.out.section(QLatin1Char('\t'), 1, 1), QStringLiteral("48 条记录（其中 48 条只有时刻）"));
        r = runCli({"archive", "stats", "--dir", d, "--json"});
        QVERIFY2(r.out.contains(QStringLiteral("\"records\":48,\"undatedRecords\":48,")), qPrintable(r.out));
    }

    void decode_byteAfterTheLastPageIsNoValue()
    {
        // 241 records of 17 bytes end one byte into page 17: a saved view of
        // pages 1 to 16 holds the last one but for its last byte, and ends in
        // the byte after page 16 (0D) where that byte would be.
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("ModSet.set"), "1,1,4,2\r\n"));
        const sim::MemoryImage image = memoryImage(QDateTime(QDate::currentDate().addDays(-2), QTime(8, 0)), 0, 241);
        // Guards the arithmetic the test rests on: 241 * 17 = 4097, one more than the 16 * 256 =
        // 4096 bytes that get saved.
        QCOMPARE(image.pointer, 241 * 17);
        // The CR LF is added by hand so that a 0D follows directly after the last saved page.
        QVERIFY(writeFile(dir.filePath("pages.txt"), (test::renderPageView(image.bytes, 16) + "\r\n").toLatin1()));
        const QString csv = dir.filePath("pages.csv");
        const Run r = runCli({"decode", dir.filePath("pages.txt"), "--out", csv, "--dir", dir.path()});
        QCOMPARE(r.status, 0);
        // The last record has k = 240, so its values are 3180 to 3183. The fourth is 0C 6F in hex,
        // and its 6F is the byte cut off; 0C 0D would read as 3085.
        const QString text = QString::fromLatin1(readFile(csv));
        // The cut record keeps its three whole values and no fourth, which
        // the 0D would have made 30.85.
        QVERIFY2(text.contains(QStringLiteral(",31.80,31.81,31.82,\r\n")), qPrintable(text.right(120)));
    }

    // An argument starting with "@" or "x." is a name inside the temporary folder, which does not
    // exist yet when this table is built; faults() puts in the full path.
    void faults_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown recorder")
            << QStringList{"export", "--recorder", "addr=9", "--out", "x.csv"} << 1 << QStringLiteral("没有记录仪");
        QTest::newRow("unknown number") << QStringList{"export", "--recorder", "7", "--out", "x.csv"} << 1
                                        << QStringLiteral("没有编号为 7");
        // No archive has been filled, so recorder 1 does not exist either. That the message is
        // about the ending, and in the next row about the range, shows that the arguments are
        // checked before the recorder is looked up.
        QTest::newRow("page view output")
            << QStringList{"export", "--recorder", "1", "--out", "x.txt"} << 1 << QStringLiteral(".xls");
        QTest::newRow("from after to") << QStringList{"export", "--recorder", "1",     "--from", "2024-02-01",
                                                      "--to",   "2024-01-01", "--out", "x.csv"}
                                       << 1 << QStringLiteral("晚于");
        QTest::newRow("damaged archive.set")
            << QStringList{"stats", "--archive", "@bad.set"} << 1 << QStringLiteral("archive.set");
        // A missing folder has an exit status of its own, 4, apart from the 1 of the other faults.
        QTest::newRow("archive in a missing folder")
            << QStringList{"stats", "--archive", "@missing/a.sqlite"} << 4 << QStringLiteral("文件夹不存在");
    }
    void faults()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("ModSet.set"), "1,1,4,2\r\n"));
        QVERIFY(writeFile(dir.filePath("bad.set"), "\"oracle\",\"db\"\r\n"));
        // "@bad.set" becomes the path of bad.set without the "@", while "x.csv" keeps its name.
        // Other arguments stay as they are.
        for (QString &a : args) {
            if (a.startsWith('@'))
                a = dir.filePath(a.mid(1));
            else if (a.startsWith("x."))
                a = dir.filePath(a);
        }
        const Run r = runCli(QStringList{"archive"} + args + QStringList{"--dir", dir.path()});
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // No refused command may leave an output file behind, not even an empty one.
        QVERIFY(!QFileInfo::exists(dir.filePath("x.csv")));
    }
};

// QProcess needs only a core application, so this test runs without a display too.
QTEST_GUILESS_MAIN(ArchiveCliTest)
#include "tst_archive.moc"
