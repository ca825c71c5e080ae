/*
 * Tests the command-line tool's helper functions directly, without starting the program or opening
 * a port. Most tests are tables: a _data slot lists inputs and expected results, and the slot of
 * the same name runs once per row. Parsers return a variant of result or message, so the tests
 * check which alternative is held before they read it. Time is kept under control by passing
 * Progress a clock of the test's own and by setting TZ for one test, and settings files are
 * written to temporary folders.
 */
#include "cli/clocktext.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/pagerange.h"
#include "cli/progress.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace vetrel;
using namespace vetrel::cli;

// The command-line tool's pure parts: the page range, the progress lines,
// the clock texts, the output kinds and where the port comes from.
class CliPartsTest : public QObject {
    Q_OBJECT

    static void writeFile(const QString &path, const QByteArray &content)
    {
        // Opening with WriteOnly replaces earlier content, and the destructor closes the file, so
        // it is complete on return. A failed QVERIFY here leaves only this helper; the calling
        // test runs on.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    void pages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // For "all" the two page numbers are fillers, since pages() compares them only when the
        // range is not "all".
        QTest::newRow("all") << "all" << true << true << 1 << 1;
        QTest::newRow("ALL") << "ALL" << true << true << 1 << 1;
        QTest::newRow("one page") << "7" << true << false << 7 << 7;
        QTest::newRow("range") << "3-9" << true << false << 3 << 9;
        QTest::newRow("range with blanks") << " 3 - 9 " << true << false << 3 << 9;
        QTest::newRow("whole memory") << "1-512" << true << false << 1 << 512;
        // Rows that are not valid end after the check for a message, so their remaining columns
        // are never fetched.
        QTest::newRow("page 0") << "0" << false << false << 0 << 0;
        QTest::newRow("page 513") << "513" << false << false << 0 << 0;
        QTest::newRow("past the end") << "500-513" << false << false << 0 << 0;
        QTest::newRow("backwards") << "9-3" << false << false << 0 << 0;
        QTest::newRow("negative") << "-3" << false << false << 0 << 0;
        QTest::newRow("empty") << "" << false << false << 0 << 0;
        QTest::newRow("words") << "some" << false << false << 0 << 0;
        QTest::newRow("open range") << "3-" << false << false << 0 << 0;
        // Too large for a 32-bit int: it must be refused and not wrap round to some page number.
        QTest::newRow("huge") << "99999999999" << false << false << 0 << 0;
    }
    void pages()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::variant<PageRange, QString> parsed = parsePages(text);
        QCOMPARE(std::holds_alternative<PageRange>(parsed), valid);
        if (!valid) {
            // A refusal must carry a text to show the user; its wording is left open here.
            QVERIFY(!std::get<QString>(parsed).isEmpty());
            return;
        }
        QFETCH(bool, all);
        QFETCH(int, first);
        QFETCH(int, last);
        const PageRange range = std::get<PageRange>(parsed);
        QCOMPARE(range.all, all);
        if (!all) {
            QCOMPARE(range.first, first);
            QCOMPARE(range.last, last);
        }
    }

    // In a log, one line per tenth reached, never two for one tenth and
    // never one for a tenth skipped over by a big step.
    void progressLines_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QStringList>("percents");
        // Percentages are cut, not rounded: 51 of 512 is 9.96 %, so no line yet, and 52 is 10.2 %,
        // which prints 10%. 53 stays in the same tenth. 300 is 58.6 %, which prints one line with
        // 58% for the tenths 30 to 50 passed on the way.
        QTest::newRow("512 pages") << 512 << QList<int>{0, 1, 51, 52, 53, 103, 104, 300, 511, 512}
                                   << QStringList{"10%", "20%", "58%", "99%", "100%"};
        QTest::newRow("one page") << 1 << QList<int>{0, 1} << QStringList{"100%"};
        QTest::newRow("three pages") << 3 << QList<int>{0, 1, 2, 3} << QStringList{"33%", "66%", "100%"};
        QTest::newRow("three of four is not rounded to 70") << 4 << QList<int>{3, 4} << QStringList{"75%", "100%"};
    }
    void progressLines()
    {
        QFETCH(int, total);
        QFETCH(QList<int>, steps);
        QFETCH(QStringList, percents);
        QStringList out;
        // The callbacks hold references to out and now, so both are declared before the Progress
        // that uses them.
        qint64 now = 0;
        Progress progress(
            QStringLiteral("页"), total, Progress::Style::Lines, [&out](const QString &line) { out << line; },
            [&now] { return now; });
        for (int done : steps) {
            // The clock moves before update() is called, at half a second per page done, so the
            // rate is the same in each run.
            now = qint64(done) * 500;
            progress.update(done);
        }
        progress.finish();
        // Also shows that finish() adds no line of its own in this style, and keeps the index
        // below within percents.
        QCOMPARE(out.size(), percents.size());
        for (int i = 0; i < out.size(); ++i) {
            // Only the start of the line is fixed; what follows the percentage is not compared.
            QVERIFY2(out[i].startsWith(QStringLiteral("已完成 ") + percents[i]), qPrintable(out[i]));
            QVERIFY(out[i].endsWith(QLatin1Char('\n')));
        }
    }

    void progressBar()
    {
        // Half of 512 pages in 128 s: 2 pages a second, 128 s left.
        const QString text = Progress::barText(256, 512, QStringLiteral("页"), 128000);
        // Half done fills 15 of the 30 cells. The remaining 256 pages at 2.0 a second take 128 s,
        // shown as 02:08.
        QCOMPARE(text, QStringLiteral("[###############...............] 256/512 页  2.0 页/秒，剩余 02:08"));
        // With nothing done and no time passed there is no rate to divide by, so dashes stand for
        // the rate and the time left.
        QCOMPARE(Progress::barText(0, 512, QStringLiteral("页"), 0),
                 QStringLiteral("[..............................] 0/512 页  -- 页/秒，剩余 --:--"));

        QStringList out;
        qint64 now = 0;
        Progress bar(
            QStringLiteral("页"), 4, Progress::Style::Bar, [&out](const QString &t) { out << t; },
            [&now] { return now; });
        bar.update(1);
        bar.update(2);
        // Called at 2 of 4 pages: the closing line end does not depend on the work being complete.
        bar.finish();
        // Redrawn in place, then one line end so that what follows stands
        // on its own line.
        QCOMPARE(out.size(), 3);
        // The carriage return goes back to the start of the line, and the escape sequence erases
        // to its end, so a shorter text leaves no remains of a longer one.
        QVERIFY(out[0].startsWith(QLatin1Char('\r')) && out[0].endsWith(QStringLiteral("\x1b[K")));
        QCOMPARE(out[2], QStringLiteral("\n"));

        out.clear();
        // No clock is passed, so this also covers the constructor's default for it.
        Progress off(QStringLiteral("页"), 4, Progress::Style::Off, [&out](const QString &t) { out << t; });
        off.update(4);
        off.finish();
        QVERIFY(out.isEmpty());
    }

    void clockOfReply_data()
    {
        QTest::addColumn<QByteArray>("wire"); // second minute hour day month weekday year
        QTest::addColumn<QString>("expected");
        QTest::newRow("valid") << QByteArray::fromHex("05301412100215") << "2015-10-12 14:30:05";
        QTest::newRow("leap day") << QByteArray::fromHex("00000029020124") << "2024-02-29 00:00:00";
        // The first byte has the digit A, which is no decimal digit, so the reply gives no time at
        // all instead of a guessed one.
        QTest::newRow("not BCD") << QByteArray::fromHex("1A301412100215") << "";
        QTest::newRow("no such day") << QByteArray::fromHex("00000031020124") << "";
        QTest::newRow("hour 24") << QByteArray::fromHex("00002412100215") << "";
    }
    void clockOfReply()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QString, expected);
        ClockWire clock{};
        // Reads ClockBoxCount bytes, so each row's wire value has to be at least that long.
        for (int i = 0; i < ClockBoxCount; ++i)
            clock[std::size_t(i)] = std::uint8_t(wire[i]);
        const std::optional<QDateTime> time = clockDateTime(clock);
        // A refused clock becomes an empty string, which equals the "" that the rows expect.
        QCOMPARE(time ? dateTimeText(*time) : QString(), expected);
    }

    void clockSetting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("wire"); // what the write sends, when valid and not now
        // The bytes for "now" depend on when the test runs, so they are left empty and
        // clockSetting() stops after parsing.
        QTest::newRow("now") << "now" << true << QByteArray();
        QTest::newRow("NOW") << " NOW " << true << QByteArray();
        // Monday 12 October 2015: weekday 2 (Sunday is 1).
        QTest::newRow("a time") << "2015-10-12 14:30:05" << true << QByteArray::fromHex("05301412100215");
        // The wire has two digits for the year, so 2000 to 2099 is the range it can express; this
        // row and the next two stand at its edges.
        QTest::newRow("end of century") << "2099-12-31 23:59:59" << true << QByteArray::fromHex("59592331120599");
        QTest::newRow("before 2000") << "1999-12-31 23:59:59" << false << QByteArray();
        QTest::newRow("after 2099") << "2100-01-01 00:00:00" << false << QByteArray();
        QTest::newRow("no such date") << "2015-02-30 10:00:00" << false << QByteArray();
        // The accepted form is exact: seconds are required, and a blank, not a T, separates date
        // and time.
        QTest::newRow("no seconds") << "2015-10-12 14:30" << false << QByteArray();
        QTest::newRow("ISO T") << "2015-10-12T14:30:05" << false << QByteArray();
    }
    void clockSetting()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, wire);
        const std::variant<ClockSetting, QString> parsed = parseClockSetting(text);
        QCOMPARE(std::holds_alternative<ClockSetting>(parsed), valid);
        if (!valid || wire.isEmpty())
            return;
        // The parsed time goes on to the encoder, so one row checks both steps against the bytes
        // for the recorder.
        const std::variant<ClockWire, QString> sent = clockWireFor(std::get<ClockSetting>(parsed).time);
        QVERIFY(std::holds_alternative<ClockWire>(sent));
        const ClockWire clock = std::get<ClockWire>(sent);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(clock.data()), ClockBoxCount), wire);
    }

    // The recorder's clock knows no zone and no summer time: on the nights
    // the computer's clocks change, its face may show an hour the local zone
    // skips or shows twice. It is still that face that is shown, typed and
    // compared with the computer's.
    void clockFaceInAZoneWithSummerTime_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<QByteArray>("wire"); // second minute hour day month weekday year
        QTest::addColumn<QString>("computer");
        // Recorder minus computer, in seconds, so a negative value means the recorder is behind.
        QTest::addColumn<int>("offset");
        // Sunday 31 March 2024, 02:00 to 03:00 does not exist in Berlin.
        QTest::newRow("skipped hour") << "2024-03-31 02:30:00" << QByteArray::fromHex("00300231030124")
                                      << "2024-03-31 03:30:00" << -3600;
        // Sunday 27 October 2024, 02:00 to 03:00 comes twice.
        QTest::newRow("hour shown twice")
            << "2024-10-27 02:30:00" << QByteArray::fromHex("00300227100124") << "2024-10-27 03:30:00" << -3600;
        // The real time between the two is one hour, since the local clock jumps from 02:00 to
        // 03:00. The faces differ by two hours, and the faces count: -7200.
        QTest::newRow("across the change")
            << "2024-03-31 01:59:00" << QByteArray::fromHex("00590131030124") << "2024-03-31 03:59:00" << -7200;
    }
    void clockFaceInAZoneWithSummerTime()
    {
        QFETCH(QString, face);
        QFETCH(QByteArray, wire);
        QFETCH(QString, computer);
        QFETCH(int, offset);
        const QByteArray zone = qgetenv("TZ");
        // qgetenv() gives an empty value both for an unset variable and for one set to nothing, so
        // whether it was set is kept separately.
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Europe/Berlin");
        // A guard is needed because a failing QCOMPARE or QVERIFY returns from the function at
        // once; without it the Berlin zone would stay in force for later tests.
        const auto restore = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", zone);
            else
                qunsetenv("TZ");
        });

        // Read from the recorder: shown and compared as its face.
        ClockWire replied{};
        for (int i = 0; i < ClockBoxCount; ++i)
            replied[std::size_t(i)] = std::uint8_t(wire[i]);
        const std::optional<QDateTime> read = clockDateTime(replied);
        QVERIFY(read);
        QCOMPARE(dateTimeText(*read), face);
        // The computer's time is built as local time, so the rows use hours that exist in Berlin
        // on that night.
        const QDateTime pc = QDateTime::fromString(computer, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(pc.isValid());
        QCOMPARE(clockOffsetSeconds(*read, pc), qint64(offset));

        // Typed for clock --set: written as typed.
        const std::variant<ClockSetting, QString> parsed = parseClockSetting(face);
        const QString *refused = std::get_if<QString>(&parsed);
        // The message is read only when there is one, since refused is null after a successful
        // parse.
        QVERIFY2(!refused, refused ? qPrintable(*refused) : "");
        const std::variant<ClockWire, QString> sent = clockWireFor(std::get<ClockSetting>(parsed).time);
        QVERIFY(std::holds_alternative<ClockWire>(sent));
        const ClockWire clock = std::get<ClockWire>(sent);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(clock.data()), ClockBoxCount), wire);
    }

    void clockOffset_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("same") << 0 << "与电脑一致";
        QTest::newRow("ahead") << 5 << "比电脑快 5 秒";
        // Parts are split off from the largest down: 123 s is 2 minutes and 3 seconds. The sign
        // only chooses between fast and slow.
        QTest::newRow("behind") << -123 << "比电脑慢 2 分 3 秒";
        // 90000 s is 86400 + 3600; minutes and seconds are zero and left out.
        QTest::newRow("a day and an hour") << 90000 << "比电脑快 1 天 1 小时";
    }
    void clockOffset()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(offsetText(seconds), text);
        // Fractions of the computer's second do not count.
        const QDateTime pc(QDate(2024, 5, 1), QTime(8, 0, 0, 900));
        // The recorder's time falls on a whole second while the computer's has 900 ms more. For 5
        // the plain difference is 4.1 s, and the result must still be 5, so the fraction is
        // dropped before subtracting.
        QCOMPARE(clockOffsetSeconds(pc.addSecs(seconds).addMSecs(-900), pc), qint64(seconds));
    }

    void outputKinds_data()
    {
        QTest::addColumn<QString>("path");
        // Kept as an int so that a path with no known kind can have a value in the table too.
        QTest::addColumn<int>("kind"); // -1: none
        QTest::newRow("xls") << "/tmp/a.xls" << int(OutputKind::Workbook);
        QTest::newRow("XLS") << "A.XLS" << int(OutputKind::Workbook);
        QTest::newRow("csv") << "out/records.csv" << int(OutputKind::Csv);
        QTest::newRow("txt") << "memory.txt" << int(OutputKind::PageView);
        // The extension must match as a whole: xlsx is not taken for xls.
        QTest::newRow("xlsx") << "a.xlsx" << -1;
        QTest::newRow("none") << "records" << -1;
        QTest::newRow("dot only") << "records." << -1;
    }
    void outputKinds()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        const std::optional<OutputKind> found = outputKindOf(path);
        QCOMPARE(found ? int(*found) : -1, kind);
    }

    void outputFolder()
    {
        QTemporaryDir dir;
        // A result that tests true is a problem. The file need not exist yet, only its folder.
        QVERIFY(!outputFolderProblem(dir.filePath(QStringLiteral("a.xls"))));
        QVERIFY(outputFolderProblem(dir.filePath(QStringLiteral("missing/a.xls"))));
        // The path of an existing folder is refused as well, since no output file can be written
        // under that name.
        QVERIFY(outputFolderProblem(dir.path()));
    }

    // Where the port comes from: --port as given (a path made absolute),
    // --com and comm.set's number through ports.set, comm.set's rate unless
    // --baud; a comm.set that is needed and missing is a fault.
    void portChoice()
    {
        QTemporaryDir dir;
        CommonOptions options;
        options.dir = dir.path().toStdString();
        // Neither port nor rate is given, so comm.set is needed, and the folder is still empty.
        QVERIFY(std::holds_alternative<QString>(choosePort(options)));

        writeFile(dir.filePath(QStringLiteral("comm.set")), "3,9600\r\n");
        // Each line maps a port number to a device. comm.set names 3, so the first line applies;
        // the second is there for --com below.
        writeFile(dir.filePath(QStringLiteral("ports.set")), "3,\"/dev/ttyUSB7\"\r\n9,\"/dev/ttyACM0\"\r\n");
        std::variant<PortChoice, QString> chosen = choosePort(options);
        QVERIFY(std::holds_alternative<PortChoice>(chosen));
        QCOMPARE(std::get<PortChoice>(chosen).device, QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(std::get<PortChoice>(chosen).comPort, 3);
        QCOMPARE(std::get<PortChoice>(chosen).baud, 9600);

        // Both options win over comm.set, which still says 3 and 9600.
        options.com = 9;
        options.baud = 19200;
        chosen = choosePort(options);
        QCOMPARE(std::get<PortChoice>(chosen).device, QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(std::get<PortChoice>(chosen).baud, 19200);

        // 0 stands for "not given", so the port text decides from here on, and the number in the
        // result is 0.
        options.com = 0;
        options.port = "sub/tty";
        chosen = choosePort(options);
        // A relative path with a slash is resolved against the current folder, not against
        // options.dir.
        QCOMPARE(std::get<PortChoice>(chosen).device, QDir::current().absoluteFilePath(QStringLiteral("sub/tty")));
        QCOMPARE(std::get<PortChoice>(chosen).comPort, 0);
        options.port = "ttyUSB0";
        // A bare name without a slash is passed on unchanged.
        QCOMPARE(std::get<PortChoice>(choosePort(options)).device, QStringLiteral("ttyUSB0"));

        // With the port and the rate given, comm.set is not read at all.
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("comm.set"))));
        // The rate of 19200 set earlier is still in options, so nothing is left to look up in the
        // removed file.
        QVERIFY(std::holds_alternative<PortChoice>(choosePort(options)));
        // Taking the rate away makes comm.set necessary again, and its absence is a fault even
        // though the port is known.
        options.baud = 0;
        QVERIFY(std::holds_alternative<QString>(choosePort(options)));
    }
};

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(CliPartsTest)
#include "tst_parts.moc"
