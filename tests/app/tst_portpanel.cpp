#include "app/portpanel.h"
#include "support/programfixture.h"
#include "ui/lampstack.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

using namespace vetrel;
using vetrel::test::ProgramFixture;

class PortPanelTest : public QObject {
    Q_OBJECT

    static void choose(ProgramFixture &f, int entry)
    {
        auto *combo = f.find<QComboBox>("Combo1");
        combo->setCurrentIndex(entry);
        emit combo->activated(entry);
    }

private slots:
    void choosingPort_reopensWithoutSaving()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        f.link().transport().setRThreshold(12);
        f.window().session().setPortReady(false);
        choose(f, 6); // COM7
        QVERIFY(f.transport().portOpen());
        QCOMPARE(f.transport().commPort(), 7);
        QCOMPARE(f.device().openedName, QStringLiteral("/dev/ttyS6"));
        QCOMPARE(f.transport().rThreshold(), 1);
        QVERIFY(f.window().session().portReady());
        QCOMPARE(f.file("comm.set"), QByteArray("4,19200\r\n"));
        QVERIFY(f.dialogs.shown.isEmpty());

        f.click("cmdCom");
        QCOMPARE(f.file("comm.set"), QByteArray("7,19200\r\n"));
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("串口设置保存成功")});
        QCOMPARE(f.dialogs.shown.first().icon, MessageIcon::None);
    }

    void save_data()
    {
        QTest::addColumn<int>("portEntry");
        QTest::addColumn<QString>("baudText"); // typed into Combo2, or an entry's text
        QTest::addColumn<int>("baudEntry");    // -1 = typed
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("settings");
        QTest::newRow("COM3 at 19200") << 2 << "19200" << 1 << QByteArray("3,19200\r\n") << "19200,N,8,1";
        QTest::newRow("9600 entry") << 0 << "9600" << 0 << QByteArray("1,9600\r\n") << "9600,N,8,1";
        QTest::newRow("typed 4800 saves 9600") << 4 << "4800" << -1 << QByteArray("5,9600\r\n") << "9600,N,8,1";
        QTest::newRow("COM25") << 24 << "19200" << 1 << QByteArray("25,19200\r\n") << "19200,N,8,1";
    }
    void save()
    {
        QFETCH(int, portEntry);
        QFETCH(QString, baudText);
        QFETCH(int, baudEntry);
        QFETCH(QByteArray, record);
        QFETCH(QString, settings);
        ProgramFixture f;
        QVERIFY(f.start());
        f.find<QComboBox>("Combo1")->setCurrentIndex(portEntry);
        auto *baud = f.find<QComboBox>("Combo2");
        if (baudEntry >= 0)
            baud->setCurrentIndex(baudEntry);
        else
            baud->setEditText(baudText);
        f.click("cmdCom");
        QCOMPARE(f.file("comm.set"), record);
        QCOMPARE(f.transport().settings(), settings);
        QCOMPARE(f.device().openedLine.baudRate, settings.section(',', 0, 0).toInt());
        QVERIFY(f.transport().portOpen());
    }

    void save_portThatDoesNotOpenStillSaves()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        f.device().refuseOpen = true;
        f.find<QComboBox>("Combo1")->setCurrentIndex(8);
        f.click("cmdCom");
        QCOMPARE(f.file("comm.set"), QByteArray("9,19200\r\n"));
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("串口设置保存成功")});
        QVERIFY(!f.transport().portOpen());
        QVERIFY(f.find<QLabel>("lblPortStatus")->text().contains(QStringLiteral("Permission denied")));
    }

    void save_fileThatCannotBeWrittenIsReported()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        f.removeFile("comm.set");
        QVERIFY(f.dir().mkdir("comm.set")); // a folder in the file's place
        f.click("cmdCom");
        QCOMPARE(f.dialogs.shown.size(), 1);
        QVERIFY(f.dialogs.shown.first().text.startsWith(QStringLiteral("串口设置保存失败")));
        QCOMPARE(f.dialogs.shown.first().icon, MessageIcon::Warning);
    }

    void typedPortName_selectsNoEntry()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        auto *combo = f.find<QComboBox>("Combo1");
        combo->setEditText(QStringLiteral("COM9"));
        QCOMPARE(selectedEntry(combo), -1);
        // No entry: the control keeps its previous port number.
        f.click("cmdCom");
        QCOMPARE(f.file("comm.set"), QByteArray("4,19200\r\n"));
    }

    void pulledOutDevice_nextCommandShowsNotConnected()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        f.device().pullOut(QStringLiteral("No such device"));
        QVERIFY(!f.transport().portOpen());
        QVERIFY(f.find<QLabel>("lblPortStatus")->text().contains(QStringLiteral("No such device")));
        f.link().beginCommand(7);
        QVERIFY(!f.link().send({.buffer = QByteArray::fromHex("FA250100000859BC"), .inputLimit = 21, .threshold = 12}));
        QCOMPARE(f.window().lamps()->front(), Lamp::NotConnected);
        QVERIFY(f.device().written.isEmpty());
        // Choosing the port again recovers.
        choose(f, 3);
        QVERIFY(f.transport().portOpen());
    }
};

QTEST_MAIN(PortPanelTest)
#include "tst_portpanel.moc"
