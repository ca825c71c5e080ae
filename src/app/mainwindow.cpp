#include "app/mainwindow.h"

#include "app/archivefeed.h"
#include "app/downloadexport.h"
#include "app/newrecordsdownload.h"
#include "app/portpanel.h"
#include "app/softwaresettingspanel.h"
#include "core/maximumsensors.h"
#include "device/addresspanel.h"
#include "device/clockpanel.h"
#include "device/factorypanel.h"
#include "device/settingspanel.h"
#include "live/livepanel.h"
#include "processing/historypanel.h"
#include "processing/processingpanel.h"
#include "processing/recorddecoder.h"
#include "processing/recordplotview.h"
#include "records/pagepanel.h"
#include "records/recordmemorypanels.h"
#include "records/recordpanel.h"
#include "sensors/sensorpanel.h"
#include "ui/elidedlabel.h"
#include "ui/lampstack.h"
#include "ui/pageview.h"
#include "ui/progressbox.h"
#include "ui/statuspanel.h"
#include "ui/widgets.h"
#include "users/logindialog.h"
#include "users/userpanel.h"
#include "users/userstore.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace vetrel {

namespace {

constexpr int WindowWidth = 813;
constexpr int WindowHeight = 548;
// A moved splitter is written once the user lets go of it for a moment.
constexpr int SaveOptionsDelayMs = 500;

QPixmap aboutPicture()
{
    QPixmap pixmap(96, 96);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 140), 4));
    p.setBrush(QColor(230, 238, 250));
    p.drawRoundedRect(QRectF(18, 6, 28, 64), 14, 14);
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(QRectF(12, 58, 40, 34));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(28, 26, 8, 40));
    p.setPen(QPen(QColor(40, 70, 140), 3));
    for (int y = 16; y <= 52; y += 9)
        p.drawLine(QPointF(52, y), QPointF(66, y));
    p.drawPolyline(QPolygonF({QPointF(70, 60), QPointF(78, 40), QPointF(84, 50), QPointF(92, 24)}));
    return pixmap;
}

// A tab page that puts its layout in place the first time it is shown. Its
// controls exist, and are found by name, from the start; but the size hints
// of a page nobody has opened, most of the text shaping at start-up, are
// not worked out before someone does.
class LazyPage : public QWidget {
public:
    LazyPage() : m_grid(std::make_unique<QGridLayout>()) {}
    QGridLayout *grid() const { return m_grid.get(); }
    // Lays the page out now: for the one start that measures every tab.
    void layOut()
    {
        if (m_grid) {
            setLayout(m_grid.release());
            layout()->activate(); // placed before the first paint
        }
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        layOut();
        QWidget::showEvent(event);
    }

private:
    std::unique_ptr<QGridLayout> m_grid;
};

} // namespace

MainWindow::MainWindow(const StartupSettings &settings, const QDir &programDir, Transport &transport, Dialogs &dialogs,
                       Clock &clock, ShellParts shell, QWidget *parent)
    : QMainWindow(parent), m_settings(settings), m_transport(transport), m_shell(shell), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Vetrel数字动态温度监测系统软件"));
    m_link = std::make_unique<CommandLink>(transport, this);
    m_users = std::make_unique<UserStore>(programDir);
    m_context = std::make_unique<PanelContext>(PanelContext{.link = *m_link,
                                                            .dialogs = dialogs,
                                                            .clock = clock,
                                                            .settings = m_settings,
                                                            .programDir = programDir,
                                                            .session = m_session,
                                                            .records = m_records,
                                                            .memory = m_memory,
                                                            .serials = m_serials,
                                                            .currentUser = m_currentUser,
                                                            .views = m_views,
                                                            .requireLogin = [this] { return requireLogin(); }});

    m_archiveFeed = new ArchiveFeed(*m_context, this);
    // The read-all's report (a shortfall above all) stays on the status
    // line in front of the archive's, which comes after the factory read.
    connect(m_archiveFeed, &ArchiveFeed::stored, this, [this](const QString &text) {
        showNotice(m_lastRunNotice.isEmpty() ? text : m_lastRunNotice + QStringLiteral("；") + text);
        m_lastRunNotice.clear();
    });
    connect(m_archiveFeed, &ArchiveFeed::failed, this, [this](const QString &message) {
        if (!m_lastRunNotice.isEmpty())
            showNotice(std::exchange(m_lastRunNotice, QString()));
        m_dialogs.notice(message);
    });
    m_session.setConfiguredSensorCount(m_settings.maxSensors);
    m_link->setReplyTimeout(m_shell.options.replyTimeoutMs());
    publishMaximumSensors(*m_link, m_session, this);
    m_session.setCheckMemoryCrc(m_shell.options.checkMemoryCrc());
    connect(&m_shell.options, &SoftwareOptions::checkMemoryCrcChanged, this,
            [this](bool check) { m_session.setCheckMemoryCrc(check); });
    m_session.setFastDownload(m_shell.options.fastDownload(), m_shell.options.fastGapMs());
    connect(&m_shell.options, &SoftwareOptions::fastDownloadChanged, this,
            [this](bool fast, int gapMs) { m_session.setFastDownload(fast, gapMs); });
    // A command from any panel while a run holds the line.
    connect(m_link.get(), &CommandLink::refusedBusy, this,
            [this](const QString &message) { m_dialogs.notice(message); });
    connect(&m_shell.options, &SoftwareOptions::replyTimeoutChanged, m_link.get(),
            [this](int ms) { m_link->setReplyTimeout(ms); });

    // The tabs above, the status panel below a splitter: at the shipped
    // size the panel shows only its caption and is dragged open; the tabs
    // then scroll rather than squeeze.
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splitStatus"));
    m_splitter->setChildrenCollapsible(false);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    m_tabs->addTab(buildQueryTab(), QStringLiteral("数据查询"));
    m_tabs->addTab(buildSensorTab(), QStringLiteral("传感器操作"));
    m_tabs->addTab(buildSettingsTab(), QStringLiteral("仪器设置"));
    m_tabs->addTab(buildProcessingTab(), QStringLiteral("数据处理"));
    m_tabs->addTab(new HistoryPanel(*m_context), QStringLiteral("历史数据"));
    QWidget *about = buildAboutTab();
    m_tabs->addTab(about, QStringLiteral("关于软件"));
    m_tabs->setCurrentWidget(about);
    auto *tabArea = new QScrollArea;
    tabArea->setObjectName(QStringLiteral("scrollTabs"));
    tabArea->setWidget(m_tabs);
    tabArea->setWidgetResizable(true);
    tabArea->setFrameShape(QFrame::NoFrame);
    // A tab wider than the window (the long caption of the record panel)
    // scrolls instead of being cut at the right edge.
    tabArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_splitter->addWidget(tabArea);
    m_statusPanel = new StatusPanel(*m_link, dialogs, clock, programDir, m_splitter);
    m_splitter->addWidget(m_statusPanel->frame());
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    setCentralWidget(m_splitter);
    m_saveOptions = new QTimer(this);
    m_saveOptions->setSingleShot(true);
    m_saveOptions->setInterval(SaveOptionsDelayMs);
    connect(m_saveOptions, &QTimer::timeout, this, [this] {
        const QString failure = m_shell.options.save();
        if (!failure.isEmpty())
            showNotice(QStringLiteral("%1 无法保存：%2").arg(SoftwareOptions::FileName, failure));
    });
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { keepStatusPanelHeight(); });

    statusBar()->addWidget(m_statusPanel->statusLine(), 1);
    // Elided in the middle, so the port and the end of the reason both
    // show; the tooltip holds the whole text.
    m_portStatus = new ElidedLabel(Qt::ElideMiddle, this);
    m_portStatus->setObjectName(QStringLiteral("lblPortStatus"));
    statusBar()->addPermanentWidget(m_portStatus);
    m_userStatus = new QLabel(this);
    m_userStatus->setObjectName(QStringLiteral("lblCurrentUser"));
    // A name of up to 100 characters does not crowd out the port.
    m_userStatus->setMaximumWidth(WindowWidth / 5);
    statusBar()->addPermanentWidget(m_userStatus);
    showCurrentUser();
    connect(&m_currentUser, &CurrentUser::changed, this, [this] { showCurrentUser(); });
    connect(&transport, &Transport::stateChanged, this,
            [this](bool, const QString &description) { showPortStatus(description); });

    resize(WindowWidth, WindowHeight);
}

MainWindow::~MainWindow() = default;

QWidget *MainWindow::buildQueryTab()
{
    auto *page = new LazyPage;
    QGridLayout *grid = page->grid();
    m_livePanel = new LivePanel(*m_context, page);
    grid->addWidget(m_livePanel->modbusFrame(), 0, 0);
    grid->addWidget(m_livePanel->singleFrame(), 1, 0);
    grid->addWidget(m_livePanel->statusFrame(), 2, 0);
    grid->addWidget(m_livePanel->valuesFrame(), 0, 1, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    return page;
}

QWidget *MainWindow::buildSensorTab()
{
    auto *page = new LazyPage;
    QGridLayout *grid = page->grid();
    auto *observe = makeFrame(page, "Frame13", QStringLiteral("观察窗"));
    m_views.txtSn = new QPlainTextEdit(observe);
    m_views.txtSn->setObjectName(QStringLiteral("txtSn"));
    m_views.txtSn->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *clear = makeButton(observe, "cmdClear", QStringLiteral("清除"));
    auto *observeLayout = new QVBoxLayout(observe);
    observeLayout->addWidget(m_views.txtSn);
    observeLayout->addWidget(clear, 0, Qt::AlignRight);
    connect(clear, &QPushButton::clicked, this, [this] { m_views.txtSn->clear(); });

    grid->addWidget(observe, 0, 0, 3, 1);
    auto *sensors = new SensorPanel(*m_context, page);
    connect(sensors, &SensorPanel::notice, this, [this](const QString &text) { showNotice(text); });
    grid->addWidget(sensors->identifyFrame(), 0, 1);
    grid->addWidget(sensors->readFrame(), 1, 1);
    grid->addWidget(sensors->batchFrame(), 0, 2);
    grid->addWidget(sensors->fileFrame(), 1, 2);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    return page;
}

QWidget *MainWindow::buildSettingsTab()
{
    auto *page = new LazyPage;
    QGridLayout *grid = page->grid();
    m_portPanel = new PortPanel(*m_context, m_shell.ports, m_shell.enumerator, page);
    grid->addWidget(m_portPanel->frame(), 0, 0);
    auto *clock = new ClockPanel(*m_context, page);
    grid->addWidget(clock->frame(), 0, 1, 1, 2);
    auto *settings = new SettingsPanel(*m_context, page);
    grid->addWidget(settings->intervalFrame(), 1, 0);
    grid->addWidget(settings->lcdContrastFrame(), 1, 1);
    grid->addWidget(settings->sensorCountFrame(), 1, 2);
    grid->addWidget(settings->storageModeFrame(), 2, 0, 1, 2);
    grid->addWidget((new AddressPanel(*m_context, page))->frame(), 2, 2);
    grid->addWidget((new FactoryPanel(*m_context, page))->frame(), 3, 0, 1, 3);
    grid->setRowStretch(4, 1);
    return page;
}

QWidget *MainWindow::buildProcessingTab()
{
    auto *page = new LazyPage;
    QGridLayout *grid = page->grid();
    auto *memory = new RecordMemoryPanels(*m_context, page);
    connect(memory, &RecordMemoryPanels::notice, this, [this](const QString &text) {
        m_lastRunNotice = text;
        showNotice(text);
    });
    grid->addWidget(memory->countPointerFrame(), 0, 0);
    grid->addWidget(memory->pageFrame(), 0, 1);
    grid->addWidget(memory->recordFrame(), 0, 2);
    // The read-all counts the records it has by the decoder's rules.
    memory->pages().download().setRecordCounter([](const QString &text) { return wholeRecordCount(text); });
    connect(&memory->pages(), &PagePanel::readAllFinished, m_archiveFeed, &ArchiveFeed::downloadFinished);
    auto *newRecords = new NewRecordsDownload(*m_context, memory->pages(), *m_archiveFeed, memory);
    connect(newRecords, &NewRecordsDownload::notice, this, [this](const QString &text) { showNotice(text); });
    connect(memory->records().stopButton(), &QPushButton::clicked, newRecords, &NewRecordsDownload::stop);

    auto *views = new QTabWidget(page);
    views->setObjectName(QStringLiteral("SSTab2"));
    m_views.txtHaveDone = new QPlainTextEdit;
    m_views.txtHaveDone->setObjectName(QStringLiteral("txtHaveDone"));
    m_views.txtHaveDone->setReadOnly(true);
    m_views.txtReceive = new PageView;
    m_views.txtReceive->setObjectName(QStringLiteral("txtReceive"));
    // The view only shows the memory the model holds.
    m_views.txtReceive->setText(m_memory.text());
    connect(&m_memory, &RecordMemory::appended, m_views.txtReceive, &PageView::append);
    connect(&m_memory, &RecordMemory::reset, m_views.txtReceive, &PageView::setText);
    views->addTab(m_views.txtHaveDone, QStringLiteral("数据显示"));
    views->addTab(m_views.txtReceive, QStringLiteral("数据源"));
    auto *processing = new ProcessingPanel(*m_context, page);
    connect(processing, &ProcessingPanel::notice, this, [this](const QString &text) { showNotice(text); });
    views->addTab(processing->plotView(), QStringLiteral("温度曲线"));
    views->setCurrentIndex(0);
    connect(views, &QTabWidget::tabBarClicked, this, [views] { views->setFocus(); });
    grid->addWidget(views, 1, 0, 1, 3);

    m_views.progress = new ProgressBox(page);
    auto *downloadExport = new DownloadExport(*m_context, *memory, *processing, this);
    connect(downloadExport, &DownloadExport::notice, this, [this](const QString &text) { showNotice(text); });
    // "停止" of the memory panels stops whatever download goes on, this one
    // too before its pages.
    connect(memory->records().stopButton(), &QPushButton::clicked, downloadExport, &DownloadExport::stop);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(processing->downloadExportButton());
    buttons->addWidget(processing->alsoCsvBox());
    buttons->addStretch(1);
    buttons->addWidget(processing->doWithDataButton());
    buttons->addWidget(processing->toExcelButton());
    buttons->addWidget(processing->toCsvButton());
    auto *clearShow = makeButton(page, "cmdClearShow", QStringLiteral("清空显示区"));
    buttons->addWidget(clearShow);
    // Emptying the views halfway would leave the files half a download.
    connect(downloadExport, &DownloadExport::runningChanged, clearShow,
            [clearShow](bool running) { clearShow->setEnabled(!running); });
    connect(clearShow, &QPushButton::clicked, this, [this, processing] {
        m_memory.clear();
        m_views.txtHaveDone->clear();
        processing->plotView()->clear(); // the plot of the decode goes with its record view
    });
    // The progress box has a row of its own above the buttons: beside them
    // its bar and texts made the tab wider than the window during a run,
    // and the buttons do not move when it opens.
    grid->addWidget(m_views.progress, 2, 0, 1, 3);
    grid->addLayout(buttons, 3, 0, 1, 3);
    grid->setRowStretch(1, 1);
    return page;
}

QWidget *MainWindow::buildAboutTab()
{
    auto *page = new QWidget;
    auto *layout = new QGridLayout(page);
    auto *picture = new QLabel(page);
    picture->setObjectName(QStringLiteral("imgAbout"));
    picture->setPixmap(aboutPicture());
    layout->addWidget(picture, 0, 0, 6, 1, Qt::AlignTop);
    const QString lines[6] = {
        QStringLiteral("Vetrel数字动态温度监测系统软件"),
        QStringLiteral("用于数字多通道温度记录仪的配置与数据下载"),
        QStringLiteral("实时读取各传感器温度，设置仪器时钟、记录间隔、存储模式与液晶屏对比度"),
        QStringLiteral("读取、识别、搜索并批量写入单总线传感器序列号"),
        QStringLiteral("按页或按记录下载记录存储器，处理数据并导出Excel文件"),
        QStringLiteral("Vetrel 技术支持：请与仪器供应商联系"),
    };
    for (int i = 0; i < 6; ++i) {
        auto *label = makeLabel(page, lines[i], QStringLiteral("Label10_%1").arg(i));
        if (i == 0) {
            QFont heading = label->font();
            heading.setPointSize(16);
            heading.setBold(true);
            // Emboldened from the regular face that draws every other text:
            // the bold face is a second CJK font file to open, about 4 MiB
            // and a millisecond of every start, for these few characters.
            heading.setStyleName(QStringLiteral("Regular"));
            label->setFont(heading);
        }
        layout->addWidget(label, i, 1);
    }

    auto *software = new SoftwareSettingsPanel(*m_context, m_shell.options, page);
    layout->addWidget(software->frame(), 6, 1);

    auto *users = new UserPanel(m_dialogs, *m_users, m_currentUser, page);
    users->frame()->setVisible(false);
    layout->addWidget(users->frame(), 6, 2);
    layout->setRowStretch(7, 1);
    layout->setColumnStretch(1, 1);
    return page;
}

void MainWindow::startUp()
{
    m_livePanel->showSets(m_settings.liveBoxCount());

    m_transport.setCommPort(m_settings.portNumber);
    m_transport.setInputLen(0);
    m_transport.discardInput();
    m_transport.discardOutput();
    m_transport.setRThreshold(1);
    m_transport.setSettings(QStringLiteral("%1,N,8,1").arg(m_settings.baudRate));

    // What the window holds beside the splitter (the status bar), before
    // the resize: a hidden window lays out again only when shown.
    layout()->activate();
    const int chrome = height() - m_splitter->height();
    fitWindow();
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    // The stored panel height, or just its caption.
    const int collapsed = m_statusPanel->collapsedHeight();
    const int panel = std::max(collapsed, m_shell.options.statusPanelHeight());
    const int total = std::max(height() - chrome - m_splitter->handleWidth(), 1);
    m_splitter->setSizes({std::max(total - panel, 1), panel});
}

QSize MainWindow::sizeForTabs() const
{
    // Every tab at its preferred size, so none scrolls, with the status
    // panel at its kept height (or its caption): the window grows by what
    // the tab area lacks as laid out now. Only a first start (no stored
    // size) pays for laying out the tabs nobody has opened yet.
    for (int i = 0; i < m_tabs->count(); ++i)
        if (auto *page = dynamic_cast<LazyPage *>(m_tabs->widget(i)))
            page->layOut();
    layout()->activate();
    const QSize tabs = m_tabs->sizeHint().expandedTo(m_tabs->minimumSizeHint());
    const int panel = std::max(m_statusPanel->collapsedHeight(), m_shell.options.statusPanelHeight());
    const int areaHeight = m_splitter->height() - m_splitter->handleWidth() - panel;
    const int areaWidth = m_splitter->width();
    // A few pixels spare: the splitter handle takes its styled width only
    // once shown.
    constexpr int Spare = 4;
    return QSize(std::max(WindowWidth, width() + tabs.width() - areaWidth + Spare),
                 std::max(WindowHeight, height() + tabs.height() - areaHeight + Spare));
}

void MainWindow::fitWindow()
{
    const QSize stored = m_shell.options.windowSize();
    QSize wanted = stored.isEmpty() ? sizeForTabs() : stored;
    if (const QScreen *screen = this->screen()) {
        // The title bar and borders lie outside the size; before the first
        // show they are not known yet, so leave room for usual ones.
        const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(16, 40);
        const QSize room = screen->availableGeometry().size() - frame;
        // Narrower than the tabs, they scroll sideways, and the scroll bar
        // takes its height from them.
        if (stored.isEmpty() && wanted.width() > room.width())
            if (const auto *area = qobject_cast<QScrollArea *>(m_splitter->widget(0)))
                wanted.rheight() += area->horizontalScrollBar()->sizeHint().height();
        wanted = wanted.boundedTo(room);
    }
    resize(wanted);
}

void MainWindow::finishStartUp()
{
    m_portPanel->refreshDevices();
    m_portPanel->selectStored();

    m_users->setAccounts(m_settings.users);
    // What start-up read holds no clear password for longer than this.
    m_users->sealClearFields();

    m_session.setPortReady(true);
    m_link->showLamp(m_transport.portOpen() ? Lamp::Connected : Lamp::NotConnected);
    if (m_portStatus->text().isEmpty())
        showPortStatus(QStringLiteral("串口未打开（COM%1）").arg(m_settings.portNumber));
}

void MainWindow::keepStatusPanelHeight()
{
    const QList<int> sizes = m_splitter->sizes();
    const int height = sizes.value(1);
    const int kept = height <= m_statusPanel->collapsedHeight() ? 0 : height;
    if (kept == m_shell.options.statusPanelHeight())
        return;
    m_shell.options.setStatusPanelHeight(kept);
    m_saveOptions->start();
}

void MainWindow::showServicePanels()
{
    for (const char *name : {"fraProductInfo", "Frame17", "fraUsers"})
        if (auto *frame = findChild<QGroupBox *>(QLatin1String(name)))
            frame->setVisible(true);
}

LampStack *MainWindow::lamps() const
{
    return m_livePanel->lamps();
}

bool MainWindow::requireLogin()
{
    if (!m_currentUser.isEmpty())
        return true;
    return runLoginDialog(m_dialogs, *m_users, m_currentUser, this);
}

void MainWindow::showCurrentUser()
{
    m_userStatus->setText(m_currentUser.isEmpty() ? QStringLiteral("未登录")
                                                  : QStringLiteral("当前用户：%1").arg(m_currentUser.name()));
    fitPortStatus();
}

void MainWindow::showPortStatus(const QString &text)
{
    m_portStatus->setText(text);
    m_portStatus->setToolTip(text);
}

void MainWindow::showNotice(const QString &text)
{
    // Not red because the last reply was: a finished download's line after
    // a failed command is no fault.
    m_statusPanel->showLine(text, false);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    fitPortStatus();
}

void MainWindow::fitPortStatus()
{
    // At most two fifths of the bar with the user's name beside it: the
    // command's line keeps the rest and the two never overlap, however
    // narrow the window.
    const int user = m_userStatus ? std::min(m_userStatus->sizeHint().width(), m_userStatus->maximumWidth()) : 0;
    m_portStatus->setMaximumWidth(std::max(1, width() * 2 / 5 - user));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The size the user left the window at is the size of the next start.
    const QSize kept = isMaximized() || isFullScreen() ? m_shell.options.windowSize() : size();
    if (kept != m_shell.options.windowSize()) {
        m_shell.options.setWindowSize(kept);
        m_saveOptions->start();
    }
    if (m_saveOptions->isActive()) {
        m_saveOptions->stop();
        m_shell.options.save();
    }
    if (m_transport.portOpen())
        m_transport.close();
    event->accept();
}

} // namespace vetrel
