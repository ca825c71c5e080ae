#pragma once

#include "processing/recorddecoder.h"
#include "processing/recordexport.h"
#include "ui/panelcontext.h"

#include <QObject>
#include <utility>

class QCheckBox;
class QPushButton;

namespace vetrel {

class RecordPlotView;

// The data-processing commands: cmdDoWithData decodes the page view into the
// record tables, the record view and the plot; cmdToExcel does the same and
// writes the workbook; cmdToCsv writes the CSV file. The window lays out the
// buttons and the plot view ("温度曲线" of SSTab2). "下载并导出" is a button
// here whose run the composition root drives: the download belongs to
// another feature.
class ProcessingPanel : public QObject {
    Q_OBJECT
public:
    ProcessingPanel(PanelContext &context, QWidget *parent);

    QPushButton *doWithDataButton() const { return m_doWithData; } // "处理数据"
    QPushButton *toExcelButton() const { return m_toExcel; }       // "处理并导出EXCEL文件 "
    QPushButton *toCsvButton() const { return m_toCsv; }           // "导出CSV"
    RecordPlotView *plotView() const { return m_plotView; }

    // "下载并导出" ("停止" while it runs) and "同时导出CSV".
    QPushButton *downloadExportButton() const { return m_downloadExport; }
    QCheckBox *alsoCsvBox() const { return m_alsoCsv; }

    // The caption of the one-click button: "停止" while its run goes on.
    void showDownloadExportRunning(bool running);
    // The end of "下载并导出", once the memory holds the download: decodes
    // it as "处理数据" does and writes the workbook, and the CSV file when
    // "同时导出CSV" is ticked, with the same writers as their buttons. One
    // message names the files, with "打开文件夹". True when a file was
    // written.
    bool exportDownload();

signals:
    // A line for the window's status line.
    void notice(const QString &text);
    // "下载并导出" was clicked (to start, or to stop while it runs).
    void downloadExportClicked();

private:
    enum class Run { Decode, Workbook, Csv };

    void decodeMemory() { run(Run::Decode); }
    void saveWorkbook() { run(Run::Workbook); }
    void saveCsv() { run(Run::Csv); }
    void downloadAndExport() { emit downloadExportClicked(); }
    void run(Run kind);
    // The progress box's captions of a decode; the decode itself.
    void beginProgress();
    DecodeResult decode();
    // The tables, the record view and the plot from one decode.
    void show(const DecodeResult &decoded);
    void hideProgress();
    ExportRequest exportRequest() const;
    QStringList sensorSerials() const;
    // Takes the records' own sensor count into the one in use, and tells
    // once when they hold more sensors than ModSet.set says.
    void noteRecordSensors(const DecodeResult &decoded);

    PanelContext &m_context;
    QPushButton *m_doWithData = nullptr;
    QPushButton *m_toExcel = nullptr;
    QPushButton *m_toCsv = nullptr;
    QPushButton *m_downloadExport = nullptr;
    QCheckBox *m_alsoCsv = nullptr;
    RecordPlotView *m_plotView = nullptr;
    // The counts last told about (records' sensors, ModSet.set's), so that
    // the same finding is not repeated at every decode.
    std::pair<int, int> m_toldSensors{0, 0};
};

} // namespace vetrel
