// The serial-number round trip against the recorder simulator's device
// model: read all serials of one recorder, save them, import them, write
// them into a second recorder in a timed run and read them back.

#include "link/frame.h"
#include "sensorfixture.h"

#include <QTemporaryDir>
#include <QTest>

#if __has_include("sim/engine.h")
#include "sim/engine.h"
#define VETREL_HAVE_SIM 1
#endif

using namespace vetrel;
using sensortest::SensorFixture;

class SensorsSimTest : public QObject {
    Q_OBJECT

#ifdef VETREL_HAVE_SIM
    static sim::RecorderConfig config(std::uint32_t seed)
    {
        sim::RecorderConfig c;
        c.sensors = 30;
        c.records = 0;
        c.seed = seed;
        return c;
    }

    // The fixture's device answers through this engine.
    static void attach(SensorFixture &f, sim::SimEngine &engine)
    {
        f.link.device().responder = [&engine](const QByteArray &request) {
            QByteArray out;
            for (const sim::Transmission &t : engine.receive(request))
                out += t.bytes;
            return out;
        };
    }

    static QStringList serialsOf(const sim::Recorder &recorder)
    {
        QStringList texts;
        for (int k = 1; k <= 30; ++k)
            texts << QString::fromLatin1(recorder.serial(k).toHex(' ').toUpper());
        return texts;
    }
    static QStringList serialsOf(const SensorSerials &serials)
    {
        QStringList texts;
        for (int k = 1; k <= 30; ++k)
            texts << serials.serial(k);
        return texts;
    }
#endif

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("dropEvery"); // 0: a clean line
        QTest::newRow("clean line") << 0;
        QTest::newRow("every third reply lost") << 3;
    }
    void roundTrip()
    {
#ifndef VETREL_HAVE_SIM
        QSKIP("the recorder simulator is not built");
#else
        QFETCH(int, dropEvery);
        QList<sim::LineFault> faults;
        if (dropEvery > 0)
            faults << sim::LineFault{sim::FaultKind::Drop, -1, dropEvery};
        sim::SimEngine first(config(1), faults);
        sim::SimEngine second(config(2), faults);
        QVERIFY(serialsOf(first.recorder()) != serialsOf(second.recorder()));

        SensorFixture f(30);
        attach(f, first);
        f.reader.readAllSerials();
        QVERIFY(SensorFixture::waitForEnd(f.reader.run()));
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("读取完成")});
        QCOMPARE(serialsOf(f.serials), serialsOf(first.recorder()));
        QCOMPARE(f.lines.size(), 30);
        // A lost reply was asked again, not skipped.
        QCOMPARE(f.written().size() > 30, dropEvery > 0);

        QTemporaryDir dir;
        const QString path = f.writer.saveFile(dir.filePath(QStringLiteral("serials")));
        QVERIFY(!path.isEmpty());

        // Another installation imports the file and writes the second recorder.
        SensorFixture g(30);
        attach(g, second);
        g.writer.importFile(path);
        QCOMPARE(g.writer.serialCount(), 30);
        QVERIFY(g.notices.isEmpty());
        QCOMPARE(g.lines.size(), 31);
        g.lines.clear();
        g.writer.writeAllSerials();
        QVERIFY(SensorFixture::waitForEnd(g.writer.run()));
        QCOMPARE(g.noticeTexts(), QStringList{QStringLiteral("操作结束")});
        QCOMPARE(g.lines.size(), 30);
        for (const QString &l : std::as_const(g.lines))
            QVERIFY2(l.startsWith(QStringLiteral("成功写入")), qPrintable(l));
        QCOMPARE(serialsOf(second.recorder()), serialsOf(first.recorder()));

        g.notices.clear();
        g.reader.readAllSerials();
        QVERIFY(SensorFixture::waitForEnd(g.reader.run()));
        QCOMPARE(g.noticeTexts(), QStringList{QStringLiteral("读取完成")});
        QCOMPARE(serialsOf(g.serials), serialsOf(first.recorder()));
#endif
    }

    // A single write is judged by the recorder's answer whatever its
    // address: at address 40, whose replies all begin with 28, a refused
    // serial is still a failure.
    void writeOne_judgedByTheAnswer_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("taken"); // a serial the recorder accepts
        QTest::newRow("address 1, accepted") << 1 << true;
        QTest::newRow("address 1, refused") << 1 << false;
        QTest::newRow("address 40, accepted") << 40 << true;
        QTest::newRow("address 40, refused") << 40 << false;
    }
    void writeOne_judgedByTheAnswer()
    {
#ifndef VETREL_HAVE_SIM
        QSKIP("the recorder simulator is not built");
#else
        QFETCH(int, address);
        QFETCH(bool, taken);
        sim::RecorderConfig c = config(1);
        c.address = std::uint8_t(address);
        sim::SimEngine engine(c);
        SensorFixture f(30);
        attach(f, engine);
        const QByteArray before = engine.recorder().serial(3);
        // The panel's default serial begins with 40, no temperature sensor's.
        const QByteArray serial = taken ? sim::makeSensorSerial(99) : QByteArray::fromHex("4000000000000000");
        for (std::size_t i = 0; i < f.form.serial.size(); ++i)
            f.form.serial[i] = FormatHex(std::uint8_t(serial[qsizetype(i)]));
        f.form.setText(SensorBox::txtObjStationID, QString::number(address));
        f.form.setText(SensorBox::txtObjSensorid, QStringLiteral("3"));
        QVERIFY(f.writer.WriteSensorID());
        SensorFixture::settle();
        QCOMPARE(engine.recorder().serial(3), taken ? serial : before);
        QCOMPARE(f.lines.size(), 1);
        const QString expected =
            taken ? QStringLiteral("成功写入03#序列号:") : QStringLiteral("写入3 #序列号失败或序列号不正确");
        QVERIFY2(f.lines[0].startsWith(expected), qPrintable(f.lines[0]));
#endif
    }

    void identifyAndSearch()
    {
#ifndef VETREL_HAVE_SIM
        QSKIP("the recorder simulator is not built");
#else
        sim::RecorderConfig c = config(1);
        c.sensors = 6;
        c.missing = {4};
        sim::SimEngine engine(c);
        SensorFixture f(6);
        attach(f, engine);
        f.reader.searchSensors();
        SensorFixture::settle();
        f.form.setText(SensorBox::txtSensorReadID, QStringLiteral("2"));
        f.reader.startAutoInput();
        SensorFixture::settle();
        QCOMPARE(f.lines.size(), 2);
        QCOMPARE(f.lines[0], QStringLiteral("搜索到传感器数量为5个"));
        const QString serial = QString::fromLatin1(engine.recorder().serial(2).toHex(' ').toUpper());
        QCOMPARE(f.lines[1], QStringLiteral("传感器编号:2序列号为：%1 ").arg(serial));
#endif
    }
};

QTEST_GUILESS_MAIN(SensorsSimTest)
#include "tst_sensors_sim.moc"
