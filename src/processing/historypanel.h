#pragma once

#include "processing/archivestore.h"
#include "processing/recorddecoder.h"
#include "ui/panelcontext.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <memory>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTableView;

namespace vetrel {

class RecordPlotView;

// The records of a history as a table: the time, then one column per
// sensor entry (degrees in "00.00"; empty where the sensor did not answer).
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRecords(const DecodeResult *records);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const DecodeResult *m_records = nullptr;
    int m_columns = 0;
};

// "历史数据": a recorder of the archive and a time range, drawn with the
// record plot and listed in a table; the range exported to .xls and CSV by
// the same writers and rules as the export of a download.
class HistoryPanel : public QWidget {
    Q_OBJECT
public:
    HistoryPanel(PanelContext &context, QWidget *parent = nullptr);
    ~HistoryPanel() override;

    // Another archive than the program folder's (tests, benchmarks).
    void setArchiveLocation(const ArchiveLocation &location);
    // Reads the recorders of the archive again ("刷新"); the first showing
    // of the tab does it too.
    void refresh();
    // Shows the chosen recorder's records in the range ("查询").
    void query();

    const DecodeResult &shown() const { return m_shown; }
    RecordPlotView *plotView() const { return m_plot; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Export { Workbook, Csv };
    void exportRange(Export kind);
    void recorderChosen();
    bool ensureOpen();

    PanelContext &m_context;
    std::optional<ArchiveLocation> m_location;
    std::unique_ptr<ArchiveStore> m_store;
    QVector<ArchivedRecorder> m_recorders;
    DecodeResult m_shown;
    bool m_refreshed = false;

    QComboBox *m_recorder;
    QDateTimeEdit *m_from;
    QDateTimeEdit *m_to;
    QPushButton *m_query;
    QPushButton *m_refresh;
    QPushButton *m_toExcel;
    QPushButton *m_toCsv;
    QLabel *m_status;
    RecordPlotView *m_plot;
    QTableView *m_table;
    HistoryTableModel *m_model;
};

} // namespace vetrel
