// The export of decoded records: the folder and file rules, names that must
// not leave the program folder, the workbook's cells read back by xlrd and
// libfreexl, and the CSV text.

#include "processing/recordexport.h"
#include "sim/memoryimage.h"
#include "support/pageviewtext.h"
#include "xlsreadback.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vetrel;
using vetrel::test::renderPageView;

namespace {

// Export names are built from this moment without zero padding and without the seconds, so
// 08:05:30 on 10 December gives "12-10-8-5". Its date also serves decode() as the reference for
// records that store no year.
const QDateTime Now(QDate(2015, 12, 10), QTime(8, 5, 30));
const QString Serial1 = "28 FF 4B 1A 05 00 00 C3";

// The date handed over supplies the year: bytes "10 12" in a record come out as 2015-10-12.
// maxSensors is given separately to the export request, so a test that changes it here usually has
// to change it there too.
DecodeResult decode(const QString &view, int maxSensors = 2)
{
    return decodeRecords({view, 0, maxSensors, Now.date()});
}

// The list is indexed by sensor number, so entry 0 stays unused and entry 1 belongs to "1#传感器".
// The other entries are empty strings, which the export shows as a sensor without a serial.
QStringList serials()
{
    QStringList s(65);
    s[1] = Serial1;
    return s;
}

// A file that cannot be opened gives the same empty array as an empty file, so a check that must
// tell the two apart needs something more, such as the expected first bytes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using readback::Cells;
using readback::compareBothReaders;
using readback::compareSheet;
using readback::number;
using readback::text;

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds. Tests that
// write files make their own QTemporaryDir, which is deleted at the end of its scope, so they
// leave nothing for each other and can run in any order.
class TestRecordExport : public QObject {
    Q_OBJECT
private slots:
    void paths_data();
    void paths();
    void folderNames_data();
    void folderNames();
    void exportCreatesFoldersAndReports_data();
    void exportCreatesFoldersAndReports();
    void refusals();
    void failuresAreReported();
    void sameMinuteWritesNewFile_data();
    void sameMinuteWritesNewFile();
    void workbookCells();
    void spreadsheetProgramReadsTheWorkbook();
    void workbookHeadersAlone_data();
    void workbookHeadersAlone();
    void tooManyRowsForASheet();
    void csvText();
    void csvMode3();
    void csvOfFullMemoryReadsBack();
};

void TestRecordExport::paths_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("address");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("userFolder");
    QTest::addColumn<QString>("deviceFolder");
    QTest::addColumn<QString>("workbook");

    // Without a user the user folder falls back to admin, and the device folder is data itself,
    // with no address in it.
    QTest::newRow("nobody logged in") << QString() << 5 << Now << "/p/admin"
                                      << "/p/data"
                                      << "/p/data/12-10-8-5.xls";
    // Address 5 is padded to two digits in the folder name. The workbook still goes to data and
    // not to the user's folder.
    QTest::newRow("user, one-digit address") << "张三" << 5 << Now << "/p/张三"
                                             << "/p/张三/Vetrel-05"
                                             << "/p/data/12-10-8-5.xls";
    // A three-digit address is kept whole, and 23:59:59 becomes 23-59: the seconds are cut, not
    // rounded up into the next day.
    QTest::newRow("three-digit address") << "op" << 250 << QDateTime(QDate(2016, 1, 2), QTime(23, 59, 59)) << "/p/op"
                                         << "/p/op/Vetrel-250"
                                         << "/p/data/1-2-23-59.xls";
}

void TestRecordExport::paths()
{
    QFETCH(QString, user);
    QFETCH(int, address);
    QFETCH(QDateTime, now);
    QFETCH(QString, userFolder);
    QFETCH(QString, deviceFolder);
    QFETCH(QString, workbook);
    // The root ends in a slash here and has none in folderNames(). The expected paths hold a
    // single slash, so a plain joining of strings would fail.
    const ExportPaths p = makeExportPaths("/p/", user, address, now);
    QCOMPARE(p.refusal, QString());
    QCOMPARE(p.userFolder, userFolder);
    QCOMPARE(p.deviceFolder, deviceFolder);
    QCOMPARE(p.dataFolder, QString("/p/data"));
    QCOMPARE(p.workbookFile, workbook);
    // Workbook and CSV of one export differ only in the suffix, so the expected CSV name is
    // derived from the workbook's.
    QCOMPARE(p.csvFile, QString(workbook).replace(".xls", ".csv"));
    QCOMPARE(p.markerFile, QString("/p/excel.bz"));
}

void TestRecordExport::folderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("Chinese") << "张三" << true;
    QTest::newRow("dots inside") << "a..b" << true;
    QTest::newRow("dot inside") << "first.last" << true;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("current") << "." << false;
    QTest::newRow("climbs with a slash") << "../x" << false;
    QTest::newRow("backslash") << "..\\x" << false;
    QTest::newRow("absolute") << "/etc" << false;
    QTest::newRow("drive") << "C:" << false;
    // Joined from pieces because a plain literal would end at the NUL, and the row would then test
    // the harmless name "a".
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
    QTest::newRow("line end") << "a\nb" << false;
    QTest::newRow("wildcard") << "a*b" << false;
    QTest::newRow("leading blank") << " a" << false;
    QTest::newRow("trailing dot") << "a." << false;
    // U+202E reverses the display direction of the text after it, so the folder name would look
    // different from what it is.
    QTest::newRow("bidi control") << QString("a") + QChar(0x202E) + "b" << false;
    // This row and the next pin the limit from both sides: 100 characters pass, 101 do not.
    QTest::newRow("100 characters") << QString(100, 'u') << true;
    QTest::newRow("101 characters") << QString(101, 'u') << false;
}

void TestRecordExport::folderNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    // The check and the path builder have to agree for each name. After a refusal the paths stay
    // empty, so a caller that overlooks the refusal has no usable path in hand.
    QCOMPARE(safeFolderName(name), safe);
    const ExportPaths p = makeExportPaths("/p", name, 1, Now);
    QCOMPARE(p.refusal.isEmpty(), safe);
    if (!safe)
        QVERIFY(p.workbookFile.isEmpty() && p.userFolder.isEmpty());
}

void TestRecordExport::exportCreatesFoldersAndReports_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("folders");
    // The lists must be in sorted order, since the folders found are sorted before the comparison.
    // "data" comes before "张三" because Latin letters have lower code points.
    QTest::newRow("nobody logged in") << QString() << QStringList{"admin", "data"};
    // data/ is where the file goes, so it is made for a user too.
    QTest::newRow("user") << "张三" << QStringList{"data", "张三", "张三/Vetrel-05"};
}

void TestRecordExport::exportCreatesFoldersAndReports()
{
    QFETCH(QString, user);
    QFETCH(QStringList, folders);
    QTemporaryDir dir;
    const ExportRequest request{dir.path(), user, 5, Now, 2, serials()};
    // The bytes are the marker 40 54, mode 2, two entries, then month, day, hour, minute and
    // second as they read, then two bytes per value in hundredths. 0x0929 is 2345, so 23.45;
    // 0xFF9C is -100 as a signed number, so -1.00.
    const DecodeResult d = decode("40 54 02 02 10 12 08 30 00 09 29 FF 9C");

    const ExportOutcome xlsDone = exportWorkbook(d, request);
    QCOMPARE(xlsDone.status, ExportStatus::Written);
    const QString xlsPath = dir.filePath("data/12-10-8-5.xls");
    QCOMPARE(xlsDone.path, xlsPath);
    QCOMPARE(xlsDone.message, "EXCEL数据表已成功生成，文件所在位置为" + QDir::toNativeSeparators(xlsPath));
    // D0 CF 11 E0 opens an OLE2 compound file, the container of .xls workbooks. A text file under
    // that suffix would fail here.
    QVERIFY(readAll(xlsPath).startsWith("\xD0\xCF\x11\xE0"));

    const ExportOutcome csvDone = exportCsv(d, request);
    QCOMPARE(csvDone.status, ExportStatus::Written);
    const QString csvPath = dir.filePath("data/12-10-8-5.csv");
    QCOMPARE(csvDone.message, "CSV文件已成功生成，文件所在位置为" + QDir::toNativeSeparators(csvPath));
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding of the Chinese
    // headers.
    QVERIFY(readAll(csvPath).startsWith("\xEF\xBB\xBF"));

    // Collects folders down to the second level, which is as deep as user/device goes. An exact
    // comparison then also catches a folder too many, such as admin when a user is logged in.
    QStringList made;
    QDir root(dir.path());
    for (const QString &f : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        made << f;
        for (const QString &sub : QDir(root.filePath(f)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            made << f + "/" + sub;
    }
    made.sort();
    QCOMPARE(made, folders);
    // entryList() sorts by name, so .csv comes first. The exact list also shows that no temporary
    // file is left beside the two results.
    QCOMPARE(QDir(dir.filePath("data")).entryList(QDir::Files), QStringList({"12-10-8-5.csv", "12-10-8-5.xls"}));
}

void TestRecordExport::refusals()
{
    const DecodeResult d = decode("40 54 02 01 10 12 08 30 00 09 29");
    {
        // The marker file blocks the workbook, not the CSV.
        QTemporaryDir dir;
        QVERIFY(QFile(dir.filePath("excel.bz")).open(QIODevice::WriteOnly));
        const ExportRequest request{dir.path(), QString(), 1, Now, 2, serials()};
        const ExportOutcome o = exportWorkbook(d, request);
        QCOMPARE(o.status, ExportStatus::MarkerPresent);
        QCOMPARE(o.message, QString("EXCEL已打开"));
        QVERIFY(!QFile::exists(dir.filePath("data/12-10-8-5.xls")));
        QCOMPARE(exportCsv(d, request).status, ExportStatus::Written);
    }
    {
        // Empty page view: its message and no file.
        QTemporaryDir dir;
        // The view decodes to nothing at all, which is different from a view with bytes but no
        // marker: that one is exported with headers alone, see workbookHeadersAlone().
        const ExportRequest request{dir.path(), QString(), 1, Now, 2, serials()};
        const DecodeResult empty = decode(QString());
        for (const ExportOutcome &o : {exportWorkbook(empty, request), exportCsv(empty, request)}) {
            QCOMPARE(o.status, ExportStatus::EmptyView);
            QCOMPARE(o.message, QString("数据源为空，请先读取记录仪数据!"));
        }
        // entryList() is also empty for a folder that does not exist, so this holds whether or not
        // data was made.
        QCOMPARE(QDir(dir.filePath("data")).entryList(QDir::Files), QStringList());
    }
    {
        // A user name that climbs out: nothing is made anywhere.
        QTemporaryDir dir;
        // The program folder lies one level down inside the temporary folder, so that "../escaped"
        // would land where the check below can see it.
        QVERIFY(QDir().mkpath(dir.filePath("program")));
        const ExportRequest request{dir.filePath("program"), "../escaped", 1, Now, 2, serials()};
        for (const ExportOutcome &o : {exportWorkbook(d, request), exportCsv(d, request)}) {
            QCOMPARE(o.status, ExportStatus::UnsafeUserName);
            QVERIFY(o.message.contains("用户名"));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"program"}));
        // The program folder must be empty too: the name is refused before even data is made.
        QCOMPARE(QDir(dir.filePath("program")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

void TestRecordExport::failuresAreReported()
{
    const DecodeResult d = decode("40 54 02 01 10 12 08 30 00 09 29");
    {
        // data is a file: the folder cannot be made.
        QTemporaryDir dir;
        // Opening for writing creates the empty file, and the temporary QFile closes it again at
        // the end of the statement.
        QVERIFY(QFile(dir.filePath("data")).open(QIODevice::WriteOnly));
        const ExportOutcome o = exportWorkbook(d, {dir.path(), QString(), 1, Now, 2, serials()});
        QCOMPARE(o.status, ExportStatus::FolderFailed);
        QVERIFY(o.message.startsWith("无法创建文件夹："));
        QVERIFY(o.warning);
    }
    {
        // data is a link, here to a folder nobody can write into: refused
        // before anything is written, no success. (A full disk is the
        // full-disk test's.)
        QTemporaryDir dir;
        // The first argument is the target, the second the link. /proc/self exists on Linux, so
        // this block depends on that platform.
        QVERIFY(QFile::link("/proc/self", dir.filePath("data")));
        const ExportRequest request{dir.path(), QString(), 1, Now, 2, serials()};
        for (const ExportOutcome &o : {exportWorkbook(d, request), exportCsv(d, request)}) {
            QCOMPARE(o.status, ExportStatus::FolderFailed);
            QVERIFY2(o.message.contains("符号链接"), qPrintable(o.message));
            // The word for success stands in the message of a finished export, so its absence
            // shows that no success was reported.
            QVERIFY(!o.message.contains("成功"));
        }
    }
}

void TestRecordExport::sameMinuteWritesNewFile_data()
{
    // Two kinds of file times three earlier contents give six rows. addRow() formats its name like
    // printf, hence the plain C string for the kind.
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<QString>("earlier"); // what lies at the file's name before
    for (const bool workbook : {true, false}) {
        const char *kind = workbook ? "workbook" : "CSV";
        QTest::addRow("%s after an earlier export", kind) << workbook << "export";
        // Older installations left a one-line text file when Excel failed.
        QTest::addRow("%s after a one-line text file", kind) << workbook << "text";
        QTest::addRow("%s after a damaged workbook", kind) << workbook << "noise";
    }
}

void TestRecordExport::sameMinuteWritesNewFile()
{
    // Two downloads exported in one minute are two files: the earlier one
    // is never read, written into or replaced.
    QFETCH(bool, workbook);
    QFETCH(QString, earlier);
    QTemporaryDir dir;
    const QString suffix = workbook ? ".xls" : ".csv";
    const QString first = dir.filePath("data/12-10-8-5" + suffix);
    // Each call uses the same folder and the same minute, so all exports of a row compete for one
    // file name.
    const auto run = [&](const DecodeResult &d) {
        const ExportRequest request{dir.path(), QString(), 1, Now, 2, serials()};
        return workbook ? exportWorkbook(d, request) : exportCsv(d, request);
    };
    if (earlier == "export") {
        // Two records against the single one exported next: if the second export wrote into this
        // file, the bytes compared afterwards would differ.
        const ExportOutcome o =
            run(decode("40 54 02 02 10 12 08 30 00 09 29 00 64 40 54 02 02 10 12 08 31 00 09 2A 00 32", 4));
        QCOMPARE(o.status, ExportStatus::Written);
        QCOMPARE(o.path, first);
    } else {
        // No export has run yet in this branch, so data has to be made by hand before the file can
        // be put there.
        QVERIFY(QDir().mkpath(dir.filePath("data")));
        QFile file(first);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The damaged workbook has the eight signature bytes of a real one and then noise, so a
        // test of the first bytes alone would take it for a workbook.
        file.write(earlier == "text" ? QByteArray("\r\n")
                                     : QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(5000, '\xAB'));
        file.close();
    }
    // Taken before the second export and compared after the second and the third, since either
    // could touch the file.
    const QByteArray before = readAll(first);

    // Mode 1 stores no date, so its bytes go from the entry count straight to 09:00:00, and the
    // row shows the time of day alone.
    const ExportOutcome second = run(decode("40 54 01 01 09 00 00 FF 9C"));
    QCOMPARE(second.status, ExportStatus::Written);
    // The counter starts at 2 and stands before the suffix, so the file still opens with the right
    // program.
    QCOMPARE(second.path, dir.filePath("data/12-10-8-5-2" + suffix));
    QVERIFY(second.message.endsWith(QDir::toNativeSeparators(second.path)));
    QCOMPARE(readAll(first), before);
    if (workbook) {
        Cells want;
        want[{0, 0}] = text("传感器序列号");
        want[{0, 1}] = text(Serial1);
        want[{1, 0}] = text("日期");
        want[{1, 1}] = text("1#传感器");
        want[{1, 2}] = text("2#传感器");
        want[{2, 0}] = text("09:00:00 ");
        want[{2, 1}] = number(-1.0);
        compareBothReaders(second.path, want);
    } else {
        // Sensor 2 has no entry but keeps its column, hence the comma at the end of the row. The
        // time has no trailing blank here, unlike the workbook's time cell.
        QCOMPARE(readAll(second.path), QByteArray("\xEF\xBB\xBF"
                                                  "时间,1#传感器(28 FF 4B 1A 05 00 00 C3),2#传感器\r\n"
                                                  "09:00:00,-1.00,\r\n"));
    }

    // A third goes to -3, and a name taken by anything (here a folder)
    // is passed over.
    QVERIFY(QDir().mkpath(dir.filePath("data/12-10-8-5-3" + suffix)));
    const QByteArray secondBytes = readAll(second.path);
    // A record with an entry count of 0 is still a record, and its export is written. The folder
    // holds -3, so the file gets -4.
    const ExportOutcome third = run(decode("40 54 01 00 09 00 05"));
    QCOMPARE(third.status, ExportStatus::Written);
    QCOMPARE(third.path, dir.filePath("data/12-10-8-5-4" + suffix));
    QCOMPARE(readAll(first), before);
    QCOMPARE(readAll(second.path), secondBytes);
}

void TestRecordExport::workbookCells()
{
    // Record 1 mode 2, bytes that are no record (skipped, no row), record 2
    // mode 3, record 3 mode 1 with a sensor that did not answer and an entry
    // beyond the settings' two sensors: it gets a column and a header.
    const QString view = "40 54 02 02 10 12 08 30 00 09 29 FF 9C "
                         "40 54 02 01 10 "
                         "40 54 03 01 10 12 08 31 00 28 FF 4B 1A 05 00 00 C3 02 26 "
                         "40 54 01 03 08 32 00 FF FF 00 00 31 00";
    const DecodeResult d = decode(view);
    // The broken piece "40 54 02 01 10" announces one entry but meets the next marker before its
    // time is complete, so it does not count.
    QCOMPARE(d.recordCount, 3);
    QTemporaryDir dir;
    const ExportOutcome o = exportWorkbook(d, {dir.path(), QString(), 1, Now, 2, serials()});
    QCOMPARE(o.status, ExportStatus::Written);

    // Rows 0 and 1 are headers, so record n, counted from 1, stands in row n + 1. Column 0 is the
    // time and column j belongs to sensor j.
    Cells want;
    want[{0, 0}] = text("传感器序列号");
    want[{0, 1}] = text(Serial1); // no serial for sensors 2 and 3: their cells stay empty
    want[{1, 0}] = text("日期");
    want[{1, 1}] = text("1#传感器");
    want[{1, 2}] = text("2#传感器");
    want[{1, 3}] = text("3#传感器");
    want[{2, 0}] = text("2015-10-12 08:30:00 ");
    want[{2, 1}] = number(23.45);
    want[{2, 2}] = number(-1.0);
    want[{3, 0}] = text("2015-10-12 08:31:00 ");
    // A mode 3 entry carries its own serial, so serial and value share one text cell. 02 26 is
    // 0x0226 = 550, written as 05.50 with two digits before the point.
    want[{3, 1}] = text("[28 FF 4B 1A 05 00 00 C3 ]=05.50");
    want[{4, 0}] = text("08:32:00 ");
    // The workbook shows 0xFFFF as the number -1 in hundredths, while the CSV leaves such a field
    // empty.
    want[{4, 1}] = number(-0.01);
    want[{4, 2}] = number(0.0);
    // 31 00 is 0x3100 = 12544, and 12544 - 65536 = -52992 hundredths.
    want[{4, 3}] = number(-529.92);
    compareBothReaders(o.path, want);

    // Columns wide enough for their texts, the two header rows frozen.
    if (!readback::xlrdAvailable())
        QSKIP("python3-xlrd is not installed");
    // The cells have been compared by now; xlrd is asked again for the layout, which the cell
    // comparison does not cover.
    const readback::Book book = readback::readWithXlrd(o.path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const readback::Sheet &sheet = book.sheets.at(0);
    QCOMPARE(sheet.frozenRows, 2);
    // One column for the time and three for the sensors, the third being the one beyond the
    // settings.
    QCOMPARE(sheet.widths.size(), 4);
    QVERIFY(sheet.widths.value(0) >= QString("2015-10-12 08:30:00 ").size());
    QVERIFY(sheet.widths.value(1) >= QString("[28 FF 4B 1A 05 00 00 C3 ]=05.50").size());
    QVERIFY(sheet.widths.value(2) >= QString("-529.92").size());
    QVERIFY(sheet.widths.value(3) >= 2 + 2 * 3); // "3#传感器": three CJK characters
    // The mode 3 text in column 1 has 32 characters. An upper bound below that shows that widths
    // are set per column and not from the widest text of the sheet.
    QVERIFY(sheet.widths.value(3) < 20);
}

void TestRecordExport::spreadsheetProgramReadsTheWorkbook()
{
    // Gnumeric's converter opens the workbook like a user's spreadsheet
    // program and writes what its cells show: the number format included.
    const QString ssconvert = QStandardPaths::findExecutable("ssconvert");
    if (ssconvert.isEmpty())
        QSKIP("ssconvert (Debian gnumeric) is not installed");
    const DecodeResult d = decode("40 54 02 02 10 12 08 30 00 09 29 FF 9C "
                                  "40 54 03 01 10 12 08 31 00 28 FF 4B 1A 05 00 00 C3 02 26");
    QTemporaryDir dir;
    const ExportOutcome o = exportWorkbook(d, {dir.path(), QString(), 1, Now, 2, serials()});
    QCOMPARE(o.status, ExportStatus::Written);
    const QString csv = dir.filePath("shown.csv");
    QProcess convert;
    // format=preserve writes cells as displayed instead of their bare values. That is how the
    // number format becomes visible: -1 appears as -01.00.
    convert.start(ssconvert, {"--export-type=Gnumeric_stf:stf_assistant",
                              "--export-options=separator=, format=preserve", o.path, csv});
    QVERIFY(convert.waitForFinished(60000));
    QCOMPARE(convert.exitCode(), 0);
    // Gnumeric writes a typographic minus sign.
    const QString shown = QString::fromUtf8(readAll(csv)).replace(QChar(0x2212), '-');
    // Each line has three fields, so a row without a second sensor ends in a comma. SkipEmptyParts
    // drops the empty piece after the last line end.
    QCOMPARE(shown.split('\n', Qt::SkipEmptyParts),
             QStringList({"传感器序列号,\"28 FF 4B 1A 05 00 00 C3\",", "日期,1#传感器,2#传感器",
                          "\"2015-10-12 08:30:00 \",23.45,-01.00",
                          "\"2015-10-12 08:31:00 \",\"[28 FF 4B 1A 05 00 00 C3 ]=05.50\","}));
}

void TestRecordExport::workbookHeadersAlone_data()
{
    QTest::addColumn<int>("maxSensors");
    QTest::addColumn<QString>("view");
    // With no sensors in the settings or the record, one column with a general heading and the
    // unit replaces the numbered ones, and the record's row holds only its time.
    QTest::newRow("maxSensors 0") << 0 << "40 54 02 00 10 12 08 30 00";
    // Bytes without a marker hold no record, yet the view is not empty, so the export succeeds
    // with the two header rows.
    QTest::newRow("no marker") << 2 << "01 02 03";
}

void TestRecordExport::workbookHeadersAlone()
{
    QFETCH(int, maxSensors);
    QFETCH(QString, view);
    QTemporaryDir dir;
    // maxSensors goes to both the decoder and the request so that they agree. The serial list is
    // empty, which leaves the first row with its heading alone.
    const ExportOutcome o = exportWorkbook(decode(view, maxSensors), {dir.path(), QString(), 1, Now, maxSensors, {}});
    QCOMPARE(o.status, ExportStatus::Written);
    Cells want;
    want[{0, 0}] = text("传感器序列号");
    want[{1, 0}] = text("日期");
    if (maxSensors == 0) {
        want[{1, 1}] = text("数据(单位：℃)");
        want[{2, 0}] = text("2015-10-12 08:30:00 ");
    } else {
        want[{1, 1}] = text("1#传感器");
        want[{1, 2}] = text("2#传感器");
    }
    compareBothReaders(o.path, want);
}

void TestRecordExport::tooManyRowsForASheet()
{
    // A page view of several downloads can hold more records than a sheet
    // has rows: the export says so instead of cutting them off.
    QString view;
    // The blank at the end makes each record the same 27 characters, so the view can be cut at a
    // record boundary by multiplication.
    const QString record = "40 54 01 01 08 30 00 09 29 ";
    view.reserve(record.size() * 65535);
    for (int k = 0; k < 65535; ++k)
        view += record;
    const DecodeResult d = decode(view);
    // An .xls sheet has 65536 rows and two are headers, so 65534 records fit. This view holds one
    // more than that.
    QCOMPARE(d.recordCount, 65535);
    QTemporaryDir dir;
    const ExportOutcome o = exportWorkbook(d, {dir.path(), QString(), 1, Now, 2, {}});
    QCOMPARE(o.status, ExportStatus::TooManyRows);
    QVERIFY(o.message.contains("65534"));
    QVERIFY(!QFile::exists(dir.filePath("data/12-10-8-5.xls")));
    // Exactly 65534 records still give a workbook. Building it in memory is enough to prove the
    // limit, without writing a large file.
    QVERIFY(recordWorkbook(decode(view.left(record.size() * 65534)), 2, {}) != nullptr);
}

void TestRecordExport::csvText()
{
    // The records lie on both sides of New Year. The view carries no year, so with 5 January 2016
    // as reference the December record must come out as 2015 and the January one as 2016.
    sim::StoredRecord a{QDateTime(QDate(2015, 12, 28), QTime(23, 59, 0)), {0x0929, 0xFFFF}, {}};
    sim::StoredRecord b{QDateTime(QDate(2016, 1, 1), QTime(0, 0, 5)), {0xFF9C, 0x0100}, {}};
    const sim::MemoryImage image = sim::buildMemoryImage({a, b}, 2);
    const DecodeResult d = decodeRecords({renderPageView(image.bytes, 1), 0, 2, QDate(2016, 1, 5)});
    // 0x0100 is 256, so 2.56. The 0xFFFF of the first record is a sensor without an answer, so its
    // field is empty, not -0.01.
    const QByteArray want = "\xEF\xBB\xBF"
                            "时间,1#传感器(28 FF 4B 1A 05 00 00 C3),2#传感器\r\n"
                            "2015-12-28 23:59:00,23.45,\r\n"
                            "2016-01-01 00:00:05,-1.00,2.56\r\n";
    QCOMPARE(recordCsv(d, 2, serials()), want);

    // Mode 1: time of day only; a record with fewer entries leaves fields
    // empty; more sensors than maxSensors still get a header.
    const DecodeResult m1 = decode("40 54 01 01 08 30 00 00 32 40 54 01 02 08 30 05 00 05 FF FF", 1);
    QCOMPARE(recordCsv(m1, 1, {}), QByteArray("\xEF\xBB\xBF"
                                              "时间,1#传感器,2#传感器\r\n"
                                              "08:30:00,0.50,\r\n"
                                              "08:30:05,0.05,\r\n"));
}

void TestRecordExport::csvMode3()
{
    // Each entry is eight serial bytes followed by two value bytes. The CSV splits them into two
    // columns per sensor; for 0xFFFF the value is empty but the serial is kept, which gives the
    // two commas in a row.
    const DecodeResult d = decode("40 54 03 02 10 12 08 31 00 28 FF 4B 1A 05 00 00 C3 02 26 "
                                  "28 FF 4B 1A 05 00 01 C3 FF FF");
    QCOMPARE(recordCsv(d, 2, {}), QByteArray("\xEF\xBB\xBF"
                                             "时间,1#传感器,1#传感器序列号,2#传感器,2#传感器序列号\r\n"
                                             "2015-10-12 08:31:00,5.50,28 FF 4B 1A 05 00 00 C3,,"
                                             "28 FF 4B 1A 05 00 01 C3\r\n"));
}

void TestRecordExport::csvOfFullMemoryReadsBack()
{
    // A full memory of mode 2 with four sensors, read by Python's csv module.
    QList<sim::StoredRecord> records;
    // 8000 records ten minutes apart end in late April 2015, so none crosses a year and the
    // reference date of 31 December 2015 suits them all.
    QDateTime t(QDate(2015, 3, 1), QTime(0, 0, 0));
    for (int k = 0; k < 8000; ++k) {
        // Each column covers a case of its own: values from 0 to 49.99, negative ones from -2.56
        // to -0.57, a constant 23.45 with no answer in each 97th record, and a steadily rising
        // count. The casts are needed because braces do not accept a narrowing from int.
        const QList<std::uint16_t> values = {std::uint16_t(k % 5000), std::uint16_t(0xFF00 + k % 200),
                                             std::uint16_t(k % 97 == 0 ? 0xFFFF : 2345), std::uint16_t(k)};
        records.append({t.addSecs(qint64(k) * 600), values, {}});
    }
    const sim::MemoryImage image = sim::buildMemoryImage(records, 2);
    const DecodeResult d = decodeRecords({renderPageView(image.bytes, 512), 0, 4, QDate(2015, 12, 31)});
    // What the image says it stored is the measure here and below, not the 8000 records offered to
    // it.
    QCOMPARE(d.recordCount, image.count);
    QTemporaryDir dir;
    const ExportOutcome o = exportCsv(d, {dir.path(), QString(), 1, Now, 4, {}});
    QCOMPARE(o.status, ExportStatus::Written);

    QProcess python;
    // utf-8-sig removes the byte order mark, which would otherwise stick to the first header.
    // newline='' leaves the line ends to the csv module. json.dumps escapes non-ASCII text, so the
    // encoding of Python's output does not matter.
    python.start("/usr/bin/python3", {"-c",
                                      "import csv, json, sys\n"
                                      "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                      "    print(json.dumps(list(csv.reader(f))))\n",
                                      o.path});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // One row more than there are records, for the header. Row i therefore belongs to record i - 1
    // in the loop below.
    QCOMPARE(rows.size(), image.count + 1);
    QCOMPARE(rows[0].toArray().first().toString(), QString("时间"));
    for (int i = 1; i <= image.count; ++i) {
        const QJsonArray row = rows[i].toArray();
        const DecodedRecord &r = d.records[i - 1];
        QCOMPARE(row.size(), 5);
        QCOMPARE(QDateTime::fromString(row[0].toString(), "yyyy-MM-dd HH:mm:ss"), records[i - 1].time);
        for (int j = 0; j < 4; ++j) {
            // entry() returns a pointer, so it is checked before raw is read through it.
            const DecodedEntry *e = d.entry(r, j);
            QVERIFY(e);
            // The raw value decides which text is right. Other fields are parsed and narrowed to
            // float, because QCOMPARE needs the same type on both sides and the decoded values are
            // floats.
            if (e->raw == 0xFFFF)
                QCOMPARE(row[j + 1].toString(), QString());
            else
                QCOMPARE(float(row[j + 1].toString().toDouble()), d.recordValues[j][i - 1]);
        }
    }
}

// This main creates no application object and runs no event loop, so the tests that start a
// process have to block in waitForFinished() instead of waiting for signals.
QTEST_APPLESS_MAIN(TestRecordExport)
#include "tst_recordexport.moc"
