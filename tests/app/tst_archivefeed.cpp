// The window's read-all goes into the record archive of the program folder,
// the recorder named by the factory read that follows it.

#include "app/archivefeed.h"
#include "device/factoryframes.h"
#include "device/parametercommand.h"
#include "processing/archivesettings.h"
#include "processing/archivestore.h"
#include "records/panelrig.h"

#include <QSignalSpy>
#include <QTest>

using namespace vetrel;
using namespace recordstest;

class ArchiveFeedTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowRig> rig;

    bool readAll()
    {
        if (!rig->readCountAndPointer())
            return false;
        rig->click(QStringLiteral("cmdReadAll"));
        return WindowRig::waitForEnd(rig->pages(), 30000);
    }
    QVector<ArchivedRecorder> archived()
    {
        ArchiveLocation location;
        location.path = rig->f.dir().filePath(ArchiveFileName);
        QString error;
        const auto store = ArchiveStore::open(location, &error);
        if (!store)
            qWarning("%s", qPrintable(error));
        return store ? store->recorders(&error) : QVector<ArchivedRecorder>{};
    }

private slots:
    void init() { rig = std::make_unique<WindowRig>(); }
    void cleanup() { rig.reset(); }

    // Two read-alls of one memory: every record once, two downloads, the
    // recorder known by its factory number and date.
    void readAll_storesOnceUnderTheFactoryIdentity()
    {
        constexpr int Records = 300;
        QVERIFY(rig->start());
        rig->serve(memoryConfig(Records));
        QSignalSpy stored(&rig->f.window().archiveFeed(), &ArchiveFeed::stored);
        QVERIFY(readAll());
        QVERIFY(stored.wait(5000));
        QCOMPARE(stored.last().at(0).toString(),
                 QStringLiteral("已存入记录档案：%1 条记录，其中新记录 %1 条").arg(Records));
        QVERIFY(readAll());
        QVERIFY(stored.wait(5000));
        QCOMPARE(stored.last().at(0).toString(),
                 QStringLiteral("已存入记录档案：%1 条记录，其中新记录 0 条").arg(Records));
        QVERIFY(rig->f.dialogs.shown.isEmpty());

        const QVector<ArchivedRecorder> recorders = archived();
        QCOMPARE(recorders.size(), 1);
        const sim::RecorderConfig config = memoryConfig(Records);
        QVERIFY(recorders[0].identity.factoryRead);
        QCOMPARE(recorders[0].identity.address, int(config.address));
        QCOMPARE(recorders[0].records, qint64(Records));
        QCOMPARE(recorders[0].downloads, qint64(2));
    }

    // The page view keeps what was read before the read-all (a page read by
    // hand, an earlier read-all); the archive gets the read-all's pages
    // alone, so the count's bound keeps every record of this download.
    void readAll_afterEarlierPages_storesEveryRecordOfTheRun_data()
    {
        QTest::addColumn<bool>("byHand");
        QTest::addColumn<int>("added");
        QTest::newRow("page 1 read by hand") << true << 0;
        QTest::newRow("an earlier read-all, 10 records since") << false << 10;
    }
    void readAll_afterEarlierPages_storesEveryRecordOfTheRun()
    {
        QFETCH(bool, byHand);
        QFETCH(int, added);
        constexpr int Records = 300;
        QVERIFY(rig->start());
        rig->serve(memoryConfig(Records));
        QSignalSpy stored(&rig->f.window().archiveFeed(), &ArchiveFeed::stored);
        if (byHand) {
            rig->click(QStringLiteral("cmdReadFirstPage"));
            QVERIFY(QTest::qWaitFor([this] { return !rig->pageView().isEmpty(); }, 5000));
        } else {
            QVERIFY(readAll());
            QVERIFY(stored.wait(5000));
        }
        for (int k = 0; k < added; ++k)
            rig->engine->recorder().takeRecord();
        QVERIFY(readAll());
        QVERIFY(stored.wait(5000));
        const int total = Records + added;
        QCOMPARE(stored.last().at(0).toString(),
                 QStringLiteral("已存入记录档案：%1 条记录，其中新记录 %2 条").arg(total).arg(byHand ? total : added));
        const QVector<ArchivedRecorder> recorders = archived();
        QCOMPARE(recorders.size(), 1);
        QCOMPARE(recorders[0].records, qint64(total));
    }

    // No answer to the factory read: the address alone names the recorder,
    // and the archive marks it so.
    void readAll_withoutFactoryAnswer_storesByAddress()
    {
        QVERIFY(rig->start());
        rig->serve(memoryConfig(40));
        const QByteArray factoryRequest = linkRequest(FactoryRead).buffer;
        rig->hold = [factoryRequest](const QByteArray &request, const QByteArray &) {
            return request == factoryRequest ? -1 : 0;
        };
        QSignalSpy stored(&rig->f.window().archiveFeed(), &ArchiveFeed::stored);
        QVERIFY(readAll());
        QVERIFY(stored.wait(5000));
        QVERIFY2(stored.last().at(0).toString().contains(QStringLiteral("仅以地址")),
                 qPrintable(stored.last().at(0).toString()));
        const QVector<ArchivedRecorder> recorders = archived();
        QCOMPARE(recorders.size(), 1);
        QVERIFY(!recorders[0].identity.factoryRead);
        QCOMPARE(recorders[0].records, qint64(40));
    }

    // The factory read after the pages holds the line: a command clicked
    // before its answer would take that answer for a bad reply to itself,
    // and the download would be filed by the address alone, as another
    // recorder. The line is free again once it is filed.
    void readAll_factoryReadHoldsTheLine()
    {
        QVERIFY(rig->start());
        rig->serve(memoryConfig(40));
        const QByteArray factoryRequest = linkRequest(FactoryRead).buffer;
        QByteArray factoryReply;
        rig->hold = [&factoryReply, factoryRequest](const QByteArray &request, const QByteArray &reply) {
            if (request != factoryRequest)
                return 0;
            factoryReply = reply;
            return -1;
        };
        QSignalSpy stored(&rig->f.window().archiveFeed(), &ArchiveFeed::stored);
        QVERIFY(readAll());
        QTRY_VERIFY(!factoryReply.isEmpty());
        const qsizetype before = rig->device->written.size();
        rig->click(QStringLiteral("cmdTimeRead"));
        QCOMPARE(rig->device->written.size(), before);
        QCOMPARE(rig->f.dialogs.texts(), QStringList{lineBusyText()});

        rig->hold = {};
        rig->device->inject(factoryReply);
        QTRY_COMPARE(stored.count(), 1);
        const QVector<ArchivedRecorder> recorders = archived();
        QCOMPARE(recorders.size(), 1);
        QVERIFY(recorders[0].identity.factoryRead);
        QCOMPARE(recorders[0].records, qint64(40));
        rig->click(QStringLiteral("cmdTimeRead"));
        QCOMPARE(rig->device->written.last().left(4), QByteArray::fromHex("FA250100"));
    }

    // A memory filled past the first bank: the pointer reads in 16 bits and
    // the read-all goes on while the count says more. The last record
    // begins in page 399 and ends in page 400; it is read whole.
    void readAll_pastTheFirstBank_readsTheLastRecordWhole()
    {
        constexpr int Records = 4086;
        QVERIFY(rig->start());
        rig->serve(memoryConfig(Records));
        QSignalSpy stored(&rig->f.window().archiveFeed(), &ArchiveFeed::stored);
        QVERIFY(readAll());
        QCOMPARE(rig->pages()->lastItem(), 400);
        QVERIFY(stored.wait(5000));
        QCOMPARE(stored.last().at(0).toString(),
                 QStringLiteral("已存入记录档案：%1 条记录，其中新记录 %1 条").arg(Records));
    }

    // A factory reply that fails its CRC names no recorder: the download is
    // filed by the address, as without an answer, never under a number the
    // line garbled.
    void readAll_damagedFactoryReply_isNotTaken()
    {
        QVERIFY(rig->start());
        rig->serve(memoryConfig(40));
        const QByteArray factoryRequest = linkRequest(FactoryRead).buffer;
        rig->hold = [this, factoryRequest](const QByteArray &request, const QByteArray &reply) {
            if (request != factoryRequest)
                return 0;
            QByteArray damaged = reply;
            damaged[7] = char(damaged[7] ^ 0x01); // the factory number's low byte
            QTimer::singleShot(0, rig->device, [this, damaged] { rig->device->inject(damaged); });
            return -1;
        };
        QSignalSpy stored(&rig->f.window().archiveFeed(), &ArchiveFeed::stored);
        QVERIFY(readAll());
        QVERIFY(stored.wait(5000));
        const QVector<ArchivedRecorder> recorders = archived();
        QCOMPARE(recorders.size(), 1);
        QVERIFY(!recorders[0].identity.factoryRead);
        QCOMPARE(recorders[0].records, qint64(40));
    }

    // An archive that cannot be opened: its message is shown, and the
    // downloaded memory stays for the exports.
    void readAll_archiveFails_saysSoAndKeepsTheMemory()
    {
        QVERIFY(rig->start());
        QVERIFY(rig->f.dir().mkdir(ArchiveFileName));
        rig->serve(memoryConfig(40));
        QSignalSpy failed(&rig->f.window().archiveFeed(), &ArchiveFeed::failed);
        QVERIFY(readAll());
        QVERIFY(failed.wait(5000));
        QCOMPARE(rig->f.dialogs.shown.size(), 1);
        QVERIFY2(rig->f.dialogs.shown[0].text.contains(ArchiveFileName), qPrintable(rig->f.dialogs.shown[0].text));
        QVERIFY(!rig->pageView().isEmpty());
    }
};

QTEST_MAIN(ArchiveFeedTest)
#include "tst_archivefeed.moc"
