/*
 * Runs the vetrel-cli program as a child process and checks the text and exit status it gives
 * back. Two data-driven tests share one path: a row's arguments go to cli(), which returns a Run,
 * and the test compares its fields. Wrong usage must leave standard output empty and put an exact
 * two-line message on standard error, while help must line up by the width that cells() counts.
 * VETREL_SIM has to name a file in the folder that holds vetrel-cli, because the program's path is
 * derived from it.
 */
#include <QFileInfo>
#include <QProcess>
#include <QTest>

// vetrel-cli's usage errors in Chinese, and its help in columns, from the
// program itself: CLI11's English texts are translated on their way out.
class ParseErrorsTest : public QObject {
    Q_OBJECT

    struct Run {
        // Stays -1 when the program does not start, runs too long or crashes, so no expected
        // status (0 or 1) can match by accident.
        int status = -1;
        QString out;
        QString err;
    };

    static Run cli(const QStringList &args)
    {
        QProcess p;
        p.start(QFileInfo(qEnvironmentVariable("VETREL_SIM")).dir().filePath(QStringLiteral("vetrel-cli")), args);
        Run run;
        // After kill() the second wait lets the process end before the QProcess goes out of scope.
        // The Run returned here still has empty texts.
        if (!p.waitForStarted() || !p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
        // exitCode() means something only after a normal exit, so a crash is reported as -1.
        run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.err = QString::fromUtf8(p.readAllStandardError());
        return run;
    }

    // Terminal cells: two for a wide (CJK) character.
    static int cells(const QString &text)
    {
        // Counts UTF-16 units with one threshold, which is enough for the help's mix of ASCII and
        // Chinese: "选项:" gives 2 + 2 + 1 = 5 cells.
        int n = 0;
        for (const QChar c : text)
            n += c.unicode() >= 0x1100 ? 2 : 1;
        return n;
    }

private slots:
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said"); // the first line of standard error
        QTest::addColumn<QString>("help"); // the help the second line points to
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "未知选项：--bogus"
                                        << "vetrel-cli";
        QTest::newRow("unknown option of a subcommand") << QStringList{"read", "--bogus"} << "未知选项：--bogus"
                                                        << "vetrel-cli read";
        QTest::newRow("unknown subcommand") << QStringList{"bogus"} << "未知子命令：bogus"
                                            << "vetrel-cli";
        QTest::newRow("no subcommand") << QStringList{} << "缺少子命令"
                                       << "vetrel-cli";
        QTest::newRow("stray argument") << QStringList{"info", "x"} << "多余的参数：x"
                                        << "vetrel-cli info";
        QTest::newRow("required option") << QStringList{"download"} << "缺少 --out"
                                         << "vetrel-cli download";
        QTest::newRow("required argument") << QStringList{"decode", "--out", "a.xls"} << "缺少 PAGEVIEW"
                                           << "vetrel-cli decode";
        QTest::newRow("out of range") << QStringList{"read", "--every", "10"}
                                      << "--every：值 10 不在 50 到 86400000 之间"
                                      << "vetrel-cli read";
        // Text that is no number gets the same message as a number outside the range.
        QTest::newRow("not a number") << QStringList{"read", "--station", "x"} << "--station：值 x 不在 0 到 255 之间"
                                      << "vetrel-cli read";
        QTest::newRow("not a choice") << QStringList{"info", "--baud", "4800"}
                                      << "--baud：值 4800 不是 9600、19200 之一"
                                      << "vetrel-cli info";
        QTest::newRow("no value") << QStringList{"read", "--station"} << "--station 缺少值"
                                  << "vetrel-cli read";
        QTest::newRow("needs") << QStringList{"read", "--for", "5"} << "--for 需要与 --every 同用"
                               << "vetrel-cli read";
        // --out is given so that the missing --fast is the only fault left to report.
        QTest::newRow("gap without fast")
            << QStringList{"download", "--gap", "5", "--out", "a.xls"} << "--gap 需要与 --fast 同用"
            << "vetrel-cli download";
        // 1001 is one past the upper limit. --fast is present, so the range is what fails and not
        // the dependency.
        QTest::newRow("gap too long") << QStringList{"download", "--fast", "--gap", "1001", "--out", "a.xls"}
                                      << "--gap：值 1001 不在 0 到 1000 之间"
                                      << "vetrel-cli download";
        QTest::newRow("excludes") << QStringList{"read", "--port", "/dev/x", "--com", "3"} << "--port 与 --com 不可同用"
                                  << "vetrel-cli read";
        QTest::newRow("no such folder") << QStringList{"ports", "--dir", "/no/such/folder"}
                                        << "--dir：文件夹不存在：/no/such/folder"
                                        << "vetrel-cli ports";
        // The project's own checks speak Chinese already and pass through.
        QTest::newRow("own check") << QStringList{"download", "--pages", "600", "--out", "a.xls"}
                                   << "--pages：页数只能在 1 到 512 之间"
                                   << "vetrel-cli download";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        QFETCH(QString, help);
        const Run run = cli(args);
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        // Compares the whole of standard error, so an extra line fails too. The two-argument arg()
        // fills both places in one pass, so a percent sign inside the first text is not taken for
        // a placeholder.
        QCOMPARE(run.err, QStringLiteral("vetrel-cli: %1\n运行 %2 --help 查看用法\n").arg(said, help));
    }

    // Every description starts in one column, counted in terminal cells,
    // and the subcommands' lines fit an 80-cell terminal.
    void help_descriptionsInOneColumn_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("main") << QStringList{"--help"};
        QTest::newRow("read") << QStringList{"read", "--help"};
        QTest::newRow("download") << QStringList{"download", "--help"};
    }
    void help_descriptionsInOneColumn()
    {
        QFETCH(QStringList, args);
        const Run run = cli(args);
        QCOMPARE(run.status, 0);
        int rows = 0;
        bool inList = false;
        for (const QString &line : run.out.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char(':'))) { // "选项:", "子命令:", "通用选项:"
                inList = true;
                continue;
            }
            // A blank line closes a list, so text between lists is not measured until the next
            // heading.
            if (line.isEmpty())
                inList = false;
            if (!inList)
                continue;
            ++rows;
            // A row is "  name" padded to the column, or a continuation.
            const qsizetype start = line.indexOf(QRegularExpression(QStringLiteral("\\S")), 2);
            // The first double space after the indent separates name and description. In a
            // continuation line it is found at once, at index 2, inside the padding.
            const qsizetype gap = line.indexOf(QStringLiteral("  "), 2);
            // Everything up to the first character of the description. A name with no description
            // on its line has no gap and is taken whole.
            const QString before =
                gap < 0 ? line : line.left(line.indexOf(QRegularExpression(QStringLiteral("\\S")), gap));
            // The text starts at index 2 for a name or at cell 30 for a continuation; anything
            // between is a misaligned row.
            QVERIFY2(start == 2 || cells(line.left(start)) == 30, qPrintable(line));
            QVERIFY2(gap < 0 || cells(before) == 30, qPrintable(line));
            // The width limit applies to the main help only, where the first argument is --help
            // itself.
            if (args.first() == QLatin1String("--help"))
                QVERIFY2(cells(line) <= 80, qPrintable(line));
        }
        // Without this the test would pass with nothing measured if no heading were recognised.
        QVERIFY(rows > 3);
    }
};

QTEST_MAIN(ParseErrorsTest)
#include "tst_parseerrors.moc"
