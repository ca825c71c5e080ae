#include "sensorfixture.h"
#include "sensors/serialfile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace vetrel;
using sensortest::SensorFixture;

namespace {

const QString S1 = QStringLiteral("28 FF 0A 12 34 56 78 9C");
const QString S3 = QStringLiteral("28 AA BB CC DD EE 01 5E");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The serial-number file: reading files of every origin, writing, and the
// import and save commands that use them.
class SerialFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("count"); // -1: no count read
        QTest::addColumn<QStringList>("serials");

        const QByteArray body = "\"28 FF 0A 12 34 56 78 9C\"";
        QTest::newRow("CR LF") << QByteArray("2\r\n" + body + "\r\n\"\"\r\n") << true << 2
                               << QStringList{S1, QString()};
        QTest::newRow("LF") << QByteArray("2\n" + body + "\n\"\"\n") << true << 2 << QStringList{S1, QString()};
        QTest::newRow("CR") << QByteArray("2\r" + body + "\r\"\"\r") << true << 2 << QStringList{S1, QString()};
        QTest::newRow("no line end at the end") << QByteArray("1\r\n" + body) << true << 1 << QStringList{S1};
        QTest::newRow("unquoted serials") << QByteArray("2\r\n28 FF 0A 12 34 56 78 9C\r\n  28 AA BB CC DD EE 01 5E\r\n")
                                          << true << 2 << QStringList{S1, S3};
        QTest::newRow("an unquoted comma ends the field")
            << QByteArray("2\r\n28 FF 0A 12 34 56 78 9C,28 AA BB CC DD EE 01 5E\r\n") << true << 2
            << QStringList{S1, S3};
        QTest::newRow("a quoted comma belongs to the text") << QByteArray("1\r\n\"28 FF 0A 12 34 56 78 9C,x\"\r\n")
                                                            << true << 1 << QStringList{S1 + QStringLiteral(",x")};
        // A blank line is a field of its own: an empty serial number, so the
        // ones after it stay with their sensors.
        QTest::newRow("a blank line is an empty serial")
            << QByteArray("3\r\n" + body + "\r\n\r\n\"28 AA BB CC DD EE 01 5E\"\r\n") << true << 3
            << QStringList{S1, QString(), S3};
        QTest::newRow("a line of blanks is an empty serial")
            << QByteArray("3\n28 FF 0A 12 34 56 78 9C\n   \n28 AA BB CC DD EE 01 5E\n") << true << 3
            << QStringList{S1, QString(), S3};
        QTest::newRow("a comma at the line end adds no field")
            << QByteArray("2,\r\n" + body + ",\r\n\"28 AA BB CC DD EE 01 5E\",\r\n") << true << 2
            << QStringList{S1, S3};
        QTest::newRow("count larger than the lines")
            << QByteArray("3\r\n" + body + "\r\n") << false << 3 << QStringList{S1};
        QTest::newRow("first serial with seven parts") << QByteArray("1\r\n\"28 FF 0A 12 34 56 78\"\r\n") << false << 1
                                                       << QStringList{QStringLiteral("28 FF 0A 12 34 56 78")};
        QTest::newRow("first serial empty")
            << QByteArray("2\r\n\"\"\r\n" + body + "\r\n") << false << 2 << QStringList{QString(), S1};
        QTest::newRow("count 0") << QByteArray("0\r\n") << false << 0 << QStringList{};
        QTest::newRow("count not a number") << QByteArray("abc\r\n" + body + "\r\n") << false << -1 << QStringList{};
        QTest::newRow("count above 16 bits") << QByteArray("40000\r\n" + body + "\r\n") << false << -1 << QStringList{};
        QTest::newRow("empty file") << QByteArray() << false << -1 << QStringList{};
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, complete);
        QFETCH(int, count);
        QFETCH(QStringList, serials);
        const SerialFileImport r = readSerialFile(content);
        QCOMPARE(r.complete, complete);
        QCOMPARE(r.count.has_value() ? int(*r.count) : -1, count);
        QCOMPARE(r.serials, serials);
        QCOMPARE(r.boxes.has_value(), complete);
        // The count line and one line per serial read, however far it got.
        QCOMPARE(r.lines.size(), count < 0 ? 0 : 1 + serials.size());
    }

    void read_linesAndBoxes()
    {
        const SerialFileImport r =
            readSerialFile("3\r\n\"" + S1.toLatin1() + "\"\r\n\"\"\r\n\"" + S3.toLatin1() + "\"\r\n");
        QVERIFY(r.complete);
        QCOMPARE(r.lines, (QStringList{QStringLiteral("该设备共有3个传感器"), QStringLiteral("01#: ") + S1,
                                       QStringLiteral("02#: "), QStringLiteral("03#: ") + S3}));
        QCOMPARE(*r.boxes,
                 (SerialBoxes{QStringLiteral("28"), QStringLiteral("FF"), QStringLiteral("0A"), QStringLiteral("12"),
                              QStringLiteral("34"), QStringLiteral("56"), QStringLiteral("78"), QStringLiteral("9C")}));
    }

    // At most 128 serial numbers are read, then the file counts as faulty.
    void read_countAbove128()
    {
        QByteArray content = "200\r\n";
        for (int i = 0; i < 200; ++i)
            content += "\"" + S1.toLatin1() + "\"\r\n";
        const SerialFileImport r = readSerialFile(content);
        QVERIFY(!r.complete);
        QCOMPARE(int(*r.count), 200);
        QCOMPARE(r.serials.size(), 128);
        QCOMPARE(r.lines.size(), 129);
        QCOMPARE(r.lines.last(), QStringLiteral("128#: ") + S1);
    }

    // Files of earlier installations are in the Chinese Windows code page;
    // files written here are ASCII.
    void read_codePage()
    {
        if (!QStringDecoder("GB18030").isValid())
            QSKIP("this Qt has no GB18030 converter");
        // 2, "28 FF ... 9C" and a note in GBK: "传感器".
        const QByteArray gbk = "2\r\n\"28 FF 0A 12 34 56 78 9C\"\r\n\"\xB4\xAB\xB8\xD0\xC6\xF7\"\r\n";
        const SerialFileImport r = readSerialFile(gbk);
        QVERIFY(r.complete);
        QCOMPARE(r.serials, (QStringList{S1, QStringLiteral("传感器")}));
        QCOMPARE(r.lines.last(), QStringLiteral("02#: 传感器"));
        // The same file in UTF-8 reads the same.
        const SerialFileImport u = readSerialFile(QStringLiteral("2\r\n\"%1\"\r\n\"传感器\"\r\n").arg(S1).toUtf8());
        QCOMPARE(u.serials, r.serials);
    }

    void write_format()
    {
        SensorSerials serials;
        serials.setSerial(1, S1);
        serials.setSerial(3, S3);
        QCOMPARE(serialFileContent(3, serials),
                 QByteArray("3\r\n\"28 FF 0A 12 34 56 78 9C\"\r\n\"\"\r\n\"28 AA BB CC DD EE 01 5E\"\r\n"));
        QCOMPARE(serialFileContent(0, serials), QByteArray("0\r\n"));
        // Beyond the 64 entries nothing was ever read.
        const QByteArray wide = serialFileContent(66, serials);
        QVERIFY(wide.startsWith("66\r\n"));
        QVERIFY(wide.endsWith("\"\"\r\n\"\"\r\n\"\"\r\n"));
        QCOMPARE(wide.count('\n'), 67);
    }

    void savePath_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("path");
        QTest::newRow("list") << QStringLiteral("/d/list") << QStringLiteral("/d/list.txt");
        QTest::newRow("list.txt") << QStringLiteral("/d/list.txt") << QStringLiteral("/d/list.txt");
        QTest::newRow("list.TXT, case-sensitive") << QStringLiteral("/d/list.TXT") << QStringLiteral("/d/list.TXT.txt");
        QTest::newRow("list.txt.bak") << QStringLiteral("/d/list.txt.bak") << QStringLiteral("/d/list.txt.bak.txt");
    }
    void savePath()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, path);
        QCOMPARE(serialFileSavePath(chosen), path);
    }

    // The save of three sensors with sensor 2 never read, and its import.
    void saveAndImport_roundTrip()
    {
        SensorFixture f(3);
        f.serials.setSerial(1, S1);
        f.serials.setSerial(3, S3);
        const QString chosen = m_dir.filePath(QStringLiteral("list.TXT"));
        const QString path = f.writer.saveFile(chosen);
        QCOMPARE(path, chosen + QStringLiteral(".txt"));
        QVERIFY(!QFile::exists(chosen));
        QCOMPARE(readAll(path), serialFileContent(3, f.serials));
        QVERIFY(f.notices.isEmpty());

        f.form.serial = {};
        f.writer.importFile(path);
        QCOMPARE(f.writer.serialCount(), 3);
        QCOMPARE(f.writer.listed(1), S1);
        QCOMPARE(f.writer.listed(2), QString());
        QCOMPARE(f.writer.listed(3), S3);
        QCOMPARE(f.lines, (QStringList{QStringLiteral("该设备共有3个传感器"), QStringLiteral("01#: ") + S1,
                                       QStringLiteral("02#: "), QStringLiteral("03#: ") + S3}));
        QCOMPARE(f.form.serial[0], QStringLiteral("28"));
        QCOMPARE(f.form.serial[7], QStringLiteral("9C"));
        QVERIFY(f.notices.isEmpty());
    }

    void save_cancelledWritesNothing()
    {
        SensorFixture f(3);
        const int before = int(QDir(m_dir.path()).entryList(QDir::Files).size());
        QCOMPARE(f.writer.saveFile(QString()), QString());
        QCOMPARE(int(QDir(m_dir.path()).entryList(QDir::Files).size()), before);
        QVERIFY(f.notices.isEmpty());
    }

    // A save that fails says so instead of passing for saved.
    void save_failureIsReported()
    {
        SensorFixture f(3);
        const QString chosen = m_dir.filePath(QStringLiteral("missing/list.txt"));
        QCOMPARE(f.writer.saveFile(chosen), QString());
        QCOMPARE(f.notices.size(), 1);
        QVERIFY(f.notices[0].text.startsWith(QStringLiteral("序列号文件保存失败：") + chosen));
    }

    // A faulty file keeps what was read and shows the format message; the
    // list of an earlier file is gone, so none of its serials is written in
    // place of the missing ones.
    void import_faultyFileKeepsWhatWasRead()
    {
        SensorFixture f(30);
        f.writer.importContent("3\r\n\"" + S3.toLatin1() + "\"\r\n\"" + S3.toLatin1() + "\"\r\n\"" + S3.toLatin1() +
                               "\"\r\n");
        f.notices.clear();
        f.form.serial = {};

        f.writer.importContent("3\r\n\"" + S1.toLatin1() + "\"\r\n");
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("输入的文件数据格式有误！请检查")});
        QCOMPARE(f.writer.serialCount(), 3);
        QCOMPARE(f.writer.listed(1), S1);
        QCOMPARE(f.writer.listed(2), QString());
        QCOMPARE(f.writer.listed(3), QString());
        QCOMPARE(f.lines, (QStringList{QStringLiteral("该设备共有3个传感器"), QStringLiteral("01#: ") + S1}));
        // The boxes are filled only from a complete file.
        QCOMPARE(f.form.serial, SerialBoxes{});
    }

    void import_unreadableFile()
    {
        SensorFixture f(30);
        f.writer.importFile(m_dir.filePath(QStringLiteral("no such file.txt")));
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("输入的文件数据格式有误！请检查")});
        QCOMPARE(f.writer.serialCount(), 0);
    }

    void dialogTexts()
    {
        QCOMPARE(serialFileFolder(QStringLiteral("/opt/vetrel")), QStringLiteral("/opt/vetrel/txt"));
        QCOMPARE(serialFileOpenTitle(), QStringLiteral("打开文件"));
    }
};

QTEST_GUILESS_MAIN(SerialFileTest)
#include "tst_serialfile.moc"
