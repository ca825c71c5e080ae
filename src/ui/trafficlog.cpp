#include "ui/trafficlog.h"

#include "core/safesave.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>

namespace vetrel {

namespace {

// A table that fits its header and scroll bars only while it is shown.
// The log's tab is not shown at start, yet the port's opening is logged
// then: each row would measure every caption of the header for a table
// nobody sees. It fits them when it is shown.
class LogTable : public QTableView {
public:
    using QTableView::QTableView;

protected:
    void updateGeometries() override
    {
        if (isVisible())
            QTableView::updateGeometries();
    }
    void showEvent(QShowEvent *event) override
    {
        QTableView::updateGeometries();
        QTableView::showEvent(event);
    }
};

} // namespace

TrafficLog::TrafficLog(CommandLink &link, Dialogs &dialogs, Clock &clock, const QDir &programDir, QWidget *parent)
    : QWidget(parent), m_dialogs(dialogs), m_clock(clock), m_programDir(programDir)
{
    setObjectName(QStringLiteral("TrafficLog"));
    m_filter.setSourceModel(&m_model);

    m_counters = makeLabel(this, countersText({}), QStringLiteral("lblTrafficCounters"));
    m_counters->setToolTip(QStringLiteral("自上次清除以来：发出的命令、通过检查的应答、无应答、"
                                          "未通过检查或不完整的应答"));
    m_faultsOnly = new QCheckBox(QStringLiteral("只显示异常"), this);
    m_faultsOnly->setObjectName(QStringLiteral("chkTrafficFaults"));
    m_pause = new QCheckBox(QStringLiteral("暂停"), this);
    m_pause->setObjectName(QStringLiteral("chkTrafficPause"));
    m_pause->setToolTip(QStringLiteral("暂停时记录照常保存和计数，取消暂停后显示"));

    m_view = new LogTable(this);
    m_view->setObjectName(QStringLiteral("tblTraffic"));
    m_view->verticalHeader()->setVisible(false);
    m_view->setModel(&m_filter);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setMinimumHeight(40);
    // Rows of one height and columns of fixed widths (set in fitToFont):
    // 10,000 rows are laid out without measuring each.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);

    auto *clear = makeButton(this, "cmdTrafficClear", QStringLiteral("清除"));
    auto *save = makeButton(this, "cmdTrafficSave", QStringLiteral("保存"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_counters, 1);
    top->addWidget(m_faultsOnly);
    top->addWidget(m_pause);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(clear);
    buttons->addWidget(save);
    buttons->addStretch(1);
    auto *body = new QHBoxLayout;
    body->addWidget(m_view, 1);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addLayout(body, 1);

    connect(clear, &QPushButton::clicked, this, [this] { clearTraffic(); });
    connect(save, &QPushButton::clicked, this, [this] { saveTraffic(); });
    connect(m_faultsOnly, &QCheckBox::toggled, this, [this](bool on) { m_filter.setOnlyFaults(on); });
    connect(m_pause, &QCheckBox::toggled, this, [this](bool on) { m_model.setPaused(on); });
    connect(&m_model, &TrafficModel::countersChanged, this,
            [this](const TrafficModel::Counters &counters) { m_counters->setText(countersText(counters)); });
    // The newest row stays in sight unless the user scrolled up to read.
    connect(&m_filter, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        const QScrollBar *bar = m_view->verticalScrollBar();
        m_followEnd = bar->value() >= bar->maximum();
    });
    connect(&m_filter, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_followEnd)
            m_view->scrollToBottom();
    });
    connect(&link, &CommandLink::traffic, this, &TrafficLog::append);
}

void TrafficLog::fitToFont()
{
    // The fixed-pitch font is loaded by its first measure; the log's tab is
    // not shown at start, so that waits until it is.
    if (m_fitted)
        return;
    m_fitted = true;
    m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 4);
    const QFontMetrics metrics = m_view->fontMetrics();
    const auto width = [&metrics](const QString &sample) { return metrics.horizontalAdvance(sample) + 16; };
    m_view->setColumnWidth(TrafficModel::Time, width(QStringLiteral("00:00:00.000")));
    m_view->setColumnWidth(TrafficModel::Direction, width(QStringLiteral("接收")));
    m_view->setColumnWidth(TrafficModel::Command, width(QStringLiteral("读取记录总数及指针")));
    m_view->setColumnWidth(TrafficModel::Outcome, width(QStringLiteral("应答不完整，已发出下一条命令")));
    m_view->setColumnWidth(TrafficModel::ByteCount, width(QStringLiteral("字节数")));
}

void TrafficLog::showEvent(QShowEvent *event)
{
    fitToFont();
    // Rows logged while the table was hidden moved no scroll bar; the
    // newest row is in sight once it is shown.
    if (m_followEnd)
        m_view->scrollToBottom();
    QWidget::showEvent(event);
}

QString TrafficLog::countersText(const TrafficModel::Counters &counters)
{
    return QStringLiteral("请求 %1  应答 %2  无应答 %3  错误应答 %4")
        .arg(counters.requests)
        .arg(counters.replies)
        .arg(counters.noReply)
        .arg(counters.badReplies);
}

QString TrafficLog::line(const QDateTime &time, const TrafficEntry &entry)
{
    return TrafficModel::line(time, entry);
}

void TrafficLog::append(const TrafficEntry &entry)
{
    m_model.append(m_clock.now(), entry);
}

QString TrafficLog::text() const
{
    return m_model.lines().join(QLatin1Char('\n'));
}

int TrafficLog::lineCount() const
{
    return m_model.rowCount() + m_model.heldCount();
}

void TrafficLog::clearTraffic()
{
    m_model.clear();
}

void TrafficLog::saveTraffic()
{
    const QString suggested =
        m_programDir.filePath(m_clock.now().toString(QStringLiteral("'通信记录-'yyyyMMdd-HHmmss'.txt'")));
    const QString path = m_dialogs.saveFile({QStringLiteral("保存通信记录"), suggested,
                                             QStringLiteral("文本文件 (*.txt);;CSV 文件 (*.csv);;所有文件 (*)")});
    if (path.isEmpty())
        return;
    const bool csv = QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
    const QString failure = safeSave(path, csv ? m_model.csv() : m_model.text(), {m_programDir.absolutePath()});
    if (!failure.isEmpty()) {
        m_dialogs.show(
            {QStringLiteral("通信记录保存失败：%1").arg(failure), QStringLiteral("系统提示"), MessageIcon::Warning});
        return;
    }
    m_dialogs.notice(QStringLiteral("通信记录已保存到 %1").arg(path));
}

} // namespace vetrel
