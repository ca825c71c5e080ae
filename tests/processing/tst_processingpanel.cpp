// The data-processing commands through the window's controls: the page view
// decoded into the record view, the tables and the plot; the workbook and
// the CSV file written into the program folder and read back; the refusals
// and messages; the plot's lines, gaps, axis and picture.

#include "core/sharedstate.h"
#include "processing/processingpanel.h"
#include "sim/memoryimage.h"
#include "support/pageviewtext.h"
#include "support/programfixture.h"
#include "ui/pageview.h"
#include "ui/progressbox.h"
#include "ui/timeplot.h"
#include "xlsreadback.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <qcustomplot.h>

using namespace vetrel;
using vetrel::test::ProgramFixture;

namespace {

// Two mode 2 records of two sensors; the second sensor of record 2 did not
// answer.
const QString TwoRecords = "40 54 02 02 10 12 08 30 00 09 29 FF 9C 40 54 02 02 10 12 08 31 00 09 2A FF FF";
// The value bytes are a signed 16-bit number of hundredths: 09 29 is 2345, shown as 23.45, and FF
// 9C is 65436 - 65536 = -100, shown as -01.00. The unanswered FF FF is read the same way here and
// becomes -1, shown as -00.01; the plot and the CSV file treat it as a gap instead. Each record
// ends with its number after @ and a blank line.
const QString TwoRecordsView = "2015-10-12 08:30:00  【1】23.45 【2】-01.00 @1\n\n"
                               "2015-10-12 08:31:00  【1】23.46 【2】-00.01 @2\n\n";
// Upper-case hex pairs with single spaces; this exact text is expected again in the workbook, in
// the CSV heading and in the names of the plot's lines.
const QString Serial1 = "28 FF 4B 1A 05 00 00 C3";
// The fixture's clock reads 2015-10-12 14:30:05.
const QString Stem = "data/10-12-14-30";

// A file that cannot be opened gives the same empty array as an empty file, so a test that
// compares two reads must first check that the earlier one was not empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using readback::Cells;
using readback::compareSheet;
using readback::number;
using readback::text;
// The QVERIFY2 here returns from this helper and not from the test that called it: a failure is
// recorded, but the caller's next lines still run. One of the two readers is enough to go on; with
// neither, the test fails rather than passing unread.
void compareReadBack(const QString &path, const readback::Cells &want)
{
    QVERIFY2(readback::xlrdAvailable() || readback::freexlAvailable(), "no reader of .xls files");
    readback::compareBothReaders(path, want);
}

// The cells of TwoRecords under the two header rows.
Cells twoRecordCells(const QString &serial1)
{
    // Keys are {row, column}, both from 0. Row 0 holds the serials and row 1 the headings, so
    // record k is in row k + 1 and sensor j in column j. An empty serial1 leaves {0, 1} out of the
    // map instead of adding an empty text.
    Cells want;
    want[{0, 0}] = text("传感器序列号");
    if (!serial1.isEmpty())
        want[{0, 1}] = text(serial1);
    want[{1, 0}] = text("日期");
    want[{1, 1}] = text("1#传感器");
    want[{1, 2}] = text("2#传感器");
    want[{2, 0}] = text("2015-10-12 08:30:00 ");
    want[{2, 1}] = number(23.45);
    want[{2, 2}] = number(-1.0);
    want[{3, 0}] = text("2015-10-12 08:31:00 ");
    want[{3, 1}] = number(23.46);
    // The workbook keeps the FF FF reading as the number -0.01, as the record view does; it is not
    // a blank cell.
    want[{3, 2}] = number(-0.01);
    return want;
}

// Two fixed decimals let the expected lines be written as text without float noise: 5.5 becomes
// "5.50". NaN, which the plot holds for a gap, becomes "-".
QString valueText(double v)
{
    return std::isnan(v) ? QString("-") : QString::number(v, 'f', 2);
}

} // namespace

class ProcessingPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFixture> f;

    // These accessors look the object up through f at each call, so they follow the fixture that
    // init() made last. A pointer kept from one test would dangle in the next.
    PageView *txtReceive() { return f->find<PageView>("txtReceive"); }
    RecordMemory &memory() { return f->window().memory(); }
    QPlainTextEdit *txtHaveDone() { return f->find<QPlainTextEdit>("txtHaveDone"); }
    ProgressBox *progress() { return f->find<ProgressBox>("PicCounter"); }
    QCustomPlot *plot() { return f->find<QCustomPlot>("plotRecords"); }
    SessionState &session() { return f->window().session(); }
    QString path(const QString &relative) { return f->dir().filePath(relative); }

    // What the plot draws: "name: v v v" per line, "-" for a gap.
    QStringList lines()
    {
        // One string per graph, with the points in the plot's own key order, which is time order.
        // Comparing the whole list checks the number of lines, their names and the place of the
        // gaps at once.
        QStringList out;
        for (int g = 0; g < plot()->graphCount(); ++g) {
            QStringList values;
            for (auto it = plot()->graph(g)->data()->constBegin(); it != plot()->graph(g)->data()->constEnd(); ++it)
                values << valueText(it->value);
            out << plot()->graph(g)->name() + ": " + values.join(' ');
        }
        return out;
    }
    QString tickFormat()
    {
        // The cast gives null when the axis has another kind of ticker; the words returned then
        // make the failed comparison explain itself.
        const auto ticker = plot()->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
        return ticker ? ticker->dateTimeFormat() : QString("no date-time ticker");
    }
    // The progress box as the message box found it.
    void watchProgress(bool &visibleDuringMessage)
    {
        // The hook keeps a reference to the caller's local variable, so that variable must outlive
        // the messages it watches. Callers start it at the opposite of what they expect, so a hook
        // that never ran fails the test too. isHidden() asks whether the box itself was hidden,
        // whatever tab is in front.
        f->dialogs.whileShown = [this, &visibleDuringMessage](const Message &) {
            visibleDuringMessage = !progress()->isHidden();
        };
    }

private slots:
    void initTestCase()
    {
        // Far from UTC: record times must show as the recorder wrote them.
        qputenv("TZ", "Asia/Shanghai");
        // Makes the C library take up the TZ value set above. Shanghai is eight hours ahead of
        // UTC, so a time converted by mistake would show 08:30 as 16:30 or 00:30.
        tzset();
    }
    void init()
    {
        // A new fixture per test keeps a moved clock, queued answers or a dialog hook from
        // reaching the next one. The window must be exposed before a test relies on visibility,
        // widget positions or mouse events; a failure here makes Qt Test skip the test function.
        f = std::make_unique<ProgramFixture>();
        QVERIFY(f->start());
        f->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f->window()));
    }
    void cleanup() { f.reset(); }

    void controls_captionsAndPlaces()
    {
        QCOMPARE(f->find<QPushButton>("cmdDoWithData")->text(), QString("处理数据"));
        // The space at the end of the caption is part of the comparison.
        QCOMPARE(f->find<QPushButton>("cmdToExcel")->text(), QString("处理并导出EXCEL文件 "));
        auto *csv = f->find<QPushButton>("cmdToCsv");
        QCOMPARE(csv->text(), QString("导出CSV"));
        // "导出CSV" sits right after the workbook button.
        QWidget *excel = f->find<QPushButton>("cmdToExcel");
        // Positions are relative to the parent widget, so the x and y comparisons below mean
        // something only when both buttons share one parent.
        QVERIFY(csv->parentWidget() == excel->parentWidget());
        auto *tabs = f->find<QTabWidget>("SSTab1");
        tabs->setCurrentIndex(3);
        QTRY_VERIFY(csv->isVisible());
        QCOMPARE(csv->y(), excel->y());
        // Together the two checks allow a gap of 0 to 19 pixels: the buttons may touch but not
        // overlap.
        QVERIFY(csv->x() > excel->x() + excel->width() - 1);
        QVERIFY(csv->x() - (excel->x() + excel->width()) < 20);

        auto *views = f->find<QTabWidget>("SSTab2");
        QCOMPARE(views->count(), 3);
        QCOMPARE(views->tabText(0), QString("数据显示"));
        QCOMPARE(views->tabText(1), QString("数据源"));
        QCOMPARE(views->tabText(2), QString("温度曲线"));
        QVERIFY(views->widget(2)->isAncestorOf(plot()));
        QCOMPARE(views->currentIndex(), 0);
        QVERIFY(progress()->isHidden());
    }

    void doWithData_fillsRecordViewTablesAndProgress()
    {
        memory().setText(TwoRecords);
        f->click("cmdDoWithData");
        QCOMPARE(f->dialogs.shown.size(), 0);
        QCOMPARE(txtHaveDone()->toPlainText(), TwoRecordsView);
        const RecordTable &t = f->window().records();
        QCOMPARE(t.recordCount(), 2);
        // The two tables count differently. The texts start at 1 with an empty entry 0, while the
        // values of record k are at k - 1 with a spare 0 at the end. Record 2 of sensor 1 is
        // therefore recordTexts()[2] and recordValues()[0][1].
        QCOMPARE(t.recordTexts(), QStringList({"", "2015-10-12 08:30:00 ", "2015-10-12 08:31:00 "}));
        QCOMPARE(t.recordValues().size(), 3); // sensors 0 to maxSensors
        QCOMPARE(t.recordValues()[0], QVector<float>({23.45f, 23.46f, 0}));
        QCOMPARE(t.recordValues()[1], QVector<float>({-1.0f, -0.01f, 0}));
        QVERIFY(progress()->isHidden());
        // The labels keep their last texts after the box is hidden, which is how the test can read
        // what was shown during the run.
        QCOMPARE(progress()->Label5_0()->text(), QString("正在处理"));
        QCOMPARE(progress()->Label4_3()->text(), QString("共2条"));
        QCOMPARE(progress()->lblCountIC()->text(), QString("2"));
        QCOMPARE(progress()->Label6()->text(), QString("请稍等"));
        QCOMPARE(txtReceive()->text(), TwoRecords); // the page view stays for another decode
        QCOMPARE(memory().text(), TwoRecords);

        // Decoding again rewrites the record view from the start.
        f->click("cmdDoWithData");
        QCOMPARE(txtHaveDone()->toPlainText(), TwoRecordsView);
    }

    void doWithData_stopsAtTheDeviceCount()
    {
        // The count box says 1: the second marker is not read.
        f->find<QLineEdit>("txtRecord")->setText("1");
        // Confirms that editing the box reached the session; the limit checked below depends on
        // that value.
        QCOMPARE(session().deviceRecordCount(), 1);
        memory().setText(TwoRecords);
        f->click("cmdDoWithData");
        // The 4 covers "@1" and the two line ends after it, so the expected text is the whole
        // first record and nothing of the second.
        QCOMPARE(txtHaveDone()->toPlainText(), TwoRecordsView.left(TwoRecordsView.indexOf("@1") + 4));
        // The table's count and the progress label are both 2 here, while the record view and the
        // plot hold the one record that was decoded. Code that walks the table by recordCount()
        // should not take it for the number of records shown.
        QCOMPARE(f->window().records().recordCount(), 2);
        QCOMPARE(progress()->lblCountIC()->text(), QString("2"));
        QCOMPARE(lines(), QStringList({"1#传感器: 23.45", "2#传感器: -1.00"}));
    }

    void doWithData_emptyView()
    {
        // One old record in the tables' own layout, an empty text 0 and a spare value at the end,
        // together with old lines in the view. The command clears the view before it finds the
        // source empty but leaves the tables alone.
        f->window().records().assign(1, {"", "kept "}, {{1.5f, 0}});
        txtHaveDone()->setPlainText("old lines");
        bool shown = false;
        watchProgress(shown);
        f->click("cmdDoWithData");
        QCOMPARE(f->dialogs.texts(), QStringList({"数据源为空，请先读取记录仪数据!"}));
        QCOMPARE(f->dialogs.shown[0].title, QString("系统提示"));
        QCOMPARE(f->dialogs.shown[0].icon, MessageIcon::None);
        QVERIFY(shown);
        QVERIFY(progress()->isHidden());
        QCOMPARE(txtHaveDone()->toPlainText(), QString());
        // The tables stay as they were.
        QCOMPARE(f->window().records().recordTexts(), QStringList({"", "kept "}));
        // The record kept in the tables is not drawn either.
        QCOMPARE(plot()->graphCount(), 0);
    }

    void toExcel_writesTheWorkbookAndReports()
    {
        f->window().serials().setSerial(1, Serial1);
        memory().setText(TwoRecords);
        bool shown = true;
        watchProgress(shown);
        f->click("cmdToExcel");
        const QString file = path(Stem + ".xls");
        QCOMPARE(f->dialogs.texts(),
                 QStringList({"EXCEL数据表已成功生成，文件所在位置为" + QDir::toNativeSeparators(file)}));
        QCOMPARE(f->dialogs.shown[0].icon, MessageIcon::None);
        // On success the progress box is gone before the message appears, whereas for an empty
        // source or a marker file it is still visible behind the message.
        QVERIFY(!shown);
        QCOMPARE(progress()->Label6()->text(), QString("请稍等,正在生成EXCEL数据"));
        QCOMPARE(txtHaveDone()->toPlainText(), TwoRecordsView);
        QCOMPARE(f->window().records().recordCount(), 2);
        compareReadBack(file, twoRecordCells(Serial1));
        // With no user name set, the folder is called admin.
        QVERIFY(QDir(path("admin")).exists());
        QCOMPARE(QDir(path("data")).entryList(QDir::Files), QStringList({"10-12-14-30.xls"}));
    }

    void toExcel_userAndDeviceFolders()
    {
        // A logged-in user gets A/U/Vetrel-SS named from the last reply's
        // address byte; the file still goes to A/data.
        f->window().currentUser().setName("张三");
        // The address is written with two digits, so 5 gives the ending "-05".
        session().setLastReplyAddress(5);
        memory().setText(TwoRecords);
        f->click("cmdToExcel");
        QVERIFY(QDir(path("张三/Vetrel-05")).exists());
        QVERIFY(!QDir(path("admin")).exists());
        QVERIFY(QFile::exists(path(Stem + ".xls")));

        // A name that would leave the program folder reaches no folder.
        f->dialogs.shown.clear();
        f->window().currentUser().setName("../outside");
        f->click("cmdToExcel");
        QCOMPARE(f->dialogs.shown.size(), 1);
        QVERIFY(f->dialogs.shown[0].text.contains("用户名"));
        QCOMPARE(f->dialogs.shown[0].icon, MessageIcon::Warning);
        QVERIFY(!QDir(f->dir().filePath("../outside")).exists());
        // The first export had filled the record view, so an empty view shows that the refused
        // command cleared it and decoded nothing.
        QCOMPARE(txtHaveDone()->toPlainText(), QString());
    }

    void toExcel_markerFileBlocks()
    {
        // The marker is an empty file: its presence alone blocks the workbook.
        f->setFile("excel.bz", "");
        memory().setText(TwoRecords);
        bool shown = false;
        watchProgress(shown);
        f->click("cmdToExcel");
        QCOMPARE(f->dialogs.texts(), QStringList({"EXCEL已打开"}));
        QVERIFY(shown);
        QVERIFY(progress()->isHidden());
        QVERIFY(!QFile::exists(path(Stem + ".xls")));
        QCOMPARE(txtHaveDone()->toPlainText(), QString());
        QCOMPARE(plot()->graphCount(), 0);

        // The marker does not block the CSV file.
        f->dialogs.shown.clear();
        f->click("cmdToCsv");
        QVERIFY(QFile::exists(path(Stem + ".csv")));
        // value(0) gives an empty string when no message was shown, so the check fails normally
        // instead of indexing past the end of the list.
        QVERIFY(f->dialogs.texts().value(0).startsWith("CSV文件已成功生成"));
    }

    // The end of "下载并导出": each file it may write, one message for all,
    // and "打开文件夹" only when a file is there to show. The marker file
    // blocks the workbook, not the CSV file.
    void exportDownload_oneMessageAndTheFolder_data()
    {
        // The columns are two inputs and two results. An empty "written" list also means that
        // exportDownload() returns false and that no folder button is offered.
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("alsoCsv");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("lines"); // starts of the message's lines
        QTest::newRow("workbook") << false << false << QStringList{".xls"}
                                  << QStringList{"EXCEL数据表已成功生成，文件所在位置为"};
        QTest::newRow("workbook and csv")
            << false << true << QStringList{".xls", ".csv"}
            << QStringList{"EXCEL数据表已成功生成，文件所在位置为", "CSV文件已成功生成，文件所在位置为"};
        QTest::newRow("marker, csv") << true << true << QStringList{".csv"}
                                     << QStringList{"EXCEL已打开", "CSV文件已成功生成，文件所在位置为"};
        QTest::newRow("marker alone") << true << false << QStringList{} << QStringList{"EXCEL已打开"};
    }
    void exportDownload_oneMessageAndTheFolder()
    {
        QFETCH(bool, marker);
        QFETCH(bool, alsoCsv);
        QFETCH(QStringList, written);
        QFETCH(QStringList, lines);
        if (marker)
            f->setFile("excel.bz", "");
        f->find<QCheckBox>("chkAlsoCsv")->setChecked(alsoCsv);
        memory().setText(TwoRecords);
        // exportDownload() is called directly on the panel, so no download has to be run first;
        // the page text set above takes its place.
        auto *panel = f->window().findChild<ProcessingPanel *>();
        QVERIFY(panel);
        // The answer is queued in each row, even where no extra button is expected. In the "marker
        // alone" row it must therefore open nothing.
        f->dialogs.answers.enqueue(MessageAnswer::Extra);
        QCOMPARE(panel->exportDownload(), !written.isEmpty());

        // Both suffixes are checked in each row, so a file that should not have been written fails
        // the test as surely as a missing one.
        for (const QString &suffix : {QString(".xls"), QString(".csv")})
            QCOMPARE(QFile::exists(path(Stem + suffix)), written.contains(suffix));
        QCOMPARE(f->dialogs.shown.size(), 1);
        const QStringList shown = f->dialogs.shown[0].text.split('\n');
        QCOMPARE(shown.size(), lines.size());
        for (int k = 0; k < lines.size(); ++k)
            QVERIFY2(shown[k].startsWith(lines[k]), qPrintable(shown[k]));
        QCOMPARE(f->dialogs.shown[0].extraButton, written.isEmpty() ? QString() : QString("打开文件夹"));
        QCOMPARE(f->dialogs.openedFolders, written.isEmpty() ? QStringList() : QStringList{path("data")});
        // The records are shown whatever became of the files.
        QCOMPARE(txtHaveDone()->toPlainText(), TwoRecordsView);
        QVERIFY(progress()->isHidden());
    }

    void toExcel_emptyView()
    {
        f->click("cmdToExcel");
        QCOMPARE(f->dialogs.texts(), QStringList({"数据源为空，请先读取记录仪数据!"}));
        QVERIFY(progress()->isHidden());
        QVERIFY(!QFile::exists(path(Stem + ".xls")));
        QVERIFY(QDir(path("data")).exists()); // the folders come first
    }

    void toExcel_saveFailureIsReported()
    {
        // data is a link (here to a folder nobody can write into, root
        // included): refused, and said so.
        QVERIFY(QFile::link("/proc/self", path("data")));
        // With records present, the refusal cannot be mistaken for the message about an empty
        // source.
        memory().setText(TwoRecords);
        f->click("cmdToExcel");
        QCOMPARE(f->dialogs.shown.size(), 1);
        QVERIFY(f->dialogs.shown[0].text.startsWith("无法创建文件夹："));
        QVERIFY(f->dialogs.shown[0].text.contains("符号链接"));
        QCOMPARE(f->dialogs.shown[0].icon, MessageIcon::Warning);
        // Refused before decoding, as any folder that cannot be made.
        QCOMPARE(txtHaveDone()->toPlainText(), QString());
    }

    void toExcel_sameMinuteWritesASecondFile()
    {
        f->window().serials().setSerial(1, Serial1);
        memory().setText(TwoRecords);
        f->click("cmdToExcel");
        // Kept as bytes to show later that the second export did not touch the file. The check for
        // emptiness matters because two failed reads would also compare equal.
        const QByteArray first = readAll(path(Stem + ".xls"));
        QVERIFY(!first.isEmpty());
        // Thirty seconds on, another recorder's download: a file of its own,
        // named in the message; the first stays as it was, byte for byte.
        f->clock.current = f->clock.current.addSecs(30);
        memory().setText("40 54 02 01 10 12 09 00 00 00 64");
        f->click("cmdToExcel");
        const QString second = path(Stem + "-2.xls");
        QCOMPARE(f->dialogs.texts().value(1),
                 "EXCEL数据表已成功生成，文件所在位置为" + QDir::toNativeSeparators(second));
        QCOMPARE(readAll(path(Stem + ".xls")), first);
        // The clock now says 14:30:35, still the same minute, hence the "-2" in the name. The new
        // record has one sensor with 00 64, which is 100 or 1.00. The heading still lists the two
        // configured sensors, and {2, 2} is left out because there is no reading for it.
        Cells want;
        want[{0, 0}] = text("传感器序列号");
        want[{0, 1}] = text(Serial1);
        want[{1, 0}] = text("日期");
        want[{1, 1}] = text("1#传感器");
        want[{1, 2}] = text("2#传感器");
        want[{2, 0}] = text("2015-10-12 09:00:00 ");
        want[{2, 1}] = number(1.0);
        compareReadBack(second, want);
    }

    // An 8-sensor recorder with the shipped ModSet.set (2 sensors): every
    // sensor is shown, exported with a header and saved in the serial file;
    // the user is told once; a settings save applies at once.
    void eightSensors_settingsSayTwo()
    {
        // The notice depends on the records having more sensors than this setting, so the starting
        // value is checked first.
        QCOMPARE(session().configuredSensorCount(), 2);
        // Sensor j + 1 of record k + 1 holds 0x0900 + 16 * j + k hundredths, so no two readings
        // are equal and a swapped row or column shows. Sensor 1 starts at 2304 or 23.04; sensor 8
        // has 2304 + 112 = 2416 or 24.16 in record 1, and 24.18 in record 3.
        QList<sim::StoredRecord> records;
        for (int k = 0; k < 3; ++k) {
            sim::StoredRecord r{QDateTime(QDate(2015, 10, 12), QTime(8, 40, 54 + k)), {}, {}};
            for (int j = 0; j < 8; ++j)
                r.values.append(std::uint16_t(0x0900 + 16 * j + k));
            records.append(r);
        }
        const sim::MemoryImage image = sim::buildMemoryImage(records, 2);
        // One page is enough: three records of 4 + 5 + 16 = 25 bytes take 75 of its 256 bytes.
        memory().setText(vetrel::test::renderPageView(image.bytes, 1));
        for (int j = 1; j <= 8; ++j)
            f->window().serials().setSerial(j, QStringLiteral("28 00 00 00 00 00 00 %1").arg(j, 2, 10, QChar('0')));

        auto *status = f->find<QLabel>("lblCommandStatus");
        f->click("cmdDoWithData");
        const QString told = "记录中有8个传感器，多于软件设置的2个，已按8个传感器处理";
        QCOMPARE(status->text(), told);
        // Skipping empty parts drops the blank line after each record. The count of three matters
        // because the first time, 08:40:54, is stored with the bytes 40 54, the same pair that
        // marks a record; a decoder that began a record there would not give three whole ones.
        const QStringList shown = txtHaveDone()->toPlainText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown[0].contains("【8】24.16 @1"));
        // The count in use follows the records and rises to 8, which also sizes the tables below:
        // 9 lists, for indexes 0 to 8.
        QCOMPARE(session().sensorCountInUse(), 8);
        QCOMPARE(f->window().records().recordValues().size(), 9);
        QCOMPARE(f->window().records().recordValues()[7][2], 24.18f);
        QCOMPARE(lines().size(), 8);
        // Told once: the same records again leave the status line alone.
        status->setText("应答正常");
        f->click("cmdDoWithData");
        QCOMPARE(status->text(), QString("应答正常"));

        f->click("cmdToExcel");
        f->click("cmdToCsv");
        const QString csv = QString::fromUtf8(readAll(path(Stem + ".csv")));
        QVERIFY(csv.contains("8#传感器(28 00 00 00 00 00 00 08)\r\n2015-10-12 08:40:54,23.04,"));
        QCOMPARE(csv.split("\r\n")[1].count(','), 8);
        if (readback::xlrdAvailable()) {
            const readback::Book book = readback::readWithXlrd(path(Stem + ".xls"));
            QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
            const readback::Sheet &sheet = book.sheets.at(0);
            // Nine columns are the time and eight sensors. The third record is in row 4, after the
            // two heading rows, and its last value is 2418 hundredths.
            QCOMPARE(sheet.columns, 9);
            QCOMPARE(sheet.cells.value({1, 8}).text, QString("8#传感器"));
            QCOMPARE(sheet.cells.value({0, 8}).text, QString("28 00 00 00 00 00 00 08"));
            QCOMPARE(sheet.cells.value({4, 8}).number, 24.18);
        }

        // "保存序列号" writes every serial of the count in use.
        f->dialogs.files.enqueue(path("serials.txt"));
        f->click("cmdSaveSn");
        // The file begins with the number of serials on a line of its own, followed by the serials
        // in quotes.
        const QString saved = QString::fromUtf8(readAll(path("serials.txt")));
        QVERIFY2(saved.startsWith("8\r\n"), qPrintable(saved));
        QVERIFY(saved.contains("\"28 00 00 00 00 00 00 08\"\r\n"));

        // A software-settings save of 10 sensors applies without a restart.
        f->find<QLineEdit>("txtMaxofSensor")->setText("10");
        f->logIn(); // the save needs a login
        f->click("cmdSaveSet");
        QCOMPARE(session().sensorCountInUse(), 10);
        // A minute later the name becomes 10-12-14-31, so this export gets a plain name rather
        // than a "-2" beside the earlier CSV file.
        f->clock.current = f->clock.current.addSecs(60);
        f->click("cmdToCsv");
        const QString later = QString::fromUtf8(readAll(path("data/10-12-14-31.csv")));
        // The tenth column has no serial and closes the heading line, although the records still
        // in memory have eight sensors: the saved setting decides here because it is the larger.
        QVERIFY(later.contains(",10#传感器\r\n"));
    }

    void toCsv_writesTheFile()
    {
        f->window().serials().setSerial(1, Serial1);
        memory().setText(TwoRecords);
        bool shown = true;
        watchProgress(shown);
        f->click("cmdToCsv");
        const QString file = path(Stem + ".csv");
        QCOMPARE(f->dialogs.texts(),
                 QStringList({"CSV文件已成功生成，文件所在位置为" + QDir::toNativeSeparators(file)}));
        QVERIFY(!shown);
        // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding of the Chinese headings. The unanswered reading becomes an empty field
        // after its comma, not the -0.01 of the workbook.
        QCOMPARE(readAll(file), QByteArray("\xEF\xBB\xBF"
                                           "时间,1#传感器(28 FF 4B 1A 05 00 00 C3),2#传感器\r\n"
                                           "2015-10-12 08:30:00,23.45,-1.00\r\n"
                                           "2015-10-12 08:31:00,23.46,\r\n"));
        QCOMPARE(txtHaveDone()->toPlainText(), TwoRecordsView);
        QCOMPARE(f->window().records().recordCount(), 2);
        QCOMPARE(lines().size(), 2);
        QVERIFY(!QFile::exists(path(Stem + ".xls")));
    }

    void plot_linesGapsAndAxisPerMode_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("firstLabel"); // wall-clock time whatever the time zone
        // Of the first point; a record of a time of day alone shows no date.
        QTest::addColumn<QString>("readout");
        // Among them the rows use each storage mode and each of the three buttons once, since all
        // three commands redraw the plot. Here FF FF in the second record must become a gap on the
        // second line.
        QTest::newRow("mode 2, process") << TwoRecords << "cmdDoWithData"
                                         << "MM-dd\nHH:mm:ss"
                                         << QStringList{"1#传感器(" + Serial1 + "): 23.45 23.46", "2#传感器: -1.00 -"}
                                         << "10-12\n08:30:00"
                                         << "1#传感器(" + Serial1 + ")  10-12 08:30:00  23.45℃";
        // Mode 1 stores three time bytes and no date, so neither the axis nor the readout may show
        // one.
        QTest::newRow("mode 1, workbook")
            << "40 54 01 01 08 30 00 09 29 40 54 01 01 08 30 10 FF FF"
            << "cmdToExcel"
            << "HH:mm:ss" << QStringList{"1#传感器(" + Serial1 + "): 23.45 -"} << "08:30:00"
            << "1#传感器(" + Serial1 + ")  08:30:00  23.45℃";
        // Mode 3 puts an 8-byte serial before each value, and that serial replaces the one entered
        // in the window. 02 26 is 550, or 5.50. With a single record the tick labels are checked
        // by date and hour alone.
        QTest::newRow("mode 3, CSV") << "40 54 03 01 10 12 08 31 00 28 11 22 33 44 55 66 77 02 26"
                                     << "cmdToCsv"
                                     << "MM-dd\nHH:mm:ss" << QStringList{"1#传感器(28 11 22 33 44 55 66 77): 5.50"}
                                     << "10-12\n08:"
                                     << "1#传感器(28 11 22 33 44 55 66 77)  10-12 08:31:00  5.50℃";
    }

    void plot_linesGapsAndAxisPerMode()
    {
        QFETCH(QString, view);
        QFETCH(QString, button);
        QFETCH(QString, format);
        QFETCH(QStringList, lines);
        QFETCH(QString, firstLabel);
        QFETCH(QString, readout);
        f->window().serials().setSerial(1, Serial1);
        // What an earlier decode drew is replaced.
        memory().setText("40 54 02 03 10 12 07 00 00 00 01 00 02 00 03");
        f->click("cmdDoWithData");
        // Three lines are more than any row draws, so one left over would show in the comparison
        // below.
        QCOMPARE(plot()->graphCount(), 3);

        memory().setText(view);
        f->click(button);
        // this-> is needed because the fetched column of the same name hides the method.
        QCOMPARE(this->lines(), lines);
        QCOMPARE(tickFormat(), format);
        // The whole time range is shown.
        const QCPRange keys = plot()->xAxis->range();
        // getKeyRange() reports through this flag whether the graph had any data; without it the
        // range returned means nothing.
        bool found = false;
        const QCPRange data = plot()->graph(0)->getKeyRange(found);
        QVERIFY(found);
        QVERIFY(keys.lower <= data.lower && keys.upper >= data.upper);
        // Few records: each one is a dot, so a reading between gaps shows.
        QCOMPARE(plot()->graph(0)->scatterStyle().shape(), QCPScatterStyle::ssDisc);
        // QCustomPlot works out tick labels while replotting, so an immediate replot must come
        // before they are read.
        plot()->replot(QCustomPlot::rpImmediateRefresh);
        const QVector<QString> labels = plot()->xAxis->tickVectorLabels();
        QVERIFY(!labels.isEmpty());
        QVERIFY2(std::any_of(labels.begin(), labels.end(), [&](const QString &l) { return l.startsWith(firstLabel); }),
                 qPrintable(QStringList(labels.begin(), labels.end()).join(" | ")));

        // Pixel positions depend on the laid-out size of the plot. Both tabs are brought to the
        // front and the plot is redrawn before the first point is turned into a position for the
        // readout.
        f->find<QTabWidget>("SSTab1")->setCurrentIndex(3);
        f->find<QTabWidget>("SSTab2")->setCurrentIndex(2);
        QTRY_VERIFY(plot()->isVisible());
        plot()->replot(QCustomPlot::rpImmediateRefresh);
        const auto first = plot()->graph(0)->data()->constBegin();
        const QPointF at(plot()->xAxis->coordToPixel(first->key), plot()->yAxis->coordToPixel(first->value));
        auto *timePlot = qobject_cast<TimePlot *>(plot()->parentWidget());
        QVERIFY(timePlot);
        QCOMPARE(timePlot->readoutAt(at).text, readout);
    }

    void plot_zoomPanShowAllAndPicture()
    {
        // A day of records a minute apart.
        QList<sim::StoredRecord> records;
        const QDateTime start(QDate(2015, 10, 11), QTime(0, 0));
        // The values run from 2000 to 2099 and repeat, that is 20.00 to 20.99 degrees.
        for (int k = 0; k < 1440; ++k)
            records.append({start.addSecs(qint64(k) * 60), {std::uint16_t(2000 + k % 100)}, {}});
        const sim::MemoryImage image = sim::buildMemoryImage(records, 2);
        // Each record takes 4 + 5 + 2 = 11 bytes, 15840 in all. Division by 256 gives 61, and the
        // added 1 takes in the partly filled last page.
        memory().setText(test::renderPageView(image.bytes, image.pointer / 256 + 1));
        f->click("cmdDoWithData");
        QCOMPARE(plot()->graph(0)->data()->size(), 1440);
        QCOMPARE(plot()->graph(0)->scatterStyle().shape(), QCPScatterStyle::ssNone); // lines alone
        QCOMPARE(f->window().records().recordCount(), 1440);

        auto *tabs = f->find<QTabWidget>("SSTab1");
        tabs->setCurrentIndex(3);
        f->find<QTabWidget>("SSTab2")->setCurrentIndex(2);
        QTRY_VERIFY(plot()->isVisible());

        // Zoom and drag act on the time axis only.
        QVERIFY(plot()->interactions().testFlag(QCP::iRangeZoom));
        QVERIFY(plot()->interactions().testFlag(QCP::iRangeDrag));
        QCOMPARE(plot()->axisRect()->rangeZoom(), Qt::Horizontal);
        QCOMPARE(plot()->axisRect()->rangeDrag(), Qt::Horizontal);
        // Both ranges are noted before any zooming: the value range must stay the same throughout,
        // and the time range must come back exactly after "show all".
        const QCPRange all = plot()->xAxis->range();
        const QCPRange values = plot()->yAxis->range();
        const QPoint middle = plot()->axisRect()->rect().center();
        // An angle of 240 is two notches of an ordinary wheel. The event is sent directly to the
        // plot, so it has been handled when sendEvent() returns.
        QWheelEvent wheel(QPointF(middle), plot()->mapToGlobal(QPointF(middle)), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot(), &wheel);
        const QCPRange zoomed = plot()->xAxis->range();
        QVERIFY(zoomed.size() < all.size() * 0.9);
        QCOMPARE(plot()->yAxis->range(), values);
        // Dragging to the left moves later times into view.
        QTest::mousePress(plot(), Qt::LeftButton, Qt::NoModifier, middle);
        // The pointer also moves 30 pixels upwards, so that a drag acting on the value axis would
        // be noticed.
        QTest::mouseMove(plot(), middle - QPoint(100, 30));
        QTest::mouseRelease(plot(), Qt::LeftButton, Qt::NoModifier, middle - QPoint(100, 30));
        QVERIFY(plot()->xAxis->range().lower > zoomed.lower);
        // A drag shifts the range without changing its width; the comparison is fuzzy because both
        // ends are recomputed in floating point.
        QVERIFY(qFuzzyCompare(plot()->xAxis->range().size(), zoomed.size()));
        QCOMPARE(plot()->yAxis->range(), values);

        f->click("cmdShowAll_plotRecords");
        QCOMPARE(plot()->xAxis->range(), all);

        // The chosen name has no suffix, so the test also shows that .png is added to the file and
        // to the name in the message.
        const QString picture = path("plot");
        f->dialogs.files.enqueue(picture);
        f->click("cmdSavePicture_plotRecords");
        const QImage image2(picture + ".png");
        QVERIFY(!image2.isNull());
        // The picture is as large as the plot but never below 640 by 400; each side has its own
        // minimum.
        QCOMPARE(image2.size(), QSize(std::max(plot()->width(), 640), std::max(plot()->height(), 400)));
        QCOMPARE(f->dialogs.texts().last(), QString("图片已保存：%1.png").arg(picture));
    }

    void clearShow_emptiesViewsAndPlot()
    {
        memory().setText(TwoRecords);
        f->click("cmdDoWithData");
        // Makes sure there is something to clear; otherwise the checks below could pass without
        // the button doing anything.
        QCOMPARE(plot()->graphCount(), 2);
        f->click("cmdClearShow");
        QCOMPARE(txtReceive()->text(), QString());
        QCOMPARE(txtHaveDone()->toPlainText(), QString());
        QCOMPARE(plot()->graphCount(), 0);
    }

    void screenshot_plotTabRendersWithoutErrors()
    {
        // Static because a message handler must be a plain function pointer: the lambda can
        // capture nothing and so cannot reach an ordinary local. It is cleared since a static
        // outlives one run of the test.
        static QStringList problems;
        problems.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
                if (type != QtDebugMsg && type != QtInfoMsg)
                    problems << message;
            });
        f->window().serials().setSerial(2, Serial1);
        memory().setText(TwoRecords);
        f->click("cmdToExcel");
        f->find<QTabWidget>("SSTab1")->setCurrentIndex(3);
        f->find<QTabWidget>("SSTab2")->setCurrentIndex(2);
        QTRY_VERIFY(plot()->isVisible());
        QTest::qWait(50); // the queued replot
        const QImage shot = f->window().grab().toImage();
        // The earlier handler is put back before the checks, because a failing check returns at
        // once and would leave this one installed for later tests.
        qInstallMessageHandler(previous);
        QVERIFY(problems.isEmpty());
        QCOMPARE(shot.size(), f->window().size() * f->window().devicePixelRatio());
        // The plot drew something besides its background.
        const QImage area = plot()->grab().toImage();
        // Samples every third pixel in both directions, which is enough to tell a drawn plot from
        // a blank one. More than three colours are required, so a background with a plain frame
        // does not pass easily.
        QSet<QRgb> colours;
        for (int y = 0; y < area.height(); y += 3)
            for (int x = 0; x < area.width(); x += 3)
                colours.insert(area.pixel(x, y));
        QVERIFY(colours.size() > 3);
        // The screenshot is saved only when this variable names a folder; an ordinary run leaves
        // no picture behind.
        const QString out = qEnvironmentVariable("VETREL_SHOT_DIR");
        if (!out.isEmpty())
            shot.save(QDir(out).filePath("processing-plot.png"));
    }
};

// Q_OBJECT is used in a .cpp file here, so the generated .moc file has to be included after the
// class for the program to link.
QTEST_MAIN(ProcessingPanelTest)
#include "tst_processingpanel.moc"
