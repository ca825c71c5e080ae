/*
 * Shows one recorder's archived records over a time range as a plot and a table, and exports them.
 * refresh reopens the archive and fills the recorder list, then goes through recorderChosen or
 * straight to query, which loads the records into m_shown. The table model holds only a pointer to
 * m_shown, so it is detached before m_shown is replaced and attached again afterwards. exportRange
 * writes what m_shown holds and does not ask the archive again.
 */
#include "processing/historypanel.h"

#include "core/safesave.h"
#include "processing/recordcurves.h"
#include "processing/recordexport.h"
#include "processing/recordplotview.h"
#include "ui/timeplot.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace vetrel {

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString sensorHeader(int j)
{
    return QString::number(j + 1) + QStringLiteral("#传感器");
}

// The edits show the recorder's wall clock; the archive keys it as UTC.
QDateTime wallClock(const QDateTime &t)
{
    // Takes over the date and time fields without converting: 08:00 in any time zone becomes 08:00
    // UTC.
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

// The serial numbers the window read are those of the sensors on the
// recorder at the line now; the archive's records may be another
// recorder's, or older than the sensors fitted today. Only the records of
// mode 3 name their sensors, and they do so themselves.
QStringList noSensorSerials()
{
    return QStringList(SensorSerials::Count);
}

} // namespace

// Keeps the pointer and copies nothing, so the caller must keep the records alive and pass null
// before changing them. The column count is worked out only here; a change made behind the model's
// back would leave it stale.
void HistoryTableModel::setRecords(const DecodeResult *records)
{
    beginResetModel();
    m_records = records;
    m_columns = records ? 1 + records->maxEntries() : 0;
    endResetModel();
}

int HistoryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_records ? 0 : int(m_records->records.size());
}

int HistoryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const
{
    if (!m_records || !index.isValid() || index.row() >= int(m_records->records.size()))
        return {};
    const DecodedRecord &r = m_records->records[index.row()];
    if (index.column() == 0)
        return role == Qt::DisplayRole ? QVariant(r.timeText.trimmed()) : QVariant();
    // Column 0 is the time, so column 1 shows entry 0. A record with fewer entries than the widest
    // one gets null here and leaves the cell blank.
    const DecodedEntry *e = m_records->entry(r, index.column() - 1);
    if (!e)
        return {};
    // A raw value of 0xFFFF gives an empty cell, but the entry exists, so its serial number still
    // appears as a tooltip.
    if (role == Qt::DisplayRole)
        return e->raw == 0xFFFF ? QString() : formatPadded(e->hundredths);
    if (role == Qt::ToolTipRole && e->hasSerial)
        return serialText(*e);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section == 0 ? QStringLiteral("时间") : sensorHeader(section - 1);
}

HistoryPanel::HistoryPanel(PanelContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("HistoryPanel"));
    m_recorder = new QComboBox(this);
    m_recorder->setObjectName(QStringLiteral("cboRecorder"));
    m_recorder->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_from = new QDateTimeEdit(this);
    m_from->setObjectName(QStringLiteral("dtpFrom"));
    m_to = new QDateTimeEdit(this);
    m_to->setObjectName(QStringLiteral("dtpTo"));
    // In UTC no time of day is skipped or repeated, so a recorder time that falls into this
    // computer's daylight saving change can still be entered and shown.
    for (QDateTimeEdit *edit : {m_from, m_to}) {
        edit->setDisplayFormat(TimeFormat);
        edit->setCalendarPopup(true);
        edit->setTimeSpec(Qt::UTC);
    }
    // The last 24 hours serve only as a start; recorderChosen replaces them when the recorder has
    // dated records.
    const QDateTime now = wallClock(context.clock.now());
    m_from->setDateTime(now.addDays(-1));
    m_to->setDateTime(now);
    m_query = makeButton(this, "cmdQueryHistory", QStringLiteral("查询"));
    m_refresh = makeButton(this, "cmdRefreshHistory", QStringLiteral("刷新"));
    m_toExcel = makeButton(this, "cmdHistoryExcel", QStringLiteral("导出EXCEL"));
    m_toCsv = makeButton(this, "cmdHistoryCsv", QStringLiteral("导出CSV"));
    m_status = makeLabel(this, QString(), QStringLiteral("lblHistory"));
    m_plot = new RecordPlotView(context.dialogs, this, QStringLiteral("plotHistory"));
    m_plot->setObjectName(QStringLiteral("HistoryPlot"));
    // Saved as the record plot's picture: in data/, through no link there.
    m_plot->plot()->proposePicturesIn(context.programDir, context.clock);
    m_model = new HistoryTableModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblHistory"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    auto *bar = new QHBoxLayout;
    bar->addWidget(makeLabel(this, QStringLiteral("记录仪")));
    bar->addWidget(m_recorder, 1);
    bar->addWidget(makeLabel(this, QStringLiteral("从")));
    bar->addWidget(m_from);
    bar->addWidget(makeLabel(this, QStringLiteral("到")));
    bar->addWidget(m_to);
    bar->addWidget(m_query);
    bar->addWidget(m_refresh);
    bar->addWidget(m_toExcel);
    bar->addWidget(m_toCsv);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_plot);
    split->addWidget(m_table);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);
    layout->addWidget(m_status);

    connect(m_query, &QPushButton::clicked, this, [this] { query(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    connect(m_toExcel, &QPushButton::clicked, this, [this] { exportRange(Export::Workbook); });
    connect(m_toCsv, &QPushButton::clicked, this, [this] { exportRange(Export::Csv); });
    // activated fires on the user's choice only, not when refresh fills the list or sets the
    // index. That is why refresh calls recorderChosen or query itself.
    connect(m_recorder, &QComboBox::activated, this, [this] { recorderChosen(); });
}

// The model is a child object, deleted by the QWidget destructor, which runs after the members,
// m_shown among them, are gone. Detaching it here keeps it from holding a dangling pointer in
// between.
HistoryPanel::~HistoryPanel()
{
    // The model points into m_shown.
    m_model->setRecords(nullptr);
}

// Dropping the open store is what makes the change take effect, because ensureOpen returns at once
// while a store is open.
void HistoryPanel::setArchiveLocation(const ArchiveLocation &location)
{
    m_location = location;
    m_store.reset();
}

void HistoryPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing loads by itself; later ones keep the records and range on screen
    // until the user asks for a refresh.
    if (!m_refreshed)
        refresh();
}

// Returns true when m_store can be used. On false the status label already holds the reason, so
// callers just return. A location given through setArchiveLocation wins over the one the program
// folder's settings choose.
bool HistoryPanel::ensureOpen()
{
    if (m_store)
        return true;
    ArchiveLocation location;
    if (m_location) {
        location = *m_location;
    } else {
        const std::variant<ArchiveLocation, QString> chosen = chooseArchive(m_context.programDir);
        if (const QString *fault = std::get_if<QString>(&chosen)) {
            m_status->setText(*fault);
            return false;
        }
        location = std::get<ArchiveLocation>(chosen);
    }
    // Looking creates no archive: the first store does.
    if (location.kind == ArchiveLocation::Kind::Sqlite && !QFileInfo::exists(location.path)) {
        m_status->setText(QStringLiteral("记录档案中还没有记录"));
        return false;
    }
    QString error;
    m_store = ArchiveStore::open(location, &error);
    if (!m_store)
        m_status->setText(error);
    return bool(m_store);
}

void HistoryPanel::refresh()
{
    // Set before any early return, so an archive that fails to open is not tried again on each
    // showing; the refresh button still tries.
    m_refreshed = true;
    // Must be read before the list is cleared; it is used below to find the same recorder again.
    const qint64 chosen = m_recorder->currentData().toLongLong();
    m_store.reset(); // another program may have upgraded or replaced it
    m_recorders.clear();
    m_recorder->clear();
    // What was shown came from the archive as it was: its recorder number
    // may now name another recorder, or none.
    m_model->setRecords(nullptr);
    m_shown = DecodeResult();
    m_model->setRecords(&m_shown);
    m_plot->clear();
    if (!ensureOpen())
        return;
    QString error;
    m_recorders = m_store->recorders(&error);
    if (!error.isEmpty()) {
        m_status->setText(error);
        return;
    }
    for (const ArchivedRecorder &r : m_recorders)
        m_recorder->addItem(
            QStringLiteral("%1：%2（%3 条记录）").arg(r.id).arg(r.identity.displayText()).arg(r.records), r.id);
    if (m_recorders.isEmpty()) {
        m_status->setText(QStringLiteral("记录档案中还没有记录"));
        return;
    }
    // A recorder that is still listed keeps its place and the range in the edits. If it is gone,
    // findData gives -1, the first recorder is taken and the range becomes that one's whole
    // period.
    const int again = m_recorder->findData(chosen);
    m_recorder->setCurrentIndex(again >= 0 ? again : 0);
    if (again < 0)
        recorderChosen();
    else
        query(); // the range chosen stays
}

// Moves the range to the chosen recorder's stored period and queries it. A recorder with only
// undated records has no valid first and last time, so the edits stay as they are and the query
// still runs, replacing the previous recorder's curves and rows.
void HistoryPanel::recorderChosen()
{
    const qint64 id = m_recorder->currentData().toLongLong();
    for (const ArchivedRecorder &r : m_recorders) {
        if (r.id != id)
            continue;
        // The whole stored period of the recorder.
        if (r.first.isValid() && r.last.isValid()) {
            m_from->setDateTime(r.first);
            m_to->setDateTime(r.last);
        }
        query();
        return;
    }
}

// Loads the chosen range into m_shown and shows it in the table, plot and status line. Without a
// chosen recorder or an open archive it returns before touching what is shown.
void HistoryPanel::query()
{
    if (m_recorder->currentIndex() < 0) {
        m_status->setText(QStringLiteral("请先选择记录仪"));
        return;
    }
    if (!ensureOpen())
        return;
    const TimeRange range{wallClock(m_from->dateTime()), wallClock(m_to->dateTime())};
    QString error;
    std::optional<DecodeResult> records = m_store->history(m_recorder->currentData().toLongLong(), range, &error);
    // The model lets go before m_shown is overwritten, so the view cannot read rows that are being
    // replaced. Attaching again also recounts the columns for the new records.
    m_model->setRecords(nullptr);
    // A failed query leaves m_shown empty, so the previous range's records can neither stay in the
    // table nor be exported.
    m_shown = records ? std::move(*records) : DecodeResult();
    m_model->setRecords(&m_shown);
    // Wide enough for a whole time, without measuring every row.
    m_table->setColumnWidth(0, m_table->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16);
    if (!records) {
        m_plot->clear();
        m_status->setText(error);
        return;
    }
    m_plot->showCurves(makeRecordCurves(m_shown, noSensorSerials()));
    QString text = QStringLiteral("共 %1 条记录").arg(m_shown.records.size());
    // Records of modes 0 and 1 have no place in a range: the recorder's
    // entry counts them, so say where they are.
    const qint64 id = m_recorder->currentData().toLongLong();
    // The undated count comes from the list read at the last refresh, not from this query.
    for (const ArchivedRecorder &r : m_recorders)
        if (r.id == id && r.undated > 0)
            text += QStringLiteral("；另有 %1 条只有时刻的记录（存储模式 0、1）不在时间范围内，"
                                   "可用 vetrel-cli archive export --recorder %2 导出")
                        .arg(r.undated)
                        .arg(id);
    m_status->setText(text);
}

// Exports the result of the last query: changing the range edits without querying again does not
// change what is written. The bytes are built completely before safeSave is called, so a workbook
// that cannot be built leaves the chosen file untouched.
void HistoryPanel::exportRange(Export kind)
{
    if (m_shown.records.isEmpty()) {
        m_context.dialogs.notice(QStringLiteral("所选时间范围内没有记录，请先查询"));
        return;
    }
    const bool workbook = kind == Export::Workbook;
    const QString suffix = workbook ? QStringLiteral(".xls") : QStringLiteral(".csv");
    QString path = m_context.dialogs.saveFile(
        {QStringLiteral("导出历史数据"), m_context.programDir.absoluteFilePath(QStringLiteral("data")),
         workbook ? QStringLiteral("EXCEL文件 (*.xls)") : QStringLiteral("CSV文件 (*.csv)")});
    // An empty path means no file was chosen, which ends the export without a message.
    if (path.isEmpty())
        return;
    // The check ignores case, so "a.XLS" stays as it is, while "a.txt" becomes "a.txt.xls" for a
    // workbook.
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) {
        path += suffix;
        // The dialog asked about the name without the suffix.
        if (QFileInfo::exists(path) &&
            m_context.dialogs.show({QStringLiteral("文件已存在，要替换吗？\n") + QDir::toNativeSeparators(path),
                                    messageTitle(), MessageIcon::Question, MessageButtons::OkCancel}) !=
                MessageAnswer::Ok)
            return;
    }
    const int maxSensors = m_context.session.sensorCountInUse();
    QByteArray bytes;
    if (workbook) {
        QString problem;
        const std::unique_ptr<xls::Workbook> book = recordWorkbook(m_shown, maxSensors, noSensorSerials(), &problem);
        if (!book) {
            m_context.dialogs.show({problem, messageTitle(), MessageIcon::Warning});
            return;
        }
        bytes = book->fileBytes();
    } else {
        bytes = recordCsv(m_shown, maxSensors, noSensorSerials());
    }
    const QString error = safeSave(path, bytes, {m_context.programDir.absolutePath()});
    // safeSave reports success as an empty string; any other text is the reason shown to the user.
    if (!error.isEmpty()) {
        m_context.dialogs.show(
            {QStringLiteral("无法保存文件：") + QDir::toNativeSeparators(path) + QLatin1Char('\n') + error,
             messageTitle(), MessageIcon::Warning});
        return;
    }
    m_context.dialogs.notice((workbook ? QStringLiteral("EXCEL数据表已成功生成，文件所在位置为")
                                       : QStringLiteral("CSV文件已成功生成，文件所在位置为")) +
                             QDir::toNativeSeparators(path));
}

} // namespace vetrel
