/*
 * Drives the window with a simulated recorder and checks the reading of memory pages, one by one
 * and as a read-all run. A click puts a request into device->written; the reply comes either from
 * inject(), byte for byte, or from the simulator set up with serve(), where the hold hook can drop
 * it. Results are read back from txtPage, the page view, the progress box, the status line and the
 * collected dialogs. A run goes on in the event loop, so connections and spies must be in place
 * before the click, and its outcome is checked after waiting for the end.
 */
#include "panelrig.h"

#include <QProgressBar>
#include <QSignalSpy>

using namespace vetrel;
using namespace recordstest;
using vetrel::test::hex;
using vetrel::test::sound;

namespace {

constexpr int Wait = 5000; // ms, a generous bound, not a target

// A page reply as the recorder sends it: address, function, length low
// byte, the 256 page bytes, then two more bytes (0D 0A from the recorder).
QByteArray pageReply(std::uint8_t address, const QByteArray &page, const QByteArray &after)
{
    // The address is a parameter so that a test can tell from lastReplyAddress() which reply was
    // taken in.
    return QByteArray(1, char(address)) + hex("05 00") + page + after;
}

// Page bytes b, b + 1, ... (mod 256), starting with first.
QByteArray pageBytes(int first)
{
    QByteArray page;
    for (int j = 0; j < PageSize; ++j)
        page.append(char((first + j) & 0xFF));
    return page;
}

QString tokens(const QByteArray &bytes)
{
    // No blank follows the last token. Callers that expect one, as after a dropped CA, add it
    // themselves.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

// The panel "按页（每页256个字节）" through the real window: single reads and
// their walk through txtPage, the page view's exact text, and the read-all
// under Timer3 against the simulator's engine with its progress box, lost
// replies, stop and clicks during the run.
class PagePanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowRig> r;

    // The reference points into the rig, so don't keep it beyond cleanup(), which destroys the
    // rig.
    test::ProgramFixture &f() { return r->f; }
    // Turns the written frames back into page numbers, in sending order and with repeats kept, so
    // a retry shows up as the same page twice. FA 05 FF gives 0 + 255 + 1 = 256 and FA 07 00 gives
    // 256 + 0 + 1 = 257.
    QList<int> pagesRequested()
    {
        QList<int> pages;
        // Length alone doesn't single out page requests: the time-read frame with function 25 also
        // has 8 bytes. The casts to std::uint8_t matter too, since FF read as a signed char would
        // be -1 and turn page 256 into page 0.
        for (const QByteArray &w : r->device->written)
            if (w.size() == PageRequestLength && std::uint8_t(w[1]) != 0x25)
                pages << (std::uint8_t(w[1]) == 0x07 ? 256 : 0) + std::uint8_t(w[2]) + 1;
        return pages;
    }
    bool commandsEnabled()
    {
        return std::all_of(RecordMemoryCommands.begin(), RecordMemoryCommands.end(),
                           [this](const QString &name) { return r->button(name)->isEnabled(); });
    }
    // Not the opposite of commandsEnabled(): if some buttons are enabled and some are not, both
    // return false, so a half-switched panel fails either check.
    bool commandsDisabled()
    {
        return std::none_of(RecordMemoryCommands.begin(), RecordMemoryCommands.end(),
                            [this](const QString &name) { return r->button(name)->isEnabled(); });
    }

private slots:
    void init()
    {
        // Qt Test calls init() before each data row, so txtPage, the written frames and the
        // dialogs start afresh. If start() fails here, the row's test body is not run.
        r = std::make_unique<WindowRig>();
        QVERIFY(r->start());
    }
    void cleanup() { r.reset(); }

    void readPage_sendsAndWalksOn_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("after");
        QTest::newRow("1") << QStringLiteral("1") << hex("FA 05 00 00 01 00 D9 D1") << QStringLiteral("2");
        QTest::newRow("2") << QStringLiteral("2") << hex("FA 05 01 00 01 00 D8 2D") << QStringLiteral("3");
        QTest::newRow("256") << QStringLiteral("256") << hex("FA 05 FF 00 01 00 E9 C5") << QStringLiteral("257");
        QTest::newRow("257, second bank")
            << QStringLiteral("257") << hex("FA 07 00 00 01 00 A0 11") << QStringLiteral("258");
        // The walk may leave the valid range: 512 becomes 513, and a further click is then
        // refused, as readPage_refusedBeforeSending() shows.
        QTest::newRow("512") << QStringLiteral("512") << hex("FA 07 FF 00 01 00 90 05") << QStringLiteral("513");
        // The text becomes typed value + 1, not page read + 1: 0 reads page 1 and leaves 1, so the
        // next click reads page 1 again.
        QTest::newRow("0 reads page 1") << QStringLiteral("0") << hex("FA 05 00 00 01 00 D9 D1") << QStringLiteral("1");
        QTest::newRow("no number reads page 1")
            << QStringLiteral("abc") << hex("FA 05 00 00 01 00 D9 D1") << QStringLiteral("1");
        // The whole part picks the page, here 2, while the step is added to the number as typed:
        // 2.5 + 1 = 3.5.
        QTest::newRow("2.5, the fraction stays")
            << QStringLiteral("2.5") << hex("FA 05 01 00 01 00 D8 2D") << QStringLiteral("3.5");
        QTest::newRow("leading number") << QStringLiteral("3页") << pageReadCommand(3).request.buffer
                                        << QStringLiteral("4");
    }
    void readPage_sendsAndWalksOn()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, request);
        QFETCH(QString, after);
        r->setText(QStringLiteral("txtPage"), typed);
        r->click(QStringLiteral("cmdReadEEPROM"));
        QCOMPARE(r->device->written, QByteArrayList{request});
        // The command display ends with a blank after the last byte, which tokens() does not
        // produce.
        QCOMPARE(r->command(), QString(tokens(request) + QLatin1Char(' ')));
        // No reply is injected in this test, so txtPage has to move on with the sending, not with
        // the answer.
        QCOMPARE(r->text(QStringLiteral("txtPage")), after);
        QCOMPARE(commandNumber(f().link().pendingCommand()), quint16(17));
        // The two limits differ by one on purpose: the link waits for all 261 reply bytes but
        // hands over 260 of them.
        QCOMPARE(f().link().inputLimit(), quint16(260));
        QCOMPARE(f().transport().rThreshold(), 261);
        // The yellow lamp gives way to the connected one as the request goes out.
        QCOMPARE(f().window().lamps()->front(), Lamp::Connected);
        QVERIFY(textColour(f().window().livePanel().value(0)) == QColor(Qt::red));
        QVERIFY(f().dialogs.shown.isEmpty());
    }

    void readPage_refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString limit = QStringLiteral("对不起，页数最多为512，请输入正确的页数");
        const QString negative = QStringLiteral("页数不能为负数，请输入正确的页数");
        QTest::newRow("513") << QStringLiteral("513") << limit;
        QTest::newRow("1e9") << QStringLiteral("1e9") << limit;
        // 1e300 fits no 64-bit integer, so the limit has to hold for the number before it is
        // converted to one.
        QTest::newRow("huge") << QStringLiteral("1e300") << limit;
        QTest::newRow("-1") << QStringLiteral("-1") << negative;
        // Cutting off the fraction would make this 0, which reads page 1. The row demands the
        // negative message, so the sign must be judged with the fraction still there.
        QTest::newRow("-0.5") << QStringLiteral("-0.5") << negative;
    }
    void readPage_refusedBeforeSending()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // Kept to show that a refusal also leaves the link's pending command as it was, besides
        // sending nothing.
        const Command pendingBefore = f().link().pendingCommand();
        r->setText(QStringLiteral("txtPage"), typed);
        r->click(QStringLiteral("cmdReadEEPROM"));
        QCOMPARE(f().dialogs.texts(), QStringList{message});
        QCOMPARE(f().dialogs.shown.first().title, QStringLiteral("系统提示"));
        QVERIFY(r->device->written.isEmpty());
        QCOMPARE(r->text(QStringLiteral("txtPage")), typed);
        QCOMPARE(f().link().pendingCommand(), pendingBefore);
    }

    void firstAndPointerPage_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<int>("page");
        // Pointer 9000 lies in page 36 (9000 / 256 = 35, plus 1), so a first-page button that
        // looked at the pointer would fail this row.
        QTest::newRow("first page") << QStringLiteral("cmdReadFirstPage") << QStringLiteral("9000") << 1;
        QTest::newRow("pointer 0") << QStringLiteral("CmdCurrentPage") << QStringLiteral("0") << 1;
        QTest::newRow("pointer 255") << QStringLiteral("CmdCurrentPage") << QStringLiteral("255") << 1;
        QTest::newRow("pointer 256") << QStringLiteral("CmdCurrentPage") << QStringLiteral("256") << 2;
        // 640 / 256 is 2.5, so the pointer is in page 3. The read-all total for the same pointer
        // is 4, because that one is rounded and not cut off.
        QTest::newRow("pointer 640") << QStringLiteral("CmdCurrentPage") << QStringLiteral("640") << 3;
        QTest::newRow("pointer 65536, second bank")
            << QStringLiteral("CmdCurrentPage") << QStringLiteral("65536") << 257;
    }
    void firstAndPointerPage()
    {
        QFETCH(QString, button);
        QFETCH(QString, pointer);
        QFETCH(int, page);
        // 77 matches none of the expected pages; the later check of page + 1 shows that the button
        // replaced the typed page and did not count on from it.
        r->setText(QStringLiteral("txtPage"), QStringLiteral("77"));
        r->setText(QStringLiteral("txtRecPoint"), pointer);
        r->click(button);
        QCOMPARE(r->device->written, QByteArrayList{pageReadCommand(page).request.buffer});
        QCOMPARE(r->text(QStringLiteral("txtPage")), QString::number(page + 1));
    }

    void readPage_portClosedLeavesThePage()
    {
        // With the port closed the click must not walk on, or page 5 would be skipped once the
        // port is open again. The lamp reports the state; no dialog appears.
        f().transport().close();
        r->setText(QStringLiteral("txtPage"), QStringLiteral("5"));
        r->click(QStringLiteral("cmdReadEEPROM"));
        QVERIFY(r->device->written.isEmpty());
        QCOMPARE(r->text(QStringLiteral("txtPage")), QStringLiteral("5"));
        QCOMPARE(f().window().lamps()->front(), Lamp::NotConnected);
        QVERIFY(f().dialogs.shown.isEmpty());
    }

    // The hand-over text: from reply byte 3, the 0D of the 0D 0A kept and
    // fused with the next page's first byte, a final CA left out.
    void pageView_exactTextOfThreeReplies()
    {
        // Must come before the first reply: with the check on, the two bytes after the page would
        // be taken as a CRC, which 0D 0A and CA 0A are not.
        r->session().setCheckMemoryCrc(false); // these replies end in CR LF
        const QByteArray first = pageBytes(0x00);
        const QByteArray second = pageBytes(0x40);
        const QByteArray third = pageBytes(0x80);
        r->click(QStringLiteral("cmdReadEEPROM"));
        r->device->inject(pageReply(0x01, first, hex("0D 0A")));
        QCOMPARE(r->session().lastReplyAddress(), 1);
        QCOMPARE(r->pageView(), tokens(first) + QStringLiteral(" 0D"));
        // 257 tokens and 256 blanks give 770 characters; the 0A is the 261st reply byte and is not
        // handed over.
        QCOMPARE(r->pageView().size(), 770);

        r->click(QStringLiteral("cmdReadEEPROM"));
        r->device->inject(pageReply(0x02, second, hex("CA 0A")));
        QCOMPARE(r->session().lastReplyAddress(), 2);
        // The second reply ends in CA, so its text ends with the blank alone. That blank keeps the
        // third page's 80 apart from the 3F before it.
        const QString twoPages = tokens(first) + QStringLiteral(" 0D") + tokens(second) + QLatin1Char(' ');
        QCOMPARE(r->pageView(), twoPages);
        QVERIFY(r->pageView().contains(QStringLiteral("FF 0D40 41")));

        r->click(QStringLiteral("cmdReadEEPROM"));
        r->device->inject(pageReply(0x01, third, hex("0D 0A")));
        QCOMPARE(r->pageView(), twoPages + tokens(third) + QStringLiteral(" 0D"));
        // Three single reads from a fresh window walk txtPage from 1 to 4, while the view collects
        // the pages one after another.
        QCOMPARE(r->text(QStringLiteral("txtPage")), QStringLiteral("4"));
    }

    void readAll_pagesUpToThePointer_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<int>("pages");
        QTest::newRow("128 gives 2") << QStringLiteral("128") << 2;
        QTest::newRow("200 gives 2") << QStringLiteral("200") << 2;
        QTest::newRow("640 gives 4") << QStringLiteral("640") << 4;
        // An empty pointer means that the value is read from the simulated recorder: 1000 / 256 +
        // 1 is about 4.9, which rounds to 5.
        QTest::newRow("as read: 1000 gives 5") << QString() << 5;
    }
    void readAll_pagesUpToThePointer()
    {
        QFETCH(QString, pointer);
        QFETCH(int, pages);
        r->serve(memoryConfig(40));
        if (pointer.isEmpty())
            QVERIFY(r->readCountAndPointer());
        else
            r->setText(QStringLiteral("txtRecPoint"), pointer);
        // A leftover page that the read-all must not start from; right after the click txtPage has
        // to show 1.
        r->setText(QStringLiteral("txtPage"), QStringLiteral("9"));
        r->device->written.clear();
        QStringList counters;
        // Context object for the connection. Declared after counters, it is destroyed first, which
        // cuts the connection before the list captured by reference goes away.
        QObject scope;
        connect(r->pages(), &RequestRun::requested, &scope, [&] { counters << r->progress()->lblCountIC()->text(); });

        r->click(QStringLiteral("cmdReadAll"));
        // These checks run before control returns to the event loop, so they see the state that
        // the click itself sets up, before a page has been received.
        QVERIFY(!r->progress()->isHidden());
        QCOMPARE(r->text(QStringLiteral("txtPage")), QStringLiteral("1"));
        QCOMPARE(r->progress()->Label5_0()->text(), QStringLiteral("正在读取第"));
        QCOMPARE(r->progress()->Label4_3()->text(), QStringLiteral("页数据,共%1页").arg(pages));
        QCOMPARE(r->progress()->Label6()->text(), QStringLiteral("请稍等"));
        QVERIFY(f().find<QTimer>(QStringLiteral("Timer3"))->isActive());
        QVERIFY(commandsDisabled());
        // Stop has to stay usable while the read commands are locked, so cmdStopGet must not be
        // added to RecordMemoryCommands: commandsDisabled() would then fail.
        QVERIFY(r->button(QStringLiteral("cmdStopGet"))->isEnabled());

        QVERIFY(WindowRig::waitForEnd(r->pages(), Wait));
        // Polled, so the view may still be filling when the run reports its end.
        QTRY_COMPARE(r->pageView(), expectedPages(r->memory(), 1, pages));
        QList<int> expected;
        QStringList counted;
        for (int p = 1; p <= pages; ++p) {
            expected << p;
            counted << QString::number(p);
        }
        // Equal lists mean that pages 1 to the total were asked for once each and in order; a
        // skipped or repeated page fails here even if the view looks right.
        QCOMPARE(pagesRequested(), expected);
        QCOMPARE(counters, counted);
        QCOMPARE(r->text(QStringLiteral("txtPage")), QString::number(pages + 1));
        QVERIFY(r->progress()->isHidden());
        QVERIFY(!f().find<QTimer>(QStringLiteral("Timer3"))->isActive());
        QVERIFY(commandsEnabled());
        QCOMPARE(r->session().lastReplyAddress(), 1);
        QVERIFY(f().dialogs.shown.isEmpty());
    }

    void readAll_pointerZeroRefused()
    {
        // Neither the pointer field nor the simulator is set up here. A pointer of 0 counts as not
        // read yet, so the run must not start and the box must stay hidden.
        r->click(QStringLiteral("cmdReadAll"));
        QCOMPARE(f().dialogs.texts(), QStringList{QStringLiteral("请先读取记录总数及记录指针后再操作")});
        QCOMPARE(f().dialogs.shown.first().title, QStringLiteral("系统提示"));
        QVERIFY(r->device->written.isEmpty());
        QVERIFY(r->progress()->isHidden());
        QVERIFY(!r->pages()->running());
    }

    // A lost reply is asked for again; the view holds every page once.
    void readAll_lostRepliesAreAskedForAgain()
    {
        r->serve(memoryConfig(40));
        QVERIFY(r->readCountAndPointer());
        // -1 drops a reply, 0 lets it through at once. Request byte 2 is page - 1, so 1 and 3 are
        // pages 2 and 4. The && advances the counter for these two alone: page 2 is dropped at 0
        // and passes at 1, page 4 is dropped at 2 and passes at 3.
        r->hold = [dropped = 0](const QByteArray &request, const QByteArray &) mutable {
            const bool pageTwoOrFour = request.size() == 8 && (request[2] == 1 || request[2] == 3);
            return pageTwoOrFour && dropped++ % 2 == 0 ? -1 : 0;
        };
        r->click(QStringLiteral("cmdReadAll"));
        QVERIFY(WindowRig::waitForEnd(r->pages(), Wait));
        QTRY_COMPARE(r->pageView(), expectedPages(r->memory(), 1, 5));
        QCOMPARE(pagesRequested(), (QList<int>{1, 2, 2, 3, 4, 4, 5}));
        QVERIFY(f().dialogs.shown.isEmpty());
    }

    void readAll_noReplyEndsWithAMessage()
    {
        r->serve(memoryConfig(40));
        QVERIFY(r->readCountAndPointer());
        // Byte 2 equal to 2 is page 3, and its reply is dropped at each attempt, so the run uses
        // up its three retries and stops with two pages in the view.
        r->hold = [](const QByteArray &request, const QByteArray &) {
            return request.size() == 8 && request[2] == 2 ? -1 : 0;
        };
        r->click(QStringLiteral("cmdReadAll"));
        QVERIFY(WindowRig::waitForEnd(r->pages(), Wait));
        QCOMPARE(f().dialogs.texts(),
                 QStringList{QStringLiteral("第3页没有应答（已重试3次），读取已停止；已收到第1页到第2页，共2页")});
        QCOMPARE(r->pageView(), expectedPages(r->memory(), 1, 2));
        // txtPage stays on the page that never came.
        QCOMPARE(r->text(QStringLiteral("txtPage")), QStringLiteral("3"));
        QVERIFY(commandsEnabled());
    }

    void readAll_portClosedShowsTheBoxThenSaysSo()
    {
        // The pointer is typed in, because a read-all with pointer 0 would be refused before it
        // came to the closed port.
        r->setText(QStringLiteral("txtRecPoint"), QStringLiteral("1000"));
        f().transport().close();
        r->click(QStringLiteral("cmdReadAll"));
        QVERIFY(!r->progress()->isHidden());
        // An unsendable page goes through the retries as a lost reply does, but the message names
        // the closed port as the reason.
        QVERIFY(WindowRig::waitForEnd(r->pages(), Wait));
        QVERIFY(r->device->written.isEmpty());
        QCOMPARE(f().dialogs.texts(),
                 QStringList{QStringLiteral("串口未打开，第1页无法发出（已重试3次），读取已停止；尚未收到任何一页")});
        QCOMPARE(r->text(QStringLiteral("txtPage")), QStringLiteral("1"));
        QCOMPARE(f().window().lamps()->front(), Lamp::NotConnected);
    }

    void stop_endsThePageRun()
    {
        r->serve(memoryConfig(40));
        // 131000 / 256 + 1 is about 512.7, so the run is set for 512 pages and can't finish by
        // itself before the stop at page 3.
        r->setText(QStringLiteral("txtRecPoint"), QStringLiteral("131000"));
        QObject scope;
        // The stop is clicked from inside the run's own signal, so the run has to bear being ended
        // while it is still handling a page.
        connect(r->pages(), &PageDownload::pageReceived, &scope, [this](int page) {
            if (page == 3)
                r->click(QStringLiteral("cmdStopGet"));
        });
        QSignalSpy ended(r->pages(), &RequestRun::ended);
        r->click(QStringLiteral("cmdReadAll"));
        QVERIFY(ended.wait(Wait));
        QCOMPARE(ended.first().first().value<RequestRun::End>(), RequestRun::End::Stopped);
        // Gives the timer three more periods in which a request for page 4 would show up if the
        // stop had not taken hold.
        QTest::qWait(3 * WindowTiming.repeatMs);
        QCOMPARE(pagesRequested(), (QList<int>{1, 2, 3}));
        // Page 3 had arrived when stop was clicked, so its bytes belong in the view.
        QCOMPARE(r->pageView(), expectedPages(r->memory(), 1, 3));
        QVERIFY(commandsEnabled());
        QVERIFY(f().dialogs.shown.isEmpty());
    }

    // However the run ends, the box is emptied and hidden, and the status
    // line says how far it got; while it ran, the bar counted the pages.
    void readAll_progressClearedAtTheEnd_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("status");
        // A finished read-all names what it found, then how long it took.
        QTest::newRow("finished") << QStringLiteral("finish") << QStringLiteral("读取所有记录：已读取5页，");
        QTest::newRow("stopped") << QStringLiteral("stop") << QStringLiteral("读取已停止；已收到第1页到第3页，共3页");
        QTest::newRow("no reply") << QStringLiteral("fail")
                                  << QStringLiteral(
                                         "第4页没有应答（已重试3次），读取已停止；已收到第1页到第3页，共3页");
    }
    void readAll_progressClearedAtTheEnd()
    {
        QFETCH(QString, how);
        QFETCH(QString, status);
        r->serve(memoryConfig(40));
        QVERIFY(r->readCountAndPointer());
        if (how == QLatin1String("fail"))
            r->hold = [](const QByteArray &request, const QByteArray &) {
                // Byte 2 equal to 3 is page 4, so the failing run ends after the same three pages
                // as the stopped one, with a different reason in front.
                return request.size() == 8 && request[2] == 3 ? -1 : 0;
            };
        QStringList bars;
        QObject scope;
        connect(r->pages(), &PageDownload::pageReceived, &scope, [&](int page) {
            if (how == QLatin1String("stop") && page == 3)
                r->click(QStringLiteral("cmdStopGet"));
        });
        connect(r->pages(), &RequestRun::progressed, &scope, [&] {
            // isVisibleTo() asks whether the bar would show inside the box, whatever the state of
            // the box itself. That is why it can also be used at the end, when the box is hidden.
            if (r->progress()->bar()->isVisibleTo(r->progress()))
                bars << QString::number(r->progress()->bar()->value());
        });
        // Created before the click so that the end of the run can't be missed.
        QSignalSpy ended(r->pages(), &RequestRun::ended);
        r->click(QStringLiteral("cmdReadAll"));
        QVERIFY(!r->progress()->isHidden());
        QVERIFY(ended.wait(Wait));
        QVERIFY(!bars.isEmpty());
        QVERIFY(r->progress()->isHidden());
        QCOMPARE(r->progressLine(), QStringLiteral("|0||"));
        QVERIFY(r->progress()->lblRunDetail()->text().isEmpty());
        QVERIFY(!r->progress()->bar()->isVisibleTo(r->progress()));
        // A finished read-all goes on into the archive, whose word follows
        // the run's on the status line.
        auto *line = f().find<QLabel>(QStringLiteral("lblCommandStatus"));
        QTRY_VERIFY2_WITH_TIMEOUT(line->text().startsWith(status), qPrintable(line->text()), Wait);
        // The finished line carries two reports, so the run's own part is looked for inside the
        // text. The elapsed time after it differs from run to run and is left out.
        if (how == QLatin1String("finish"))
            QVERIFY2(line->text().contains(QStringLiteral("；已读取第1页到第5页，共5页，用时")),
                     qPrintable(line->text()));
    }

    // Another panel's command during the run is refused with the run's
    // message, never sent between its requests.
    void otherPanelsCommandDuringTheRun_isRefused()
    {
        r->serve(memoryConfig(40));
        QVERIFY(r->readCountAndPointer());
        bool clicked = false;
        QObject scope;
        connect(r->pages(), &RequestRun::requested, &scope, [&](qint64 page) {
            // The flag keeps a repeated request for page 2 from clicking a second time, which
            // would add another dialog and break the exact comparison below.
            if (page == 2 && !clicked) {
                clicked = true;
                r->click(QStringLiteral("cmdTimeRead"));
            }
        });
        r->click(QStringLiteral("cmdReadAll"));
        QVERIFY(WindowRig::waitForEnd(r->pages(), Wait));
        // The refusal must not disturb the run: the five pages still arrive, in order and without
        // a repeat.
        QTRY_COMPARE(r->pageView(), expectedPages(r->memory(), 1, 5));
        QCOMPARE(pagesRequested(), (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(f().dialogs.texts(), QStringList{lineBusyText()});
        // The frame that cmdTimeRead would send. pagesRequested() leaves out function 25, so its
        // absence needs a check of its own.
        QVERIFY(!r->device->written.contains(hex("FA 25 01 00 00 08 59 BC")));
    }
};

// Widgets need a full application object, so the guiless main of the frame tests would not do
// here.
QTEST_MAIN(PagePanelTest)
#include "tst_pagepanel.moc"
