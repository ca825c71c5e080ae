/*
 * Checks the functions behind page-wise reading of the recorder memory, with no window and no
 * port. A typed number or a record pointer becomes a page from 1 to 512, the page becomes a
 * request frame, and the reply bytes become hex text for the page view. Table-driven tests come as
 * a _data slot that fills the rows and a slot of the same stem that Qt Test runs once per row. In
 * two tables a 0 in the result column stands for a refusal, which works because pages and totals
 * start at 1.
 */
#include "records/pageframes.h"
#include "support/hex.h"

#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::sound;

namespace {

// A page reply as the link hands it over: address, function, length low
// byte, the page bytes, then whatever the device sent after them.
QByteArray pageReply(const QByteArray &page, const QByteArray &after)
{
    // The third byte is 00 because a page has 256 bytes (0x0100) and this is the low half of that
    // number.
    return hex("FA 05 00") + page + after;
}

QByteArray countingPage(int from)
{
    QByteArray page;
    // The mask makes the count wrap: from 0x40 the bytes run 40 to FF and then 00 to 3F.
    for (int i = 0; i < PageSize; ++i)
        page.append(char((from + i) & 0xFF));
    return page;
}

} // namespace

// Page requests, the page count of a read-all and the page view text a
// reply becomes. Frames with CRCs come from the device's documentation or a
// separate bitwise CRC-16/MODBUS.
class PageFramesTest : public QObject {
    Q_OBJECT

private slots:
    void request_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("1") << 1 << hex("FA 05 00 00 01 00 D9 D1");
        QTest::newRow("2") << 2 << hex("FA 05 01 00 01 00 D8 2D");
        // Frame byte 2 is (page - 1) mod 256, and the function changes from 05 to 07 after page
        // 256: page 256 gives 05 FF, 257 gives 07 00, and 384 gives 07 7F because 383 - 256 = 127.
        QTest::newRow("256, last of bank 1") << 256 << hex("FA 05 FF 00 01 00 E9 C5");
        QTest::newRow("257, first of bank 2") << 257 << hex("FA 07 00 00 01 00 A0 11");
        QTest::newRow("384") << 384 << hex("FA 07 7F 00 01 00 B9 C5");
        QTest::newRow("512") << 512 << hex("FA 07 FF 00 01 00 90 05");
    }
    void request()
    {
        QFETCH(int, page);
        QFETCH(QByteArray, frame);
        const MemoryCommand command = pageReadCommand(page);
        QCOMPARE(commandNumber(command.pendingCommand), quint16(17));
        QCOMPARE(command.request.buffer, frame);
        QCOMPARE(command.request.frameLength, 8);
        // A full reply is 3 + 256 + 2 = 261 bytes; the threshold covers it whole, the input limit
        // ends one byte earlier.
        QCOMPARE(command.request.inputLimit, std::optional<quint16>(260));
        QCOMPARE(command.request.threshold, 261);
    }

    void pageToRead_data()
    {
        QTest::addColumn<qlonglong>("typed");
        QTest::addColumn<int>("page"); // 0: refused
        QTest::addColumn<QString>("message");
        QTest::newRow("0 reads page 1") << 0LL << 1 << "";
        QTest::newRow("1") << 1LL << 1 << "";
        QTest::newRow("512") << 512LL << 512 << "";
        QTest::newRow("513") << 513LL << 0 << "对不起，页数最多为512，请输入正确的页数";
        QTest::newRow("far above") << 100000LL << 0 << "对不起，页数最多为512，请输入正确的页数";
        QTest::newRow("-1") << -1LL << 0 << "页数不能为负数，请输入正确的页数";
    }
    void pageToRead()
    {
        QFETCH(qlonglong, typed);
        QFETCH(int, page);
        QFETCH(QString, message);
        // Qualified because inside the class the slot of the same name hides the function under
        // test.
        const auto checked = vetrel::pageToRead(typed);
        if (page == 0) {
            QVERIFY(std::holds_alternative<Refusal>(checked));
            QCOMPARE(std::get<Refusal>(checked), Refusal{message});
        } else {
            QCOMPARE(std::get<int>(checked), page);
        }
    }

    void pointerPage_data()
    {
        QTest::addColumn<qlonglong>("pointer");
        QTest::addColumn<qlonglong>("page");
        QTest::newRow("0") << 0LL << 1LL;
        QTest::newRow("255") << 255LL << 1LL;
        // The page is the whole part of pointer / 256, plus 1: 255 still gives 1, 256 gives 2, and
        // 131070 gives 511 + 1 = 512.
        QTest::newRow("256") << 256LL << 2LL;
        QTest::newRow("65535") << 65535LL << 256LL;
        QTest::newRow("65536, erased pointer bytes") << 65536LL << 257LL;
        QTest::newRow("131070") << 131070LL << 512LL;
    }
    void pointerPage()
    {
        QFETCH(qlonglong, pointer);
        QFETCH(qlonglong, page);
        QCOMPARE(pageOfPointer(pointer), page);
    }

    void pageTotal_data()
    {
        QTest::addColumn<double>("pointer");
        QTest::addColumn<int>("total"); // 0: refused
        // The total is pointer / 256 + 1, rounded with halves going to the even neighbour: 1.5 and
        // 2.5 both give 2, 3.5 gives 4. Rounding halves up would give 3 pages for 384.
        QTest::newRow("128: 1.5 to 2") << 128.0 << 2;
        QTest::newRow("384: 2.5 to 2") << 384.0 << 2;
        QTest::newRow("640: 3.5 to 4") << 640.0 << 4;
        QTest::newRow("200") << 200.0 << 2;
        QTest::newRow("1") << 1.0 << 1;
        QTest::newRow("65536") << 65536.0 << 257;
        // 131070 / 256 + 1 is about 512.99 and would round to 513; the total is held at 512, the
        // highest page that can be requested.
        QTest::newRow("in the last page") << 131070.0 << 512;
        QTest::newRow("past the memory") << 200000.0 << 512;
        QTest::newRow("0: not read yet") << 0.0 << 0;
        QTest::newRow("negative") << -300.0 << 0;
    }
    void pageTotal()
    {
        QFETCH(double, pointer);
        QFETCH(int, total);
        const auto checked = pageTotalForPointer(pointer);
        if (total == 0)
            QCOMPARE(std::get<Refusal>(checked), Refusal{QStringLiteral("请先读取记录总数及记录指针后再操作")});
        else
            QCOMPARE(std::get<int>(checked), total);
    }

    void chunk_data()
    {
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<QString>("chunk");
        QTest::newRow("ends 0D") << hex("FA 05 00 12 AB 0D") << "12 AB 0D";
        // The blank that separates AB from the dropped CA stays, so the next chunk will not fuse
        // with this one.
        QTest::newRow("ends CA") << hex("FA 05 00 12 AB CA") << "12 AB ";
        QTest::newRow("CA inside stays") << hex("FA 05 00 CA 12 0D") << "CA 12 0D";
        QTest::newRow("byte 3 only") << hex("FA 05 00 7E") << "7E";
        QTest::newRow("byte 3 only, CA") << hex("FA 05 00 CA") << "";
        // The text starts at byte 3, so a reply of three bytes or fewer gives an empty text and
        // not an error.
        QTest::newRow("header only") << hex("FA 05 00") << "";
        QTest::newRow("two bytes") << hex("FA 05") << "";
        QTest::newRow("one byte") << hex("FA") << "";
        QTest::newRow("0A and lower-case digits never") << hex("FA 05 00 0A 0B 0F") << "0A 0B 0F";
    }
    void chunk()
    {
        QFETCH(QByteArray, rx);
        QFETCH(QString, chunk);
        QCOMPARE(pageChunk(rx), chunk);
    }

    void decodedReply()
    {
        QVERIFY(!decodePageReply(QByteArray()));
        // A single byte is enough for an address, with an empty chunk; an empty reply has no
        // address and decodes to no value.
        const std::optional<PageReply> one = decodePageReply(hex("07"));
        QVERIFY(one);
        QCOMPARE(one->address, std::uint8_t(0x07));
        QCOMPARE(one->chunk, QString());
        const std::optional<PageReply> page = decodePageReply(hex("01 05 00 40 54 0D"));
        QCOMPARE(page->address, std::uint8_t(0x01));
        QCOMPARE(page->chunk, QStringLiteral("40 54 0D"));
    }

    // Chunks are joined without a separator: at each join two tokens fuse,
    // unless the previous chunk ended with a blank (its CA dropped).
    void pageJoins()
    {
        const QString joined = pageChunk(hex("FA 05 00 09 29 0D")) + pageChunk(hex("FA 05 01 40 54 02 0D")) +
                               pageChunk(hex("FA 05 02 10 12 CA")) + pageChunk(hex("FA 05 03 08 30 0D"));
        QCOMPARE(joined, QStringLiteral("09 29 0D40 54 02 0D10 12 08 30 0D"));
    }

    // A whole reply as the link takes it (260 of the 261 bytes: the final
    // 0A is beyond the input limit): 257 tokens, 770 characters.
    void fullPages()
    {
        const QString first = pageChunk(pageReply(countingPage(0), hex("0D")));
        // 257 tokens of two characters and the 256 blanks between them: 514 + 256 = 770.
        QCOMPARE(first.size(), 770);
        QVERIFY(first.startsWith(QStringLiteral("00 01 02 03 ")));
        QVERIFY(first.endsWith(QStringLiteral(" FD FE FF 0D")));
        QCOMPARE(first.count(QLatin1Char(' ')), 256);

        QByteArray second = countingPage(0);
        // With 40 in place of 00 the start of the second page can be told from an ordinary
        // counting page.
        second[0] = 0x40;
        const QString two = first + pageChunk(pageReply(second, hex("0D")));
        // Token 254, the FE, starts at 254 * 3 = 762, so these 20 characters reach across the
        // join.
        QCOMPARE(two.mid(762, 20), QStringLiteral("FE FF 0D40 01 02 03 "));

        const QString endsCa = pageChunk(pageReply(countingPage(0), hex("CA")));
        // 256 tokens, each followed by a blank: 256 * 3 = 768.
        QCOMPARE(endsCa.size(), 768);
        QVERIFY(endsCa.endsWith(QStringLiteral(" FE FF ")));
        QCOMPARE(endsCa + pageChunk(pageReply(second, hex("0D"))).left(6), endsCa + QStringLiteral("40 01 "));
    }

    void progressTexts()
    {
        // The total is already worked into the second text. The outer parentheses keep the commas
        // inside the braces from splitting the macro's arguments.
        QCOMPARE(pageRunProgressTexts(4), (ProgressTexts{QStringLiteral("正在读取第"), QStringLiteral("页数据,共4页"),
                                                         QStringLiteral("请稍等")}));
    }
};

QTEST_GUILESS_MAIN(PageFramesTest)
#include "tst_pageframes.moc"
