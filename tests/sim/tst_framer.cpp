// The request framer: how it cuts the line into requests, skips the padding
// byte some requests carry, and resynchronises after bytes that are no request.

#include "sim/requestframer.h"
#include "simtest.h"

#include <QTest>

using namespace simtest;

// The chunks and frames columns hold this type, and QtTest passes column values through Qt's
// meta-type system.
Q_DECLARE_METATYPE(QList<QByteArray>)

class TestFramer : public QObject {
    Q_OBJECT

private slots:
    void expectedLength_data();
    void expectedLength();
    void framing_data();
    void framing();
};

// A positive length counts the whole request, CRC included; 0 means the head is too short to tell,
// and -1 that no known request starts this way.
void TestFramer::expectedLength_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("length");

    QTest::newRow("live read, function 4") << bytes("01 04") << 8;
    QTest::newRow("live read, function 3") << bytes("01 03") << 8;
    QTest::newRow("page read, second bank") << bytes("FA 07") << 8;
    QTest::newRow("address change") << bytes("01 06") << 8;
    QTest::newRow("serial read") << bytes("01 23") << 8;
    QTest::newRow("identify") << bytes("01 22 01") << 8;
    QTest::newRow("serial write") << bytes("01 22 0C") << 14;
    // The third byte decides between 8 bytes (01) and 14 (0C), so two bytes cannot settle the
    // length.
    QTest::newRow("0x22 needs its sub-code") << bytes("01 22") << 0;
    QTest::newRow("0x22 with unknown sub-code") << bytes("01 22 05") << -1;
    // Item 01 is 8 bytes long as a read but 13 as a write, so the fourth byte is needed as well.
    QTest::newRow("parameter needs item and operation") << bytes("FA 25 01") << 0;
    QTest::newRow("any parameter read") << bytes("FA 25 04 00") << 8;
    QTest::newRow("clock write") << bytes("FA 25 01 01") << 13;
    QTest::newRow("maximum sensors write") << bytes("FA 25 02 01") << 7;
    QTest::newRow("interval write") << bytes("FA 25 03 01") << 8;
    QTest::newRow("factory write") << bytes("FA 25 04 01") << 11;
    QTest::newRow("search") << bytes("FA 25 05 01") << 8;
    QTest::newRow("pointer write, first bank") << bytes("FA 25 06 01") << 10;
    QTest::newRow("pointer write, second bank") << bytes("FA 25 06 02") << 10;
    QTest::newRow("operation 2 only for the pointer") << bytes("FA 25 07 02") << -1;
    // Operation 0 gives 8 only for a known item, so a read of item 09 is refused too.
    QTest::newRow("unknown item") << bytes("FA 25 09 00") << -1;
    QTest::newRow("unknown function") << bytes("01 41") << -1;
}

void TestFramer::expectedLength()
{
    QFETCH(QByteArray, head);
    QFETCH(int, length);
    QCOMPARE(vetrel::sim::RequestFramer::expectedLength(head), length);
}

// chunks are fed one after another; an empty chunk stands for the line going
// quiet (flush).
void TestFramer::framing_data()
{
    // Garbage is compared as one joined run of bytes, so a row does not fix how many events report
    // it. Skipped padding belongs in neither frames nor garbage.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<QByteArray>("garbage");

    const QByteArray live = bytes("01 04 00 00 00 02 71 CB");
    const QByteArray clockWrite = bytes("FA 25 01 01 05 30 14 12 10 02 15 5D F8");
    const QByteArray search = bytes("FA 25 05 01 00 02 89 4B");
    const QByteArray sensorsWrite = bytes("FA 25 02 01 08 56 8E");
    const QByteArray clear = bytes("FA 25 06 01 00 00 00 00 86 54");
    const QByteArray zero(1, '\0');

    QTest::newRow("one whole request") << QList<QByteArray>{live} << QList<QByteArray>{live} << QByteArray();
    // The pieces are 2, 5 and 6 bytes long. The first is too short to give a length, the second
    // reveals that 13 are needed, and the third completes them.
    QTest::newRow("split over three feeds")
        << QList<QByteArray>{clockWrite.left(2), clockWrite.mid(2, 5), clockWrite.mid(7)}
        << QList<QByteArray>{clockWrite} << QByteArray();
    QList<QByteArray> singleBytes;
    for (char c : clockWrite)
        singleBytes.append(QByteArray(1, c));
    QTest::newRow("byte by byte") << singleBytes << QList<QByteArray>{clockWrite} << QByteArray();
    QTest::newRow("two requests in one feed")
        << QList<QByteArray>{live + search} << QList<QByteArray>{live, search} << QByteArray();
    QTest::newRow("padding after the search")
        << QList<QByteArray>{search + zero + live} << QList<QByteArray>{search, live} << QByteArray();
    // The zero arrives alone, so the framer has to remember across feeds that a request has just
    // ended.
    QTest::newRow("padding after the 7-byte write, in its own feed")
        << QList<QByteArray>{sensorsWrite, zero, live} << QList<QByteArray>{sensorsWrite, live} << QByteArray();
    QTest::newRow("padding after the clear")
        << QList<QByteArray>{clear + zero} << QList<QByteArray>{clear} << QByteArray();
    // The same byte that is skipped after a request is reported here, because no request came
    // before it.
    QTest::newRow("a zero not after a request is garbage")
        << QList<QByteArray>{zero + live} << QList<QByteArray>{live} << zero;
    QTest::newRow("garbage byte, then a request")
        << QList<QByteArray>{bytes("37") + live} << QList<QByteArray>{live} << bytes("37");
    QByteArray badCrc = live;
    // Only the last CRC byte changes, from CB to CC. The head still announces 8 bytes, so the CRC
    // check alone can reject the request.
    badCrc[7] = char(0xCC);
    QTest::newRow("bad CRC, then a good request")
        << QList<QByteArray>{badCrc + search} << QList<QByteArray>{search} << badCrc;
    // No flush comes between the feeds, so whatever the framer still holds of the bad request must
    // not swallow the start of the good one.
    QTest::newRow("bad CRC in one feed, good request in the next")
        << QList<QByteArray>{badCrc, search} << QList<QByteArray>{search} << badCrc;
    // request() adds a matching CRC, so these 8 bytes are turned down for function 41 and not for
    // a checksum error.
    const QByteArray unknown = request({0x01, 0x41, 0x00, 0x00, 0x00, 0x00});
    QTest::newRow("unknown function, then a request")
        << QList<QByteArray>{unknown + live} << QList<QByteArray>{live} << unknown;
    // Four bytes are a proper start of an 8-byte request, so the framer waits for more. The empty
    // chunk ends the wait, and the full request that follows must not be joined to the old bytes.
    QTest::newRow("stalled partial request is discarded")
        << QList<QByteArray>{live.left(4), QByteArray(), live} << QList<QByteArray>{live} << live.left(4);
    // A lone 01 22 0C makes the framer wait for 14 bytes; when the line goes
    // quiet the live read inside is still found.
    QTest::newRow("request hidden behind a stalled head")
        << QList<QByteArray>{bytes("01 22 0C") + live, QByteArray()} << QList<QByteArray>{live} << bytes("01 22 0C");
    // The closing empty chunk makes the framer give up any bytes it still holds, as framing()
    // accepts no leftovers.
    QTest::newRow("noise only") << QList<QByteArray>{bytes("FF FF 13 99"), QByteArray()} << QList<QByteArray>{}
                                << bytes("FF FF 13 99");
}

// Feeds a row's chunks to a single framer, so that state carries from one chunk to the next, and
// sorts the resulting events into frames and garbage. The order between a frame and a piece of
// garbage is not checked, only the order within each group.
void TestFramer::framing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QByteArray, garbage);

    vetrel::sim::RequestFramer framer;
    QList<QByteArray> gotFrames;
    QByteArray gotGarbage;
    for (const QByteArray &chunk : chunks) {
        const auto events = chunk.isEmpty() ? framer.flush() : framer.feed(chunk);
        for (const auto &e : events) {
            if (e.kind == vetrel::sim::FramerEvent::Frame)
                gotFrames.append(e.bytes);
            else if (e.kind == vetrel::sim::FramerEvent::Garbage)
                gotGarbage.append(e.bytes);
        }
    }
    QCOMPARE(gotFrames, frames);
    QCOMPARE(hex(gotGarbage), hex(garbage));
    // Nothing may remain buffered at the end, so a row whose last bytes form an unfinished request
    // needs a final empty chunk.
    QVERIFY(!framer.hasPartial());
}

QTEST_GUILESS_MAIN(TestFramer)
#include "tst_framer.moc"
