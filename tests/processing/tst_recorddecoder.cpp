// The page-view decoder: record layouts of every mode, the value rule, the
// bounds, and page joins at every byte of a record, checked against the same
// bytes written without joins.

#include "core/recordmemory.h"
#include "processing/recorddecoder.h"
#include "records/pageframes.h"
#include "sim/memoryimage.h"
#include "support/pageviewtext.h"

#include <QRandomGenerator>
#include <QTest>

using namespace vetrel;
using vetrel::test::expectedPageChunk;
using vetrel::test::pageReplyBytes;
using vetrel::test::renderPageView;
using vetrel::test::renderTokens;

namespace {

const QDate Today(2015, 12, 1);

DecodeResult decode(const QString &view, int bound = 0, int maxSensors = 8, QDate today = Today)
{
    return decodeRecords({view, bound, maxSensors, today});
}

QString lines(std::initializer_list<const char *> shown)
{
    QString out;
    for (const char *line : shown)
        out += QString::fromUtf8(line) + "\r\n\r\n";
    return out;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

sim::StoredRecord stored(int month, int day, int hour, int minute, int second, const QList<std::uint16_t> &values,
                         int firstSerialByte = 0x28)
{
    sim::StoredRecord r;
    r.time = QDateTime(QDate(2015, month, day), QTime(hour, minute, second));
    r.values = values;
    for (int k = 0; k < values.size(); ++k)
        r.serials.append(bytes({firstSerialByte, 0xFF, 0x4B, 0x1A, 0x05, 0x00, k, 0xC3}));
    return r;
}

// Records laid out back to back from 20 bytes before the end of page 1, so
// that the page join falls inside them, in a memory of two pages.
struct Layout {
    QByteArray memory;
    QList<int> offsets; // where each record starts
};

Layout layOut(const QList<QByteArray> &encoded)
{
    Layout out;
    out.memory = QByteArray(512, char(0xFF));
    int at = 236;
    for (const QByteArray &r : encoded) {
        out.offsets.append(at);
        out.memory.replace(at, r.size(), r);
        at += int(r.size());
    }
    return out;
}

// A one-sensor record of minute `minute` on 12 October: 11 bytes.
QByteArray minuteRecord(int minute, int value, int month = 0x10)
{
    return bytes(
        {0x40, 0x54, 0x02, 0x01, month, 0x12, 0x08, (minute / 10) << 4 | minute % 10, 0x00, value >> 8, value & 0xFF});
}

// Three pages of memory: `gap` zero bytes, then records back to back. With
// a gap of 4 the 23rd record's last byte is page 2's first; with 7 the 46th
// record's last byte is page 3's first. No value's low byte is 0D.
QByteArray gappedMemory(int gap)
{
    QByteArray memory(768, char(0xFF));
    memory.replace(0, gap, QByteArray(gap, '\0'));
    for (int r = 0; gap + 11 * (r + 1) <= 700; ++r)
        memory.replace(gap + 11 * r, 11, minuteRecord(r % 60, 0x0920 + r));
    return memory;
}

QString pageOf(const QByteArray &memory, int page, std::uint8_t after = 0x0D)
{
    return pageChunk(pageReplyBytes(memory.mid(256 * (page - 1), 256), after));
}

// A saved view read back by the command line's decode.
QString readBack(const QString &saved)
{
    return endsInPageTrailer(saved) ? withoutPageTrailer(saved) : saved;
}

} // namespace

Q_DECLARE_METATYPE(QList<sim::StoredRecord>)

class TestRecordDecoder : public QObject {
    Q_OBJECT
private slots:
    void recordView_data();
    void recordView();
    void tablesHoldEveryRecord();
    void valueRule_data();
    void valueRule();
    void recordBound();
    void mode3Entries();
    void yearRule_data();
    void yearRule();
    void emptyView_data();
    void emptyView();
    void pageJoin_data();
    void pageJoin();
    void joinAtLineFeedByte();
    void markerFromJoinedTokens();
    void downloadSideWritesTheSameView();
    void pageAfterSingleRecord();
    void byteAfterTheLastPage_data();
    void byteAfterTheLastPage();
    void randomViewsStayInBounds();
    void falseMarkers_data();
    void falseMarkers();
    void randomBytesResync();
};

void TestRecordDecoder::recordView_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("maxSensors");
    QTest::addColumn<int>("recordCount");
    QTest::addColumn<QString>("shown");

    QTest::newRow("no marker") << "01 02 03 04 05 06 07 08 09 0A" << 8 << 0 << QString();
    QTest::newRow("two records in one page")
        << "40 54 02 01 10 12 08 30 00 09 29 40 54 02 01 10 12 08 31 00 09 2A" << 8 << 2
        << lines({"2015-10-12 08:30:00  【1】23.45 @1", "2015-10-12 08:31:00  【1】23.46 @2"});
    QTest::newRow("mode 1") << "40 54 01 02 08 30 00 09 29 FF 9C" << 8 << 1
                            << lines({"08:30:00  【1】23.45 【2】-01.00 @1"});
    QTest::newRow("mode 2, the worked line") << "40 54 02 02 10 12 08 30 00 09 29 FF 9C" << 8 << 1
                                             << lines({"2015-10-12 08:30:00  【1】23.45 【2】-01.00 @1"});
    QTest::newRow("mode 0 reads like mode 1")
        << "40 54 00 01 08 30 00 09 29 FF FF" << 8 << 1 << lines({"08:30:00  【1】23.45 @1"});
    QTest::newRow("mode 3") << "40 54 03 01 10 12 08 30 00 28 FF 4B 1A 05 00 00 C3 09 29" << 8 << 1
                            << lines({"2015-10-12 08:30:00  [28 FF 4B 1A 05 00 00 C3 ]=23.45 @1"});
    QTest::newRow("mode 3, first serial byte 0x10 ends the record")
        << "40 54 03 02 10 12 08 30 00 28 FF 4B 1A 05 00 00 C3 09 29 10 FF 4B 1A 05 00 01 C3 09 2A" << 8 << 1
        << lines({"2015-10-12 08:30:00  [28 FF 4B 1A 05 00 00 C3 ]=23.45 @1"});
    QTest::newRow("n = 0 followed by erased bytes")
        << "40 54 02 00 10 12 08 30 00 FF FF FF" << 8 << 1 << lines({"2015-10-12 08:30:00  @1"});
    // Records lie back to back in memory: one that ends at the next marker
    // is read as long as its own header is there.
    QTest::newRow("n = 0 right before the next marker")
        << "40 54 02 00 10 12 08 30 00 40 54 02 01 10 12 08 31 00 09 2A" << 8 << 2
        << lines({"2015-10-12 08:30:00  @1", "2015-10-12 08:31:00  【1】23.46 @2"});
    QTest::newRow("mode 1, one sensor, back to back")
        << "40 54 01 01 08 30 00 09 29 40 54 01 01 08 30 05 09 2A" << 8 << 2
        << lines({"08:30:00  【1】23.45 @1", "08:30:05  【1】23.46 @2"});
    // A record is found only with its whole header and a mode 0 to 3.
    QTest::newRow("too short for its header") << "40 54 02 01 10 12 08 30" << 8 << 0 << QString();
    QTest::newRow("other mode is no record") << "40 54 07 01 08 30 00 09 29 FF FF" << 8 << 0 << QString();
    QTest::newRow("other mode between records")
        << "40 54 01 01 08 30 00 09 29 40 54 07 01 08 30 00 09 29 40 54 01 01 08 30 02 09 2A" << 8 << 2
        << lines({"08:30:00  【1】23.45 @1", "08:30:02  【1】23.46 @2"});
    // Every entry a record holds is shown, whatever the settings say.
    QTest::newRow("maxSensors 6, eight entries")
        << "40 54 01 08 08 30 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08" << 6 << 1
        << lines({"08:30:00  【1】00.01 【2】00.02 【3】00.03 【4】00.04 【5】00.05 【6】00.06 【7】00.07 【8】00.08 "
                  "@1"});
    QTest::newRow("value token past the end of the piece")
        << "40 54 01 03 08 30 00 09 29 09 2A 09" << 8 << 1 << lines({"08:30:00  【1】23.45 【2】23.46 @1"});
    QTest::newRow("marker needs the blank after it") << "FF 40 54" << 8 << 0 << QString();
    QTest::newRow("marker at the very end") << "FF 40 54 " << 8 << 0 << QString();
    QTest::newRow("non-hex entry token ends the record")
        << "40 54 01 02 08 30 00 09 29 ZZ 2A" << 8 << 1 << lines({"08:30:00  【1】23.45 @1"});
    // Time fields that are no decimal digits show as invalid, never as
    // written.
    QTest::newRow("non-hex time token shows as invalid")
        << "40 54 01 01 08 3G 00 09 29" << 8 << 1 << lines({"08:??:00  【1】23.45 @1"});
    QTest::newRow("hex time byte shows as invalid") << "40 54 01 01 08 30 00 09 29 40 54 01 01 1A 30 00 09 2A" << 8 << 2
                                                    << lines({"08:30:00  【1】23.45 @1", "??:30:00  【1】23.46 @2"});
    QTest::newRow("runs of blanks and line ends")
        << "  40 54 01  01\r\n08 30 00 09   29  " << 8 << 1 << lines({"08:30:00  【1】23.45 @1"});
    QTest::newRow("lower-case digits") << "40 54 01 01 08 30 00 0a ff" << 8 << 1 << lines({"08:30:00  【1】28.15 @1"});
}

void TestRecordDecoder::recordView()
{
    QFETCH(QString, view);
    QFETCH(int, maxSensors);
    QFETCH(int, recordCount);
    QFETCH(QString, shown);
    const DecodeResult r = decode(view, 0, maxSensors);
    QVERIFY(!r.emptyView);
    QCOMPARE(r.recordCount, recordCount);
    QCOMPARE(r.recordView, shown);
}

void TestRecordDecoder::tablesHoldEveryRecord()
{
    const DecodeResult r = decode("FF 40 54 02 02 10 12 08 30 00 09 29 FF 9C 40 54 02 01 10 12 08 31 00", 0, 3);
    QCOMPARE(r.recordCount, 2);
    QCOMPARE(r.recordTexts, QStringList({"", "2015-10-12 08:30:00 ", "2015-10-12 08:31:00 "}));
    // Sensor index first: entries 0 to maxSensors, records 0 to recordCount.
    QCOMPARE(r.recordValues.size(), 4);
    for (const QVector<float> &row : r.recordValues)
        QCOMPARE(row.size(), 3);
    QCOMPARE(r.recordValues[0][0], 23.45f);
    QCOMPARE(r.recordValues[1][0], -1.0f);
    QCOMPARE(r.recordValues[0][1], 0.0f);
    QCOMPARE(r.records[0].status, RecordStatus::Decoded);
    QCOMPARE(r.records[0].mode, 2);
    QCOMPARE(r.records[0].date, QDate(2015, 10, 12));
    QCOMPARE(r.records[0].time, QTime(8, 30, 0));
    QCOMPARE(r.records[0].entryCount, 2);
    QCOMPARE(r.entry(r.records[0], 1)->raw, std::uint16_t(0xFF9C));
    QVERIFY(!r.entry(r.records[0], 2));
    // The second record's count promises an entry that is not there.
    QCOMPARE(r.records[1].status, RecordStatus::Decoded);
    QCOMPARE(r.records[1].entryCount, 0);
    QVERIFY(r.records[1].endedEarly);
}

void TestRecordDecoder::valueRule_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("hundredths");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0x0929") << "09 29" << 2345 << 23.45f << "23.45";
    QTest::newRow("0x0226") << "02 26" << 550 << 5.5f << "05.50";
    QTest::newRow("0x30FF highest positive") << "30 FF" << 12543 << 125.43f << "125.43";
    QTest::newRow("0x3100 first negative") << "31 00" << -52992 << -529.92f << "-529.92";
    QTest::newRow("0xFF9C") << "FF 9C" << -100 << -1.0f << "-01.00";
    QTest::newRow("0xFFFF no sensor") << "FF FF" << -1 << -0.01f << "-00.01";
    QTest::newRow("0x0000") << "00 00" << 0 << 0.0f << "00.00";
}

void TestRecordDecoder::valueRule()
{
    QFETCH(QString, word);
    QFETCH(int, hundredths);
    QFETCH(float, value);
    QFETCH(QString, shown);
    const DecodeResult r = decode("40 54 01 01 08 30 00 " + word + " FF");
    QCOMPARE(r.records[0].entryCount, 1);
    const DecodedEntry &e = *r.entry(r.records[0], 0);
    QCOMPARE(e.raw, std::uint16_t(QString(word).remove(' ').toUInt(nullptr, 16)));
    QCOMPARE(e.hundredths, hundredths);
    QCOMPARE(e.value, value);
    QCOMPARE(r.recordValues[0][0], value);
    QCOMPARE(r.recordView, "08:30:00  【1】" + shown + " @1\r\n\r\n");
}

void TestRecordDecoder::recordBound()
{
    QString view;
    for (int k = 0; k < 10; ++k)
        view += QStringLiteral("40 54 01 01 08 30 %1 09 29 ").arg(k, 2, 10, QLatin1Char('0'));
    const DecodeResult five = decode(view, 5);
    QCOMPARE(five.recordCount, 10);
    QCOMPARE(five.recordView.count("@"), 5);
    QVERIFY(five.recordView.endsWith("@5\r\n\r\n"));
    QCOMPARE(five.lastCounter, 6);
    QCOMPARE(five.recordTexts.size(), 11);
    QCOMPARE(five.recordTexts[6], QString());
    QCOMPARE(five.records[5].status, RecordStatus::NotReached);

    const DecodeResult all = decode(view, 0);
    QCOMPARE(all.recordView.count("@"), 10);
    QCOMPARE(all.lastCounter, 10);

    // More than 30 entries: each is read from its own place.
    QString wide = "40 54 01 20 08 30 00";
    for (int j = 1; j <= 32; ++j)
        wide += QStringLiteral(" 00 %1").arg(j, 2, 16, QLatin1Char('0')).toUpper();
    const DecodeResult many = decode(wide, 0, 40);
    QCOMPARE(many.records[0].entryCount, 32);
    QVERIFY(many.recordView.contains("【30】00.30 【31】00.31 【32】00.32 @1"));
    QCOMPARE(many.recordValues[31][0], 0.32f);
}

void TestRecordDecoder::mode3Entries()
{
    const sim::MemoryImage image = sim::buildMemoryImage(
        {stored(10, 12, 8, 30, 0, {0x0929, 0xFFFF, 0xFF9C}), stored(10, 12, 8, 31, 0, {0x092A})}, 3);
    const DecodeResult r = decode(renderPageView(image.bytes, 1));
    QCOMPARE(r.recordCount, 2);
    QCOMPARE(r.records[0].entryCount, 3);
    const DecodedEntry &gap = *r.entry(r.records[0], 1);
    QVERIFY(gap.hasSerial);
    QCOMPARE(gap.raw, std::uint16_t(0xFFFF));
    QCOMPARE(serialText(gap), QString("28 FF 4B 1A 05 00 01 C3"));
    QCOMPARE(r.recordView, lines({"2015-10-12 08:30:00  [28 FF 4B 1A 05 00 00 C3 ]=23.45 [28 FF 4B 1A 05 00 01 C3 "
                                  "]=-00.01 [28 FF 4B 1A 05 00 02 C3 ]=-01.00 @1",
                                  "2015-10-12 08:31:00  [28 FF 4B 1A 05 00 00 C3 ]=23.46 @2"}));
}

void TestRecordDecoder::yearRule_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("December read in January") << QDate(2016, 1, 5) << "12 28"
                                              << "2015-12-28" << QDate(2015, 12, 28);
    QTest::newRow("today") << QDate(2016, 1, 5) << "01 05"
                           << "2016-01-05" << QDate(2016, 1, 5);
    QTest::newRow("tomorrow is last year") << QDate(2016, 1, 5) << "01 06"
                                           << "2015-01-06" << QDate(2015, 1, 6);
    QTest::newRow("same year") << QDate(2015, 12, 1) << "10 12"
                               << "2015-10-12" << QDate(2015, 10, 12);
    QTest::newRow("New Year's Eve on New Year's Day") << QDate(2016, 1, 1) << "12 31"
                                                      << "2015-12-31" << QDate(2015, 12, 31);
    QTest::newRow("Feb 29 goes to a leap year") << QDate(2025, 3, 10) << "02 29"
                                                << "2024-02-29" << QDate(2024, 2, 29);
    QTest::newRow("not a BCD month") << QDate(2016, 1, 5) << "1A 05"
                                     << "2016-?\?-05" << QDate();
    QTest::newRow("month 13") << QDate(2016, 1, 5) << "13 05"
                              << "2016-13-05" << QDate();
}

void TestRecordDecoder::yearRule()
{
    QFETCH(QDate, today);
    QFETCH(QString, stamp);
    QFETCH(QString, text);
    QFETCH(QDate, date);
    const DecodeResult r = decode("40 54 02 01 " + stamp + " 08 30 00 09 29", 0, 8, today);
    QCOMPARE(r.records[0].timeText, text + " 08:30:00 ");
    QCOMPARE(r.records[0].date, date);
}

void TestRecordDecoder::emptyView_data()
{
    QTest::addColumn<QString>("view");
    QTest::newRow("nothing") << QString();
    QTest::newRow("blanks only") << "   ";
}

void TestRecordDecoder::emptyView()
{
    QFETCH(QString, view);
    const DecodeResult r = decode(view);
    QVERIFY(r.emptyView);
    QCOMPARE(r.recordCount, 0);
    QCOMPARE(r.recordView, QString());
    QCOMPARE(emptyViewMessage(), QString("数据源为空，请先读取记录仪数据!"));
}

// A page join at each byte of a record: the first k bytes of the record lie
// in page 1, the rest and a second record in page 2.
void TestRecordDecoder::pageJoin_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    const QList<std::pair<int, QStringList>> layouts = {
        {1,
         {"marker 40", "marker 54", "mode", "count", "hour", "minute", "second", "value 1 high", "value 1 low",
          "value 2 high", "value 2 low"}},
        {2,
         {"marker 40", "marker 54", "mode", "count", "month", "day", "hour", "minute", "second", "value 1 high",
          "value 1 low", "value 2 high", "value 2 low"}},
        {3,
         {"marker 40", "marker 54", "mode", "count", "month", "day", "hour", "minute", "second", "serial 1", "serial 2",
          "serial 3", "serial 4", "serial 5", "serial 6", "serial 7", "serial 8", "value high", "value low"}},
    };
    for (const auto &[mode, roles] : layouts) {
        for (int k = 0; k < roles.size(); ++k) {
            for (int after : {0x0D, 0xCA}) {
                const QString name = QStringLiteral("mode %1, page 2 starts at %2, byte after page %3")
                                         .arg(mode)
                                         .arg(roles[k])
                                         .arg(after, 2, 16, QLatin1Char('0'));
                QTest::newRow(qPrintable(name)) << mode << k << after;
            }
        }
    }
}

void TestRecordDecoder::pageJoin()
{
    QFETCH(int, mode);
    QFETCH(int, before);
    QFETCH(int, after);
    // Values whose bytes resemble the join's own byte and the marker.
    const QList<std::uint16_t> values = mode == 3 ? QList<std::uint16_t>{0x0D40} : QList<std::uint16_t>{0x0D40, 0x0A54};
    const QByteArray first = sim::encodeRecord(stored(12, 31, 23, 59, 58, values), mode);
    const QByteArray second = sim::encodeRecord(stored(1, 1, 0, 0, 1, {0x0929}), mode);
    QByteArray memory(512, char(0xFF));
    const int start = 256 - before;
    memory.replace(start, first.size(), first);
    memory.replace(start + first.size(), second.size(), second);

    const QString joined = renderPageView(memory, 2, std::uint8_t(after));
    QCOMPARE(joined.size(), after == 0xCA ? 2 * 768 : 2 * 770);
    const DecodeResult got = decode(joined, 0, 8, QDate(2016, 1, 5));
    const DecodeResult want = decode(renderTokens(memory), 0, 8, QDate(2016, 1, 5));
    QCOMPARE(want.recordCount, 2);
    QCOMPARE(got.recordCount, 2);
    QCOMPARE(got.recordView, want.recordView);
    QCOMPARE(got.recordTexts, want.recordTexts);
    QCOMPARE(got.recordValues, want.recordValues);
    QCOMPARE(got.records[0].entryCount, int(values.size()));
    QCOMPARE(got.entry(got.records[0], 0)->raw, values[0]);
}

void TestRecordDecoder::joinAtLineFeedByte()
{
    // Page 2 starts with 0x0A: the join makes the token 0D0A, which must not
    // cost the record.
    QByteArray memory(512, char(0xFF));
    const QByteArray record = sim::encodeRecord(stored(10, 12, 8, 30, 0, {0x090A}), 2);
    memory.replace(256 - record.size() + 1, record.size(), record);
    const QString view = renderPageView(memory, 2);
    QVERIFY(view.contains("09 0D0A"));
    const DecodeResult r = decode(view);
    QCOMPARE(r.recordView, lines({"2015-10-12 08:30:00  【1】23.14 @1"}));
}

void TestRecordDecoder::markerFromJoinedTokens()
{
    // Hand-made joins: the second marker byte fused with the byte before it,
    // and a low byte fused.
    QCOMPARE(decode("40 0D54 01 01 08 30 00 09 29").recordView, lines({"08:30:00  【1】23.45 @1"}));
    QCOMPARE(decode("0D40 54 01 01 08 30 00 09 0D29").recordView, lines({"08:30:00  【1】23.45 @1"}));
    // Only the last two digits count: 4054 is the byte 54 after a 40 that
    // followed the page, not a marker.
    QCOMPARE(decode("FF 4054 01 01 08 30 00 09 29").recordCount, 0);
    // A single reply chunk ending in 0xCA keeps its blank, so the next page
    // does not fuse.
    const QString chunk = expectedPageChunk(pageReplyBytes(QByteArray(256, char(0x11)), 0xCA));
    QVERIFY(chunk.endsWith("11 "));
}

void TestRecordDecoder::downloadSideWritesTheSameView()
{
    // The page download's own chunks give the view these tests build, so
    // the decoder reads what the download writes.
    QList<sim::StoredRecord> records;
    for (int k = 0; k < 120; ++k)
        records.append(stored(12, 30, 10, k / 60, k % 60, {std::uint16_t(0x0900 + k), 0x0A40, 0xFFFF}));
    const sim::MemoryImage image = sim::buildMemoryImage(records, 2);
    QString fromDownload;
    for (int p = 0; p < 8; ++p) {
        const std::uint8_t after = p == 3 ? 0xCA : 0x0D;
        fromDownload += pageChunk(pageReplyBytes(image.bytes.mid(256 * p, 256), after));
    }
    QString here;
    for (int p = 0; p < 8; ++p)
        here += expectedPageChunk(pageReplyBytes(image.bytes.mid(256 * p, 256), p == 3 ? 0xCA : 0x0D));
    QCOMPARE(fromDownload, here);
    const DecodeResult r = decode(fromDownload, image.count, 3, QDate(2016, 1, 5));
    QCOMPARE(r.recordCount, 120);
    for (const DecodedRecord &rec : r.records) {
        QCOMPARE(rec.status, RecordStatus::Decoded);
        QCOMPARE(rec.entryCount, 3);
        QCOMPARE(rec.date, QDate(2015, 12, 30));
    }
}

void TestRecordDecoder::pageAfterSingleRecord()
{
    // A record fetched on its own ends in a byte of the record, not in the
    // byte after a page: a page read next must not fuse with it.
    RecordMemory memory;
    memory.appendRecord(QStringLiteral("40 54 02 02 10 12 08 30 00 09 29 FF 9C"));
    QByteArray page(256, char(0xFF));
    page.replace(0, 11, bytes({0x40, 0x54, 0x02, 0x01, 0x10, 0x12, 0x08, 0x31, 0x00, 0x09, 0x2A}));
    memory.append(pageChunk(pageReplyBytes(page, 0x0D)));
    QCOMPARE(decode(memory.text()).recordView,
             lines({"2015-10-12 08:30:00  【1】23.45 【2】-01.00 @1", "2015-10-12 08:31:00  【1】23.46 @2"}));
}

void TestRecordDecoder::byteAfterTheLastPage_data()
{
    // The text the decoder reads, as the window's memory or the command
    // line's decode hands it over.
    QTest::addColumn<QString>("memory");
    QTest::addColumn<int>("whole");     // records read to their end
    QTest::addColumn<int>("lastValue"); // the raw value of the last of them

    const QByteArray short1 = gappedMemory(4);
    const QByteArray short2 = gappedMemory(7);
    const QString recordA = renderTokens(minuteRecord(1, 0x0A11, 0x11));
    const QString recordB = renderTokens(minuteRecord(2, 0x0A0D, 0x11)); // ends in a 0D of its own

    RecordMemory memory;
    memory.append(pageOf(short1, 1));
    QTest::newRow("one page, last record one byte short") << memory.memoryText() << 22 << 0x0920 + 21;
    memory.clear();
    memory.append(pageOf(short2, 1));
    memory.append(pageOf(short2, 2));
    QTest::newRow("two pages, last record one byte short") << memory.memoryText() << 45 << 0x0920 + 44;
    memory.clear();
    memory.append(pageOf(gappedMemory(3), 1));
    QTest::newRow("one page, last record whole") << memory.memoryText() << 23 << 0x0920 + 22;
    memory.clear();
    memory.append(pageOf(short1, 1, 0xCA));
    QTest::newRow("page ending in CA, record one byte short") << memory.memoryText() << 22 << 0x0920 + 21;
    memory.clear();
    memory.appendRecord(recordA);
    memory.appendRecord(recordB);
    QTest::newRow("records only") << memory.memoryText() << 2 << 0x0A0D;
    memory.clear();
    memory.appendRecord(recordA);
    memory.append(pageOf(short1, 1));
    QTest::newRow("records then a page") << memory.memoryText() << 23 << 0x0920 + 21;
    memory.clear();
    memory.append(pageOf(short1, 1));
    memory.appendRecord(recordA);
    memory.appendRecord(recordB);
    QTest::newRow("a page then records") << memory.memoryText() << 24 << 0x0A0D;

    memory.clear();
    memory.append(pageOf(short2, 1));
    memory.append(pageOf(short2, 2));
    QTest::newRow("saved two pages, read back") << readBack(memory.text() + "\r\n") << 45 << 0x0920 + 44;
    memory.clear();
    memory.append(pageOf(short1, 1, 0xCA));
    QTest::newRow("saved page ending in CA, read back") << readBack(memory.text()) << 22 << 0x0920 + 21;
    // Longer than a page, all two-digit tokens, ending in 0D: still data.
    memory.clear();
    for (int k = 0; k < 24; ++k)
        memory.appendRecord(k == 23 ? recordB : recordA);
    QTest::newRow("saved records only, read back") << readBack(memory.text() + "\r\n") << 24 << 0x0A0D;
}

void TestRecordDecoder::byteAfterTheLastPage()
{
    QFETCH(QString, memory);
    QFETCH(int, whole);
    QFETCH(int, lastValue);
    const DecodeResult r = decode(memory);
    int seen = 0;
    const DecodedRecord *last = nullptr;
    for (const DecodedRecord &record : r.records) {
        if (record.endedEarly)
            continue;
        ++seen;
        last = &record;
    }
    // A record cut short is left out of the whole ones wherever it stands.
    QCOMPARE(seen, whole);
    QVERIFY(last);
    QCOMPARE(int(r.entry(*last, 0)->raw), lastValue);
    QVERIFY(!r.recordView.contains(QStringLiteral("23.17"))); // 0x090D: a value made of the trailing byte
}

void TestRecordDecoder::randomViewsStayInBounds()
{
    // Views cut anywhere and sprinkled with markers and odd tokens: the
    // decoder never reads past a piece and keeps its tables consistent.
    QRandomGenerator rng(20151012);
    const QStringList pool = {"40",   "54",   "00", "01", "02",    "03", "28", "FF", "0D40",
                              "0D54", "0D0A", "ZZ", "1",  "12345", "09", "29", "31", "30"};
    for (int round = 0; round < 300; ++round) {
        QString view;
        const int tokens = int(rng.bounded(60));
        for (int k = 0; k < tokens; ++k)
            view += pool[rng.bounded(int(pool.size()))] + (rng.bounded(10) == 0 ? "  " : " ");
        view.chop(int(rng.bounded(3)));
        const int maxSensors = int(rng.bounded(-1, 6));
        const DecodeResult r = decode(view, int(rng.bounded(4)), maxSensors);
        QCOMPARE(r.recordTexts.size(), r.emptyView ? 0 : r.recordCount + 1);
        QCOMPARE(r.records.size(), r.recordCount);
        for (const DecodedRecord &rec : r.records) {
            QVERIFY(rec.entryCount <= rec.sensorCount);
            QVERIFY(rec.entryCount <= r.recordValues.size());
            QVERIFY(rec.firstEntry + rec.entryCount <= r.entries.size());
        }
    }
}

// Byte pairs 40 54 inside records, where a cut at every marker split them:
// each case must give exactly its records with their times and values.
void TestRecordDecoder::falseMarkers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<sim::StoredRecord>>("records");
    // The record whose n is damaged (1-based), 0 for none, and its new n.
    QTest::addColumn<int>("damaged");
    QTest::addColumn<int>("damagedN");

    const auto threeAround = [](int minute, int second) {
        return QList<sim::StoredRecord>{stored(10, 12, 8, 39, 54, {0x0929, 0x092A, 0x092B}),
                                        stored(10, 12, 8, minute, second, {0x0930, 0x0931, 0x0932}),
                                        stored(10, 12, 8, 41, 54, {0x0940, 0x0941, 0x0942})};
    };
    for (int mode : {1, 2, 3})
        QTest::addRow("mode %d, stamp minute 40 second 54", mode) << mode << threeAround(0x40, 0x54) << 0 << 0;
    // BCD 40 and 54 are the bytes 0x40 and 0x54: minute 40, second 54.
    for (int mode : {1, 2, 3}) {
        QList<sim::StoredRecord> list = threeAround(40, 54);
        QTest::addRow("mode %d, 08:40:54 in BCD", mode) << mode << list << 0 << 0;
    }

    // A serial holding 40 54 at each of its positions, followed by what
    // looks like a sound mode 2 header.
    const QByteArray fake = bytes({0x40, 0x54, 0x02, 0x01, 0x10, 0x12, 0x08, 0x30, 0x00});
    for (int at = 1; at < 8; ++at) {
        QList<sim::StoredRecord> list = threeAround(41, 0);
        for (sim::StoredRecord &r : list) {
            QByteArray serial = bytes({0x28, 0, 0, 0, 0, 0, 0, 0});
            serial.replace(at, 8 - at, fake.left(8 - at));
            r.serials[1] = serial;
        }
        QTest::addRow("mode 3, serial with 40 54 at byte %d", at) << 3 << list << 0 << 0;
    }
    // Position 7 runs into the value: 40 is the last serial byte, 54 the
    // value's high byte.
    {
        QList<sim::StoredRecord> list = threeAround(41, 0);
        for (sim::StoredRecord &r : list) {
            r.serials[1] = bytes({0x28, 0, 0, 0, 0, 0, 0, 0x40});
            r.values[1] = 0x5402;
        }
        QTest::addRow("mode 3, serial ending in 40, value 54xx") << 3 << list << 0 << 0;
    }
    // A value 0x4054 followed by values that read as a header.
    for (int mode : {1, 2}) {
        const QList<std::uint16_t> values = mode == 1
                                                ? QList<std::uint16_t>{0x4054, 0x0101, 0x0830, 0x0009, 0x2940}
                                                : QList<std::uint16_t>{0x4054, 0x0201, 0x1012, 0x0830, 0x0009, 0x2940};
        QList<sim::StoredRecord> list;
        for (int k = 0; k < 4; ++k)
            list.append(stored(10, 12, 9, k, 0, values));
        QTest::addRow("mode %d, value 0x4054 before a header", mode) << mode << list << 0 << 0;
    }

    // A damaged n between sound records costs at most that record.
    for (int mode : {1, 2, 3}) {
        QList<sim::StoredRecord> list;
        for (int k = 0; k < 6; ++k)
            list.append(stored(10, 12, 10, k, 0, {std::uint16_t(0x0900 + k), 0x0A00, 0xFFFF}));
        for (int n : {0, 2, 4, 5, 9, 0x7F, 0xFF})
            QTest::addRow("mode %d, record 3 of 6 says n = %d", mode, n) << mode << list << 3 << n;
        QTest::addRow("mode %d, last record says n = 9", mode) << mode << list << 6 << 9;
    }
}

void TestRecordDecoder::falseMarkers()
{
    QFETCH(int, mode);
    QFETCH(QList<sim::StoredRecord>, records);
    QFETCH(int, damaged);
    QFETCH(int, damagedN);

    QList<QByteArray> encoded;
    for (const sim::StoredRecord &r : records)
        encoded.append(sim::encodeRecord(r, mode));
    if (damaged > 0)
        encoded[damaged - 1][3] = char(damagedN);
    const Layout layout = layOut(encoded);
    const DecodeResult got = decode(renderPageView(layout.memory, 2), 0, 2, QDate(2016, 1, 5));

    // The damaged record may be shown (with what its n reaches) or left out;
    // every other record is there, in order, with all its entries.
    QList<int> shown;
    for (int i = 0; i < got.recordCount; ++i) {
        const DecodedRecord &r = got.records[i];
        QCOMPARE(r.status, RecordStatus::Decoded);
        QCOMPARE(r.mode, mode);
        const int k = int(std::find_if(records.begin(), records.end(),
                                       [&](const sim::StoredRecord &s) { return s.time.time() == r.time; }) -
                          records.begin());
        QVERIFY2(k < records.size(), qPrintable(r.timeText));
        shown.append(k + 1);
        if (k + 1 == damaged)
            continue;
        QCOMPARE(r.entryCount, int(records[k].values.size()));
        for (int j = 0; j < r.entryCount; ++j)
            QCOMPARE(got.entry(r, j)->raw, records[k].values[j]);
    }
    QList<int> want;
    for (int k = 1; k <= records.size(); ++k)
        if (k != damaged)
            want.append(k);
    QList<int> sound = shown;
    sound.removeAll(damaged);
    QCOMPARE(sound, want);
    QVERIFY(shown.size() <= want.size() + (damaged > 0 ? 1 : 0));
    if (damaged == 0)
        QCOMPARE(got.recordCount, int(records.size()));
}

void TestRecordDecoder::randomBytesResync()
{
    // Garbage (random bytes, sprinkled with marker pairs) and erased memory
    // between records: every record after a gap is found again.
    QRandomGenerator rng(4054);
    for (int round = 0; round < 50; ++round) {
        const int mode = int(rng.bounded(4));
        QList<QByteArray> encoded;
        QList<sim::StoredRecord> records;
        QByteArray memory;
        for (int k = 0; k < 8; ++k) {
            records.append(stored(10, 12, 11, k, 0, {std::uint16_t(0x0900 + k), 0x0A00}));
            memory += sim::encodeRecord(records.last(), mode);
            QByteArray gap(int(rng.bounded(40)), char(0xFF));
            if (rng.bounded(2) == 0) {
                for (char &c : gap)
                    c = char(rng.bounded(256));
                if (gap.size() > 4)
                    gap.replace(int(rng.bounded(int(gap.size()) - 2)), 2, bytes({0x40, 0x54}));
            }
            memory += gap;
        }
        const DecodeResult got = decode(renderPageView(memory, int(memory.size() / 256) + 1), 0, 2);
        QList<QTime> times;
        for (const DecodedRecord &r : got.records)
            if (r.entryCount == 2 && r.time.isValid() && r.time.hour() == 11)
                times.append(r.time);
        QList<QTime> want;
        for (const sim::StoredRecord &r : records)
            want.append(r.time.time());
        QCOMPARE(times, want);
    }
}

QTEST_APPLESS_MAIN(TestRecordDecoder)
#include "tst_recorddecoder.moc"
