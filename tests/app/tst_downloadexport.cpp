// "下载并导出" through the window against the recorder simulator over a real
// serial port (a pseudo-terminal): the files it writes are the files of the
// separate buttons, a stop writes none and frees the line, and a recorder
// that stops answering gives a message and no file.

#include "app/archivefeed.h"
#include "processing/archivesettings.h"
#include "processing/archivestore.h"
#include "records/panelrig.h"
#include "support/simprocess.h"
#include "ui/statuspanel.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QSignalSpy>

using namespace vetrel;
using namespace recordstest;

namespace {

constexpr int ReplyWait = 3000; // ms, a generous bound, not a target
constexpr RunTiming Paced{20, 400, 3};
constexpr int Records = 200; // 20 pages: many page joins inside records

} // namespace

class DownloadExportTest : public QObject {
    Q_OBJECT

    test::SimProcess m_sim;
    std::unique_ptr<test::ProgramFixture> f;

    PageDownload *pages() { return f->window().findChild<PageDownload *>(); }
    QPushButton *oneClick() { return f->find<QPushButton>(QStringLiteral("cmdDownloadExport")); }
    QString statusLine() { return f->window().statusPanel().statusLine()->text(); }

    // Every file the exports left in the program folder, by relative path.
    QStringList exportFiles()
    {
        QStringList found;
        QDirIterator it(f->dir().path(), {QStringLiteral("*.xls"), QStringLiteral("*.csv")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << f->dir().relativeFilePath(it.next());
        found.sort();
        return found;
    }

    void startProgram(const QStringList &options)
    {
        f.reset();
        m_sim.stop(ReplyWait);
        const QString pty = m_sim.start(QStringList{QStringLiteral("--clock"), QStringLiteral("2015-10-12T14:30:05"),
                                                    QStringLiteral("--interval"), QStringLiteral("0"),
                                                    QStringLiteral("--records"), QString::number(Records)} +
                                            options,
                                        ReplyWait);
        QVERIFY2(!pty.isEmpty(), qPrintable(m_sim.errorText()));
        f = std::make_unique<test::ProgramFixture>();
        f->setFile(QStringLiteral("ModSet.set"), "1,1,8,1\r\n"); // the simulator's 8 sensors
        const QString failure = f->startOnPort(pty);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        pages()->setTiming(Paced);
    }

    bool waitForOneClick(int ms = 40 * ReplyWait)
    {
        return QTest::qWaitFor([this] { return oneClick()->text() == QStringLiteral("下载并导出"); }, ms);
    }

    // The line is free again: a command of another panel goes out and is
    // answered.
    void lineIsFree()
    {
        QVERIFY(!f->link().lineHeld());
        f->find<QLineEdit>(QStringLiteral("txtRecPoint"))->clear();
        f->click(QStringLiteral("cmdPoint"));
        QTRY_VERIFY_WITH_TIMEOUT(!f->find<QLineEdit>(QStringLiteral("txtRecPoint"))->text().isEmpty(), ReplyWait);
    }

private slots:
    void init()
    {
        if (!test::SimProcess::available())
            QSKIP("the recorder simulator is not built (VETREL_SIM)");
    }
    void cleanup()
    {
        f.reset();
        m_sim.stop(ReplyWait);
    }

    // One click, with "同时导出CSV": the workbook and the CSV file byte for
    // byte those of "读取所有记录", "处理并导出EXCEL文件 " and "导出CSV" in
    // another program folder; one notice names both, and "打开文件夹" opens
    // their folder. The download goes into the archive once.
    void oneClick_writesTheFilesOfTheSeparateButtons()
    {
        startProgram({});
        if (QTest::currentTestFailed())
            return;
        QSignalSpy stored(&f->window().archiveFeed(), &ArchiveFeed::stored);
        f->find<QCheckBox>(QStringLiteral("chkAlsoCsv"))->setChecked(true);
        f->dialogs.answers.enqueue(MessageAnswer::Extra);
        // The notice stays open a while, as a person reads it: the factory
        // read of the archive must get its answer meanwhile.
        f->dialogs.whileShown = [](const Message &) { QTest::qWait(300); };
        f->click(QStringLiteral("cmdDownloadExport"));
        QCOMPARE(oneClick()->text(), QStringLiteral("停止"));
        QVERIFY(!f->find<QPushButton>(QStringLiteral("cmdToExcel"))->isEnabled());
        QVERIFY(waitForOneClick());
        QCOMPARE(f->find<QLineEdit>(QStringLiteral("txtRecord"))->text(), QString::number(Records));

        QCOMPARE(f->dialogs.shown.size(), 1);
        const Message &done = f->dialogs.shown[0];
        const QString data = f->dir().filePath(QStringLiteral("data"));
        QCOMPARE(done.text,
                 QStringLiteral("EXCEL数据表已成功生成，文件所在位置为%1\nCSV文件已成功生成，文件所在位置为%2")
                     .arg(QDir::toNativeSeparators(data + QStringLiteral("/10-12-14-30.xls")),
                          QDir::toNativeSeparators(data + QStringLiteral("/10-12-14-30.csv"))));
        QCOMPARE(done.extraButton, QStringLiteral("打开文件夹"));
        QCOMPARE(f->dialogs.openedFolders, QStringList{data});
        QCOMPARE(exportFiles(),
                 (QStringList{QStringLiteral("data/10-12-14-30.csv"), QStringLiteral("data/10-12-14-30.xls")}));
        QCOMPARE(f->window().records().recordCount(), Records);
        QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, ReplyWait);
        QTRY_VERIFY_WITH_TIMEOUT(statusLine().contains(QStringLiteral("已存入记录档案：%1 条记录").arg(Records)),
                                 ReplyWait);
        QTest::qWait(200);
        QCOMPARE(stored.size(), 1);
        {
            ArchiveLocation location;
            location.path = f->dir().filePath(ArchiveFileName);
            QString error;
            const auto archive = ArchiveStore::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            const QVector<ArchivedRecorder> recorders = archive->recorders(&error);
            QCOMPARE(recorders.size(), 1);
            QVERIFY(recorders[0].identity.factoryRead); // known by its factory number, not the address alone
            QCOMPARE(recorders[0].records, qint64(Records));
        }
        f->dialogs.whileShown = nullptr;
        const QByteArray workbook = f->file(QStringLiteral("data/10-12-14-30.xls"));
        const QByteArray csv = f->file(QStringLiteral("data/10-12-14-30.csv"));
        QVERIFY(!workbook.isEmpty());
        QCOMPARE(csv.count("\r\n"), Records + 1);

        startProgram({});
        if (QTest::currentTestFailed())
            return;
        f->click(QStringLiteral("cmdPoint"));
        QTRY_COMPARE_WITH_TIMEOUT(f->find<QLineEdit>(QStringLiteral("txtRecord"))->text(), QString::number(Records),
                                  ReplyWait);
        f->click(QStringLiteral("cmdReadAll"));
        QVERIFY(WindowRig::waitForEnd(pages(), 40 * ReplyWait));
        f->click(QStringLiteral("cmdToExcel"));
        f->click(QStringLiteral("cmdToCsv"));
        QCOMPARE(f->dialogs.shown.size(), 2);
        QVERIFY(f->file(QStringLiteral("data/10-12-14-30.xls")) == workbook);
        QVERIFY(f->file(QStringLiteral("data/10-12-14-30.csv")) == csv);
    }

    // Stopped before any page or in the middle of the pages: no file, the
    // line free, the status line says what was received.
    void stop_writesNothingAndFreesTheLine_data()
    {
        QTest::addColumn<int>("stopAtPage");     // 0: while the count and pointer are awaited
        QTest::addColumn<QString>("stopButton"); // its own, or the "停止" of the memory panels
        QTest::addColumn<QString>("status");
        const QString beforeAnyPage = QStringLiteral("下载并导出已停止；尚未收到任何一页；未写入文件");
        QTest::newRow("before any page") << 0 << QStringLiteral("cmdDownloadExport") << beforeAnyPage;
        QTest::newRow("before any page, 停止") << 0 << QStringLiteral("cmdStopGet") << beforeAnyPage;
        QTest::newRow("after page 3") << 3 << QStringLiteral("cmdDownloadExport")
                                      << QStringLiteral("读取已停止；已收到第1页到第3页，共3页；未写入文件");
    }
    void stop_writesNothingAndFreesTheLine()
    {
        QFETCH(int, stopAtPage);
        QFETCH(QString, stopButton);
        QFETCH(QString, status);
        // Before any page: the count and pointer reply comes late enough to
        // stop while it is awaited.
        startProgram(stopAtPage == 0 ? QStringList{QStringLiteral("--fault"), QStringLiteral("delay=300:1")}
                                     : QStringList{});
        if (QTest::currentTestFailed())
            return;
        QObject scope;
        connect(pages(), &PageDownload::pageReceived, &scope, [this, stopAtPage, stopButton](int page) {
            if (page == stopAtPage)
                f->click(stopButton);
        });
        f->click(QStringLiteral("cmdDownloadExport"));
        if (stopAtPage == 0)
            f->click(stopButton);
        QVERIFY(waitForOneClick());
        QVERIFY(!pages()->running());
        QCOMPARE(statusLine(), status);
        QVERIFY(f->dialogs.shown.isEmpty());
        QTest::qWait(500); // a late reply changes nothing
        QCOMPARE(exportFiles(), QStringList());
        QVERIFY(!f->window().views().progress->isVisible());
        lineIsFree();
    }

    // The recorder does not answer, or stops answering in the middle: the
    // run's message, no file, the line free.
    void failure_showsTheMessageAndWritesNothing_data()
    {
        QTest::addColumn<int>("endAtPage"); // 0: no reply from the start (every reply dropped)
        QTest::addColumn<QString>("message");
        QTest::newRow("no reply") << 0
                                  << QStringLiteral(
                                         "记录总数及指针没有应答（已重试3次），下载并导出已停止；尚未收到任何一页");
        QTest::newRow("simulator gone after page 2") << 2 << QStringLiteral("已收到第1页到第2页，共2页");
    }
    void failure_showsTheMessageAndWritesNothing()
    {
        QFETCH(int, endAtPage);
        QFETCH(QString, message);
        startProgram(endAtPage == 0 ? QStringList{QStringLiteral("--fault"), QStringLiteral("drop")} : QStringList{});
        if (QTest::currentTestFailed())
            return;
        QObject scope;
        connect(pages(), &PageDownload::pageReceived, &scope, [this, endAtPage](int page) {
            if (page == endAtPage)
                m_sim.stop(ReplyWait);
        });
        f->click(QStringLiteral("cmdDownloadExport"));
        QVERIFY(waitForOneClick());
        QCOMPARE(f->dialogs.shown.size(), 1);
        QVERIFY2(f->dialogs.shown[0].text.contains(message), qPrintable(f->dialogs.shown[0].text));
        QVERIFY(f->dialogs.shown[0].extraButton.isEmpty());
        QVERIFY2(statusLine().endsWith(QStringLiteral("；未写入文件")), qPrintable(statusLine()));
        QCOMPARE(exportFiles(), QStringList());
        QVERIFY(!f->link().lineHeld());
        QVERIFY(!f->window().views().progress->isVisible());
    }
};

QTEST_MAIN(DownloadExportTest)
#include "tst_downloadexport.moc"
