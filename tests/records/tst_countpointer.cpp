/*
 * Checks, without a window or a device, the functions that build and decode the record count and
 * pointer messages. One part compares the read, clear and write requests byte for byte, together
 * with the frame length, input limit and threshold that go with them. Another gives count and
 * pointer texts to the check made before a write and expects either a value to encode or a refusal
 * with its message. The last part decodes raw replies. The cases share no state, so they do not
 * depend on their order.
 */
#include "link/frame.h"
#include "records/countpointer.h"
#include "support/hex.h"

#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::sound;

namespace {

// The frame has to end with its CRC, so a block with a closing 00 must be cut to its frame length
// before it comes here.
bool crcHolds(const QByteArray &frame)
{
    // Crc16 takes the index of the last byte it covers. For a 10-byte frame that is 10 - 3 = 7,
    // which leaves bytes 8 and 9 for the CRC, low byte first.
    const Crc crc = Crc16(frame, int(frame.size()) - 3);
    return std::uint8_t(frame[frame.size() - 2]) == crc.crcLow && std::uint8_t(frame[frame.size() - 1]) == crc.crcHigh;
}

} // namespace

// Record count and pointer: the three requests, the 9-byte reply and the
// checks before a write. Expected frames with their CRC bytes were worked
// out by a separate bitwise CRC-16/MODBUS (polynomial 0xA001, start 0xFFFF),
// not by the program's Crc16; the read and clear frames are the device's.
class CountPointerTest : public QObject {
    Q_OBJECT

private slots:
    void readAndClear()
    {
        // The read request carries no closing 00, so its buffer is exactly as long as its frame.
        // The threshold of 9 is the length of the count and pointer reply.
        const MemoryCommand read = countPointerReadCommand();
        QCOMPARE(commandNumber(read.pendingCommand), quint16(13));
        QCOMPARE(read.request.buffer, hex("FA 25 06 00 00 08 58 C8"));
        QCOMPARE(read.request.frameLength, 8);
        QCOMPARE(read.request.inputLimit, std::optional<quint16>(21));
        QCOMPARE(read.request.threshold, 9);

        // The clear block holds 11 bytes but its frame length is 10: the closing 00 is not part of
        // the frame. The rendered text goes by the frame length, so it ends after 54 and a blank.
        const MemoryCommand clear = countPointerClearCommand();
        QCOMPARE(commandNumber(clear.pendingCommand), quint16(13));
        QCOMPARE(clear.request.buffer, hex("FA 25 06 01 00 00 00 00 86 54 00"));
        QCOMPARE(clear.request.frameLength, 10);
        QCOMPARE(clear.request.inputLimit, std::optional<quint16>(10));
        QCOMPARE(clear.request.threshold, 9);
        QCOMPARE(renderCommand(clear.request.buffer, clear.request.frameLength),
                 QStringLiteral("FA 25 06 01 00 00 00 00 86 54 "));
    }

    // Byte 3 is the bank, bytes 4 and 5 are the count, bytes 6 and 7 the pointer within the bank,
    // high byte first. Pointer 131070 lies in bank 2 at 131070 - 65536 = 65534, so it goes out as
    // 02 and FF FE.
    void write_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("last pointer of bank 1") << "65535"
                                                << "65535" << hex("FA 25 06 01 FF FF FF FF 87 C0 00");
        QTest::newRow("first pointer of bank 2") << "0"
                                                 << "65536" << hex("FA 25 06 02 00 00 00 00 C2 54 00");
        QTest::newRow("highest pointer, count 300") << "300"
                                                    << "131070" << hex("FA 25 06 02 01 2C FF FE C2 11 00");
        // Blanks around a number and a leading plus sign are accepted: the texts give 300 (01 2C)
        // and 640 (02 80).
        QTest::newRow("count 300, pointer 640") << " 300 "
                                                << "+640" << hex("FA 25 06 01 01 2C 02 80 46 A1 00");
    }
    void write()
    {
        QFETCH(QString, count);
        QFETCH(QString, pointer);
        QFETCH(QByteArray, block);
        const auto checked = countPointerForWrite(count, pointer);
        // The kind is checked first because std::get throws on the wrong alternative; a failing
        // QVERIFY leaves the function.
        QVERIFY(std::holds_alternative<CountPointer>(checked));
        const MemoryCommand command = countPointerWriteCommand(std::get<CountPointer>(checked));
        QCOMPARE(commandNumber(command.pendingCommand), quint16(13));
        QCOMPARE(command.request.buffer, block);
        // Tests the table row itself: the program's Crc16 has to agree with the CRC bytes worked
        // out separately. Cutting to 10 bytes drops the closing 00.
        QVERIFY(crcHolds(block.left(10)));
        QCOMPARE(command.request.frameLength, 10);
        QCOMPARE(command.request.inputLimit, std::optional<quint16>(10));
        QCOMPARE(command.request.threshold, 9);
    }

    // A pointer above 131070 has a text and title of its own; a negative, fractional, empty or
    // unreadable one gets the range text. A bad count gets its range text in each of these cases,
    // also when it is too high.
    void writeRefused_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        const QString pointerRange = QStringLiteral("记录指针必须是0到131070之间的整数");
        const QString countRange = QStringLiteral("记录总数必须是0到65535之间的整数");
        const QString system = QStringLiteral("系统提示");
        QTest::newRow("pointer 131071") << "0"
                                        << "131071"
                                        << "错误的指针"
                                        << "软件提示";
        QTest::newRow("pointer far too high") << "0"
                                              << "99999999"
                                              << "错误的指针"
                                              << "软件提示";
        QTest::newRow("negative pointer") << "0"
                                          << "-1" << pointerRange << system;
        QTest::newRow("pointer with a fraction") << "0"
                                                 << "640.5" << pointerRange << system;
        QTest::newRow("pointer not a number") << "0"
                                              << "abc" << pointerRange << system;
        QTest::newRow("pointer empty") << "0"
                                       << "" << pointerRange << system;
        QTest::newRow("pointer with trailing text") << "0"
                                                    << "640abc" << pointerRange << system;
        QTest::newRow("count 65536") << "65536"
                                     << "0" << countRange << system;
        QTest::newRow("negative count") << "-1"
                                        << "0" << countRange << system;
        QTest::newRow("count with a fraction") << "2.5"
                                               << "0" << countRange << system;
        QTest::newRow("count empty") << ""
                                     << "0" << countRange << system;
        // The pointer is looked at first.
        QTest::newRow("both wrong") << "x"
                                    << "131071"
                                    << "错误的指针"
                                    << "软件提示";
    }
    void writeRefused()
    {
        QFETCH(QString, count);
        QFETCH(QString, pointer);
        QFETCH(QString, text);
        QFETCH(QString, title);
        const auto checked = countPointerForWrite(count, pointer);
        QVERIFY(std::holds_alternative<Refusal>(checked));
        QCOMPARE(std::get<Refusal>(checked).text, text);
        QCOMPARE(std::get<Refusal>(checked).title, title);
    }

    // A reply is taken when it has at least 9 bytes and 0x25 in byte 1. The count is in bytes 3
    // and 4, the pointer in bytes 5 and 6, high byte first.
    void reply_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("recreates");
        QTest::addColumn<QString>("pointer");
        QTest::newRow("count 300, pointer 4660")
            << hex("FA 25 04 01 2C 12 34 00 00") << true << "300" << true << "4660";
        // A count of FF FF shows as 0, just like the true 0 in the next row, but only the true 0
        // asks for new record tables.
        QTest::newRow("erased count") << hex("FA 25 04 FF FF 00 00 00 00") << true << "0" << false << "0";
        QTest::newRow("count 0") << hex("FA 25 04 00 00 00 00 00 00") << true << "0" << true << "0";
        // A pointer of FF FF is read as 65536, not 65535, while FF FE stays 65534.
        QTest::newRow("erased pointer") << hex("FA 25 04 00 05 FF FF 00 00") << true << "5" << true << "65536";
        QTest::newRow("count FF FE is unsigned")
            << hex("FA 25 04 FF FE 00 10 00 00") << true << "65534" << true << "16";
        QTest::newRow("count 32768") << hex("FA 25 04 80 00 FF FE 00 00") << true << "32768" << true << "65534";
        // Both bytes must be FF for the erased case: FF 00 is 255 x 256 = 65280, and 00 FF is 255.
        QTest::newRow("only FF in the high byte")
            << hex("FA 25 04 FF 00 00 FF 00 00") << true << "65280" << true << "255";
        QTest::newRow("address, byte 2 and CRC not examined")
            << hex("01 25 99 00 07 00 08") + QByteArray("\x12\x34", 2) << true << "7" << true << "8";
        QTest::newRow("longer reply") << hex("FA 25 04 00 07 00 08 00 00 11 22") << true << "7" << true << "8";
        QTest::newRow("8 bytes") << hex("FA 25 04 01 2C 12 34 00") << false << "" << false << "";
        QTest::newRow("maximum-sensors write reply") << hex("FA 25 01 08 00 00") << false << "" << false << "";
        QTest::newRow("other function") << hex("FA 24 04 01 2C 12 34 00 00") << false << "" << false << "";
        QTest::newRow("empty") << QByteArray() << false << "" << false << "";
    }
    void reply()
    {
        QFETCH(QByteArray, rx);
        QFETCH(bool, taken);
        QFETCH(QString, count);
        QFETCH(bool, recreates);
        QFETCH(QString, pointer);
        const std::optional<CountPointerReply> reply = decodeCountPointerReply(rx);
        QCOMPARE(reply.has_value(), taken);
        // A refused reply leaves the optional empty, so the texts below must not be read from it.
        if (!taken)
            return;
        QCOMPARE(reply->countText(), count);
        QCOMPARE(reply->recreatesRecordTables(), recreates);
        QCOMPARE(reply->pointerText(), pointer);
    }
};

// No widget is used, so a QCoreApplication is enough. The moc file is included below because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(CountPointerTest)
#include "tst_countpointer.moc"
