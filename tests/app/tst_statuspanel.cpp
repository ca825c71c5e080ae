/*
 * Drives the program's main window through a fixture with a settable clock, a simulated serial
 * device and scripted dialogs, and checks what the status line, the traffic log and the panel's
 * splitter show or store. Each test builds its own ProgramFixture, so no state passes between
 * tests. Commands go in as clicks on widgets found by object name, device bytes go in by
 * injection, and results come back from the label, the log's text, the table's model or files in
 * the fixture's folder. Order matters: an options file is set before start(), and a file dialog's
 * answer is queued before the click that opens the dialog.
 */
#include "link/frame.h"
#include "support/programfixture.h"
#include "ui/statuspanel.h"
#include "ui/trafficlog.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::ProgramFixture;
using vetrel::test::sound;

// The status line, the traffic log and the splitter of the status panel in
// the real window.
class StatusPanelTest : public QObject {
    Q_OBJECT

    static QByteArray liveReply()
    {
        // Seven bytes, the last at index 6. The third byte, 04, counts the four data bytes after
        // it. putCrc supplies the checksum, so this helper does not pin its value; the literal 71
        // CB in the expected requests does that for the sending side.
        QByteArray reply = hex("01 04 04 09 29 FF 38");
        putCrc(reply, 6);
        return reply;
    }
    // Looked up afresh at each call, so the text is the label's current one.
    static QString statusLine(ProgramFixture &f) { return f.find<QLabel>("lblCommandStatus")->text(); }
    static TrafficLog *log(ProgramFixture &f) { return f.window().statusPanel().trafficLog(); }

private slots:
    // Follows one exchange through both displays: the click puts the request on the status line as
    // waiting, the injected reply turns the same line to answered, and the log gets one line for
    // each direction.
    void liveRead_loggedAndNamed()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        // The log stamps its entries from this clock, so exact times can be expected. The odd 120
        // ms also shows that milliseconds are written.
        f.clock.current = QDateTime(QDate(2015, 10, 12), QTime(14, 30, 5, 120));
        f.click("comDoOnce");
        QCOMPARE(statusLine(f), QStringLiteral("等待应答：读取实时数据 (01 04 00 00 00 02 71 CB)"));
        // Moved on before the reply comes in, because the received line is stamped on arrival:
        // 05.120 plus 35 ms gives the 05.155 expected below.
        f.clock.current = f.clock.current.addMSecs(35);
        // The status line is compared straight after this call with no event loop in between, so
        // the reply has to be handled within inject.
        f.device().inject(liveReply());
        QCOMPARE(statusLine(f), QStringLiteral("应答正常：读取实时数据 (01 04 00 00 00 02 71 CB)"));
        const QStringList lines = log(f)->text().split(QLatin1Char('\n'));
        // Only the last two lines are compared, so anything logged earlier, during start, does not
        // matter.
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("14:30:05.120  发送  01 04 00 00 00 02 71 CB  读取实时数据"),
                              QStringLiteral("14:30:05.155  接收  ") + renderReceived(liveReply()).trimmed() +
                                  QStringLiteral("  应答正常")}));
        // txtState keeps showing the frame as before.
        QCOMPARE(f.find<QPlainTextEdit>("txtState")->toPlainText(), renderReceived(liveReply()));
        // Compared with the panel's own text colour and not with a fixed black, so the check holds
        // under any desktop theme.
        QCOMPARE(f.find<QLabel>("lblCommandStatus")->palette().color(QPalette::WindowText),
                 f.window().statusPanel().frame()->palette().color(QPalette::WindowText));
    }

    void portClosed_everyCommandSaysSo()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        f.transport().close();
        f.click("cmdTimeRead");
        // The clock command's frame is already built when it is refused, so its bytes stand on the
        // line. The live read further down is refused without any.
        QCOMPARE(statusLine(f), QStringLiteral("串口未打开，命令未发送：读取时钟 (FA 25 01 00 00 08 59 BC)"));
        QCOMPARE(f.find<QLabel>("lblCommandStatus")->palette().color(QPalette::WindowText), QColor(Qt::red));
        f.click("comDoOnce"); // the live read also shows its message box
        QCOMPARE(statusLine(f), QStringLiteral("串口未打开，命令未发送：读取实时数据"));
        // One text after two refused commands: the clock read opened no message box, only the live
        // read did.
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QVERIFY(log(f)->text().endsWith(QStringLiteral("——  串口未打开，命令未发送：读取实时数据")));

        // Reopened: the line no longer says nothing can be sent.
        QVERIFY(f.transport().open());
        // Opening the port replaces the refusal by itself; no command has to be sent first.
        QCOMPARE(statusLine(f), QStringLiteral("串口已打开，可以发送命令"));
        QCOMPARE(f.find<QLabel>("lblCommandStatus")->palette().color(QPalette::WindowText),
                 f.window().statusPanel().frame()->palette().color(QPalette::WindowText));
        f.transport().close();
        // A close on request is red as well, but has its own wording, since no command has been
        // refused yet.
        QCOMPARE(statusLine(f), QStringLiteral("串口已关闭，命令不会发送"));
        QCOMPARE(f.find<QLabel>("lblCommandStatus")->palette().color(QPalette::WindowText), QColor(Qt::red));
        // A run's or a save's notice after it does not inherit the red.
        f.window().showNotice(QStringLiteral("已读取第1页到第3页，共3页，用时 2 秒"));
        QCOMPARE(statusLine(f), QStringLiteral("已读取第1页到第3页，共3页，用时 2 秒"));
        QCOMPARE(f.find<QLabel>("lblCommandStatus")->palette().color(QPalette::WindowText),
                 f.window().statusPanel().frame()->palette().color(QPalette::WindowText));
    }

    // The port's label on the right cuts a long reason short; the line says
    // what the user can do about it (join the dialout group), and a close
    // that was asked for says no old reason.
    void portThatWouldNotOpen_reasonOnTheLine_data()
    {
        // The fault travels through the table as an int and is cast back to SerialDevice::Fault
        // where the device is told how to refuse.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("system");
        // Holds only what follows the common prefix "串口未打开：", which the test puts in front.
        QTest::addColumn<QString>("reason");
        QTest::newRow("no permission")
            << int(SerialDevice::Fault::Permission) << "Permission denied"
            << "没有访问该设备的权限；请把当前用户加入 dialout 组（sudo adduser $USER dialout），然后重新登录"
               "（系统信息：Permission denied）";
        QTest::newRow("no such device") << int(SerialDevice::Fault::NotFound) << "No such file or directory"
                                        << "设备不存在，请检查串口号和连接线（系统信息：No such file or directory）";
        QTest::newRow("busy") << int(SerialDevice::Fault::Busy) << "Device or resource busy"
                              << "设备正被其他程序占用（系统信息：Device or resource busy）";
    }
    // Takes one port through four states in a row: refused, pulled out while open, opened again,
    // closed on request. Each must replace the text of the one before.
    void portThatWouldNotOpen_reasonOnTheLine()
    {
        QFETCH(int, fault);
        QFETCH(QString, system);
        QFETCH(QString, reason);
        ProgramFixture f;
        QVERIFY(f.start());
        f.transport().close();
        // start() leaves the port open, so it is closed first. The refusal has to be set up before
        // open() is called, which then returns false.
        f.device().refuseOpen = true;
        f.device().refuseFault = SerialDevice::Fault(fault);
        f.device().refuseReason = system;
        QVERIFY(!f.transport().open());
        QCOMPARE(statusLine(f), QStringLiteral("串口未打开：") + reason);
        QCOMPARE(f.find<QLabel>("lblCommandStatus")->palette().color(QPalette::WindowText), QColor(Qt::red));

        f.device().refuseOpen = false;
        QVERIFY(f.transport().open());
        f.device().pullOut(QStringLiteral("No such device"));
        QCOMPARE(statusLine(f), QStringLiteral("串口未打开：设备已移除或出错：No such device"));
        QVERIFY(f.transport().open());
        QCOMPARE(statusLine(f), QStringLiteral("串口已打开，可以发送命令"));
        // This close comes after both a refusal and a lost device, so a reason still remembered
        // from either would show up here.
        f.transport().close();
        QCOMPARE(statusLine(f), QStringLiteral("串口已关闭，命令不会发送"));
    }

    void log_keepsTheLastLines()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        // Whatever start() logged would shift the count and the first line, so the test begins
        // from an empty log.
        log(f)->clearTraffic();
        QCOMPARE(log(f)->lineCount(), 0);
        // Entries are numbered from 0 to MaxLines + 49, so exactly the oldest 50 must go. The byte
        // repeats after 256 entries; the number in the text is what tells them apart.
        for (int i = 0; i < TrafficLog::MaxLines + 50; ++i)
            log(f)->append({TrafficEntry::Direction::Received, QByteArray(1, char(i & 0xFF)), QString::number(i)});
        QCOMPARE(log(f)->lineCount(), TrafficLog::MaxLines);
        // Entry 50 is now the oldest, and its byte 50 is 32 in hex.
        QVERIFY(log(f)->text().startsWith(QStringLiteral("14:30:05.000  接收  32  50\n")));
        QVERIFY(log(f)->text().endsWith(QStringLiteral("  %1").arg(TrafficLog::MaxLines + 49)));
        f.click("cmdTrafficClear");
        QCOMPARE(log(f)->lineCount(), 0);
        QVERIFY(log(f)->text().isEmpty());
    }

    void log_savedThroughTheDialog()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        log(f)->clearTraffic();
        f.click("comDoOnce");
        f.device().inject(liveReply());
        const QString path = f.dir().filePath("log.txt");
        // Queued before the click, because the dialog is answered from this list while the click
        // is being handled.
        f.dialogs.files.enqueue(path);
        f.click("cmdTrafficSave");
        QCOMPARE(f.dialogs.fileRequests.size(), 1);
        QCOMPARE(f.dialogs.fileRequests.first().title, QStringLiteral("保存通信记录"));
        // The suggested name carries the fixture clock's date and time, 2015-10-12 14:30:05, and
        // comes with the program folder in front.
        QCOMPARE(f.dialogs.fileRequests.first().directory, f.dir().filePath("通信记录-20151012-143005.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // text() parts its lines with a bare LF and has none after the last. The file has CR LF
        // after every line, the last included, and is UTF-8 with no byte-order mark in front.
        const QByteArray expected =
            (log(f)->text().replace(QLatin1Char('\n'), QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
        QCOMPARE(file.readAll(), expected);
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("通信记录已保存到 %1").arg(path)});

        // Cancelled: nothing written, nothing said.
        f.dialogs.shown.clear();
        // The queue is empty by now, which the scripted dialog treats as a cancel.
        f.click("cmdTrafficSave");
        QVERIFY(f.dialogs.shown.isEmpty());

        // A path that cannot be written is reported.
        QVERIFY(f.dir().mkdir("folder"));
        // A folder cannot be opened as a file for writing whatever rights the user has, so the
        // failure does not depend on who runs the test.
        f.dialogs.files.enqueue(f.dir().filePath("folder"));
        f.click("cmdTrafficSave");
        QCOMPARE(f.dialogs.shown.size(), 1);
        QVERIFY(f.dialogs.shown.first().text.startsWith(QStringLiteral("通信记录保存失败：")));
        QCOMPARE(f.dialogs.shown.first().icon, MessageIcon::Warning);
    }

    // The controls above the table act on it; "保存" to a .csv name writes CSV.
    void log_filterPauseCountersAndCsv()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        log(f)->clearTraffic();
        auto *table = f.find<QTableView>("tblTraffic");
        f.click("comDoOnce");
        f.device().inject(liveReply());
        f.transport().close();
        f.click("cmdTimeRead");
        // Four rows: the request, its reply, the closing of the port and the refused command.
        QCOMPARE(table->model()->rowCount(), 4);
        QCOMPARE(table->model()->index(0, TrafficModel::Command).data().toString(), QStringLiteral("读取实时数据"));
        // The refused clock read is not counted as a request, since nothing was sent.
        QCOMPARE(f.find<QLabel>("lblTrafficCounters")->text(), QStringLiteral("请求 1  应答 1  无应答 0  错误应答 0"));

        f.find<QCheckBox>("chkTrafficFaults")->setChecked(true);
        // Of the four rows only the refused command is a fault; the closing of the port is not.
        QCOMPARE(table->model()->rowCount(), 1);
        QVERIFY(table->model()
                    ->index(0, TrafficModel::Outcome)
                    .data()
                    .toString()
                    .startsWith(QStringLiteral("串口未打开，命令未发送")));
        f.find<QCheckBox>("chkTrafficFaults")->setChecked(false);

        // Pausing holds back the table only. The log goes on recording, so it has 5 lines against
        // 4 rows until the box is unchecked and the table catches up.
        f.find<QCheckBox>("chkTrafficPause")->setChecked(true);
        f.click("cmdTimeRead");
        QCOMPARE(table->model()->rowCount(), 4);
        QCOMPARE(log(f)->lineCount(), 5);
        f.find<QCheckBox>("chkTrafficPause")->setChecked(false);
        QCOMPARE(table->model()->rowCount(), 5);

        // Upper case on purpose: the file's ending selects CSV whatever its case.
        const QString path = f.dir().filePath("log.CSV");
        f.dialogs.files.enqueue(path);
        f.click("cmdTrafficSave");
        QCOMPARE(f.dialogs.fileRequests.last().filter,
                 QStringLiteral("文本文件 (*.txt);;CSV 文件 (*.csv);;所有文件 (*)"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 7); // header, five rows, and after the last line end
        // Splitting at LF leaves the CR of each CR LF on the line. The 8 is the number of bytes in
        // the frame.
        QCOMPARE(lines.at(1), QByteArray("14:30:05.000,发送,读取实时数据,读取实时数据,8,01 04 00 00 00 02 71 CB\r"));
        QVERIFY(lines.at(3).startsWith("14:30:05.000,\xE2\x80\x94\xE2\x80\x94,,")); // "——": no command
    }

    // The table takes its fixed-pitch font, row height and column widths
    // when first shown; a row logged while it was hidden gets them too.
    void log_fixedPitchOnceShown_alsoForEarlierRows()
    {
        ProgramFixture f;
        f.setFile("options.set", "1000,220\r\n"); // the panel open, not just its caption
        QVERIFY(f.start());
        auto *table = f.find<QTableView>("tblTraffic");
        f.click("cmdTimeRead");
        QVERIFY(table->model()->rowCount() >= 1);
        // Makes sure the row really was logged while the table was hidden; otherwise the test
        // would not reach the case it is for.
        QVERIFY(!table->isVisible());

        f.window().show();
        f.find<QTabWidget>("tabStatus")->setCurrentWidget(log(f));
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        QTRY_VERIFY(table->isVisible());
        // Fixed pitch as the hex columns need it: every character as wide
        // as any other. Measured, since fontconfig does not mark every
        // monospaced face as such (Noto Sans Mono is not).
        const QFontMetrics metrics(table->font());
        const QString family = QFontInfo(table->font()).family();
        // In a proportional font "iiii" would come out narrower than "MMMM". The family goes into
        // the failure message, as the font found depends on the machine.
        for (const QString &glyphs : {QStringLiteral("iiii"), QStringLiteral("0000"), QStringLiteral("FFFF")})
            QVERIFY2(metrics.horizontalAdvance(glyphs) == metrics.horizontalAdvance(QStringLiteral("MMMM")),
                     qPrintable(family + QStringLiteral(": ") + glyphs));
        QCOMPARE(table->rowHeight(0), metrics.height() + 4);
        // Wider than a full time stamp, so the time is not cut short.
        QVERIFY(table->columnWidth(TrafficModel::Time) > metrics.horizontalAdvance(QStringLiteral("00:00:00.000")));
    }

    // The hidden table neither measures its header nor moves its scroll
    // bar per row; once shown it has both, with the newest row in sight,
    // and a reader who scrolled up is left where he was.
    void log_shownAfterRowsCameIn_headerFittedAndNewestInSight()
    {
        ProgramFixture f;
        f.setFile("options.set", "1000,220\r\n");
        QVERIFY(f.start());
        auto *table = f.find<QTableView>("tblTraffic");
        const auto logRows = [&f](int count) {
            for (int i = 0; i < count; ++i)
                log(f)->append({TrafficEntry::Direction::Received, QByteArray(1, char(i)), QString::number(i)});
        };
        // Far more rows than a panel 220 high can show, so there is something to scroll.
        logRows(200);
        QVERIFY(!table->isVisible());

        f.window().show();
        auto *tabs = f.find<QTabWidget>("tabStatus");
        tabs->setCurrentWidget(log(f));
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        QTRY_VERIFY(table->isVisible());
        QVERIFY(table->horizontalHeader()->height() > 0);
        QVERIFY(table->horizontalHeader()->height() >= table->horizontalHeader()->sizeHint().height());
        QScrollBar *bar = table->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // Retried, since the scroll bar may reach its end only after the event loop has laid the
        // table out.
        QTRY_COMPARE(bar->value(), bar->maximum());
        const int last = table->model()->rowCount() - 1;
        QVERIFY(table->viewport()->rect().intersects(table->visualRect(table->model()->index(last, 0))));

        // Scrolled up, then hidden while rows come in: still where he was.
        bar->setValue(0);
        // Changing the tab is what hides the table; the window itself stays open.
        tabs->setCurrentIndex(0);
        QTRY_VERIFY(!table->isVisible());
        logRows(20);
        tabs->setCurrentWidget(log(f));
        QTRY_VERIFY(table->isVisible());
        QCOMPARE(bar->value(), 0);
        // Without a range to scroll in, the 0 above would prove nothing.
        QVERIFY(bar->maximum() > 0);
    }

    void splitterPosition_keptInOptions()
    {
        {
            ProgramFixture f;
            QVERIFY(f.start());
            f.window().show();
            QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
            auto *splitter = f.find<QSplitter>("splitStatus");
            splitter->setSizes({splitter->height() - 180, 180});
            // QSplitter emits this signal when the handle is dragged but not on setSizes(), so the
            // test emits it itself to have the new height noticed.
            emit splitter->splitterMoved(splitter->height() - 180, 1);
            // Retried because the file is not written within the signal. The second field is the
            // panel's height.
            QTRY_COMPARE(f.file("options.set"), QByteArray("1000,180,1\r\n"));

            ProgramFixture again;
            // The second fixture has its own folder, so the first one's file is carried over, and
            // before start() reads it.
            again.setFile("options.set", f.file("options.set"));
            QVERIFY(again.start());
            again.window().show();
            QVERIFY(QTest::qWaitForWindowExposed(&again.window()));
            QTRY_COMPARE(again.window().statusPanel().frame()->height(), 180);
            QVERIFY(!again.window().statusPanel().collapsed());

            // Dragged shut again: stored as collapsed.
            auto *shut = again.find<QSplitter>("splitStatus");
            shut->setSizes({shut->height(), 0});
            emit shut->splitterMoved(shut->height(), 1);
            again.window().close(); // writes at once, with the window's size
            const QSize size = again.window().size();
            // A shut panel is stored as height 0, and closing the window adds its width and height
            // as the last two fields.
            QCOMPARE(again.file("options.set"),
                     QStringLiteral("1000,0,1,%1,%2\r\n").arg(size.width()).arg(size.height()).toLatin1());
        }
    }

    void damagedOptions_defaultsAndANotice()
    {
        ProgramFixture f;
        // Both fields are wrong in different ways, no number and a negative one. One notice names
        // them both, and the reply timeout falls back to 1000.
        f.setFile("options.set", "soon,-5\r\n");
        QVERIFY(f.start());
        QCOMPARE(f.link().replyTimeout(), 1000);
        QCOMPARE(statusLine(f), QStringLiteral("options.set 中的应答超时、状态面板高度无效，已使用默认值"));
    }
};

// QTEST_MAIN creates the application object the widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(StatusPanelTest)
#include "tst_statuspanel.moc"
