/*
 * Checks how the software settings are validated, saved and read back. Most tests follow one path:
 * start the program, log in, fill the boxes, click cmdSaveSet, then compare the dialog, the
 * written file and the running state. Two files are involved and behave differently: ModSet.set
 * leaves the running program as it is, while the values of options.set are in force at once. Files
 * set before start() are input for the start; those set after it are markers that show whether a
 * save wrote anything.
 */
#include "core/requestrun.h"
#include "support/programfixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <utility>

using namespace vetrel;
using vetrel::test::ProgramFixture;

// Each test builds its own ProgramFixture, so files, dialogs and timers of one data row do not
// reach the next.
class SoftwareSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void save_data()
    {
        // The boxes stand in the order of the fields in ModSet.set, so the record of an accepted
        // row can be read straight off its boxes.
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
        // Text without a leading number gets the same message as a number out of range.
        QTest::newRow("channels text") << QStringList{"abc", "1", "2", "2"} << channels << QByteArray();
        QTest::newRow("address 251") << QStringList{"1", "251", "2", "2"} << address << QByteArray();
        QTest::newRow("address 0") << QStringList{"1", "0", "2", "2"} << address << QByteArray();
        QTest::newRow("sensors 101") << QStringList{"1", "1", "101", "2"} << sensors << QByteArray();
        // Three boxes are out of range here, but a single message appears, the one for the
        // channels.
        QTest::newRow("first failing check wins") << QStringList{"0", "0", "0", "2"} << channels << QByteArray();
        // The upper limits 10, 250 and 100 are themselves allowed, and the module count may be 0.
        QTest::newRow("limits pass") << QStringList{"10", "250", "100", "0"} << saved << QByteArray("10,250,100,0\r\n");
        // The number at the start of the text counts and its fraction is cut off, not rounded: 2.6
        // is saved as 2, and 3.9abc as 3.
        QTest::newRow("whole parts") << QStringList{"2.6", "3.9abc", "4", "1"} << saved << QByteArray("2,3,4,1\r\n");
        QTest::newRow("negatives pass") << QStringList{"-1", "-2", "-3", "-4"} << saved
                                        << QByteArray("-1,-2,-3,-4\r\n");
        // Would stop the next start: the live box count must fit 16 bits.
        QTest::newRow("modules beyond 16 bits")
            << QStringList{"1", "1", "2", "40000"}
            << QStringLiteral("设置值必须在 -32768 到 32767 之间，请检查后再保存") << QByteArray();
        // Each value fits 16 bits by itself, but 100 sensors times 400 modules is 40000, above
        // 32767. The product therefore needs its own check after the single values.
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
        f.logIn();
        // A marker, written after start() so that it does not fill the boxes. If it is still there
        // after the click, the save wrote nothing.
        f.setFile("ModSet.set", "9,9,9,9\r\n");
        // The order must match the boxes column, because the index pairs each name with its value.
        const char *names[] = {"txtChnnelNum", "txtDoADDress", "txtMaxofSensor", "txtModuleNum"};
        for (int i = 0; i < 4; ++i)
            f.find<QLineEdit>(QString::fromLatin1(names[i]))->setText(boxes[i]);
        f.click("cmdSaveSet");
        // Comparing the whole list also shows that one click brings up exactly one message.
        QCOMPARE(f.dialogs.texts(), QStringList{message});
        QCOMPARE(f.dialogs.shown.first().title, QStringLiteral("系统提示"));
        QCOMPARE(f.dialogs.shown.first().icon, MessageIcon::None);
        // An empty record stands for a refused save: with channels 11 the file must still read
        // 9,9,9,9.
        QCOMPARE(f.file("ModSet.set"), record.isEmpty() ? QByteArray("9,9,9,9\r\n") : record);
    }

    // The 8 typed here is a valid sensor count and goes into ModSet.set, but the settings loaded
    // at the start keep their 2. The cast gives both sides of QCOMPARE the same type.
    void save_doesNotChangeTheRunningProgram()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        f.logIn();
        f.find<QLineEdit>("txtMaxofSensor")->setText(QStringLiteral("8"));
        f.click("cmdSaveSet");
        QCOMPARE(f.window().context().settings.maxSensors, qint16(2));
    }

    // The reply timeout is kept in options.set, apart from ModSet.set, and
    // applies at once.
    void replyTimeout_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("options"); // empty: not written
        QTest::addColumn<int>("inForce");
        const QString saved = QStringLiteral("设备初始设置保存成功");
        const QString refused = QStringLiteral("应答超时必须是0到60000之间的整数（毫秒），请检查后再保存");
        // The downloads' repeat time: the larger of 2 s and the time-out, so
        // a slow recorder is not asked again before its reply is given up.
        QTest::addColumn<int>("repeatMs");
        // Traced: 500 ms is in force for replies, but the repeat time stays at 2000, the larger of
        // the two. With 5000 the time-out is the larger one and the repeat time follows it.
        QTest::newRow("500 ms") << "500" << saved << QByteArray("500,0,1\r\n") << 500 << 2000;
        QTest::newRow("0 waits for ever") << "0" << saved << QByteArray("0,0,1\r\n") << 0 << 2000;
        QTest::newRow("above the repeat time") << "5000" << saved << QByteArray("5000,0,1\r\n") << 5000 << 5000;
        QTest::newRow("the largest") << "60000" << saved << QByteArray("60000,0,1\r\n") << 60000 << 60000;
        // In the refused rows the default of 1000 stays in force, so the repeat time is the larger
        // of 2000 and 1000.
        QTest::newRow("too long") << "60001" << refused << QByteArray() << 1000 << 2000;
        QTest::newRow("negative") << "-1" << refused << QByteArray() << 1000 << 2000;
        QTest::newRow("no number") << "abc" << refused << QByteArray() << 1000 << 2000;
    }
    void replyTimeout()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QByteArray, options);
        QFETCH(int, inForce);
        QFETCH(int, repeatMs);
        ProgramFixture f;
        QVERIFY(f.start());
        f.logIn();
        f.setFile("ModSet.set", "9,9,9,9\r\n");
        auto *box = f.find<QLineEdit>("txtReplyTimeout");
        // There is no options.set at this point, so the box shows the default.
        QCOMPARE(box->text(), QStringLiteral("1000"));
        box->setText(typed);
        f.click("cmdSaveSet");
        QCOMPARE(f.dialogs.texts(), QStringList{message});
        // A refused row expects an empty array, meaning that the file was not created.
        QCOMPARE(f.file("options.set"), options);
        // A refused timeout saves nothing at all.
        QCOMPARE(f.file("ModSet.set"), options.isEmpty() ? QByteArray("9,9,9,9\r\n") : QByteArray("1,1,2,2\r\n"));
        // Read from the running link without a restart, which is what tells this setting from
        // those in ModSet.set.
        QCOMPARE(f.link().replyTimeout(), inForce);
        for (const char *timer : {"Timer3", "Timer4"}) {
            // Each timer is a child of the run that it drives, so the run is reached through the
            // timer's name. The cast gives null if the parent is something else, hence the check
            // before it is used.
            const auto *run = qobject_cast<const RequestRun *>(f.find<QTimer>(timer)->parent());
            QVERIFY(run);
            QCOMPARE(run->timing().repeatMs, repeatMs);
        }
    }

    // An options.set of an earlier version has no CRC field: the check is
    // on. A saved 0 switches it off at the next start. A file without the
    // fast download's fields, as every earlier version wrote, reads with
    // it off and the default gap; a damaged field gives its default.
    void options_readAtStart_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("checkCrc");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<int>("gap");
        QTest::newRow("two fields") << QByteArray("250,0\r\n") << true << false << 20;
        QTest::newRow("check off") << QByteArray("250,0,0\r\n") << false << false << 20;
        QTest::newRow("check on") << QByteArray("250,0,1\r\n") << true << false << 20;
        // The third field is part of the window size here, not the check. It must not be read as
        // one, so the check keeps its default, on.
        QTest::newRow("size before the check") << QByteArray("250,0,700,500\r\n") << true << false << 20;
        // With five fields the check comes third and the size follows it.
        QTest::newRow("check and size") << QByteArray("250,0,0,700,500\r\n") << false << false << 20;
        QTest::newRow("fast after the size") << QByteArray("250,0,1,700,500,1,35\r\n") << true << true << 35;
        // The zeros hold the place of a size not yet stored, so that the fast download's fields
        // keep their positions. A gap of 0 is a valid value, not a missing one.
        QTest::newRow("fast, no size yet") << QByteArray("250,0,0,0,0,1,0\r\n") << false << true << 0;
        QTest::newRow("fast off, own gap") << QByteArray("250,0,1,700,500,0,1000\r\n") << true << false << 1000;
        // The switch accepts 0 or 1, so a 2 falls back to off. The gap behind it is still read as
        // 35: one damaged field does not spoil its neighbour.
        QTest::newRow("fast damaged") << QByteArray("250,0,1,700,500,2,35\r\n") << true << false << 35;
        // The gap ends at 1000, so 1001 gives the default of 20 while the switch stays on.
        QTest::newRow("gap too long") << QByteArray("250,0,1,700,500,1,1001\r\n") << true << true << 20;
    }
    void options_readAtStart()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, checkCrc);
        QFETCH(bool, fast);
        QFETCH(int, gap);
        ProgramFixture f;
        // Has to be in place before start(), since these fields are read then.
        f.setFile("options.set", file);
        QVERIFY(f.start());
        f.logIn();
        QCOMPARE(f.find<QLineEdit>("txtReplyTimeout")->text(), QStringLiteral("250"));
        QCOMPARE(f.link().replyTimeout(), 250);
        QCOMPARE(f.find<QCheckBox>("chkCheckMemoryCrc")->isChecked(), checkCrc);
        QCOMPARE(f.window().session().checkMemoryCrc(), checkCrc);
        QCOMPARE(f.find<QCheckBox>("chkFastDownload")->isChecked(), fast);
        QCOMPARE(f.find<QLineEdit>("txtFastGap")->text(), QString::number(gap));
        // With the fast download on, the timer fires once after the gap and has to be started
        // again for each step. With it off, it ticks every 500 ms by itself.
        QCOMPARE(f.find<QTimer>("Timer3")->isSingleShot(), fast);
        QCOMPARE(f.find<QTimer>("Timer3")->interval(), fast ? gap : 500);
    }

    // "快速下载" and its gap: kept in options.set after the window's size
    // (0,0 while none is stored), and in force at once for the page and
    // record runs. Off with the default gap, the record is the one earlier
    // versions wrote.
    void fastDownload_savedAndInForce_data()
    {
        QTest::addColumn<QByteArray>("before"); // options.set; empty: none
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("after"); // empty: not written
        const QString saved = QStringLiteral("设备初始设置保存成功");
        const QString refused = QStringLiteral("快速下载间隔必须是0到1000之间的整数（毫秒），请检查后再保存");
        // Field by field: time-out 1000, 0, check on, no size stored as 0,0, fast download on, gap
        // 20.
        QTest::newRow("on, default gap") << QByteArray() << true << "20" << saved
                                         << QByteArray("1000,0,1,0,0,1,20\r\n");
        QTest::newRow("on, size stored") << QByteArray("1000,0,1,700,500\r\n") << true << "20" << saved
                                         << QByteArray("1000,0,1,700,500,1,20\r\n");
        QTest::newRow("no gap") << QByteArray() << true << "0" << saved << QByteArray("1000,0,1,0,0,1,0\r\n");
        QTest::newRow("the longest gap") << QByteArray() << true << "1000" << saved
                                         << QByteArray("1000,0,1,0,0,1,1000\r\n");
        // The switch is off, but a gap of 50 is not the default, so the long record is needed to
        // keep it.
        QTest::newRow("off, own gap") << QByteArray() << false << "50" << saved << QByteArray("1000,0,1,0,0,0,50\r\n");
        // Off with the default gap of 20 drops the last two fields again, while the stored size
        // remains.
        QTest::newRow("switched off again")
            << QByteArray("1000,0,1,700,500,1,20\r\n") << false << "20" << saved << QByteArray("1000,0,1,700,500\r\n");
        QTest::newRow("gap too long") << QByteArray() << true << "1001" << refused << QByteArray();
        QTest::newRow("gap negative") << QByteArray() << true << "-1" << refused << QByteArray();
        QTest::newRow("gap no number") << QByteArray() << true << "abc" << refused << QByteArray();
    }
    void fastDownload_savedAndInForce()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, checked);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QByteArray, after);
        ProgramFixture f;
        // An empty value means no options.set at all, so the program starts on its defaults.
        if (!before.isEmpty())
            f.setFile("options.set", before);
        QVERIFY(f.start());
        f.logIn();
        f.find<QCheckBox>("chkFastDownload")->setChecked(checked);
        f.find<QLineEdit>("txtFastGap")->setText(typed);
        f.click("cmdSaveSet");
        QCOMPARE(f.dialogs.texts(), QStringList{message});
        // After a refusal the file must be what it was before the click.
        QCOMPARE(f.file("options.set"), after.isEmpty() ? before : after);
        // A refused gap saves nothing and changes no run.
        const bool fast = !after.isEmpty() && checked;
        // For abc this gives 0, which is never compared, because fast is false in the refused
        // rows.
        const int gap = typed.toInt();
        for (const auto &[name, tickMs] : {std::pair{"Timer3", 500}, std::pair{"Timer4", 100}}) {
            auto *timer = f.find<QTimer>(QString::fromLatin1(name));
            QCOMPARE(timer->isSingleShot(), fast);
            QCOMPARE(timer->interval(), fast ? gap : tickMs);
        }
    }

    void checkMemoryCrc_savedAndInForce()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        f.logIn();
        f.find<QCheckBox>("chkCheckMemoryCrc")->setChecked(false);
        f.click("cmdSaveSet");
        // The third field is the check, now 0. No size is stored and the fast download is at its
        // defaults, so the record ends there.
        QCOMPARE(f.file("options.set"), QByteArray("1000,0,0\r\n"));
        QVERIFY(!f.window().session().checkMemoryCrc());
    }

    void panelIsHiddenButComplete()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        f.logIn();
        // Without this the check on the frame would prove nothing, since a child of a window that
        // is not shown is never visible.
        f.window().show();
        auto *frame = f.find<QGroupBox>("Frame17");
        QVERIFY(frame);
        QVERIFY(!frame->isVisible());
        QCOMPARE(frame->title(), QStringLiteral("软件设置"));
        for (const char *name : {"txtDoADDress", "txtMaxofSensor", "txtModuleNum", "txtChnnelNum"})
            QCOMPARE(f.find<QLineEdit>(QString::fromLatin1(name))->alignment(), Qt::AlignCenter);
        // Inside the hidden frame isVisible() would be false for every box. isHidden() tells the
        // boxes that are hidden themselves from the one that merely sits in a hidden panel.
        QVERIFY(f.find<QLineEdit>("txtModuleNum")->isHidden());
        QVERIFY(f.find<QLineEdit>("txtChnnelNum")->isHidden());
        QVERIFY(!f.find<QLineEdit>("txtDoADDress")->isHidden());
    }
};

// The widgets under test need the QApplication that this main function creates.
QTEST_MAIN(SoftwareSettingsTest)
#include "tst_softwaresettings.moc"
