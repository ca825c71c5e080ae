#pragma once

#include "records/recorddownload.h"
#include "ui/panelcontext.h"

#include <QObject>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace vetrel {

class CountPointerPanel;

// "按记录按条读取（...）": one record, the read-all of records under Timer4
// (which starts with the maximum-sensors read), and stop. Every record goes
// into the record tables, as a line into the record view txtHaveDone and as
// hex onto the end of the page view txtReceive.
class RecordPanel : public QObject {
    Q_OBJECT
public:
    // Builds its frame Frame15; the window lays it out. The count and the
    // pointer come from the count and pointer panel, the number of sensors
    // from deviceSensorCount.
    RecordPanel(PanelContext &context, const CountPointerPanel &countPointer, QWidget *parent);

    QGroupBox *frame() const { return m_frame; }
    RecordDownload &download() { return *m_download; }
    QPushButton *stopButton() const { return m_cmdStopGet; }

    // The commands other than stop.
    void setCommandsEnabled(bool enabled);

signals:
    // For the status line: how a read-all ended.
    void notice(const QString &text);

private:
    void readOneRecord();
    void readAllRecords();

    // recordCount follows txtRecord at every request.
    qint64 takeRecordCount();
    void recordRequested(qint64 record, bool written);
    void recordReceived(qint64 record, const RecordReply &reply);
    void runEnded(RequestRun::End end, const QString &message);
    void showRefusal(const Refusal &refusal);

    PanelContext &m_context;
    const CountPointerPanel &m_countPointer;
    RecordDownload *m_download = nullptr;
    QGroupBox *m_frame = nullptr;
    QLineEdit *m_txtRecCount = nullptr;
    QPushButton *m_cmdReadOneRec = nullptr;
    QPushButton *m_Command1 = nullptr;
    QPushButton *m_cmdStopGet = nullptr;
};

} // namespace vetrel
