/*
 * Checks the comma-separated record format in both directions: SeqReader splits bytes into fields,
 * parseInt16 turns a field into a 16-bit number, and SeqWriter builds records that the reader must
 * give back. The reader hands out one flat run of fields and doesn't report where a record ends.
 * It has no error result either, so malformed input has to yield some fields and then the end.
 */
#include "core/seqfile.h"

#include <QTest>

using namespace vetrel;

class SeqFileTest : public QObject {
    Q_OBJECT
private slots:
    void reader_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("numbers") << QByteArray("4,19200\r\n") << QStringList{"4", "19200"};
        QTest::newRow("texts with comma inside quotes") << QByteArray("\"a,b\",\"c\"\r\n") << QStringList{"a,b", "c"};
        QTest::newRow("records over several lines")
            << QByteArray("\"admin\",\"x\"\r\n\"li\",\"y\"\r\n") << QStringList{"admin", "x", "li", "y"};
        // Blanks around an unquoted field are dropped, and a bare line feed ends a record as CR LF
        // does.
        QTest::newRow("LF only and blanks") << QByteArray(" 1 , 2\n3\n") << QStringList{"1", "2", "3"};
        QTest::newRow("no final line end") << QByteArray("1,1,2,2") << QStringList{"1", "1", "2", "2"};
        // Quoted empty texts count as fields, so this gives two, while the empty file and the bare
        // line ends below give none.
        QTest::newRow("empty text fields") << QByteArray("\"\",\"\"\r\n") << QStringList{"", ""};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("only line ends") << QByteArray("\r\n\r\n") << QStringList{};
        QTest::newRow("unclosed quote runs to the end") << QByteArray("\"abc") << QStringList{"abc"};
        QTest::newRow("chinese text") << QByteArray("\"温度\"\r\n") << QStringList{QStringLiteral("温度")};
        // What stands between a closing quote and the next comma is skipped, so "xyz" joins
        // neither field.
        QTest::newRow("junk after closing quote") << QByteArray("\"a\"xyz,\"b\"") << QStringList{"a", "b"};
    }
    void reader()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, fields);
        SeqReader reader(content);
        QStringList read;
        // The loop ends on an empty optional, not on an empty string; otherwise the first "" field
        // would cut the list short.
        while (const std::optional<QString> field = reader.readField())
            read << *field;
        QCOMPARE(read, fields);
        QVERIFY(reader.atEnd());
    }

    void reader_anyBytesNeverCrash()
    {
        QByteArray noise;
        // 7919 is odd, so each run of 256 steps meets every byte value once. The 4096 bytes hold
        // 16 such runs, with quotes, commas and line ends in among the rest.
        for (int i = 0; i < 4096; ++i)
            noise += char((i * 7919) & 0xFF);
        SeqReader reader(noise);
        int n = 0;
        // 4096 bytes can't hold 10000 fields. The limit turns a reader that stops moving forward
        // into a failed test instead of an endless loop.
        while (reader.readField() && n < 10000)
            ++n;
        QVERIFY(n < 10000);
    }

    void parseInt16_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "19200" << int(NumberError::None) << 19200;
        QTest::newRow("negative") << "-5" << int(NumberError::None) << -5;
        QTest::newRow("max") << "32767" << int(NumberError::None) << 32767;
        QTest::newRow("min") << "-32768" << int(NumberError::None) << -32768;
        QTest::newRow("above") << "32768" << int(NumberError::OutOf16Bits) << 0;
        QTest::newRow("below") << "-32769" << int(NumberError::OutOf16Bits) << 0;
        // Digits too many even for 64 bits must still be reported as out of range and not as text.
        QTest::newRow("huge") << "99999999999999999999999" << int(NumberError::OutOf16Bits) << 0;
        QTest::newRow("text") << "COM4" << int(NumberError::NotANumber) << 0;
        QTest::newRow("empty") << "" << int(NumberError::NotANumber) << 0;
        QTest::newRow("decimal") << "2.5" << int(NumberError::NotANumber) << 0;
        QTest::newRow("sign only") << "-" << int(NumberError::NotANumber) << 0;
    }
    void parseInt16()
    {
        QFETCH(QString, text);
        QFETCH(int, error);
        QFETCH(int, value);
        qint16 parsed = 0;
        // The namespace is needed: inside the class the plain name would find this test method.
        QCOMPARE(int(vetrel::parseInt16(text, parsed)), error);
        // In the rows with an error the 0 is only a filler; what the output holds after a failure
        // is not checked.
        if (error == int(NumberError::None))
            QCOMPARE(int(parsed), value);
    }

    // Numbers are written bare and texts in quotes, which keeps the comma of "a,b" inside its
    // field. A null string is written as "" and comes back as an empty field, so the field count
    // survives the round trip.
    void writer_recordsReadBack()
    {
        const QByteArray data = SeqWriter()
                                    .number(4)
                                    .number(19200)
                                    .endRecord()
                                    .text(QStringLiteral("a,b"))
                                    .text(QString())
                                    .endRecord()
                                    .data();
        QCOMPARE(data, QByteArray("4,19200\r\n\"a,b\",\"\"\r\n"));
        SeqReader reader(data);
        QStringList read;
        while (const std::optional<QString> field = reader.readField())
            read << *field;
        QCOMPARE(read, (QStringList{"4", "19200", "a,b", ""}));
    }
};

QTEST_GUILESS_MAIN(SeqFileTest)
#include "tst_seqfile.moc"
