/*
 * Drives the main window through its named widgets and checks its tabs and panels, its geometry,
 * its stored size and the texts of its status bar. The window tests build a ProgramFixture of
 * their own, put any settings file in place with setFile, call start() and then look controls up
 * by object name, so no state passes from one test to the next. Settings files and deferStartUp
 * have to be set before start(). Tests that measure positions also show the window and wait for it
 * to be exposed, since layouts settle only then. The page view tests at the end need no program
 * and work on a bare view.
 */
#include "records/pageframes.h"
#include "support/programfixture.h"
#include "ui/elidedlabel.h"
#include "ui/lampstack.h"
#include "ui/pageview.h"
#include "ui/progressbox.h"
#include "ui/statuspanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <initializer_list>

using namespace vetrel;
using vetrel::test::ProgramFixture;

class MainWindowTest : public QObject {
    Q_OBJECT

    static QStringList frameTitles(QWidget *page)
    {
        // Only group boxes that are direct children of the page count. A panel wrapped in another
        // widget would go missing from the list, while a hidden one is still in it.
        QStringList titles;
        for (QGroupBox *box : page->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly))
            titles << box->title();
        return titles;
    }

private slots:
    // Panels are matched by title with contains(), so their order and any extra panel make no
    // difference, but a renamed panel or one moved to another tab fails and is named in the
    // message.
    void window_tabsAndPanels()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        QCOMPARE(f.window().objectName(), QStringLiteral("frmMain"));
        QCOMPARE(f.window().windowTitle(), QStringLiteral("Vetrel数字动态温度监测系统软件"));
        auto *tabs = f.find<QTabWidget>("SSTab1");
        const QStringList captions{"数据查询", "传感器操作", "仪器设置", "数据处理", "历史数据", "关于软件"};
        QCOMPARE(tabs->count(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(tabs->tabText(i), captions[i]);
        // The window opens on the last tab, so tests that measure another tab have to bring it to
        // the front first.
        QCOMPARE(tabs->currentIndex(), 5);

        // One list per tab, in the order of the captions above. The empty fifth list means that no
        // panel is asked for on "历史数据".
        const QList<QStringList> panels{
            {"MODBUS设置", "温度数据", "单模块操作", "运行状态指示"},
            {"观察窗", "传感器序列号写操作(命令功能号0x22)", "序列号读写操作", "批量写入序列号到设备",
             "序列号文件操作"},
            {"串口设置", "设备时钟", "自动记录时间设置", "数据存储模式", "液晶屏对比度调节", "最大传感器数",
             "设备ID修改操作", "仪器出厂设置"},
            {"有效记录总数（及指针）", "按页（每页256个字节）",
             "按记录按条读取（建议数据量较小及记录未中断过的情况下使用）"},
            {},
            {"软件设置", "现有用户"},
        };
        for (int i = 0; i < 6; ++i) {
            const QStringList titles = frameTitles(tabs->widget(i));
            for (const QString &panel : panels[i])
                QVERIFY2(titles.contains(panel), qPrintable(QStringLiteral("tab %1 lacks %2").arg(i + 1).arg(panel)));
        }
        // isHidden() asks for the frame's own flag, so the result does not depend on whether the
        // window is shown or which tab is in front, as isVisible() would.
        QVERIFY(f.find<QGroupBox>("fraProductInfo")->isHidden());
        QVERIFY(f.find<QGroupBox>("fraUsers")->isHidden());
        for (int i = 0; i < 6; ++i)
            QVERIFY(!f.find<QLabel>(QStringLiteral("Label10_%1").arg(i))->text().isEmpty());
    }

    void valueSets_fourColumnsOfEight()
    {
        ProgramFixture f;
        // Written before start(), so that the window is built from these settings.
        f.setFile("ModSet.set", "1,1,8,4\r\n");
        QVERIFY(f.start());
        f.window().show();
        // Positions are read below, and a tab nobody has opened has no layout yet, so the page
        // must be in front when the window is exposed.
        f.find<QTabWidget>("SSTab1")->setCurrentIndex(0);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        auto *first = f.find<QLineEdit>("txtValue_0");
        auto *ninth = f.find<QLineEdit>("txtValue_8");
        auto *second = f.find<QLineEdit>("txtValue_1");
        QCOMPARE(first->text(), QStringLiteral("0"));
        QCOMPARE(first->font().pointSize(), 12);
        QCOMPARE(first->alignment(), Qt::AlignCenter);
        // Names count from 0 and captions from 1: element 31 shows "32#".
        QCOMPARE(f.find<QLabel>("lblValue_31")->text(), QStringLiteral("32#"));
        QCOMPARE(f.find<QLabel>("lblDanWei_31")->text(), QStringLiteral("℃"));
        // txtValue_0 and txtValue_1 are sets 1 and 2, one above the other. txtValue_8 is set 9, to
        // the right of set 1 and at the same height. With eight sets to a column, 32 sets fill
        // four columns.
        QVERIFY(second->y() > first->y()); // sets run down a column
        QVERIFY(ninth->x() > first->x());  // set 9 starts the next column
        QCOMPARE(ninth->y(), first->y());
    }

    void lamps_exactlyOneVisibleWithTooltip()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        LampStack *lamps = f.window().lamps();
        // All three lamps are brought forward in turn, so each change starts from a different lamp
        // in front than the one asked for, apart from the first, whose starting lamp is not
        // checked.
        for (Lamp lamp : {Lamp::Yellow, Lamp::NotConnected, Lamp::Connected}) {
            lamps->bringToFront(lamp);
            int visible = 0;
            for (const char *name : {"imgConnected", "ImgYellow", "imgNotConnected"}) {
                auto *image = f.find<QLabel>(QString::fromLatin1(name));
                QCOMPARE(image->toolTip(), QStringLiteral("数据采集通讯状态指示"));
                // The comparison adds 1 for the picture in front and 0 for the others, so a total
                // of 1 means the front widget is one of the three named labels.
                visible += lamps->currentWidget() == image;
            }
            QCOMPARE(visible, 1);
            QCOMPARE(lamps->front(), lamp);
        }
        QCOMPARE(f.find<QLabel>("lblCounter")->text(), QStringLiteral("0"));
    }

    void clearButtons_emptyTheirViews()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        auto *receive = f.find<PageView>("txtReceive");
        auto *done = f.find<QPlainTextEdit>("txtHaveDone");
        auto *sn = f.find<QPlainTextEdit>("txtSn");
        // All three views get text first, as a check for emptiness would otherwise pass on views
        // that were never filled.
        receive->append(QStringLiteral("40 54 02 02"));
        done->setPlainText(QStringLiteral("10-12 14:30:05 【1】23.45 @1"));
        sn->setPlainText(QStringLiteral("01:  28 FF"));
        // Whichever view of the data tabs is showing.
        f.find<QTabWidget>("SSTab2")->setCurrentIndex(1);
        f.click("cmdClearShow");
        QVERIFY(receive->text().isEmpty());
        QVERIFY(done->toPlainText().isEmpty());
        // txtSn belongs to cmdClear on another tab, so cmdClearShow must leave the serial numbers
        // alone.
        QVERIFY(!sn->toPlainText().isEmpty());
        f.click("cmdClear");
        QVERIFY(sn->toPlainText().isEmpty());
    }

    void dataTabs_andProgressBox()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        auto *views = f.find<QTabWidget>("SSTab2");
        QCOMPARE(views->count(), 3);
        QCOMPARE(views->tabText(0), QStringLiteral("数据显示"));
        QCOMPARE(views->tabText(1), QStringLiteral("数据源"));
        QCOMPARE(views->tabText(2), QStringLiteral("温度曲线"));
        QCOMPARE(views->currentIndex(), 0);
        // The box stays out of sight until a run reports progress through showProgress(), but its
        // labels can be found from the start.
        QVERIFY(f.find<QWidget>("PicCounter")->isHidden());
        for (const char *name : {"Label5_0", "lblCountIC", "Label4_3", "Label6"})
            QVERIFY(f.find<QLabel>(QString::fromLatin1(name)));
    }

    // Under the tabs, behind a splitter: only its caption shows at the
    // shipped size, a drag opens it, and a taller window gives the room to
    // the tabs.
    void statusPanel_collapsedUnderASplitter()
    {
        ProgramFixture f;
        QVERIFY(f.start());
        f.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        auto *status = f.find<QGroupBox>("Frame1");
        QCOMPARE(status->title(), QStringLiteral("命令执行状态"));
        auto *splitter = f.find<QSplitter>("splitStatus");
        QVERIFY(splitter);
        // Index 1 is the lower half of the splitter, and the sizes given to setSizes() below
        // follow the same order: tabs first, status panel second.
        QCOMPARE(splitter->widget(1), status);
        auto *panel = f.find<QTabWidget>("tabStatus");
        QCOMPARE(panel->tabText(1), QStringLiteral("通信记录"));
        // The sizes settle while events are handled, hence the retrying check in place of a single
        // look.
        QTRY_VERIFY(f.window().statusPanel().collapsed());
        QCOMPARE(status->height(), f.window().statusPanel().collapsedHeight());
        QVERIFY(status->geometry().bottom() < f.window().centralWidget()->height()); // the caption is in view

        // Stands in for the user's drag: the panel gets 200 pixels and the tabs the rest.
        splitter->setSizes({splitter->height() - 200, 200});
        QTRY_VERIFY(!f.window().statusPanel().collapsed());
        QVERIFY(f.find<QPlainTextEdit>("txtState")->isVisible());
        QVERIFY(f.find<QLineEdit>("txtCommand")->isVisible());

        // A size of 0 is asked for, yet the panel does not vanish: it falls back to
        // collapsedHeight(), which keeps the caption in view.
        splitter->setSizes({splitter->height(), 0});
        QTRY_VERIFY(f.window().statusPanel().collapsed());
        // At a height of 800 the collapsed panel must still have just its caption's height, so
        // none of the window's room has gone to it.
        f.window().resize(813, 800);
        QTRY_COMPARE(status->height(), f.window().statusPanel().collapsedHeight());
    }

    // At first start the window is as large as its tabs need, within the
    // screen; once closed, its size is the size of the next start.
    void windowSize_fitsTheTabsThenTheStoredSizeWins()
    {
        ProgramFixture f;
        // The second number is the height of the status panel, checked as 220 once the window is
        // shown. No window size is stored yet, so the size has to come from the tabs.
        f.setFile("options.set", "1000,220\r\n"); // the status panel open
        QVERIFY(f.start());
        const QSize size = f.window().size();
        const QSize room = f.window().screen()->availableGeometry().size();
        QVERIFY(size.width() <= room.width() && size.height() <= room.height());
        // The lower bound gives way on a small screen. With 1920 x 1080 free the window must be at
        // least 813 x 548; with 800 x 560 free it need only be 784 x 520.
        QVERIFY(size.width() >= std::min(813, room.width() - 16) && size.height() >= std::min(548, room.height() - 40));

        f.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        QTRY_COMPARE(f.window().statusPanel().frame()->height(), 220);
        auto *tabs = f.find<QTabWidget>("SSTab1");
        auto *area = f.find<QScrollArea>("scrollTabs");
        // Where the screen did not bound the window, no tab scrolls
        // ("数据处理" did sideways at 813 wide).
        const bool roomAcross = size.width() < room.width() - 16;
        // A window within 40 pixels of the free height counts as bounded by the screen. With 800
        // free, a height of 759 still has room and 760 does not.
        const bool roomDown = size.height() < room.height() - 40;
        QVERIFY(roomDown); // the offscreen screen is tall enough
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // Lets the newly shown page be laid out and the scroll bars take their new ranges
            // before these are read. A maximum of 0 means there is nothing to scroll.
            QCoreApplication::processEvents();
            if (roomAcross)
                QVERIFY2(area->horizontalScrollBar()->maximum() == 0, qPrintable(tabs->tabText(i)));
            // Needs no condition like the one for the width, because roomDown has been verified
            // before the loop.
            QVERIFY2(area->verticalScrollBar()->maximum() == 0, qPrintable(tabs->tabText(i)));
        }
        // Nor does "数据处理" once a read-all of 512 pages shows its progress,
        // the window as wide as its tabs need whatever the screen.
        f.window().resize(f.window().sizeForTabs());
        tabs->setCurrentIndex(3);
        ProgressBox *progress = f.window().views().progress;
        // No read is running here, so the test fills in the texts itself. They have to be in place
        // before the width is measured, since the labels need room for them.
        const ProgressTexts texts = pageRunProgressTexts(512);
        progress->Label5_0()->setText(texts.label5);
        progress->lblCountIC()->setText("512");
        progress->Label4_3()->setText(texts.label4);
        progress->Label6()->setText(texts.label6);
        progress->showProgress(RunProgress{511, 512, 12, 255000});
        QTRY_VERIFY(progress->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
        progress->clear();
        // Smaller in both directions than the 813 x 548 of a first start, so the second start
        // below cannot arrive at this size by fitting its tabs.
        f.window().resize(700, 500);
        f.window().close();
        // Closing writes the file. The first two numbers come back unchanged, and the window's
        // width and height stand at the end.
        QCOMPARE(f.file("options.set"), QByteArray("1000,220,1,700,500\r\n"));

        // A second program is given nothing but the stored file, so the size it starts with can
        // come from nowhere else. It is read without showing the window.
        ProgramFixture again;
        again.setFile("options.set", f.file("options.set"));
        QVERIFY(again.start());
        QCOMPARE(again.window().size(), QSize(700, 500));
    }

    // One width below the 813 of a first start, that width itself, and one well above it. The long
    // port text has to be cut at all three.
    void statusBar_twoLinesNeverOverlap_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("640") << 640;
        QTest::newRow("813") << 813;
        QTest::newRow("1280") << 1280;
    }
    void statusBar_twoLinesNeverOverlap()
    {
        QFETCH(int, width);
        ProgramFixture f;
        QVERIFY(f.start());
        const QString reason =
            QStringLiteral("无法打开串口 COM4（/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0）："
                           "没有访问该设备的权限；请把当前用户加入 dialout 组"
                           "（sudo adduser $USER dialout），然后重新登录");
        f.window().showPortStatus(reason);
        // Both lines are filled at once, as they compete for the same width: the notice on the
        // left and the port's state on the right.
        f.window().showNotice(QStringLiteral("应答校验错误：读取记录存储器 (01 05 00 00 01 00 3C 4A)"));
        f.window().resize(width, 480);
        f.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        // The window system may apply the resize late, and label positions read before that would
        // belong to another width.
        QTRY_COMPARE(f.window().width(), width);
        auto *left = f.find<QLabel>("lblCommandStatus");
        auto *right = f.find<ElidedLabel>("lblPortStatus");
        QCoreApplication::processEvents();
        // right() is the last pixel column inside a rectangle, so the strict comparison means that
        // the labels do not share even one column.
        QVERIFY2(left->geometry().right() < right->geometry().left(),
                 qPrintable(QStringLiteral("%1 / %2").arg(left->geometry().right()).arg(right->geometry().left())));
        QVERIFY(right->geometry().right() <= right->parentWidget()->width());
        // However long the port text is, the command status keeps half the window: 320 of 640, or
        // 406 of 813 in whole numbers.
        QVERIFY(left->width() >= width / 2);
        // Cutting affects only what is painted. text() and the tooltip keep the whole reason, so
        // the user can still read it, while shownText() gives the shortened form.
        QCOMPARE(right->text(), reason);
        QCOMPARE(right->toolTip(), reason);
        // Cut in the middle: the port and the end of the reason both show.
        const QString shown = right->shownText();
        // 0x2026 is the single ellipsis character, not three full stops.
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("无法打开")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("重新登录")), qPrintable(shown));
    }

    // The tabs nobody has opened are laid out only when first shown; their
    // controls are there by name from the start all the same.
    static QStringList namedWidgets(QWidget &window)
    {
        // Takes an argument and returns a value, so Qt Test does not run it as a test although it
        // stands among the private slots. Names starting with "qt_" are left out because Qt gives
        // them to its own inner widgets.
        QStringList names;
        for (const QWidget *w : window.findChildren<QWidget *>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                names << w->objectName();
        // Sorted because findChildren() follows the object tree, whose order may change when a
        // layout takes widgets in. Comparing two lists then compares names alone, duplicates
        // included.
        names.sort();
        return names;
    }
    // Every control the panels and the tests reach by name is there as soon
    // as the window is built, before any tab has been shown or the rest of
    // start-up has run: of the kind of widget it must be, once, and in its
    // panel (or, outside the panels, on its tab of SSTab1).
    void controls_existByNameFromTheStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("place");
        // place has three forms: "tab N" for a page of SSTab1 counted from 1, the object name of
        // the enclosing group box, or empty for a control whose place is not checked.
        struct Group {
            const char *place;
            const char *kind;
            std::initializer_list<const char *> names;
        };
        // The kind is the class name as the meta-object gives it, so classes of this program carry
        // their namespace, as in vetrel::PageView. A new control that others reach by name needs
        // an entry here to be covered.
        const Group groups[] = {
            {"", "QTabWidget", {"SSTab1"}},
            {"tab 1", "QGroupBox", {"Frame10", "Frame11", "Frame2", "Frame6"}},
            {"Frame10", "QLineEdit", {"txtStationID", "txtStartID", "txtFunID", "txtDataLength"}},
            {"Frame11", "QLineEdit", {"txtTimerSet_0"}},
            {"Frame11", "QPushButton", {"comDoOnce", "cmdOneM", "cmdStopOnce"}},
            {"Frame2", "QTabWidget", {"SSTab3"}},
            {"Frame6", "QLabel", {"imgConnected", "ImgYellow", "imgNotConnected", "lblCounter"}},
            {"tab 2", "QGroupBox", {"Frame13", "Frame9", "Frame19", "Frame16", "Frame21"}},
            {"Frame13", "QPlainTextEdit", {"txtSn"}},
            {"Frame13", "QPushButton", {"cmdClear"}},
            {"Frame9", "QLineEdit", {"txtObjStationID", "txtSensorReadID", "txtObjChnid"}},
            {"Frame9", "QPushButton", {"cmdAutoInput", "cmdAutoSearch"}},
            {"Frame9", "QLabel", {"Label2_10"}},
            {"Frame19", "QLineEdit", {"txtSta", "TXTsensorID", "TXTtimerSet2", "txtChnId"}},
            {"Frame19", "QPushButton", {"cmdReadSensorID", "cmdReadAllSN"}},
            {"Frame16", "QLineEdit", {"txtObjSensorid", "txtTimer5", "txtInSN"}},
            {"Frame16", "QPushButton", {"cmdFirst", "cmdWriteNext", "cmdWriteAllSn", "cmdStopWrite"}},
            {"Frame21", "QPushButton", {"cmdOpenFile", "cmdSaveSn", "cmdClearSn"}},
            {"tab 3", "QGroupBox", {"Frame5"}},
            {"Frame5", "QComboBox", {"Combo1", "Combo2"}},
            {"Frame5", "QPushButton", {"cmdCom"}},
            {"tab 3",
             "QLineEdit",
             {"txtTimerSet_1", "txtSaveType", "txtLcdValue", "txtShowSensorNum", "txtCurrentAdd"}},
            {"tab 3", "QLabel", {"Label9"}},
            {"tab 3",
             "QPushButton",
             {"cmdTimeRead", "cmdCurrent", "cmdTimeWrite", "cmdReadRecTime", "cmdWriteRECtime", "cmdRECformat",
              "cmdWriteFormatREC", "cmdLcdValue", "cmdWriteLcdValue", "cmdReadSensorNum", "cmdWriteSensorNum",
              "cmdReadAdd", "cmdChangeID", "CmdReadProductInfo", "CmdWriteProductInfo", "CmdCurrentDate"}},
            {"tab 4", "QGroupBox", {"Frame14", "Frame4", "Frame15"}},
            {"Frame14", "QLineEdit", {"txtRecord", "txtRecPoint"}},
            {"Frame14", "QPushButton", {"cmdPoint", "cmdWriteREC", "cmdWritePoint"}},
            {"Frame4", "QLineEdit", {"txtPage"}},
            {"Frame4", "QPushButton", {"cmdReadEEPROM", "cmdReadAll", "cmdReadFirstPage", "CmdCurrentPage"}},
            {"Frame15", "QLineEdit", {"txtRecCount"}},
            {"Frame15", "QPushButton", {"cmdReadOneRec", "Command1", "cmdStopGet"}},
            {"tab 4", "QTabWidget", {"SSTab2"}},
            {"tab 4", "QPlainTextEdit", {"txtHaveDone"}},
            {"tab 4", "vetrel::PageView", {"txtReceive"}},
            {"tab 4", "vetrel::ProgressBox", {"PicCounter"}},
            {"tab 4", "QLabel", {"Label5_0", "lblCountIC", "Label4_3", "Label6"}},
            {"tab 4", "QPushButton", {"cmdDoWithData", "cmdToExcel", "cmdClearShow"}},
            {"tab 6", "QGroupBox", {"Frame17"}},
            {"Frame17", "QLineEdit", {"txtDoADDress", "txtMaxofSensor", "txtModuleNum", "txtChnnelNum"}},
            {"Frame17", "QPushButton", {"cmdSaveSet"}},
            {"tab 6", "QListWidget", {"UserName"}},
            {"tab 6", "QLineEdit", {"txtAddUser", "txtAddPass"}},
            {"tab 6", "QPushButton", {"cmdAddUser", "CmdDelUser"}},
            {"", "QGroupBox", {"Frame1"}},
            {"Frame1", "QLineEdit", {"txtCommand"}},
            {"Frame1", "QPlainTextEdit", {"txtState"}},
            {"", "QTimer", {"Timer2", "Timer3", "Timer4", "Timer5", "Timer6"}},
        };
        // The control's name is also the name of its row, so a failure tells at once which control
        // is meant.
        const auto add = [](const QString &name, const char *kind, const QString &place) {
            QTest::newRow(qPrintable(name)) << name << QByteArray(kind) << place;
        };
        for (const Group &group : groups)
            for (const char *name : group.names)
                add(QLatin1String(name), group.kind, QLatin1String(group.place));
        // The control arrays, element k named name_k.
        struct Array {
            const char *place;
            const char *kind;
            const char *name;
            int count;
        };
        // Each entry becomes count rows: lblValue with 32 gives lblValue_0 to lblValue_31. The
        // eight arrays together add 123 rows.
        const Array arrays[] = {
            {"Frame2", "QLabel", "lblValue", 32},      {"Frame2", "QLineEdit", "txtValue", 32},
            {"Frame2", "QLabel", "lblDanWei", 32},     {"tab 3", "QLineEdit", "txtTime", 7},
            {"tab 3", "QLineEdit", "txtSetID", 2},     {"tab 3", "QLineEdit", "txtProductTime", 4},
            {"Frame16", "QLineEdit", "txtSenseSn", 8}, {"tab 6", "QLabel", "Label10", 6},
        };
        for (const Array &array : arrays)
            for (int k = 0; k < array.count; ++k)
                add(QStringLiteral("%1_%2").arg(QLatin1String(array.name)).arg(k), array.kind,
                    QLatin1String(array.place));
    }
    void controls_existByNameFromTheStart()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, kind);
        QFETCH(QString, place);
        ProgramFixture f;
        // Must be set before start(). It holds back the rest of start-up, so that controls made
        // only by a later step are caught as missing.
        f.deferStartUp = true;
        QVERIFY(f.start());
        // Searches for QObject and not QWidget because the timers are in the table too. Exactly
        // one hit is required, since with two of the same name a lookup could return the wrong
        // one.
        const QList<QObject *> found = f.window().findChildren<QObject *>(name);
        QCOMPARE(found.size(), 1);
        QObject *control = found.first();
        // inherits() goes up the chain of base classes by name, so a subclass of the expected kind
        // passes as well. On failure the message shows the actual class.
        QVERIFY2(control->inherits(kind.constData()), control->metaObject()->className());
        auto *tabs = f.find<QTabWidget>("SSTab1");
        QString frame;
        QString tab;
        // Starts at the parent, so a group box is not taken for its own frame. The first group box
        // met is the innermost and is kept. Only pages of SSTab1 count as tabs: indexOf() gives -1
        // for a page of an inner tab widget. A control on the page with index 3 ends up with "tab
        // 4".
        for (QObject *up = control->parent(); up; up = up->parent()) {
            if (frame.isEmpty() && qobject_cast<QGroupBox *>(up))
                frame = up->objectName();
            if (auto *page = qobject_cast<QWidget *>(up); page && tabs->indexOf(page) >= 0)
                tab = QStringLiteral("tab %1").arg(tabs->indexOf(page) + 1);
        }
        if (place.startsWith(QLatin1String("tab ")))
            QCOMPARE(tab, place);
        else if (!place.isEmpty())
            QCOMPARE(frame, place);
    }

    void hiddenTabs_controlsExistFromStartAndAreLaidOutWhenShown()
    {
        // This first program is never shown and serves only to record the names present before any
        // tab has been opened.
        ProgramFixture built;
        built.deferStartUp = true;
        QVERIFY(built.start());
        const QStringList before = namedWidgets(built.window());
        for (const char *name : {"txtValue_0", "plotLive", "txtSn", "Combo1", "cmdReadAll", "txtReceive", "txtHaveDone",
                                 "plotRecords", "PicCounter", "txtDoADDress", "UserName"})
            QVERIFY2(before.contains(QLatin1String(name)), name);

        // The second program runs its whole start-up and has every tab shown. Its names are
        // compared with the first program's at the end.
        ProgramFixture f;
        QVERIFY(f.start());
        f.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        auto *tabs = f.find<QTabWidget>("SSTab1");
        for (int i = 0; i < tabs->count(); ++i) {
            // Showing a page is what triggers its layout, so every tab has to be visited before
            // its boxes can be checked.
            tabs->setCurrentIndex(i);
            QWidget *page = tabs->widget(i);
            QTRY_VERIFY(page->isVisible());
            QVERIFY2(page->layout(), qPrintable(tabs->tabText(i)));
            // Placed by the page's layout side by side, not left one over
            // the other at their first size in the corner.
            QList<QRect> placed;
            for (QGroupBox *box : page->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly)) {
                // Layouts pass over hidden widgets, so the geometry of a hidden box says nothing
                // about its place and could overlap the others.
                if (box->isHidden())
                    continue;
                const QRect at = box->geometry();
                // A child's geometry is in its parent's coordinates, so the page is taken as a
                // rectangle starting at 0,0. A box reaching past any edge of the page fails.
                QVERIFY2(QRect(QPoint(), page->size()).contains(at), qPrintable(box->title()));
                // Each box is held against those placed before it, which covers every pair once.
                for (const QRect &other : std::as_const(placed))
                    QVERIFY2(!other.intersects(at), qPrintable(box->title()));
                placed << at;
            }
        }
        // The value boxes, put in after their page went into its tab, are
        // placed by the page's grid as well.
        tabs->setCurrentIndex(0);
        auto *first = f.find<QLineEdit>("txtValue_0");
        auto *second = f.find<QLineEdit>("txtValue_1");
        QTRY_VERIFY(first->isVisible() && second->isVisible());
        QVERIFY(first->width() >= 70);
        QVERIFY(!first->geometry().intersects(second->geometry()));
        // The lamps, painted when first seen, are painted by then, every one
        // of them, not only the one in front.
        for (const char *name : {"imgConnected", "ImgYellow", "imgNotConnected"}) {
            // A lamp that was not painted has a null pixmap. Each label is asked directly, as two
            // of the three are behind the front one.
            const QPixmap lamp = f.find<QLabel>(QString::fromLatin1(name))->pixmap();
            QVERIFY2(!lamp.isNull() && lamp.size() == QSize(40, 40), name);
            // Pixel 20,20 lies in the middle of the 40 x 40 picture. Full opacity there shows that
            // something was drawn, as a pixmap of the right size could still be transparent.
            QVERIFY2(lamp.toImage().pixelColor(20, 20).alpha() == 255, name);
        }
        // Opening the tabs must neither add nor lose a named control; otherwise a lookup by name
        // would depend on which tabs the user has visited.
        QCOMPARE(namedWidgets(f.window()), before);
    }

    void pageView_appendsWithoutSeparators()
    {
        PageView view;
        view.resize(300, 200);
        view.append(QStringLiteral(" 40 54"));
        view.append(QStringLiteral("02 02"));
        // The pieces are joined exactly as they come: the leading space stays and nothing goes
        // between "54" and "02", so whoever appends has to supply the separators.
        QCOMPARE(view.text(), QStringLiteral(" 40 5402 02"));
        // Unlike append(), setText() drops what was there before.
        view.setText(QStringLiteral("AB"));
        QCOMPARE(view.text(), QStringLiteral("AB"));
        view.clear();
        QVERIFY(view.text().isEmpty());
    }

    // Made empty, as the window makes it, the view measures nothing yet;
    // text past the bottom then scrolls it by rows, and emptied it has
    // nothing to scroll again.
    void pageView_scrollsOnceTextRunsPastTheBottom()
    {
        PageView view;
        view.setText(QString());
        view.resize(300, 200);
        QScrollBar *bar = view.verticalScrollBar();
        QCOMPARE(bar->maximum(), 0);
        // One run of 5000 characters without spaces or line breaks, so the view itself has to
        // break it into rows to fill more than its 200 pixels of height.
        view.append(QString(5000, QLatin1Char('0')));
        QVERIFY(bar->maximum() > 0);
        QVERIFY(bar->pageStep() > 1);
        // Shows that the bar counts rows and not pixels: a page is more than one row, but a view
        // 200 pixels high holds fewer than 200 rows.
        QVERIFY(bar->pageStep() < 200);
        view.clear();
        QCOMPARE(bar->maximum(), 0);
    }
};

// Creates the QApplication that widgets need and runs the private slots, calling a test's _data
// function first where there is one. The moc output is included below because the Q_OBJECT class
// is defined in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
