#include "support/programfixture.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QTest>

using namespace vetrel;
using vetrel::test::ProgramFixture;

class SoftwareSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void save_data()
    {
        QTest::addColumn<QStringList>("boxes"); // channels, address, sensors, modules
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("record"); // empty = nothing written
        const QString channels = QStringLiteral("模块通道数最大为1，最大为10，请检查后再保存");
        const QString address = QStringLiteral("设备地址最小值为1，最大为250，请检查后再保存");
        const QString sensors = QStringLiteral("一个通道最多接传感器数为100，最少为1，请检查后再保存");
        const QString saved = QStringLiteral("设备初始设置保存成功");
        QTest::newRow("defaults") << QStringList{"1", "1", "2", "2"} << saved << QByteArray("1,1,2,2\r\n");
        QTest::newRow("channels 0") << QStringList{"0", "1", "2", "2"} << channels << QByteArray();
        QTest::newRow("channels 11") << QStringList{"11", "1", "2", "2"} << channels << QByteArray();
        QTest::newRow("channels text") << QStringList{"abc", "1", "2", "2"} << channels << QByteArray();
        QTest::newRow("address 251") << QStringList{"1", "251", "2", "2"} << address << QByteArray();
        QTest::newRow("address 0") << QStringList{"1", "0", "2", "2"} << address << QByteArray();
        QTest::newRow("sensors 101") << QStringList{"1", "1", "101", "2"} << sensors << QByteArray();
        QTest::newRow("first failing check wins") << QStringList{"0", "0", "0", "2"} << channels << QByteArray();
        QTest::newRow("limits pass") << QStringList{"10", "250", "100", "0"} << saved << QByteArray("10,250,100,0\r\n");
        QTest::newRow("whole parts") << QStringList{"2.6", "3.9abc", "4", "1"} << saved << QByteArray("2,3,4,1\r\n");
        QTest::newRow("negatives pass") << QStringList{"-1", "-2", "-3", "-4"} << saved
                                        << QByteArray("-1,-2,-3,-4\r\n");
        // Would stop the next start: the live box count must fit 16 bits.
        QTest::newRow("modules beyond 16 bits")
            << QStringList{"1", "1", "2", "40000"}
            << QStringLiteral("设置值必须在 -32768 到 32767 之间，请检查后再保存") << QByteArray();
        QTest::newRow("product beyond 16 bits")
            << QStringList{"1", "1", "100", "400"}
            << QStringLiteral("支持传感器数与模块总数的乘积超出范围，请检查后再保存") << QByteArray();
    }
    void save()
    {
        QFETCH(QStringList, boxes);
        QFETCH(QString, message);
        QFETCH(QByteArray, record);
        ProgramFixture f;
        QVERIFY(f.start());
        f.setFile("ModSet.set", "9,9,9,9\r\n");
        const char *names[] = {"txtChnnelNum", "txtDoADDress", "txtMaxofSensor", "txtModuleNum"};
        for (int i = 0; i < 4; ++i)
            f.find<QLineEdit>(QString::fromLatin1(names[i]))->setText(boxes[i]);
        f.click("cmdSaveSet");
        QCOMPARE(f.dialogs.texts(), QStringList{message});
        QCOMPARE(f.dialogs.shown.first().title, QStringLiteral("系统提示"));
        QCOMPARE(f.dialogs.shown.first().icon, MessageIcon::None);
        QCOMPARE(f.file("ModSet.set"), record.isEmpty() ? QByteArray("9,9,9,9\r\n") : record);
    }

    void save_doesNotChangeTheRunningProgram()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        f.find<QLineEdit>("txtMaxofSensor")->setText(QStringLiteral("8"));
        f.click("cmdSaveSet");
        QCOMPARE(f.window().context().settings.maxSensors, qint16(2));
    }

    void panelIsHiddenButComplete()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        f.window().show();
        auto *frame = f.find<QGroupBox>("Frame17");
        QVERIFY(frame);
        QVERIFY(!frame->isVisible());
        QCOMPARE(frame->title(), QStringLiteral("软件设置"));
        for (const char *name : {"txtDoADDress", "txtMaxofSensor", "txtModuleNum", "txtChnnelNum"})
            QCOMPARE(f.find<QLineEdit>(QString::fromLatin1(name))->alignment(), Qt::AlignCenter);
        QVERIFY(f.find<QLineEdit>("txtModuleNum")->isHidden());
        QVERIFY(f.find<QLineEdit>("txtChnnelNum")->isHidden());
        QVERIFY(!f.find<QLineEdit>("txtDoADDress")->isHidden());
    }
};

QTEST_MAIN(SoftwareSettingsTest)
#include "tst_softwaresettings.moc"
