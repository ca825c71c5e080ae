// The .xls writer read back by two independent readers (python3-xlrd and
// libfreexl): the string table cut at every awkward place, long and mixed
// strings, every number form, the sheet limits, and files around the size
// where the compound file needs DIFAT sectors.

#include "processing/compoundfile.h"
#include "processing/xlsworkbook.h"
#include "xlsreadback.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace vetrel;

namespace {

using Cells = QMap<std::pair<int, int>, readback::Cell>;

// The two lists run in parallel: cells[k] holds what sheetNames[k] must contain. compareCells
// walks them by one index, so a sheet added without a Cells entry would shift the pairing.
struct Expected {
    QStringList sheetNames;
    QList<Cells> cells;
};

// Writes a cell and notes what a reader must find there.
class Filler {
public:
    // Keeps references only, so the workbook and the expectations must outlive it.
    Filler(xls::Workbook &book, Expected &expected) : m_book(book), m_expected(expected) {}

    xls::Sheet *sheet(const QString &name)
    {
        // Takes only names that addSheet accepts. Names that must be refused go to the book
        // directly, so that no expectation is noted for them.
        xls::Sheet *s = m_book.addSheet(name);
        m_expected.sheetNames.append(name);
        m_expected.cells.append(Cells());
        return s;
    }
    void text(xls::Sheet *s, int row, int column, const QString &value)
    {
        // A failed QVERIFY returns from this helper alone and build carries on, which is why
        // roundTrip asks currentTestFailed after the build.
        QVERIFY(s->setText(row, column, value));
        readback::Cell c;
        c.type = "text";
        c.text = value;
        c.format = "General";
        // The note goes to the sheet added last, whichever sheet s is, so one sheet must be filled
        // before the next is added. A second note for the same cell replaces the first.
        m_expected.cells.last().insert({row, column}, c);
    }
    void number(xls::Sheet *s, int row, int column, double value, const QString &format = QString())
    {
        // No format means a default NumberFormat, which a reader must report as "General".
        const xls::NumberFormat f = format.isEmpty() ? xls::NumberFormat() : m_book.numberFormat(format);
        QVERIFY(s->setNumber(row, column, value, f));
        readback::Cell c;
        c.type = "number";
        c.number = value;
        c.format = format.isEmpty() ? "General" : format;
        m_expected.cells.last().insert({row, column}, c);
    }

private:
    xls::Workbook &m_book;
    Expected &m_expected;
};

QString latin(int n, char fill = 'x')
{
    return QString(n, QLatin1Char(fill));
}

// Repeats the 16 characters of the pool. Each is a single UTF-16 unit, so n characters take 2n
// bytes in the file and cannot be stored one byte each.
QString chinese(int n)
{
    const QString pool = QStringLiteral("传感器序列号日期数据单位温度曲线");
    QString out;
    out.reserve(n);
    for (int k = 0; k < n; ++k)
        out += pool[k % pool.size()];
    return out;
}

// Reads a little-endian number; at + 3 must lie inside the array. The step through uint8_t stops
// sign extension: a byte 0x80 held in a signed char would otherwise set all the higher bits.
std::uint32_t read32(const QByteArray &file, int at)
{
    return std::uint32_t(std::uint8_t(file[at])) | std::uint32_t(std::uint8_t(file[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(file[at + 2])) << 16 | std::uint32_t(std::uint8_t(file[at + 3])) << 24;
}

// The many-cell case: numbers that need the full double form.
constexpr int BigRows = 4200;
constexpr int BigColumns = 100;
// Without the 1e-7 each third column would hold whole numbers, as c = 3 gives exactly r + 1.
// Writing, summing and probing all call this function, so the 420,000 values need not be kept.
double bigValue(int r, int c)
{
    return r + c / 3.0 + 1e-7;
}

// Fills book and expected for one kind. Only "sst space" and "long string" use param, and an
// unknown kind adds nothing. Cells set through the Filler are expected back; calls made directly
// on the book or sheet are refusals, or writes that must leave no trace.
void build(const QString &kind, int param, xls::Workbook &book, Expected &expected)
{
    Filler f(book, expected);
    if (kind == "tiny") {
        xls::Sheet *s = f.sheet("Sheet1");
        f.text(s, 0, 0, "传感器序列号");
        f.number(s, 1, 1, 23.45, "00.00");
    } else if (kind == "sst space") {
        // The SST record ends param bytes after its first string; the next
        // string does not fit there.
        xls::Sheet *s = f.sheet("Sheet1");
        // A record holds 8224 bytes, of which the SST counts take 8 and the string's length and
        // flags 3. With param 0 the 8213 letters fill the record exactly; with param 5 there are
        // 8208, and the next string needs 3 + 8 = 11 bytes where 5 are left.
        f.text(s, 0, 0, latin(8224 - 8 - 3 - param));
        f.text(s, 1, 0, "abcdefgh");
        f.text(s, 2, 0, chinese(3));
        f.text(s, 3, 0, latin(8224 - 3 - param, 'y'));
        f.text(s, 4, 0, chinese(2));
    } else if (kind == "odd boundary") {
        // Chinese strings longer than a record, split with one byte to spare:
        // the first in the SST record, the second at a CONTINUE's start, a
        // third after a short string.
        xls::Sheet *s = f.sheet("Sheet1");
        // After the 8 bytes of counts and the 3-byte string head, 8213 bytes are left in the SST
        // record: 4106 characters and one byte that cannot hold half of another.
        f.text(s, 0, 0, chinese(4200));
        f.text(s, 1, 0, chinese(4150));
        f.text(s, 2, 0, "a");
        f.text(s, 3, 0, chinese(5000));
    } else if (kind == "mixed strings") {
        xls::Sheet *s = f.sheet("Sheet1");
        for (int r = 0; r < 3000; ++r) {
            f.text(s, r, 0, QStringLiteral("Sensor %1").arg(r));
            f.text(s, r, 1, QStringLiteral("%1#传感器").arg(r));
            f.text(s, r, 2, QStringLiteral("温度 %1 °C").arg(r)); // Latin-1 degree sign beside Chinese
            f.number(s, r, 3, r / 100.0, "00.00");
        }
    } else if (kind == "long string") {
        xls::Sheet *s = f.sheet("Sheet1");
        f.text(s, 0, 0, "first");
        f.text(s, 1, 0, chinese(param));
        f.text(s, 2, 0, "after");
    } else if (kind == "numbers") {
        xls::Sheet *s = f.sheet("Sheet1");
        // 536870911 and -536870912 are the ends of the signed 30-bit range that the short RK
        // number form can hold as an integer; 536870912 is one past it.
        const QList<double> values = {0,    1,      -1,      536870911, -536870912, 536870912, 23.45,  -1.0,
                                      5.5,  125.43, -529.92, 0.01,      -0.01,      0.1,       1e-300, 1.5,
                                      M_PI, 1e15,   -1e15,   123456.78, 2.5e-5,     7e307};
        for (int k = 0; k < values.size(); ++k) {
            f.number(s, 0, k, values[k]);                      // one row: runs of neighbouring cells
            // The column moves 0, 2, 4, 6, 1, 3, 5 and round again, so cells in successive rows do
            // not line up. Row k + 1 leaves row 0 to the run above.
            f.number(s, k + 1, 2 * k % 7, values[k], "00.00"); // one a row: single cells
        }
    } else if (kind == "limits") {
        xls::Sheet *s = f.sheet("Sheet1");
        f.text(s, 0, 0, "A1");
        f.text(s, 0, 255, "IV1");
        f.number(s, 65535, 0, 1);
        f.number(s, 65535, 255, 2.25);
        // These calls must be refused and leave no cell behind. Nothing is noted for them, so a
        // cell that slipped in would break the cell count in compareCells.
        QVERIFY(!s->setText(65536, 0, "x"));
        QVERIFY(!s->setText(0, 256, "x"));
        QVERIFY(!s->setNumber(-1, 0, 1));
        QVERIFY(!s->setText(1, 1, chinese(xls::MaxTextLength + 1)));
        QVERIFY(!s->setNumber(1, 1, std::nan("")));
    } else if (kind == "row end") {
        // Numbers in the last columns of a row and the first of the next:
        // neighbours in position, not in one row.
        xls::Sheet *s = f.sheet("Sheet1");
        f.number(s, 5, 254, 1);
        f.number(s, 5, 255, 23.45, "00.00");
        f.number(s, 6, 0, -1, "00.00");
        f.number(s, 6, 1, 2);
        // The same meeting of row end and row start, this time with a single cell in each row.
        f.number(s, 7, 255, 3);
        f.number(s, 8, 0, 4);
    } else if (kind == "sheets") {
        xls::Sheet *a = f.sheet("数据");
        f.text(a, 0, 0, "shared");
        f.text(a, 1, 0, "数据");
        // 31 characters is the longest name taken; the 32 tried below must be refused. The last
        // refusal below is for a name already in use.
        xls::Sheet *b = f.sheet(latin(31, 'n'));
        f.text(b, 0, 0, "shared");
        f.number(b, 2, 3, 4.5);
        QVERIFY(!book.addSheet(latin(32)));
        QVERIFY(!book.addSheet("a/b"));
        QVERIFY(!book.addSheet("[x]"));
        QVERIFY(!book.addSheet(QString()));
        QVERIFY(!book.addSheet("'quoted'"));
        QVERIFY(!book.addSheet("数据"));
    } else if (kind == "overwrites") {
        xls::Sheet *s = f.sheet("Sheet1");
        // Written past the Filler because this value must not survive. For each cell only the last
        // write counts, whether text replaces a number or a number replaces text.
        s->setText(0, 1, "gone");
        f.number(s, 0, 1, 7);
        s->setNumber(0, 0, 3);
        f.text(s, 0, 0, "text wins");
        s->setText(1, 0, "cleared");
        // Empty text removes the cell: the reader must find nothing at 1,0, not an empty string.
        s->setText(1, 0, QString());
        s->setText(1, 1, "cleared too");
        s->clear(1, 1);
        f.text(s, 3, 2, "later row written first");
        f.text(s, 2, 5, "earlier row");
    } else if (kind == "big sheet") {
        // Bypasses the Filler and leaves the Cells entry empty, since bigSheetBeyondHeaderFat
        // checks count, sum and a few probes instead of each cell.
        xls::Sheet *s = book.addSheet("Sheet1");
        expected.sheetNames.append("Sheet1");
        expected.cells.append(Cells());
        for (int r = 0; r < BigRows; ++r)
            for (int c = 0; c < BigColumns; ++c)
                s->setNumber(r, c, bigValue(r, c));
    }
}

// The checks return from this function only, so a caller with more to do must ask
// currentTestFailed afterwards. Pass formats as false for libfreexl, which reports none.
void compareCells(const readback::Book &got, const Expected &want, bool formats)
{
    QCOMPARE(got.error, QString());
    QCOMPARE(got.sheets.size(), want.sheetNames.size());
    for (qsizetype k = 0; k < want.sheetNames.size(); ++k) {
        const readback::Sheet &s = got.sheets[k];
        QCOMPARE(s.name, want.sheetNames[k]);
        // Equal sizes here, together with each wanted cell being found below, mean that the reader
        // saw no extra cell. QCOMPARE on doubles allows a tiny relative difference, but a wanted 0
        // matches nothing except 0.
        QCOMPARE(s.cells.size(), want.cells[k].size());
        for (auto it = want.cells[k].cbegin(); it != want.cells[k].cend(); ++it) {
            const auto where = QStringLiteral("cell %1,%2").arg(it.key().first).arg(it.key().second);
            QVERIFY2(s.cells.contains(it.key()), qPrintable(where));
            const readback::Cell &c = s.cells[it.key()];
            QCOMPARE(c.type, it->type);
            if (c.type == "number")
                QCOMPARE(c.number, it->number);
            else
                QCOMPARE(c.text, it->text);
            if (formats)
                QCOMPARE(c.format, it->format);
        }
    }
}

} // namespace

class TestXlsWorkbook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void bigSheetBeyondHeaderFat();
    void savesAtomically();

private:
    // Shared by all the tests and deleted with this object, so each file needs a name of its own.
    QTemporaryDir m_dir;
};

void TestXlsWorkbook::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Only a warning: the tests then go on with the reader that is left.
    if (!readback::xlrdAvailable())
        qWarning("python3-xlrd is missing under /usr/bin/python3: scripts/install-deps installs it");
}

void TestXlsWorkbook::roundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("param");
    QTest::addColumn<qint64>("padSectors"); // 0: the stream as written
    QTest::addColumn<bool>("freexl");       // whether libfreexl can read it
    QTest::addColumn<int>("fatSectors");    // -1: any
    QTest::addColumn<int>("difatSectors");

    QTest::newRow("stream under 4096 bytes") << "tiny" << 0 << qint64(0) << true << 1 << 0;
    for (int space = 0; space <= 5; ++space)
        QTest::newRow(qPrintable(QStringLiteral("SST record ends %1 bytes after a string").arg(space)))
            << "sst space" << space << qint64(0) << true << -1 << 0;
    QTest::newRow("UTF-16 split with an odd byte left") << "odd boundary" << 0 << qint64(0) << true << -1 << 0;
    QTest::newRow("mixed Latin-1 and Chinese strings") << "mixed strings" << 0 << qint64(0) << true << -1 << 0;
    // With its 3-byte head this string takes 3 + 2 * 4110 = 8223 bytes and still fits one record
    // of 8224. One character more makes 8225, so that string has to be split.
    QTest::newRow("4110 Chinese characters") << "long string" << 4110 << qint64(0) << true << -1 << 0;
    QTest::newRow("4111 Chinese characters") << "long string" << 4111 << qint64(0) << true << -1 << 0;
    // Longer strings span three records or more, which libfreexl does not
    // read; Excel and xlrd do.
    QTest::newRow("32767 Chinese characters") << "long string" << 32767 << qint64(0) << false << -1 << 0;
    QTest::newRow("numbers in every form") << "numbers" << 0 << qint64(0) << true << -1 << 0;
    QTest::newRow("row and column limits") << "limits" << 0 << qint64(0) << true << -1 << 0;
    QTest::newRow("numbers across the end of a row") << "row end" << 0 << qint64(0) << true << -1 << 0;
    QTest::newRow("two sheets, Chinese name") << "sheets" << 0 << qint64(0) << true << -1 << 0;
    QTest::newRow("overwritten and cleared cells") << "overwrites" << 0 << qint64(0) << true << -1 << 0;
    // 109 FAT sectors in the header cover 13,952 sectors: 13,842 of stream,
    // the FAT itself and the directory. One more sector needs a DIFAT sector.
    QTest::newRow("13,842 stream sectors") << "tiny" << 0 << qint64(13842) << true << 109 << 0;
    // 13,843 stream sectors, 110 of FAT, one DIFAT and one directory sector make 13,955, within
    // the 110 * 128 = 14,080 that the FAT covers.
    QTest::newRow("13,843 stream sectors") << "tiny" << 0 << qint64(13843) << true << 110 << 1;
    // The header lists 109 FAT sectors and a DIFAT sector 127 more, so one DIFAT sector serves up
    // to 236. Here 30,336 stream sectors need 239, and 239 - 109 = 130 entries take two.
    QTest::newRow("two DIFAT sectors") << "tiny" << 0 << qint64(237 * 128) << true << 239 << 2;
}

void TestXlsWorkbook::roundTrip()
{
    QFETCH(QString, kind);
    QFETCH(int, param);
    QFETCH(qint64, padSectors);
    QFETCH(bool, freexl);
    QFETCH(int, fatSectors);
    QFETCH(int, difatSectors);

    xls::Workbook book;
    Expected expected;
    build(kind, param, book, expected);
    if (QTest::currentTestFailed())
        return;
    QByteArray stream = book.stream();
    if (padSectors > 0) {
        QVERIFY(stream.size() <= padSectors * 512);
        // Zeros after the last record make the file large without adding cells, so the
        // expectations stay as built. The check above keeps the resize from cutting records off.
        stream.resize(padSectors * 512, '\0');
    }
    const QByteArray file = xls::compoundFile(stream);
    // In a compound file header, offset 0x2C holds the number of FAT sectors and 0x48 the number
    // of DIFAT sectors.
    if (fatSectors >= 0)
        QCOMPARE(int(read32(file, 0x2C)), fatSectors);
    QCOMPARE(int(read32(file, 0x48)), difatSectors);
    const QString path = m_dir.filePath(QStringLiteral("%1-%2-%3.xls").arg(kind).arg(param).arg(padSectors));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file), file.size());
    // Closing flushes the data, which must be on disk before another process opens the path.
    out.close();

    if (readback::xlrdAvailable()) {
        compareCells(readback::readWithXlrd(path), expected, true);
        if (QTest::currentTestFailed())
            return;
    }
    // Comes after the xlrd comparison, so a row shown as skipped has still been checked by xlrd
    // where that is installed.
    if (!readback::freexlAvailable())
        QSKIP("built without libfreexl");
    if (!freexl)
        return;
    compareCells(readback::readWithFreexl(path), expected, false);
}

void TestXlsWorkbook::bigSheetBeyondHeaderFat()
{
    // 420,000 full doubles: a stream beyond 109 FAT sectors made of real
    // cells, read whole by both readers.
    xls::Workbook book;
    Expected expected;
    build("big sheet", 0, book, expected);
    const QString path = m_dir.filePath("big.xls");
    QCOMPARE(book.save(path), QString());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray header = f.read(512);
    QVERIFY(read32(header, 0x2C) > 109);
    // A NUMBER record takes 18 bytes, so the cells alone need 7,560,000 bytes, about 14,766
    // sectors. That is past the header's 109 FAT sectors and well short of the 236 that one DIFAT
    // sector allows.
    QCOMPARE(int(read32(header, 0x48)), 1);

    double sum = 0;
    for (int r = 0; r < BigRows; ++r)
        for (int c = 0; c < BigColumns; ++c)
            sum += bigValue(r, c);
    const QList<std::pair<int, int>> probes = {{0, 1}, {BigRows - 1, BigColumns - 1}, {2048, 37}};
    QStringList probeArgs;
    for (const auto &[r, c] : probes)
        probeArgs << QStringLiteral("%1,%2").arg(r).arg(c);

    QList<readback::Book> books;
    // The summary mode sends back three cells instead of passing 420,000 through JSON.
    if (readback::xlrdAvailable())
        books << readback::readWithXlrd(path, "summary", probeArgs);
    if (readback::freexlAvailable())
        books << readback::readWithFreexl(path, false, probes);
    // With no reader at hand the list is empty, and the header checks above are all that was
    // tested.
    for (const readback::Book &b : books) {
        QCOMPARE(b.error, QString());
        QCOMPARE(b.sheets.size(), 1);
        const readback::Sheet &s = b.sheets[0];
        QCOMPARE(s.rows, BigRows);
        QCOMPARE(s.columns, BigColumns);
        QCOMPARE(s.count, qint64(BigRows) * BigColumns);
        // The tolerance is relative because the sums are rounded differently: xlrd's comes from
        // math.fsum, the others from plain addition.
        QVERIFY(std::abs(s.numberSum - sum) < 1e-9 * sum);
        // A probe that was not read yields a default Cell with number 0, which equals none of the
        // probed values, so it fails here.
        for (const auto &[r, c] : probes)
            QCOMPARE(s.cells.value({r, c}).number, bigValue(r, c));
    }
}

void TestXlsWorkbook::savesAtomically()
{
    // A smaller workbook saved over a larger one leaves nothing of the
    // earlier file; a save that cannot happen says why.
    const QString path = m_dir.filePath("replaced.xls");
    xls::Workbook large;
    xls::Sheet *s = large.addSheet("Sheet1");
    for (int r = 0; r < 2000; ++r)
        s->setText(r, 0, QStringLiteral("row %1").arg(r));
    QCOMPARE(large.save(path), QString());
    xls::Workbook small;
    small.addSheet("Sheet1")->setText(0, 0, "only");
    QCOMPARE(small.save(path), QString());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Comparing all the bytes also catches a tail of the larger file left behind the smaller one.
    QCOMPARE(f.readAll(), small.fileBytes());
    QVERIFY(!small.save(m_dir.filePath("missing/folder/x.xls")).isEmpty());
    // The failed save must not have created the folder on its way.
    QVERIFY(!QFile::exists(m_dir.filePath("missing")));
}

// No application object is made. The QProcess calls in the readers block in waitForFinished and
// need no event loop.
QTEST_APPLESS_MAIN(TestXlsWorkbook)
#include "tst_xlsworkbook.moc"
