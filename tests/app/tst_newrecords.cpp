// "下载新记录" in the window against the simulator's engine: the pages it
// asks for, what the page view and the archive get, and a cleared memory.

#include "app/archivefeed.h"
#include "app/newrecordsdownload.h"
#include "processing/archivesettings.h"
#include "processing/archivestore.h"
#include "records/countpointer.h"
#include "records/newrecords.h"
#include "records/panelrig.h"
#include "ui/statuspanel.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace vetrel;
using namespace recordstest;

class NewRecordsWindowTest : public QObject {
    Q_OBJECT

    static constexpr int Records = 40; // 25 bytes each: the pointer 1000 lies in page 4

    std::unique_ptr<WindowRig> rig;

    // Clicks "下载新记录" and waits until its download is in the archive;
    // the pages it asked for, in order.
    QList<int> downloadNew(QString *stored)
    {
        QSignalSpy spy(&rig->f.window().archiveFeed(), &ArchiveFeed::stored);
        const qsizetype before = rig->device->written.size();
        rig->click(QStringLiteral("cmdDownloadNew"));
        if (!spy.wait(30000))
            return {};
        *stored = spy.last().at(0).toString();
        QList<int> pages;
        for (qsizetype k = before; k < rig->device->written.size(); ++k) {
            const QByteArray &frame = rig->device->written[k];
            if (frame.size() == 8 && (quint8(frame[1]) == 0x05 || quint8(frame[1]) == 0x07))
                pages << quint8(frame[2]) + (quint8(frame[1]) == 0x07 ? 257 : 1);
        }
        return pages;
    }
    void takeRecords(int n)
    {
        for (int k = 0; k < n; ++k)
            rig->engine->recorder().takeRecord();
    }
    qint64 archivedRecords()
    {
        ArchiveLocation location;
        location.path = rig->f.dir().filePath(ArchiveFileName);
        QString error;
        const auto store = ArchiveStore::open(location, &error);
        const QVector<ArchivedRecorder> recorders = store ? store->recorders(&error) : QVector<ArchivedRecorder>{};
        return recorders.size() == 1 ? recorders[0].records : -1;
    }
    static QList<int> pageRange(int first, int last)
    {
        QList<int> pages;
        for (int p = first; p <= last; ++p)
            pages << p;
        return pages;
    }

private slots:
    void init()
    {
        rig = std::make_unique<WindowRig>();
        QVERIFY(rig->start());
        rig->serve(memoryConfig(Records));
    }
    void cleanup() { rig.reset(); }

    // The first time the archive knows no download: the whole memory. Then
    // the pages from the earlier pointer's one to the current pointer's;
    // the page view holds the new records alone, the archive each record
    // once, the status line says how many were new.
    void downloadNew_readsOnlyThePagesSinceTheLastDownload()
    {
        QVERIFY(rig->button(QStringLiteral("cmdDownloadNew")));
        QCOMPARE(rig->button(QStringLiteral("cmdDownloadNew"))->text(), QStringLiteral("下载新记录"));
        QSignalSpy notices(rig->f.window().findChild<NewRecordsDownload *>(), &NewRecordsDownload::notice);
        QString stored;
        QCOMPARE(downloadNew(&stored), pageRange(1, 5));
        QCOMPARE(stored, QStringLiteral("已存入记录档案：%1 条记录，其中新记录 %1 条").arg(Records));
        QVERIFY(!notices.isEmpty());
        QVERIFY2(notices.last().at(0).toString().contains(QStringLiteral("读取全部记录")),
                 qPrintable(notices.last().at(0).toString()));

        // 30 records: the pointer moves to 1750, in page 7.
        takeRecords(30);
        QCOMPARE(downloadNew(&stored), pageRange(4, 7));
        QVERIFY2(stored.contains(QStringLiteral("其中新记录 30 条")), qPrintable(stored));
        // The status line, its tooltip whole however narrow the window.
        QCOMPARE(rig->f.find<QLabel>(QStringLiteral("lblCommandStatus"))->toolTip(),
                 QStringLiteral("下载新记录：新记录 30 条，已读取第 4 页到第 7 页，已存入记录档案"));
        QCOMPARE(rig->pageView(), newRecordsView(expectedPages(rig->memory(), 4, 7), 1000 % 256));
        QCOMPARE(archivedRecords(), qint64(Records + 30));
        QCOMPARE(rig->text(QStringLiteral("txtRecord")), QStringLiteral("70"));
        QVERIFY(rig->f.dialogs.shown.isEmpty());

        QCOMPARE(downloadNew(&stored), QList<int>{7});
        QVERIFY2(stored.contains(QStringLiteral("其中新记录 0 条")), qPrintable(stored));
        QVERIFY(rig->button(QStringLiteral("cmdDownloadNew"))->isEnabled());
    }

    // A count and pointer reply that fails its CRC is no count: here the
    // line zeroed it, which read as an empty memory. Nothing is planned
    // from it, and the status line says the reply was bad.
    void downloadNew_damagedCountPointerReply_isNotTaken()
    {
        QString stored;
        QCOMPARE(downloadNew(&stored), pageRange(1, 5));
        takeRecords(30);
        const QByteArray countRequest = countPointerReadCommand().request.buffer;
        rig->hold = [this, countRequest](const QByteArray &request, const QByteArray &reply) {
            if (request != countRequest)
                return 0;
            QByteArray damaged = reply;
            damaged.replace(3, 4, QByteArray(4, '\0'));
            QTimer::singleShot(0, rig->device, [this, damaged] { rig->device->inject(damaged); });
            return -1;
        };
        QSignalSpy notices(rig->f.window().findChild<NewRecordsDownload *>(), &NewRecordsDownload::notice);
        const qsizetype before = rig->device->written.size();
        rig->click(QStringLiteral("cmdDownloadNew"));
        QVERIFY(notices.wait(5000));
        QCOMPARE(notices.last().at(0).toString(),
                 QStringLiteral("下载新记录：记录总数及记录指针的应答有误（应答校验错误）"));
        QTest::qWait(100);
        QCOMPARE(rig->device->written.size(), before + 1); // the count and pointer read alone
        QCOMPARE(archivedRecords(), qint64(Records));
    }

    // From its count read to its last page "下载新记录" holds the line: a
    // command clicked while it waits for the factory reply is refused, as
    // during any run, instead of taking that reply for its own; the
    // download is then filed under the recorder the factory read names.
    void downloadNew_holdsTheLineBetweenItsSteps()
    {
        QString stored;
        QCOMPARE(downloadNew(&stored), pageRange(1, 5));
        takeRecords(30);
        QByteArray factoryReply;
        rig->hold = [&factoryReply](const QByteArray &request, const QByteArray &reply) {
            if (request.size() < 3 || quint8(request[1]) != 0x25 || quint8(request[2]) != 0x04)
                return 0;
            factoryReply = reply;
            return -1;
        };
        QSignalSpy storedSpy(&rig->f.window().archiveFeed(), &ArchiveFeed::stored);
        rig->click(QStringLiteral("cmdDownloadNew"));
        QTRY_VERIFY(!factoryReply.isEmpty());
        const qsizetype before = rig->device->written.size();
        rig->click(QStringLiteral("cmdTimeRead"));
        QCOMPARE(rig->device->written.size(), before);
        QCOMPARE(rig->f.dialogs.texts(), QStringList{lineBusyText()});

        rig->hold = {};
        rig->device->inject(factoryReply);
        QVERIFY(storedSpy.wait(30000));
        QVERIFY2(storedSpy.last().at(0).toString().contains(QStringLiteral("其中新记录 30 条")),
                 qPrintable(storedSpy.last().at(0).toString()));
        QCOMPARE(archivedRecords(), qint64(Records + 30)); // one recorder: the factory read's
        // And the line is free again: the clock read goes out.
        rig->click(QStringLiteral("cmdTimeRead"));
        QCOMPARE(rig->device->written.last().left(4), QByteArray::fromHex("FA250100"));
        QCOMPARE(rig->f.dialogs.texts(), QStringList{lineBusyText()});
    }

    // "停止" before the pages, while the count and pointer or the factory
    // reply is awaited, ends the download there: no page is asked for when
    // the reply still comes, nothing goes into the archive, the line is
    // free, and the status line says it stopped.
    void downloadNew_stoppedBeforeThePages_data()
    {
        QTest::addColumn<int>("heldItem"); // the parameter item whose reply is held back
        QTest::newRow("count and pointer awaited") << 0x06;
        QTest::newRow("factory reply awaited") << 0x04;
    }
    void downloadNew_stoppedBeforeThePages()
    {
        QFETCH(int, heldItem);
        QString stored;
        QCOMPARE(downloadNew(&stored), pageRange(1, 5));
        takeRecords(30);
        QByteArray heldReply;
        rig->hold = [&heldReply, heldItem](const QByteArray &request, const QByteArray &reply) {
            if (request.size() < 3 || quint8(request[1]) != 0x25 || quint8(request[2]) != heldItem)
                return 0;
            heldReply = reply;
            return -1;
        };
        QSignalSpy storedSpy(&rig->f.window().archiveFeed(), &ArchiveFeed::stored);
        const qsizetype before = rig->device->written.size();
        rig->click(QStringLiteral("cmdDownloadNew"));
        QTRY_VERIFY(!heldReply.isEmpty());
        rig->click(QStringLiteral("cmdStopGet"));
        const QString status = rig->f.window().statusPanel().statusLine()->text();

        rig->hold = {};
        rig->device->inject(heldReply);
        QTest::qWait(2000); // past the step's own time-out
        QStringList asked;
        for (qsizetype k = before; k < rig->device->written.size(); ++k)
            asked << QString::fromLatin1(rig->device->written[k].left(3).toHex(' '));
        QStringList expected{QStringLiteral("fa 25 06")};
        if (heldItem == 0x04)
            expected << QStringLiteral("fa 25 04");
        QCOMPARE(asked, expected);
        QCOMPARE(storedSpy.count(), 0);
        QCOMPARE(archivedRecords(), qint64(Records));
        QCOMPARE(status, QStringLiteral("下载新记录已停止；尚未收到任何一页"));
        QVERIFY(!rig->f.link().lineHeld());
        QVERIFY(rig->f.dialogs.shown.isEmpty());
    }

    // Cleared with fewer records, or cleared and filled past the earlier
    // pointer: the whole memory is read and the archive keeps both periods.
    void downloadNew_clearedMemory_readsItWhole_data()
    {
        QTest::addColumn<int>("refill");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QList<int>>("asked");
        QTest::newRow("count went down") << 10 << 2 << pageRange(1, 2);
        // Pages 4 and 5 look like a sequel until their start is found
        // missing from the archive.
        QTest::newRow("filled past the pointer") << Records + 5 << 5 << pageRange(4, 5) + pageRange(1, 5);
    }
    void downloadNew_clearedMemory_readsItWhole()
    {
        QFETCH(int, refill);
        QFETCH(int, pages);
        QFETCH(QList<int>, asked);
        QString stored;
        QCOMPARE(downloadNew(&stored), pageRange(1, 5));
        rig->engine->receive(countPointerClearCommand().request.buffer.left(CountPointerWriteFrameLength));
        QCOMPARE(rig->engine->recorder().recordCount(), 0);
        takeRecords(refill);
        QCOMPARE(downloadNew(&stored), asked);
        QVERIFY2(stored.contains(QStringLiteral("其中新记录 %1 条").arg(refill)), qPrintable(stored));
        QCOMPARE(archivedRecords(), qint64(Records + refill));
        QCOMPARE(rig->pageView(), expectedPages(rig->memory(), 1, pages));
    }
};

QTEST_MAIN(NewRecordsWindowTest)
#include "tst_newrecords.moc"
