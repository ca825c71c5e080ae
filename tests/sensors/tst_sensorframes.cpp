/*
 * Checks the code behind the sensor serial-number panels: building request frames, decoding
 * replies, wording observation-window lines and checking typed text. Qt Test runs a _data slot
 * before the slot of the same name, and QFETCH picks the columns of the current row. Requests are
 * compared byte for byte; replies go in as raw bytes and mostly come out as an optional value that
 * is then turned into a line. Typed text goes through a check that gives either a value or a
 * refusal, and refusalText makes the two comparable as strings. The slots share no state apart
 * from the constant Defaults.
 */
#include "link/frame.h"
#include "sensors/sensorframes.h"
#include "sensors/sensorinput.h"
#include "support/hex.h"

#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::sound;

// The macro has to stand outside any namespace. It makes the serial types known to Qt's meta-type
// system, which test columns such as addColumn<SerialBoxes> go through.
Q_DECLARE_METATYPE(SerialBytes)
Q_DECLARE_METATYPE(SerialBoxes)

namespace {

// The refusal's message; empty for a value that passed.
template <typename T>
QString refusalText(const Checked<T> &checked)
{
    const Refusal *refusal = refusalOf(checked);
    return refusal ? refusal->text : QString();
}

SerialBytes serial(const char *text)
{
    // The text must hold at least as many bytes as SerialBytes has elements: the loop reads b at
    // every index of s and does not look at the size of b.
    const QByteArray b = hex(text);
    SerialBytes s{};
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::uint8_t(b[qsizetype(i)]);
    return s;
}

SerialBoxes boxes(std::initializer_list<const char *> texts)
{
    // Boxes beyond the given texts stay empty strings. There must be no more texts than boxes,
    // because i is not checked against the size of b.
    SerialBoxes b;
    std::size_t i = 0;
    for (const char *t : texts)
        b[i++] = QString::fromUtf8(t);
    return b;
}

const SerialBoxes Defaults = boxes({"40", "0", "0", "0", "0", "0", "0", "0"});

} // namespace

// The sensor serial-number frames, replies, observation-window lines and
// box checks, without a link.
class SensorFramesTest : public QObject {
    Q_OBJECT

private slots:
    // Frames from the command descriptions, their CRC from an independent
    // CRC-16/MODBUS (a few lines of Python, not this program's Crc16).
    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("read sensor 1 at 1") << serialReadRequest(1, 1) << hex("01 23 01 01 00 08 95 F7");
        // Address and sensor differ here, so swapped arguments would show: address 2 is byte 0
        // (02) and sensor 30 is byte 3 (1E). The row above, with 1 and 1, could not tell them
        // apart.
        QTest::newRow("read sensor 30 at 2") << serialReadRequest(2, 30) << hex("02 23 01 1E 00 08 A4 02");
        QTest::newRow("read sensor 255 at 255") << serialReadRequest(255, 255) << hex("FF 23 01 FF 00 08 E1 D9");
        QTest::newRow("read sensor 0 at 0") << serialReadRequest(0, 0) << hex("00 23 01 00 00 08 C5 E6");
        QTest::newRow("identify sensor 1 at 1") << identifyRequest(1, 1) << hex("01 22 01 01 00 04 A8 32");
        QTest::newRow("identify sensor 30 at 10") << identifyRequest(10, 30) << hex("0A 22 01 1E 00 04 98 8F");
        // The trailing 00 comes after the CRC 89 4B and is part of the block as it is sent, so
        // this request is one byte longer than the read and identify requests.
        QTest::newRow("search, 9-byte block") << searchRequest() << hex("FA 25 05 01 00 02 89 4B 00");
        // A write frame has 14 bytes: address, 22, 0C, sensor, the eight serial bytes at 4 to 11,
        // then the CRC. The serial starts one byte later than in a read reply, where it starts at
        // byte 3.
        QTest::newRow("write, the panel defaults") << serialWriteRequest(1, 1, serial("40 00 00 00 00 00 00 00"))
                                                   << hex("01 22 0C 01 40 00 00 00 00 00 00 00 F0 26");
        QTest::newRow("write sensor 3 at 5") << serialWriteRequest(5, 3, serial("28 FF 0A 12 34 56 78 9C"))
                                             << hex("05 22 0C 03 28 FF 0A 12 34 56 78 9C 64 E8");
    }
    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, expected);
        QCOMPARE(request, expected);
    }

    // Bytes 3 to 10 are the serial number; nothing is read past the bytes
    // that arrived.
    void serialReadReply_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("line");
        // Eleven bytes are enough, three of header and eight of serial. A CRC is not required, as
        // the row without one is taken too, while the ten bytes of "last serial byte missing" are
        // refused.
        QTest::newRow("whole reply") << hex("01 23 08 28 FF 0A 12 34 56 78 9C 11 22") << true
                                     << QStringLiteral("07:   28 FF 0A 12 34 56 78 9C");
        QTest::newRow("0x0A shows as 0A")
            << hex("01 23 08 0A 0A 0A 0A 0A 0A 0A 0A") << true << QStringLiteral("07:   0A 0A 0A 0A 0A 0A 0A 0A");
        QTest::newRow("no CRC, data whole")
            << hex("01 23 08 28 00 00 00 00 00 00 01") << true << QStringLiteral("07:   28 00 00 00 00 00 00 01");
        QTest::newRow("last serial byte missing") << hex("01 23 08 28 FF 0A 12 34 56 78") << false << QString();
        QTest::newRow("header only") << hex("01 23 08") << false << QString();
        QTest::newRow("empty") << QByteArray() << false << QString();
    }
    void serialReadReply()
    {
        QFETCH(QByteArray, rx);
        QFETCH(bool, taken);
        QFETCH(QString, line);
        const std::optional<SerialBytes> s = decodeSerialReadReply(rx);
        QCOMPARE(s.has_value(), taken);
        if (taken) {
            QCOMPARE(serialReadLine(7, *s), line);
            // The prefix "07:   " is six characters, two digits, a colon and three blanks, so
            // mid(6) leaves the bare serial text.
            QCOMPARE(serialText(*s), line.mid(6));
        }
    }

    void serialReadLine_numbering()
    {
        const SerialBytes s = serial("28 FF 0A 12 34 56 78 9C");
        // "03", a colon, three blanks, the bytes.
        QCOMPARE(serialReadLine(3, s), QStringLiteral("03:   28 FF 0A 12 34 56 78 9C"));
        QCOMPARE(serialReadLine(30, s), QStringLiteral("30:   28 FF 0A 12 34 56 78 9C"));
        QCOMPARE(serialText(s), QStringLiteral("28 FF 0A 12 34 56 78 9C"));
    }

    void identifyReply_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<QString>("line"); // empty: no line
        // The sensor number has no leading zero here, unlike the "07:" of a read line, and the
        // text ends in a blank after the last byte.
        QTest::newRow("family 28") << hex("01 22 08 28 FF 0A 12 34 56 78 9C 00 00")
                                   << QStringLiteral("传感器编号:5序列号为：28 FF 0A 12 34 56 78 9C ");
        QTest::newRow("byte 3 is 10") << hex("01 22 08 10 FF 0A 12 34 56 78 9C 00 00") << QString();
        // Byte 3 decides whether the reply is accepted. Here it is 00, and the 28 in byte 2 and
        // from byte 4 on must not make up for it.
        QTest::newRow("28 elsewhere only") << hex("01 22 28 00 28 28 28 28 28 28 28 28 28") << QString();
        QTest::newRow("cut after byte 3") << hex("01 22 08 28") << QString();
        QTest::newRow("cut inside the serial") << hex("01 22 08 28 FF 0A 12 34 56 78") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void identifyReply()
    {
        QFETCH(QByteArray, rx);
        QFETCH(QString, line);
        const std::optional<SerialBytes> s = decodeIdentifyReply(rx);
        QCOMPARE(s.has_value(), !line.isEmpty());
        if (s)
            QCOMPARE(identifyLine(5, *s), line);
    }

    void searchReply_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<int>("found"); // -1: no line
        QTest::newRow("25 01 05") << hex("FA 25 01 05 00 00") << 5;
        QTest::newRow("none found") << hex("01 25 01 00") << 0;
        // The count byte FF must be read as unsigned. Taken as a signed char it would be -1, which
        // this test uses to mean that there is no line.
        QTest::newRow("255 found") << hex("01 25 01 FF 00 00") << 255;
        QTest::newRow("byte 2 is 02") << hex("FA 25 02 05 00 00") << -1;
        QTest::newRow("byte 1 is 23") << hex("FA 23 01 05 00 00") << -1;
        QTest::newRow("count missing") << hex("FA 25 01") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void searchReply()
    {
        QFETCH(QByteArray, rx);
        QFETCH(int, found);
        const std::optional<int> n = decodeSearchReply(rx);
        QCOMPARE(n.value_or(-1), found);
        if (n)
            QCOMPARE(searchLine(*n), QStringLiteral("搜索到传感器数量为%1个").arg(found));
    }

    // The write is confirmed by a byte 0x28 in the reply after its station
    // byte and before its CRC.
    void writeReply_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<int>("sensor");
        QTest::addColumn<QString>("line");
        // The confirmation quotes the reply from byte 3 on, CRC included: 01 22 08 is dropped and
        // 28 to E8 stays. The sensor number is padded to two digits here, but not in the refusal
        // line.
        QTest::newRow("success, sensor 3") << hex("01 22 08 28 FF 0A 12 34 56 78 9C 64 E8") << 3
                                           << QStringLiteral("成功写入03#序列号:28 FF 0A 12 34 56 78 9C 64 E8");
        QTest::newRow("success, sensor 12")
            << hex("01 22 08 28 00 00 00") << 12 << QStringLiteral("成功写入12#序列号:28 00 00 00");
        // The confirming byte may stand before byte 3. The quoted text still starts at byte 3, so
        // 00 00 is shown and the 28 itself is not.
        QTest::newRow("28 in byte 1") << hex("01 28 08 00 00") << 4 << QStringLiteral("成功写入04#序列号:00 00");
        // The CRC of this refusal at station 63 begins with 28: still a refusal.
        QTest::newRow("refusal whose CRC begins with 28") << sound("3F 22 00 FF FF FF FF FF FF FF FF 00 00") << 5
                                                          << QStringLiteral("写入5 #序列号失败或序列号不正确");
        // At address 40 every reply begins with 28: a refusal stays one, a
        // confirmation too.
        QTest::newRow("refusal from station 40") << sound("28 22 00 FF FF FF FF FF FF FF FF 00 00") << 6
                                                 << QStringLiteral("写入6 #序列号失败或序列号不正确");
        // The CRC of this reply is not spelled out in the test, so the expected text is built from
        // the reply itself: the bytes from 3 on, rendered, without blanks at the ends.
        const QByteArray writtenAt40 = sound("28 22 08 28 FF 0A 12 34 56 78 9C 00 00");
        QTest::newRow("success from station 40")
            << writtenAt40 << 6 << QStringLiteral("成功写入06#序列号:") + renderReceived(writtenAt40.mid(3)).trimmed();
        // A byte after the reply moves the CRC away from the end: its 28 is
        // still no confirmation.
        QTest::newRow("refusal at 63 with a byte after it")
            << sound("3F 22 00 FF FF FF FF FF FF FF FF 00 00") + hex("00") << 5
            << QStringLiteral("写入5 #序列号失败或序列号不正确");
        QTest::newRow("the only 28 is the last byte")
            << hex("01 22 00 FF FF FF FF FF FF FF FF 00 28") << 3 << QStringLiteral("写入3 #序列号失败或序列号不正确");
        // The search for 28 must keep to byte boundaries: without its blanks 82 82 82 reads
        // 828282, which contains the digits 28.
        QTest::newRow("82 is not 28") << hex("01 22 00 82 82 82") << 9
                                      << QStringLiteral("写入9 #序列号失败或序列号不正确");
        QTest::newRow("empty") << QByteArray() << 1 << QStringLiteral("写入1 #序列号失败或序列号不正确");
    }
    void writeReply()
    {
        QFETCH(QByteArray, rx);
        QFETCH(int, sensor);
        QFETCH(QString, line);
        QCOMPARE(serialWriteLine(sensor, renderReceived(rx)), line);
    }

    void requestByte_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::newRow("01") << QStringLiteral("01") << 1;
        QTest::newRow("0") << QStringLiteral("0") << 0;
        QTest::newRow("255") << QStringLiteral("255") << 255;
        QTest::newRow("blanks around") << QStringLiteral("  12 ") << 12;
        QTest::newRow("plus sign") << QStringLiteral("+7") << 7;
        QTest::newRow("256") << QStringLiteral("256") << -1;
        QTest::newRow("-1") << QStringLiteral("-1") << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("sign only") << QStringLiteral("-") << -1;
        QTest::newRow("letters") << QStringLiteral("abc") << -1;
        QTest::newRow("number then letters") << QStringLiteral("12abc") << -1;
        QTest::newRow("decimal") << QStringLiteral("1.5") << -1;
        QTest::newRow("hex") << QStringLiteral("0x10") << -1;
        QTest::newRow("blank inside") << QStringLiteral("1 2") << -1;
        QTest::newRow("full-width digits") << QStringLiteral("１２") << -1;
        QTest::newRow("huge") << QStringLiteral("99999999999999999999999") << -1;
    }
    void requestByte()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        const Checked<std::uint8_t> address = checkRequestByte(text, addressLabel());
        // std::get is reached only when there is no refusal. A refusal is mapped to -1 because no
        // uint8_t can have that value.
        QCOMPARE(refusalOf(address) ? -1 : int(std::get<std::uint8_t>(address)), value);
        QCOMPARE(refusalText(address), value < 0 ? QStringLiteral("设备地址必须是0到255之间的数字") : QString());
        const Checked<std::uint8_t> sensor = checkRequestByte(text, sensorIndexLabel());
        QCOMPARE(refusalText(sensor), value < 0 ? QStringLiteral("传感器序号必须是0到255之间的数字") : QString());
    }

    void sensorStepAndInterval()
    {
        QCOMPARE(std::get<qint64>(checkSensorStep(QStringLiteral("-4"), sensorNumberLabel())), -4);
        QCOMPARE(std::get<qint64>(checkSensorStep(QStringLiteral("31"), sensorNumberLabel())), 31);
        // A step is not limited to a byte: -4 and 31 pass as they are, and a number too large for
        // qint64 is brought down to 1 000 000 000 000 instead of being refused.
        QCOMPARE(std::get<qint64>(checkSensorStep(QStringLiteral("99999999999999999999999"), sensorNumberLabel())),
                 1'000'000'000'000);
        QCOMPARE(refusalText(checkSensorStep(QStringLiteral("3a"), sensorNumberLabel())),
                 QStringLiteral("传感器编号必须是整数"));

        const QString interval = QStringLiteral("定时时长必须是0到65535之间的整数（毫秒）");
        QCOMPARE(std::get<int>(checkInterval(QStringLiteral("1000"))), 1000);
        QCOMPARE(std::get<int>(checkInterval(QStringLiteral("0"))), 0);
        QCOMPARE(std::get<int>(checkInterval(QStringLiteral("65535"))), 65535);
        QCOMPARE(refusalText(checkInterval(QStringLiteral("65536"))), interval);
        QCOMPARE(refusalText(checkInterval(QStringLiteral("1000.5"))), interval);
        QCOMPARE(refusalText(checkInterval(QStringLiteral("-1"))), interval);
        QCOMPARE(refusalText(checkInterval(QString())), interval);
    }

    void hexByte_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::newRow("40") << QStringLiteral("40") << 0x40;
        QTest::newRow("0") << QStringLiteral("0") << 0;
        QTest::newRow("FF") << QStringLiteral("FF") << 0xFF;
        QTest::newRow("lower case") << QStringLiteral("ff") << 0xFF;
        QTest::newRow("leading zero") << QStringLiteral("0A") << 0x0A;
        QTest::newRow("blanks around") << QStringLiteral(" 9c ") << 0x9C;
        QTest::newRow("100") << QStringLiteral("100") << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("blank") << QStringLiteral(" ") << -1;
        QTest::newRow("G") << QStringLiteral("G") << -1;
        QTest::newRow("prefix") << QStringLiteral("0x1") << -1;
        QTest::newRow("sign") << QStringLiteral("-1") << -1;
        QTest::newRow("many digits") << QStringLiteral("FFFFFFFFFFFFFFFFFFFF") << -1;
    }
    void hexByte()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        // The qualified name is needed: inside the class, hexByte means the test slot, which hides
        // the function under test.
        const std::optional<std::uint8_t> b = vetrel::hexByte(text);
        QCOMPARE(b ? int(*b) : -1, value);
    }

    void serialBoxes_firstBadBoxNamed()
    {
        QCOMPARE(std::get<SerialBytes>(checkSerialBoxes(Defaults)), serial("40 00 00 00 00 00 00 00"));
        SerialBoxes b = Defaults;
        // Index 2 is the third box, and 1FF is above FF. Box 5 is bad as well, yet the message
        // names 第3个, because the first bad box wins. Once box 2 holds 1F, the same call names 第6个.
        b[2] = QStringLiteral("1FF");
        b[5] = QString();
        QCOMPARE(refusalText(checkSerialBoxes(b)), QStringLiteral("序列号第3个字节必须是00到FF之间的十六进制数"));
        b[2] = QStringLiteral("1F");
        QCOMPARE(refusalText(checkSerialBoxes(b)), QStringLiteral("序列号第6个字节必须是00到FF之间的十六进制数"));
    }

    void boxesFromSerial_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<SerialBoxes>("expected");
        QTest::newRow("eight parts") << QStringLiteral("28 FF 0A 12 34 56 78 9C") << true
                                     << boxes({"28", "FF", "0A", "12", "34", "56", "78", "9C"});
        QTest::newRow("more than eight: the first eight") << QStringLiteral("28 FF 0A 12 34 56 78 9C AA") << true
                                                          << boxes({"28", "FF", "0A", "12", "34", "56", "78", "9C"});
        // Split at single blanks: a double blank makes an empty part, which
        // the box check then refuses.
        QTest::newRow("double blank") << QStringLiteral("28  FF 0A 12 34 56 78") << true
                                      << boxes({"28", "", "FF", "0A", "12", "34", "56", "78"});
        // Seven parts give no boxes at all, not a partly filled set. The double-blank row also
        // holds seven values, but its empty part brings the count to eight.
        QTest::newRow("seven parts") << QStringLiteral("28 FF 0A 12 34 56 78") << false << SerialBoxes{};
        QTest::newRow("empty") << QString() << false << SerialBoxes{};
    }
    void boxesFromSerial()
    {
        QFETCH(QString, serial);
        QFETCH(bool, filled);
        QFETCH(SerialBoxes, expected);
        const std::optional<SerialBoxes> b = serialBoxesFrom(serial);
        QCOMPARE(b.has_value(), filled);
        if (b)
            QCOMPARE(*b, expected);
    }
};

// No window is needed, so a QCoreApplication is enough. The moc file is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(SensorFramesTest)
#include "tst_sensorframes.moc"
