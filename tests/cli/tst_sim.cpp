#include "live/livereading.h"
#include "processing/archivestore.h"
#include "processing/recorddecoder.h"
#include "processing/recordexport.h"
#include "processing/xlsreadback.h"
#include "records/countpointer.h"
#include "records/downloadrig.h"
#include "support/pageviewtext.h"

#include "support/simprocess.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>

#include <QTest>
#include <csignal>

using namespace vetrel;

// vetrel-cli as a whole program against the recorder simulator over its
// pseudo-terminal: what it writes, its exit statuses and its messages.
class CliSimulatorTest : public QObject {
    Q_OBJECT

    static constexpr int Wait = 30000; // ms, a generous bound for one run, not a target
    // The simulator's memory as the download tests know it: 40 records of
    // 8 sensors from a fixed clock; the pointer 1000 lies in page 4, and the
    // window's read-all reads 5 pages for it.
    static constexpr int Records = 40;
    static constexpr int Sensors = 8;
    static constexpr int Pages = 5;

    test::SimProcess m_sim;
    QString m_pty;
    std::unique_ptr<QTemporaryDir> m_dir;

    struct Run {
        int status = -1;
        QString out;
        QString err;
        qint64 ms = 0;
    };

    static QString cliPath()
    {
        return QFileInfo(qEnvironmentVariable("VETREL_SIM")).dir().filePath(QStringLiteral("vetrel-cli"));
    }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    Run cli(const QStringList &args, int timeoutMs = Wait)
    {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(cliPath(), args);
        Run run;
        if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            run.err = QStringLiteral("did not finish");
            return run;
        }
        run.ms = t.elapsed();
        run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.err = QString::fromUtf8(p.readAllStandardError());
        return run;
    }
    // The options that point the program at the simulator and the test's
    // program folder.
    QStringList onSim(const QStringList &args) const
    {
        return args + QStringList{QStringLiteral("--port"), m_pty, QStringLiteral("--dir"), m_dir->path()};
    }

    void startSimulator(const QStringList &options)
    {
        m_pty = m_sim.start(options, 3000);
        QVERIFY2(!m_pty.isEmpty(), qPrintable(m_sim.errorText()));
    }
    void startMemorySimulator(const QStringList &faults = {})
    {
        startSimulator(QStringList{QStringLiteral("--clock"), QStringLiteral("2015-10-12T14:30:05"),
                                   QStringLiteral("--interval"), QStringLiteral("0"), QStringLiteral("--records"),
                                   QString::number(Records)} +
                       faults);
    }

    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray readFile(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The page view the window's read-all gives for the simulator's memory,
    // and what the window's export makes of it, in a program folder of its
    // own.
    QString windowPageView() const
    {
        const sim::Recorder twin(recordstest::memoryConfig(Records));
        return test::renderPageView(twin.memory(), Pages);
    }
    ExportOutcome windowExport(const QString &view, bool csv, int recordBound, QTemporaryDir &folder) const
    {
        const DecodeResult decoded = decodeRecords({view, recordBound, Sensors, QDate::currentDate()});
        const ExportRequest request{folder.path(), QString(),      1, QDateTime::currentDateTime(),
                                    Sensors,       QStringList(65)};
        return csv ? exportCsv(decoded, request) : exportWorkbook(decoded, request);
    }

    // Cell by cell, read back by xlrd: type, text, number and format.
    static void compareWorkbooks(const QString &actual, const QString &expected)
    {
        const readback::Book a = readback::readWithXlrd(actual);
        const readback::Book e = readback::readWithXlrd(expected);
        QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
        QVERIFY2(e.error.isEmpty(), qPrintable(e.error));
        QCOMPARE(a.sheets.size(), e.sheets.size());
        for (int s = 0; s < e.sheets.size(); ++s) {
            QCOMPARE(a.sheets[s].name, e.sheets[s].name);
            QCOMPARE(a.sheets[s].cells.keys(), e.sheets[s].cells.keys());
            for (auto it = e.sheets[s].cells.cbegin(); it != e.sheets[s].cells.cend(); ++it) {
                const readback::Cell &got = a.sheets[s].cells.value(it.key());
                const QByteArray where = QByteArray::number(it.key().first) + "," + QByteArray::number(it.key().second);
                QVERIFY2(got.type == it->type, where.constData());
                QVERIFY2(got.text == it->text, where.constData());
                QVERIFY2(got.number == it->number, where.constData());
                QVERIFY2(got.format == it->format, where.constData());
            }
        }
    }

    // Records taken by the simulator's record key (SIGUSR1), each waited
    // for on its standard error.
    void takeRecords(int n)
    {
        QProcess &sim = m_sim.process();
        sim.setReadChannel(QProcess::StandardError);
        for (int k = 0; k < n; ++k) {
            QVERIFY(::kill(pid_t(sim.processId()), SIGUSR1) == 0);
            QByteArray said;
            while (!said.contains("record taken") && sim.waitForReadyRead(3000))
                said += sim.readAllStandardError();
            QVERIFY2(said.contains("record taken"), said.constData());
        }
    }
    // The pages the simulator's request log shows asked for, from line
    // `from` on; *lines gets the number of lines.
    QList<int> loggedPages(qsizetype from, qsizetype *lines = nullptr)
    {
        const QList<QByteArray> all = readFile(path(QStringLiteral("requests.log"))).split('\n');
        static const QRegularExpression page(QStringLiteral("page (\\d+)$"));
        QList<int> pages;
        for (qsizetype k = from; k < all.size(); ++k) {
            const QRegularExpressionMatch m = page.match(QString::fromLatin1(all[k]));
            if (m.hasMatch())
                pages.append(m.captured(1).toInt());
        }
        if (lines)
            *lines = all.size() - 1;
        return pages;
    }
    static QList<int> pageRange(int first, int last)
    {
        QList<int> pages;
        for (int p = first; p <= last; ++p)
            pages.append(p);
        return pages;
    }
    void clearMemory()
    {
        QSerialPort port(m_pty);
        QVERIFY(port.open(QIODevice::ReadWrite));
        port.write(countPointerClearCommand().request.buffer);
        QByteArray reply;
        while (reply.size() < CountPointerReplyLength && port.waitForReadyRead(3000))
            reply += port.readAll();
        QCOMPARE(decodeCountPointerReply(reply).value_or(CountPointerReply{}).count, 0);
    }
    qint64 archivedRecords()
    {
        QString error;
        ArchiveLocation location;
        location.path = path(QStringLiteral("archive.sqlite"));
        const auto store = ArchiveStore::open(location, &error);
        const QVector<ArchivedRecorder> recorders = store ? store->recorders(&error) : QVector<ArchivedRecorder>{};
        return recorders.size() == 1 ? recorders[0].records : -1;
    }
    Run downloadNew(const QString &out)
    {
        return cli(onSim({QStringLiteral("download"), QStringLiteral("--new"), QStringLiteral("--out"), path(out)}));
    }

private slots:
    void init()
    {
        if (!test::SimProcess::available())
            QSKIP("the recorder simulator is not built (VETREL_SIM)");
        QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath()));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        writeFile(QStringLiteral("ModSet.set"), "1,1,8,2\r\n");
        writeFile(QStringLiteral("comm.set"), "4,19200\r\n");
    }
    void cleanup()
    {
        m_sim.stop(3000);
        m_dir.reset();
    }

    // The read-all of the pages up to the pointer's page, decoded and
    // written by the file's extension, gives what the window's page view
    // and export give for the same memory.
    void download_equalsTheWindow_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("modSetSensors");
        QTest::newRow("workbook") << "records.xls" << 8;
        QTest::newRow("csv") << "records.csv" << 8;
        QTest::newRow("page view") << "records.txt" << 8;
        // The 8 sensors of the records are all written, whatever the
        // settings file says.
        QTest::newRow("workbook, ModSet.set says 2") << "records.xls" << 2;
        QTest::newRow("csv, ModSet.set says 2") << "records.csv" << 2;
    }
    void download_equalsTheWindow()
    {
        QFETCH(QString, file);
        QFETCH(int, modSetSensors);
        writeFile(QStringLiteral("ModSet.set"), QStringLiteral("1,1,%1,2\r\n").arg(modSetSensors).toLatin1());
        if (file.endsWith(QLatin1String(".xls")) && !readback::xlrdAvailable())
            QSKIP("python3-xlrd is not installed");
        startMemorySimulator();
        if (QTest::currentTestFailed())
            return;
        const Run run = cli(onSim({QStringLiteral("download"), QStringLiteral("--out"), path(file)}));
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(QStringLiteral("共 5 页")), qPrintable(run.err));
        // Not a terminal: one line per tenth.
        QVERIFY2(run.err.contains(QStringLiteral("已完成 100%")), qPrintable(run.err));

        const QString view = windowPageView();
        if (file.endsWith(QLatin1String(".txt"))) {
            QCOMPARE(QString::fromLatin1(readFile(path(file))), view);
            return;
        }
        QTemporaryDir window;
        const ExportOutcome expected = windowExport(view, file.endsWith(QLatin1String(".csv")), Records, window);
        QCOMPARE(expected.status, ExportStatus::Written);
        if (file.endsWith(QLatin1String(".csv"))) {
            QCOMPARE(readFile(path(file)), readFile(expected.path));
            return;
        }
        compareWorkbooks(path(file), expected.path);
        const readback::Book book = readback::readWithXlrd(path(file));
        QCOMPARE(book.sheets.value(0).rows, Records + 2);
    }

    // A record count above what the memory holds (written to the recorder
    // earlier): "all" reads on past the pointer's page while the count says
    // more, stops at the first erased page, writes the records it found and
    // warns on standard error, with status 5 for a script. The window's
    // read-all of a memory past the first bank is tested in the window's
    // end-to-end tests; at the window's pacing 400 pages take 200 s here, so
    // the command line reads such a memory fast (below).
    void download_countAboveTheRecords_warnsWithStatus5()
    {
        startMemorySimulator();
        if (QTest::currentTestFailed())
            return;
        {
            QSerialPort port(m_pty);
            QVERIFY(port.open(QIODevice::ReadWrite));
            port.write(countPointerWriteCommand({Records + 5, 1000}).request.buffer);
            QByteArray reply;
            while (reply.size() < CountPointerReplyLength && port.waitForReadyRead(3000))
                reply += port.readAll();
            QCOMPARE(decodeCountPointerReply(reply).value_or(CountPointerReply{}).count, Records + 5);
        }
        const Run run =
            cli(onSim({QStringLiteral("download"), QStringLiteral("--out"), path(QStringLiteral("r.txt"))}));
        QVERIFY2(run.status == 5, qPrintable(run.err));
        // The pointer's page is 5, and it is erased: the run stops there.
        QVERIFY2(run.err.contains(
                     QStringLiteral("警告：读取所有记录只找到40条记录，少于记录总数45条（已读取5页，第5页为空白页）")),
                 qPrintable(run.err));
        QCOMPARE(QString::fromLatin1(readFile(path(QStringLiteral("r.txt")))), windowPageView());
    }

    // A memory filled into the second bank, downloaded fast: the pointer
    // reads 16 bits and lands in the first bank, the read-all goes on page
    // by page until the count is met, some 400 pages, and the page view is
    // the memory's.
    void download_fastPastTheFirstBank()
    {
        constexpr int Many = 4000;
        startSimulator({QStringLiteral("--clock"), QStringLiteral("2015-10-12T14:30:05"), QStringLiteral("--interval"),
                        QStringLiteral("0"), QStringLiteral("--records"), QString::number(Many)});
        if (QTest::currentTestFailed())
            return;
        const sim::Recorder twin(recordstest::memoryConfig(Many));
        QVERIFY(twin.recordPointer() > 65536);
        const int pages = (twin.recordPointer() + PageSize - 1) / PageSize;
        const Run run = cli(onSim({QStringLiteral("download"), QStringLiteral("--fast"), QStringLiteral("--gap"),
                                   QStringLiteral("0"), QStringLiteral("--out"), path(QStringLiteral("big.txt"))}),
                            120000);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(
                     QStringLiteral("读取所有记录：已读取%1页，找到%2条记录，记录总数%2条").arg(pages).arg(Many)),
                 qPrintable(run.err));
        QCOMPARE(QString::fromLatin1(readFile(path(QStringLiteral("big.txt")))),
                 test::renderPageView(twin.memory(), pages));
    }

    // An empty memory (pointer 0, as after a clear) is not refused: its
    // first page is read, and the workbook holds the two header rows.
    void download_emptyMemory()
    {
        if (!readback::xlrdAvailable())
            QSKIP("python3-xlrd is not installed");
        startSimulator(
            {QStringLiteral("--records"), QStringLiteral("0"), QStringLiteral("--interval"), QStringLiteral("0")});
        if (QTest::currentTestFailed())
            return;
        const Run run =
            cli(onSim({QStringLiteral("download"), QStringLiteral("--out"), path(QStringLiteral("e.xls"))}));
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("读取第 1 页到第 1 页")), qPrintable(run.err));
        const readback::Book book = readback::readWithXlrd(path(QStringLiteral("e.xls")));
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        QCOMPARE(book.sheets.value(0).rows, 2);
    }

    // Every finished download goes into the program folder's archive, the
    // recorder named by its factory read; a second download of the same
    // memory adds nothing. An archive that cannot be opened is said, with a
    // non-zero status, and the output is written all the same.
    void download_goesIntoTheArchive()
    {
        startMemorySimulator();
        if (QTest::currentTestFailed())
            return;
        const Run first = cli(onSim({QStringLiteral("download"), QStringLiteral("--out"), path("a.csv")}));
        QVERIFY2(first.status == 0, qPrintable(first.err));
        QVERIFY2(first.err.contains(QStringLiteral("已存入记录档案：%1 条记录，其中新记录 %1 条").arg(Records)),
                 qPrintable(first.err));
        const Run again = cli(onSim({QStringLiteral("download"), QStringLiteral("--out"), path("b.csv")}));
        QVERIFY2(again.status == 0, qPrintable(again.err));
        QVERIFY2(again.err.contains(QStringLiteral("其中新记录 0 条")), qPrintable(again.err));

        QString error;
        ArchiveLocation location;
        location.path = path(QStringLiteral("archive.sqlite"));
        const auto store = ArchiveStore::open(location, &error);
        QVERIFY2(store, qPrintable(error));
        const QVector<ArchivedRecorder> recorders = store->recorders(&error);
        QCOMPARE(recorders.size(), 1);
        QVERIFY(recorders[0].identity.factoryRead);
        QCOMPARE(recorders[0].records, qint64(Records));
        QCOMPARE(recorders[0].downloads, qint64(2));

        QVERIFY(QFile::remove(path(QStringLiteral("archive.sqlite"))));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("archive.sqlite")));
        const Run blocked = cli(onSim({QStringLiteral("download"), QStringLiteral("--out"), path("c.csv")}));
        QVERIFY2(blocked.status != 0, qPrintable(blocked.err));
        QVERIFY2(blocked.err.contains(QStringLiteral("archive.sqlite")), qPrintable(blocked.err));
        QCOMPARE(readFile(path("c.csv")), readFile(path("a.csv")));
    }

    // --new after a download: only the pages from the one holding the
    // earlier pointer (1000: page 4) to the current pointer's page are
    // asked for, the output holds the new records alone, and the archive
    // gets each record once. With nothing new, the pointer's page alone.
    void downloadNew_readsOnlyThePagesSinceTheLastDownload()
    {
        startMemorySimulator({QStringLiteral("--log"), path(QStringLiteral("requests.log"))});
        if (QTest::currentTestFailed())
            return;
        const Run first = downloadNew(QStringLiteral("a.csv"));
        QVERIFY2(first.status == 0, qPrintable(first.err));
        QVERIFY2(first.err.contains(QStringLiteral("档案中没有此记录仪的上次下载")), qPrintable(first.err));
        qsizetype seen = 0;
        QCOMPARE(loggedPages(0, &seen), pageRange(1, Pages));

        // 30 records of 25 bytes: the pointer moves from 1000 to 1750, page 7.
        takeRecords(30);
        if (QTest::currentTestFailed())
            return;
        const Run next = downloadNew(QStringLiteral("b.csv"));
        QVERIFY2(next.status == 0, qPrintable(next.err));
        qsizetype after = 0;
        QCOMPARE(loggedPages(seen, &after), pageRange(4, 7));
        QVERIFY2(next.err.contains(QStringLiteral("已写出 %1（30 条记录）").arg(path("b.csv"))), qPrintable(next.err));
        QVERIFY2(next.err.contains(QStringLiteral("其中新记录 30 条")), qPrintable(next.err));
        QCOMPARE(archivedRecords(), qint64(Records + 30));
        // The new records are the last 30 lines of a whole download's CSV.
        const Run whole =
            cli(onSim({QStringLiteral("download"), QStringLiteral("--out"), path(QStringLiteral("c.csv"))}));
        QVERIFY2(whole.status == 0, qPrintable(whole.err));
        const QList<QByteArray> all = readFile(path("c.csv")).split('\n');
        const QList<QByteArray> added = readFile(path("b.csv")).split('\n');
        QCOMPARE(added.mid(1), all.mid(all.size() - added.size() + 1));
        QCOMPARE(archivedRecords(), qint64(Records + 30));

        loggedPages(0, &seen);
        const Run nothing = downloadNew(QStringLiteral("d.csv"));
        QVERIFY2(nothing.status == 0, qPrintable(nothing.err));
        QCOMPARE(loggedPages(seen), QList<int>{7});
        QVERIFY2(nothing.err.contains(QStringLiteral("其中新记录 0 条")), qPrintable(nothing.err));
    }

    // A cleared memory: with fewer records than before (the count went
    // down) or filled past the earlier pointer since (the archive lacks
    // the records before it), the whole memory is read, and the archive
    // keeps both periods.
    void downloadNew_clearedMemory_readsItWhole_data()
    {
        QTest::addColumn<int>("refill");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("reason");
        // 10 records end at 250: the read-all's rounding reads 2 pages.
        QTest::newRow("count went down") << 10 << 2 << QStringLiteral("记录总数比上次下载时少");
        // 45 records end at 1125, page 5: pages 4 and 5 look like a sequel.
        QTest::newRow("filled past the pointer") << Records + 5 << 5 << QStringLiteral("上次下载的最后几条记录已不在");
    }
    void downloadNew_clearedMemory_readsItWhole()
    {
        QFETCH(int, refill);
        QFETCH(int, pages);
        QFETCH(QString, reason);
        startMemorySimulator({QStringLiteral("--log"), path(QStringLiteral("requests.log"))});
        if (QTest::currentTestFailed())
            return;
        const Run first = downloadNew(QStringLiteral("a.csv"));
        QVERIFY2(first.status == 0, qPrintable(first.err));
        clearMemory();
        takeRecords(refill);
        if (QTest::currentTestFailed())
            return;
        qsizetype seen = 0;
        loggedPages(0, &seen);
        const Run next = downloadNew(QStringLiteral("b.csv"));
        QVERIFY2(next.status == 0, qPrintable(next.err));
        QVERIFY2(next.err.contains(reason), qPrintable(next.err));
        const QList<int> read = loggedPages(seen);
        QCOMPARE(read.mid(read.size() - pages), pageRange(1, pages));
        QVERIFY2(next.err.contains(QStringLiteral("已写出 %1（%2 条记录）").arg(path("b.csv")).arg(refill)),
                 qPrintable(next.err));
        QVERIFY2(next.err.contains(QStringLiteral("其中新记录 %1 条").arg(refill)), qPrintable(next.err));
        QCOMPARE(archivedRecords(), qint64(Records + refill));
    }

    // --new reads from the archive's last download: chosen pages are none.
    void downloadNew_withChosenPages_isRefused()
    {
        startMemorySimulator();
        if (QTest::currentTestFailed())
            return;
        const Run run = cli(onSim({QStringLiteral("download"), QStringLiteral("--new"), QStringLiteral("--pages"),
                                   QStringLiteral("2"), QStringLiteral("--out"), path(QStringLiteral("a.csv"))}));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("--new")), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("a.csv"))));
    }

    // A saved page view decoded later gives the window's export of it; the
    // count bounds the records as the record count box does.
    void decode_equalsTheWindow_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        QTest::newRow("workbook") << "later.xls" << 0;
        QTest::newRow("workbook, 12 records") << "later.xls" << 12;
        QTest::newRow("csv, 7 records") << "later.csv" << 7;
    }
    void decode_equalsTheWindow()
    {
        QFETCH(QString, file);
        QFETCH(int, count);
        if (file.endsWith(QLatin1String(".xls")) && !readback::xlrdAvailable())
            QSKIP("python3-xlrd is not installed");
        const QString view = windowPageView();
        writeFile(QStringLiteral("memory.txt"), view.toLatin1());
        const Run run =
            cli({QStringLiteral("decode"), path(QStringLiteral("memory.txt")), QStringLiteral("--out"), path(file),
                 QStringLiteral("--count"), QString::number(count), QStringLiteral("--dir"), m_dir->path()});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QTemporaryDir window;
        const ExportOutcome expected = windowExport(view, file.endsWith(QLatin1String(".csv")), count, window);
        if (file.endsWith(QLatin1String(".csv")))
            QCOMPARE(readFile(path(file)), readFile(expected.path));
        else
            compareWorkbooks(path(file), expected.path);
    }

    // A recorder that never answers: the download gives up after the
    // retries, within their time, with status 3 and nothing written. With
    // explicit pages the page run retries; with "all" the count read does.
    void download_noAnswer_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QString>("message");
        QTest::newRow("page run") << QStringList{QStringLiteral("--pages"), QStringLiteral("1-3")}
                                  << QStringLiteral("第1页没有应答（已重试3次）");
        QTest::newRow("count read") << QStringList{} << QStringLiteral("读取记录总数及记录指针");
    }
    void download_noAnswer()
    {
        QFETCH(QStringList, pages);
        QFETCH(QString, message);
        startMemorySimulator({QStringLiteral("--fault"), QStringLiteral("drop")});
        if (QTest::currentTestFailed())
            return;
        constexpr int Timeout = 300;
        const Run run =
            cli(onSim(QStringList{QStringLiteral("download"), QStringLiteral("--out"), path(QStringLiteral("x.xls")),
                                  QStringLiteral("--timeout"), QString::number(Timeout)} +
                      pages));
        QCOMPARE(run.status, 3);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("x.xls"))));
        // Four requests, each waited out for the repeat time (never below
        // 2 s); then no more than the pacing and the start of a process.
        const int repeat = std::max(2000, Timeout);
        QVERIFY2(run.ms >= 4 * repeat, qPrintable(QString::number(run.ms)));
        QVERIFY2(run.ms < 4 * repeat + 500 + 3000, qPrintable(QString::number(run.ms)));
    }

    // Faults of the line while downloading: the page view is exactly the
    // clean memory with status 0, or the run stops with a message and a
    // non-zero status. It is never another memory with status 0: no late
    // copy glued in front of a page, no page twice, no page cut and filled
    // up with noise. The same holds for the fast download, which sends the
    // next request a gap after each reply: a stray byte or a late answer
    // then lands far nearer the next request than at the 500 ms pacing.
    void download_faultsGiveTheCleanMemoryOrAFailure_data()
    {
        QTest::addColumn<QStringList>("simulator");
        QTest::addColumn<QByteArray>("options"); // options.set
        QTest::addColumn<bool>("mustSucceed");
        QTest::addColumn<QStringList>("pacing"); // download's options
        const auto fault = [](const char *f) { return QStringList{QStringLiteral("--fault"), QLatin1String(f)}; };
        struct Row {
            const char *name;
            QStringList simulator;
            QByteArray options;
            bool mustSucceed;
            // Bytes on the line near the next request: tried with no gap too.
            bool strayBytes;
        };
        const QList<Row> rows{
            {"late beyond the repeat time", fault("delay=2100"), {}, true, false},
            {"late beyond the reply time-out", fault("delay=1100"), {}, true, false},
            {"the time of a 19200-baud line", fault("delay=136"), {}, true, false},
            {"dropped", fault("drop:3"), {}, true, false},
            {"cut, then noise", fault("cut=130:2") + fault("noise=131:2"), {}, true, true},
            // Noise 40 ms after a reply may land on the next one's answer and
            // stop a fast run; it must never end up in the memory.
            {"noise after the reply", fault("noise=8:2"), {}, false, true},
            {"extra bytes", fault("extra=5:2"), {}, true, true},
            {"bad CRC", fault("badcrc:2"), {}, true, true},
            {"wrong station", fault("wrongaddr:2"), {}, true, true},
            {"CR LF recorder, check off", {QStringLiteral("--crlf")}, "1000,0,0\r\n", true, true},
            {"CR LF recorder, check on", {QStringLiteral("--crlf")}, {}, false, false},
            {"every fault mixed",
             fault("drop:5") + fault("cut:4") + fault("delay=2100:7") + fault("extra:3") + fault("badcrc:6") +
                 fault("noise:9") + fault("wrongaddr:11"),
             {},
             false,
             false},
        };
        const QStringList fast{QStringLiteral("--fast")};
        for (const Row &row : rows) {
            QTest::addRow("%s, paced", row.name) << row.simulator << row.options << row.mustSucceed << QStringList();
            QTest::addRow("%s, fast", row.name) << row.simulator << row.options << row.mustSucceed << fast;
            if (row.strayBytes)
                QTest::addRow("%s, fast, no gap", row.name)
                    << row.simulator << row.options << row.mustSucceed
                    << fast + QStringList{QStringLiteral("--gap"), QStringLiteral("0")};
        }
    }
    void download_faultsGiveTheCleanMemoryOrAFailure()
    {
        QFETCH(QStringList, simulator);
        QFETCH(QByteArray, options);
        QFETCH(bool, mustSucceed);
        QFETCH(QStringList, pacing);
        constexpr int Few = 10; // two pages keep the slow rows short
        if (!options.isEmpty())
            writeFile(QStringLiteral("options.set"), options);
        startSimulator(QStringList{QStringLiteral("--clock"), QStringLiteral("2015-10-12T14:30:05"),
                                   QStringLiteral("--interval"), QStringLiteral("0"), QStringLiteral("--records"),
                                   QString::number(Few)} +
                       simulator);
        if (QTest::currentTestFailed())
            return;
        const QString out = path(QStringLiteral("view.txt"));
        const Run run =
            cli(onSim(QStringList{QStringLiteral("download"), QStringLiteral("--out"), out} + pacing), 120000);
        if (run.status != 0) {
            QVERIFY2(!mustSucceed, qPrintable(run.err));
            QVERIFY2(run.status > 0, qPrintable(run.err));
            QVERIFY2(!run.err.trimmed().isEmpty(), "a failure says why");
            QVERIFY(!QFileInfo::exists(out));
            return;
        }
        const QRegularExpression total(QStringLiteral("共 (\\d+) 页"));
        const QRegularExpressionMatch pages = total.match(run.err);
        QVERIFY2(pages.hasMatch(), qPrintable(run.err));
        const sim::Recorder twin(recordstest::memoryConfig(Few));
        QCOMPARE(QString::fromLatin1(readFile(out)), test::renderPageView(twin.memory(), pages.captured(1).toInt()));
    }

    // Replies the link's checks refuse are not taken as answers: a bad CRC
    // is asked for again at once and named in the end; an exception is the
    // recorder's refusal and ends the command at once. The time-out comes
    // from the software settings' options.set unless --timeout is given;
    // the repeat time is never below 2 s.
    void badReplies_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::newRow("bad CRC") << QStringList{QStringLiteral("--fault"), QStringLiteral("badcrc")}
                                 << QStringList{QStringLiteral("info")} << QStringLiteral("应答校验错误") << 0 << 3000;
        QTest::newRow("exception") << QStringList{}
                                   << QStringList{QStringLiteral("read"), QStringLiteral("--start"),
                                                  QStringLiteral("60"), QStringLiteral("--count"), QStringLiteral("10")}
                                   << QStringLiteral("设备返回异常码 02") << 0 << 300;
        QTest::newRow("no reply, options.set")
            << QStringList{QStringLiteral("--fault"), QStringLiteral("drop")} << QStringList{QStringLiteral("clock")}
            << QStringLiteral("每次等待 2000 毫秒") << 4 * 2000 << 4 * 2000 + 3000;
    }
    void badReplies()
    {
        QFETCH(QStringList, faults);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        writeFile(QStringLiteral("options.set"), "300,0\r\n");
        startSimulator(faults);
        if (QTest::currentTestFailed())
            return;
        const Run run = cli(onSim(args));
        QCOMPARE(run.status, 3);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.ms >= minMs && run.ms < maxMs, qPrintable(QString::number(run.ms)));
    }

    // A port that cannot be opened: status 2 and the window's message,
    // naming the port and the system's reason.
    void missingPort_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named");
        QTest::newRow("device path") << QStringList{QStringLiteral("--port"), QStringLiteral("/dev/no-such-tty")}
                                     << QStringLiteral("/dev/no-such-tty");
        QTest::newRow("COM number") << QStringList{QStringLiteral("--com"), QStringLiteral("9")}
                                    << QStringLiteral("COM9");
    }
    void missingPort()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        writeFile(QStringLiteral("ports.set"), "9,\"/dev/no-such-tty\"\r\n");
        for (const QString &command : {QStringLiteral("info"), QStringLiteral("read"), QStringLiteral("download")}) {
            QStringList all = QStringList{command} + args + QStringList{QStringLiteral("--dir"), m_dir->path()};
            if (command == QLatin1String("download"))
                all << QStringLiteral("--out") << path(QStringLiteral("x.xls"));
            const Run run = cli(all);
            QCOMPARE(run.status, 2);
            QVERIFY2(run.err.contains(QStringLiteral("无法打开串口")) && run.err.contains(named), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
        }
    }

    // Every reading is one JSON object whose values follow the live
    // panel's rule from the raw words.
    void read_jsonLines()
    {
        startSimulator({QStringLiteral("--missing"), QStringLiteral("3")});
        if (QTest::currentTestFailed())
            return;
        const Run run = cli(
            onSim({QStringLiteral("read"), QStringLiteral("--json"), QStringLiteral("--count"), QStringLiteral("4"),
                   QStringLiteral("--every"), QStringLiteral("200"), QStringLiteral("--for"), QStringLiteral("1")}));
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        for (const QString &line : lines) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError && doc.isObject(), qPrintable(line));
            const QJsonObject o = doc.object();
            QVERIFY(QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODate).isValid());
            QCOMPARE(o.value(QStringLiteral("station")).toInt(), 1);
            const QJsonArray values = o.value(QStringLiteral("values")).toArray();
            const QJsonArray raw = o.value(QStringLiteral("raw")).toArray();
            QCOMPARE(values.size(), 4);
            QCOMPARE(raw.size(), 4);
            // Sensor 3 does not answer: no value, not 0.
            QCOMPARE(raw[2].toInt(), 0xFFFF);
            QVERIFY(values[2].isNull());
            for (int j : {0, 1, 3})
                QCOMPARE(values[j].toDouble(), decodeLiveValue(std::uint16_t(raw[j].toInt())).toDouble());
        }

        // As text: a line naming the columns (the boxes of the live panel),
        // then the time and the values, tab-separated, the missing one empty.
        const Run once = cli(onSim({QStringLiteral("read"), QStringLiteral("--count"), QStringLiteral("4")}));
        QCOMPARE(once.status, 0);
        const QStringList text = once.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(text.size(), 2);
        QCOMPARE(text[0], QStringLiteral("时间\t1#\t2#\t3#\t4#"));
        const QStringList fields = text[1].split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 5);
        QVERIFY(QDateTime::fromString(fields[0], QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
        QCOMPARE(fields[3], QString());
        QVERIFY(!fields[1].isEmpty() && !fields[4].isEmpty());

        // --quiet names no columns.
        const Run quiet = cli(
            onSim({QStringLiteral("read"), QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--quiet")}));
        QCOMPARE(quiet.status, 0);
        QCOMPARE(quiet.out.count(QLatin1Char('\n')), 1);
        QVERIFY(!quiet.out.startsWith(QStringLiteral("时间")));
    }

    // Cyclic reads that fail say why, each one and at the end: a refusal or
    // a damaged reply is not "no answer".
    void readEvery_failuresSayWhy_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("why");
        QTest::newRow("refused") << QStringList{}
                                 << QStringList{QStringLiteral("--start"), QStringLiteral("60"),
                                                QStringLiteral("--count"), QStringLiteral("10")}
                                 << QStringLiteral("设备返回异常码 02");
        QTest::newRow("bad CRC") << QStringList{QStringLiteral("--fault"), QStringLiteral("badcrc")}
                                 << QStringList{QStringLiteral("--count"), QStringLiteral("2")}
                                 << QStringLiteral("应答校验错误");
    }
    void readEvery_failuresSayWhy()
    {
        QFETCH(QStringList, faults);
        QFETCH(QStringList, args);
        QFETCH(QString, why);
        startSimulator(faults);
        if (QTest::currentTestFailed())
            return;
        const Run run = cli(onSim(QStringList{QStringLiteral("read"), QStringLiteral("--every"), QStringLiteral("300"),
                                              QStringLiteral("--for"), QStringLiteral("1")} +
                                  args));
        QCOMPARE(run.status, 3);
        QVERIFY(run.out.isEmpty());
        const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2, qPrintable(run.err));
        for (const QString &line : lines)
            QVERIFY2(line.contains(why), qPrintable(run.err));
    }

    // Ctrl-C while the first cyclic reading still waits for its answer is
    // an interrupt (130), not a recorder that did not answer (3).
    void readEvery_interruptBeforeTheFirstAnswer()
    {
        startSimulator({QStringLiteral("--fault"), QStringLiteral("drop"), QStringLiteral("--log"),
                        path(QStringLiteral("requests.log"))});
        if (QTest::currentTestFailed())
            return;
        QProcess p;
        p.start(cliPath(), onSim({QStringLiteral("read"), QStringLiteral("--every"), QStringLiteral("20000"),
                                  QStringLiteral("--timeout"), QStringLiteral("20000")}));
        QVERIFY(p.waitForStarted());
        // The request has reached the recorder: the reading waits.
        QVERIFY(QTest::qWaitFor([&] { return !readFile(path(QStringLiteral("requests.log"))).isEmpty(); }, Wait));
        QVERIFY(::kill(pid_t(p.processId()), SIGINT) == 0);
        QVERIFY(p.waitForFinished(3000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 130, qPrintable(QString::number(p.exitCode()) + QLatin1Char(' ') + err));
        QVERIFY2(err.contains(QStringLiteral("已中断")) && !err.contains(QStringLiteral("没有应答")), qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    // info shows the simulator's settings, the clock and its offset.
    void info_showsTheSettings()
    {
        const QDateTime simClock = QDateTime::currentDateTime().addSecs(-3 * 3600).addDays(-2);
        startSimulator({QStringLiteral("--address"), QStringLiteral("5"), QStringLiteral("--sensors"),
                        QStringLiteral("6"), QStringLiteral("--contrast"), QStringLiteral("123"),
                        QStringLiteral("--mode"), QStringLiteral("3"), QStringLiteral("--interval"),
                        QStringLiteral("600"), QStringLiteral("--records"), QStringLiteral("10"),
                        QStringLiteral("--clock"), simClock.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))});
        if (QTest::currentTestFailed())
            return;
        const Run run = cli(onSim({QStringLiteral("info"), QStringLiteral("--json")}));
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        const QJsonObject o = QJsonDocument::fromJson(lines[0].toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("count")).toInt(), 10);
        QCOMPARE(o.value(QStringLiteral("interval")).toInt(), 600);
        QCOMPARE(o.value(QStringLiteral("storageMode")).toInt(), 3);
        QCOMPARE(o.value(QStringLiteral("lcdContrast")).toInt(), 123);
        QCOMPARE(o.value(QStringLiteral("maxSensors")).toInt(), 6);
        QCOMPARE(o.value(QStringLiteral("address")).toInt(), 5);
        QCOMPARE(o.value(QStringLiteral("factoryDate")).toString(), QStringLiteral("2014-06-20"));
        QCOMPARE(o.value(QStringLiteral("factoryNumber")).toInt(), 1001);
        const QDateTime clock =
            QDateTime::fromString(o.value(QStringLiteral("clock")).toString(), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        QVERIFY(qAbs(simClock.secsTo(clock)) <= 5);
        const qint64 offset = o.value(QStringLiteral("clockOffsetSeconds")).toInteger();
        QVERIFY2(qAbs(offset - (-2 * 86400 - 3 * 3600)) <= 3, qPrintable(QString::number(offset)));

        const Run text = cli(onSim({QStringLiteral("info")}));
        QCOMPARE(text.status, 0);
        for (const QString &expected :
             {QStringLiteral("记录总数：10 条"), QStringLiteral("自动记录时间：600 秒"),
              QStringLiteral("液晶屏对比度：123"), QStringLiteral("最大传感器数：6"), QStringLiteral("设备地址：5"),
              QStringLiteral("出厂编号：1001"), QStringLiteral("比电脑慢 2 天 3 小时")})
            QVERIFY2(text.out.contains(expected), qPrintable(expected + QLatin1Char('\n') + text.out));

        // The pages info announces are the pages download reads.
        const int pages = o.value(QStringLiteral("downloadPages")).toInt();
        QVERIFY(pages >= 1);
        QVERIFY2(text.out.contains(QStringLiteral("download 将读取：第 1 页到第 %1 页，共 %1 页").arg(pages)),
                 qPrintable(text.out));
        const Run download = cli(onSim({QStringLiteral("download"), QStringLiteral("--out"), path("info.txt")}));
        QVERIFY2(download.status == 0, qPrintable(download.err));
        QVERIFY2(download.err.contains(QStringLiteral("读取第 1 页到第 %1 页，共 %1 页").arg(pages)),
                 qPrintable(download.err));
    }

    // clock --set writes the device clock; what it shows then is the clock
    // read back.
    void clock_setWritesTheDeviceClock()
    {
        startSimulator({QStringLiteral("--clock"), QStringLiteral("2015-10-12T14:30:05")});
        if (QTest::currentTestFailed())
            return;
        Run run = cli(onSim({QStringLiteral("clock"), QStringLiteral("--set"), QStringLiteral("2031-02-03 04:05:06"),
                             QStringLiteral("--json")}));
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
        const QDateTime set(QDate(2031, 2, 3), QTime(4, 5, 6));
        const QDateTime shown =
            QDateTime::fromString(o.value(QStringLiteral("clock")).toString(), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        QVERIFY2(set.secsTo(shown) >= 0 && set.secsTo(shown) <= 3, qPrintable(run.out));
        // Monday 3 February 2031: weekday 2.
        QCOMPARE(o.value(QStringLiteral("weekday")).toInt(), 2);

        run = cli(
            onSim({QStringLiteral("clock"), QStringLiteral("--set"), QStringLiteral("now"), QStringLiteral("--json")}));
        QVERIFY2(run.status == 0, qPrintable(run.err));
        o = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QVERIFY2(qAbs(o.value(QStringLiteral("clockOffsetSeconds")).toInteger()) <= 1, qPrintable(run.out));

        // A time the recorder cannot hold is wrong usage; nothing is sent.
        run = cli(onSim({QStringLiteral("clock"), QStringLiteral("--set"), QStringLiteral("2015-02-30 10:00:00")}));
        QCOMPARE(run.status, 1);
    }

    // Ctrl-C during a download: status 130, the port closed, and no output
    // file, neither a new one nor a change to the one already there, and
    // nothing in the archive. Mid-run, and after the last page while the
    // factory read that names the recorder waits for its answer (the
    // simulator drops the first one; the time-out keeps the wait long).
    void interrupt_leavesNoOutputFile_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("moment");
        const QStringList midRun{QStringLiteral("--pages"), QStringLiteral("1-40")};
        QTest::newRow("new file") << false << midRun << QStringList{} << QStringLiteral("已完成 10%");
        QTest::newRow("file already there") << true << midRun << QStringList{} << QStringLiteral("已完成 10%");
        QTest::newRow("last page read, factory read waiting")
            << true
            << QStringList{QStringLiteral("--pages"), QStringLiteral("1-1"), QStringLiteral("--timeout"),
                           QStringLiteral("5000")}
            << QStringList{QStringLiteral("--fault"), QStringLiteral("drop:2")} << QStringLiteral("已完成 100%");
    }
    void interrupt_leavesNoOutputFile()
    {
        QFETCH(bool, existing);
        QFETCH(QStringList, args);
        QFETCH(QStringList, faults);
        QFETCH(QString, moment);
        startMemorySimulator(faults);
        if (QTest::currentTestFailed())
            return;
        const QString out = path(QStringLiteral("night.xls"));
        if (existing)
            writeFile(QStringLiteral("night.xls"), "yesterday");
        const QStringList before = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);

        QProcess p;
        p.start(cliPath(),
                onSim(QStringList{QStringLiteral("download")} + args + QStringList{QStringLiteral("--out"), out}));
        QVERIFY(p.waitForStarted());
        QString err;
        QVERIFY(QTest::qWaitFor(
            [&] {
                err += QString::fromUtf8(p.readAllStandardError());
                return err.contains(moment) || p.state() == QProcess::NotRunning;
            },
            Wait));
        QCOMPARE(p.state(), QProcess::Running);
        QVERIFY(::kill(pid_t(p.processId()), SIGINT) == 0);
        QVERIFY(p.waitForFinished(3000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        err += QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 130, qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("已中断")), qPrintable(err));

        // No archive.sqlite either: nothing was filed.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), before);
        if (existing)
            QCOMPARE(readFile(out), QByteArray("yesterday"));

        // The port was closed and is free: the next run opens it.
        const Run next = cli(onSim({QStringLiteral("read"), QStringLiteral("--count"), QStringLiteral("1")}));
        QVERIFY2(next.status == 0, qPrintable(next.err));
    }

    // The port goes away mid-download (the simulator, the far end of the
    // pseudo-terminal, is gone, as a pulled-out adapter would be): the run
    // ends at once with status 2, the reason, and no file.
    void download_portLost()
    {
        startMemorySimulator();
        if (QTest::currentTestFailed())
            return;
        const QString out = path(QStringLiteral("lost.xls"));
        QProcess p;
        p.start(cliPath(), onSim({QStringLiteral("download"), QStringLiteral("--pages"), QStringLiteral("1-40"),
                                  QStringLiteral("--out"), out}));
        QVERIFY(p.waitForStarted());
        QString err;
        QVERIFY(QTest::qWaitFor(
            [&] {
                err += QString::fromUtf8(p.readAllStandardError());
                return err.contains(QStringLiteral("已完成 10%")) || p.state() == QProcess::NotRunning;
            },
            Wait));
        m_sim.process().kill();
        m_sim.process().waitForFinished();
        QElapsedTimer t;
        t.start();
        QVERIFY(p.waitForFinished(3000));
        QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(p.exitCode(), 2);
        err += QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("已断开")), qPrintable(err));
        // Named as it was given, by its path.
        QVERIFY2(err.contains(QStringLiteral("串口 %1 已断开").arg(m_pty)) && !err.contains(QStringLiteral("COM")),
                 qPrintable(err));
        QVERIFY(!QFileInfo::exists(out));
    }

    // decode takes page views only: a file too large for one is refused
    // before it is read, a device without end is read only so far, and a
    // file that holds no record (binary, UTF-16 text) says so; a time field
    // that is no decimal digits reaches no cell as it stands.
    void decode_boundedInput()
    {
        const QString out = path(QStringLiteral("bounded.csv"));
        const auto decode = [&](const QString &input) {
            return cli({QStringLiteral("decode"), input, QStringLiteral("--out"), out, QStringLiteral("--dir"),
                        m_dir->path()});
        };
        {
            QFile sparse(path(QStringLiteral("huge.txt")));
            QVERIFY(sparse.open(QIODevice::WriteOnly));
            QVERIFY(sparse.resize(qint64(100) * 1024 * 1024)); // holes: no disk, no time
        }
        Run run = decode(path(QStringLiteral("huge.txt")));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("大于 64 MB")), qPrintable(run.err));
        QVERIFY(!QFile::exists(out));
        // Reports no size and never ends: read up to the limit, then refused.
        run = decode(QStringLiteral("/dev/zero"));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("大于 64 MB")), qPrintable(run.err));

        QByteArray binary(300000, '\0');
        for (qsizetype k = 0; k < binary.size(); ++k)
            binary[k] = char((k * 7919) % 251);
        writeFile(QStringLiteral("binary.bin"), binary);
        const QString view = QStringLiteral("40 54 01 01 08 30 00 09 29 40 54 01 01 08 31 00 09 2A ");
        QByteArray utf16("\xFF\xFE");
        utf16 += QByteArray(reinterpret_cast<const char *>(view.utf16()), view.size() * 2);
        writeFile(QStringLiteral("utf16.txt"), utf16);
        for (const QString &name : {QStringLiteral("binary.bin"), QStringLiteral("utf16.txt")}) {
            run = decode(path(name));
            QCOMPARE(run.status, 1);
            QVERIFY2(run.err.contains(QStringLiteral("未找到记录")), qPrintable(run.err));
            QVERIFY(!QFile::exists(out));
        }

        writeFile(QStringLiteral("odd.txt"), "40 54 01 01 08 3G 00 09 29 40 54 01 01 1A 31 00 09 2A ");
        run = decode(path(QStringLiteral("odd.txt")));
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QList<QByteArray> rows = readFile(out).split('\n');
        QCOMPARE(rows.size(), 4);
        QVERIFY(rows[1].startsWith("08:??:00,23.45,"));
        QVERIFY(rows[2].startsWith("??:31:00,23.46,"));
    }

    // Usage: help reads, wrong options are status 1, an output that cannot
    // be written is status 4 before anything is read.
    void usage()
    {
        Run run = cli({QStringLiteral("--help")});
        QCOMPARE(run.status, 0);
        for (const QString &sub : {QStringLiteral("ports"), QStringLiteral("read"), QStringLiteral("info"),
                                   QStringLiteral("clock"), QStringLiteral("download"), QStringLiteral("decode")})
            QVERIFY2(run.out.contains(QStringLiteral("  ") + sub + QLatin1Char(' ')), qPrintable(sub));
        run = cli({QStringLiteral("download"), QStringLiteral("--help")});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.contains(QStringLiteral("--pages")) && run.out.contains(QStringLiteral("--out")));

        const QStringList wrong[] = {
            {},
            {QStringLiteral("fly")},
            {QStringLiteral("download")},
            {QStringLiteral("download"), QStringLiteral("--out"), QStringLiteral("a.doc")},
            {QStringLiteral("download"), QStringLiteral("--out"), QStringLiteral("a.xls"), QStringLiteral("--pages"),
             QStringLiteral("600")},
            {QStringLiteral("read"), QStringLiteral("--station"), QStringLiteral("256")},
            {QStringLiteral("read"), QStringLiteral("--for"), QStringLiteral("5")},
            {QStringLiteral("read"), QStringLiteral("--port"), QStringLiteral("/dev/x"), QStringLiteral("--com"),
             QStringLiteral("3")},
            {QStringLiteral("info"), QStringLiteral("--baud"), QStringLiteral("4800")},
            {QStringLiteral("decode"), QStringLiteral("missing.txt"), QStringLiteral("--out"), QStringLiteral("a.xls")},
        };
        for (const QStringList &args : wrong) {
            run = cli(args);
            QVERIFY2(run.status == 1, qPrintable(args.join(QLatin1Char(' ')) + QLatin1Char('\n') + run.err));
            QVERIFY(!run.err.isEmpty());
        }

        writeFile(QStringLiteral("memory.txt"), windowPageView().toLatin1());
        run = cli({QStringLiteral("decode"), path(QStringLiteral("memory.txt")), QStringLiteral("--out"),
                   path(QStringLiteral("no/such/folder/a.xls")), QStringLiteral("--dir"), m_dir->path()});
        QCOMPARE(run.status, 4);
        run = cli({QStringLiteral("download"), QStringLiteral("--port"), QStringLiteral("/dev/no-such-tty"),
                   QStringLiteral("--out"), path(QStringLiteral("no/such/folder/a.xls")), QStringLiteral("--dir"),
                   m_dir->path()});
        QCOMPARE(run.status, 4);
    }

    // The names a command line's help lists: its subcommands, or its
    // options (the first name of each option row).
    static QStringList helpNames(const QString &help, bool subcommands)
    {
        static const QRegularExpression subcommand(QStringLiteral("^  ([a-z]+) "));
        static const QRegularExpression option(QStringLiteral("^  (?:-\\w,)?(--[a-z-]+)"));
        QStringList names;
        bool inSubcommands = false;
        for (const QString &line : help.split(QLatin1Char('\n'))) {
            if (line.isEmpty())
                inSubcommands = false;
            if (line == QStringLiteral("子命令:"))
                inSubcommands = true;
            const QRegularExpressionMatch m = (subcommands ? subcommand : option).match(line);
            if (m.hasMatch() && (!subcommands || inSubcommands))
                names << m.captured(1);
        }
        names.sort();
        return names;
    }
    static QStringList withHelp(QStringList names)
    {
        names << QStringLiteral("--help");
        names.sort();
        return names;
    }
    // What the bash completion offers after the words, the last one being
    // completed; the helpers of bash-completion are stood in for, files
    // offer nothing.
    static QStringList completion(const QStringList &words)
    {
        const QString script = QFINDTESTDATA("../../packaging/vetrel-cli.bash-completion");
        if (script.isEmpty())
            return {QStringLiteral("(no completion script)")};
        QString run =
            QStringLiteral("_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${words[cword]}; "
                           "prev=${words[cword-1]}; }\n_filedir() { COMPREPLY=(); }\n");
        run += QStringLiteral("source '%1'\nCOMP_WORDS=(vetrel-cli").arg(script);
        for (const QString &w : words)
            run += QStringLiteral(" '%1'").arg(w);
        run += QStringLiteral(")\nCOMP_CWORD=%1\n_vetrel_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n").arg(words.size());
        QProcess bash;
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), run});
        if (!bash.waitForFinished() || bash.exitCode() != 0)
            return {QStringLiteral("(bash failed)"), QString::fromUtf8(bash.readAllStandardError())};
        QStringList offered =
            QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        offered.sort();
        return offered;
    }

    // The manual, the help and the bash completion name every subcommand,
    // every option each takes and every exit status, as the tool has them.
    void helpManualAndCompletion_nameWhatTheToolTakes()
    {
        Run run = cli({QStringLiteral("--help")});
        QCOMPARE(run.status, 0);
        const QStringList top = helpNames(run.out, true);
        QVERIFY(top.contains(QStringLiteral("archive")));
        QCOMPARE(completion({QString()}), withHelp(top));
        QFile manual(QFINDTESTDATA("../../packaging/man/vetrel-cli.1"));
        QVERIFY(manual.open(QIODevice::ReadOnly));
        const QString man = QString::fromUtf8(manual.readAll());
        // Every status a script may meet (status.h), in the manual and in --help.
        for (const int status : {0, 1, 2, 3, 4, 5, 130}) {
            QVERIFY2(man.contains(QStringLiteral("\n.B %1\n").arg(status)), qPrintable(QString::number(status)));
            const QRegularExpression listed(QStringLiteral("(退出状态：|；|\n)%1 ").arg(status));
            QVERIFY2(listed.match(run.out).hasMatch(), qPrintable(QString::number(status)));
        }

        QList<QStringList> commands;
        for (const QString &sub : top) {
            const Run help = cli({sub, QStringLiteral("--help")});
            QCOMPARE(help.status, 0);
            const QStringList nested = helpNames(help.out, true);
            if (nested.isEmpty()) {
                commands << QStringList{sub};
                continue;
            }
            QCOMPARE(completion({sub, QString()}), withHelp(nested));
            for (const QString &inner : nested)
                commands << QStringList{sub, inner};
        }
        for (const QStringList &command : std::as_const(commands)) {
            const QString name = command.join(QLatin1Char(' '));
            const QRegularExpression entry(QStringLiteral("^\\.BR? \"?%1\"?( |$)").arg(name),
                                           QRegularExpression::MultilineOption);
            QVERIFY2(entry.match(man).hasMatch(), qPrintable(name));
            const Run help = cli(command + QStringList{QStringLiteral("--help")});
            QCOMPARE(help.status, 0);
            const QStringList options = helpNames(help.out, false);
            QVERIFY2(options.size() > 1, qPrintable(name));
            QCOMPARE(completion(command + QStringList{QStringLiteral("--")}), options);
        }
    }

    // ports lists the mappings of ports.set, whether their device is there,
    // beside what the system reports.
    void ports_showsTheMapping()
    {
        writeFile(QStringLiteral("ports.set"), "4,\"/dev/null\"\r\n9,\"/dev/no-such-tty\"\r\n");
        const Run run =
            cli({QStringLiteral("ports"), QStringLiteral("--json"), QStringLiteral("--dir"), m_dir->path()});
        QCOMPARE(run.status, 0);
        QList<QJsonObject> mappings;
        for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
            QVERIFY2(doc.isObject(), qPrintable(line));
            if (doc.object().value(QStringLiteral("kind")).toString() == QLatin1String("mapping"))
                mappings << doc.object();
            else
                QVERIFY(doc.object().value(QStringLiteral("path")).toString().startsWith(QLatin1Char('/')));
        }
        QCOMPARE(mappings.size(), 2);
        QCOMPARE(mappings[0].value(QStringLiteral("com")).toInt(), 4);
        QCOMPARE(mappings[0].value(QStringLiteral("present")).toBool(), true);
        QCOMPARE(mappings[1].value(QStringLiteral("com")).toInt(), 9);
        QCOMPARE(mappings[1].value(QStringLiteral("present")).toBool(), false);

        const Run text = cli({QStringLiteral("ports"), QStringLiteral("--dir"), m_dir->path()});
        QCOMPARE(text.status, 0);
        QVERIFY2(text.out.contains(QStringLiteral("COM9")) && text.out.contains(QStringLiteral("/dev/no-such-tty")),
                 qPrintable(text.out));
    }

    // The tool links no widgets: Qt Widgets and Gui are not among the
    // libraries it needs.
    void linksNoWidgets()
    {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), cliPath()});
        if (!readelf.waitForFinished() || readelf.exitCode() != 0)
            QSKIP("readelf is not available");
        const QString needed = QString::fromLatin1(readelf.readAllStandardOutput());
        QVERIFY(needed.contains(QStringLiteral("libQt6Core")));
        QVERIFY2(!needed.contains(QStringLiteral("libQt6Widgets")) && !needed.contains(QStringLiteral("libQt6Gui")),
                 qPrintable(needed));
    }
};

QTEST_GUILESS_MAIN(CliSimulatorTest)
#include "tst_sim.moc"
