// The window's read-all goes into the record archive of the program folder,
// the recorder named by the factory read that follows it.

#include "app/archivefeed.h"
#include "device/factoryframes.h"
#include "device/parametercommand.h"
#include "link/frame.h"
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

    // A factory reply that fails its CRC names no recorder: the download
    // goes in under the address alone, never under the garbled number.
    void readAll_badFactoryReply_storesByAddress()
    {
        QVERIFY(rig->start());
        const sim::RecorderConfig config = memoryConfig(40);
        rig->serve(config);
        const QByteArray factoryRequest = linkRequest(FactoryRead).buffer;
        const auto served = rig->device->responder;
        rig->device->responder = [served, factoryRequest, &config](const QByteArray &request) {
            if (request != factoryRequest)
                return served(request);
            // The recorder's answer with a bit of the number lost on the line.
            QByteArray reply;
            reply.append(char(config.address)).append(char(0x25)).append(char(0x07));
            reply.append(char(config.factoryYear)).append(char(config.factoryMonth)).append(char(config.factoryDay));
            reply.append(char(config.factoryNumber >> 8)).append(char(config.factoryNumber & 0xFF));
            reply.append(2, '\0');
            putCrc(reply, int(reply.size()) - 1);
            reply[7] = char(reply[7] ^ 0x40);
            return reply;
        };
        QSignalSpy stored(&rig->f.window().archiveFeed(), &ArchiveFeed::stored);
        QVERIFY(readAll());
        QVERIFY(stored.wait(5000));
        const QVector<ArchivedRecorder> recorders = archived();
        QCOMPARE(recorders.size(), 1);
        QVERIFY2(!recorders[0].identity.factoryRead, qPrintable(recorders[0].identity.displayText()));
        QCOMPARE(recorders[0].identity.address, int(config.address));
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
