// The decoded records as plot lines: keys per storage mode, gaps, the order
// of the keys, the sensor names with their serial numbers.

#include "processing/recordcurves.h"
#include "processing/recorddecoder.h"

#include <QDateTime>
#include <QTest>
#include <cmath>

using namespace vetrel;

namespace {

// Checks how decoded records become plot lines, by feeding hex text through decodeRecords and then
// makeRecordCurves. Each data row gives a memory view, a current date and sensor serials, together
// with the keys and curves expected from them. Results are turned into short texts before
// comparison, so a failing row shows readable times and values. Exact numeric values are checked
// separately, because those texts keep two decimals.
const QString Serial1 = "28 FF 4B 1A 05 00 00 C3";
const QString Serial2 = "28 11 22 33 44 55 66 77";

// Keys as the UTC wall-clock text they stand for.
QStringList keyTexts(const RecordCurves &c)
{
    QStringList out;
    // Keys are seconds since the epoch. Reading them back in UTC keeps the expected texts
    // independent of the machine's time zone; the cast drops any fraction of a second.
    for (double k : c.keys)
        out << QDateTime::fromSecsSinceEpoch(qint64(k), Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
    return out;
}

// "name: v v v", "-" for a gap.
QStringList curveTexts(const RecordCurves &c)
{
    QStringList out;
    for (const RecordCurves::Curve &curve : c.curves) {
        QStringList values;
        // NaN never equals itself, so a gap has to become text before lists can be compared.
        for (double v : curve.values)
            values << (std::isnan(v) ? QString("-") : QString::number(v, 'f', 2));
        out << curve.name + ": " + values.join(' ');
    }
    return out;
}

} // namespace

// Qt Test runs the private slots and calls curves() once per row of curves_data(). The QFETCH
// names and types must match the columns.
class TestRecordCurves : public QObject {
    Q_OBJECT
private slots:
    void curves_data();
    void curves();
    void valuesAreTheExactDecimals();
};

void TestRecordCurves::curves_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("serials"); // sensorSerials 1, 2, ...
    QTest::addColumn<bool>("dated");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("curves");

    // A fixed date keeps the years stable, as stamps hold only month and day: 10 12 is not after
    // 20 October, so it becomes 2015.
    const QDate today(2015, 10, 20);
    QTest::newRow("mode 2: a sensor not answering and an entry missing are gaps")
        << "40 54 02 02 10 12 08 30 00 09 29 FF FF "
           "40 54 02 02 10 12 08 31 00 09 2A 00 64 "
           "40 54 02 01 10 12 08 32 00 FF 9C"
        << today << QStringList{Serial1} << true
        << QStringList{"2015-10-12 08:30:00", "2015-10-12 08:31:00", "2015-10-12 08:32:00"}
        << QStringList{"1#传感器(" + Serial1 + "): 23.45 23.46 -1.00", "2#传感器: - 1.00 -"};
    // Seen from 5 January 2016, 12 31 would lie in the future and so falls in 2015, while 01 01
    // stays in 2016.
    QTest::newRow("mode 2 across the new year, seen in January")
        << "40 54 02 01 12 31 23 59 00 09 29 40 54 02 01 01 01 00 01 00 09 2A" << QDate(2016, 1, 5) << QStringList()
        << true << QStringList{"2015-12-31 23:59:00", "2016-01-01 00:01:00"} << QStringList{"1#传感器: 23.45 23.46"};
    // Values must move with their keys: stored as 09:00, 08:00, 08:30 with 1, 2, 3, they come out
    // as 0.02 0.03 0.01.
    QTest::newRow("mode 2 with the clock set back: keys in time order")
        << "40 54 02 01 10 12 09 00 00 00 01 40 54 02 01 10 12 08 00 00 00 02 40 54 02 01 10 12 08 30 00 00 03" << today
        << QStringList() << true << QStringList{"2015-10-12 08:00:00", "2015-10-12 08:30:00", "2015-10-12 09:00:00"}
        << QStringList{"1#传感器: 0.02 0.03 0.01"};
    // Without dates, keys start on 2000-01-01, and the step back from 23:59:30 to 00:00:30 moves
    // on to the next day.
    QTest::newRow("mode 1: times of day, a day on past midnight")
        << "40 54 01 01 23 59 30 09 29 40 54 01 01 00 00 30 09 2A 40 54 01 01 00 01 30 FF FF" << today << QStringList()
        << false << QStringList{"2000-01-01 23:59:30", "2000-01-02 00:00:30", "2000-01-02 00:01:30"}
        << QStringList{"1#传感器: 23.45 23.46 -"};
    QTest::newRow("mode 0 reads as mode 1") << "40 54 00 01 08 30 00 09 29" << today << QStringList() << false
                                            << QStringList{"2000-01-01 08:30:00"} << QStringList{"1#传感器: 23.45"};
    // Serials in the records win over those passed in. Sensor 2's serial ends in 00 beside the FF
    // FF reading and in 77 beside the real one; the latter names the line.
    QTest::newRow("mode 3: the records' serial numbers name the lines")
        << "40 54 03 02 10 12 08 31 00 28 FF 4B 1A 05 00 00 C3 02 26 28 11 22 33 44 55 66 00 FF FF "
           "40 54 03 02 10 12 08 32 00 28 FF 4B 1A 05 00 00 C3 02 27 28 11 22 33 44 55 66 77 00 10"
        << today << QStringList{"28 00 00 00 00 00 00 01", "28 00 00 00 00 00 00 02"} << true
        << QStringList{"2015-10-12 08:31:00", "2015-10-12 08:32:00"}
        << QStringList{"1#传感器(" + Serial1 + "): 5.50 5.51", "2#传感器(" + Serial2 + "): - 0.16"};
    // Two dated records outnumber one undated, so the 08:30 value 0.01 is dropped.
    QTest::newRow("mixed memory: the kind most records are")
        << "40 54 01 01 08 30 00 00 01 40 54 02 01 10 12 08 31 00 00 02 40 54 02 01 10 12 08 32 00 00 03" << today
        << QStringList() << true << QStringList{"2015-10-12 08:31:00", "2015-10-12 08:32:00"}
        << QStringList{"1#传感器: 0.02 0.03"};
    QTest::newRow("stamps that are no time, short and other-mode records left out")
        << "40 54 02 01 13 40 08 30 00 00 01 40 54 02 01 10 12 25 30 00 00 02 40 54 02 01 10 "
           "40 54 07 01 10 12 08 30 00 00 04 40 54 02 01 10 12 08 33 00 00 05"
        << today << QStringList() << true << QStringList{"2015-10-12 08:33:00"} << QStringList{"1#传感器: 0.05"};
    QTest::newRow("no record") << "01 02 03" << today << QStringList() << false << QStringList() << QStringList();
}

void TestRecordCurves::curves()
{
    QFETCH(QString, view);
    QFETCH(QDate, today);
    QFETCH(QStringList, serials);
    QFETCH(bool, dated);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, curves);
    const DecodeResult d = decodeRecords({view, 0, 8, today});
    // The blank first element puts the serials at indexes 1, 2 and so on, matching the sensor
    // numbers.
    const RecordCurves c = makeRecordCurves(d, QStringList{QString()} + serials);
    QCOMPARE(c.dated, dated);
    QCOMPARE(c.tickFormat(), dated ? QString("MM-dd\nHH:mm:ss") : QString("HH:mm:ss"));
    QCOMPARE(keyTexts(c), keys);
    QCOMPARE(curveTexts(c), curves);
    // One value per key, gaps included; a shorter list would pair later values with wrong times.
    for (const RecordCurves::Curve &curve : c.curves)
        QCOMPARE(curve.values.size(), c.keys.size());
}

void TestRecordCurves::valuesAreTheExactDecimals()
{
    // The plot shows the decimal the record holds, not a widened float.
    const DecodeResult d = decodeRecords({"40 54 01 02 08 30 00 09 29 31 00", 0, 2, QDate(2015, 10, 20)});
    const RecordCurves c = makeRecordCurves(d, {});
    // 0x0929 is 2345 hundredths. The float 23.45f widens to about 23.45000076, which is outside
    // QCOMPARE's tolerance for doubles.
    QCOMPARE(c.curves[0].values[0], 23.45);
    // 0x3100 is 12544, read as negative: 12544 - 65536 = -52992 hundredths.
    QCOMPARE(c.curves[1].values[0], -529.92);
}

QTEST_APPLESS_MAIN(TestRecordCurves)
#include "tst_recordcurves.moc"
