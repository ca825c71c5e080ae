/*
 * Checks what the program makes of its settings files when it starts. Each test puts files in
 * place first, calls start(), and then compares the dialogs, the serial device, the transport and
 * the widgets. A bad required file must stop the start with a single critical message, whereas
 * trouble with ports.set or with opening the port must leave the program running and show in the
 * status line. The rest covers values that are valid but have no entry in their list, and counts
 * beyond what the window or its tables can hold.
 */
#include "support/programfixture.h"
#include "ui/lampstack.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

using namespace vetrel;
using vetrel::test::ProgramFixture;

// The tests share no state: each makes a ProgramFixture and replaces only the files that it is
// about.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void fatalSettings_data()
    {
        QTest::addColumn<QString>("file");
        // Null and empty differ here: a null array removes the file, an empty one leaves a file of
        // no bytes. The first must be reported as missing, the second as incomplete.
        QTest::addColumn<QByteArray>("content"); // null = file missing
        QTest::addColumn<QString>("reason");
        const QByteArray missing;
        QTest::newRow("comm.set missing") << "comm.set" << missing << "不存在";
        QTest::newRow("ModSet.set missing") << "ModSet.set" << missing << "不存在";
        QTest::newRow("SetInfo.set missing") << "SetInfo.set" << missing << "不存在";
        QTest::newRow("login.set missing") << "login.set" << missing << "不存在";
        QTest::newRow("comm.set short") << "comm.set" << QByteArray("4\r\n") << "不完整";
        QTest::newRow("comm.set empty") << "comm.set" << QByteArray("") << "不完整";
        // Three of the four values that the record needs.
        QTest::newRow("ModSet.set short") << "ModSet.set" << QByteArray("1,1,2") << "不完整";
        QTest::newRow("SetInfo.set four texts")
            << "SetInfo.set" << QByteArray("\"a\",\"b\",\"c\",\"d\"\r\n") << "不完整";
        // A user name without its password is half a record.
        QTest::newRow("login.set half record") << "login.set" << QByteArray("\"admin\"\r\n") << "不完整";
        // 38400 is above 32767, the largest signed 16-bit value.
        QTest::newRow("comm.set baud beyond 16 bits") << "comm.set" << QByteArray("4,38400\r\n") << "16 位";
        QTest::newRow("ModSet.set negative beyond 16 bits")
            << "ModSet.set" << QByteArray("1,-40000,2,2\r\n") << "16 位";
        QTest::newRow("comm.set not a number") << "comm.set" << QByteArray("COM4,19200\r\n") << "不是整数";
        // Both factors fit 16 bits, but 200 times 200 is 40000, so the product is what stops the
        // start.
        QTest::newRow("product beyond 16 bits") << "ModSet.set" << QByteArray("1,1,200,200\r\n") << "乘积";
        // The length is given because the data holds a zero byte, at which the array would
        // otherwise end.
        QTest::newRow("binary junk") << "ModSet.set" << QByteArray("\x01\xff\xfe\x00,\x80", 6) << "不是整数";
        QTest::newRow("SetInfo.set neither UTF-8 nor GB18030")
            << "SetInfo.set" << QByteArray("\"a\",\"\xff\xff\",\"c\",\"d\",\"e\"\r\n") << "GB18030";
        // Blank lines alone are an error, although a login.set without any bytes is accepted, as
        // the row "none" of users() shows.
        QTest::newRow("login.set of blank lines") << "login.set" << QByteArray("\r\n") << "只有空行";
        // The byte before the closing quote starts a longer character in both encodings, and a
        // quote cannot continue it in either.
        QTest::newRow("login.set neither UTF-8 nor GB18030")
            << "login.set" << QByteArray("\"\xd5\",\"x\"\r\n") << "GB18030";
    }

    // Texts of a Chinese Windows installation read as GB18030.
    void legacySetInfo()
    {
        // The first text is not valid UTF-8, because its second byte is no continuation byte. The
        // start can succeed only by falling back to GB18030.
        ProgramFixture f;
        f.setFile(QStringLiteral("SetInfo.set"), "\"\xd5\xc5\xc8\xfd\",\"b\",\"c\",\"d\",\"e\"\r\n");
        QVERIFY(f.start());
        QVERIFY(f.dialogs.shown.isEmpty());
    }
    void fatalSettings()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        ProgramFixture f;
        // Has to be isNull(): isEmpty() would also remove the file in the row whose content is
        // meant to be empty.
        if (content.isNull())
            f.removeFile(file);
        else
            f.setFile(file, content);
        QVERIFY(!f.start());
        // One message is enough, since the program does not start. It has to name the file as well
        // as the reason, so that the user knows what to repair.
        QCOMPARE(f.dialogs.shown.size(), 1);
        const Message &m = f.dialogs.shown.first();
        QVERIFY2(m.text.contains(file), qPrintable(m.text));
        QVERIFY2(m.text.contains(reason), qPrintable(m.text));
        QCOMPARE(m.icon, MessageIcon::Critical);
        QCOMPARE(m.buttons, MessageButtons::Ok);
    }

    void shippedSettings_openTheStoredPort()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        QVERIFY(f.dialogs.shown.isEmpty());
        QVERIFY(f.transport().portOpen());
        // Port 4 of comm.set becomes ttyS3, because the device names count from 0. For the same
        // reason COM4 is entry 3 of Combo1 below.
        QCOMPARE(f.device().openedName, QStringLiteral("/dev/ttyS3"));
        QCOMPARE(f.transport().settings(), QStringLiteral("19200,N,8,1"));
        QCOMPARE(f.transport().rThreshold(), 1);
        QCOMPARE(f.find<QComboBox>("Combo1")->currentText(), QStringLiteral("COM4"));
        QCOMPARE(f.find<QComboBox>("Combo1")->currentIndex(), 3);
        QCOMPARE(f.find<QComboBox>("Combo2")->currentIndex(), 1);
        auto *tabs = f.find<QTabWidget>("SSTab1");
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("关于软件"));
        QVERIFY(f.window().session().portReady());
        // Opening the port leaves no request waiting for a reply.
        QCOMPARE(f.link().pendingCommand(), Command::None);
        QCOMPARE(f.window().lamps()->front(), Lamp::Connected);
    }

    void portsSet_mapsPortToDevice()
    {
        ProgramFixture f;
        // The second record belongs to port 5 and must not be used, as comm.set names port 4.
        f.setFile("ports.set", "4,\"/dev/ttyUSB0\"\r\n5,\"/dev/ttyACM1\"\r\n");
        QVERIFY(f.start());
        QCOMPARE(f.device().openedName, QStringLiteral("/dev/ttyUSB0"));
    }

    void portsSet_badRecordsAreSkippedAndReported()
    {
        ProgramFixture f;
        // The first record has no port number. It is skipped, the good record after it still
        // counts, and the status line names the file.
        f.setFile("ports.set", "x,\"/dev/ttyUSB9\"\r\n4,\"/dev/ttyUSB0\"\r\n");
        QVERIFY(f.start());
        QCOMPARE(f.device().openedName, QStringLiteral("/dev/ttyUSB0"));
        QVERIFY(f.find<QLabel>("lblPortStatus")->text().contains(QStringLiteral("ports.set")));
    }

    void openFailure_isSilentButShownInStatusLine()
    {
        ProgramFixture f;
        // The device refuses before start: no message box, port closed.
        f.setFile("ports.set", "4,\"/dev/nonexistent\"\r\n");
        QVERIFY(f.start());
        // Set after start(), so the refusal meets the attempt made when a port is picked in
        // Combo1.
        f.device().refuseOpen = true;
        f.find<QComboBox>("Combo1")->setCurrentIndex(3);
        // setCurrentIndex() does not emit activated, which Qt keeps for a choice by the user, so
        // the signal is sent by hand.
        QMetaObject::invokeMethod(f.find<QComboBox>("Combo1"), "activated", Q_ARG(int, 3));
        QVERIFY(f.dialogs.shown.isEmpty());
        QVERIFY(!f.transport().portOpen());
        const QString status = f.find<QLabel>("lblPortStatus")->text();
        QVERIFY2(status.contains(QStringLiteral("Permission denied")) &&
                     status.contains(QStringLiteral("/dev/nonexistent")),
                 qPrintable(status));
    }

    void port22_selectsNothing()
    {
        ProgramFixture f;
        f.setFile("comm.set", "22,19200\r\n");
        QVERIFY(f.start());
        auto *combo = f.find<QComboBox>("Combo1");
        QCOMPARE(combo->currentText(), QStringLiteral("COM4"));
        // No entry is selected, yet the box goes on showing COM4, so its text alone does not tell
        // which port is set.
        QCOMPARE(combo->currentIndex(), -1);
        QVERIFY(!f.transport().portOpen());
        // The device was not even asked to open, but the transport keeps the 22 from the file.
        QCOMPARE(f.device().openCount, 0);
        QCOMPARE(f.transport().commPort(), 22);
        // portReady() is true although the port is closed; the lamp is what shows that there is no
        // connection.
        QVERIFY(f.window().session().portReady());
        QCOMPARE(f.window().lamps()->front(), Lamp::NotConnected);
    }

    void baud4800_selectsNothingButIsUsed()
    {
        ProgramFixture f;
        f.setFile("comm.set", "4,4800\r\n");
        QVERIFY(f.start());
        auto *combo = f.find<QComboBox>("Combo2");
        QCOMPARE(combo->currentText(), QStringLiteral("19200"));
        QCOMPARE(combo->currentIndex(), -1);
        // The list has no entry for 4800 and shows 19200, but the rate from the file is the one
        // that reaches the device.
        QCOMPARE(f.transport().settings(), QStringLiteral("4800,N,8,1"));
        QCOMPARE(f.device().openedLine.baudRate, 4800);
    }

    void liveBoxes_data()
    {
        QTest::addColumn<QByteArray>("modset");
        QTest::addColumn<int>("visible");
        QTest::newRow("shipped 2 x 2") << QByteArray("1,1,2,2\r\n") << 4;
        // The number of boxes is the third field times the fourth, here 20 times 2, cut to the 32
        // that the window has. A product of zero or below, such as -3 times 2, shows none.
        QTest::newRow("40 shows 32") << QByteArray("1,1,20,2\r\n") << 32;
        QTest::newRow("zero") << QByteArray("1,1,0,5\r\n") << 0;
        QTest::newRow("negative") << QByteArray("1,1,-3,2\r\n") << 0;
        QTest::newRow("exactly 32") << QByteArray("1,1,8,4\r\n") << 32;
    }
    void liveBoxes()
    {
        QFETCH(QByteArray, modset);
        QFETCH(int, visible);
        ProgramFixture f;
        f.setFile("ModSet.set", modset);
        QVERIFY(f.start());
        f.window().show();
        for (int i = 0; i < 32; ++i) {
            const bool shown = i < visible;
            for (const char *name : {"lblValue_%1", "txtValue_%1", "lblDanWei_%1"}) {
                QWidget *w = f.find<QWidget>(QString::fromLatin1(name).arg(i));
                QVERIFY(w);
                // For a box in use either condition is enough, because a box on a tab that is not
                // in front fails isVisibleTo() without being hidden itself. For an unused box both
                // must be false.
                QCOMPARE(w->isVisibleTo(&f.window()) || !w->isHidden(), shown);
            }
        }
    }

    void settingsFillTheirBoxes()
    {
        ProgramFixture f;
        // Four different values, so two boxes filled in the wrong order would be noticed.
        f.setFile("ModSet.set", "3,7,5,1\r\n");
        QVERIFY(f.start());
        QCOMPARE(f.find<QLineEdit>("txtChnnelNum")->text(), QStringLiteral("3"));
        QCOMPARE(f.find<QLineEdit>("txtDoADDress")->text(), QStringLiteral("7"));
        QCOMPARE(f.find<QLineEdit>("txtMaxofSensor")->text(), QStringLiteral("5"));
        QCOMPARE(f.find<QLineEdit>("txtModuleNum")->text(), QStringLiteral("1"));
    }

    void users_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("loaded");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("two") << 2 << 2;
        QTest::newRow("101") << 101 << 101;
        // The tables hold 101 users, and the records after that are dropped without stopping the
        // start.
        QTest::newRow("more than the tables hold") << 130 << 101;
    }
    void users()
    {
        QFETCH(int, records);
        QFETCH(int, loaded);
        ProgramFixture f;
        QByteArray login;
        for (int i = 0; i < records; ++i)
            login += "\"user" + QByteArray::number(i) + "\",\"pw\"\r\n";
        f.setFile("login.set", login);
        QVERIFY(f.start());
        auto *list = f.find<QListWidget>("UserName");
        QCOMPARE(list->count(), loaded);
        // Checks that the first records are the ones kept: of 130 the last entry is user100. An
        // empty list has no last item to look at.
        if (loaded)
            QCOMPARE(list->item(loaded - 1)->text(), QStringLiteral("user%1").arg(loaded - 1));
    }
};

// Creates the QApplication before any test runs; ProgramFixture's widgets cannot exist without it.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
