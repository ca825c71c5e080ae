/*
 * Checks how a reply is judged, how the outcome is put into words, and how port numbers are
 * matched to device paths, all without opening a port. A request with its CRC becomes a
 * ReplyExpectation; expectedReplyLength() reads from it how long the reply should be, and
 * checkReply() compares the whole reply with it and returns a verdict. LinkReport turns such a
 * verdict, with timing and byte counts, into one line of text. The port tests write their own
 * ports.set into a temporary directory and load it from there.
 */
#include "core/portenumerator.h"
#include "link/frame.h"
#include "link/linkreport.h"
#include "link/replycheck.h"
#include "support/hex.h"

#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::sound;

namespace {

// Appends a valid CRC over all the bytes given, so three bytes of text become a frame of five.
// Rows built with it can fail only for some reason other than the CRC.
QByteArray withCrc(const char *text)
{
    QByteArray bytes = hex(text);
    putCrc(bytes, int(bytes.size()) - 1);
    return bytes;
}

// The request is given without its CRC, which withCrc() adds; the two numbers are passed on
// unchanged.
ReplyExpectation expect(const char *request, int threshold, int inputLimit)
{
    return ReplyExpectation::forRequest(withCrc(request), threshold, inputLimit);
}

} // namespace

// The checks of a whole reply and the length the reply is judged by.
class ReplyCheckTest : public QObject {
    Q_OBJECT
private slots:
    void length_data()
    {
        QTest::addColumn<QByteArray>("request"); // before its CRC
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("inputLimit");
        QTest::addColumn<int>("replyLength"); // the request's own, 0 = none
        QTest::addColumn<bool>("checkCrc");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("length");
        // Byte 2 counts the data bytes. 0x10 is 16, and the address, the function, the count
        // itself and two CRC bytes add 5, which makes 21.
        QTest::newRow("live read, count in byte 2")
            << hex("01 04 00 00 00 08") << 21 << 21 << 0 << true << hex("01 04 10") << 21;
        QTest::newRow("before byte 2 the threshold")
            << hex("01 04 00 00 00 08") << 21 << 21 << 0 << true << hex("01 04") << 21;
        // The handler fires at 10 bytes; the whole reply is 12.
        QTest::newRow("factory read past the threshold")
            << hex("FA 25 04 00 00 08") << 10 << 15 << 0 << true << hex("01 25 07") << 12;
        // A count of FF would mean 255 + 5 = 260 bytes. The result is held to 21, so a damaged
        // count cannot make the link wait for bytes that will not come.
        QTest::newRow("garbled count bounded")
            << hex("01 04 00 00 00 08") << 21 << 21 << 0 << true << hex("01 04 FF") << 21;
        // 84 is function 04 with its high bit set, the mark of an exception. Such a reply is five
        // bytes long: address, function, code and CRC. Two bytes are enough to know this.
        QTest::newRow("exception") << hex("01 04 00 00 00 08") << 21 << 21 << 0 << true << hex("01 84") << 5;
        QTest::newRow("exception of a page read")
            << hex("FA 05 00 00 01 00") << 261 << 260 << 0 << false << hex("01 85 02") << 5;
        // A page has no count in byte 2, so the 00 there must not be read as one. The threshold is
        // used as it is, even though it is one more than the input limit.
        QTest::newRow("page, no CRC: the threshold")
            << hex("FA 05 00 00 01 00") << 261 << 260 << 0 << false << hex("01 05 00") << 261;
        // 0B is part of the echoed address and not a count; read as a count it would give 11 + 5 =
        // 16 bytes in place of 8.
        QTest::newRow("write echo: the threshold")
            << hex("01 06 0B 00 00 05") << 8 << 15 << 0 << true << hex("01 06 0B") << 8;
        // The handler fires at five bytes, but the request states a reply of six, and that length
        // is returned.
        QTest::newRow("the request's own length")
            << hex("FA 25 05 00 00 08") << 5 << 6 << 6 << true << hex("01 25 01") << 6;
    }
    void length()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, threshold);
        QFETCH(int, inputLimit);
        QFETCH(int, replyLength);
        QFETCH(bool, checkCrc);
        QFETCH(QByteArray, head);
        QFETCH(int, length);
        // The rows hold the request without its CRC, so it is added before the expectation is
        // made.
        putCrc(request, int(request.size()) - 1);
        ReplyExpectation e = ReplyExpectation::forRequest(request, threshold, inputLimit);
        // forRequest() takes neither of these, so both are set afterwards. A length of 0 leaves it
        // to the reply's head and the threshold.
        e.length = replyLength;
        e.checkCrc = checkCrc;
        QCOMPARE(expectedReplyLength(e, head), length);
    }

    void verdict_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("checkCrc");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        const int none = int(ReplyFault::None);
        QByteArray badCrc = withCrc("01 04 04 09 29 FF 38");
        // Inverting all the bits of the last CRC byte makes it differ for certain, whatever its
        // value was.
        badCrc.back() = char(~badCrc.back());
        QTest::newRow("sound") << hex("01 04 00 00 00 02") << true << withCrc("01 04 04 09 29 FF 38") << none << 0
                               << "";
        QTest::newRow("bad CRC") << hex("01 04 00 00 00 02") << true << badCrc << int(ReplyFault::BadCrc) << 0
                                 << "应答校验错误";
        // The CRC is right for these bytes, so only the address is at fault. The value holds the
        // station that answered.
        QTest::newRow("another station") << hex("01 04 00 00 00 02") << true << withCrc("02 04 04 09 29 FF 38")
                                         << int(ReplyFault::WrongStation) << 2 << "应答来自站号 2";
        // The recorder answers the parameter address with its own address.
        QTest::newRow("parameter address: any station")
            << hex("FA 25 01 00 00 08") << true << withCrc("07 25 01 08") << none << 0 << "";
        QTest::newRow("broadcast: any station")
            << hex("00 04 00 00 00 02") << true << withCrc("05 04 04 09 29 FF 38") << none << 0 << "";
        // For an exception the value is the code from byte 2. The text gives it as two hex digits,
        // while a station number is written without a leading zero.
        QTest::newRow("exception") << hex("01 04 00 00 00 02") << true << withCrc("01 84 02")
                                   << int(ReplyFault::Exception) << 2 << "设备返回异常码 02";
        // The station is judged before the exception. Station and code are both 2 here, so the
        // value looks the same either way, and it is the fault and the text that show which check
        // decided.
        QTest::newRow("exception from another station") << hex("01 04 00 00 00 02") << true << withCrc("02 84 02")
                                                        << int(ReplyFault::WrongStation) << 2 << "应答来自站号 2";
        // The CRC is judged before the exception, so a code from a damaged frame is not reported
        // and the value stays 0.
        QTest::newRow("exception with a bad CRC") << hex("01 04 00 00 00 02") << true << hex("01 84 02 00 00")
                                                  << int(ReplyFault::BadCrc) << 0 << "应答校验错误";
        // Address and CRC are right, and 03 is not 04 with the high bit set, so this is no
        // exception but an answer to something else. The value is the function received.
        QTest::newRow("another function") << hex("01 04 00 00 00 02") << true << withCrc("01 03 04 09 29 FF 38")
                                          << int(ReplyFault::WrongFunction) << 3 << "应答功能码 03 与请求不符";
        // With checkCrc off the last two bytes, 0D 0A, are taken as data and not compared with a
        // CRC.
        QTest::newRow("page without CRC")
            << hex("FA 05 00 00 01 00") << false << hex("01 05 00 40 54 0D 0A") << none << 0 << "";
        // Turning checkCrc off does not hide an exception: 85 is function 05 with the high bit
        // set, and its code 03 is reported.
        QTest::newRow("page exception still checked") << hex("FA 05 00 00 01 00") << false << withCrc("01 85 03")
                                                      << int(ReplyFault::Exception) << 3 << "设备返回异常码 03";
        // A reply too short to hold a CRC counts as BadCrc, so the empty and the one-byte reply
        // get an ordinary verdict.
        QTest::newRow("nothing") << hex("01 04 00 00 00 02") << true << QByteArray() << int(ReplyFault::BadCrc) << 0
                                 << "应答校验错误";
        QTest::newRow("one byte") << hex("01 04 00 00 00 02") << true << hex("01") << int(ReplyFault::BadCrc) << 0
                                  << "应答校验错误";
    }
    void verdict()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, checkCrc);
        QFETCH(QByteArray, reply);
        QFETCH(int, fault);
        QFETCH(int, value);
        QFETCH(QString, text);
        putCrc(request, int(request.size()) - 1);
        // Both numbers are the same for all rows, though the replies differ in length. The
        // six-byte reply from station 07 is still sound, so the verdict does not rest on them.
        ReplyExpectation e = ReplyExpectation::forRequest(request, 9, 9);
        e.checkCrc = checkCrc;
        const ReplyVerdict v = checkReply(e, reply);
        QCOMPARE(int(v.fault), fault);
        QCOMPARE(int(v.value), value);
        QCOMPARE(verdictText(v), text);
    }

    void stationCheck_canBeSkipped()
    {
        // Station 01 is asked and 09 answers, which would be WrongStation with the check on.
        // Function 23 and the CRC still match, so nothing else stands in the way of a sound
        // verdict.
        ReplyExpectation e = expect("01 23 08 01 00 00", 13, 14);
        e.checkStation = false;
        QVERIFY(checkReply(e, withCrc("09 23 08 28 01 02 03 04 05 06 07")).sound());
    }

    void statusText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("late");
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("superseded");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("failed");
        using K = LinkReport::Kind;
        // The command's bytes follow its name in each text, so this part is shared by the rows.
        const QString hexText = QStringLiteral(" (FA 25 01 00 00 08 59 BC)");
        QTest::newRow("no reply") << int(K::NoReply) << 0 << false << 0 << false
                                  << QStringLiteral("无应答：读取时钟") + hexText << true;
        // A reply missing because the next command was sent too early is still a failure; the text
        // only adds that the timeout had not run out.
        QTest::newRow("superseded") << int(K::NoReply) << 0 << false << 0 << true
                                    << QStringLiteral("无应答：读取时钟") + hexText +
                                           QStringLiteral("（未到超时即发出了下一条命令）")
                                    << true;
        QTest::newRow("incomplete") << int(K::Incomplete) << 0 << false << 0 << false
                                    << QStringLiteral("应答不完整（收到 5 字节，应为 12 字节）：读取时钟") + hexText
                                    << true;
        QTest::newRow("good") << int(K::Reply) << 0 << false << 0 << false
                              << QStringLiteral("应答正常：读取时钟") + hexText << false;
        // The remarks are joined in a fixed order: lateness, then the fault, then the surplus
        // bytes. Together they replace the wording for a good reply.
        QTest::newRow("bad CRC, late, extra")
            << int(K::Reply) << int(ReplyFault::BadCrc) << true << 3 << false
            << QStringLiteral("应答迟到（1500 毫秒），应答校验错误，应答后多出 3 字节：读取时钟") + hexText << true;
        QTest::newRow("not sent") << int(K::NotSent) << 0 << false << 0 << false
                                  << QStringLiteral("串口未打开，命令未发送：读取时钟") + hexText << true;
        // Waiting is not yet an outcome, so it does not count as failed.
        QTest::newRow("waiting") << int(K::Waiting) << 0 << false << 0 << false
                                 << QStringLiteral("等待应答：读取时钟") + hexText << false;
    }
    void statusText()
    {
        QFETCH(int, kind);
        QFETCH(int, fault);
        QFETCH(bool, late);
        QFETCH(int, extra);
        QFETCH(bool, superseded);
        QFETCH(QString, text);
        QFETCH(bool, failed);
        LinkReport r;
        r.kind = LinkReport::Kind(kind);
        r.command = QStringLiteral("读取时钟");
        r.commandHex = QStringLiteral("FA 25 01 00 00 08 59 BC");
        r.verdict.fault = ReplyFault(fault);
        r.late = late;
        // Set for all rows, but the text mentions it only when late is true. In the same way
        // received and expected appear only in the text for an incomplete reply.
        r.elapsedMs = 1500;
        r.extraBytes = extra;
        r.superseded = superseded;
        r.received = 5;
        r.expected = 12;
        QCOMPARE(r.text(), text);
        QCOMPARE(r.failed(), failed);
    }

    // ports.set holds one record a line: a record without its path is
    // skipped alone, and never takes the next line's number for a path.
    void portMap_badRecordSkippedAlone_data()
    {
        QTest::addColumn<QByteArray>("portsSet");
        QTest::addColumn<QString>("com4");
        QTest::addColumn<QString>("com5");
        QTest::addColumn<QString>("warning");
        QTest::newRow("sound") << QByteArray("4,\"/dev/ttyACM0\"\r\n5,\"/dev/ttyUSB0\"\r\n") << "/dev/ttyACM0"
                               << "/dev/ttyUSB0" << QString();
        // Number 4 falls back to its default, /dev/ttyS3, as the default names count from 0. If
        // the reader ran on past the line end, the 5 of the next line would become the path of
        // port 4.
        QTest::newRow("a number alone") << QByteArray("4\r\n5,\"/dev/ttyUSB0\"\r\n") << "/dev/ttyS3"
                                        << "/dev/ttyUSB0"
                                        << "ports.set 第 1 条记录有误，已忽略";
        QTest::newRow("a comma and no path") << QByteArray("4,\r\n5,\"/dev/ttyUSB0\"\r\n") << "/dev/ttyS3"
                                             << "/dev/ttyUSB0"
                                             << "ports.set 第 1 条记录有误，已忽略";
        // Lines may also end in a bare LF. The empty line in between brings no warning of its own,
        // and record 5 after it is still read.
        QTest::newRow("a path alone") << QByteArray("\"/dev/ttyACM0\"\n\n5,\"/dev/ttyUSB0\"\n") << "/dev/ttyS3"
                                      << "/dev/ttyUSB0"
                                      << "ports.set 第 1 条记录有误，已忽略";
        // A record with a field too many is dropped whole; its first two fields are not used,
        // although they would be valid by themselves.
        QTest::newRow("three fields") << QByteArray("4,\"/dev/ttyACM0\",9\r\n5,\"/dev/ttyUSB0\"\r\n") << "/dev/ttyS3"
                                      << "/dev/ttyUSB0"
                                      << "ports.set 第 1 条记录有误，已忽略";
    }
    void portMap_badRecordSkippedAlone()
    {
        QFETCH(QByteArray, portsSet);
        QFETCH(QString, com4);
        QFETCH(QString, com5);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath(QStringLiteral("ports.set")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(portsSet);
        // Closing writes out what is still buffered, so loadPortMap() finds the complete file.
        file.close();
        const PortMap map = loadPortMap(QDir(dir.path()));
        QCOMPARE(map.resolve(4), com4);
        QCOMPARE(map.resolve(5), com5);
        QCOMPARE(map.warning, warning);
    }

    void portNumbers_data()
    {
        QTest::addColumn<QByteArray>("portsSet");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("byId");
        QTest::addColumn<int>("known"); // portNumberOf
        QTest::addColumn<int>("free");  // nextFreePortNumber with the device and ttyS0 present
        const QString byId = QStringLiteral("/dev/serial/by-id/usb-X-if00");
        // Number 6 is found through the by-id name, though the device's path is ttyUSB0. Number 1
        // is in use because ttyS0 is present, so the next free one is 2.
        QTest::newRow("by its by-id name")
            << QByteArray("6,\"/dev/serial/by-id/usb-X-if00\"\r\n") << "/dev/ttyUSB0" << byId << 6 << 2;
        QTest::newRow("by its path") << QByteArray("2,\"/dev/ttyUSB0\"\r\n") << "/dev/ttyUSB0" << byId << 2 << 3;
        // Without any mapping the default names apply: ttyS4 is number 5 and ttyS0 is number 1,
        // which leaves 2 as the first free one.
        QTest::newRow("a default device") << QByteArray() << "/dev/ttyS4" << QString() << 5 << 2;
        // A result of 0 means that the device has no number. Number 2 counts as taken even though
        // its ttyACM0 is not among the devices present, so 3 is the next free one.
        QTest::newRow("unknown") << QByteArray("2,\"/dev/ttyACM0\"\r\n") << "/dev/ttyUSB0" << byId << 0 << 3;
    }
    void portNumbers()
    {
        QFETCH(QByteArray, portsSet);
        QFETCH(QString, path);
        QFETCH(QString, byId);
        QFETCH(int, known);
        QFETCH(int, free);
        QTemporaryDir dir;
        // The row with an empty text writes no file at all, so it also covers loading from a
        // directory without ports.set. Otherwise the file is closed at the end of this block,
        // before the map is loaded.
        if (!portsSet.isEmpty()) {
            QFile file(QDir(dir.path()).filePath(QStringLiteral("ports.set")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(portsSet);
        }
        PortMap map = loadPortMap(QDir(dir.path()));
        const SerialPortEntry device{path, {}, byId};
        QCOMPARE(portNumberOf(map, device, 25), known);
        const QList<SerialPortEntry> system{{QStringLiteral("/dev/ttyS0"), {}, {}}, device};
        QCOMPARE(nextFreePortNumber(map, system, 25), free);
        // The by-id name is preferred where there is one, since it stays with the device while a
        // name like ttyUSB0 depends on the order of plugging in.
        QCOMPARE(mappedPath(device), byId.isEmpty() ? path : byId);
    }

    void addPortMapping_keepsWhatTheFileHolds()
    {
        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath(QStringLiteral("ports.set")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("4,\"/dev/ttyACM0\"\r\nbad record"); // no line end after the last record
        file.close();
        PortMap map = loadPortMap(QDir(dir.path()));
        // An empty text returned means that the mapping was saved; otherwise it would hold a
        // message.
        QVERIFY(addPortMapping(QDir(dir.path()), map, 7, QStringLiteral("/dev/ttyUSB3")).isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The unreadable record is kept as it stands. A line end is put after it first, or the new
        // record would run into it as "bad record7" and be lost.
        QCOMPARE(file.readAll(), QByteArray("4,\"/dev/ttyACM0\"\r\nbad record\r\n7,\"/dev/ttyUSB3\"\r\n"));
        // The map passed in is updated along with the file, so number 7 resolves without loading
        // again.
        QCOMPARE(map.resolve(7), QStringLiteral("/dev/ttyUSB3"));
    }
};

QTEST_MAIN(ReplyCheckTest)
#include "tst_replycheck.moc"
